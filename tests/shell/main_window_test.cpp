// The main window: the start-up load (failure and success), the settings
// save on close, the language switch, the status text, the message box and
// its callback, Esc, and the page host over recording pages.
#include "shell/main_window.h"
#include "core/gol.h"
#include "shell/menu_ctrl.h"
#include "shell_test_support.h"

#include <QAction>
#include <QDialog>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTimer>
#include <QtTest>

#include <stdexcept>
#include <thread>

namespace {

// Returns the menu bar's top-level titles in the order the bar holds them.
QStringList menuTitles(QMenuBar *bar) {
    QStringList titles;
    for (QAction *a : bar->actions()) {
        titles << a->text();
    }
    return titles;
}

// QIcon has no equality, so icons are compared by rendering each to a 16×16 image.
QImage iconImage(const QIcon &icon) {
    return icon.pixmap(16, 16).toImage();
}

// What the next message box looked like; the box is closed.
struct BoxLook {
    bool seen = false;
    int width = 0;
    QFont font;
};

void lookAtNextBox(BoxLook *look) {
    // The 20 ms single shot fires inside the message box's own modal loop. So this must be called
    // before the code that opens the box, and if no message box is modal at that moment, nothing
    // is recorded and seen stays false.
    QTimer::singleShot(20, [look] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            look->seen = true;
            look->width = box->width();
            look->font = box->font();
            box->close();
        }
    });
}

}  // namespace

class MainWindowTest : public WindowTestCase {
    Q_OBJECT

private slots:
    void failedLoadShowsErrorAndCloses();
    void loadBuildsMenusAndBecomesMainDialog();
    void savedEnglishAndLanguageSwitchRedrawMenus();
    void closeWritesSettingsIntoCurrentDirectory();
    void equalStatusTextsChangeLabelOnce();
    void messageBoxResult_data();
    void messageBoxResult();
    void messageBoxFromWorkerAnswersOnWindowThread();
    void escapeIsSwallowedInsideTheWindow();
    void messageBoxFitsItsTitle_data();
    void messageBoxFitsItsTitle();
    void menusAndBoxesShareTheMenuBarsFont();
    void pageHostInitialisesAndSwitches();
    void pageHostNeedsOnlyAStack();
    void withoutPagesStackStaysEmptyAndMenusWork();
};

// A failed load must show a critical error box, answered here with the Chinese OK label. It leaves
// the window hidden, unregistered, without menus and without writing the settings file.
void MainWindowTest::failedLoadShowsErrorAndCloses() {
    gol::init();
    BoxSeen box;
    answerNextBox(&box, "确定");
    // A schema the store refuses makes the start-up load fail.
    MainWindow window([] { return gol::face_cfg->load(nlohmann::ordered_json::array()); });
    QSignalSpy finished(&window, &MainWindow::loadFinished);
    window.show();
    QVERIFY(finished.wait(5000));
    QCOMPARE(finished.first().first().toBool(), false);
    QVERIFY(box.seen);
    QCOMPARE(box.title, QString("Loading"));
    QCOMPARE(box.text, QString("Error"));
    QCOMPARE(box.detail, QString("Load init datas error!"));
    QCOMPARE(box.icon, QMessageBox::Critical);
    QVERIFY(!window.isVisible());
    QVERIFY(!window.isLoaded());
    QCOMPARE(gol::main_dlg.load(), nullptr);
    QVERIFY(window.menuBar()->actions().isEmpty());
    QVERIFY(!QFile::exists(here_->filePath("Quorvix.temp")));
}

void MainWindowTest::loadBuildsMenusAndBecomesMainDialog() {
    // The loaded window registers itself as the main dialog. It starts in Chinese, and its page
    // stack is the first widget of the central layout.
    auto window = loadedMainWindow();
    QVERIFY(window);
    QCOMPARE(gol::main_dlg.load(), static_cast<MainDialog *>(window.get()));
    QCOMPARE(window->windowTitle(), QString("Quorvix V0.0.007"));
    QCOMPARE(menuTitles(window->menuBar()), (QStringList{"文件", "显示", "帮助"}));
    QVERIFY(window->pageStack() != nullptr);
    QCOMPARE(window->centralWidget()->layout()->itemAt(0)->widget(),
             static_cast<QWidget *>(window->pageStack()));
    QCOMPARE(window->menuCtrl()->action("open")->shortcut(), QKeySequence("Ctrl+Alt+O"));
    QCOMPARE(window->menuCtrl()->action("about")->shortcut(), QKeySequence("Ctrl+Alt+A"));
    QCOMPARE(window->menuCtrl()->action("help_doc")->shortcut(), QKeySequence("F1"));
}

