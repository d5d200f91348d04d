/*
 * Finds the screen under the mouse and its logical density, giving null and 96 when there is no
 * application or no screen.
 */
#include "platform/qt/screens.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

namespace platform {

QScreen *screenUnderCursor() {
    if (QGuiApplication::instance() == nullptr) {
        return nullptr;
    }
    return QGuiApplication::screenAt(QCursor::pos());
}

double logicalDpi(const QScreen *screen) {
    return screen != nullptr ? screen->logicalDotsPerInch() : 96.0;
}

}  // namespace platform
