// The device-set test run from the page against emulated devices: the
// verdicts of the sequence, what the device ends up as, the automatic mode,
// the functions and the export; and the page's own rules for its values.
#include "device_set_fixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QRadioButton>

#include <chrono>
#include <thread>

#include "config_block/test_tool_config.h"
#include "m_line_edit.h"

namespace {

// Default wait for a run's report. It covers runs whose mouse restarts in tens of milliseconds.
// The test whose device stays away past the sequence's own 10 s time-out passes a longer wait
// instead.
constexpr int kRunTimeoutMs = 8000;

// Each byte of the narrow string becomes one wide character. It is used here to build the product
// name of an emulated identity from plain Latin text.
std::wstring wide(const std::string &s) {
    return std::wstring(s.begin(), s.end());
}

// Typing as a keyboard does, one character per key event; QTest's key
// helpers only know ASCII.
void typeText(QWidget *w, const QString &text) {
    // Each QChar goes out as a press and a release with key code 0 and the character as the event
    // text. Line edits that filter on the typed text therefore see characters such as é or the
    // euro sign, which keyClicks cannot produce.
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &release);
    }
}

// The carrier frequency sits in the first two emulator fields, low byte first. For 2426 MHz
// (0x097A), field 0 holds 0x7A and field 1 holds 0x09, so 0x7A | 0x0900 gives 2426 back.
uint16_t carrierFreqOf(const sim::FirmwareState &s) {
    return uint16_t(s.emi_fields.at(0) | (s.emi_fields.at(1) << 8));
}

}  // namespace

// QtTest calls init before and cleanup after every test function and every data row. Each case
// therefore starts with its own directories, emulator bench and page.
class DeviceSetTest : public QObject {
    Q_OBJECT

private slots:
    // Pages are created and destroyed in every case, so the application must not quit when its
    // last window goes away.
    void initTestCase() { qApp->setQuitOnLastWindowClosed(false); }
    void init() { fx = std::make_unique<DeviceSetFixture>(); }
    // The fixture is destroyed before the count. Its destructor drops the page and removes all
    // emulated devices, so any handle still open afterwards was leaked by the page or its worker.
    void cleanup() {
        fx.reset();
        QCOMPARE(sim::openHandleCount(), 0);  // every handle and lock released
    }

    // Each _data function supplies the rows that the same-named test reads through QFETCH.
    void singleTestWritesRestartsVerifiesAndStartsTheCarrier_data();
    void singleTestWritesRestartsVerifiesAndStartsTheCarrier();
    void onlyTheCarrierTestSkipsRestartAndPause();
    void identityThatDoesNotTakeEffectFailsWithoutCarrier_data();
    void identityThatDoesNotTakeEffectFailsWithoutCarrier();
    void deviceThatNeverComesBackTimesOut();
    void faultsGiveTheRedLineAndReleaseTheDevice_data();
    void faultsGiveTheRedLineAndReleaseTheDevice();
    void automaticModeTestsEachPluggedDeviceOnce();
    void automaticModeStopsWhileWaitingForADevice();
    void closingThePageDuringARunEndsTheWorker();
    void factoryResetAndReboot();
    void exportWritesAConfiguredTool();
    void exportFailuresLeaveNoFile();
    void titleIsKeptValidGb2312OfAtMost128Bytes();
    void identityTextsBeyondOneByteAreRefused();
    void fieldChangesWriteTheirSettingAndEnableRulesHold();
    void controlsOfEachModeAndNoSecondRun();

private:
    // Presses start and waits until `reports` results reached the page.
    QList<int> runAndWait(const char *button = "start_btn", int reports = 1,
                          int timeout_ms = kRunTimeoutMs) {
        // The spy is attached before the click, so a report emitted during the click itself is
        // still counted.
        QSignalSpy spy(fx->page.get(), &UsbDeviceSetDlg::testOveredHandled);
        fx->click(button);
        // QTRY_VERIFY_WITH_TIMEOUT returns from its enclosing function on failure, which only
        // compiles in a void function, hence the lambda. On a time-out the failure is recorded,
        // only the lambda returns, and the caller goes on comparing whatever reports did arrive.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(spy.count() >= reports, timeout_ms); }();
        // Every emission is collected, not just the first `reports`. An unexpected extra report
        // therefore makes the callers' list comparisons fail.
        QList<int> results;
        for (const auto &args : spy)
            results << args.at(0).toInt();
        return results;
    }
    QString resultLabel() const { return fx->child<QLabel>("result_label")->text(); }