void MainWindowTest::savedEnglishAndLanguageSwitchRedrawMenus() {
    // A saved language of 1 makes the window come up in English.
    here_->write("Quorvix.temp", R"({"language": 1})");
    auto window = loadedMainWindow();
    QVERIFY(window);
    MenuControl *menus = window->menuCtrl();
    QCOMPARE(menuTitles(window->menuBar()), (QStringList{"File", "View", "Help"}));
    QCOMPARE(menus->action("lang_1")->parentWidget()->property("title").toString(),
             QString("Language (English)"));
    const QImage sel = iconImage(*gol::res->getIcon("sel"));
    const QImage blank = iconImage(*gol::res->getIcon("blank"));
    // The selected language is marked with one icon and the others with another; the two must
    // differ for the comparisons below to mean anything.
    QVERIFY(sel != blank);
    QCOMPARE(iconImage(menus->action("lang_1")->icon()), sel);
    QCOMPARE(iconImage(menus->action("lang_0")->icon()), blank);

    // Counts the menus directly under the bar, so leftovers from a rebuild would show up as extra.
    auto menuCount = [&] {
        return window->menuBar()
            ->findChildren<QMenu *>(QString(), Qt::FindDirectChildrenOnly)
            .size();
    };
    const int menusBefore = menuCount();
    // Switching to language 0 rebuilds the menus in Chinese, moves the mark to lang_0 and stores 0
    // in the settings.
    menus->action("lang_0")->trigger();
    QCOMPARE(menuTitles(window->menuBar()), (QStringList{"文件", "显示", "帮助"}));
    QCOMPARE(menus->action("trans")->text(), QString("透传通信"));
    QCOMPARE(menus->action("lang_0")->parentWidget()->property("title").toString(),
             QString("语言 (简体中文)"));
    QCOMPARE(iconImage(menus->action("lang_0")->icon()), sel);
    QCOMPARE(iconImage(menus->action("lang_1")->icon()), blank);
    QCOMPARE(gol::face_cfg->getConfigValue("language"), 0);
    // The old menus go once the event loop has them; nothing of them stays.
    QTest::qWait(20);
    QCOMPARE(menuCount(), menusBefore);
}

void MainWindowTest::closeWritesSettingsIntoCurrentDirectory() {
    auto window = loadedMainWindow();
    QVERIFY(window);
    // No file exists before close, so the file read afterwards was written by close. It holds
    // every schema entry in schema order, starting with language.
    QVERIFY(gol::face_cfg->setConfig("usb_tr_vid", 4660));
    QVERIFY(!QFile::exists(here_->filePath("Quorvix.temp")));
    window->close();
    const auto saved = readJson(here_->filePath("Quorvix.temp"));
    QVERIFY(saved.is_object());
    QCOMPARE(saved.size(), gol::face_cfg->entries().size());
    QCOMPARE(saved["usb_tr_vid"], 4660);
    QCOMPARE(saved.begin().key(), std::string("language"));
    // The current directory, not the program's folder.
    QVERIFY(QDir(QCoreApplication::applicationDirPath()) != QDir(here_->filePath(".")));
    QVERIFY(!QFile::exists(QDir(QCoreApplication::applicationDirPath()).filePath("Quorvix.temp")));
}

void MainWindowTest::equalStatusTextsChangeLabelOnce() {
    auto window = loadedMainWindow();
    QVERIFY(window);
    QSignalSpy changes(window.get(), &MainWindow::statusUpdated);
    // The second, identical text emits nothing, so one signal is counted.
    window->setStatusView("<b>ready</b>");
    window->setStatusView("<b>ready</b>");
    QCOMPARE(changes.count(), 1);
    QCOMPARE(window->statusLabel()->text(), QString("<b>ready</b>"));

    // From a worker the label changes on the window thread, once per change.
    std::thread worker([&] {
        window->setStatusView("busy");
        window->setStatusView("busy");
    });
    worker.join();
    QTRY_COMPARE(window->statusLabel()->text(), QString("busy"));
    QCOMPARE(changes.count(), 2);
}

