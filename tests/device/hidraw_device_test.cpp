// The device layer over the real hidapi-hidraw, against emulated /sys
// records and /dev/hidraw nodes (the process runs under umockdev-wrapper).
#include <gtest/gtest.h>
#include <hidapi/hidapi.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <unistd.h>

#include "hid_executor.h"
#include "platform/occupancy_lock.h"
#include "private_lock_folder.h"
#include "umockdev_testbed.h"
#include "usb_hid_dev_control.h"

namespace {

// A function-local static builds the testbed on first use and keeps it for the whole process, so
// the emulated /sys records and /dev nodes carry over between tests and each fixture must empty
// the bench itself.
sim::UmockdevTestbed &testbed() {
    static sim::UmockdevTestbed tb;
    return tb;
}

// Interface 0: mouse; interface 1: vendor collection, numbered (report id 10)
// or not.
sim::DeviceSpec mouse(uint16_t pid, bool numbered) {
    // Sets one product id in the active, stored and factory firmware identities so that all three
    // agree, and sets an 80 ms restart delay for the reboot that the identity test waits through.
    sim::DeviceSpec s = sim::defaultMouseSpec();
    s.firmware.reboot_ms = 80;
    s.firmware.active.product_id = s.firmware.stored.product_id = s.firmware.factory.product_id =
        pid;
    // Interface 1 gets a single vendor collection: report id 10 gives a numbered descriptor and 0
    // an unnumbered one, and the enumeration test expects isMulti to follow that choice.
    s.interfaces[1].collections = {
        {0xFF00, 0x0001, static_cast<uint8_t>(numbered ? 10 : 0), sim::Role::Vendor, 0}};
    return s;
}

class Hidraw : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(testbed().ok()) << "run under umockdev-wrapper";
        // Unplugs whatever an earlier test left behind and syncs, so the emulated nodes match an
        // empty bench; TearDown does the same so that a failing test leaves nothing for the next
        // one.
        testbed().bench().removeAll();
        testbed().sync();
    }
    void TearDown() override {
        testbed().bench().removeAll();
        testbed().sync();
    }
    // Each test gets its own lock folder, because emulated /dev/hidraw paths are the same in every
    // test process and their occupancy locks would otherwise collide.
    PrivateLockFolder lock_folder;
    sim::Bench &bench() { return testbed().bench(); }
};

TEST_F(Hidraw, EnumerationNamesAndReportMode) {
    bench().plug(mouse(0x0001, true));
    bench().plug(mouse(0x0002, false));
    testbed().sync();
    // Product id 0 and interface -1 filter on the vendor alone, so two mice with two interfaces
    // each give four names.
    HidDeviceControl ctrl(0x248A, 0, -1);
    const auto names = ctrl.findUsbDevice();
    ASSERT_EQ(names.size(), 4u);
    HidDeviceList iface1(0x248A, 0x0001, 1);
    ASSERT_EQ(iface1.findDevice(), 1);
    EXPECT_EQ(iface1.getIndexDeviceName(0),
              "Korvane 1K Mouse (HID\\VID_248A&PID_0001&REV_0100&MI_01)");
    EXPECT_EQ(iface1.getIndexDevicePath(0).rfind("/dev/hidraw", 0), 0u);

    struct Case {
        int pid;
        bool multi;
    } cases[] = {{0x0001, true}, {0x0002, false}};
    for (const auto &c : cases) {
        HidDeviceControl dev(0x248A, c.pid, 1);
        ASSERT_EQ(dev.findUsbDevice().size(), 1u);
        ASSERT_TRUE(dev.open_select_device());
        // The descriptor decides the framing, and the device understands it.
        EXPECT_EQ(dev.dev_ctrl->isMulti(), c.multi) << c.pid;
        KorvaneUsbControl exec = makeHidExecutor(dev);
        EXPECT_TRUE(exec.checkConnect()) << c.pid;
        auto v = exec.getVersionText(1);
        // Both framings must return the same version text, which shows that the executor frames
        // its packets to suit either descriptor.
        EXPECT_EQ(v, std::optional<std::string>("App: 01-02-0003-00000004-(000000FF)"));
    }
}

