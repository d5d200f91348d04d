// The desktop's file handling: open a file with the application the desktop
// associates with its type, and show a file selected in the file manager.
// An interface, so that callers can be tested without starting applications.
#pragma once

#include <QString>

#include <memory>

namespace platform {

class DesktopShell {
public:
    virtual ~DesktopShell() = default;
    // True when the desktop accepted the request for an existing file.
    virtual bool openWithDefaultApp(const QString &abs_path) = 0;
    // True when a file manager was asked to show the file (or, failing
    // that, its folder).
    virtual bool revealFile(const QString &abs_path) = 0;
};

std::unique_ptr<DesktopShell> makeDesktopShell();

}  // namespace platform
