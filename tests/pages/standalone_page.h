// For the programs that show the transfer page outside a test suite (the
// streaming benchmark, the screenshots): a current directory of their own
// with the given settings file, the emulator's locks inside it, and a main
// window loaded with the transfer page as page 0.
#pragma once

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <hidapi/hidapi.h>

#include <memory>

#include "core/gol.h"
#include "platform/occupancy_lock.h"
#include "shell/child_face_ctrl.h"
#include "shell/main_window.h"
#include "pages/trans_dlg.h"

inline void waitEvents(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

struct StandalonePage {
    StandalonePage(QApplication &app, const QByteArray &settings) {
        QDir::setCurrent(here.path());
        platform::setOccupancyLockFolder(here.path().toStdString() + "/locks");
        hid_init();
        QFile file(QDir(here.path()).filePath(QStringLiteral("Quorvix.temp")));
        if (file.open(QIODevice::WriteOnly)) {
            file.write(settings);
        }
        file.close();
        ChildFaceControl::registerPage(ChildFaceControl::kTransferPage, [this](QWidget *parent) {
            return page = new TransDialog(parent);
        });
        gol::init(&app);
        window = std::make_unique<MainWindow>();
        QEventLoop loaded;
        QObject::connect(window.get(), &MainWindow::loadFinished, &loaded, &QEventLoop::quit);
        window->show();
        loaded.exec();
        waitEvents(50);
    }

    QTemporaryDir here;
    std::unique_ptr<MainWindow> window;
    TransDialog *page = nullptr;
};
