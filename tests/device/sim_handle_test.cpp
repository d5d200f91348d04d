// The device handle over emulated devices: framing, pieces, assembly, the
// occupancy lock and the loss of a device.
#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <atomic>
#include <thread>

#include "platform/occupancy_lock.h"
#include "sim_fixture.h"
#include "usb_hid.h"

namespace {

class SimHandle : public SimDeviceTest {};

TEST_F(SimHandle, FramingOnBothKindsOfPath) {
    const auto plain = bench.plug(mouse(false, 0x0001));
    const auto numbered = bench.plug(mouse(true, 0x0002));
    // A node path whose emulated descriptor numbers its reports: the framing
    // comes from the emulator, not from a node of this machine with that name.
    sim::DeviceSpec numbered_node = mouse(false, 0x0003);
    numbered_node.interfaces[1].collections = {{0xFF00, 0x0001, 10, sim::Role::Vendor, 0}};
    const auto node = bench.plug(numbered_node);
    struct Case {
        sim::DeviceId id;
        int pid;
        bool multi;
        size_t size;
        Bytes head;
    } cases[] = {
        {plain, 0x0001, false, 65, {0, 10, 85, 0}},
        {numbered, 0x0002, true, 64, {10, 85, 0}},
        {node, 0x0003, true, 64, {10, 85, 0}},
    };
    for (const auto &c : cases) {
        UsbHidDevice dev;
        ASSERT_TRUE(dev.open(vendorPath(0x248A, c.pid)));
        EXPECT_EQ(dev.isMulti(), c.multi) << c.pid;
        bench.clearWrites(c.id);
        ASSERT_TRUE(dev.send_once_package(Bytes{10, 85, 0}));
        Bytes longer(70);
        for (size_t i = 0; i < longer.size(); ++i)
            longer[i] = static_cast<uint8_t>(i + 1);
        longer[0] = 10;
        ASSERT_TRUE(dev.send_once_package(longer));
        const auto w = bench.writes(c.id);
        ASSERT_EQ(w.size(), 2u);
        Bytes want = c.head;
        want.resize(c.size, 0);
        EXPECT_EQ(w[0].bytes, want);
        ASSERT_EQ(w[1].bytes.size(), c.size);
        EXPECT_EQ(w[1].bytes.back(), 64);  // the 64th report byte; bytes 65..70 are cut
        EXPECT_EQ(dev.send_once_package(Bytes{}), false);
    }
}

TEST_F(SimHandle, PiecesAndAssembly) {
    const auto id = bench.plug(mouse(true));
    UsbHidDevice dev;
    ASSERT_TRUE(dev.open(vendorPath(0x248A, 0x5B2F)));
    bench.clearWrites(id);
    Bytes data(130, 0);
    data[0] = data[64] = data[128] = 10;
    data[1] = data[65] = data[129] = 0x56;  // three chip-type commands
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(dev.send_datas(data, 2));
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_GE(ms, 4.0);  // the takt is waited between pieces, twice
    const auto w = bench.writes(id);
    ASSERT_EQ(w.size(), 3u);
    EXPECT_EQ(w[2].bytes[0], 10);
    EXPECT_EQ(w[2].bytes[1], 0x56);
    EXPECT_EQ(w[2].bytes[2], 0);  // the last 2-byte piece is padded

    auto got = dev.read_datas(100, 1000);  // two answers: 64 + 36 bytes
    ASSERT_TRUE(got);
    ASSERT_EQ(got->size(), 100u);
    EXPECT_EQ((*got)[0], 10);
    EXPECT_EQ((*got)[1], 0x56);
    EXPECT_EQ((*got)[64], 10);
    EXPECT_EQ((*got)[65], 0x56);
    EXPECT_FALSE(dev.read_datas(0));
    dev.clearReadBuffer(0.0);  // the third answer
    EXPECT_FALSE(dev.read_once_package(20));
    EXPECT_TRUE(dev.isOpen());  // a read that times out is no failure
}

TEST_F(SimHandle, SecondHandleIsRefusedAndTheFirstKeepsWorking) {
    bench.plug(mouse(true));
    const std::string path = vendorPath(0x248A, 0x5B2F);
    UsbHidDevice a, b;
    ASSERT_TRUE(a.open(path));
    EXPECT_FALSE(b.open(path));
    EXPECT_FALSE(b.isOpen());
    ASSERT_TRUE(a.send_once_package(Bytes{10, 85}));
    EXPECT_TRUE(a.read_once_package(500));
    a.close();
    EXPECT_TRUE(b.open(path));
    EXPECT_TRUE(b.reopen());  // reopen closes first, so its own lock is no obstacle
}

// A second process by fork: POSIX only. On Windows the same lock (a named
// mutex) is held by a second process in tests/platform.
#ifndef _WIN32
TEST_F(SimHandle, AnotherProcessHoldingTheNameKeepsTheDevice) {
    bench.plug(mouse(true));
    const std::string path = vendorPath(0x248A, 0x5B2F);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // What the other program does before it opens the device.
        auto lock = platform::OccupancyLock::acquire(path, UsbHidDevice::occupancyName(path)).lock;
        const char c = lock ? '1' : '0';
        (void)!write(ready[1], &c, 1);
        if (lock)
            pause();
        _exit(0);
    }
    char c = 0;
    const bool told = read(ready[0], &c, 1) == 1;
    UsbHidDevice dev;
    const bool refused = !dev.open(path);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    ASSERT_TRUE(told);
    ASSERT_EQ(c, '1');
    EXPECT_TRUE(refused);
    EXPECT_TRUE(dev.open(path));
    close(ready[0]);
    close(ready[1]);
}
#endif  // _WIN32