void MainWindowTest::messageBoxResult_data() {
    QTest::addColumn<int>("language");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("icon");
    QTest::addColumn<QString>("press");
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<int>("expectIcon");
    QTest::addColumn<bool>("result");

    // Mode 0 gives one OK button, 1 OK/Cancel and 2 Yes/No. Icon 1 maps to Information, 2 Warning,
    // 3 Critical and 4 Question, while 0 and 9 give no icon. An empty press closes the box by its
    // title bar, which answers false.
    QTest::newRow("OK in Chinese")
        << 0 << 0 << 1 << "确定" << QStringList{"确定"} << int(QMessageBox::Information) << true;
    QTest::newRow("OK closed by title bar")
        << 1 << 0 << 0 << "" << QStringList{"OK"} << int(QMessageBox::NoIcon) << false;
    QTest::newRow("OK/Cancel in English, OK")
        << 1 << 1 << 2 << "OK" << QStringList{"OK", "Cancel"} << int(QMessageBox::Warning) << true;
    QTest::newRow("OK/Cancel in Chinese, cancel")
        << 0 << 1 << 4 << "取消" << QStringList{"确定", "取消"} << int(QMessageBox::Question)
        << false;
    QTest::newRow("Yes/No in Chinese, yes")
        << 0 << 2 << 3 << "是" << QStringList{"是", "否"} << int(QMessageBox::Critical) << true;
    QTest::newRow("Yes/No in English, no")
        << 1 << 2 << 0 << "No" << QStringList{"Yes", "No"} << int(QMessageBox::NoIcon) << false;
    QTest::newRow("Yes/No closed by title bar")
        << 1 << 2 << 9 << "" << QStringList{"Yes", "No"} << int(QMessageBox::NoIcon) << false;
}

void MainWindowTest::messageBoxResult() {
    QFETCH(int, language);
    QFETCH(int, mode);
    QFETCH(int, icon);
    QFETCH(QString, press);
    QFETCH(QStringList, buttons);
    QFETCH(int, expectIcon);
    QFETCH(bool, result);

    auto window = loadedMainWindow();
    QVERIFY(window);
    QVERIFY(gol::language->setMode(language));
    BoxSeen box;
    answerNextBox(&box, press);
    QList<bool> answers;
    // The box runs modally on the window thread, and the answers are checked as soon as the call
    // returns. So on this path the callback runs exactly once before setMessageBoxView returns.
    window->setMessageBoxView("Title", "<b>Text</b>", mode, icon, "Detail",
                              [&](bool ok) { answers << ok; });
    QVERIFY(box.seen);
    QCOMPARE(box.title, QString("Title"));
    QCOMPARE(box.text, QString("<b>Text</b>"));
    QCOMPARE(box.detail, QString("Detail"));
    QCOMPARE(int(box.icon), expectIcon);
    QCOMPARE(box.buttons, buttons);
    QCOMPARE(answers, QList<bool>{result});
}

void MainWindowTest::messageBoxFromWorkerAnswersOnWindowThread() {
    auto window = loadedMainWindow();
    QVERIFY(window);
    BoxSeen box;
    answerNextBox(&box, "确定");
    std::atomic<bool> workerDone{false};
    QThread *callbackThread = nullptr;
    int calls = 0;
    // From a worker the call returns without waiting for the box. The callback adds 1 for true and
    // 100 for false, so a total of 1 means one callback answered OK.
    std::thread worker([&] {
        // A callback that fails must not harm the window.
        window->setMessageBoxView("t", "x", 1, 0, QString(), [&](bool ok) {
            callbackThread = QThread::currentThread();
            calls += ok ? 1 : 100;
            throw std::runtime_error("callback failed");
        });
        workerDone = true;
    });
    worker.join();
    // The worker was not held up by the box.
    QVERIFY(workerDone);
    QTRY_COMPARE(calls, 1);
    QCOMPARE(callbackThread, QThread::currentThread());
    QVERIFY(box.seen);
    QVERIFY(window->isVisible());
}

