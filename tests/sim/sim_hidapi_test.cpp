// The in-process transport seen through the hidapi API: framing, restart,
// fault switches, streaming and concurrent use.
#include <gtest/gtest.h>
#include <hidapi.h>

#include <atomic>
#include <thread>

#include "sim_control.h"

namespace {

using sim::Bytes;
using namespace std::chrono_literals;

// Result of a lookup; an empty path means no matching record was found, and interface_number then
// stays -1.
struct Found {
    std::string path;
    int interface_number = -1;
};

// The first record of a device with that usage page.
Found findPath(uint16_t vid, uint16_t pid, uint16_t usage_page) {
    // The loop stops at the first record whose usage page matches, because its condition checks
    // that no path has been copied yet. The path is copied into a std::string before the list is
    // freed, so it outlives the enumeration. A vid and pid of 0 list every device, as hidapi does.
    Found f;
    hid_device_info *devs = hid_enumerate(vid, pid);
    for (hid_device_info *d = devs; d && f.path.empty(); d = d->next)
        if (d->usage_page == usage_page)
            f = {d->path, d->interface_number};
    hid_free_enumeration(devs);
    return f;
}

// Builds a zero-filled report of size bytes with head copied to its start, or after one 0 byte
// when leading_zero is set; for example report({10, 0x56}, 65, true) gives 0, 10, 0x56 and then 62
// zeros.
Bytes report(std::initializer_list<int> head, size_t size, bool leading_zero) {
    Bytes b(size, 0);
    size_t i = leading_zero ? 1 : 0;
    for (int v : head)
        b[i++] = uint8_t(v);
    return b;
}

class SimHidapi : public ::testing::Test {
protected:
    // One bench is shared by all tests, so SetUp and TearDown both remove every device. TearDown
    // then requires every hid_device a test opened to have been closed with hid_close.
    sim::Bench &bench = sim::hidapiBench();
    void SetUp() override {
        ASSERT_EQ(hid_init(), 0);
        bench.removeAll();
    }
    void TearDown() override {
        bench.removeAll();
        EXPECT_EQ(sim::openHandleCount(), 0);
    }
    sim::DeviceSpec mouse(sim::PathStyle style = sim::PathStyle::Linux) {
        sim::DeviceSpec s = sim::defaultMouseSpec();
        s.path_style = style;
        // A 50 ms reboot keeps the restart tests short; they wait up to 2 s for the device to
        // return.
        s.firmware.reboot_ms = 50;
        return s;
    }
    // Writes one report and returns the next one read (empty on nothing or error).
    static Bytes exchange(hid_device *h, const Bytes &out, int timeout_ms = 500) {
        // A failed write, a time-out or a failed read all give an empty result, because a negative
        // count is clamped to 0 before the resize. Callers that index the answer with at() then
        // throw, which fails the test.
        if (hid_write(h, out.data(), out.size()) < 0)
            return {};
        Bytes in(64, 0);
        const int n = hid_read_timeout(h, in.data(), in.size(), timeout_ms);
        in.resize(size_t(std::max(n, 0)));
        return in;
    }
};

TEST_F(SimHidapi, ReportFramingFollowsNumberingAndPathStyle) {
    // Each case sets the path style and whether the vendor collection is numbered (report id 10)
    // or not (0). It then checks what hid_write returns for one framing and whether an answer
    // follows. A short numbered Windows-style write still reports 64 bytes, and a numbered
    // Windows-style write led by id 0 fails with -1 and gets no answer.
    struct Case {
        const char *what;
        sim::PathStyle style;
        uint8_t vendor_report_id;
        Bytes written;
        int write_result;
        bool answered;
    } cases[] = {
        {"hidraw numbered", sim::PathStyle::Linux, 10, report({10, 0x56}, 64, false), 64, true},
        {"hidraw numbered, leading 0", sim::PathStyle::Linux, 10, report({10, 0x56}, 65, true), 65,
         true},
        {"hidraw unnumbered", sim::PathStyle::Linux, 0, report({10, 0x56}, 65, true), 65, true},
        {"windows numbered", sim::PathStyle::Windows, 10, report({10, 0x56}, 64, false), 64, true},
        {"windows numbered, short", sim::PathStyle::Windows, 10, report({10, 0x56}, 3, false), 64,
         true},
        {"windows numbered, id 0", sim::PathStyle::Windows, 10, report({10, 0x56}, 65, true), -1,
         false},
        {"windows unnumbered", sim::PathStyle::Windows, 0, report({10, 0x56}, 65, true), 65, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        bench.removeAll();
        sim::DeviceSpec spec = mouse(c.style);
        // Collection 1 of interface 1 is the vendor collection, and it takes the report id of the
        // case.
        spec.interfaces[1].collections[1].report_id = c.vendor_report_id;
        if (!c.vendor_report_id)  // an unnumbered interface has a single collection
            spec.interfaces[1].collections.erase(spec.interfaces[1].collections.begin());
        const sim::DeviceId id = bench.plug(spec);
        const Found f = findPath(0x248A, 0x5B2F, 0xFF00);
        ASSERT_FALSE(f.path.empty());
        EXPECT_EQ(f.interface_number, 1);
        // Only a numbered Windows-style vendor collection is checked for the interface and
        // collection markers in its path.
        if (c.style == sim::PathStyle::Windows && c.vendor_report_id) {
            EXPECT_NE(f.path.find("&mi_01&col02"), std::string::npos) << f.path;
        }
        hid_device *h = hid_open_path(f.path.c_str());
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(hid_write(h, c.written.data(), c.written.size()), c.write_result);
        Bytes in(64, 0);
        // An unanswered case waits only 20 ms, for a read that must come back empty.
        const int n = hid_read_timeout(h, in.data(), in.size(), c.answered ? 500 : 20);
        if (c.answered) {
            ASSERT_EQ(n, 64);
            // Whatever the framing of the write, the answer starts with the report id, the command
            // and a 0 status, never with a leading 0.
            EXPECT_EQ(Bytes(in.begin(), in.begin() + 3), (Bytes{10, 0x56, 0}));
        } else {
            EXPECT_EQ(n, 0);
        }
        // The bench records exactly one write per case, the refused one included, with the bytes
        // as the caller passed them and the path they went to.
        const auto w = bench.writes(id);
        ASSERT_EQ(w.size(), 1u);
        EXPECT_EQ(w[0].bytes, c.written);
        EXPECT_EQ(w[0].path, f.path);
        hid_close(h);
    }
}

TEST_F(SimHidapi, MouseInterfaceIgnoresVendorReportsAndWritesAreRecordedInOrder) {
    // The mouse collection (usage page 0x0001) accepts reports shaped like vendor commands but
    // answers none. The bench still records both, in write order, on interface 0.
    const sim::DeviceId id = bench.plug(mouse());
    const Found m = findPath(0x248A, 0x5B2F, 0x0001);
    ASSERT_FALSE(m.path.empty());
    hid_device *h = hid_open_path(m.path.c_str());
    ASSERT_NE(h, nullptr);
    const Bytes a = report({10, 0x55}, 65, true), b = report({10, 0x56, 1, 2, 3}, 65, true);
    EXPECT_EQ(hid_write(h, a.data(), a.size()), 65);
    EXPECT_EQ(hid_write(h, b.data(), b.size()), 65);
    Bytes in(64);
    EXPECT_EQ(hid_read_timeout(h, in.data(), in.size(), 30), 0);
    const auto w = bench.writes(id);
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(w[0].bytes, a);
    EXPECT_EQ(w[1].bytes, b);
    EXPECT_EQ(w[1].interface_number, 0);
    hid_close(h);
}

TEST_F(SimHidapi, RestartLeavesAndComesBackUnderStoredIdentityWithNewPath) {
    for (auto style : {sim::PathStyle::Linux, sim::PathStyle::Windows}) {
        bench.removeAll();
        const sim::DeviceId id = bench.plug(mouse(style));
        const Found f = findPath(0x248A, 0x5B2F, 0xFF00);
        hid_device *h = hid_open_path(f.path.c_str());
        ASSERT_NE(h, nullptr);
        // The first two commands store vid 0x1A2B and pid 0x0C3D, and the third asks for a
        // restart. Byte 3 of each answer is the status, 0 on success.
        EXPECT_EQ(exchange(h, report({10, 0x51, 0, 0x1A, 0x2B}, 64, false)).at(3), 0);
        EXPECT_EQ(exchange(h, report({10, 0x51, 1, 0x0C, 0x3D}, 64, false)).at(3), 0);
        EXPECT_EQ(exchange(h, report({10, 0x53, 0}, 64, false)).at(3), 0);
        // The old handle fails once the device has left the bus.
        Bytes in(64);
        EXPECT_EQ(hid_read_timeout(h, in.data(), in.size(), 1000), -1);
        EXPECT_NE(std::wstring(hid_error(h)), L"Success");
        hid_close(h);
        // Right after the restart neither the old nor the stored identity is listed, since the 50
        // ms reboot has not ended yet.
        EXPECT_TRUE(findPath(0x248A, 0x5B2F, 0xFF00).path.empty());
        EXPECT_TRUE(findPath(0x1A2B, 0x0C3D, 0xFF00).path.empty());  // still restarting
        ASSERT_TRUE(bench.waitFor([id](sim::Bench &b) { return b.present(id); }, 2000ms));
        const Found back = findPath(0x1A2B, 0x0C3D, 0xFF00);
        ASSERT_FALSE(back.path.empty());
        // In both path styles the device returns under the stored ids at a different path, and its
        // restart counter is 1.
        EXPECT_NE(back.path, f.path);
        EXPECT_EQ(bench.state(id).restarts, 1u);
    }
}

TEST_F(SimHidapi, IdentityFaultsOfARestart) {
    struct Case {
        const char *what;
        // With sticks set, the device ignores the stored identity and keeps 0x248A:0x5B2F; with
        // other set, it comes back as that identity instead.
        bool sticks;
        std::optional<sim::Identity> other;
        uint16_t vid, pid;
    } cases[] = {
        {"identity sticks", true, std::nullopt, 0x248A, 0x5B2F},
        {"comes back as another", false, sim::Identity{0x0BAD, 0x0001, L"X", L"Y", L"Z", 1}, 0x0BAD,
         0x0001},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        bench.removeAll();
        const sim::DeviceId id = bench.plug(mouse());
        bench.setIdentitySticks(id, c.sticks);
        bench.setComesBackAs(id, c.other);
        hid_device *h = hid_open_path(findPath(0x248A, 0x5B2F, 0xFF00).path.c_str());
        ASSERT_NE(h, nullptr);
        // Only the vid is stored here, so a plain restart would show 0x1A2B:0x5B2F. Each case
        // checks that this pair is absent and that its own pair is listed.
        exchange(h, report({10, 0x51, 0, 0x1A, 0x2B}, 64, false));
        exchange(h, report({10, 0x53, 0}, 64, false));
        hid_close(h);
        // Waiting for both a finished restart and presence keeps the listing from running while
        // the device is still away.
        ASSERT_TRUE(bench.waitFor(
            [id](sim::Bench &b) { return b.state(id).restarts == 1 && b.present(id); }, 2000ms));
        EXPECT_FALSE(findPath(c.vid, c.pid, 0xFF00).path.empty());
        EXPECT_TRUE(findPath(0x1A2B, 0x5B2F, 0xFF00).path.empty());
    }
}

TEST_F(SimHidapi, ADeviceThatNeverComesBackStaysAwayUntilPluggedAgain) {
    const sim::DeviceId id = bench.plug(mouse());
    bench.setNeverBack(id, true);
    hid_device *h = hid_open_path(findPath(0x248A, 0x5B2F, 0xFF00).path.c_str());
    ASSERT_NE(h, nullptr);
    // The restart is acknowledged with status 0 before the device leaves the bus.
    EXPECT_EQ(exchange(h, report({10, 0x53, 0}, 64, false)).at(3), 0);  // restart taken
    hid_close(h);
    ASSERT_TRUE(bench.waitFor([id](sim::Bench &b) { return !b.present(id); }, 1000ms));
    // Many times the restart time later it is still away, and never restarted.
    std::this_thread::sleep_for(400ms);
    EXPECT_FALSE(bench.present(id));
    // The counter stays 0, so it counts only completed returns. A listing of all devices then
    // finds no vendor collection at all.
    EXPECT_EQ(bench.state(id).restarts, 0u);
    EXPECT_TRUE(findPath(0, 0, 0xFF00).path.empty());
    // The switch is cleared with the other faults; a new plug brings it back.
    bench.clearFaults(id);
    bench.replug(id);
    EXPECT_FALSE(findPath(0x248A, 0x5B2F, 0xFF00).path.empty());
}

TEST_F(SimHidapi, CommandFaultsOnTheWire) {
    const sim::DeviceId id = bench.plug(mouse());
    const std::string path = findPath(0x248A, 0x5B2F, 0xFF00).path;
    hid_device *h = hid_open_path(path.c_str());
    ASSERT_NE(h, nullptr);
    const Bytes chip = report({10, 0x56}, 64, false);
    Bytes in(64);

    // Each fault affects a single command. After the unanswered exchange times out at 50 ms, the
    // next identical command is answered, with its command byte at index 1.
    bench.addFault(id, sim::Fault::noReply(0x56));
    EXPECT_TRUE(exchange(h, chip, 50).empty());
    EXPECT_EQ(exchange(h, chip).at(1), 0x56);

    bench.addFault(id, sim::Fault::delay(0x56, 60));
    ASSERT_EQ(hid_write(h, chip.data(), chip.size()), 64);
    // With the answer delayed by 60 ms, a read with no wait finds nothing yet, while a longer read
    // gets it.
    EXPECT_EQ(hid_read_timeout(h, in.data(), in.size(), 0), 0);
    EXPECT_EQ(hid_read_timeout(h, in.data(), in.size(), 2000), 64);

    // staleFirst puts another answer in front of the real one, so two reads are needed to reach
    // the 0x56 answer.
    bench.addFault(id, sim::Fault::staleFirst(0x56));
    ASSERT_EQ(hid_write(h, chip.data(), chip.size()), 64);
    ASSERT_EQ(hid_read_timeout(h, in.data(), in.size(), 500), 64);
    EXPECT_NE(in[1], 0x56);
    ASSERT_EQ(hid_read_timeout(h, in.data(), in.size(), 500), 64);
    EXPECT_EQ(in[1], 0x56);

    // Unplugged after the write: the reader gets an error, not a time-out.
    bench.addFault(id, sim::Fault::readError(0x56));
    // readError lets the write through and then removes the device, so the read fails with -1 and
    // the device is no longer listed.
    ASSERT_EQ(hid_write(h, chip.data(), chip.size()), 64);
    EXPECT_EQ(hid_read_timeout(h, in.data(), in.size(), 500), -1);
    EXPECT_TRUE(findPath(0x248A, 0x5B2F, 0xFF00).path.empty());
    hid_close(h);

    // Unplugged during the write.
    bench.replug(id);
    h = hid_open_path(findPath(0x248A, 0x5B2F, 0xFF00).path.c_str());
    ASSERT_NE(h, nullptr);
    bench.addFault(id, sim::Fault::writeError(0x56));
    EXPECT_EQ(hid_write(h, chip.data(), chip.size()), -1);
    EXPECT_EQ(hid_write(h, chip.data(), chip.size()), -1);
    EXPECT_FALSE(bench.present(id));
    hid_close(h);
}

TEST_F(SimHidapi, StreamAt8kHzDeliversEveryReportInOrder) {
    sim::DeviceSpec spec = mouse();
    spec.input_buffer = 4096;  // room for scheduling hiccups of the reading thread
    const sim::DeviceId id = bench.plug(spec);
    hid_device *h = hid_open_path(findPath(0x248A, 0x5B2F, 0x0001).path.c_str());
    ASSERT_NE(h, nullptr);
    // Reports stream from the mouse collection at 8000 per second, so 4000 reads cover half a
    // second.
    bench.startStream(id, 8000, 0, 0);
    const uint32_t count = 4000;  // half a second of reports
    uint32_t first = 0, expected = 0;
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t in[64];
        ASSERT_EQ(hid_read_timeout(h, in, sizeof in, 1000), 8);  // unnumbered 8-byte reports
        // Each report starts with a 32-bit little-endian sequence number. The first value read is
        // taken as the start, and each later report must be exactly one more, so a gap, repeat or
        // reordering fails at the first report concerned.
        const uint32_t seq = uint32_t(in[0] | in[1] << 8 | in[2] << 16 | uint32_t(in[3]) << 24);
        if (i == 0)
            first = expected = seq;
        ASSERT_EQ(seq, expected) << "after " << (expected - first) << " reports";
        ++expected;
    }
    bench.stopStream(id);
    // Besides the order the reader saw, the bench itself must report no dropped input.
    EXPECT_EQ(bench.droppedInputs(id), 0u);
    hid_close(h);
}

TEST_F(SimHidapi, ReceiveThreadReadsWhileAnotherThreadWrites) {
    bench.plug(mouse());
    hid_device *h = hid_open_path(findPath(0x248A, 0x5B2F, 0xFF00).path.c_str());
    ASSERT_NE(h, nullptr);
    const int sends = 300;
    // answers is written by the reader thread and read by the writer, hence atomic; done tells the
    // reader that no more writes will come.
    std::atomic<int> answers{0};
    std::atomic<bool> done{false};
    std::thread reader([&] {
        uint8_t in[64];
        // The reader polls with a 1 ms time-out and counts only 64-byte answers to the 0x55
        // command. It stops on a read error, or once writing is done and either all answers have
        // arrived or a read times out.
        while (!done || answers < sends) {
            const int n = hid_read_timeout(h, in, sizeof in, 1);
            if (n == 64 && in[1] == 0x55)
                ++answers;
            if (n < 0 || (done && n == 0))
                break;
        }
    });
    // Like a host's receive thread: the writer waits for each answer before
    // the next command (a device buffers only so many input reports).
    const Bytes connect = report({10, 0x55}, 64, false);
    for (int i = 0; i < sends; ++i) {
        ASSERT_EQ(hid_write(h, connect.data(), connect.size()), 64);
        // waitFor serves only as a bounded poll here, and its bench argument is ignored. The
        // writer blocks until answer i has been counted, so at most one command is ever
        // outstanding.
        ASSERT_TRUE(bench.waitFor([&](sim::Bench &) { return answers > i; }, 1000ms)) << i;
    }
    done = true;
    reader.join();
    // The final count must equal sends: no answer was lost or counted twice while both threads
    // used the same handle.
    EXPECT_EQ(answers, sends);
    hid_close(h);
}

}  // namespace
