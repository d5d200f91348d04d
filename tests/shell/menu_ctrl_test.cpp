// The menus' file entries and the about dialog: the proposed save names,
// what a saved page file holds, the reports of save and open, the reload
// after an open, and the about texts.
#include "shell/menu_ctrl.h"
#include "core/gol.h"
#include "shell/about_dlg.h"
#include "shell/load_wait.h"
#include "shell_test_support.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

namespace {

// Lists an object's keys in their stored order, so files can be compared with the schema in order.
QStringList keysOf(const nlohmann::ordered_json &object) {
    QStringList keys;
    for (const auto &item : object.items()) {
        keys << QString::fromStdString(item.key());
    }
    return keys;
}

QStringList schemaKeysWith(const char *head) {
    QStringList keys;
    for (const auto &item : gol::face_cfg->entries().items()) {
        // rfind at position 0 acts as a prefix test: only keys starting with head are kept, in
        // schema order.
        if (item.key().rfind(head, 0) == 0) {
            keys << QString::fromStdString(item.key());
        }
    }
    return keys;
}

}  // namespace

class MenuControlTest : public WindowTestCase {
    Q_OBJECT

private slots:
    void savingTwiceProposesUniqueNames();
    void savedFileHoldsOnlyTheVisiblePagesKeys();
    void saveAppendsJsonAndReportsFailure();
    void openWithoutSchemaKeyReportsFailure();
    void openAppliesFileAndReloadsVisiblePage();
    void aboutShowsVersionCopyrightAndDate();
    void aboutKeepsItsSizeAndShowsTheFullLogo();
    void guideThatCannotBeOpenedIsReported_data();
    void guideThatCannotBeOpenedIsReported();
    void fileThatCannotBeShownIsReported();
};

void MenuControlTest::savingTwiceProposesUniqueNames() {
    auto window = loadedMainWindow();
    QVERIFY(window);
    MenuControl *menus = window->menuCtrl();
    // With no save yet, the proposed name comes from the visible transfer page's config name.
    QVERIFY(menus->lastFolder().isEmpty());
    QCOMPARE(menus->proposedSaveName(), QString("Quorvix_usb_tr_config.json"));

    BoxSeen box;
    // Answering No to the follow-up question keeps the file manager from being opened.
    answerNextBox(&box, "否");
    QVERIFY(menus->saveVisiblePageTo(here_->filePath(menus->proposedSaveName())));
    QVERIFY(box.seen);
    QCOMPARE(box.title, QString("保存"));
    QCOMPARE(box.text, Function::getHtmlStr("保存成功！", QColor(0, 200, 0), 4, true));
    QCOMPARE(box.detail,
             Function::getHtmlStr("是否要打开查看文件所在位置？", QColor(255, 100, 0), 3, true));
    QCOMPARE(box.buttons, (QStringList{"是", "否"}));
    QCOMPARE(box.icon, QMessageBox::NoIcon);
    QVERIFY(QFile::exists(here_->filePath("Quorvix_usb_tr_config.json")));

    // The proposed name now exists in the current directory, so a _1 suffix is added.
    QCOMPARE(menus->proposedSaveName(), QString("Quorvix_usb_tr_config_1.json"));

    // The folder of the last save is where the next name is made unique.
    QTemporaryDir other;
    answerNextBox(&box, "否");
    // After a save to another folder, that folder is where names are checked, and the plain name
    // is free again there.
    QVERIFY(menus->saveVisiblePageTo(QDir(other.path()).filePath("mine.json")));
    QCOMPARE(menus->proposedSaveName(), QString("Quorvix_usb_tr_config.json"));
}

