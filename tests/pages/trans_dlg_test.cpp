// The transfer page over the emulator's in-process hidapi: opening (stored
// device first, the walk, occupied devices, each failure message), sending
// and receiving, a lost device, log files, a fast stream, and the
// quick-command files, the definition dialog, the tables' menus, sorting and
// the history table.
#include <QApplication>
#include <QClipboard>
#include <QGroupBox>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QtTest>

#include <string>
#include <thread>
#include <vector>

#include <hidapi/hidapi.h>

#include "core/gol.h"
#include "in_text_edit.h"
#include "m_combo_box.h"
#include "m_line_edit.h"
#include "page_test_support.h"
#include "pages/history_model.h"
#include "pages/short_define_dlg.h"
#include "platform/occupancy_lock.h"
#include "private_lock_folder.h"
#include "sim_control.h"
#include "usb_hid.h"

namespace {

using Json = nlohmann::ordered_json;

// A mouse (interface 0, 8-byte input reports) with a vendor interface (1)
// whose reports carry no number, on a device node.
sim::DeviceSpec mouse(uint16_t pid, const std::wstring &product) {
    sim::DeviceSpec s = sim::defaultMouseSpec();
    s.path_style = sim::PathStyle::Linux;
    s.firmware.reboot_ms = 60;
    for (sim::Identity *id : {&s.firmware.active, &s.firmware.stored, &s.firmware.factory}) {
        id->product_id = pid;
        id->product = product;
    }
    s.interfaces[1].collections = {{0xFF00, 0x0001, 0, sim::Role::Vendor, 0}};
    return s;
}

Json settings(int interface, bool check, const std::string &device = std::string()) {
    return Json{{"usb_tr_device", device},
                {"usb_tr_vid", 0x248A},
                {"usb_tr_interface", interface},
                {"usb_tr_ck_connect", check},
                {"usb_tr_log_save", true}};
}

std::string nameOf(uint16_t pid, const char *product, int interface) {
    return QStringLiteral("Korvane %1 (HID\\VID_248A&PID_%2&REV_0100&MI_%3)")
        .arg(QString::fromLatin1(product))
        .arg(QString::number(pid, 16).toUpper().rightJustified(4, QLatin1Char('0')))
        .arg(QString::number(interface).rightJustified(2, QLatin1Char('0')))
        .toStdString();
}

// A page whose history holds these byte lists under rising time keys.
QByteArray historySettings(const std::vector<std::vector<int>> &entries) {
    Json s = settings(0, false);
    Json history = Json::object();
    for (size_t i = 0; i < entries.size(); ++i) {
        history["26-01-01 00:00:0" + std::to_string(i) + ".000"] = Json(entries[i]);
    }
    s["usb_tr_tx_history"] = history;
    return pageSettings(s);
}

// Whole rows [top, bottom] of the history table, as a view selects them.
QItemSelection historyRows(PageWindow &w, std::initializer_list<std::pair<int, int>> rows) {
    QItemSelection selection;
    const HistoryModel *m = w.page->historyModel();
    for (const auto &[top, bottom] : rows) {
        selection.select(m->index(top, 0), m->index(bottom, 1));
    }
    return selection;
}

// A menu's items as "text", with "+" when it has an icon, and "-" for a separator.
QStringList menuItems(const QMenu &menu) {
    QStringList items;
    for (const QAction *a : menu.actions()) {
        items << (a->isSeparator()
                      ? QStringLiteral("-")
                      : a->text() + (a->icon().isNull() ? QString() : QStringLiteral("+")));
    }
    return items;
}

QAction *menuAction(const QMenu &menu, const QString &text) {
    for (QAction *a : menu.actions()) {
        if (a->text() == text) {
            return a;
        }
    }
    return nullptr;
}

QStringList shortNames(PageWindow &w) {
    QStringList names;
    const QTableWidget *t = w.page->face().short_table;
    for (int row = 0; row < t->rowCount(); ++row) {
        names << t->item(row, 0)->text();
    }
    return names;
}

// The store's history as "key=bytes" lines, and the history table's rows the same way.
QStringList storedHistory() {
    QStringList lines;
    for (const auto &item : gol::face_cfg->getConfigMapping("usb_tr_tx_history")->items()) {
        QString bytes;
        for (const auto &b : item.value()) {
            bytes += QStringLiteral("%1 ").arg(b.get<int>(), 2, 16, QLatin1Char('0')).toUpper();
        }
        lines << QString::fromStdString(item.key()) + QLatin1Char('=') + bytes.trimmed();
    }
    return lines;
}

QStringList shownHistory(PageWindow &w) {
    QStringList lines;
    const HistoryModel *m = w.page->historyModel();
    for (int row = 0; row < m->rowCount(); ++row) {
        lines << m->index(row, 1).data().toString() + QLatin1Char('=') +
                     m->index(row, 0).data().toString().replace(QLatin1Char('\n'),
                                                                QLatin1Char(' '));
    }
    return lines;
}

}  // namespace

class TransDialogTest : public QObject {
    Q_OBJECT

private:
    sim::Bench &bench = sim::hidapiBench();
    std::unique_ptr<PrivateLockFolder> locks_;

