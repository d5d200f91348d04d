// Screenshots of the transfer page on a real display, for looking at: a
// device open, the command panel expanded, a few reports logged. Usage:
// trans_screens <png path> <language 0|1>; run it under Xvfb.
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

#include <hidapi/hidapi.h>

#include <cstdio>

#include "core/gol.h"
#include "platform/occupancy_lock.h"
#include "shell/child_face_ctrl.h"
#include "shell/main_window.h"
#include "sim_control.h"
#include "standalone_page.h"
#include "pages/trans_dlg.h"

int main(int argc, char *argv[]) {
    if (argc < 3) {
        return 2;
    }
    QApplication app(argc, argv);
    sim::hidapiBench().plug(sim::defaultMouseSpec());
    StandalonePage sp(app, QStringLiteral(R"({"language": %1, "usb_tr_vid": 9354,
                                              "usb_tr_interface": 1})")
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
    page->selectCommandTab(0);
    waitEvents(300);
    const bool ok =
        QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromLocal8Bit(argv[1]));
    std::printf("%s %s\n", ok ? "wrote" : "could not write", argv[1]);
    page->exitBeforeDo();
    return ok ? 0 : 1;
}
