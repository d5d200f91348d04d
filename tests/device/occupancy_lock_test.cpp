#include <gtest/gtest.h>
#ifndef _WIN32
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <functional>

#include "platform/hid_node.h"
#include "platform/occupancy_lock.h"
#include "private_lock_folder.h"
#include "usb_hid.h"

namespace {

using platform::LockStatus;
using platform::OccupancyLock;
using platform::occupancyLockName;
namespace fs = std::filesystem;

[[maybe_unused]] LockStatus tryName(const std::string &name) {
    return OccupancyLock::acquire("", name).status;
}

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

// The POSIX form: lock files in a private folder, flock on device nodes,
// other processes by fork, other users by uid. The Win32 form (a named mutex)
// has its own tests with a second process in tests/platform.
#ifndef _WIN32

// Paths that are no device node are locked by name in the user's own folder;
// a released lock leaves no file behind.
TEST(OccupancyLock, NameLocksRefuseASecondHolderAndLeaveNothingBehind) {
    PrivateLockFolder folder;
    const std::string names[] = {"hid#test-same-process", "/dev/usb/x/y",
                                 std::string(300, 'a') + "1"};
    for (const auto &name : names) {
        auto first = OccupancyLock::acquire("", name);
        ASSERT_EQ(first.status, LockStatus::Acquired) << name << ": " << first.reason;
        EXPECT_EQ(tryName(name), LockStatus::HeldByOther) << name;
        EXPECT_EQ(tryName(name + "-other"), LockStatus::Acquired) << name;  // other names free
        first.lock.reset();
        EXPECT_EQ(tryName(name), LockStatus::Acquired) << name;
    }
    // Long names share a prefix but not their lock.
    auto long1 = OccupancyLock::acquire("", std::string(300, 'a') + "1");
    EXPECT_EQ(tryName(std::string(300, 'a') + "2"), LockStatus::Acquired);
    long1.lock.reset();
    EXPECT_TRUE(fs::is_empty(folder.locks()));
    EXPECT_EQ(fs::status(folder.locks()).permissions() & fs::perms::all, fs::perms::owner_all);
}

// A child process that takes a lock and holds it until it is destroyed;
// `as_other_user` runs it under the uid of "nobody" (needs root).
class HolderProcess {
public:
    HolderProcess(const std::function<bool()> &take, bool as_other_user) {
        int ready[2];
        if (pipe(ready) != 0)
            return;
        child_ = fork();
        if (child_ == 0) {
            if (as_other_user && (setgid(65534) != 0 || setuid(65534) != 0))
                _exit(100);
            const char c = take() ? '1' : '0';
            (void)!write(ready[1], &c, 1);
            pause();  // hold until killed
            _exit(0);
        }
        char c = 0;
        holds_ = child_ > 0 && read(ready[0], &c, 1) == 1 && c == '1';
        close(ready[0]);
        close(ready[1]);
    }
    ~HolderProcess() { release(); }
    bool holds() const { return holds_; }
    void release() {
        if (child_ > 0) {
            kill(child_, SIGKILL);
            waitpid(child_, nullptr, 0);
            child_ = -1;
        }
    }

private:
    pid_t child_ = -1;
    bool holds_ = false;
};

// Another process holds the name: refused while it lives, free once it is killed.
TEST(OccupancyLock, OtherProcessHoldsUntilItDies) {
    PrivateLockFolder folder;
    const std::string name = "hid#test-two-process";
    HolderProcess holder([&] { return OccupancyLock::acquire("", name).lock.release(); }, false);
    ASSERT_TRUE(holder.holds());
    EXPECT_EQ(tryName(name), LockStatus::HeldByOther);
    holder.release();
    EXPECT_EQ(tryName(name), LockStatus::Acquired);
}

// A device node carries its own lock; nothing is made in any folder for it.
TEST(OccupancyLock, DeviceNodeIsLockedItself) {
    PrivateLockFolder folder;
    const std::string node = folder.root() + "/hidraw-test";
    if (mknod(node.c_str(), S_IFCHR | 0600, makedev(1, 3)) != 0)
        GTEST_SKIP() << "cannot make a device node here";
    auto a = OccupancyLock::acquire(node, "name-not-used");
    ASSERT_EQ(a.status, LockStatus::Acquired) << a.reason;
    EXPECT_EQ(OccupancyLock::acquire(node, "another-name").status, LockStatus::HeldByOther);
    EXPECT_EQ(tryName("name-not-used"), LockStatus::Acquired);  // the name plays no part
    EXPECT_FALSE(fs::exists(folder.locks()) && !fs::is_empty(folder.locks()));
    a.lock.reset();
    EXPECT_EQ(OccupancyLock::acquire(node, "x").status, LockStatus::Acquired);
}

// Runs `body` in a child under the uid of "nobody"; the child's exit code is
// the answer. Needs root to change user.
int asOtherUser(const std::function<int()> &body) {
    const pid_t child = fork();
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(100);
        _exit(body());
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class TwoUsers : public ::testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != 0)
            GTEST_SKIP() << "needs root to run a second user";
        // The other user must reach nodes and its own folder below the root.
        ::chmod(folder.root().c_str(), 0711);
        other = folder.root() + "/other";
        fs::create_directory(other);
        ASSERT_EQ(::chown(other.c_str(), 65534, 65534), 0);
        ::chmod(other.c_str(), 0700);
    }
    PrivateLockFolder folder;
    std::string other;
};

// On a node both users may open, the lock excludes across users; a user who
// may not open the node learns why and holds nothing.
TEST_F(TwoUsers, NodeLockIsSharedByEveryoneWhoMayOpenTheDevice) {
    const std::string node = folder.root() + "/hidraw-shared";
    if (mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        GTEST_SKIP() << "cannot make a device node here";
    ::chmod(node.c_str(), 0666);
    HolderProcess holder([&] { return OccupancyLock::acquire(node, "n").lock.release(); }, true);
    ASSERT_TRUE(holder.holds());
    EXPECT_EQ(OccupancyLock::acquire(node, "n").status, LockStatus::HeldByOther);
    holder.release();
    EXPECT_EQ(OccupancyLock::acquire(node, "n").status, LockStatus::Acquired);

    const std::string closed_node = folder.root() + "/hidraw-root-only";
    ASSERT_EQ(mknod(closed_node.c_str(), S_IFCHR | 0600, makedev(1, 3)), 0);
    EXPECT_EQ(asOtherUser([&] {
                  const auto a = OccupancyLock::acquire(closed_node, "n");
                  return a.status == LockStatus::Failed && !a.reason.empty() ? 0 : 1;
              }),
              0);
}

// Name locks live in each user's own folder: another user can neither hold
// ours nor plant a folder that we would trust.
TEST_F(TwoUsers, NameLocksCannotBeHeldOrPlantedByAnotherUser) {
    const std::string name = "hid#vid_248a&pid_5b2f&mi_01";
    HolderProcess holder(
        [&] {
            platform::setOccupancyLockFolder(other + "/locks");
            return OccupancyLock::acquire("", name).lock.release();
        },
        true);
    ASSERT_TRUE(holder.holds());
    EXPECT_EQ(tryName(name), LockStatus::Acquired);  // our own folder: not theirs to hold

    // A folder the other user made where ours would be is refused, not used.
    platform::setOccupancyLockFolder(other + "/locks");
    const auto planted = OccupancyLock::acquire("", name);
    EXPECT_EQ(planted.status, LockStatus::Failed);
    EXPECT_NE(planted.reason.find("private"), std::string::npos) << planted.reason;
}

#endif  // _WIN32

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
