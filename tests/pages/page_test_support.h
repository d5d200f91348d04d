// What the transfer-page suites share: a loaded main window whose page 0 is
// the transfer page, in a fresh current directory, and small readers of what
// the page shows.
#pragma once

#include <QString>
#include <QStringList>

#include <memory>

#include "shell_test_support.h"
#include "pages/trans_dlg.h"

class PageWindow {
public:
    // Optional settings text written as "Quorvix.temp" before the load.
    explicit PageWindow(const QByteArray &settings = QByteArray());
    ~PageWindow();
    bool ok() const { return page != nullptr; }
    QString status() const;
    // The files of the log folder, oldest name first.
    QStringList logFiles() const;
    QString readLog(const QString &name) const;

    TempCurrentDir here;
    std::unique_ptr<MainWindow> window;
    TransDialog *page = nullptr;
};

// Settings text of the transfer page with the given members merged in.
QByteArray pageSettings(const nlohmann::ordered_json &members);