void MenuControlTest::savedFileHoldsOnlyTheVisiblePagesKeys() {
    RecordingPage *transfer = nullptr;
    RecordingPage *deviceSet = nullptr;
    registerRecordingPages(&transfer, &deviceSet);
    here_->write("Quorvix.temp", R"({"fun_face": 1})");
    auto window = loadedMainWindow();
    QVERIFY(window);
    MenuControl *menus = window->menuCtrl();
    QCOMPARE(menus->proposedSaveName(), QString("Quorvix_usb_dev_set_config.json"));
    BoxSeen box;
    answerNextBox(&box, "否");
    QVERIFY(menus->saveVisiblePageTo(here_->filePath("Quorvix_usb_dev_set_config.json")));
    const QStringList keys = keysOf(readJson(here_->filePath("Quorvix_usb_dev_set_config.json")));
    // The device-set page's file holds its 17 usb_ds_ schema keys in schema order and nothing
    // else.
    QCOMPARE(keys.size(), 17);
    QCOMPARE(keys, schemaKeysWith("usb_ds_"));
}

void MenuControlTest::saveAppendsJsonAndReportsFailure() {
    auto window = loadedMainWindow();
    QVERIFY(window);
    QVERIFY(gol::language->setMode(1));
    MenuControl *menus = window->menuCtrl();
    BoxSeen box;
    answerNextBox(&box, "No");
    // A name not ending in .json gets ".json" appended, so settings.txt becomes settings.txt.json,
    // holding the transfer page's keys.
    QVERIFY(menus->saveVisiblePageTo(here_->filePath("settings.txt")));
    QVERIFY(QFile::exists(here_->filePath("settings.txt.json")));
    QVERIFY(!QFile::exists(here_->filePath("settings.txt")));
    QCOMPARE(keysOf(readJson(here_->filePath("settings.txt.json"))), schemaKeysWith("usb_tr_"));

    answerNextBox(&box, "OK");
    // Writing into a folder that does not exist returns false. It shows a critical box in English
    // with only OK and no detail.
    QVERIFY(!menus->saveVisiblePageTo(here_->filePath("no such folder/x.json")));
    QVERIFY(box.seen);
    QCOMPARE(box.title, QString("Save"));
    QCOMPARE(box.text, Function::getHtmlStr("Save failed!", QColor(200, 0, 0), 4, true));
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.buttons, QStringList{"OK"});
    QVERIFY(box.detail.isEmpty());
}

void MenuControlTest::openWithoutSchemaKeyReportsFailure() {
    auto window = loadedMainWindow();
    QVERIFY(window);
    QVERIFY(gol::language->setMode(1));
    // A JSON object with none of the schema's keys is reported as a failed open.
    here_->write("other.json", R"({"colour": "blue", "size": 3})");
    BoxSeen box;
    answerNextBox(&box, "OK");
    QSignalSpy opened(window->menuCtrl(), &MenuControl::openFinished);
    window->menuCtrl()->openSettingsFrom(here_->filePath("other.json"));
    QVERIFY(opened.wait(5000));
    QCOMPARE(opened.first().first().toBool(), false);
    QTRY_VERIFY(box.seen);
    QCOMPARE(box.title, QString("Open"));
    QCOMPARE(box.text, Function::getHtmlStr("Failed to open!", QColor(200, 0, 0), 4, true));
    QCOMPARE(box.detail,
             QString("Configuration file format is wrong, or no configuration information!"));
    QCOMPARE(box.icon, QMessageBox::Critical);
    // Nothing is reloaded after a failed open.
    QTest::qWait(50);
    // After the failed open, no loading-wait dialog is created for a reload.
    QCOMPARE(window->findChildren<LoadWaitDlg *>().size(), 0);
}