    std::unique_ptr<DeviceSetFixture> fx;
};

// freq_choice is the index of the page's frequency option, and mhz is what the device must end up
// sending on. Power is in dBm and includes a negative value to check the signed byte.
void DeviceSetTest::singleTestWritesRestartsVerifiesAndStartsTheCarrier_data() {
    QTest::addColumn<int>("freq_choice");
    QTest::addColumn<int>("power");
    QTest::addColumn<int>("mhz");
    QTest::newRow("2402 MHz, 0 dBm") << 0 << 0 << 2402;
    QTest::newRow("2426 MHz, 7 dBm") << 1 << 7 << 2426;
    QTest::newRow("2480 MHz, -45 dBm") << 2 << -45 << 2480;
}

void DeviceSetTest::singleTestWritesRestartsVerifiesAndStartsTheCarrier() {
    QFETCH(int, freq_choice);
    QFETCH(int, power);
    QFETCH(int, mhz);
    // A mouse with the fixture's default 60 ms restart, matching the 0x248A:0x5B2F target that
    // testItems sets.
    const sim::DeviceId id = fx->bench.plug(DeviceSetFixture::mouse());
    fx->testItems(true, true, true, true, true);
    // Gives the four enabled identity items and the carrier their values on top of what testItems
    // configured.
    fx->configure({{"usb_ds_set_vid", 0x1D57},
                   {"usb_ds_set_pid", 0xAD03},
                   {"usb_ds_set_product", "Line Mouse"},
                   {"usb_ds_set_manu", "Acme"},
                   {"usb_ds_rf_freq", freq_choice},
                   {"usb_ds_rf_power", power}});

    // Exactly one report is expected, and it must be the plain success value.
    const QList<int> results = runAndWait();
    QCOMPARE(results, QList<int>{UsbDeviceTestCtrl::kSuccess});

    const sim::FirmwareState s = fx->bench.state(id);
    // Writing the identity forces exactly one restart; the emulator counts it.
    QCOMPARE(s.restarts, 1u);
    QCOMPARE(int(s.active.vendor_id), 0x1D57);
    QCOMPARE(int(s.active.product_id), 0xAD03);
    QVERIFY(s.active.product == L"Line Mouse");
    QVERIFY(s.active.manufacturer == L"Acme");
    QVERIFY(s.emi == sim::EmiMode::Carrier);
    QCOMPARE(int(carrierFreqOf(s)), mhz);
    // The power travels as one signed byte. For example, -45 dBm is stored as 0xD3 and reads back
    // as -45 through int8_t.
    QCOMPARE(int(int8_t(s.emi_fields.at(2))), power);
    // The pair address is read once when found, and once more after the
    // restart, before the carrier starts.
    QCOMPARE(fx->sent(id, Command::GET_PAIR_MAC_RPT_CMD), 2);
    // Passing lines are drawn in #00c800; the failing tests below expect #c80000.
    QCOMPARE(fx->colorOf(fx->text("ck_dev_info_ok")), QStringLiteral("#00c800"));
    QCOMPARE(fx->colorOf(fx->text("success")), QStringLiteral("#00c800"));
    QVERIFY(resultLabel().contains(fx->text("success")));
    // The page's running flag is already cleared when the report arrives, but the worker thread
    // may end a little later, hence the retrying check.
    QVERIFY(!fx->page->isTestRunning());
    QTRY_VERIFY(!fx->page->testCtrl().isWorkerAlive());
}

