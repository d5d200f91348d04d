#include "shell/child_face_ctrl.h"

#include "core/gol.h"
#include "shell/guarded_call.h"
#include "shell/main_window.h"

namespace {

std::map<int, PageFactory> &registry() {
    static std::map<int, PageFactory> pages;
    return pages;
}

}  // namespace

void ChildFaceControl::registerPage(int index, PageFactory factory) {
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

ChildFaceControl::ChildFaceControl(MainWindow *main) : main_(main) {}

ChildFace *ChildFaceControl::page(int index) const {
    auto it = pages_.find(index);
    return it == pages_.end() ? nullptr : it->second;
}

void ChildFaceControl::setInit(bool first, int page) {
    if (first) {
        for (const auto &[index, factory] : registeredPages()) {
            if (ChildFace *face = main_->addChildFace(factory)) {
                pages_[index] = face;
            }
        }
    }
    visible_ = gol::face_cfg->getConfigAs<int>("fun_face", kTransferPage);
    // A saved page that this program does not carry cannot be shown; the
    // first page it does carry stands in, without changing the setting.
    if (!pages_.empty() && pages_.count(visible_) == 0) {
        visible_ = pages_.begin()->first;
    }
    for (const auto &[index, face] : pages_) {
        if (page == -1 || page == index) {
            face->initFaceConfig();
            face->initFaceView(first);
        }
    }
    main_->setSelectChildFace(visible_);
}

void ChildFaceControl::reflashView() {
    if (ChildFace *face = page(visible_)) {
        face->reflashView();
    }
}

void ChildFaceControl::setSelectChildFace(int index) {
    if (index == visible_ || page(index) == nullptr) {
        return;
    }
    if (ChildFace *left = page(visible_)) {
        shell::runGuarded("page exit", [left] { left->exitBeforeDo(); });
    }
    visible_ = index;
    gol::face_cfg->setConfig("fun_face", index);
    main_->setSelectChildFace(index);
    page(index)->reflashView();
}

QString ChildFaceControl::getChildConfigName() const {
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
            return "usb_tr_";
        case kDeviceSetPage:
            return "usb_ds_";
        default:
            return std::string();
    }
}

void ChildFaceControl::exitBeforeDo() {
    if (ChildFace *face = page(visible_)) {
        shell::runGuarded("page exit", [face] { face->exitBeforeDo(); });
    }
}