    std::string openedPath(PageWindow &w) { return w.page->usbCtrl().dev_ctrl->path(); }
    static std::string vendorPath(sim::Bench &b, sim::DeviceId id) {
        for (const auto &p : b.paths(id)) {
            HidDeviceList list(0, 0, 1);
            list.findDevice();
            for (const auto &q : list.getDevicePaths()) {
                if (q == p) {
                    return p;
                }
            }
        }
        return {};
    }

private slots:
    void initTestCase() {
        qApp->setQuitOnLastWindowClosed(false);
        QCOMPARE(hid_init(), 0);
    }
    void init() {
        locks_ = std::make_unique<PrivateLockFolder>();
        bench.removeAll();
    }
    void cleanup() {
        bench.removeAll();
        locks_.reset();
    }

    // The stored device is tried first; the others follow in list order.
    void opensStoredDeviceFirstThenWalks() {
        const auto a = bench.plug(mouse(0x0A01, L"Alpha"));
        const auto b = bench.plug(mouse(0x0A02, L"Beta"));
        PageWindow w(pageSettings(settings(1, true, nameOf(0x0A02, "Beta", 1))));
        QVERIFY(w.ok());
        QCOMPARE(w.page->deviceBox()->count(), 2);
        QCOMPARE(w.page->deviceBox()->currentIndex(), 1);
        w.page->clickOpenButton();
        QVERIFY(w.page->isOpen());
        QCOMPARE(openedPath(w), vendorPath(bench, b));
        QVERIFY2(w.status().startsWith(QStringLiteral("1K Mouse")), qPrintable(w.status()));
        QVERIFY(w.status().contains(QStringLiteral("App: 01-02-0003")));
        QCOMPARE(w.page->face().open_button->text(), QStringLiteral("关闭"));
        QVERIFY(!w.page->face().usb_group->isEnabled());
        w.page->clickOpenButton();
        QVERIFY(!w.page->isOpen());
        QVERIFY(w.status().isEmpty());

        // The stored device stops answering: the walk takes the other one and
        // makes it the stored device.
        bench.addFault(b, sim::Fault::noReply(-1, -1));
        w.page->clickOpenButton();
        QVERIFY(w.page->isOpen());
        QCOMPARE(openedPath(w), vendorPath(bench, a));
        QCOMPARE(w.page->deviceBox()->currentIndex(), 0);
        QCOMPARE(gol::face_cfg->getConfigAs<std::string>("usb_tr_device", ""),
                 nameOf(0x0A01, "Alpha", 1));
    }

    // Without the connection check the first device that opens is used (the
    // mouse interface answers nothing) and the status says "Unknown"; a device
    // another handle holds is skipped.
    void connectionCheckOffAndOccupiedDevices() {
        const auto a = bench.plug(mouse(0x0B01, L"Alpha"));
        const auto b = bench.plug(mouse(0x0B02, L"Beta"));
        PageWindow w(pageSettings(settings(0, false)));
        QVERIFY(w.ok());
        QCOMPARE(w.page->deviceBox()->count(), 2);
        UsbHidDevice holder;
        const std::string first = w.page->usbCtrl().list_ctrl.getIndexDevicePath(0);
        QVERIFY(holder.open(first));
        w.page->clickOpenButton();
        QVERIFY(w.page->isOpen());
        QCOMPARE(w.status(), QStringLiteral("Unknown"));
        QCOMPARE(openedPath(w), w.page->usbCtrl().list_ctrl.getIndexDevicePath(1));
        w.page->clickOpenButton();
        (void)a;
        (void)b;

        // Both held: the failure names the held devices.
        UsbHidDevice holder2;
        QVERIFY(holder2.open(w.page->usbCtrl().list_ctrl.getIndexDevicePath(1)));
        BoxSeen seen;
        answerNextBox(&seen, QStringLiteral("确定"));
        w.page->clickOpenButton();
        QVERIFY(!w.page->isOpen());
        QVERIFY(seen.seen);
        QCOMPARE(seen.title, QStringLiteral("打开"));
        QVERIFY(seen.text.contains(QStringLiteral("打开失败！")));
        QVERIFY(seen.detail.startsWith(QStringLiteral("无可打开通讯设备，或设备已被占用！")));
        QVERIFY(seen.detail.contains(QStringLiteral("设备已被其他程序占用：")));
        QCOMPARE(seen.icon, QMessageBox::Critical);
        holder.close();
        holder2.close();
        // Every lock the page touched is free again.
        for (const auto &p : w.page->usbCtrl().list_ctrl.getDevicePaths()) {
            UsbHidDevice probe;
            QVERIFY(probe.open(p));
        }
    }

