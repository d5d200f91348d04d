// The transfer page end to end over the real hidapi-hidraw, against emulated
// /sys records and /dev/hidraw nodes (run under umockdev-wrapper): open with
// the connection check, send, receive the answer, unplug.
#include <QApplication>
#include <QPushButton>
#include <QtTest>

#include "core/gol.h"
#include "page_test_support.h"
#include "private_lock_folder.h"
#include "umockdev_testbed.h"

class TransHidrawTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { qApp->setQuitOnLastWindowClosed(false); }

    void openSendReceiveUnplug() {
        static sim::UmockdevTestbed testbed;
        QVERIFY2(testbed.ok(), "run under umockdev-wrapper");
        PrivateLockFolder locks;
        sim::DeviceSpec spec = sim::defaultMouseSpec();
        spec.interfaces[1].collections = {{0xFF00, 0x0001, 10, sim::Role::Vendor, 0}};
        const auto id = testbed.bench().plug(spec);
        testbed.sync();

        const nlohmann::ordered_json settings = {{"usb_tr_vid", 0x248A},
                                                 {"usb_tr_interface", 1},
                                                 {"usb_tr_ck_connect", true},
                                                 {"usb_tr_view_time", false}};
        PageWindow w(pageSettings(settings));
        QVERIFY(w.ok());
        w.page->clickOpenButton();
        QVERIFY(w.page->isOpen());
        QVERIFY2(w.status().startsWith(QStringLiteral("1K Mouse")), qPrintable(w.status()));
        QVERIFY(w.page->usbCtrl().dev_ctrl->path().rfind("/dev/hidraw", 0) == 0);

        w.page->sendShortRow(1);  // "Read Device Type"
        QTRY_VERIFY(w.page->dataLog()->toPlainText().contains(QStringLiteral("# 接收\n0A 56 ")));
        const auto writes = testbed.bench().writes(id);
        QVERIFY(!writes.empty());
        QCOMPARE(writes.back().bytes.at(0), uint8_t(0x0A));
        QCOMPARE(writes.back().bytes.at(1), uint8_t(0x56));

        testbed.bench().unplug(id);
        testbed.sync();
        // The emulated node gives no read error when it goes; the next write
        // fails, the handle closes itself and the receive thread reports it.
        for (int i = 0; i < 100 && w.page->isOpen(); ++i) {
            w.page->sendShortRow(0);
            QTest::qWait(20);
        }
        QVERIFY(!w.page->isOpen());
        QVERIFY(w.page->dataLog()->toPlainText().contains(QStringLiteral("发送失败！")));
        QCOMPARE(w.status(), QStringLiteral("设备丢失连接！"));
        QCOMPARE(w.page->face().open_button->text(), QStringLiteral("打开"));
        w.page->exitBeforeDo();
        testbed.bench().removeAll();
        testbed.sync();
    }
};

QTEST_MAIN(TransHidrawTest)
#include "trans_hidraw_test.moc"
