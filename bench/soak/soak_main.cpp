// Soak of the automatic mode: the device-set page (or the test tool) runs
// headless over the emulator's in-process hidapi while emulated devices are
// plugged one after another, as on a production line, a share of them with a
// random fault. Every verdict is compared with the one the device's fault
// must bring; the process's resident memory, open descriptors and threads
// are taken at the first, the middle and the last device.
//
//   QT_QPA_PLATFORM=offscreen nice -n 10 build/bench/qv_soak --devices 1000
//   build/bench/qv_soak --tool tessaro --devices 300 --seed 7
//
// Options: --tool page|tessaro (page), --devices N (1000), --seed S (fixed
// default, printed; the same seed replays the same faults in the same
// order), --fault-rate R (0.1), --restart-ms MS (60: how long an emulated
// device is away when it restarts), --hang-s S (30: no verdict within that
// time is a hang), --only "<fault>" (every faulty device gets that fault;
// the names are those of the table).
//
// The faults (each on one command of the sequence, or on the restart):
//   no reply, wrong status (refused every time), unplug during a write or
//   between the write and its answer, unplug while the device is away
//   restarting, an identity that does not take effect (the old one stays,
//   or the product comes back with more behind it), a device that never
//   comes back: the device must fail.
//   One stale reply before the right one: the page's command executor
//   runs the identity writes with retries (a refused answer is drained
//   with whatever came behind it, and the write is sent again), so a stale
//   reply there must not fail the device; the restart and the carrier
//   commands are sent once, and a stale reply before them fails it. The
//   test tool sends every command once and takes the first report as the
//   answer: a stale reply fails the device wherever it comes.
//   Unplugged while the tool connects to it or reads what it is: the page
//   tests a device it found whatever its information reads brought, so
//   the device fails; the test tool does not set a device whose
//   information could not be read, and no tool judges a device that never
//   answered the connect command: no verdict at all, while the tool goes
//   on searching (watched for 2 s after the device vanished).
//   No fault: the device must pass.
// Goals (exit status 1 when one is missed): no wrong verdict, no hang, and
// flat use: at the middle and the last device no more descriptors or
// threads than at the first, and resident memory of the last device no more
// than 2 MiB above the middle one (4 KiB a device over 500 devices).
#include <QApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "soak.h"

namespace {

using Clock = std::chrono::steady_clock;
using soak::FaultType;

constexpr long kRssGrowthGoalKib = 2048;
constexpr int kSettleMs = 300;  // after an unplug, for the tool to see it gone
// How long a device that must get no verdict is watched after it vanished.
constexpr auto kQuietAfterLoss = std::chrono::seconds(2);

const char *verdictName(soak::Verdict v) {
    return v == soak::Verdict::Pass ? "pass" : v == soak::Verdict::Fail ? "fail" : "no verdict";
}

struct Options {
    std::string tool = "page";
    int devices = 1000;
    uint64_t seed = 20261215;
    double fault_rate = 0.1;
    int restart_ms = 60;
    int hang_s = 30;
    FaultType only = FaultType::None;
};

struct Usage {
    int device = 0;
    long rss_kib = 0;
    int fds = 0;
    int threads = 0;
    int sim_handles = 0;
};

Usage usageNow(int device) {
    Usage u;
    u.device = device;
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            u.rss_kib = std::atol(line.c_str() + 6);
        else if (line.rfind("Threads:", 0) == 0)
            u.threads = std::atoi(line.c_str() + 8);
    }
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator("/proc/self/fd", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        ++u.fds;
    u.sim_handles = sim::openHandleCount();
    return u;
}

struct Tally {
    int devices = 0;
    int wrong = 0;
    int hangs = 0;
};

FaultType faultNamed(const std::string &name) {
    for (int k = 1; k < soak::kFaultTypes; ++k)
        if (name == soak::faultName(FaultType(k)))
            return FaultType(k);
    std::fprintf(stderr, "no fault named \"%s\"\n", name.c_str());
    std::exit(2);
}

bool parse(int argc, char **argv, Options *o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const char *v = i + 1 < argc ? argv[i + 1] : nullptr;
        if (!v)
            return false;
        if (a == "--tool")
            o->tool = v;
        else if (a == "--devices")
            o->devices = std::atoi(v);
        else if (a == "--seed")
            o->seed = std::strtoull(v, nullptr, 10);
        else if (a == "--fault-rate")
            o->fault_rate = std::atof(v);
        else if (a == "--restart-ms")
            o->restart_ms = std::atoi(v);
        else if (a == "--hang-s")
            o->hang_s = std::atoi(v);
        else if (a == "--only")
            o->only = faultNamed(v);
        else
            return false;
        ++i;
    }
    return (o->tool == "page" || o->tool == "tessaro") && o->devices > 0 && o->hang_s > 0 &&
           o->fault_rate >= 0 && o->fault_rate <= 1 && o->restart_ms >= 0;
}

