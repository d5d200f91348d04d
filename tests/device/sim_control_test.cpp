// Discovery, the device control object, the older command set and the
// receive thread over emulated devices.
#include <atomic>
#include <mutex>
#include <stdexcept>

#include "hid_executor.h"
#include "mouse_command_control.h"
#include "sim_fixture.h"
#include "usb_hid_dev_control.h"
#include "usb_tran_control.h"

namespace {

class SimControl : public SimDeviceTest {
protected:
    // Interface 1 of the Windows-style mouse lists the consumer collection
    // first and the vendor collection second.
    static void openVendorCollection(HidDeviceControl &ctrl) {
        // findUsbDevice fills the list that setSelectIndexDevice indexes, so it must run first;
        // index 1 is the vendor collection.
        ctrl.findUsbDevice();
        ASSERT_TRUE(ctrl.setSelectIndexDevice(1));
        ASSERT_TRUE(ctrl.open_select_device());
    }
};

TEST_F(SimControl, DiscoveryFiltersAndNames) {
    bench.plug(mouse(false, 0x0001));
    bench.plug(mouse(true, 0x0002));
    HidDeviceList all;
    // Linux paths: one record per interface; Windows paths: one per collection.
    EXPECT_EQ(all.findDevice(), 2 + 3);
    HidDeviceList iface0(0x248A, 0, 0);
    // Interface 0 alone gives one record per mouse.
    EXPECT_EQ(iface0.findDevice(), 2);
    HidDeviceList one(0x248A, 0x0001);
    // With no interface filter, product 0x0001 gives its two interface records, listed in
    // interface order.
    ASSERT_EQ(one.findDevice(), 2);
    const auto names = one.getDeviceNames();
    EXPECT_EQ(names[0], "Korvane 1K Mouse (HID\\VID_248A&PID_0001&REV_0100&MI_00)");
    EXPECT_EQ(names[1], "Korvane 1K Mouse (HID\\VID_248A&PID_0001&REV_0100&MI_01)");
    EXPECT_EQ(one.getNameDeviceIndex(names[1]), 1);
    EXPECT_EQ(one.getNameDevicePath(names[1]), one.getIndexDevicePath(1));
    // Out-of-range indexes and unknown names give an empty string, -1 or no value rather than an
    // error.
    EXPECT_EQ(one.getIndexDeviceName(2), "");
    EXPECT_EQ(one.getIndexDevicePath(-1), "");
    EXPECT_EQ(one.getNameDeviceIndex("nothing"), -1);
    EXPECT_FALSE(one.getIndexDeviceInfo(5));
    auto info = one.findDevicePathInfo(one.getIndexDevicePath(1));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->product_id, 0x0001);
    EXPECT_EQ(info->interface_number, 1);
    EXPECT_EQ(info->product, "1K Mouse");
    EXPECT_FALSE(one.findDevicePathInfo("/dev/none"));
    // The manufacturer and product filters match at the start of each name, so all five records
    // pass.
    HidDeviceList prefixed(0, 0, -1, "Korv", "1K M");
    EXPECT_EQ(prefixed.findDevice(), 5);
    // Matching is case-sensitive: "1k" does not match "1K Mouse", so nothing is found.
    HidDeviceList lower(0, 0, -1, "", "1k");
    EXPECT_EQ(lower.findDevice(), 0);
}

