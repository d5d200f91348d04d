/*
 * Implements the page host. Page factories sit in one process-wide registry; setInit turns them
 * into pages of the given stack, and every later call acts on the page whose index is in visible_.
 * That index is read from the fun_face setting and, on a switch, written back to it. Page creation
 * and page exit run through runGuarded, so a page that throws during either step leaves the other
 * pages working.
 */
#include "shell/child_face_ctrl.h"

#include "core/gol.h"
#include "core/settings_keys.h"
#include "shell/guarded_call.h"

#include <QStackedWidget>

namespace {

// A function-local static is built on first use, so registrations work whatever order static
// objects are constructed in, and every host sees the same map.
std::map<int, PageFactory> &registry() {
    static std::map<int, PageFactory> pages;
    return pages;
}

}  // namespace

void ChildFaceControl::registerPage(int index, PageFactory factory) {
    // An empty factory is dropped, so setInit never calls an empty function.
    if (factory) {
        registry()[index] = std::move(factory);
    }
}

void ChildFaceControl::clearRegisteredPages() {
    registry().clear();
}

const std::map<int, PageFactory> &ChildFaceControl::registeredPages() {
    return registry();
}

ChildFaceControl::ChildFaceControl(QStackedWidget *stack) : stack_(stack) {}

void ChildFaceControl::showPage(int index) const {
    if (ChildFace *face = page(index)) {
        stack_->setCurrentWidget(face);
    }
}

ChildFace *ChildFaceControl::page(int index) const {
    auto it = pages_.find(index);
    return it == pages_.end() ? nullptr : it->second;
}

void ChildFaceControl::setInit(bool first, int page) {
    if (first) {
        // std::map iterates in ascending index order, so pages enter the stack in that order. A
        // factory that throws or returns null leaves its index without a page.
        for (const auto &[index, factory] : registeredPages()) {
            ChildFace *face = nullptr;
            shell::runGuarded("page creation", [&] { face = factory(stack_); });
            if (face != nullptr) {
                stack_->addWidget(face);
                pages_[index] = face;
            }
        }
    }
    visible_ = gol::face_cfg->getConfigAs<int>(cfg::FUN_FACE, kTransferPage);
    // A saved page that this program does not carry cannot be shown; the
    // first page it does carry stands in, without changing the setting.
    if (!pages_.empty() && pages_.count(visible_) == 0) {
        visible_ = pages_.begin()->first;
    }
    // With page = 1 only the device-set page is initialised. An index that has no page matches
    // nothing, yet the visible page is still shown below.
    for (const auto &[index, face] : pages_) {
        if (page == -1 || page == index) {
            face->initFaceConfig();
            face->initFaceView(first);
        }
    }
    showPage(visible_);
}

void ChildFaceControl::reflashView() {
    if (ChildFace *face = page(visible_)) {
        face->reflashView();
    }
}

void ChildFaceControl::setSelectChildFace(int index) {
    // On the same index this returns early, so the current page is not exited and then redrawn as
    // if it were newly entered.
    if (index == visible_ || page(index) == nullptr) {
        return;
    }
    // The old page ends its activity before visible_ moves on, so exitBeforeDo reaches the page
    // being left and not the one being entered.
    if (ChildFace *left = page(visible_)) {
        shell::runGuarded("page exit", [left] { left->exitBeforeDo(); });
    }
    visible_ = index;
    gol::face_cfg->setConfig(cfg::FUN_FACE, index);
    showPage(index);
    // The check on entry guarantees a page for this index.
    page(index)->reflashView();
}

QString ChildFaceControl::getChildConfigName() const {
    // The name follows the visible page: after setSelectChildFace(1) it is the device-set file.
    switch (visible_) {
        case kTransferPage:
            return QStringLiteral("_usb_tr_config");
        case kDeviceSetPage:
            return QStringLiteral("_usb_dev_set_config");
        default:
            return QStringLiteral("_config");
    }
}

std::string ChildFaceControl::getChildConfigHead() const {
    switch (visible_) {
        case kTransferPage:
            return cfg::USB_TR_HEAD;
        case kDeviceSetPage:
            return cfg::USB_DS_HEAD;
        default:
            return std::string();
    }
}

void ChildFaceControl::exitBeforeDo() {
    if (ChildFace *face = page(visible_)) {
        shell::runGuarded("page exit", [face] { face->exitBeforeDo(); });
    }
}