// With only the carrier item on, nothing is written, so there is nothing to restart.
void DeviceSetTest::onlyTheCarrierTestSkipsRestartAndPause() {
    const sim::DeviceId id = fx->bench.plug(DeviceSetFixture::mouse());
    fx->testItems(false, false, false, false, true);
    fx->configure({{"usb_ds_rf_freq", 1}, {"usb_ds_rf_power", -10}});
    QCOMPARE(runAndWait(), QList<int>{UsbDeviceTestCtrl::kSuccess});
    const sim::FirmwareState s = fx->bench.state(id);
    // No identity write (USB_SET_CMD) and no restart command (USB_CONTROL_CMD) reach the device.
    QCOMPARE(s.restarts, 0u);
    QCOMPARE(fx->sent(id, Command::USB_SET_CMD), 0);
    QCOMPARE(fx->sent(id, Command::USB_CONTROL_CMD), 0);
    // No second pair-address read: no drain and no pause before the carrier.
    QCOMPARE(fx->sent(id, Command::GET_PAIR_MAC_RPT_CMD), 1);
    QVERIFY(s.emi == sim::EmiMode::Carrier);
    // Choice 1 gives 2426 MHz, as in the second row of the full-sequence test.
    QCOMPARE(int(carrierFreqOf(s)), 2426);
    QVERIFY(!fx->log().contains(fx->text("wait_dev_restart")));
}

void DeviceSetTest::identityThatDoesNotTakeEffectFailsWithoutCarrier_data() {
    QTest::addColumn<bool>("sticks");
    QTest::addColumn<QString>("comes_back_as_product");
    QTest::newRow("old identity stays") << true << QString();
    // Found through the prefix filter, refused by the exact comparison.
    QTest::newRow("product with more behind it") << false << QStringLiteral("1k Mouse 2");
}

void DeviceSetTest::identityThatDoesNotTakeEffectFailsWithoutCarrier() {
    QFETCH(bool, sticks);
    QFETCH(QString, comes_back_as_product);
    const sim::DeviceId id = fx->bench.plug(DeviceSetFixture::mouse());
    // sticks: the mouse restarts but keeps its old identity. Otherwise it comes back with a
    // different vendor, product id and name.
    if (sticks) {
        fx->bench.setIdentitySticks(id, true);
    } else {
        sim::Identity other{0x056D,     0xC077,
                            L"Korvane", wide(comes_back_as_product.toStdString()),
                            L"KM0001",  0x0100};
        fx->bench.setComesBackAs(id, other);
    }
    fx->testItems(true, true, true, true, true);
    // 0 carries no success bit, so the run failed; the carrier must then never start.
    QCOMPARE(runAndWait(), QList<int>{0});
    QCOMPARE(fx->colorOf(fx->text("ck_dev_info_fail")), QStringLiteral("#c80000"));
    QVERIFY(!fx->log().contains(fx->text("rf_carrier_test")));
    QVERIFY(fx->bench.state(id).emi != sim::EmiMode::Carrier);
    QVERIFY(resultLabel().contains(fx->text("fail")));
}

void DeviceSetTest::deviceThatNeverComesBackTimesOut() {
    // Back only after the sequence's own 10 s time-out.
    const sim::DeviceId id = fx->bench.plug(DeviceSetFixture::mouse(20000));
    fx->testItems(true, false, false, false, true);
    QCOMPARE(runAndWait("start_btn", 1, 15000), QList<int>{0});
    QCOMPARE(fx->colorOf(fx->text("timeout_fail")), QStringLiteral("#c80000"));
    QVERIFY(fx->bench.state(id).emi != sim::EmiMode::Carrier);
}

// kind and code say which fault the emulator injects on which command. fails_at is the language
// key whose line must be followed by the fail text.
void DeviceSetTest::faultsGiveTheRedLineAndReleaseTheDevice_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("fails_at");  // title of the failing step
    QTest::newRow("no connect answer")
        << int(sim::FaultKind::NoReply) << Command::CONNECT_CMD << QByteArray("find_dev");
    QTest::newRow("vendor id refused")
        << int(sim::FaultKind::WrongStatus) << Command::USB_SET_CMD << QByteArray("set_usb_vid");
    QTest::newRow("unplugged while writing")
        << int(sim::FaultKind::WriteError) << Command::USB_SET_CMD << QByteArray("set_usb_vid");
    QTest::newRow("restart refused") << int(sim::FaultKind::WrongStatus) << Command::USB_CONTROL_CMD
                                     << QByteArray("restart_dev");
    QTest::newRow("carrier unanswered")
        << int(sim::FaultKind::NoReply) << Command::EMI_24G_CMD << QByteArray("rf_carrier_test");
}

