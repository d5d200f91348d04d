// The main window's view of the software update: the start-up check and
// the help menu's version dialog. The update area lies above the shell, so
// the program hands the window a factory for its controller.
#pragma once

#include <functional>
#include <memory>

class QWidget;

class UpdateHook {
public:
    virtual ~UpdateHook() = default;
    // The silent background check after start-up; asks only when newer.
    virtual void startStartupCheck() = 0;
    // Opens the version dialog in the given language mode.
    virtual void checkVersion(int language_mode) = 0;
};

// Creates the controller with the main window as parent.
using UpdateHookFactory = std::function<std::unique_ptr<UpdateHook>(QWidget *main_window)>;
