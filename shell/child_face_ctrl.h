// The page host: creates the main window's pages from the registered
// factories in the page stack it is given, switches between them and
// forwards the redraw and exit steps to the visible one. Page 0 is the
// transfer page, page 1 the device-set page; the host works with whichever
// of them are registered. It knows the stack, not the window around it.
#pragma once

#include "shell/child_face.h"

#include <QString>

#include <functional>
#include <map>
#include <string>

class QStackedWidget;

// Creates a page with the given parent.
using PageFactory = std::function<ChildFace *(QWidget *parent)>;

class ChildFaceControl {
public:
    static constexpr int kTransferPage = 0;
    static constexpr int kDeviceSetPage = 1;

    // The program registers its pages before the main window loads; a later
    // registration under the same index replaces the earlier one.
    static void registerPage(int index, PageFactory factory);
    static void clearRegisteredPages();
    static const std::map<int, PageFactory> &registeredPages();

    explicit ChildFaceControl(QStackedWidget *stack);

    // first: create the pages (in page order). Then initialise page `page`
    // (-1: every page) and select the page saved in "fun_face".
    void setInit(bool first = true, int page = -1);
    // Redraws the visible page only.
    void reflashView();
    // Leaves the visible page for another and stores the choice; an equal or
    // unregistered index does nothing.
    void setSelectChildFace(int page);
    // "_usb_tr_config", "_usb_dev_set_config" or "_config".
    QString getChildConfigName() const;
    // "usb_tr_", "usb_ds_" or empty.
    std::string getChildConfigHead() const;
    // Ends the visible page's activity; its errors go no further.
    void exitBeforeDo();

    int visiblePage() const { return visible_; }
    ChildFace *page(int index) const;

private:
    // Shows the page in the stack.
    void showPage(int index) const;

    QStackedWidget *stack_;
    int visible_ = 0;
    std::map<int, ChildFace *> pages_;
};