void DeviceSetTest::faultsGiveTheRedLineAndReleaseTheDevice() {
    QFETCH(int, kind);
    QFETCH(int, code);
    QFETCH(QByteArray, fails_at);
    const sim::DeviceId id = fx->bench.plug(DeviceSetFixture::mouse());
    // The fault is attached to the mouse before the run starts, so it fires on the named command
    // during the sequence.
    sim::Fault f = sim::Fault::make(sim::FaultKind(kind), code, -1);
    fx->bench.addFault(id, f);
    fx->testItems(true, true, true, true, true);
    QCOMPARE(runAndWait(), QList<int>{0});
    const QString log = fx->log();
    // The last occurrence of the step title is taken, and the fail text must come after it. This
    // proves the failure was reported at that step and not at an earlier one.
    const int at = log.lastIndexOf(fx->text(fails_at.constData()));
    QVERIFY2(at >= 0, qPrintable(log));
    QVERIFY(log.indexOf(fx->text("fail"), at) > at);
    // A step that fails before the carrier must stop the sequence there.
    if (fails_at != "rf_carrier_test")
        QVERIFY(!log.contains(fx->text("rf_carrier_test")));
    QVERIFY(resultLabel().contains(fx->text("fail")));
}

// In automatic mode the start button arms a loop that waits for devices. The page reports as
// running before any device exists.
void DeviceSetTest::automaticModeTestsEachPluggedDeviceOnce() {
    fx->testItems(true, true, true, true, true, true);
    QSignalSpy starts(fx->page.get(), &UsbDeviceSetDlg::startTestHandled);
    QSignalSpy results(fx->page.get(), &UsbDeviceSetDlg::testOveredHandled);
    fx->click("start_btn");
    QVERIFY(fx->page->isTestRunning());
    QCOMPARE(fx->child("start_btn")->text(), fx->text("testing"));

    // Three devices, one after another: each tested once while it stays.
    std::vector<sim::DeviceId> done;
    for (int n = 0; n < 3; ++n) {
        const sim::DeviceId id = fx->bench.plug(DeviceSetFixture::mouse());
        // Each newly plugged device must produce exactly one more report within the usual wait.
        QTRY_COMPARE_WITH_TIMEOUT(results.count(), n + 1, kRunTimeoutMs);
        // Automatic reports carry the kAutoDevice flag, plus kSuccess when the device passed.
        QCOMPARE(results.last().at(0).toInt(),
                 UsbDeviceTestCtrl::kAutoDevice | UsbDeviceTestCtrl::kSuccess);
        QVERIFY(resultLabel().contains(fx->text("success")));
        QTest::qWait(400);  // still plugged: not tested again
        QCOMPARE(results.count(), n + 1);
        fx->bench.unplug(id);
        done.push_back(id);
    }
    // One start signal per device, so a device that stays plugged is not picked up again.
    QCOMPARE(starts.count(), 3);
    for (sim::DeviceId id : done) {
        QCOMPARE(fx->bench.state(id).restarts, 1u);
        QVERIFY(fx->bench.state(id).emi == sim::EmiMode::Carrier);
    }

    // A device that fails is tested again once it was removed and plugged
    // back; this time its identity takes effect.
    const sim::DeviceId bad = fx->bench.plug(DeviceSetFixture::mouse());
    fx->bench.setIdentitySticks(bad, true);
    QTRY_COMPARE_WITH_TIMEOUT(results.count(), 4, kRunTimeoutMs);
    QCOMPARE(results.last().at(0).toInt(), int(UsbDeviceTestCtrl::kAutoDevice));
    QVERIFY(resultLabel().contains(fx->text("fail")));
    fx->bench.unplug(bad);
    // Cleared while unplugged, so the same device passes when it returns. The wait separates the
    // removal from the return.
    fx->bench.setIdentitySticks(bad, false);
    QTest::qWait(300);
    fx->bench.replug(bad);
    QTRY_COMPARE_WITH_TIMEOUT(results.count(), 5, kRunTimeoutMs);
    QCOMPARE(results.last().at(0).toInt(),
             UsbDeviceTestCtrl::kAutoDevice | UsbDeviceTestCtrl::kSuccess);
    // Two restarts, one from the failed attempt and one from the passing one.
    QCOMPARE(fx->bench.state(bad).restarts, 2u);
    QVERIFY(fx->page->isTestRunning());

    // A second press stops the loop at once: the flag, the result label and the worker are checked
    // without waiting.
    fx->click("start_btn");  // stops
    QVERIFY(!fx->page->isTestRunning());
    QVERIFY(resultLabel().isEmpty());
    QVERIFY(!fx->page->testCtrl().isWorkerAlive());
}

