// The command executor against emulated firmware: retries only on wrong
// answers, argument checks that send nothing, the macro upload, dongle mode
// and the firmware-upgrade transfer.
#include <functional>

#include "hid_executor.h"
#include "sim_fixture.h"
#include "usb_hid.h"

namespace {

// Fixture for the command executor: plugAndOpen plugs one emulated mouse, builds the executor over
// the shared handle with two recording callbacks, then opens the vendor collection; each test must
// call it before touching id or exec.
class SimExecutor : public SimDeviceTest {
protected:
    // Bench id of the device plugged by plugAndOpen; writesWithCode and the fault calls act on
    // this device only.
    sim::DeviceId id = 0;
    // Shared by the test and the executor, so a test can drain the executor's read buffer directly
    // through it.
    std::shared_ptr<UsbHidDevice> dev = std::make_shared<UsbHidDevice>();
    // sent gets every packet the executor hands out and observed every answer it accepts, in call
    // order, through the callbacks wired in plugAndOpen.
    std::vector<Bytes> sent, observed;
    std::unique_ptr<KorvaneUsbControl> exec;

    // Plugs before looking up the path, since vendorPath only finds plugged devices; an ASSERT
    // failure here returns from this helper only, so the calling test goes on with a closed
    // handle.
    void plugAndOpen(sim::DeviceSpec spec) {
        id = bench.plug(spec);
        exec = std::make_unique<KorvaneUsbControl>(
            dev, [this](const Bytes &p) { sent.push_back(p); },
            [this](const Bytes &a) { observed.push_back(a); });
        ASSERT_TRUE(dev->open(vendorPath(0x248A, spec.firmware.active.product_id)));
        // Emptied after opening, so later counts see only what the test's own calls write.
        bench.clearWrites(id);
    }
    // Counts the bench's writes whose byte 1 equals code; on the numbered path byte 0 is the
    // report id, so byte 1 is the command code, and writes of one byte or less are skipped.
    size_t writesWithCode(int code) {
        size_t n = 0;
        for (const auto &w : bench.writes(id))
            if (w.bytes.size() > 1 && w.bytes[1] == code)
                ++n;
        return n;
    }
};

TEST_F(SimExecutor, IdentificationAndCutAnswers) {
    auto spec = mouse(true);
    spec.firmware.krv310_s2 = 0x10;
    spec.firmware.chip_type = 0x21;
    plugAndOpen(spec);
    EXPECT_EQ(exec->checkConnect(), std::optional<bool>(true));
    auto chip = exec->getChipDevice();
    ASSERT_TRUE(chip);
    EXPECT_EQ(chip->name, "1K Keyboard Dongle2");
    EXPECT_EQ(exec->getVersionText(0),
              std::optional<std::string>("Controller: 01-00-0001-00000064-(11111111)"));
    EXPECT_EQ(exec->getOwnMacAddr(), (MacAddress{0xC0, 0x11, 0x22, 0x33, 0x44, 0x01}));
    // The observer sees each answer cut to its reply length.
    ASSERT_GE(observed.size(), 3u);
    EXPECT_EQ(observed[0].size(), 6u);
    EXPECT_EQ(observed[1].size(), 3u);
    EXPECT_EQ(observed[2].size(), 15u);
    // One observed answer per sent packet, so none of these calls resent.
    EXPECT_EQ(sent.size(), observed.size());
}

TEST_F(SimExecutor, RetriesOnlyOnWrongAnswers) {
    plugAndOpen(mouse(true));
    // A stale answer of another command first: sent twice, then accepted.
    bench.addFault(id, fault(sim::FaultKind::StaleFirst, Command::CONNECT_CMD, 1));
    EXPECT_TRUE(exec->checkConnect());
    EXPECT_EQ(writesWithCode(Command::CONNECT_CMD), 2u);
    // Drains what the first part may have left in the handle before the next part starts.
    dev->clearReadBuffer(0.05);

    // Wrong status every time: three attempts, then failure.
    bench.clearWrites(id);
    // times -1 keeps the fault for every attempt, so the count below is the executor's full
    // attempt limit for setUsbVid.
    bench.addFault(id, fault(sim::FaultKind::WrongStatus, Command::USB_SET_CMD, -1));
    EXPECT_FALSE(exec->setUsbVid(0x1234));
    EXPECT_EQ(writesWithCode(Command::USB_SET_CMD), 3u);
    // A fault with times -1 would otherwise also spoil the next part.
    bench.clearFaults(id);

    // No answer: one attempt, one wait.
    bench.clearWrites(id);
    bench.addFault(id, fault(sim::FaultKind::NoReply, Command::CONNECT_CMD, -1));
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(exec->checkConnect());
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0)
            .count();
    // A bound below the executor's wait, leaving room for timer slack; a single write with no
    // answer shows that silence is not retried.
    EXPECT_GE(ms, 90);
    EXPECT_EQ(writesWithCode(Command::CONNECT_CMD), 1u);
    bench.clearFaults(id);