// Unplugged during a read, during a write, or found gone by the probe: the
// handle closes itself and the lock is free again.
TEST_F(SimHandle, LossOfTheDeviceClosesAndReleases) {
    enum How { DuringRead, DuringWrite, Probe };
    for (How how : {DuringRead, DuringWrite, Probe}) {
        bench.removeAll();
        const auto id = bench.plug(mouse(true));
        const std::string path = vendorPath(0x248A, 0x5B2F);
        UsbHidDevice dev;
        ASSERT_TRUE(dev.open(path));
        if (how == DuringRead) {
            bench.addFault(id, fault(sim::FaultKind::ReadError, Command::CONNECT_CMD, 1));
            EXPECT_TRUE(dev.send_once_package(Bytes{10, 85}));
            EXPECT_FALSE(dev.read_once_package(500));
        } else if (how == DuringWrite) {
            bench.addFault(id, fault(sim::FaultKind::WriteError, Command::CONNECT_CMD, 1));
            EXPECT_FALSE(dev.send_once_package(Bytes{10, 85}));
        } else {
            EXPECT_FALSE(dev.isDisconnect());
            bench.unplug(id);
            EXPECT_TRUE(dev.isDisconnect());
        }
        EXPECT_FALSE(dev.isOpen()) << how;
        EXPECT_TRUE(dev.isDisconnect());  // closed: true without touching hidapi
        EXPECT_TRUE(lockIsFree(path)) << how;
        bench.replug(id);
        ASSERT_TRUE(eventually([&] { return !vendorPath(0x248A, 0x5B2F).empty(); }));
        EXPECT_TRUE(dev.open(vendorPath(0x248A, 0x5B2F))) << how;
    }
}

TEST_F(SimHandle, OpeningAMissingPathReleasesTheLock) {
    UsbHidDevice dev;
    const std::string path = "/dev/hidraw-none";
    EXPECT_FALSE(dev.open(path));
    EXPECT_EQ(dev.lastOpenError().kind, OpenFailure::OpenFailed);
    EXPECT_FALSE(dev.lastOpenError().reason.empty());
    EXPECT_TRUE(lockIsFree(path));
}

// The receive thread reads while the window thread pulls the device and opens
// the next one: the read that fails on the old device must not close the new
// one, and an open device always holds its lock.
TEST_F(SimHandle, AFailureClosesOnlyTheDeviceItRanOn) {
    const sim::DeviceId ids[2] = {bench.plug(mouse(true, 0x0001)), bench.plug(mouse(true, 0x0002))};
    UsbHidDevice dev;
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> reads{0};
    std::thread receiver([&] {
        while (!stop) {
            dev.read_once_package(0);
            ++reads;
        }
    });
    int lost = 0, unlocked = 0;
    ASSERT_TRUE(dev.open(vendorPath(0x248A, 0x0001)));
    for (int cycle = 0; cycle < 1000; ++cycle) {
        const int from = cycle % 2, to = 1 - from;
        const std::string next = vendorPath(0x248A, 0x0001 + to);
        ASSERT_FALSE(next.empty());
        bench.unplug(ids[from]);
        ASSERT_TRUE(dev.open(next)) << cycle;
        // Let the receiver finish whatever read it had started on the old device.
        const uint64_t seen = reads;
        while (reads < seen + 2) {
        }
        if (!dev.isOpen() || dev.path() != next)
            ++lost;
        else if (lockIsFree(next))
            ++unlocked;
        bench.replug(ids[from]);
    }
    stop = true;
    receiver.join();
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(unlocked, 0);
}

// A drain ends while the device keeps streaming, and a close from another
// thread is not held up by it.
TEST_F(SimHandle, DrainEndsWhileTheDeviceStreams) {
    const auto id = bench.plug(mouse(true));
    UsbHidDevice dev;
    ASSERT_TRUE(dev.open(vendorPath(0x248A, 0x5B2F)));
    bench.startStream(id, 8000, 1, 1);
    dev.clearReadBuffer(0.0);
    dev.clearReadBuffer(0.02);
    EXPECT_TRUE(dev.isOpen());
    std::thread drainer([&] { dev.clearReadBuffer(60.0); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    dev.close();  // the drain sees its device gone and ends
    drainer.join();
    EXPECT_FALSE(dev.isOpen());
}

}  // namespace