    void failureMessages_data() {
        QTest::addColumn<int>("devices");
        QTest::addColumn<int>("interface");
        QTest::addColumn<bool>("check");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("detail");
        QTest::newRow("no device") << 0 << 1 << true << QStringLiteral("未找到设备！") << QString();
        QTest::newRow("none answers") << 2 << 0 << true << QStringLiteral("设备连接失败！")
                                      << QStringLiteral("无可连接通讯设备，或设备已被占用！");
    }
    void failureMessages() {
        QFETCH(int, devices);
        QFETCH(int, interface);
        QFETCH(bool, check);
        QFETCH(QString, text);
        QFETCH(QString, detail);
        for (int i = 0; i < devices; ++i) {
            bench.plug(mouse(static_cast<uint16_t>(0x0C01 + i), L"Gamma"));
        }
        PageWindow w(pageSettings(settings(interface, check)));
        QVERIFY(w.ok());
        BoxSeen seen;
        answerNextBox(&seen, QStringLiteral("确定"));
        w.page->clickOpenButton();
        QVERIFY(seen.seen);
        QVERIFY(!w.page->isOpen());
        QVERIFY2(seen.text.contains(text), qPrintable(seen.text));
        QVERIFY(seen.text.contains(QStringLiteral("#c80000")));
        QCOMPARE(seen.detail, detail);
        QCOMPARE(w.page->face().open_button->isEnabled(), true);
    }

    // 3 bytes go out as one zero-filled report; the 64-byte answer is logged
    // as five lines; sending the same bytes twice keeps one history entry.
    void sendReceiveAndHistory() {
        const auto id = bench.plug(mouse(0x0D01, L"Delta"));
        PageWindow w(pageSettings(settings(1, true)));
        QVERIFY(w.ok());
        w.page->clickOpenButton();
        QVERIFY(w.page->isOpen());
        bench.clearWrites(id);
        w.page->sendEdit()->setHexValues({0x0A, 0x55, 0x07}, 2);
        w.page->sendEdit()->setFocus();
        // The editor tells the page only of typed changes: type the bytes.
        w.page->sendEdit()->clear();
        QTest::keyClicks(w.page->sendEdit(), QStringLiteral("0A5507"));
        QCOMPARE(w.page->currentSendData(), (std::vector<long long>{0x0A, 0x55, 0x07}));
        w.page->clickSendButton();
        const auto writes = bench.writes(id);
        QCOMPARE(writes.size(), size_t(1));
        Bytes expected(64, 0);
        expected[0] = 0x0A;
        expected[1] = 0x55;
        expected[2] = 0x07;
        Bytes written = writes[0].bytes;
        const size_t lead = written.size() - 64;
        if (written.size() == 65 && written[0] == 0) {
            written.erase(written.begin());  // the unnumbered report's leading 0
        }
        QCOMPARE(written, expected);
        QTRY_VERIFY(w.page->dataLog()->toPlainText().contains(QStringLiteral("# 接收")));
        const QStringList lines = w.page->dataLog()->toPlainText().split(QLatin1Char('\n'));
        const int rev = lines.indexOf(QRegularExpression(QStringLiteral(".*# 接收$")));
        QVERIFY(rev > 0);
        QCOMPARE(lines.size() - rev, 5);
        QVERIFY(lines[rev - 1].startsWith(QStringLiteral("0A 55 07")));
        QVERIFY(lines[rev + 1].startsWith(QStringLiteral("0A 55 ")));
        QCOMPARE(lines[rev + 1].split(QLatin1Char(' ')).size(), 16);

        w.page->clickSendButton();
        const Json *history = gol::face_cfg->getConfigMapping("usb_tr_tx_history");
        QCOMPARE(history->size(), size_t(1));
        QCOMPARE(history->begin().value(), Json({0x0A, 0x55, 0x07}));
        QCOMPARE(w.page->historyModel()->rowCount(), 1);
        // A quick command sends without touching the history.
        w.page->sendShortRow(0);
        QCOMPARE(history->size(), size_t(1));
        QCOMPARE(bench.writes(id).back().bytes[lead + 1], uint8_t(0x55));
    }

    // Unplugging while open: the page says so and offers Open again; the log
    // file of the opening holds what was shown.
    void unplugWhileOpenAndLogFiles() {
        const auto id = bench.plug(mouse(0x0E01, L"Echo"));
        PageWindow w(pageSettings(settings(1, true)));
        QVERIFY(w.ok());
        w.page->clickOpenButton();
        QVERIFY(w.page->isOpen());
        w.page->sendShortRow(0);
        QTRY_VERIFY(w.page->dataLog()->toPlainText().contains(QStringLiteral("# 接收")));
        bench.unplug(id);
        QTRY_VERIFY(!w.page->isOpen());
        QCOMPARE(w.status(), QStringLiteral("设备丢失连接！"));
        QCOMPARE(w.page->face().open_button->text(), QStringLiteral("打开"));
        QVERIFY(w.page->face().usb_group->isEnabled());
        w.page->exitBeforeDo();
        // One file for the opening, named after its local time.
        QCOMPARE(w.logFiles().size(), 1);
        const QString file = w.logFiles().first();
        QVERIFY(QRegularExpression(QStringLiteral("^usb_tr_log_\\d{4}_\\d\\d_\\d\\d_\\d{6}\\.txt$"))
                    .match(file)
                    .hasMatch());
        const QString log = w.readLog(file);
        QVERIFY(log.contains(QStringLiteral("# 发送\n0A 55\n")));
        QVERIFY(log.contains(QStringLiteral("# 接收\n0A 55 ")));

        // A new opening, a second later, writes a new file.
        bench.replug(id);
        QTest::qWait(1100);
        w.page->refreshDeviceList();
        w.page->clickOpenButton();
        QVERIFY(w.page->isOpen());
        w.page->sendShortRow(0);
        w.page->clickOpenButton();
        QCOMPARE(w.logFiles().size(), 2);
    }

