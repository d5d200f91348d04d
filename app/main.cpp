// Quorvix's entry point: high-DPI policy, application, global context, main
// window, event loop. The main window runs the start-up load itself.
#include "core/gol.h"
#include "pages/trans_dlg.h"
#include "pages/usb_device_set_dlg.h"
#include "shell/child_face_ctrl.h"
#include "shell/main_window.h"
#include "update/version_update_control.h"

#include <QApplication>

int main(int argc, char *argv[]) {
    // Both must be set before the application object exists.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling);

    QApplication app(argc, argv);
    gol::init(&app);
    ChildFaceControl::registerPage(ChildFaceControl::kTransferPage,
                                   [](QWidget *parent) { return new TransDialog(parent); });
    ChildFaceControl::registerPage(ChildFaceControl::kDeviceSetPage,
                                   [](QWidget *parent) { return new UsbDeviceSetDlg(parent); });

    MainWindow::setUpdateFactory([](QWidget *main_window) -> std::unique_ptr<UpdateHook> {
        return std::make_unique<VersionUpdateControl>(main_window, gol::language->getMode(),
                                                      gol::version->name, gol::version->version,
                                                      gol::version->update_http_url);
    });

    MainWindow window;
    window.show();
    return app.exec();
}
