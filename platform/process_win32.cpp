/*
 * Joins the argument list into one Windows command line, quoting each argument so the started
 * program splits it back into the same list. It then starts the program without a console window
 * and blocks until it ends. The program's exit code is returned as it is, and nothing is returned
 * when it could not be started.
 */
#include "platform/process.h"

#include <windows.h>

namespace platform {

namespace {

std::wstring widen(const std::string &s) {
    int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}

// Quotes one argument by the rules CommandLineToArgvW applies when it splits
// the command line again in the started program.
void appendQuoted(std::wstring &line, const std::wstring &arg) {
    // An argument with no blank, tab, newline, vertical tab or quote goes in bare; an empty one
    // still gets quotes, or it would vanish when the line is split.
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += arg;
        return;
    }
    line += L'"';
    for (size_t i = 0;; ++i) {
        size_t backslashes = 0;
        // Backslashes are literal unless a quote follows: before a quote they are doubled plus
        // one, and at the end they are doubled so the closing quote stays a quote; a\"b becomes
        // "a\\\"b".
        while (i < arg.size() && arg[i] == L'\\') {
            ++i;
            ++backslashes;
        }
        if (i == arg.size()) {
            line.append(backslashes * 2, L'\\');
            break;
        }
        if (arg[i] == L'"') {
            line.append(backslashes * 2 + 1, L'\\');
        } else {
            line.append(backslashes, L'\\');
        }
        line += arg[i];
    }
    line += L'"';
}

}  // namespace

std::optional<int> runProcessAndWait(const std::vector<std::string> &argv) {
    if (argv.empty() || argv.front().empty()) {
        return std::nullopt;
    }
    std::wstring line;
    for (size_t i = 0; i < argv.size(); ++i) {
        if (i > 0) {
            line += L' ';
        }
        appendQuoted(line, widen(argv[i]));
    }
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                        nullptr, &si, &pi)) {
        return std::nullopt;
    }
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return static_cast<int>(code);
}

}  // namespace platform
