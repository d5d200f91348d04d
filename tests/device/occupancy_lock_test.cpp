#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/hid_node.h"
#include "platform/occupancy_lock.h"
#include "usb_hid.h"

namespace {

using platform::OccupancyLock;
using platform::occupancyLockName;

TEST(OccupancyName, CutAtHidLowerCasedBackslashesRemoved) {
    const std::string win =
        "\\\\?\\HID#VID_1A2B&PID_0C3D&MI_01&Col02#8&2b9c&0&0001#{4d1e55b2-f16f-11cf-88cb-"
        "001111000030}";
    EXPECT_EQ(
        occupancyLockName(win, true),
        "hid#vid_1a2b&pid_0c3d&mi_01&col02#8&2b9c&0&0001#{4d1e55b2-f16f-11cf-88cb-001111000030}");
    // The test tool keeps the path's case: for a lower-case path both agree.
    const std::string lower = "\\\\?\\hid#vid_1a2b&pid_0c3d&mi_01#8&2b9c&0&0001#{guid}";
    EXPECT_EQ(occupancyLockName(lower, false), occupancyLockName(lower, true));
    EXPECT_NE(occupancyLockName(win, false), occupancyLockName(win, true));
    EXPECT_EQ(occupancyLockName("/dev/hidraw3", true), "hidraw3");
    EXPECT_EQ(occupancyLockName("\\\\.\\USB\\Thing", true), ".usbthing");  // no "hid": whole text
    EXPECT_EQ(UsbHidDevice::occupancyName(win), occupancyLockName(win, true));
}

TEST(OccupancyLock, SecondHolderInTheSameProcessIsRefusedUntilRelease) {
    const std::string name = "hid#test-same-process-" + std::to_string(getpid());
    auto first = OccupancyLock::tryAcquire(name);
    ASSERT_TRUE(first);
    std::string why;
    EXPECT_FALSE(OccupancyLock::tryAcquire(name, &why));
    EXPECT_EQ(why, "occupied");
    EXPECT_TRUE(OccupancyLock::tryAcquire(name + "-other"));  // other names are free
    first.reset();
    EXPECT_TRUE(OccupancyLock::tryAcquire(name));
}

TEST(OccupancyLock, NamesWithSlashesAndLongNamesAreLocksToo) {
    const std::string slashy = "/dev/usb/x/" + std::to_string(getpid());
    auto a = OccupancyLock::tryAcquire(slashy);
    ASSERT_TRUE(a);
    EXPECT_FALSE(OccupancyLock::tryAcquire(slashy));
    const std::string long1 = std::string(300, 'a') + "1" + std::to_string(getpid());
    const std::string long2 = std::string(300, 'a') + "2" + std::to_string(getpid());
    auto b = OccupancyLock::tryAcquire(long1);
    ASSERT_TRUE(b);
    EXPECT_TRUE(OccupancyLock::tryAcquire(long2));  // same prefix, different lock
    EXPECT_FALSE(OccupancyLock::tryAcquire(long1));
}

// Another process holds the name: refused while it lives, free once it is killed.
TEST(OccupancyLock, OtherProcessHoldsUntilItDies) {
    const std::string name = "hid#test-two-process-" + std::to_string(getpid());
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto held = OccupancyLock::tryAcquire(name);
        const char c = held ? '1' : '0';
        (void)!write(ready[1], &c, 1);
        pause();  // hold until killed
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, '1');
    EXPECT_FALSE(OccupancyLock::tryAcquire(name));
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    EXPECT_TRUE(OccupancyLock::tryAcquire(name));
    close(ready[0]);
    close(ready[1]);
}

TEST(HidNode, ReportIdsFromTheDescriptor) {
    // Vendor page collection with Report ID 10 (0x85 0x0A).
    const unsigned char numbered[] = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x0A,
                                      0x09, 0x01, 0x75, 0x08, 0x95, 0x3F, 0x81, 0x02, 0xC0};
    const unsigned char plain[] = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x09,
                                   0x01, 0x75, 0x08, 0x95, 0x40, 0x81, 0x02, 0xC0};
    // 0x85 inside a long item's data and a 4-byte item's data is no Report ID.
    const unsigned char tricky[] = {0xFE, 0x02, 0x10, 0x85, 0x0A, 0x27, 0x85, 0x85, 0x85, 0x85};
    EXPECT_TRUE(platform::descriptorUsesReportIds(numbered, sizeof numbered));
    EXPECT_FALSE(platform::descriptorUsesReportIds(plain, sizeof plain));
    EXPECT_FALSE(platform::descriptorUsesReportIds(tricky, sizeof tricky));
    EXPECT_TRUE(platform::isHidNodePath("/dev/hidraw0"));
    EXPECT_FALSE(platform::isHidNodePath("\\\\?\\hid#vid_1a2b"));
    EXPECT_FALSE(platform::hidNodeUsesReportIds("\\\\?\\hid#vid_1a2b"));
}

}  // namespace
