/*
 * Gives each shell test its own temporary working directory, restoring the previous one
 * afterwards, and clears the page registry around every test function. Message boxes are answered
 * without blocking by re-arming a 20 ms timer until a visible modal box appears, then recording it
 * and clicking or closing it. loadedMainWindow re-initialises the global context, shows a new
 * window and waits on its loadFinished signal before handing the window over.
 */
#include "shell_test_support.h"

#include "core/gol.h"

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

TempCurrentDir::TempCurrentDir() {
    // The old path is saved before switching. here_ is read back afterwards, so if setCurrent
    // fails it still names the previous directory.
    old_ = QDir::currentPath();
    QDir::setCurrent(dir_.path());
    here_ = QDir::currentPath();
}

TempCurrentDir::~TempCurrentDir() {
    // The destructor body runs before dir_ is destroyed, so the process leaves the temporary
    // directory before it is removed.
    QDir::setCurrent(old_);
}

void TempCurrentDir::write(const QString &name, const QByteArray &content) const {
    QFile file(filePath(name));
    // A file that cannot be opened is skipped silently, and the test then sees it missing.
    if (file.open(QIODevice::WriteOnly)) {
        file.write(content);
    }
}

void WindowTestCase::initTestCase() {
    // Without this, closing a test's last window would end the event loop and the whole test run.
    qApp->setQuitOnLastWindowClosed(false);
}

void WindowTestCase::init() {
    here_ = std::make_unique<TempCurrentDir>();
    ChildFaceControl::clearRegisteredPages();
}

void WindowTestCase::cleanup() {
    // Pages are cleared while the test's directory is still current, and only then is the old
    // directory restored.
    ChildFaceControl::clearRegisteredPages();
    here_.reset();
}

nlohmann::ordered_json readJson(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return nullptr;
    }
    // With exceptions off, malformed content yields a discarded value rather than a throw. A file
    // that cannot be opened yields JSON null.
    return nlohmann::ordered_json::parse(file.readAll().toStdString(), nullptr, false);
}

namespace {

void pollForBox(BoxSeen *seen, const QString &button, int tries) {
    // Each try re-arms itself 20 ms later, so 500 tries wait about 10 s. If they run out, seen
    // stays false.
    QTimer::singleShot(20, [seen, button, tries] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible()) {
            if (tries > 0) {
                pollForBox(seen, button, tries - 1);
            }
            return;
        }
        seen->seen = true;
        seen->title = box->windowTitle();
        seen->text = box->text();
        seen->detail = box->informativeText();
        seen->icon = box->icon();
        seen->buttons.clear();
        // The box lists its buttons by role: confirming before rejecting.
        for (QAbstractButton *b : box->buttons()) {
            seen->buttons << b->text();
        }
        if (button.isEmpty()) {
            box->close();
            return;
        }
        for (QAbstractButton *b : box->buttons()) {
            if (b->text() == button) {
                b->click();
                return;
            }
        }
        // Reached when no button has the requested text, so the box is closed rather than left
        // blocking.
        box->close();
    });
}

}  // namespace

void answerNextBox(BoxSeen *seen, const QString &button) {
    *seen = BoxSeen();
    // The reset keeps the fields of an earlier box from being mistaken for this one.
    pollForBox(seen, button, 500);
}

std::unique_ptr<MainWindow> loadedMainWindow() {
    gol::init();
    auto window = std::make_unique<MainWindow>();
    QSignalSpy finished(window.get(), &MainWindow::loadFinished);
    window->show();
    // The wait lasts at most 5 s, and the first argument of the first emission must be true for
    // the load to count.
    if (!finished.wait(5000) || !finished.first().first().toBool()) {
        return nullptr;
    }
    // Widgets added to the shown window appear, and the menus replaced by
    // the second build go, once the event loop has run.
    QTest::qWait(20);
    return window;
}

void registerRecordingPages(RecordingPage **transfer, RecordingPage **device_set) {
    ChildFaceControl::clearRegisteredPages();
    ChildFaceControl::registerPage(ChildFaceControl::kTransferPage, [transfer](QWidget *parent) {
        *transfer = new RecordingPage(parent);
        return *transfer;
    });
    ChildFaceControl::registerPage(ChildFaceControl::kDeviceSetPage, [device_set](QWidget *parent) {
        *device_set = new RecordingPage(parent);
        return *device_set;
    });
}