    // A mouse streaming at 1 kHz: every report the page read reaches the log
    // file, in order, with its own length (one line of eight bytes). A report
    // the emulated device had to drop because nothing read it in time (the
    // receive thread starved of CPU on a loaded machine) is the only gap.
    void streamReachesTheLogFile() {
        const auto id = bench.plug(mouse(0x0F01, L"Foxtrot"));
        Json s = settings(0, false);
        s["usb_tr_view_time"] = false;
        PageWindow w(pageSettings(s));
        QVERIFY(w.ok());
        w.page->clickOpenButton();
        QVERIFY(w.page->isOpen());
        bench.startStream(id, 1000, 0, 0);
        QTest::qWait(600);
        bench.stopStream(id);
        QTest::qWait(50);
        w.page->clickOpenButton();
        const uint64_t dropped = bench.droppedInputs(id);
        const QStringList lines =
            w.readLog(w.logFiles().first()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QVERIFY(lines.size() > 400);
        uint32_t expect = 0;
        uint64_t skipped = 0;
        bool first = true;
        for (int i = 0; i + 1 < lines.size(); i += 2) {
            QCOMPARE(lines[i], QStringLiteral("# 接收"));
            const QStringList bytes = lines[i + 1].split(QLatin1Char(' '));
            QCOMPARE(bytes.size(), 8);
            uint32_t seq = 0;
            for (int b = 3; b >= 0; --b) {
                seq = seq << 8 | bytes[b].toUInt(nullptr, 16);
            }
            if (!first) {
                QVERIFY2(seq >= expect, "reports out of order");
                skipped += seq - expect;
            }
            first = false;
            expect = seq + 1;
        }
        QCOMPARE(skipped, dropped);
    }

    // Deleting selected rows removes exactly those entries, keeps the order
    // of the rest, and leaves table and stored mapping alike.
    void deleteSelectedRows() {
        PageWindow w(historySettings({{10, 0}, {10, 1}, {10, 2}, {10, 3}, {10, 4}, {10, 5}}));
        QVERIFY(w.ok());
        for (const char *name : {"a", "b", "c", "d"}) {
            w.page->addShortView(name, {10, 85});
        }
        QCOMPARE(w.page->historyModel()->rowCount(), 6);
        w.page->deleteHistoryRows(historyRows(w, {{1, 2}, {4, 4}}));
        const Json *h = gol::face_cfg->getConfigMapping("usb_tr_tx_history");
        std::vector<int> left;
        for (const auto &item : h->items()) {
            left.push_back(item.value().at(1).get<int>());
        }
        QCOMPARE(left, (std::vector<int>{0, 3, 5}));
        QCOMPARE(shownHistory(w), storedHistory());

        const int before = w.page->face().short_table->rowCount();
        const QString second = w.page->face().short_table->item(1, 0)->text();
        w.page->deleteShortRows({QTableWidgetSelectionRange(1, 0, 1, 2)});
        const Json *m = gol::face_cfg->getConfigMapping("usb_tr_short");
        QCOMPARE(w.page->face().short_table->rowCount(), before - 1);
        QCOMPARE(static_cast<int>(m->size()), before - 1);
        QVERIFY(!m->contains(second.toStdString()));
    }

    // Export and import round trip (Chinese names), a settings file of the
    // page, and files that are refused without changing anything.
    void quickCommandFiles() {
        PageWindow w;
        QVERIFY(w.ok());
        w.page->addShortView("读取版本", {10, 0, 1});
        const Json before = *gol::face_cfg->getConfigMapping("usb_tr_short");
        BoxSeen seen;
        answerNextBox(&seen, QStringLiteral("否"));
        QVERIFY(w.page->exportShortFile(w.here.filePath(QStringLiteral("cmds.txt"))));
        QVERIFY(seen.seen);
        const QString exported = w.here.filePath(QStringLiteral("cmds.txt.cfg"));
        QVERIFY(QFile::exists(exported));
        QFile f(exported);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        QVERIFY(text.contains("\"读取版本\": ["));
        QCOMPARE(Json::parse(text.toStdString()), before);
        answerNextBox(&seen, QStringLiteral("否"));
        QVERIFY(w.page->exportShortFile(w.here.filePath(QStringLiteral("cmds.CFG"))));
        QVERIFY(QFile::exists(w.here.filePath(QStringLiteral("cmds.CFG"))));

        w.page->deleteAllShort();
        QCOMPARE(w.page->face().short_table->rowCount(), 0);
        answerNextBox(&seen, QStringLiteral("确定"));
        w.page->importShortFile(exported);
        QTRY_VERIFY(seen.seen);
        QVERIFY(seen.text.contains(QStringLiteral("导入成功！")));
        QCOMPARE(*gol::face_cfg->getConfigMapping("usb_tr_short"), before);
        QTRY_COMPARE(w.page->face().short_table->rowCount(), static_cast<int>(before.size()));

        // A settings file of the page: its quick commands and its send data.
        w.here.write(
            QStringLiteral("page.cfg"),
            QByteArray::fromStdString(Json{{"usb_tr_vid", 0},
                                           {"usb_tr_tx_data", {1, 2}},
                                           {"usb_tr_short", {{"X", {10, 1}}, {"bad", {300}}}}}
                                          .dump(4)));
        answerNextBox(&seen, QStringLiteral("确定"));
        w.page->importShortFile(w.here.filePath(QStringLiteral("page.cfg")));
        QTRY_VERIFY(seen.seen);
        const Json *now = gol::face_cfg->getConfigMapping("usb_tr_short");
        QCOMPARE(now->at("X"), Json({10, 1}));
        QCOMPARE(now->at("usb_tr_tx_data"), Json({1, 2}));
        QVERIFY(!now->contains("bad"));

        const Json stored = *now;
        const QList<QByteArray> bad = {
            QByteArray("{\"a\": [10, 1"),  // not JSON
            QByteArray("[[10, 1]]"),       // root not an object
            QByteArray("{\"a\": [true], \"b\": [1.5], \"c\": \"0A\", \"d\": []}"),  // wrong kinds
            QByteArray("{\"\xff\xfe\": [10, 1]}"),                                  // not UTF-8
            QByteArray(),                                                           // empty
        };
        for (const QByteArray &content : bad) {
            w.here.write(QStringLiteral("bad.cfg"), content);
            answerNextBox(&seen, QStringLiteral("确定"));
            w.page->importShortFile(w.here.filePath(QStringLiteral("bad.cfg")));
            QTRY_VERIFY(seen.seen);
            QVERIFY2(seen.text.contains(QStringLiteral("导入失败！")), content.constData());
            QCOMPARE(seen.icon, QMessageBox::Critical);
            QCOMPARE(*gol::face_cfg->getConfigMapping("usb_tr_short"), stored);
        }
    }

    // The definition dialog, opened from the quick-command menu: its mode and
    // title, the refusals that keep it open, and what OK does.
    void definitionDialog_data() {
        QTest::addColumn<QString>("edit");     // command to edit; empty: a new one
        QTest::addColumn<QString>("name");     // typed over the shown name; empty: kept
        QTest::addColumn<QString>("data");     // typed bytes; empty: kept
        QTest::addColumn<QString>("refusal");  // warning text, empty when accepted
        QTest::addColumn<QString>("result");   // "name=bytes" afterwards, or ""
        QTest::newRow("add") << QString() << "Ping"
                             << "0A5501" << QString() << "Ping=0A 55 01";
        QTest::newRow("add, name taken") << QString() << "Read MAC"
                                         << "01"
                                         << "已存在相同名称的命令！"
                                         << "Read MAC=0A 35";
        QTest::newRow("add, no bytes")
            << QString() << "Ping" << QString() << "数据不能为空！" << QString();
        QTest::newRow("edit, bytes")
            << "Read MAC" << QString() << "0A3536" << QString() << "Read MAC=0A 35 36";
        // Editing does not compare names: renaming onto another command
        // replaces that one, and its row goes.
        QTest::newRow("edit, onto another")
            << "Read MAC"
            << "Read App" << QString() << QString() << "Read App=0A 35";
    }
    void definitionDialog() {
        QFETCH(QString, edit);
        QFETCH(QString, name);
        QFETCH(QString, data);
        QFETCH(QString, refusal);
        QFETCH(QString, result);
        PageWindow w;
        QVERIFY(w.ok());
        QTableWidget *table = w.page->face().short_table;
        const QStringList names_before = shortNames(w);
        QMenu menu;
        if (!edit.isEmpty()) {
            table->selectRow(names_before.indexOf(edit));
        }
        w.page->fillShortMenu(menu);
        QAction *open = menuAction(
            menu, edit.isEmpty() ? QStringLiteral("添加快捷定义") : QStringLiteral("编辑快捷定义"));
        QVERIFY(open);
        open->trigger();
        const auto dialogs = w.page->findChildren<ShortDefineDialog *>();
        QCOMPARE(dialogs.size(), 1);
        ShortDefineDialog *dialog = dialogs.front();
        QCOMPARE(dialog->windowTitle(),
                 edit.isEmpty() ? QStringLiteral("添加快捷定义") : QStringLiteral("编辑快捷定义"));
        QCOMPARE(dialog->nameEdit()->text(), edit.isEmpty() ? QStringLiteral("test") : edit);
        if (!name.isEmpty()) {
            dialog->nameEdit()->selectAll();
            QTest::keyClicks(dialog->nameEdit(), name);
        }
        if (!data.isEmpty()) {
            dialog->dataEdit()->setFocus();
            dialog->dataEdit()->clear();
            QTest::keyClicks(dialog->dataEdit(), data);
        }
        BoxSeen seen;
        if (!refusal.isEmpty()) {
            answerNextBox(&seen, QStringLiteral("确定"));
        }
        QCOMPARE(dialog->accept_input(), refusal.isEmpty());
        if (!refusal.isEmpty()) {
            QTRY_VERIFY(seen.seen);
            QCOMPARE(seen.title, dialog->windowTitle());
            QVERIFY2(seen.text.contains(refusal), qPrintable(seen.text));
            QCOMPARE(seen.detail, QStringLiteral("请修改后重试！"));
            QCOMPARE(seen.icon, QMessageBox::Warning);
            QVERIFY(dialog->isVisible());
            dialog->close();
        }
        const Json &commands = *gol::face_cfg->getConfigMapping("usb_tr_short");
        QStringList shown = shortNames(w);
        shown.removeDuplicates();
        QCOMPARE(shown.size(), w.page->face().short_table->rowCount());
        QCOMPARE(static_cast<int>(commands.size()), shown.size());
        if (refusal.isEmpty() || !result.isEmpty()) {
            const QStringList parts = result.split(QLatin1Char('='));
            const std::string key = parts[0].toStdString();
            QVERIFY(commands.contains(key));
            QStringList bytes;
            for (const auto &b : commands.at(key)) {
                bytes << QStringLiteral("%1").arg(b.get<int>(), 2, 16, QLatin1Char('0')).toUpper();
            }
            QCOMPARE(bytes.join(QLatin1Char(' ')), parts[1]);
            QVERIFY(shown.contains(parts[0]));
        }
        if (!refusal.isEmpty()) {
            QCOMPARE(shortNames(w), names_before);
        }
        if (!edit.isEmpty() && name != edit && !name.isEmpty()) {
            QVERIFY(!commands.contains(edit.toStdString()));
        }
    }

    // The items of both tables' menus for each kind of selection.
    void contextMenus_data() {
        QTest::addColumn<bool>("history");
        QTest::addColumn<int>("entries");   // quick commands or history entries
        QTest::addColumn<QString>("rows");  // selected row ranges, "top-bottom" by ","
        QTest::addColumn<QStringList>("items");
        auto items = [](const QString &list) { return list.split(QLatin1Char(',')); };
        QTest::newRow("quick, empty") << false << 0 << QString() << items("添加快捷定义+,-,导入+");
        QTest::newRow("quick, one, none selected")
            << false << 1 << QString() << items("添加快捷定义+,删除所有+,-,导出+,导入+");
        QTest::newRow("quick, none selected")
            << false << 6 << QString()
            << items("添加快捷定义+,删除所有+,-,自动排序+,取消排序,-,导出+,导入+");
        QTest::newRow("quick, one row") << false << 6 << "2-2"
                                        << items(
                                               "添加快捷定义+,编辑快捷定义+,-,删除+,删除所有,-,"
                                               "自动排序+,取消排序,-,导出+,导入+");
        QTest::newRow("quick, two rows")
            << false << 6 << "1-2"
            << items("添加快捷定义+,-,删除+,删除所有,-,自动排序+,取消排序,-,导出+,导入+");
        QTest::newRow("history, empty") << true << 0 << QString() << QStringList();
        QTest::newRow("history, none selected") << true << 3 << QString() << items("删除所有+,-");
        QTest::newRow("history, one row")
            << true << 3 << "1-1" << items("删除+,删除所有,-,复制+,保存为快捷定义+");
        QTest::newRow("history, two ranges")
            << true << 3 << "0-0,2-2" << items("删除+,删除所有,-,复制+");
    }
    void contextMenus() {
        QFETCH(bool, history);
        QFETCH(int, entries);
        QFETCH(QString, rows);
        QFETCH(QStringList, items);
        std::vector<std::vector<int>> sent;
        for (int i = 0; i < (history ? entries : 0); ++i) {
            sent.push_back({10, i});
        }
        PageWindow w(historySettings(sent));
        QVERIFY(w.ok());
        if (!history && entries < 6) {
            w.page->deleteAllShort();
            for (int i = 0; i < entries; ++i) {
                w.page->addShortView("c" + std::to_string(i), {10, i});
            }
            w.page->face().short_table->clearSelection();
        }
        QAbstractItemView *view =
            history ? static_cast<QAbstractItemView *>(w.page->face().history_table)
                    : w.page->face().short_table;
        view->clearSelection();
        const int columns = view->model()->columnCount();
        QItemSelection selection;
        for (const QString &range : rows.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const QStringList ends = range.split(QLatin1Char('-'));
            selection.select(view->model()->index(ends[0].toInt(), 0),
                             view->model()->index(ends[1].toInt(), columns - 1));
        }
        view->selectionModel()->select(selection, QItemSelectionModel::Select);
        QMenu menu;
        if (history) {
            QCOMPARE(w.page->fillHistoryMenu(menu), !items.isEmpty());
        } else {
            w.page->fillShortMenu(menu);
        }
        QCOMPARE(menuItems(menu), items);
    }

    // Sorting shows the names in ascending order without touching the
    // collection's order; unsorting shows that order again. A long name is
    // cut in its column and shown whole as the cell's tip.
    void sortingAndNameTips() {
        PageWindow w;
        QVERIFY(w.ok());
        const std::string long_name(64, 'W');
        for (const std::string &name : {std::string("b"), std::string("A"), long_name}) {
            w.page->addShortView(name, {10, 1});
        }
        QStringList stored;
        for (const auto &item : gol::face_cfg->getConfigMapping("usb_tr_short")->items()) {
            stored << QString::fromStdString(item.key());
        }
        QCOMPARE(shortNames(w), stored);
        w.page->setShortSorted(true);
        QStringList ascending = stored;
        std::sort(ascending.begin(), ascending.end());
        QCOMPARE(shortNames(w), ascending);
        // An addition while sorted keeps the order.
        w.page->addShortView("0 first", {10, 2});
        QCOMPARE(shortNames(w).first(), QStringLiteral("0 first"));
        w.page->setShortSorted(false);
        QCOMPARE(shortNames(w), stored + QStringList{QStringLiteral("0 first")});

        const QTableWidget *t = w.page->face().short_table;
        const int row = shortNames(w).indexOf(QString::fromStdString(long_name));
        QCOMPARE(t->columnWidth(0), 100);
        QCOMPARE(t->item(row, 0)->toolTip(), QString::fromStdString(long_name));
    }

    // Copy: each selected range's rows, the selected cells of a row joined by
    // ", ", a data cell with its line feeds; row heights by data lines.
    void historyCopyAndRowHeights() {
        std::vector<int> long_entry(20);
        for (int i = 0; i < 20; ++i) {
            long_entry[size_t(i)] = i;
        }
        PageWindow w(historySettings({{10, 85}, {10, 86}, long_entry, {1}}));
        QVERIFY(w.ok());
        const HistoryModel *m = w.page->historyModel();
        QItemSelection selection = historyRows(w, {{0, 1}});
        selection.select(m->index(3, 1), m->index(3, 1));
        selection.select(m->index(2, 0), m->index(2, 0));
        QCOMPARE(w.page->historyCopyText(selection),
                 QStringLiteral("0A 55, 26-01-01 00:00:00.000\n"
                                "0A 56, 26-01-01 00:00:01.000\n"
                                "26-01-01 00:00:03.000\n"
                                "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F\n"
                                "10 11 12 13"));
        const QTableView *view = w.page->face().history_table;
        QCOMPARE(view->rowHeight(0), 20);
        QCOMPARE(view->rowHeight(2), 40);
        QCOMPARE(view->rowHeight(3), 20);
        QCOMPARE(m->headerData(0, Qt::Horizontal).toString(), QStringLiteral("数据记录"));
        QCOMPARE(m->headerData(1, Qt::Horizontal, Qt::ForegroundRole).value<QColor>(),
                 QColor(128, 128, 0));
        QVERIFY(m->headerData(1, Qt::Horizontal, Qt::FontRole).value<QFont>().bold());
        QVERIFY(!m->index(0, 1).data(Qt::DecorationRole).value<QIcon>().isNull());

        // The copy action puts the same text on the clipboard.
        view->selectionModel()->select(historyRows(w, {{1, 1}}), QItemSelectionModel::Select);
        QMenu menu;
        QVERIFY(w.page->fillHistoryMenu(menu));
        menuAction(menu, QStringLiteral("复制"))->trigger();
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("0A 56, 26-01-01 00:00:01.000"));
    }

