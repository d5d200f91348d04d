// The tool's test sequence over emulated devices: a single run end to end,
// the automatic mode over several devices, faults at every stage (refused
// set, wrong identity after the restart, a device that vanishes) and the
// operator's stop. Outcomes are read from the emulated devices themselves.
#include "tessaro_fixture.h"
#include "usb_hid.h"

using namespace tessaro_test;

namespace {

std::string msg(int id) {
    return GetMessageText(id);
}

}  // namespace

TEST_F(TessaroSimTest, SingleRunWritesRestartsVerifiesAndLeavesTheCarrierOn) {
    const auto id = bench.plug(sim::defaultMouseSpec());
    CTessaroTest test(configOf(fullSettings()), view);
    ASSERT_TRUE(runToEnd(test));

    EXPECT_EQ(view.lastResult(), RESULT_SUCCESS) << view.text();
    const auto s = bench.state(id);
    EXPECT_EQ(s.restarts, 1u);
    EXPECT_EQ(s.active.vendor_id, 0x1A2B);
    EXPECT_EQ(s.active.product_id, 0x0C3D);
    EXPECT_EQ(s.active.product, L"Line Mouse");
    EXPECT_EQ(s.active.manufacturer, L"Acme");
    EXPECT_EQ(s.emi, sim::EmiMode::Carrier);
    EXPECT_EQ(s.emi_fields, (Bytes{0x7A, 0x09, 0xF6}));

    const std::string log = view.text();
    for (const std::string &piece : std::vector<std::string>{
             msg(MSG_FIND_DEVICE) + "\n", ": => Object device: VID: 0x248A PID: 0x5B2F\n",
             ": => Device name: Korvane 1K Mouse(HID\\VID_248A&PID_5B2F&REV_0100&MI_01)\n",
             ": => Device type: 1K Mouse\n",
             ": => Device version: Controller: 01-00-0001-00000064(11111111) - "
             "App: 01-02-0003-00000004(000000FF)\n",
             ": => Device MAC address: C0 11 22 33 44 01\n",
             ": => Device pair MAC address: C0 11 22 33 44 02\n", ": => VID: 0x1A2B\n",
             ": => USB device product name: Line Mouse\n", msg(MSG_WAIT_RESTART) + "\n",
             ": => USB device manufacturer name: Acme\n", ": => " + msg(MSG_VERIFY_OK) + "\n",
             ": => Tx frequency: 2426 MHz\n", ": => Tx power: -10 dBm\n"})
        EXPECT_NE(log.find(piece), std::string::npos) << piece << "\nin\n" << log;
    EXPECT_EQ(log.find(msg(MSG_FAILURE)), std::string::npos) << log;
    // Header first (it empties the log), step results carry the elapsed time.
    const auto entries = view.entries();
    ASSERT_FALSE(entries.empty());
    EXPECT_TRUE(entries.front().clears_log);
    EXPECT_EQ(entries.front().size, SIZE_HEADER);
    for (const auto &e : entries) {
        if (e.text == msg(MSG_SUCCESS)) {
            EXPECT_TRUE(e.elapsed && e.prefix_level == 2 && e.colour == colour::SUCCESS);
        }
    }
    EXPECT_FALSE(test.Device().IsOpen());
    EXPECT_FALSE(test.Device().HoldsLock());
}

TEST_F(TessaroSimTest, CarrierOnlyRunsWithoutRestartAndIdentityOnlyWithoutCarrier) {
    const auto id = bench.plug(sim::defaultMouseSpec());
    config_block::ToolSettings carrier = fullSettings();
    carrier.set_vid_en = carrier.set_pid_en = carrier.set_product_en = carrier.set_manu_en = false;
    {
        CTessaroTest test(configOf(carrier), view);
        ASSERT_TRUE(runToEnd(test));
    }
    EXPECT_EQ(view.lastResult(), RESULT_SUCCESS) << view.text();
    EXPECT_EQ(bench.state(id).restarts, 0u);
    EXPECT_EQ(bench.state(id).emi, sim::EmiMode::Carrier);
    EXPECT_FALSE(view.contains(msg(MSG_RESTART)));

    config_block::ToolSettings identity = fullSettings();
    identity.rf_en = false;
    identity.set_vid_en = false;  // the restarted device is still the target
    bench.removeAll();
    const auto id2 = bench.plug(sim::defaultMouseSpec());
    {
        CTessaroTest test(configOf(identity), view);
        ASSERT_TRUE(runToEnd(test));
    }
    EXPECT_EQ(view.lastResult(), RESULT_SUCCESS) << view.text();
    EXPECT_EQ(bench.state(id2).restarts, 1u);
    EXPECT_EQ(bench.state(id2).active.product_id, 0x0C3D);
    EXPECT_EQ(bench.state(id2).emi, sim::EmiMode::Off);
    EXPECT_FALSE(view.contains(msg(MSG_RF_CARRIER)));
}

