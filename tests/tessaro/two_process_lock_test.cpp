// Quorvix and the test tool, each as its own process, open one emulated
// device over and over (the real hidapi-hidraw over the testbed's
// /dev/hidraw nodes, which every child of this process sees). Each records
// when it held the device; no two holds may overlap, and when one of them
// is killed while it holds the device, the other gets it soon after.
//
// QV_LOCK_ROUNDS sets the rounds (default 4), each about two seconds.
#include <gtest/gtest.h>
#include <hidapi/hidapi.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "private_lock_folder.h"
#include "umockdev_testbed.h"
#include "usb_hid.h"

extern char **environ;

namespace {

constexpr uint16_t kVid = 0x248A;
constexpr uint16_t kPid = 0x5B2F;

uint64_t monotonicNs() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000ULL + static_cast<uint64_t>(ts.tv_nsec);
}

struct Hold {
    uint64_t from = 0, to = 0;
    bool open_end = false;  // acquired, never released: killed while holding
};

struct Record {
    std::vector<Hold> holds;
    uint64_t refusals = 0;
};

Record readRecord(const std::string &file) {
    Record r;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        char what = 0;
        uint64_t ns = 0;
        if (!(words >> what >> ns))
            continue;  // a line cut by the kill
        if (what == 'A') {
            r.holds.push_back({ns, 0, true});
            words >> r.refusals;
        } else if (what == 'R' && !r.holds.empty() && r.holds.back().open_end) {
            r.holds.back().to = ns;
            r.holds.back().open_end = false;
        }
    }
    return r;
}

class Contender {
public:
    Contender(const std::string &program, const std::string &locks, const std::string &record)
        : record_(record) {
        char vid[16], pid[16];
        std::snprintf(vid, sizeof vid, "0x%04X", kVid);
        std::snprintf(pid, sizeof pid, "0x%04X", kPid);
        std::vector<std::string> args = {LOCK_CONTENDER, program, vid, pid, "1", locks, record};
        std::vector<char *> argv;
        for (auto &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, LOCK_CONTENDER, nullptr, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
    }
    ~Contender() { kill(); }
    bool started() const { return pid_ > 0; }
    // True when the process was still running (not ended by itself).
    bool kill() {
        if (pid_ <= 0)
            return false;
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }
    Record record() const { return readRecord(record_); }

private:
    std::string record_;
    pid_t pid_ = -1;
};

// Waits up to wait_ms for the record to show a hold (that began after
// `after` and is still open, when asked for); returns whether it did.
bool waitForHold(const Contender &c, uint64_t after, bool still_holding, int wait_ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    while (std::chrono::steady_clock::now() < end) {
        const Record r = c.record();
        if (!r.holds.empty() && r.holds.back().from > after &&
            (!still_holding || r.holds.back().open_end))
            return true;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
}

TEST(TwoProcesses, NeverHoldOneDeviceAtOnceAndAKilledHolderFreesIt) {
    sim::UmockdevTestbed testbed;
    ASSERT_TRUE(testbed.ok()) << "run under umockdev-wrapper";
    sim::DeviceSpec spec = sim::defaultMouseSpec();
    spec.firmware.active.vendor_id = kVid;
    spec.firmware.active.product_id = kPid;
    spec.firmware.stored = spec.firmware.factory = spec.firmware.active;
    testbed.bench().plug(spec);
    testbed.sync();

    PrivateLockFolder folder;
    const char *rounds_env = std::getenv("QV_LOCK_ROUNDS");
    const int rounds = rounds_env && *rounds_env ? std::atoi(rounds_env) : 4;
    std::vector<Hold> all[2];
    uint64_t opens[2] = {0, 0}, refusals[2] = {0, 0};
    int killed_holding = 0;
    std::vector<double> takeover_ms;
    const char *programs[2] = {"quorvix", "tessaro"};
    for (int round = 0; round < rounds; ++round) {
        std::string files[2];
        for (int p = 0; p < 2; ++p)
            files[p] = folder.root() + "/" + programs[p] + "-" + std::to_string(round);
        Contender c0(programs[0], folder.locks(), files[0]);
        Contender c1(programs[1], folder.locks(), files[1]);
        ASSERT_TRUE(c0.started() && c1.started());
        Contender *both[2] = {&c0, &c1};
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));

        // Kill one of them, alternately, while it holds the device.
        const int victim = round % 2, survivor = 1 - victim;
        ASSERT_TRUE(waitForHold(*both[victim], 0, true, 5000))
            << programs[victim] << " never held the device in round " << round;
        ASSERT_TRUE(both[victim]->kill()) << programs[victim] << " ended by itself";
        const uint64_t dead = monotonicNs();
        const bool took = waitForHold(*both[survivor], dead, false, 2000);
        const Record after = both[survivor]->record();
        ASSERT_TRUE(both[survivor]->kill()) << programs[survivor] << " ended by itself";
        ASSERT_TRUE(took) << programs[survivor] << " never got the device after "
                          << programs[victim] << " was killed (round " << round << ")";
        for (const Hold &h : after.holds)
            if (h.from > dead) {
                takeover_ms.push_back(static_cast<double>(h.from - dead) / 1e6);
                break;
            }

        for (int p = 0; p < 2; ++p) {
            Record r = both[p]->record();
            ASSERT_FALSE(r.holds.empty()) << programs[p] << " never held the device";
            // A hold still open at the end was cut by a kill: it lasted at
            // most until the kill was reaped.
            for (Hold &h : r.holds)
                if (h.open_end) {
                    h.to = p == victim ? dead : monotonicNs();
                    killed_holding += p == victim ? 1 : 0;
                }
            opens[p] += r.holds.size();
            refusals[p] += r.refusals;
            all[p].insert(all[p].end(), r.holds.begin(), r.holds.end());
        }
    }