    // A long history: deleting rows spread over it keeps the store and the
    // table alike, the taller rows keep their heights at their new places,
    // and the view keeps the first row it showed. Returning to the page
    // leaves the table (and its selection) alone; a history set from a
    // settings file fills it again.
    void historyDeleteKeepsPlaceAndRefillsOnlyWhenSet() {
        std::vector<std::vector<int>> entries;
        for (int i = 0; i < 60; ++i) {
            entries.push_back(i % 20 == 15 ? std::vector<int>(20, i) : std::vector<int>{10, i});
        }
        PageWindow w(historySettings(entries));
        QVERIFY(w.ok());
        w.page->selectCommandTab(1);
        QTableView *view = w.page->face().history_table;
        QTRY_VERIFY(view->viewport()->height() > 100);
        const HistoryModel *m = w.page->historyModel();
        view->scrollTo(m->index(30, 0), QAbstractItemView::PositionAtTop);
        QCOMPARE(view->rowAt(0), 30);

        w.page->deleteHistoryRows(historyRows(w, {{5, 9}, {31, 32}, {58, 59}}));
        QCOMPARE(shownHistory(w), storedHistory());
        QCOMPARE(storedHistory().size(), 51);
        // Row 30 had five deleted rows before it.
        QCOMPARE(view->rowAt(0), 25);
        // The tall entries 15, 35 and 55 now stand at rows 10, 28 and 48.
        for (int row = 0; row < m->rowCount(); ++row) {
            const bool tall = row == 10 || row == 28 || row == 48;
            QVERIFY2(view->rowHeight(row) == (tall ? 40 : 20), qPrintable(QString::number(row)));
        }

        view->selectRow(3);
        w.page->reflashView();
        QCOMPARE(view->selectionModel()->selectedRows().size(), 1);
        QCOMPARE(shownHistory(w), storedHistory());

        const std::string text = R"({"usb_tr_tx_history": {"27-01-01 00:00:00.000": [1, 2, 3]}})";
        QVERIFY(gol::face_cfg->applyFileText(text.data(), text.data() + text.size()));
        w.page->reflashView();
        QCOMPARE(shownHistory(w), storedHistory());
        QCOMPARE(storedHistory().size(), 52);
        QVERIFY(shownHistory(w).last().endsWith(QStringLiteral("=01 02 03")));
    }