// Stopping while no device has appeared must not wait for a device or a time-out; under 1 s is
// required.
void DeviceSetTest::automaticModeStopsWhileWaitingForADevice() {
    fx->testItems(true, true, true, true, true, true);
    QSignalSpy results(fx->page.get(), &UsbDeviceSetDlg::testOveredHandled);
    fx->click("start_btn");
    QTest::qWait(350);
    QElapsedTimer t;
    t.start();
    fx->click("start_btn");
    QVERIFY(t.elapsed() < 1000);
    QVERIFY(!fx->page->isTestRunning());
    QVERIFY(!fx->page->testCtrl().isWorkerAlive());
    QCOMPARE(fx->child("start_btn")->text(), fx->text("start_test"));
    QVERIFY(fx->child("reset_btn")->isEnabled());
    QVERIFY(resultLabel().isEmpty());
    QTest::qWait(100);
    // A stop produces no report, so the spy stays empty even after events are processed.
    QCOMPARE(results.count(), 0);  // nothing was tested, nothing shown

    // Leaving the page (another page selected, the window closing) stops
    // the test the same way.
    fx->click("start_btn");
    QVERIFY(fx->page->isTestRunning());
    // exitBeforeDo is what leaving the page calls, and it must end the run the same way the button
    // does.
    fx->page->exitBeforeDo();
    QVERIFY(!fx->page->isTestRunning());
    QVERIFY(!fx->page->testCtrl().isWorkerAlive());
    QVERIFY(fx->child("reset_btn")->isEnabled());
}

void DeviceSetTest::closingThePageDuringARunEndsTheWorker() {
    // During the wait for the restarted device, and during the wait for a
    // device in automatic mode.
    for (bool auto_en : {false, true}) {
        // A 3 s restart keeps the run inside its wait for the device while the page is destroyed.
        fx->bench.plug(DeviceSetFixture::mouse(3000));
        fx->testItems(true, true, true, true, true, auto_en);
        fx->click("start_btn");
        QTRY_VERIFY(fx->log().contains(fx->text("wait_dev_restart")));
        QElapsedTimer t;
        t.start();
        // Destroying the page must end the worker within 1 s and release every device handle right
        // away.
        fx->page.reset();
        QVERIFY(t.elapsed() < 1000);
        QCOMPARE(sim::openHandleCount(), 0);
        // Reports already queued from the worker are delivered now, with no page to receive them.
        QCoreApplication::processEvents();  // the dead page's reports go nowhere
        // A new fixture for the next pass, since the page of this one is gone.
        fx.reset();
        fx = std::make_unique<DeviceSetFixture>();
    }
}

void DeviceSetTest::factoryResetAndReboot() {
    sim::DeviceSpec spec = DeviceSetFixture::mouse();
    // A non-factory identity is both active and stored, so a successful factory reset visibly
    // changes it back.
    spec.firmware.active =
        spec.firmware.stored = {0x1D57, 0xAD03, L"Acme", L"Line Mouse", L"KM0001", 0x0100};
    const sim::DeviceId id = fx->bench.plug(spec);
    // With the target filter off, the functions reach the plugged mouse whatever its ids. The last
    // part shows that with the filter on, the ids must match.
    fx->configure({{"usb_ds_en", false}});

    const QList<int> reset = runAndWait("reset_btn");
    // A function's report puts its number above kFunShift: reset 1, reboot 2, export 3. kSuccess
    // is added when it passed, so a failed reboot is 2 << kFunShift alone.
    QVERIFY2(reset == QList<int>{UsbDeviceTestCtrl::kSuccess | (1 << UsbDeviceTestCtrl::kFunShift)},
             qPrintable(fx->log()));
    sim::FirmwareState s = fx->bench.state(id);
    QCOMPARE(s.restarts, 1u);
    QVERIFY(s.active == s.factory);
    QVERIFY(!fx->page->isFunRunning());

    QCOMPARE(runAndWait("reboot_btn"),
             QList<int>{UsbDeviceTestCtrl::kSuccess | (2 << UsbDeviceTestCtrl::kFunShift)});
    QCOMPARE(fx->bench.state(id).restarts, 2u);
    QVERIFY(fx->child("start_btn")->isEnabled());

    // A reboot of a target that is not there fails at the find step.
    fx->configure({{"usb_ds_en", true}, {"usb_ds_vid", 0x1111}, {"usb_ds_pid", 0x2222}});
    QCOMPARE(runAndWait("reboot_btn"), QList<int>{2 << UsbDeviceTestCtrl::kFunShift});
    QCOMPARE(fx->bench.state(id).restarts, 2u);
}