    // No hold of one overlaps a hold of the other.
    std::vector<std::pair<Hold, int>> merged;
    for (int p = 0; p < 2; ++p)
        for (const Hold &h : all[p])
            merged.push_back({h, p});
    std::sort(merged.begin(), merged.end(),
              [](const auto &a, const auto &b) { return a.first.from < b.first.from; });
    for (size_t i = 1; i < merged.size(); ++i)
        ASSERT_LE(merged[i - 1].first.to, merged[i].first.from)
            << programs[merged[i - 1].second] << " still held the device when "
            << programs[merged[i].second] << " opened it";
    // Both really contended: each was refused while the other held it.
    EXPECT_GT(refusals[0], 0u);
    EXPECT_GT(refusals[1], 0u);
    EXPECT_GT(killed_holding, 0) << "no kill fell while the victim held the device";

    // Free again for a third holder once both are gone.
    UsbHidDevice handle;
    hid_device_info *all_devices = hid_enumerate(kVid, kPid);
    std::string path;
    for (const hid_device_info *d = all_devices; d; d = d->next)
        if (d->interface_number == 1)
            path = d->path;
    hid_free_enumeration(all_devices);
    ASSERT_FALSE(path.empty());
    EXPECT_TRUE(handle.open(path));

    const double worst =
        takeover_ms.empty() ? 0 : *std::max_element(takeover_ms.begin(), takeover_ms.end());
    std::printf(
        "[lock] %d rounds: quorvix held %llu times (refused %llu), tessaro %llu times "
        "(refused %llu); %zu holds, none overlapping; %d kills while holding; the "
        "survivor took the device within %.2f ms at worst\n",
        rounds, static_cast<unsigned long long>(opens[0]),
        static_cast<unsigned long long>(refusals[0]), static_cast<unsigned long long>(opens[1]),
        static_cast<unsigned long long>(refusals[1]), merged.size(), killed_holding, worst);
}

}  // namespace