    // A slow answer inside the wait is taken; a single-kind command that is
    // answered wrongly fails at once.
    bench.addFault(id, fault(sim::FaultKind::Delay, Command::CONNECT_CMD, 1, 40));
    EXPECT_TRUE(exec->checkConnect());
    bench.clearWrites(id);
    bench.addFault(id, fault(sim::FaultKind::WrongStatus, Command::USB_CONTROL_CMD, 1));
    EXPECT_FALSE(exec->setUsbControl(Command::CTRL_RESET));
    // setUsbControl sends once only, so one wrong status is final.
    EXPECT_EQ(writesWithCode(Command::USB_CONTROL_CMD), 1u);
}

// Answers that look right but belong elsewhere: each is refused. A command
// with retries sends again and takes the right answer; a single one fails.
TEST_F(SimExecutor, PlausibleWrongAnswersAreRefused) {
    // One stale-answer case: the fault delivers stale in place of the first answer to code.
    struct Case {
        const char *what;
        int code;
        Bytes stale;
        std::function<bool(KorvaneUsbControl &)> run;  // true when the outcome is right
        // Exact count of writes carrying code, which shows whether the executor resent after
        // refusing the stale answer.
        size_t writes;                                 // commands of that code sent
    };
    // 300 bytes cross the 256-byte buffer, so the transfer has to wait for an acknowledgement
    // before it goes on.
    Bytes image(300, 0x11);
    const Case cases[] = {
        {"version of the other area", Command::GET_VERSION_CMD,
         Bytes{10, 0, 0, 9, 9, 9, 0, 9, 0, 0, 0, 9, 9, 9, 9},
         [](KorvaneUsbControl &e) {
             auto v = e.getVersion(1);
             return v && v->area == 1 && v->major == 1;
         },
         2},
        {"carrier echo of another frequency", Command::EMI_24G_CMD,
         Bytes{10, 0x31, 0x1B, 0x88, 0x09, 0, 0},
         [](KorvaneUsbControl &e) { return !e.set24gCarrierTest(2426, 0); }, 1},
        {"upgrade acknowledgement with a wrong number", Command::TRANSFER_CMD, Bytes{10, 16, 5, 0},
         [&image](KorvaneUsbControl &e) {
             // The stale acknowledgement is refused and the transfer fails; with 62-byte pieces
             // the fifth piece is the first to cross 256 bytes, hence 5 writes.
             return e.checkProgramVersion(0x8000, image.size(), sim::crc32(image), {1, 0, 0, 0}) &&
                    e.startDfu() && !e.dfuTransfer(image, 256, 0);
         },
         5},
    };
    for (const auto &c : cases) {
        // A fresh device per case, so neither a fault nor firmware state carries over; plugAndOpen
        // also replaces exec.
        bench.removeAll();
        plugAndOpen(mouse(true));
        sim::Fault f = fault(sim::FaultKind::StaleFirst, c.code, 1);
        f.stale = c.stale;
        bench.addFault(id, f);
        EXPECT_TRUE(c.run(*exec)) << c.what;
        EXPECT_EQ(writesWithCode(c.code), c.writes) << c.what;
    }
}

