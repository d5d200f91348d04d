#include "platform/qt/desktop_shell.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QStringList>
#include <QUrl>

namespace platform {

namespace {

// A file manager that does not answer within this time is treated as absent.
constexpr int kShowItemsTimeoutMs = 5000;

class FreedesktopShell : public DesktopShell {
public:
    bool openWithDefaultApp(const QString &abs_path) override {
        // The desktop opener runs detached and cannot report a missing file,
        // so that case is decided here.
        if (!QFileInfo(abs_path).isFile()) {
            return false;
        }
        return QDesktopServices::openUrl(QUrl::fromLocalFile(abs_path));
    }

    bool revealFile(const QString &abs_path) override {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (bus.isConnected()) {
            QDBusMessage call = QDBusMessage::createMethodCall(
                QStringLiteral("org.freedesktop.FileManager1"),
                QStringLiteral("/org/freedesktop/FileManager1"),
                QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
            call << QStringList{QUrl::fromLocalFile(abs_path).toString()} << QString();
            const QDBusMessage reply = bus.call(call, QDBus::Block, kShowItemsTimeoutMs);
            if (reply.type() == QDBusMessage::ReplyMessage) {
                return true;
            }
        }
        // Without a file manager service the folder itself is the closest
        // thing to showing the file.
        const QString folder = QFileInfo(abs_path).absolutePath();
        if (!QFileInfo(folder).isDir()) {
            return false;
        }
        return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
    }
};

}  // namespace

std::unique_ptr<DesktopShell> makeDesktopShell() {
    return std::make_unique<FreedesktopShell>();
}

}  // namespace platform
