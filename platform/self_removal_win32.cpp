#include "platform/self_removal.h"

// windows.h first: shellapi.h relies on its types.
#include <windows.h>
//
#include <shellapi.h>

#include <fstream>
#include <string>

namespace platform {

namespace {

std::string folderOf(const std::string &path) {
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

bool exists(const std::string &path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string freeName(const std::string &folder, const std::string &stem, const std::string &ext) {
    std::string name = stem + ext;
    for (int n = 1; exists(folder + "\\" + name); ++n) {
        name = stem + std::to_string(n) + ext;
    }
    return name;
}

}  // namespace

// The batch form: the same 200 tries 100 ms apart, with a one-line delay
// script. The target reaches the batch as its argument (%1), never as part of
// its text, and is used only inside double quotes, which no Windows file name
// can hold: whatever the name holds, it only ever names the file.
bool startSelfRemoval(const std::string &target, bool is_folder) {
    if (target.empty()) {
        return false;
    }
    const std::string work = folderOf(target);
    const std::string bat = work + "\\" + freeName(work, "tmp", ".bat");
    const std::string vbs = work + "\\" + freeName(work, "t", ".vbs");
    const std::string remove = is_folder ? "rmdir /S /Q \"%target%\"" : "del /F /Q \"%target%\"";
    {
        std::ofstream out(bat, std::ios::binary);
        out << "@echo off\r\n"
            << "set \"target=%~1\"\r\n"
            << "set \"delay=%~2\"\r\n"
            << "echo Wscript.sleep 100 > \"%delay%\"\r\n"
            << "for /l %%i in (1,1,200) do (\r\n"
            << "    if exist \"%target%\" (\r\n"
            << "        " << remove << "\r\n"
            << "        if exist \"%target%\" call \"%delay%\"\r\n"
            << "    )\r\n"
            << ")\r\n";
        if (is_folder) {
            out << "rmdir /S /Q \"%target%\"\r\n";
        }
        out << "del \"%delay%\"\r\n"
            << "(goto) 2>nul & del \"%~f0\"\r\n";
        if (!out) {
            return false;
        }
    }
    const std::string args = "\"" + target + "\" \"" + vbs + "\"";
    return reinterpret_cast<INT_PTR>(
               ShellExecuteA(nullptr, "open", bat.c_str(), args.c_str(), nullptr, SW_HIDE)) > 32;
}

bool startDetachedProgram(const std::string &program_path) {
    return reinterpret_cast<INT_PTR>(ShellExecuteA(nullptr, "open", program_path.c_str(), nullptr,
                                                   nullptr, SW_SHOWNORMAL)) > 32;
}

}  // namespace platform