// An answer that comes after its wait fails that command only: what it
// leaves behind is discarded before the next command is sent.
TEST_F(SimExecutor, ALateAnswerDoesNotPoisonTheNextCommands) {
    plugAndOpen(mouse(true));
    // 150 ms outlasts the reply wait, so checkConnect fails and its answer lands in the buffer
    // afterwards.
    bench.addFault(id, fault(sim::FaultKind::Delay, Command::CONNECT_CMD, 1, 150));
    EXPECT_FALSE(exec->checkConnect());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the late answer arrives
    bench.clearWrites(id);
    auto chip = exec->getChipDevice();
    ASSERT_TRUE(chip);
    // A single write shows the leftover answer was discarded before sending, not taken as a wrong
    // answer and retried.
    EXPECT_EQ(writesWithCode(Command::GET_CHIP_DEV_TYPE_CMD), 1u);  // no retry was needed
    EXPECT_TRUE(exec->checkConnect());
    EXPECT_TRUE(exec->getVersion(0));
}

TEST_F(SimExecutor, ArgumentChecksSendNothing) {
    plugAndOpen(mouse(true));
    // Sixteen characters are refused here, while "Acme" and "Mouse \xC3\xA9" pass in the next
    // test.
    EXPECT_FALSE(exec->setUsbProductDesc(std::string(16, 'x')));
    EXPECT_FALSE(exec->setUsbProductDesc(""));
    // These UTF-8 bytes decode to one character above 255, which no single byte can hold.
    EXPECT_FALSE(exec->setUsbManufacturerDesc("\xE4\xB8\xAD"));  // a code above 255 has no byte
    // Just above 16 bits, while -1 in the next line checks the lower end.
    EXPECT_FALSE(exec->setUsbVid(0x10000));
    EXPECT_FALSE(exec->setUsbPid(-1));
    EXPECT_FALSE(exec->setUsbControl(3));
    EXPECT_FALSE(exec->usbGet(256));
    // 2401 is refused and 2426 is accepted below; power 8 is refused, while -45 passes in the next
    // test.
    EXPECT_FALSE(exec->set24gCarrierTest(2401, 0));
    EXPECT_FALSE(exec->set24gCarrierTest(2402, 8));
    // Start frequency above end frequency.
    EXPECT_FALSE(exec->set24gHopTest(2480, 2402, 0, 0, 1, 1));
    EXPECT_FALSE(exec->set24gRxTest(2440, 2));
    EXPECT_FALSE(exec->set24gTxTest(2440, 0, 0, 65536));
    EXPECT_FALSE(exec->getUsbNumberDpi(7));
    EXPECT_FALSE(exec->emiCheckVersion(256, 0, 0, 0));
    EXPECT_FALSE(exec->checkProgramVersion(0, -1, 0, {1, 2, 3, 4}));
    // Every refusal happened before writing: the bench saw nothing and the sent callback never
    // fired.
    EXPECT_TRUE(bench.writes(id).empty());
    EXPECT_TRUE(sent.empty());

    EXPECT_TRUE(exec->set24gCarrierTest(2426, 0));
    const auto w = bench.writes(id);
    ASSERT_EQ(w.size(), 1u);
    // Report id 10, code 49, subcommand 27, then 2426 = 0x097A in little-endian order as 0x7A,
    // 0x09.
    EXPECT_EQ(Bytes(w[0].bytes.begin(), w[0].bytes.begin() + 7),
              (Bytes{10, 49, 27, 0x7A, 0x09, 0, 1}));
}

