// The second program of the Win32 platform tests.
//   hold <lock name> <ready file> <release file> [lock folder]
//       takes the occupancy lock, writes "1" (held) or "0" to the ready file
//       and keeps the lock until the release file appears (or a minute passes)
//   probe <result file> <arguments...>
//       writes whether it has a console window and the arguments it received,
//       one a line, to the result file, and ends with exit code 7
#include <windows.h>
//
#include <shellapi.h>

#include <string>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/occupancy_lock.h"

namespace {

std::string utf8(const wchar_t *w) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n > 1 ? n - 1 : 0), '\0');
    if (n > 1)
        WideCharToMultiByte(CP_UTF8, 0, w, -1, out.data(), n, nullptr, nullptr);
    return out;
}

bool exists(const std::string &path) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, w.data(), n);
    return GetFileAttributesW(w.c_str()) != INVALID_FILE_ATTRIBUTES;
}

int hold(const std::vector<std::string> &args) {
    if (args.size() < 5)
        return 2;
    if (args.size() > 5)
        platform::setOccupancyLockFolder(args[5]);
    auto attempt = platform::OccupancyLock::acquire("", args[2]);
    const bool held = attempt.status == platform::LockStatus::Acquired;
    if (!platform::writeFileAtomically(args[3], held ? "1" : "0"))
        return 3;
    for (int i = 0; held && i < 6000 && !exists(args[4]); ++i)
        Sleep(10);
    return 0;
}

int probe(const std::vector<std::string> &args) {
    if (args.size() < 3)
        return 2;
    std::string text = GetConsoleWindow() ? "console window\n" : "no console window\n";
    for (size_t i = 3; i < args.size(); ++i)
        text += args[i] + "\n";
    return platform::writeFileAtomically(args[2], text) ? 7 : 3;
}

}  // namespace

int main() {
    // The command line as Windows hands it over, split by the rule every
    // program's start-up code applies.
    int argc = 0;
    wchar_t **argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv)
        return 2;
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i)
        args.push_back(utf8(argv[i]));
    LocalFree(argv);
    if (args.size() > 1 && args[1] == "hold")
        return hold(args);
    if (args.size() > 1 && args[1] == "probe")
        return probe(args);
    return 2;
}