void DeviceSetTest::exportWritesAConfiguredTool() {
    // The literal is split because "\x7FELF" would let the hex escape swallow the E and F that
    // follow.
    const std::string image = std::string(
        "\x7F"
        "ELF unconfigured tool");
    // The unconfigured tool image is placed in the fixture's own resource root, where the export
    // looks for it.
    const QString tool = fx->rootPath(QStringLiteral("res/file/Tessaro"));
    {
        QFile f(tool);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(image.data(), qint64(image.size()));
    }
    // With usb_ds_exp_def off, the title names the exported file. The PID item is off, so the tool
    // carries set_pid 0.
    fx->configure({{"usb_ds_en", true},
                   {"usb_ds_vid", 0x248A},
                   {"usb_ds_pid", 0x5B2F},
                   {"usb_ds_set_pid_en", false},
                   {"usb_ds_rf_freq", 2},
                   {"usb_ds_rf_power", -45},
                   {"usb_ds_auto_en", false},
                   {"usb_ds_exp_def", false},
                   {"usb_ds_exp_title", "Line 3"}});
    // Language mode 1 must reach the exported configuration as its language field.
    gol::language->setMode(1);

    QCOMPARE(runAndWait("generate_btn"),
             QList<int>{UsbDeviceTestCtrl::kSuccess | (3 << UsbDeviceTestCtrl::kFunShift)});
    // Without a chosen path the tool goes beside the program folder.
    const QString out = QDir::cleanPath(fx->rootPath(QStringLiteral("Line 3")));
    QCOMPARE(fx->page->generateExePath(), out);
    QCOMPARE(fx->revealed, QStringList{out});
    // The copy must be executable like the tool it came from.
    QVERIFY(QFileInfo(out).isExecutable());
    const auto file = config_block::readWholeFile(out.toStdString(), 1, 0);
    QVERIFY(file);
    QCOMPARE(file->substr(0, image.size()), image);
    // The output is the untouched image followed by one configuration tail of kTailSize bytes.
    QCOMPARE(file->size(), image.size() + config_block::kTailSize);
    const auto c = config_block::parseTestConfig(*file);
    QVERIFY(c);
    QCOMPARE(int(c->language), 1);
    QCOMPARE(int(c->vid), 0x248A);
    QCOMPARE(int(c->pid), 0x5B2F);
    QCOMPARE(int(c->enable), 0x1D);
    QCOMPARE(int(c->set_vid), 0x056D);
    QCOMPARE(int(c->set_pid), 0);
    QCOMPARE(c->set_product, std::string("1k Mouse"));
    QCOMPARE(c->set_manu, std::string("Korvane"));
    // The frequency choice 2 is stored as the frequency itself, 2480 MHz, not as the index.
    QCOMPARE(int(c->rf_freq), 2480);
    QCOMPARE(int(c->rf_power), -45);
    QCOMPARE(int(c->auto_en), 0);
    QCOMPARE(c->title, std::string("Line 3"));
    QVERIFY(fx->log().contains(out));
}

