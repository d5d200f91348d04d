// The transfer page over the emulator's in-process hidapi: opening (stored
// device first, the walk, occupied devices, each failure message), sending
// and receiving, a lost device, log files, a fast stream, and the
// quick-command files.
#include <QApplication>
#include <QGroupBox>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

#include <hidapi/hidapi.h>

#include "core/gol.h"
#include "in_text_edit.h"
#include "m_combo_box.h"
#include "page_test_support.h"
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
        QCOMPARE(w.page->face().history_table->rowCount(), 1);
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
        Json s = settings(0, false);
        Json history = Json::object();
        for (int i = 0; i < 6; ++i) {
            history["2026-01-01 00:00:0" + std::to_string(i) + ".000"] = Json({10, i});
        }
        s["usb_tr_tx_history"] = history;
        PageWindow w(pageSettings(s));
        QVERIFY(w.ok());
        for (const char *name : {"a", "b", "c", "d"}) {
            w.page->addShortView(name, {10, 85});
        }
        QCOMPARE(w.page->face().history_table->rowCount(), 6);
        w.page->deleteHistoryRows(
            {QTableWidgetSelectionRange(1, 0, 2, 1), QTableWidgetSelectionRange(4, 0, 4, 1)});
        const Json *h = gol::face_cfg->getConfigMapping("usb_tr_tx_history");
        std::vector<int> left;
        for (const auto &item : h->items()) {
            left.push_back(item.value().at(1).get<int>());
        }
        QCOMPARE(left, (std::vector<int>{0, 3, 5}));
        QCOMPARE(w.page->face().history_table->rowCount(), 3);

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
};

QTEST_MAIN(TransDialogTest)
#include "trans_dlg_test.moc"