TEST_F(SimExecutor, IdentityAndTestModesReachTheFirmware) {
    plugAndOpen(mouse(true));
    EXPECT_TRUE(exec->setUsbVid(0x1A2B));
    EXPECT_TRUE(exec->setUsbPid(0x0C3D));
    EXPECT_TRUE(exec->setUsbProductDesc("Mouse \xC3\xA9"));
    EXPECT_TRUE(exec->setUsbManufacturerDesc("Acme"));
    const auto st = bench.state(id);
    EXPECT_EQ(st.stored.vendor_id, 0x1A2B);
    EXPECT_EQ(st.stored.product_id, 0x0C3D);
    // The one UTF-8 character fits in a byte and comes back as the wide character U+00E9.
    EXPECT_EQ(st.stored.product, L"Mouse \u00e9");
    EXPECT_EQ(st.stored.manufacturer, L"Acme");
    // The new identity is stored only; the active one keeps the plugged vendor id until a restart.
    EXPECT_EQ(st.active.vendor_id, 0x248A);  // effective only after a restart

    EXPECT_TRUE(exec->set24gStartOrStopTest(true));
    EXPECT_TRUE(exec->set24gCarrierTest(2440, -45));
    EXPECT_TRUE(exec->set24gHopTest(2402, 2480, 7, 1, 10, 500));
    EXPECT_TRUE(exec->set24gRxTest(2480, 1));
    EXPECT_TRUE(exec->set24gTxTest(2440, 5, 0, 1000));
    auto stop = exec->set24gStartOrStopTest(false);
    ASSERT_TRUE(stop);
    // Stopping the test also returns what the firmware received.
    EXPECT_TRUE(stop->received.has_value());
    EXPECT_TRUE(exec->setUsbKorVendor(true));
    EXPECT_TRUE(exec->setExtensionEP1(false));
    EXPECT_TRUE(exec->emiCheckVersion(1, 2, 3, 4));
    // Only the matching fourth number is accepted.
    EXPECT_FALSE(exec->emiCheckVersion(1, 2, 3, 5));
    auto got = exec->usbGet(Command::USB_RPT_CTRL);
    ASSERT_TRUE(got);
    // The answer opens with the item code that was asked for.
    EXPECT_EQ((*got)[0], Command::USB_RPT_CTRL);
}