void MenuControlTest::openAppliesFileAndReloadsVisiblePage() {
    RecordingPage *transfer = nullptr;
    RecordingPage *deviceSet = nullptr;
    registerRecordingPages(&transfer, &deviceSet);
    auto window = loadedMainWindow();
    QVERIFY(window && transfer && deviceSet);
    here_->write("page.json", R"({"language": 1, "usb_ds_vid": 4660})");
    BoxSeen box;
    QSignalSpy opened(window->menuCtrl(), &MenuControl::openFinished);
    window->menuCtrl()->openSettingsFrom(here_->filePath("page.json"));
    // The file is applied behind the loading-wait dialog, not on the spot:
    // the call returns before the result is reported.
    QCOMPARE(window->findChildren<LoadWaitDlg *>().size(), 1);
    QCOMPARE(opened.count(), 0);
    // The store is locked while the worker applies the file: a read from
    // the window thread sees it before or after, never half applied (the
    // thread-sanitizer run checks that the two do not race).
    const nlohmann::ordered_json vid = gol::face_cfg->getConfigValue("usb_ds_vid");
    QVERIFY(vid == 0 || vid == 4660);
    // The report comes in Chinese even though the file sets English; it is armed only now, as the
    // box opens later from the event loop.
    answerNextBox(&box, "确定");
    QVERIFY(opened.wait(5000));
    QCOMPARE(opened.first().first().toBool(), true);
    QTRY_VERIFY(box.seen);
    QCOMPARE(box.text, Function::getHtmlStr("打开成功！", QColor(0, 200, 0), 4, true));
    QCOMPARE(box.icon, QMessageBox::NoIcon);
    QCOMPARE(gol::face_cfg->getConfigValue("usb_ds_vid"), 4660);
    // The reload waits behind the loading-wait dialog, then re-initialises
    // the page named in the file (the transfer page) and redraws in English.
    QTRY_COMPARE_WITH_TIMEOUT(transfer->configs, 2, 5000);
    // The transfer page gets a second config, shown with false; the device-set page is not
    // touched. The opened file's folder becomes the last folder.
    QCOMPARE(transfer->views, (QList<bool>{true, false}));
    QCOMPARE(deviceSet->configs, 1);
    QCOMPARE(window->menuBar()->actions().first()->text(), QString("File"));
    QCOMPARE(window->menuCtrl()->lastFolder(), QDir::currentPath());
}

void MenuControlTest::aboutShowsVersionCopyrightAndDate() {
    auto window = loadedMainWindow();
    QVERIFY(window);
    // English is chosen first so the window title, OK button and text are checked in English.
    window->menuCtrl()->action("lang_1")->trigger();
    window->menuCtrl()->action("about")->trigger();
    AboutDlg *about = window->menuCtrl()->aboutDlg();
    QVERIFY(about && about->isVisible());
    QCOMPARE(about->windowTitle(), QString("About Quorvix"));
    QCOMPARE(about->windowModality(), Qt::ApplicationModal);
    const QString text = about->textLabel()->text();
    QVERIFY(text.startsWith(Function::getHtmlStr("Quorvix V0.0.007", QColor(0, 0, 255), 5, true) +
                            "<br><br>"));
    QVERIFY(text.contains(gol::language->getStr("copyright")));
    QVERIFY(text.endsWith("<br><br>Release Date: 2024-08-09 17:40:05"));
    QCOMPARE(about->okButton()->text(), QString("Ok"));
    QPointer<AboutDlg> guard(about);
    about->okButton()->click();
    // Clicking OK deletes the dialog, which the guard sees as null.
    QTRY_VERIFY(guard.isNull());
}

