// Takes screenshots of the shell on a real display, for looking at: the
// loading-wait dialog, the main window with its menus open, the about dialog
// and a message box. Usage: shell_screens <folder> <name prefix>; run it in
// the directory whose Quorvix.temp picks the language.
#include "core/gol.h"
#include "shell/about_dlg.h"
#include "shell/main_window.h"
#include "shell/menu_ctrl.h"

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

// Both are set from the command line in main before any shot is scheduled, and shoot reads them to
// build each file name.
QString g_folder;
QString g_prefix;

// The grab takes the whole primary screen (window id 0), not one widget, so popup menus and
// dialogs, which are separate top-level windows, land in the picture. Folder "out", prefix "en"
// and name "main" give out/en_main.png. A failed save is only printed and does not stop the run.
void shoot(const QString &name) {
    const QString path = QDir(g_folder).filePath(g_prefix + "_" + name + ".png");
    const bool ok = QGuiApplication::primaryScreen()->grabWindow(0).save(path);
    std::printf("%s %s\n", ok ? "wrote" : "could not write", qPrintable(path));
}

// The delay counts from the moment of scheduling, so steps scheduled together in one handler are
// ordered by their delays alone. With qApp as the context, the step runs on the application's
// event loop.
void after(int ms, std::function<void()> step) {
    QTimer::singleShot(ms, qApp, std::move(step));
}

void closeBox() {
    // Anything other than a message box, or no modal widget at all, is left open.
    if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
        box->close();
    }
}

void showSaveBox(MainWindow &window) {
    // The shot and the quit are armed before the box is shown, so they still fire if
    // setMessageBoxView only returns once the box has closed.
    after(400, [] {
        shoot("message");
        closeBox();
        after(100, [] { qApp->quit(); });
    });
    const LanguageControl &lang = *gol::language;
    window.setMessageBoxView(
        lang.getStr("save"),
        Function::getHtmlStr(lang.getStr("save_success"), QColor(0, 200, 0), 4, true), 2, 0,
        Function::getHtmlStr(lang.getStr("open_save_ask"), QColor(255, 100, 0), 3, true));
}

}  // namespace

int main(int argc, char *argv[]) {
    // Qt takes these scaling settings only before the QApplication object exists, so they come
    // first.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QApplication app(argc, argv);
    // Exit code 2 marks a usage error, apart from the 1 for a failed load.
    if (argc < 3) {
        std::fprintf(stderr, "usage: shell_screens <folder> <name prefix>\n");
        return 2;
    }
    g_folder = argv[1];
    g_prefix = argv[2];
    // gol::language, read by the later steps, is only usable after this call, and the window is
    // built after it.
    gol::init(&app);

    // A slow load, so the loading-wait dialog can be seen.
    MainWindow window([] {
        // The 1.5 s wait holds the load open long enough for the 600 ms shot below to catch the
        // loading-wait dialog.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        return MainWindow::defaultLoadStep();
    });
    window.show();
    after(600, [] { shoot("loading"); });

    // Every later step is timed from the end of the load. Each shot follows the change it shows by
    // 300 to 400 ms so the change is painted in time. A failed load ends the program with code 1.
    QObject::connect(&window, &MainWindow::loadFinished, &app, [&](bool ok) {
        if (!ok) {
            app.exit(1);
            return;
        }
        window.setStatusView(
            Function::getHtmlStr(gol::language->getStr("ready"), QColor(0, 200, 0), 3, true));
        after(300, [&] { shoot("main"); });
        after(500, [&] {
            QMenuBar *bar = window.menuBar();
            QAction *file = bar->actions().value(0);
            // The File menu, entry 0 of the bar, opens under the bottom-left corner of its entry,
            // mapped to screen coordinates.
            file->menu()->popup(bar->mapToGlobal(bar->actionGeometry(file).bottomLeft()));
        });
        after(800, [] { shoot("menu_file"); });
        after(900, [&] {
            QMenuBar *bar = window.menuBar();
            bar->actions().value(0)->menu()->hide();
            QAction *view = bar->actions().value(1);
            QMenu *menu = view->menu();
            menu->popup(bar->mapToGlobal(bar->actionGeometry(view).bottomLeft()));
            QAction *language = menu->actions().value(0);
            // Marking the first View entry active before its submenu opens at the entry's
            // top-right corner draws the pair as if the entry were hovered.
            menu->setActiveAction(language);
            language->menu()->popup(menu->mapToGlobal(menu->actionGeometry(language).topRight()));
        });
        after(1300, [] { shoot("menu_view"); });
        after(1400, [&] {
            for (QAction *a : window.menuBar()->actions()) {
                a->menu()->hide();
            }
            QAction *help = window.menuBar()->actions().value(2);
            help->menu()->popup(
                window.menuBar()->mapToGlobal(window.menuBar()->actionGeometry(help).bottomLeft()));
        });
        after(1700, [] { shoot("menu_help"); });
        after(1800, [&] {
            window.menuBar()->actions().value(2)->menu()->hide();
            window.menuCtrl()->showAbout();
        });
        after(2200, [] { shoot("about"); });
        // As in showSaveBox, the shot and close are armed before the box is shown. The open box
        // comes first, and showSaveBox follows it and ends the program.
        after(2300, [&] {
            window.menuCtrl()->aboutDlg()->close();
            // The open report: a short title over a short text, the box
            // that comes out narrowest.
            after(400, [&] {
                shoot("message_open");
                closeBox();
                after(100, [&] { showSaveBox(window); });
            });
            const LanguageControl &lang = *gol::language;
            window.setMessageBoxView(
                lang.getStr("open"),
                Function::getHtmlStr(lang.getStr("open_success"), QColor(0, 200, 0), 4, true));
        });
    });
    // Returns 0 after the quit in showSaveBox, or 1 if the load failed.
    return app.exec();
}
