// The Qt-based desktop services: the file-manager reveal over D-Bus with its
// folder fallback, opening with the default application, the clipboard and
// screen density. Runs on a private D-Bus session bus.
#include "platform/qt/clipboard.h"
#include "platform/qt/desktop_shell.h"
#include "platform/qt/screens.h"

#include <QApplication>
#include <QClipboard>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

// Stands in for the desktop's file manager on the session bus.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    // Returns a copy taken under the lock, because ShowItems runs on the service thread while the
    // test reads from the main thread.
    QStringList shown() {
        QMutexLocker lock(&mutex_);
        return shown_;
    }
public slots:
    // Exported to the bus through ExportAllSlots as the FileManager1 ShowItems method; it records
    // every URI it is asked to show and ignores the startup id.
    void ShowItems(const QStringList &uris, const QString &startup_id) {
        Q_UNUSED(startup_id);
        QMutexLocker lock(&mutex_);
        shown_ += uris;
    }

private:
    // Guards shown_ across the service thread and the test thread.
    QMutex mutex_;
    QStringList shown_;
};

// Takes the URLs that the desktop would be asked to open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // Filled by open() in place of launching an application, so a test can count what the desktop
    // would have been asked to open.
    QList<QUrl> urls;
public slots:
    void open(const QUrl &url) { urls << url; }
};

namespace {

// Tests that need a session bus skip without one, and the fallback test only checks that no file
// manager is registered when a bus exists.
bool haveSessionBus() {
    return QDBusConnection::sessionBus().isConnected();
}

// Each test gets a fresh temporary folder holding an empty file whose name has a space and an
// ".exe" suffix, with file URLs routed to catcher_.
class DesktopShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        file_ = dir_.filePath("out file.exe");
        QFile f(file_);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // QDesktopServices hands every file: URL to catcher_.open instead of starting a program.
        QDesktopServices::setUrlHandler("file", &catcher_, "open");
    }
    // Removes the handler before catcher_ is destroyed, so no later test routes URLs to a dead
    // object.
    void TearDown() override { QDesktopServices::unsetUrlHandler("file"); }

    QTemporaryDir dir_;
    QString file_;
    UrlCatcher catcher_;
    std::unique_ptr<platform::DesktopShell> shell_ = platform::makeDesktopShell();
};

}  // namespace

TEST_F(DesktopShellTest, RevealAsksTheFileManagerForTheFile) {
    if (!haveSessionBus()) {
        GTEST_SKIP() << "no D-Bus session bus";
    }
    // The fake service answers on a connection and thread of its own, as a
    // real file manager would from its own process.
    QDBusConnection service =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, "fake_file_manager");
    ASSERT_TRUE(service.isConnected());
    // The fake object moves to its own thread before it is registered, so its slot is called
    // there.
    QThread thread;
    auto *fm = new FakeFileManager;
    fm->moveToThread(&thread);
    thread.start();
    ASSERT_TRUE(service.registerObject("/org/freedesktop/FileManager1", fm,
                                       QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(service.registerService("org.freedesktop.FileManager1"));

    // A reveal that reaches the file manager must send the file as a single file URL string and
    // must not fall back to opening the folder.
    EXPECT_TRUE(shell_->revealFile(file_));
    EXPECT_EQ(fm->shown(), QStringList{QUrl::fromLocalFile(file_).toString()});
    EXPECT_TRUE(catcher_.urls.isEmpty());

    // Unregisters before later tests run, which the fallback test relies on; fm is deleted only
    // after its thread has stopped.
    service.unregisterService("org.freedesktop.FileManager1");
    service.unregisterObject("/org/freedesktop/FileManager1");
    QDBusConnection::disconnectFromBus("fake_file_manager");
    thread.quit();
    thread.wait();
    delete fm;
}

TEST_F(DesktopShellTest, WithoutFileManagerTheFolderIsOpened) {
    if (haveSessionBus()) {
        ASSERT_FALSE(QDBusConnection::sessionBus().interface()->isServiceRegistered(
            "org.freedesktop.FileManager1"));
    }
    EXPECT_TRUE(shell_->revealFile(file_));
    ASSERT_EQ(catcher_.urls.size(), 1);
    // With no file manager the reveal opens the file's parent folder instead; a file whose folder
    // does not exist gives false.
    EXPECT_EQ(catcher_.urls[0], QUrl::fromLocalFile(dir_.path()));
    EXPECT_FALSE(shell_->revealFile(dir_.filePath("gone/x.exe")));
}

TEST_F(DesktopShellTest, OpenWithDefaultAppOnlyForExistingFiles) {
    EXPECT_TRUE(shell_->openWithDefaultApp(file_));
    ASSERT_EQ(catcher_.urls.size(), 1);
    EXPECT_EQ(catcher_.urls[0], QUrl::fromLocalFile(file_));
    EXPECT_FALSE(shell_->openWithDefaultApp(dir_.filePath("missing.pdf")));
    // Neither a missing file nor a folder is opened, so the one URL from the first call is still
    // the only one.
    EXPECT_FALSE(shell_->openWithDefaultApp(dir_.path()));
    EXPECT_EQ(catcher_.urls.size(), 1);
}

TEST(Clipboard, PlainTextRoundTrip) {
    platform::copyTextToClipboard("0A 55\n中文");
    EXPECT_EQ(QApplication::clipboard()->text(), "0A 55\n中文");
}

TEST(Screens, DensityOfAScreen) {
    // A null screen yields 96.
    EXPECT_DOUBLE_EQ(platform::logicalDpi(nullptr), 96.0);
    QScreen *screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_GT(platform::logicalDpi(screen), 0.0);
}

#include "platform_qt_services_test.moc"
