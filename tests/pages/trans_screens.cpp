// Screenshots of the transfer page on a real display, for looking at: a
// device open, the command panel expanded, a few reports logged. Usage:
// trans_screens <png path> <language 0|1> [tab 0|1]; run it under Xvfb. The
// history holds a few entries, one of them two lines long.
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

#include <hidapi/hidapi.h>

#include <cstdio>
#include <cstdlib>

#include "core/gol.h"
#include "pages/trans_dlg.h"
#include "platform/occupancy_lock.h"
#include "shell/child_face_ctrl.h"
#include "shell/main_window.h"
#include "sim_control.h"
#include "standalone_page.h"

int main(int argc, char *argv[]) {
    if (argc < 3) {
        return 2;
    }
    QApplication app(argc, argv);
    sim::hidapiBench().plug(sim::defaultMouseSpec());
    const int tab = argc > 3 ? std::atoi(argv[3]) : 0;
    StandalonePage sp(app, QStringLiteral(R"({"language": %1, "usb_tr_vid": 9354,
                                              "usb_tr_interface": 1, "usb_tr_tx_history": {
                                              "26-01-05 09:12:01.250": [10, 85],
                                              "26-01-05 09:12:07.031": [10, 0, 1],
                                              "26-01-05 09:13:44.907": [10, 53, 1, 2, 3, 4, 5, 6,
                                              7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18]}})")
                               .arg(QString::fromLatin1(argv[2]))
                               .toUtf8());
    TransDialog *page = sp.page;
    MainWindow &window = *sp.window;
    window.resize(1200, 760);
    window.move(20, 20);
    waitEvents(200);
    if (page == nullptr) {
        return 1;
    }
    page->clickOpenButton();
    for (int row = 0; row < 4; ++row) {
        page->sendShortRow(row);
        waitEvents(30);
    }
    page->clickSendButton();
    page->selectCommandTab(tab);
    waitEvents(300);
    const bool ok =
        QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromLocal8Bit(argv[1]));
    std::printf("%s %s\n", ok ? "wrote" : "could not write", argv[1]);
    page->exitBeforeDo();
    return ok ? 0 : 1;
}
