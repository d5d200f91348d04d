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

// The batch form: the target in double quotes in "set path=", a delay
// script of one line, the same 200 tries 100 ms apart.
bool startSelfRemoval(const std::string &target, bool is_folder) {
    const std::string work = folderOf(target);
    const std::string bat = work + "\\" + freeName(work, "tmp", ".bat");
    const std::string vbs = freeName(work, "t", ".vbs");
    const std::string remove = is_folder ? "rmdir /S /Q %path%" : "del %path%";
    {
        std::ofstream out(bat, std::ios::binary);
        out << "@echo off\n"
            << "set path=\"" << target << "\"\n"
            << "echo Wscript.sleep 100 > " << vbs << "\n"
            << "for /l %%i in (1,1,200) do (\n"
            << "    if exist %path% (\n"
            << "        " << remove << "\n"
            << "        if exist %path% call " << vbs << "\n"
            << "    )\n"
            << ")\n";
        if (is_folder) {
            out << "        rmdir /S /Q %path%\n";
        }
        out << "del " << vbs << "\n"
            << "del \"" << bat << "\"\n"
            << "exit\n";
        if (!out) {
            return false;
        }
    }
    return reinterpret_cast<INT_PTR>(
               ShellExecuteA(nullptr, "open", bat.c_str(), nullptr, nullptr, SW_HIDE)) > 32;
}

bool startDetachedProgram(const std::string &program_path) {
    return reinterpret_cast<INT_PTR>(ShellExecuteA(nullptr, "open", program_path.c_str(), nullptr,
                                                   nullptr, SW_SHOWNORMAL)) > 32;
}

}  // namespace platform