TEST_F(TessaroSimTest, ARefusedSetEndsTheSequenceBeforeAnyRestart) {
    const auto id = bench.plug(sim::defaultMouseSpec());
    bench.addFault(id, sim::Fault::wrongStatus(0x51, 1));  // the vendor id step
    CTessaroTest test(configOf(fullSettings()), view);
    ASSERT_TRUE(runToEnd(test));
    EXPECT_EQ(view.lastResult(), RESULT_FAILURE);
    EXPECT_EQ(bench.state(id).restarts, 0u);
    EXPECT_EQ(bench.state(id).stored.product_id, 0x5B2F) << "later steps not run";
    EXPECT_TRUE(view.contains(": => " + msg(MSG_FAILURE) + "\n"));
    EXPECT_FALSE(view.contains(msg(MSG_SET_PID)));
}

TEST_F(TessaroSimTest, NoDeviceFailsTheFindStep) {
    CTessaroTest test(configOf(fullSettings()), view);
    ASSERT_TRUE(runToEnd(test));
    EXPECT_EQ(view.lastResult(), RESULT_FAILURE);
    EXPECT_TRUE(view.contains("VID: 0x248A PID: 0x5B2F\n: => " + msg(MSG_FAILURE)));
}

// About 10 s: the device comes back under an identity the filter does not
// hold, so it is never found again.
TEST_F(TessaroSimTest, AWrongIdentityAfterRestartTimesOut) {
    const auto id = bench.plug(sim::defaultMouseSpec());
    bench.setIdentitySticks(id, true);
    CTessaroTest test(configOf(fullSettings()), view);
    ASSERT_TRUE(runToEnd(test, 20000));
    EXPECT_EQ(view.lastResult(), RESULT_FAILURE);
    EXPECT_TRUE(view.contains(": => " + msg(MSG_TIMEOUT) + "\n")) << view.text();
    EXPECT_EQ(bench.state(id).emi, sim::EmiMode::Off) << "no carrier after a failed verification";
}

TEST_F(TessaroSimTest, AStopDuringTheRestartWaitEndsTheRunAtOnce) {
    const auto id = bench.plug(sim::defaultMouseSpec());
    bench.setIdentitySticks(id, true);
    CTessaroTest test(configOf(fullSettings()), view);
    ASSERT_TRUE(test.OnButton());
    ASSERT_TRUE(eventually([&] { return view.contains(msg(MSG_WAIT_RESTART)); }, 5000));
    test.OnButton();  // while running a press only asks for the stop
    ASSERT_TRUE(eventually([&] { return !test.IsRunning(); }, 3000)) << "stopped within a pass";
    EXPECT_EQ(view.lastResult(), RESULT_FAILURE);
    EXPECT_TRUE(view.contains(": => " + msg(MSG_STOP) + "\n"));
    EXPECT_FALSE(view.contains(msg(MSG_TIMEOUT)));
    EXPECT_FALSE(test.Device().HoldsLock());
}

TEST_F(TessaroSimTest, AnOccupiedDeviceIsSkippedForTheNextOne) {
    const auto held = bench.plug(sim::defaultMouseSpec());
    UsbHidDevice quorvix;
    ASSERT_TRUE(quorvix.open(vendorPath(held)));
    const auto free_one = bench.plug(sim::defaultMouseSpec());
    bench.clearWrites(held);

    config_block::ToolSettings carrier = fullSettings();
    carrier.set_vid_en = carrier.set_pid_en = carrier.set_product_en = carrier.set_manu_en = false;
    CTessaroTest test(configOf(carrier), view);
    ASSERT_TRUE(runToEnd(test));
    EXPECT_EQ(view.lastResult(), RESULT_SUCCESS) << view.text();
    // Its other interfaces are other paths with locks of their own; the held
    // path itself saw nothing.
    for (const auto &w : bench.writes(held))
        EXPECT_NE(w.path, vendorPath(held));
    EXPECT_EQ(bench.state(free_one).emi, sim::EmiMode::Carrier);
    EXPECT_EQ(bench.state(held).emi, sim::EmiMode::Off);
}