// A fresh fixture has no Tessaro image in res/file, so the export has nothing to copy.
void DeviceSetTest::exportFailuresLeaveNoFile() {
    // No tool image in the resources.
    fx->configure({{"usb_ds_exp_title", "Line 4"}});
    // The export's function number without kSuccess: a failure.
    QCOMPARE(runAndWait("generate_btn"), QList<int>{3 << UsbDeviceTestCtrl::kFunShift});
    QVERIFY(!QFileInfo::exists(fx->rootPath(QStringLiteral("Line 4"))));
    QVERIFY(fx->revealed.isEmpty());
    QVERIFY(fx->log().contains(fx->text("fail")));

    // No test item: nothing starts.
    fx->testItems(false, false, false, false, false);
    fx->click("generate_btn");
    QVERIFY(!fx->page->isFunRunning());
    QVERIFY(fx->log().contains(fx->text("no_sel_test")));
    QCOMPARE(QDir(fx->rootPath(QString())).entryList(QDir::Files).size(), 0);
}

void DeviceSetTest::titleIsKeptValidGb2312OfAtMost128Bytes() {
    auto *edit = fx->child<MyQLineEdit>("title_edit");
    const QString ce = QString::fromUtf8("\xE6\xB5\x8B");  // two bytes in GB2312
    struct Case {
        QString typed;
        QString kept;
    };
    // 64 of these two-byte characters make exactly 128 bytes.
    const QString t64 = ce.repeated(64);
    // 63 characters plus "ab" is 126 + 2 = 128 bytes and is kept whole. A third Latin letter would
    // make 129 bytes, so "c" is dropped.
    const Case cases[] = {
        {t64, t64},       // 128 bytes: whole
        {t64 + ce, t64},  // 130 bytes: cut back
        {ce.repeated(63) + QStringLiteral("ab"), ce.repeated(63) + QStringLiteral("ab")},
        {ce.repeated(63) + QStringLiteral("abc"), ce.repeated(63) + QStringLiteral("ab")},
        {QString::fromUtf8("Tool \xE2\x82\xAC"),
         QStringLiteral("Tool ")},  // no euro sign in GB2312
    };
    for (const auto &c : cases) {
        // Selecting all makes each case replace the previous text instead of appending to it.
        edit->setFocus();
        edit->selectAll();
        typeText(edit, c.typed);
        QCOMPARE(edit->text(), c.kept);
        // The stored title must follow the field after every accepted or refused key, not only at
        // the end.
        QCOMPARE(
            QString::fromStdString(gol::face_cfg->getConfigAs<std::string>("usb_ds_exp_title", "")),
            c.kept);
    }
}

void DeviceSetTest::identityTextsBeyondOneByteAreRefused() {
    fx->configure({{"usb_ds_set_product", "Mouse"}});
    auto *edit = fx->child<MyQLineEdit>("set_product_edit");
    edit->setFocus();
    // The cursor goes to the end without selecting, so the typed text is appended to "Mouse".
    edit->end(false);
    typeText(edit, QString::fromUtf8("\xC3\xA9"));  // é
    QCOMPARE(edit->text(), QStringLiteral("Mouse"));
    QCOMPARE(gol::face_cfg->getConfigAs<std::string>("usb_ds_set_product", ""),
             std::string("Mouse"));
    // Plain ASCII is accepted, and the setting updates as the keys arrive.
    QTest::keyClicks(edit, QStringLiteral(" 2"));
    QCOMPARE(gol::face_cfg->getConfigAs<std::string>("usb_ds_set_product", ""),
             std::string("Mouse 2"));
}

