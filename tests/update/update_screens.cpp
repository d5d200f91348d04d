// Screenshots of the update's two dialogs, for looking at: the version dialog
// once the server has answered with a newer version, and the progress dialog
// in the middle of a download (the local server stops sending part-way).
// Usage: update_screens <folder for the PNGs> <language 0|1>; run it under Xvfb.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>

#include <unistd.h>

#include <cstdio>
#include <functional>

#include "update/update_progress_dlg.h"
#include "update/version_update_control.h"
#include "update/version_update_dlg.h"
#include "update_test_support.h"

namespace {

bool waitFor(const std::function<bool()> &done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) {
            return false;
        }
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    QApplication::processEvents();
    return true;
}

bool save(QWidget *w, const QString &path) {
    if (!w->grab().save(path)) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

}  // namespace

int main(int argc, char *argv[]) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: update_screens <folder> <language 0|1>\n");
        return 2;
    }
    QApplication app(argc, argv);
    const QString out = QString::fromLocal8Bit(argv[1]);
    const int language = QString::fromLatin1(argv[2]).toInt();
    QTemporaryDir work;
    QDir::setCurrent(work.path());

    LoopbackServer server;
    server.set("/q", {200, "version=7001\nfileurl=" + server.url("/pkg/update.zip") + "\n"});
    Reply package{200, std::string(2'000'000, 'z')};
    package.stall_after = 730'000;
    server.set("/pkg/update.zip", package);

    VersionUpdateControl::Options options;
    options.timeouts.connect_s = 2;
    options.timeouts.query_s = 5;
    options.timeouts.low_speed_bytes = 1;
    options.timeouts.low_speed_s = 60;
    QWidget window;
    VersionUpdateControl ctrl(&window, language, QStringLiteral("Quorvix"), 7000,
                              QString::fromStdString(server.url("/q")), options);
    ctrl.setBoxPresenter([](const UpdateBox &) { return false; });

    ctrl.checkVersion(language);
    if (!waitFor([&] { return ctrl.versionDlg() != nullptr; }, 5000)) {
        return 1;
    }
    VersionUpdateDlg *dlg = ctrl.versionDlg();
    if (!waitFor([&] { return dlg->downloadButton()->isEnabled(); }, 10000)) {
        std::fprintf(stderr, "the server's answer did not arrive\n");
        return 1;
    }
    const QString tag = language == 1 ? QStringLiteral("en") : QStringLiteral("zh");
    if (!save(dlg, out + QStringLiteral("/update_version_") + tag + QStringLiteral(".png"))) {
        return 1;
    }
    dlg->downloadButton()->click();
    if (!waitFor(
            [&] {
                return ctrl.progressDlg() != nullptr &&
                       ctrl.progressDlg()->progressBar()->value() >= 30;
            },
            10000)) {
        std::fprintf(stderr, "the download did not get under way\n");
        return 1;
    }
    const bool saved = save(ctrl.progressDlg(), out + QStringLiteral("/update_progress_") + tag +
                                                    QStringLiteral(".png"));
    // The download waits on a server that sends no more; nothing here needs a tidy end.
    std::fflush(stdout);
    ::_exit(saved ? 0 : 1);
}