// A device that vanishes at each stage: the prescribed failure, no hang, and
// the lock is free again afterwards.
TEST_F(TessaroSimTest, AVanishedDeviceFailsTheRunAndLeavesNothingHeld) {
    struct Row {
        const char *stage;
        sim::Fault fault;
    };
    const std::vector<Row> rows = {
        {"identity write", sim::Fault::writeError(0x51)},
        {"restart answer", sim::Fault::readError(0x53)},
        {"carrier", sim::Fault::readError(0x31)},
    };
    for (const auto &row : rows) {
        bench.removeAll();
        const auto id = bench.plug(sim::defaultMouseSpec());
        const std::string path = vendorPath(id);
        bench.addFault(id, row.fault);
        RecordingView v;
        CTessaroTest test(configOf(fullSettings()), v);
        ASSERT_TRUE(runToEnd(test, 15000)) << row.stage;
        EXPECT_EQ(v.lastResult(), RESULT_FAILURE) << row.stage << "\n" << v.text();
        EXPECT_TRUE(v.contains(": => " + msg(MSG_FAILURE) + "\n")) << row.stage;
        EXPECT_FALSE(test.Device().HoldsLock()) << row.stage;
        EXPECT_TRUE(platform::OccupancyLock::acquire(path, UsbHidDevice::occupancyName(path)).lock)
            << row.stage;
    }
}

// About 10 s: unplugged while the tool waits for the restarted device.
TEST_F(TessaroSimTest, AnUnplugDuringTheRestartWaitTimesOut) {
    const auto id = bench.plug(sim::defaultMouseSpec());
    CTessaroTest test(configOf(fullSettings()), view);
    ASSERT_TRUE(test.OnButton());
    ASSERT_TRUE(eventually([&] { return view.contains(msg(MSG_WAIT_RESTART)); }, 5000));
    bench.unplug(id);
    ASSERT_TRUE(eventually([&] { return !test.IsRunning(); }, 15000));
    EXPECT_EQ(view.lastResult(), RESULT_FAILURE);
    EXPECT_TRUE(view.contains(msg(MSG_TIMEOUT))) << view.text();
    EXPECT_FALSE(test.Device().HoldsLock());
}

// Device after device: the first passes, is unplugged (log and result are
// emptied), the second fails once and is retested until it passes, then the
// operator stops.
TEST_F(TessaroSimTest, AutomaticModeTestsDeviceAfterDevice) {
    config_block::ToolSettings s = fullSettings();
    s.auto_en = true;
    s.set_vid_en = false;  // keep the target ids so later devices match
    s.set_pid_en = false;
    CTessaroTest test(configOf(s), view);
    const auto first = bench.plug(sim::defaultMouseSpec());
    ASSERT_TRUE(test.OnButton());

    ASSERT_TRUE(eventually([&] { return view.lastResult() == RESULT_SUCCESS; }, 10000))
        << view.text();
    EXPECT_EQ(bench.state(first).active.product, L"Line Mouse");
    EXPECT_EQ(bench.state(first).emi, sim::EmiMode::Carrier);
    // While it stays plugged in, it is not tested again.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_EQ(bench.state(first).restarts, 1u);

    bench.unplug(first);
    ASSERT_TRUE(
        eventually([&] { return view.lastResult() == RESULT_NONE && view.text().empty(); }, 5000));

    const auto second = bench.plug(sim::defaultMouseSpec());
    bench.addFault(second, sim::Fault::wrongStatus(0x51, 1));  // its first product set
    ASSERT_TRUE(eventually([&] { return view.lastResult() == RESULT_SUCCESS; }, 15000))
        << view.text();
    const auto results = view.results();
    EXPECT_NE(std::find(results.begin(), results.end(), RESULT_FAILURE), results.end())
        << "the first attempt on the second device failed";
    EXPECT_EQ(bench.state(second).restarts, 1u);
    EXPECT_EQ(bench.state(second).emi, sim::EmiMode::Carrier);

    test.OnButton();
    ASSERT_TRUE(eventually([&] { return !test.IsRunning(); }, 3000));
    EXPECT_TRUE(view.contains(msg(MSG_STOP)));
    EXPECT_FALSE(test.Device().HoldsLock());
}

TEST_F(TessaroSimTest, DestroyingTheTestMidRunStopsItsThread) {
    bench.plug(sim::defaultMouseSpec());
    config_block::ToolSettings s = fullSettings();
    s.auto_en = true;
    auto test = std::make_unique<CTessaroTest>(configOf(s), view);
    ASSERT_TRUE(test->OnButton());
    ASSERT_TRUE(eventually([&] { return view.contains(msg(MSG_DEVICE_NAME)); }, 5000));
    test.reset();  // joins; the view is not used afterwards
    const auto entries = view.entries().size();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(view.entries().size(), entries);
}