std::string tail(const std::string &s, size_t n) {
    return s.size() <= n ? s : "..." + s.substr(s.size() - n);
}

}  // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Options opt;
    if (!parse(argc, argv, &opt)) {
        std::fprintf(stderr,
                     "usage: qv_soak [--tool page|tessaro] [--devices N] [--seed S] "
                     "[--fault-rate R] [--restart-ms MS] [--hang-s S] [--only FAULT]\n");
        return 2;
    }
    std::printf(
        "soak: tool %s, %d devices, seed %llu, fault rate %.2f, restart %d ms, hang "
        "bound %d s\n",
        opt.tool.c_str(), opt.devices, static_cast<unsigned long long>(opt.seed), opt.fault_rate,
        opt.restart_ms, opt.hang_s);
    std::fflush(stdout);

    sim::Bench &bench = sim::hidapiBench();
    bench.removeAll();
    const soak::LineSettings line = soak::lineSettings();
    std::unique_ptr<soak::Tool> tool =
        opt.tool == "page" ? soak::makePageTool(line) : soak::makeTessaroTool(line);
    if (!tool->start()) {
        std::fprintf(stderr, "the automatic mode did not start\n");
        return 2;
    }

    std::mt19937_64 rng(opt.seed);
    std::map<FaultType, Tally> tally;
    std::vector<Usage> samples;
    int pulls_missed = 0;
    int extra_verdicts = 0;
    const int middle = (opt.devices + 1) / 2;
    const auto soak_start = Clock::now();

    for (int n = 1; n <= opt.devices; ++n) {
        const soak::Plan plan = soak::drawPlan(rng, opt.fault_rate, opt.only);
        const int before = tool->verdicts();
        const sim::DeviceId id = bench.plug(soak::deviceFor(plan, opt.restart_ms));
        soak::applyPlan(bench, id, plan, line);

        soak::Verdict must = soak::expectedVerdict(plan, *tool);
        bool pulled = false;
        std::optional<Clock::time_point> gone_since;
        const auto t0 = Clock::now();
        while (tool->verdicts() == before && Clock::now() - t0 < std::chrono::seconds(opt.hang_s)) {
            tool->run(2);
            if (plan.type == FaultType::UnplugInRestart && !pulled &&
                soak::restartSent(bench, id) && !bench.present(id)) {
                bench.unplug(id);
                pulled = true;
                // Back already (it restarted) before the pull: no fault after all.
                if (bench.state(id).restarts > 0) {
                    ++pulls_missed;
                    must = soak::Verdict::Pass;
                }
            }
            // A device the tool must not judge: gone, and nothing came for a while.
            if (must == soak::Verdict::None) {
                if (!gone_since && !bench.present(id))
                    gone_since = Clock::now();
                if (gone_since && Clock::now() - *gone_since > kQuietAfterLoss)
                    break;
            }
        }
        const bool got_verdict = tool->verdicts() > before;
        const soak::Verdict got = !got_verdict         ? soak::Verdict::None
                                  : tool->lastPassed() ? soak::Verdict::Pass
                                                       : soak::Verdict::Fail;
        const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        const std::string log = tool->log();
        bench.unplug(id);
        if (plan.type == FaultType::UnplugInRestart && !pulled && must != soak::Verdict::Pass) {
            ++pulls_missed;  // it never left the bus while the soak looked
            must = soak::Verdict::Pass;
        }

        Tally &t = tally[plan.type];
        ++t.devices;
        if (!got_verdict && !(must == soak::Verdict::None && gone_since)) {
            ++t.hangs;
            std::printf("HANG device %d (%s): no verdict in %d s\n--- log ---\n%s\n-----------\n",
                        n, plan.describe().c_str(), opt.hang_s, tail(log, 3000).c_str());
            std::fflush(stdout);
            if (!tool->stop()) {
                std::printf("the tool did not stop after the hang; soak ends\n");
                return 1;
            }
            bench.removeAll();
            if (!tool->start()) {
                std::printf("the automatic mode did not start again; soak ends\n");
                return 1;
            }
        } else {
            tool->run(kSettleMs);
            const int extra = tool->verdicts() - before - (got_verdict ? 1 : 0);
            if (got != must || extra > 0) {
                ++t.wrong;
                extra_verdicts += std::max(extra, 0);
                std::printf(
                    "WRONG device %d (%s): %s, must be %s%s (%.1f s)\n--- log ---\n%s\n"
                    "-----------\n",
                    n, plan.describe().c_str(), verdictName(got), verdictName(must),
                    extra > 0 ? "; and verdicts after it was unplugged" : "", seconds,
                    tail(log, 3000).c_str());
                std::fflush(stdout);
            }
        }
        // What the emulator keeps of a device (written reports) is not the
        // tool's: it goes with the device.
        bench.removeAll();

        if (n == 1 || n == middle || n == opt.devices)
            samples.push_back(usageNow(n));
        if (n % 50 == 0) {
            const Usage u = usageNow(n);
            std::fprintf(stderr, "device %d: %.0f s, rss %ld KiB, fds %d, threads %d\n", n,
                         std::chrono::duration<double>(Clock::now() - soak_start).count(),
                         u.rss_kib, u.fds, u.threads);
        }
    }
    tool->stop();
    const double total_s = std::chrono::duration<double>(Clock::now() - soak_start).count();

    Tally all;
    std::printf("\n%-20s %8s %8s %6s\n", "fault", "devices", "wrong", "hangs");
    for (int k = 0; k < soak::kFaultTypes; ++k) {
        const Tally &t = tally[FaultType(k)];
        std::printf("%-20s %8d %8d %6d\n", soak::faultName(FaultType(k)), t.devices, t.wrong,
                    t.hangs);
        all.devices += t.devices;
        all.wrong += t.wrong;
        all.hangs += t.hangs;
    }
    std::printf("%-20s %8d %8d %6d\n", "all", all.devices, all.wrong, all.hangs);
    if (pulls_missed)
        std::printf("(%d pulls during the restart came too late and count as no fault)\n",
                    pulls_missed);
    if (extra_verdicts)
        std::printf("(%d verdicts came after the device was unplugged)\n", extra_verdicts);

    std::printf("\n%8s %10s %6s %8s %12s\n", "device", "rss KiB", "fds", "threads", "sim handles");
    for (const Usage &u : samples)
        std::printf("%8d %10ld %6d %8d %12d\n", u.device, u.rss_kib, u.fds, u.threads,
                    u.sim_handles);
    std::printf("\n%s: %d devices in %.0f s (%.2f s a device)\n", tool->name(), all.devices,
                total_s, total_s / all.devices);

    bool ok = all.wrong == 0 && all.hangs == 0;
    std::printf("wrong verdicts %d (goal 0), hangs %d (goal 0)\n", all.wrong, all.hangs);
    if (samples.size() >= 2) {
        const Usage &first = samples.front();
        const Usage &mid = samples[samples.size() / 2];
        const Usage &last = samples.back();
        const long growth = last.rss_kib - mid.rss_kib;
        const bool flat = growth <= kRssGrowthGoalKib && mid.fds <= first.fds &&
                          last.fds <= first.fds && mid.threads <= first.threads &&
                          last.threads <= first.threads;
        std::printf(
            "resident memory %+ld KiB from device %d to %d (goal <= %ld), fds %d/%d/%d, "
            "threads %d/%d/%d: %s\n",
            growth, mid.device, last.device, kRssGrowthGoalKib, first.fds, mid.fds, last.fds,
            first.threads, mid.threads, last.threads, flat ? "flat" : "NOT flat");
        ok = ok && flat;
    }
    return ok ? 0 : 1;
}