// A device restarts under a new identity and is told apart from the
// devices that were there before.
TEST_F(SimControl, NewDeviceAfterRestartWithNewIdentity) {
    bench.plug(mouse(false, 0x0001));
    const auto target = bench.plug(mouse(false, 0x0002));
    HidDeviceControl ctrl(0x248A, 0x0002, 1);
    ASSERT_EQ(ctrl.findUsbDevice().size(), 1u);
    ASSERT_TRUE(ctrl.open_select_device());
    KorvaneUsbControl exec = makeHidExecutor(ctrl);
    ASSERT_TRUE(exec.setUsbPid(0x7777));

    // Filter on the new identity; the device still shows its old one.
    ASSERT_TRUE(ctrl.list_ctrl.setHidDeviceId(0x248A, 0x7777, 1));
    // All four records of the two mice are remembered, because none of them shows 0x7777 yet.
    EXPECT_EQ(ctrl.list_ctrl.setIgnoreDevice(), 4);  // every record: none matches yet
    EXPECT_TRUE(ctrl.list_ctrl.getNewDevicePaths().empty());
    ASSERT_TRUE(exec.setUsbControl(Command::CTRL_REBOOT));
    ctrl.close_device();
    std::vector<std::string> fresh;
    // Retries until both interface records of the restarted device appear as new paths.
    ASSERT_TRUE(eventually([&] {
        fresh = ctrl.list_ctrl.getNewDevicePaths();
        return fresh.size() == 2;  // both interfaces of the restarted device
    }));
    for (const auto &p : fresh) {
        auto info = ctrl.list_ctrl.findDevicePathInfo(p);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->product_id, 0x7777);
    }
    EXPECT_EQ(bench.state(target).active.product_id, 0x7777);
    // A device that already matches is never remembered, so it is new at once.
    EXPECT_EQ(ctrl.list_ctrl.setIgnoreDevice(), 3);
    EXPECT_EQ(ctrl.list_ctrl.getNewDevicePaths().size(), 1u);
}

TEST_F(SimControl, WalkSkipsTheSelectionAndOccupiedDevicesStillAdvance) {
    for (uint16_t pid : {0x0001, 0x0002, 0x0003})
        bench.plug(mouse(false, pid));
    HidDeviceControl ctrl(0x248A, 0, 1);
    ASSERT_EQ(ctrl.findUsbDevice().size(), 3u);
    // findUsbDevice selects the first record by itself; index 3 is out of range for three records
    // and is refused.
    EXPECT_TRUE(ctrl.isSelect());
    EXPECT_FALSE(ctrl.setSelectIndexDevice(3));
    ASSERT_TRUE(ctrl.setSelectIndexDevice(1));
    UsbHidDevice other;  // another user holds device 2
    // Device 2 is held open by a separate handle, so ctrl finds it occupied.
    ASSERT_TRUE(other.open(ctrl.list_ctrl.getIndexDevicePath(2)));
    // Successive calls walk the records and skip the selected index 1. Index 0 opens. Index 2 is
    // still returned, but unopened because the other handle holds it. A third call finds nothing
    // left.
    auto s0 = ctrl.open_device(true);
    ASSERT_TRUE(s0);
    EXPECT_TRUE(s0->opened);
    EXPECT_EQ(s0->index, 0);
    auto s2 = ctrl.open_device();
    ASSERT_TRUE(s2);
    EXPECT_FALSE(s2->opened);
    EXPECT_EQ(s2->index, 2);
    EXPECT_FALSE(ctrl.open_device());

    HidDeviceControl none(0x1111, 0x2222);
    EXPECT_TRUE(none.findUsbDevice().empty());
    EXPECT_FALSE(none.isSelect());
    // With no matching device nothing is selected, and opening the selection fails.
    EXPECT_FALSE(none.open_select_device());
}

TEST_F(SimControl, OpenAndCheckFindsTheFirstDeviceThatPasses) {
    const auto a = bench.plug(mouse(false, 0x0001));
    bench.plug(mouse(false, 0x0002));
    // Device a never answers the connect command, so its check fails at index 0 and the walk
    // passes at index 1.
    bench.addFault(a, fault(sim::FaultKind::NoReply, Command::CONNECT_CMD, -1));
    HidDeviceControl ctrl(0x248A, 0, 1);
    ctrl.findUsbDevice();
    // The check sends the connect packet through the supplied send-and-read function. It passes
    // only when the reply parses as a connect report.
    const auto connects = [](const HidDeviceControl::SendAndRead &x, int wait) {
        auto r = x(Command::getConnectCmd().packet, wait);
        return r.ok() && Command::checkConnectRpt(r.data).has_value();
    };
    auto res = ctrl.open_device_and_check(connects, 100);
    EXPECT_EQ(res.code, OpenCheck::Passed);
    EXPECT_EQ(res.index, 1);
    EXPECT_TRUE(ctrl.dev_ctrl->isOpen());

    auto raising = ctrl.open_device_and_check(
        [](const HidDeviceControl::SendAndRead &, int) -> bool { throw std::runtime_error("x"); });
    EXPECT_EQ(raising.code, OpenCheck::CheckFailed);
    EXPECT_FALSE(ctrl.dev_ctrl->isOpen());
    // A check that never passes gives NonePassed; an empty list gives NoDevices instead.
    EXPECT_EQ(
        ctrl.open_device_and_check([](const HidDeviceControl::SendAndRead &, int) { return false; })
            .code,
        OpenCheck::NonePassed);
    HidDeviceControl none(0x1111, 0x2222);
    none.findUsbDevice();
    EXPECT_EQ(none.open_device_and_check(connects).code, OpenCheck::NoDevices);
}