void MainWindowTest::escapeIsSwallowedInsideTheWindow() {
    RecordingPage *transfer = nullptr;
    RecordingPage *deviceSet = nullptr;
    registerRecordingPages(&transfer, &deviceSet);
    auto window = loadedMainWindow();
    QVERIFY(window && transfer);
    // A page built as a dialog would close itself on Esc.
    auto *embedded = new QDialog(transfer);
    embedded->setWindowFlags(Qt::Widget);
    auto *layout = new QHBoxLayout(transfer);
    layout->addWidget(embedded);
    embedded->show();
    QVERIFY(embedded->isVisible());
    QCOMPARE(embedded->window(), static_cast<QWidget *>(window.get()));
    QTest::keyClick(embedded, Qt::Key_Escape);
    QTest::keyClick(window.get(), Qt::Key_Escape);
    QVERIFY(embedded->isVisible());
    QVERIFY(window->isVisible());

    // Dialogs of their own keep their Esc.
    QDialog own(window.get());
    own.show();
    QTest::keyClick(&own, Qt::Key_Escape);
    QVERIFY(!own.isVisible());
}

void MainWindowTest::messageBoxFitsItsTitle_data() {
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::newRow("open success in Chinese") << 0 << "打开"
                                             << "打开成功！";
    // Each row shows a box whose width must make room for its title, in Chinese, in English, and
    // with a title longer than its text.
    QTest::newRow("open success in English") << 1 << "Open"
                                             << "Opened successfully!";
    QTest::newRow("long title over a short text") << 1 << "Viewing the Help Document"
                                                  << "Failed to open!";
}

void MainWindowTest::messageBoxFitsItsTitle() {
    QFETCH(int, language);
    QFETCH(QString, title);
    QFETCH(QString, text);
    auto window = loadedMainWindow();
    QVERIFY(window);
    QVERIFY(gol::language->setMode(language));
    BoxLook look;
    lookAtNextBox(&look);
    window->setMessageBoxView(title, Function::getHtmlStr(text, QColor(0, 200, 0), 4, true));
    QVERIFY(look.seen);
    // A window manager draws the title bold beside its icon and three
    // buttons with their margins (some 150 pixels in all) and shortens it to
    // "···" when it does not fit. Sized by its text alone, the Chinese box
    // was 136 pixels wide.
    QFont titleFont = QApplication::font("QMdiSubWindowTitleBar");
    titleFont.setBold(true);
    // The 150 pixels cover the icon, the three title-bar buttons and their margins; the title's
    // own width is measured in the bold title-bar font.
    QVERIFY2(look.width >= QFontMetrics(titleFont).horizontalAdvance(title) + 150,
             qPrintable(QString::number(look.width)));
}

void MainWindowTest::menusAndBoxesShareTheMenuBarsFont() {
    auto window = loadedMainWindow();
    QVERIFY(window);
    const QString family = window->menuBar()->font().family();
    for (int language : {0, 1}) {
        window->menuCtrl()->switchLanguage(language);
        // The wait lets the event loop delete the menus left from the previous language before
        // they are counted.
        QTest::qWait(20);
        int menus = 0;
        for (QAction *title : window->menuBar()->actions()) {
            QVERIFY(title->menu());
            QCOMPARE(title->menu()->font().family(), family);
            ++menus;
            for (QAction *entry : title->menu()->actions()) {
                if (entry->menu() != nullptr) {
                    QCOMPARE(entry->menu()->font().family(), family);
                    ++menus;
                }
            }
        }
        // Three top-level menus and one submenu, each in the menu bar's font family, in both
        // languages; the message box must use that family as well.
        QCOMPARE(menus, 4);
        BoxLook look;
        lookAtNextBox(&look);
        window->setMessageBoxView("t", "x");
        QVERIFY(look.seen);
        QCOMPARE(look.font.family(), family);
    }
}