TEST_F(SimExecutor, ConfigurationOnTheDeviceAndThroughADongle) {
    auto spec = mouse(true);
    spec.firmware.dongle = true;
    plugAndOpen(spec);
    // mode 0 writes the device's own configuration and mode 1 the remote one reached through the
    // dongle, as the two report rates checked below show.
    for (int mode : {0, 1}) {
        EXPECT_TRUE(exec->setUsbDefaultConfig(7, 1000, mode));
        EXPECT_TRUE(exec->setUsbReportRate(2000 + mode, 1000, mode)) << mode;
        EXPECT_EQ(exec->getUsbReportRate(1000, mode), 2000 + mode);
        EXPECT_TRUE(exec->setUsbNumberDpi(2, 1600, 1000, mode));
        EXPECT_EQ(exec->getUsbNumberDpi(2, 1000, mode), 1600);
        EXPECT_TRUE(
            exec->setUsbDpiEnableAndSel(3, {true, true, false, true, false, false}, 1000, mode));
        auto sel = exec->getUsbDpiSelAndEnable(1000, mode);
        ASSERT_TRUE(sel);
        EXPECT_EQ(sel->sel_idx, 3);
        EXPECT_EQ(sel->enables, (std::array<bool, 6>{true, true, false, true, false, false}));
        EXPECT_TRUE(exec->setUsbSleepConfig(7, 1000, mode));
        EXPECT_EQ(exec->getUsbSleepConfig(1000, mode), 7);
        EXPECT_TRUE(exec->setUsbDebounceConfig(9, 1000, mode));
        EXPECT_EQ(exec->getUsbDebounceConfig(1000, mode), 9);
        EXPECT_TRUE(exec->setUsbSensorConfig(1.5, true, false, true, 1000, mode));
        auto sensor = exec->getUsbSensorConfig(1000, mode);
        ASSERT_TRUE(sensor);
        EXPECT_DOUBLE_EQ(sensor->high_val, 1.5);
        EXPECT_TRUE(exec->getUsbBattery(1000, mode));
        // Seven key slots, each given the "copy" function data.
        EXPECT_TRUE(exec->setUsbKeysFun(std::vector<Bytes>(7, exec->pro_mouse.getFunDatas("copy")),
                                        1000, mode));
        EXPECT_TRUE(exec->setUsbSaveConfig(7, 1000, mode));
        EXPECT_TRUE(exec->getUsbConfigAreaCrc32(0, 1000, mode));
    }
    const auto st = bench.state(id);
    EXPECT_EQ(st.config.report_rate, 2000);
    EXPECT_EQ(st.remote.report_rate, 2001);
    // Seven repeats of the three bytes {2, 1, 6}, one per key slot.
    EXPECT_EQ(st.remote.keys,
              (Bytes{2, 1, 6, 2, 1, 6, 2, 1, 6, 2, 1, 6, 2, 1, 6, 2, 1, 6, 2, 1, 6}));
    EXPECT_TRUE(exec->rfControl(true));
    EXPECT_TRUE(exec->rfSet(Command::USB_SLEEP_CFG, {3}));
    auto rf = exec->rfGet(Command::USB_SLEEP_CFG);
    ASSERT_TRUE(rf);
    // rfSet and rfGet round-trip one value through the radio link.
    EXPECT_EQ((*rf)[0], 3);
}

TEST_F(SimExecutor, MacroUploadSendsTotalsHeadersAndBlocks) {
    plugAndOpen(mouse(true));
    MacroGroup a{0, 0, 1, std::vector<Bytes>(3, Bytes{1, 2, 3})};
    // Together the two groups hold 3 + 12 = 15 actions.
    MacroGroup b{1, 2, 5, std::vector<Bytes>(12, Bytes{4, 5, 6})};
    EXPECT_TRUE(exec->setUsbMacros({a, b}));
    std::vector<Bytes> macro;
    for (const auto &p : sent)
        if (p.size() > 2 && p[1] == Command::USB_SET_CMD)
            macro.push_back(p);
    ASSERT_EQ(macro.size(), 5u);
    // The totals packet: 2 groups and 15 actions.
    EXPECT_EQ(macro[0], (Bytes{10, 81, 0x30, 2, 0, 15, 0}));
    // One header per group, carrying its index and action count (3, then 12).
    EXPECT_EQ(macro[1], (Bytes{10, 81, 0x31, 0, 0, 3, 1, 1, 0}));
    EXPECT_EQ(macro[2], (Bytes{10, 81, 0x31, 1, 0, 12, 0x13, 5, 0}));
    // Actions flow across groups into blocks of at most ten, so block 0 holds the 3 actions of a
    // and 7 of b, each 3 bytes after a 5-byte head.
    EXPECT_EQ(macro[3].size(), 5u + 10 * 3);  // block 0: ten actions
    EXPECT_EQ(macro[3][3], 0);
    EXPECT_EQ(macro[4].size(), 5u + 5 * 3);  // block 1: five actions
    EXPECT_EQ(macro[4][3], 1);
    const auto st = bench.state(id);
    EXPECT_EQ(st.config.macro_groups, 2);
    EXPECT_EQ(st.config.macro_actions, 15);

    // Actions too long for one report are refused before anything goes out.
    sent.clear();
    // 5 + 10 × 7 = 75 bytes, more than one 64-byte report holds.
    MacroGroup huge{0, 0, 1, std::vector<Bytes>(10, Bytes(7, 1))};
    EXPECT_FALSE(exec->setUsbMacros({huge}));
    EXPECT_TRUE(sent.empty());
}