TEST_F(SimControl, OlderCommandSet) {
    const auto id = bench.plug(mouse(true));
    // With this chip type, the older command set reports checkConnect as false and the device type
    // as Unknown, yet it still reads the version.
    bench.editState(id, [](sim::FirmwareState &s) { s.chip_type = 0x07; });
    HidDeviceControl ctrl(0x248A, 0x5B2F, 1);
    ctrl.findUsbDevice();
    // The vendor collection is the second record of interface 1.
    ASSERT_TRUE(ctrl.setSelectIndexDevice(1));
    ASSERT_TRUE(ctrl.open_select_device());
    MouseCommandControl mc(ctrl);
    EXPECT_EQ(mc.checkConnect(), std::optional<bool>(false));
    EXPECT_EQ(mc.getDeviceType(), std::optional<std::string>("Unknown"));
    auto v = mc.getVersion(1);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->text(), "App: 01-02-0003-00000004-(000000FF)");
    EXPECT_FALSE(mc.isDisconnected());
    bench.unplug(id);
    // After the unplug, the first failed read marks the control as disconnected, and checkConnect
    // then returns no value at all.
    EXPECT_FALSE(mc.readOncePack(5));
    EXPECT_TRUE(mc.isDisconnected());
    EXPECT_FALSE(mc.checkConnect());
}

// The receive thread calls these callbacks while the test reads count(), so received is guarded by
// the mutex and disconnects is atomic; only direction 1 reports are kept.
struct Console : UsbTranParent {
    std::mutex mu;
    std::vector<Bytes> received;
    std::atomic<int> disconnects{0};
    void setRevDatasView(const Bytes &d, int direction) override {
        std::lock_guard<std::mutex> g(mu);
        if (direction == 1)
            received.push_back(d);
    }
    void sendDeviceDisconnect() override { ++disconnects; }
    size_t count() {
        std::lock_guard<std::mutex> g(mu);
        return received.size();
    }
};