void MainWindowTest::pageHostInitialisesAndSwitches() {
    RecordingPage *transfer = nullptr;
    RecordingPage *deviceSet = nullptr;
    registerRecordingPages(&transfer, &deviceSet);
    // A saved page of 1 selects the device-set page at load. Both pages are configured once and
    // shown with true, but only the visible one is redrawn.
    here_->write("Quorvix.temp", R"({"fun_face": 1})");
    auto window = loadedMainWindow();
    QVERIFY(window && transfer && deviceSet);
    ChildFaceControl *pages = window->childCtrl();
    QCOMPARE(window->pageStack()->count(), 2);
    QCOMPARE(window->pageStack()->currentWidget(), static_cast<QWidget *>(deviceSet));
    QCOMPARE(transfer->parentWidget(), window->pageStack());
    for (RecordingPage *page : {transfer, deviceSet}) {
        QCOMPARE(page->configs, 1);
        QCOMPARE(page->views, QList<bool>{true});
    }
    QCOMPARE(deviceSet->redraws, 1);
    QCOMPARE(transfer->redraws, 0);
    QCOMPARE(pages->getChildConfigName(), QString("_usb_dev_set_config"));
    QCOMPARE(pages->getChildConfigHead(), std::string("usb_ds_"));

    // Selecting the visible page again does nothing.
    window->menuCtrl()->action("usb_set")->trigger();
    QCOMPARE(deviceSet->exits, 0);
    QCOMPARE(deviceSet->redraws, 1);

    // Leaving a page ends its activity, even when that fails.
    deviceSet->throw_on_exit = true;
    window->menuCtrl()->action("trans")->trigger();
    QCOMPARE(deviceSet->exits, 1);
    QCOMPARE(transfer->redraws, 1);
    QCOMPARE(window->pageStack()->currentWidget(), static_cast<QWidget *>(transfer));
    QCOMPARE(gol::face_cfg->getConfigValue("fun_face"), 0);
    QCOMPARE(pages->getChildConfigName(), QString("_usb_tr_config"));

    // A redraw reaches the visible page only.
    window->setUpdatedView();
    QCOMPARE(transfer->redraws, 2);
    QCOMPARE(deviceSet->redraws, 1);

    // Closing ends the visible page and saves the page last shown.
    window->close();
    QCOMPARE(transfer->exits, 1);
    QCOMPARE(readJson(here_->filePath("Quorvix.temp"))["fun_face"], 0);
}

void MainWindowTest::pageHostNeedsOnlyAStack() {
    // The host works on the page stack it is given; no main window exists.
    gol::init();
    QVERIFY(gol::face_cfg->load(face_config_dict()));
    QVERIFY(gol::face_cfg->setConfig("fun_face", 1));
    RecordingPage *transfer = nullptr;
    RecordingPage *deviceSet = nullptr;
    registerRecordingPages(&transfer, &deviceSet);
    QStackedWidget stack;
    ChildFaceControl host(&stack);
    host.setInit();
    QVERIFY(transfer && deviceSet);
    QCOMPARE(stack.count(), 2);
    QCOMPARE(stack.currentWidget(), static_cast<QWidget *>(deviceSet));
    host.setSelectChildFace(ChildFaceControl::kTransferPage);
    QCOMPARE(stack.currentWidget(), static_cast<QWidget *>(transfer));
    QCOMPARE(deviceSet->exits, 1);
    QCOMPARE(gol::face_cfg->getConfigValue("fun_face"), 0);
    // Re-initialising one page keeps the pages and selects the saved one.
    host.setInit(false, ChildFaceControl::kDeviceSetPage);
    QCOMPARE(stack.count(), 2);
    QCOMPARE(deviceSet->configs, 2);
    QCOMPARE(transfer->configs, 1);
}

void MainWindowTest::withoutPagesStackStaysEmptyAndMenusWork() {
    auto window = loadedMainWindow();
    QVERIFY(window);
    // With no page types registered the stack stays empty, yet page selection still stores 0 and
    // the language switch still rebuilds the menus.
    QCOMPARE(window->pageStack()->count(), 0);
    window->menuCtrl()->action("usb_set")->trigger();
    window->menuCtrl()->action("trans")->trigger();
    QCOMPARE(gol::face_cfg->getConfigValue("fun_face"), 0);
    window->menuCtrl()->action("lang_1")->trigger();
    QCOMPARE(menuTitles(window->menuBar()), (QStringList{"File", "View", "Help"}));
    QVERIFY(window->isVisible());
}

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
