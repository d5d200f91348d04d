// What every part of the program may ask of the main window, from any
// thread: a message box with a result callback, a status-bar text, a full
// redraw and a page switch. The main window implements it; the global
// context holds it as main_dlg once the start-up load has succeeded.
#pragma once

#include <QString>

#include <functional>

class QWidget;

// Receives true when the user confirmed the box (OK or Yes).
using MessageBoxCallback = std::function<void(bool)>;

class MainDialog {
public:
    virtual ~MainDialog() = default;

    // mode: 0 OK, 1 OK/Cancel, 2 Yes/No. icon: 0 none, 1 information,
    // 2 warning, 3 critical, 4 question. Shown on the window thread; the
    // caller learns the answer only through the callback.
    virtual void setMessageBoxView(const QString &title, const QString &text, int mode = 0,
                                   int icon = 0, const QString &detail = QString(),
                                   MessageBoxCallback callback = {}, QWidget *parent = nullptr) = 0;
    virtual void setStatusView(const QString &text) = 0;
    virtual void setUpdatedView() = 0;
    virtual void setSelectChildFace(int page) = 0;
    // The window itself, as parent for dialogs.
    virtual QWidget *widget() = 0;
};