void MenuControlTest::aboutKeepsItsSizeAndShowsTheFullLogo() {
    auto window = loadedMainWindow();
    QVERIFY(window);
    // The window icon and the about logo come from one file with every size
    // they are drawn at.
    const std::optional<QIcon> icon = gol::res->getIcon("logo");
    QVERIFY(icon);
    // The icon must carry 16, 32, 48 and 64 pixel sizes so each use draws a native size.
    for (int size : {16, 32, 48, 64}) {
        QVERIFY2(icon->availableSizes().contains(QSize(size, size)),
                 qPrintable(QString::number(size)));
    }
    for (const char *language : {"lang_0", "lang_1"}) {
        window->menuCtrl()->action(language)->trigger();
        window->menuCtrl()->action("about")->trigger();
        AboutDlg *about = window->menuCtrl()->aboutDlg();
        QVERIFY(about && about->isVisible());
        QCOMPARE(about->size(), QSize(480, 160));
        about->resize(200, 80);
        // The dialog is fixed at 480×160: a resize is ignored and its minimum equals its maximum.
        QCOMPARE(about->size(), QSize(480, 160));
        QCOMPARE(about->minimumSize(), about->maximumSize());
        // The text is laid out whole inside its label.
        QLabel *text = about->textLabel();
        // If the wrapped text needs no more height than the label has, none of it is cut off.
        QVERIFY2(text->heightForWidth(text->width()) <= text->height(), language);
        QCOMPARE(about->logoLabel()->pixmap(Qt::ReturnByValue).size(), QSize(64, 64));
        QPointer<AboutDlg> guard(about);
        about->okButton()->click();
        QTRY_VERIFY(guard.isNull());
    }
}

void MenuControlTest::guideThatCannotBeOpenedIsReported_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("guide");
    QTest::newRow("Chinese") << "lang_0"
                             << "查看帮助文档"
                             << "无法打开用户指南，文件位于："
                             << "Quorvix用户指南.pdf";
    QTest::newRow("English") << "lang_1"
                             << "Viewing the Help Document"
                             << "The user guide could not be opened. It is here:"
                             << "quorvix user's guide.pdf";
}

void MenuControlTest::guideThatCannotBeOpenedIsReported() {
    QFETCH(QString, language);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(QString, guide);
    auto window = loadedMainWindow();
    QVERIFY(window);
    window->menuCtrl()->action(language)->trigger();
    // Run from the build tree the guide is looked up under the current
    // directory, which holds no guide: neither its application nor the
    // file manager can show it.
    BoxSeen box;
    // An empty answer closes the report box by its title bar.
    answerNextBox(&box, "");
    window->menuCtrl()->action("help_doc")->trigger();
    QTRY_VERIFY(box.seen);
    QCOMPARE(box.title, title);
    QCOMPARE(box.text, Function::getHtmlStr(text, QColor(200, 0, 0), 4, true));
    // The detail shows where the guide was looked for, under res/file in the current directory,
    // with native separators.
    QCOMPARE(box.detail, QDir::toNativeSeparators(here_->filePath("res/file/" + guide)));
    QCOMPARE(box.icon, QMessageBox::Warning);
}

void MenuControlTest::fileThatCannotBeShownIsReported() {
    auto window = loadedMainWindow();
    QVERIFY(window);
    window->menuCtrl()->action("lang_1")->trigger();
    QVERIFY(QDir(here_->filePath(".")).mkdir("gone"));
    const QString file = here_->filePath("gone/page.json");
    // The folder goes while the save report asks whether to show the file,
    // so there is nothing left to show.
    BoxSeen ask;
    BoxSeen report;
    // The zero-delay timer runs once the question box's event loop starts, removing the folder
    // before Yes is answered.
    QTimer::singleShot(0, [&] { QDir(here_->filePath("gone")).removeRecursively(); });
    answerNextBox(&ask, "Yes");
    // The second answer is armed only after 200 ms so that it meets the report box rather than the
    // question box.
    QTimer::singleShot(200, [&] { answerNextBox(&report, ""); });
    QVERIFY(window->menuCtrl()->saveVisiblePageTo(file));
    QTRY_VERIFY(report.seen);
    QVERIFY(ask.seen);
    QCOMPARE(report.title, QString("Save"));
    QCOMPARE(report.text,
             Function::getHtmlStr("The file manager could not be opened. The file is here:",
                                  QColor(200, 0, 0), 4, true));
    // The warning names the saved file's path, with native separators.
    QCOMPARE(report.detail, QDir::toNativeSeparators(file));
    QCOMPARE(report.icon, QMessageBox::Warning);
}

QTEST_MAIN(MenuControlTest)
#include "menu_ctrl_test.moc"
