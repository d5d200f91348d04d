/*
 * Uses the shell's "open" verb to start a file's associated application, and the shell's
 * open-folder-and-select call to show the file, after converting separators to backslashes.
 */
#include "platform/qt/desktop_shell.h"

#include <QDir>

#include <shellapi.h>
#include <shlobj.h>
#include <windows.h>

namespace platform {

namespace {

class WindowsShell : public DesktopShell {
public:
    bool openWithDefaultApp(const QString &abs_path) override {
        const std::wstring path = QDir::toNativeSeparators(abs_path).toStdWString();
        HINSTANCE r = ShellExecuteW(nullptr, L"open", path.c_str(), nullptr, nullptr, SW_SHOW);
        // ShellExecute reports success with a value above 32; smaller values are error codes.
        return reinterpret_cast<INT_PTR>(r) > 32;
    }

    bool revealFile(const QString &abs_path) override {
        const std::wstring path = QDir::toNativeSeparators(abs_path).toStdWString();
        PIDLIST_ABSOLUTE item = ILCreateFromPathW(path.c_str());
        if (item == nullptr) {
            return false;
        }
        HRESULT hr = SHOpenFolderAndSelectItems(item, 0, nullptr, 0);
        // The item list is freed whether or not showing the folder worked.
        ILFree(item);
        return SUCCEEDED(hr);
    }
};

}  // namespace

std::unique_ptr<DesktopShell> makeDesktopShell() {
    return std::make_unique<WindowsShell>();
}

}  // namespace platform