    // A long history is built on a worker while the table stands empty. A
    // send meanwhile waits for it and lands at the end of both; a settings
    // file applied on another thread meanwhile waits for the worker's
    // reading, and the next fill shows what it set.
    void longHistoryIsFilledAside() {
        constexpr int kEntries = 60000;
        std::vector<std::vector<int>> entries;
        entries.reserve(kEntries);
        for (int i = 0; i < kEntries; ++i) {
            entries.push_back({i & 0xFF, (i >> 8) & 0xFF, i >> 16});
        }
        PageWindow w(historySettings(entries));
        QVERIFY(w.ok());
        const HistoryModel *m = w.page->historyModel();
        QTRY_VERIFY(!w.page->historyFillPending());
        QCOMPARE(m->rowCount(), kEntries);
        QCOMPARE(shownHistory(w), storedHistory());

        auto apply = [](const std::string &text) {
            QVERIFY(gol::face_cfg->applyFileText(text.data(), text.data() + text.size()));
        };
        apply(R"({"usb_tr_tx_history": {"27-01-01 00:00:00.000": [1, 2, 3]}})");
        w.page->reflashView();
        QVERIFY(w.page->historyFillPending());
        QCOMPARE(m->rowCount(), 0);
        w.page->sendEdit()->setFocus();
        w.page->sendEdit()->clear();
        QTest::keyClicks(w.page->sendEdit(), QStringLiteral("0A0B"));
        w.page->clickSendButton();
        QVERIFY(!w.page->historyFillPending());
        QCOMPARE(m->rowCount(), kEntries + 2);
        QVERIFY(storedHistory().last().endsWith(QStringLiteral("=0A 0B")));
        QCOMPARE(shownHistory(w), storedHistory());

        apply(R"({"usb_tr_tx_history": {"27-01-01 00:00:01.000": [4]}})");
        w.page->reflashView();
        std::thread loader(
            [&] { apply(R"({"usb_tr_tx_history": {"27-01-01 00:00:02.000": [5]}})"); });
        loader.join();
        QTRY_VERIFY(!w.page->historyFillPending());
        w.page->reflashView();
        QTRY_VERIFY(!w.page->historyFillPending());
        QCOMPARE(m->rowCount(), kEntries + 4);
        QCOMPARE(shownHistory(w), storedHistory());
    }