TEST_F(SimControl, ReceiveThreadDeliversPausesAndReportsLossOnce) {
    const auto id = bench.plug(mouse(true));
    HidDeviceControl ctrl(0x248A, 0x5B2F, 1);
    ASSERT_NO_FATAL_FAILURE(openVendorCollection(ctrl));
    MouseCommandControl mc(ctrl);
    Console console;
    UsbTranControl rev(console, mc);

    // pause_rev needs the thread to acknowledge, so with no thread running it returns false. A
    // second start_rev fails while a run is active.
    EXPECT_FALSE(rev.pause_rev());  // not running: nobody acknowledges
    rev.continue_rev();
    ASSERT_TRUE(rev.start_rev());
    EXPECT_FALSE(rev.start_rev());
    EXPECT_TRUE(rev.is_rev_run());

    for (int i = 0; i < 5; ++i) {
        // Each command is sent while the thread is paused; after continue_rev the thread reads the
        // reply and hands it to the console, five replies in all, each carrying the connect
        // command in byte 1.
        ASSERT_TRUE(rev.pause_rev());
        ASSERT_TRUE(mc.sendOncePack(Command::getConnectCmd().packet));
        rev.continue_rev();
    }
    ASSERT_TRUE(eventually([&] { return console.count() == 5; }));
    {
        std::lock_guard<std::mutex> g(console.mu);
        for (const auto &r : console.received)
            EXPECT_EQ(r[1], Command::CONNECT_CMD);
    }

    bench.unplug(id);
    // The unplug ends the thread. The 20 ms wait gives a duplicate loss report time to show before
    // the count is checked.
    ASSERT_TRUE(eventually([&] { return !rev.is_rev_run(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(console.disconnects.load(), 1);
    EXPECT_TRUE(mc.isDisconnected());
    // stop_rev still returns true after the thread has ended on its own.
    EXPECT_TRUE(rev.stop_rev());

    // A new run over the device back again.
    bench.replug(id);
    // Retries until both records of the replugged mouse are listed again.
    ASSERT_TRUE(eventually([&] { return ctrl.findUsbDevice().size() == 2; }));
    ASSERT_TRUE(ctrl.setSelectIndexDevice(1));
    ASSERT_TRUE(ctrl.open_select_device());
    ASSERT_TRUE(rev.start_rev());
    EXPECT_TRUE(rev.stop_rev());
    EXPECT_FALSE(rev.is_rev_run());
    EXPECT_EQ(console.disconnects.load(), 1);  // a requested stop reports no loss
}

// A console shows every input report, however short: the mouse interface
// sends reports far shorter than a vendor report.
TEST_F(SimControl, ReceiveThreadDeliversShortReports) {
    const auto id = bench.plug(mouse(true));
    // Interface 0 is the one that sends the short mouse reports.
    HidDeviceControl ctrl(0x248A, 0x5B2F, 0);
    ASSERT_EQ(ctrl.findUsbDevice().size(), 1u);
    ASSERT_TRUE(ctrl.open_select_device());
    MouseCommandControl mc(ctrl);
    Console console;
    UsbTranControl rev(console, mc);
    ASSERT_TRUE(rev.start_rev());
    bench.startStream(id, 1000, 0, 0);
    ASSERT_TRUE(eventually([&] { return console.count() >= 20; }));
    EXPECT_TRUE(rev.stop_rev());
    std::lock_guard<std::mutex> g(console.mu);
    for (size_t i = 0; i < console.received.size(); ++i) {
        ASSERT_GT(console.received[i].size(), 0u);
        ASSERT_LT(console.received[i].size(), 64u);
        // Each report's first byte must equal its arrival index modulo 256, so a skipped or
        // reordered report fails the test.
        EXPECT_EQ(console.received[i][0], uint8_t(i));  // in order, none skipped
    }
}

// Closing the device underneath the running thread ends it cleanly.
TEST_F(SimControl, ClosingUnderTheReceiveThread) {
    bench.plug(mouse(true));
    HidDeviceControl ctrl(0x248A, 0x5B2F, 1);
    ASSERT_NO_FATAL_FAILURE(openVendorCollection(ctrl));
    MouseCommandControl mc(ctrl);
    Console console;
    UsbTranControl rev(console, mc);
    ASSERT_TRUE(rev.start_rev());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The device is closed from the test thread while the receive thread is reading; the thread
    // must end and report exactly one loss.
    ctrl.close_device();
    ASSERT_TRUE(eventually([&] { return !rev.is_rev_run(); }));
    EXPECT_EQ(console.disconnects.load(), 1);
}

}  // namespace

namespace {

// A console whose callbacks throw: the thread goes on and still reports the
// loss exactly once.
struct ThrowingConsole : Console {
    void setRevDatasView(const Bytes &d, int direction) override {
        // The report is recorded before the throw, so count() still rises while the exception
        // reaches the receive thread.
        Console::setRevDatasView(d, direction);
        throw std::runtime_error("console failed");
    }
    void sendDeviceDisconnect() override {
        Console::sendDeviceDisconnect();
        throw std::runtime_error("console failed");
    }
};

TEST_F(SimControl, ReceiveThreadSurvivesThrowingCallbacks) {
    const auto id = bench.plug(mouse(true));
    HidDeviceControl ctrl(0x248A, 0x5B2F, 1);
    ASSERT_NO_FATAL_FAILURE(openVendorCollection(ctrl));
    MouseCommandControl mc(ctrl);
    ThrowingConsole console;
    UsbTranControl rev(console, mc);
    ASSERT_TRUE(rev.start_rev());
    for (int i = 0; i < 2; ++i) {
        rev.pause_rev();
        ASSERT_TRUE(mc.sendOncePack(Command::getConnectCmd().packet));
        rev.continue_rev();
    }
    ASSERT_TRUE(eventually([&] { return console.count() == 2; }));
    bench.unplug(id);
    ASSERT_TRUE(eventually([&] { return !rev.is_rev_run(); }));
    // Both replies arrived and the loss was reported once, even though every callback threw.
    EXPECT_EQ(console.disconnects.load(), 1);
}

}  // namespace