TEST_F(Hidraw, RestartUnderANewIdentityIsFoundAgain) {
    bench().plug(mouse(0x0002, false));
    testbed().sync();
    HidDeviceControl ctrl(0x248A, 0x0002, 1);
    ASSERT_EQ(ctrl.findUsbDevice().size(), 1u);
    ASSERT_TRUE(ctrl.open_select_device());
    KorvaneUsbControl exec = makeHidExecutor(ctrl);
    ASSERT_TRUE(exec.setUsbVid(0x1A2B));
    ASSERT_TRUE(exec.setUsbPid(0x0C3D));
    ASSERT_TRUE(exec.setUsbProductDesc("Mouse X"));
    // The new identity is written to the device first; the list filter then switches to it, and
    // setIgnoreDevice records what is present now, so only a device that appears after the reboot
    // counts as new.
    ASSERT_TRUE(ctrl.list_ctrl.setHidDeviceId(0x1A2B, 0x0C3D, 1));
    ctrl.list_ctrl.setIgnoreDevice();
    ASSERT_TRUE(exec.setUsbControl(Command::CTRL_REBOOT));
    ctrl.close_device();
    std::optional<HidPathInfo> found;
    // Up to 50 tries, 200 ms apart.
    for (int i = 0; i < 50 && !found; ++i) {  // every 0.2 s for up to 10 s, as the test stand does
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        testbed().sync();
        for (const auto &p : ctrl.list_ctrl.getNewDevicePaths()) {
            auto info = ctrl.list_ctrl.findDevicePathInfo(p);
            // The restarted device lists both of its interfaces under the new identity; only
            // interface 1 is taken.
            if (info && info->interface_number == 1)
                found = info;
        }
    }
    ASSERT_TRUE(found);
    EXPECT_EQ(found->vendor_id, 0x1A2B);
    EXPECT_EQ(found->product_id, 0x0C3D);
    EXPECT_EQ(found->product, "Mouse X");
}

TEST_F(Hidraw, RemovalIsADisconnection) {
    const auto id = bench().plug(mouse(0x0001, true));
    testbed().sync();
    HidDeviceControl ctrl(0x248A, 0x0001, 1);
    ASSERT_EQ(ctrl.findUsbDevice().size(), 1u);
    ASSERT_TRUE(ctrl.open_select_device());
    // The path is saved before the unplug, because the occupancy lock is checked against it after
    // the loss.
    const std::string path = ctrl.dev_ctrl->path();
    EXPECT_FALSE(ctrl.dev_ctrl->isDisconnect());
    bench().unplug(id);
    testbed().sync();
    bool gone = false;
    // The loss may show either through isDisconnect or through a failed send; the loop allows up
    // to 100 tries 10 ms apart.
    for (int i = 0; i < 100 && !gone; ++i) {
        gone = ctrl.dev_ctrl->isDisconnect() ||
               !ctrl.dev_ctrl->send_once_package(Command::getConnectCmd().packet);
        if (!gone)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(gone);
    // Once the loss is detected the handle is closed, and its occupancy lock is released, so
    // acquiring the lock under the same name succeeds.
    EXPECT_FALSE(ctrl.dev_ctrl->isOpen());
    EXPECT_EQ(platform::OccupancyLock::acquire(path, UsbHidDevice::occupancyName(path)).status,
              platform::LockStatus::Acquired);
}

}  // namespace

namespace {

// An 8 kHz stream into a node whose reader has stopped reading fills the pty:
// the pump drops what does not fit instead of waiting, so the testbed keeps
// following the bench (here: the unplug) and the reader then sees the loss.
TEST_F(Hidraw, AStalledReaderNeverBlocksTheTestbed) {
    const auto id = bench().plug(mouse(0x0003, true));
    testbed().sync();
    HidDeviceControl ctrl(0x248A, 0x0003, 1);
    ASSERT_EQ(ctrl.findUsbDevice().size(), 1u);
    ASSERT_TRUE(ctrl.open_select_device());
    bench().startStream(id, 8000, 1, 0);
    // The test never reads, so the pty fills; waitFor passes only once the bench has counted
    // dropped inputs for this device, and it gives up after 3 s.
    ASSERT_TRUE(bench().waitFor([id](sim::Bench &b) { return b.droppedInputs(id) > 0; },
                                std::chrono::milliseconds(3000)));
    bench().unplug(id);
    testbed().sync();
    bool lost = false;
    // Each read returns something the pty had already buffered; the loop stops at the first read
    // that fails with the handle closed.
    for (int i = 0; i < 5000 && !lost; ++i)  // what the pty held, then the loss
        lost = !ctrl.dev_ctrl->read_once_package(0) && !ctrl.dev_ctrl->isOpen();
    EXPECT_TRUE(lost);
}

}  // namespace