    // Sending adds to the end of the table and the store alike, a repeat
    // moves its entry to the end; a deletion and delete-all keep both alike;
    // the history's height rule follows the entries.
    void historyFollowsTheStore() {
        PageWindow w(historySettings({{10, 85}, {10, 86}, {10, 0, 1}}));
        QVERIFY(w.ok());
        QTableView *view = w.page->face().history_table;
        auto send = [&](const QString &hex) {
            w.page->sendEdit()->setFocus();
            w.page->sendEdit()->clear();
            QTest::keyClicks(w.page->sendEdit(), hex);
            QTest::qWait(2);  // each send its own millisecond key
            w.page->clickSendButton();
        };
        send(QStringLiteral("0102"));
        QCOMPARE(shownHistory(w), storedHistory());
        QCOMPARE(storedHistory().size(), 4);
        QVERIFY(storedHistory().last().endsWith(QStringLiteral("=01 02")));
        QCOMPARE(view->selectionModel()->selectedRows().size(), 1);
        QCOMPARE(view->selectionModel()->selectedRows().first().row(), 3);
        view->clearSelection();
        send(QStringLiteral("0A56"));
        QCOMPARE(shownHistory(w), storedHistory());
        QCOMPARE(storedHistory().size(), 4);
        QVERIFY(storedHistory().last().endsWith(QStringLiteral("=0A 56")));
        QVERIFY(view->selectionModel()->selectedRows().isEmpty());
        // A long entry among short ones gets its own height.
        send(QString(QStringLiteral("AB")).repeated(40));
        QCOMPARE(view->rowHeight(4), 60);
        QCOMPARE(view->rowHeight(3), 20);
        // Sending from the history changes nothing in it.
        const QStringList before = storedHistory();
        BoxSeen seen;
        answerNextBox(&seen, QStringLiteral("确定"));
        w.page->sendHistoryRow(0);
        QTRY_VERIFY(seen.seen);
        QVERIFY(seen.text.contains(QStringLiteral("未打开设备连接！")));
        QCOMPARE(storedHistory(), before);
        QCOMPARE(w.page->currentSendData(), (std::vector<long long>{0x0A, 0x55}));

        w.page->deleteHistoryRows(historyRows(w, {{0, 0}, {4, 4}}));
        QCOMPARE(shownHistory(w), storedHistory());
        QCOMPARE(storedHistory().size(), 3);
        QCOMPARE(view->rowHeight(2), 20);
        w.page->deleteAllHistory();
        QVERIFY(storedHistory().isEmpty());
        QCOMPARE(w.page->historyModel()->rowCount(), 0);
    }
};

QTEST_MAIN(TransDialogTest)
#include "trans_dlg_test.moc"
