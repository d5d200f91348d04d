#include "platform/qt/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace platform {

void copyTextToClipboard(const QString &text) {
    // Desktop clipboards here carry Unicode text, so no code page is chosen.
    if (QGuiApplication::instance() == nullptr) {
        return;
    }
    if (QClipboard *clip = QGuiApplication::clipboard()) {
        clip->setText(text, QClipboard::Clipboard);
    }
}

}  // namespace platform