void DeviceSetTest::fieldChangesWriteTheirSettingAndEnableRulesHold() {
    fx->configure({{"usb_ds_en", false}, {"usb_ds_rf_en", true}, {"usb_ds_rf_freq", 0}});
    // With usb_ds_en off, the target id fields are disabled; ticking the box writes the setting
    // and enables them.
    QVERIFY(!fx->child<QWidget>("vid_edit")->isEnabled());
    fx->click("obj_en_cb");
    QCOMPARE(gol::face_cfg->getConfigAs<bool>("usb_ds_en", false), true);
    QVERIFY(fx->child<QWidget>("vid_edit")->isEnabled());

    fx->click("freq_radio_2");
    QCOMPARE(gol::face_cfg->getConfigAs<int>("usb_ds_rf_freq", -1), 2);
    fx->click("rf_cb");
    QCOMPARE(gol::face_cfg->getConfigAs<bool>("usb_ds_rf_en", true), false);
    // Turning the carrier item off disables its power field and every frequency option.
    QVERIFY(!fx->child<QWidget>("power_edit")->isEnabled());
    QVERIFY(!fx->child<QWidget>("freq_radio_0")->isEnabled());

    // Showing values (a settings file opened) writes nothing back.
    gol::face_cfg->setConfig("usb_ds_rf_freq", 1);
    fx->page->initFaceConfig();
    fx->page->initFaceView(false);
    QVERIFY(fx->child<QRadioButton>("freq_radio_1")->isChecked());
    gol::face_cfg->setConfig("usb_ds_rf_freq", 0);
    fx->page->initFaceView(false);  // the field still says 1: shown, not written
    // Had showing written back, the still-checked option 1 would have replaced the 0.
    QCOMPARE(gol::face_cfg->getConfigAs<int>("usb_ds_rf_freq", -1), 0);

    auto *vid = fx->child<MyQLineEdit>("set_vid_edit");
    vid->setFocus();
    vid->selectAll();
    // The id is typed as bare hex digits and stored as the number 0x1D57.
    QTest::keyClicks(vid, QStringLiteral("1d57"));
    QCOMPARE(gol::face_cfg->getConfigAs<int>("usb_ds_set_vid", 0), 0x1D57);
}

void DeviceSetTest::controlsOfEachModeAndNoSecondRun() {
    // A 1.5 s restart leaves time to open a settings file and stop the run while the device
    // restarts.
    fx->bench.plug(DeviceSetFixture::mouse(1500));
    fx->testItems(true, true, true, true, true);
    fx->click("start_btn");
    // A settings file opened mid-run shows its values and starts nothing.
    fx->configure({{"usb_ds_auto_en", false}, {"usb_ds_set_vid", 0x1234}});
    // Test mode: settings and functions locked, start (stop) and export open.
    for (const char *name : {"target_group", "identity_group", "rf_group", "auto_cb", "reset_btn",
                             "reboot_btn", "generate_btn"})
        QVERIFY2(!fx->child<QWidget>(name)->isEnabled(), name);
    // Start is still pressable because it now acts as stop, which its text confirms.
    QVERIFY(fx->child("start_btn")->isEnabled());
    QVERIFY(fx->child<QWidget>("title_edit")->isEnabled());
    QCOMPARE(fx->child("start_btn")->text(), fx->text("stop_test"));
    QTRY_VERIFY(fx->log().contains(fx->text("wait_dev_restart")));
    fx->click("start_btn");  // stop while the device restarts
    QVERIFY(!fx->page->isTestRunning());
    QVERIFY(!fx->page->testCtrl().isWorkerAlive());
    // The stop line reaches the log asynchronously, hence the retrying check.
    QTRY_VERIFY(fx->log().contains(fx->text("stop_test")));
    QVERIFY(resultLabel().isEmpty());

    // Reboot: its own button stays, a second press starts nothing.
    QTest::qWait(1800);  // the device is back
    QSignalSpy results(fx->page.get(), &UsbDeviceSetDlg::testOveredHandled);
    fx->click("reboot_btn");
    QVERIFY(fx->page->isFunRunning());
    QVERIFY(!fx->child("start_btn")->isEnabled());
    QVERIFY(!fx->child("reset_btn")->isEnabled());
    QVERIFY(!fx->child<QWidget>("export_group")->isEnabled());
    // Both presses during the reboot are ignored; the count staying at 1 afterwards shows that
    // neither started a second run.
    fx->click("reboot_btn");
    fx->click("start_btn");
    QTRY_COMPARE_WITH_TIMEOUT(results.count(), 1, kRunTimeoutMs);
    QTest::qWait(100);
    QCOMPARE(results.count(), 1);
    // When the function ends, the test controls and export are enabled again.
    QVERIFY(fx->child("start_btn")->isEnabled());
    QVERIFY(fx->child<QWidget>("export_group")->isEnabled());
}

// QTEST_MAIN builds the application object and runs the slots. The moc include is needed because
// this Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(DeviceSetTest)
#include "device_set_test.moc"