TEST_F(SimExecutor, FirmwareUpgradeTransfer) {
    plugAndOpen(mouse(true));
    Bytes image(512);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<uint8_t>(i * 7);
    EXPECT_EQ(exec->checkProgramVersion(0x8000, image.size(), sim::crc32(image), {1, 2, 3, 4}), 1);
    EXPECT_TRUE(exec->startDfu());
    std::vector<size_t> progress;
    sent.clear();
    observed.clear();
    EXPECT_TRUE(exec->dfuTransfer(image, 256, 0, [&](size_t, size_t s) { progress.push_back(s); }));
    std::vector<size_t> pieces;
    for (const auto &p : sent)
        pieces.push_back(p.size() - 2);
    // Each packet carries 2 header bytes, so the pieces are 62 bytes: 512 = 8 × 62 + 16.
    EXPECT_EQ(pieces, (std::vector<size_t>{62, 62, 62, 62, 62, 62, 62, 62, 16}));
    // Progress is reported at the start, after the acknowledgement at 310 bytes (the fifth piece,
    // the first to cross 256), and at the end.
    EXPECT_EQ(progress, (std::vector<size_t>{0, 310, 512}));
    // Acknowledgements follow the buffer crossing at 310 bytes and the end at 512.
    ASSERT_EQ(observed.size(), 2u);  // acknowledgements 0 and 1
    EXPECT_EQ(observed[0], (Bytes{10, 16, 0, 0}));
    EXPECT_EQ(observed[1], (Bytes{10, 16, 1, 0}));
    auto fin = exec->setDfuFinish();
    EXPECT_TRUE(fin.ok);
    EXPECT_EQ(fin.crc, sim::crc32(image));
    EXPECT_TRUE(exec->setDfuEnd(false));
    sent.clear();
    EXPECT_TRUE(exec->setDfuEnd(true));
    EXPECT_TRUE(exec->setDfuForceUpgrade(false));
    // The third byte holds the flag inverted: true gives 0 and false gives 1.
    EXPECT_EQ(sent[0], (Bytes{10, 4, 0}));
    EXPECT_EQ(sent[1], (Bytes{10, 6, 1}));
    // An empty image and a zero buffer size are both refused.
    EXPECT_FALSE(exec->dfuTransfer({}, 256));
    EXPECT_FALSE(exec->dfuTransfer(image, 0));
}

TEST_F(SimExecutor, TransferStopsAtAWrongAcknowledgement) {
    plugAndOpen(mouse(true));
    Bytes image(512, 0x5A);
    ASSERT_TRUE(exec->checkProgramVersion(0x8000, image.size(), sim::crc32(image), {1, 0, 0, 0}));
    ASSERT_TRUE(exec->startDfu());
    // The device counts one buffer ahead: its first acknowledgement carries 1.
    bench.editState(id, [](sim::FirmwareState &s) { s.dfu.acked_buffers = 1; });
    sent.clear();
    // The acknowledgement carrying 1 where 0 is expected stops the transfer right after the piece
    // that crossed 256 bytes.
    EXPECT_FALSE(exec->dfuTransfer(image, 256, 0));
    EXPECT_EQ(sent.size(), 5u);             // the piece that crossed 256 bytes, then nothing more
    EXPECT_FALSE(exec->setDfuFinish().ok);  // the device got less than announced
}

TEST_F(SimExecutor, FinishWithoutResultReportFails) {
    plugAndOpen(mouse(true));
    // The result report comes after 500 ms, well past the 100 ms the finish call waits, so the
    // call gives up with no result and a CRC of 0.
    bench.editState(id, [](sim::FirmwareState &s) { s.dfu_result_delay_ms = 500; });
    auto fin = exec->setDfuFinish(100);
    EXPECT_FALSE(fin.ok);
    EXPECT_EQ(fin.crc, 0u);
}

}  // namespace
