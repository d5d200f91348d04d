/*
 * Builds a main window whose transfer page is captured through a registered factory, after
 * optionally writing the settings file into the test's own directory; it then reads the window's
 * status label and log folder. The page pointer is valid only while the window lives.
 */
#include "page_test_support.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTextDocument>

#include "core/gol.h"

PageWindow::PageWindow(const QByteArray &settings) {
    // Clearing first leaves this factory as the only registration; the destructor clears it again.
    ChildFaceControl::clearRegisteredPages();
    ChildFaceControl::registerPage(ChildFaceControl::kTransferPage, [this](QWidget *parent) {
        return page = new TransDialog(parent);
    });
    if (!settings.isEmpty()) {
        here.write(QStringLiteral("Quorvix.temp"), settings);
    }
    window = loadedMainWindow();
    if (!window) {
        // A failed load resets page so ok() reports false.
        page = nullptr;
    }
}

PageWindow::~PageWindow() {
    if (window) {
        window->close();
        window.reset();
    }
    ChildFaceControl::clearRegisteredPages();
}

QString PageWindow::status() const {
    QTextDocument doc;
    // The label holds rich text; the document strips its markup.
    doc.setHtml(window->statusLabel()->text());
    return doc.toPlainText();
}

QStringList PageWindow::logFiles() const {
    return QDir(here.filePath(QStringLiteral("log"))).entryList(QDir::Files, QDir::Name);
}

QString PageWindow::readLog(const QString &name) const {
    QFile file(QDir(here.filePath(QStringLiteral("log"))).filePath(name));
    if (!file.open(QIODevice::ReadOnly)) {
        // An unopenable log yields an empty string.
        return QString();
    }
    return QString::fromUtf8(file.readAll());
}

QByteArray pageSettings(const nlohmann::ordered_json &members) {
    return QByteArray::fromStdString(members.dump(4));
}
