// The production line's pace: the device-set page in automatic mode against
// emulated devices that restart in a fixed time. Each iteration plugs one
// device and times it from the plug to the verdict on the page, beside what
// the sequence itself prescribes for that device:
//   the poll for a new device (0.1 s; a plug lands on average half-way),
//   the pause after it was found (0.2 s),
//   the wait for the restarted device (0.2 s polls until it is back),
//   the drain before the carrier test (0.05 s) and the pause (0.2 s),
//   and the reply time-out of the mouse interface that the search and the
//   reconnection each try first (2 x 0.1 s).
// Counters: ratio (measured / prescribed, the sequence's overhead) with its
// spread over the iterations.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <hidapi/hidapi.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <numeric>
#include <thread>
#include <vector>

#include "core/gol.h"
#include "pages/usb_device_set_dlg.h"
#include "private_lock_folder.h"
#include "sim_control.h"

namespace {

using Clock = std::chrono::steady_clock;

double prescribedSeconds(int reboot_ms, int leave_delay_ms) {
    const double detect = UsbDeviceTestCtrl::kNewDevicePoll / 2;
    const double restart_polls =
        std::ceil((reboot_ms + leave_delay_ms) / (UsbDeviceTestCtrl::kRestartPoll * 1000.0));
    const double reply_timeouts = 2 * 0.1;
    return detect + UsbDeviceTestCtrl::kFoundPause +
           restart_polls * UsbDeviceTestCtrl::kRestartPoll +
           UsbDeviceTestCtrl::kDrainBeforeCarrier + UsbDeviceTestCtrl::kReconnectWait +
           reply_timeouts;
}

bool waitUntil(const std::function<bool()> &done, int timeout_ms) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (Clock::now() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

void BM_AutoModePlugToVerdict(benchmark::State &state) {
    const int reboot_ms = int(state.range(0));
    sim::Bench &bench = sim::hidapiBench();
    hid_init();
    bench.removeAll();
    PrivateLockFolder locks;
    QTemporaryDir here;
    const QString old_dir = QDir::currentPath();
    QDir::setCurrent(here.path());
    gol::init();
    gol::init_load();
    gol::loadDatas();
    gol::face_cfg->setConfig({{"usb_ds_en", true},
                              {"usb_ds_vid", 0x248A},
                              {"usb_ds_pid", 0x5B2F},
                              {"usb_ds_auto_en", true}});
    auto page = std::make_unique<UsbDeviceSetDlg>();
    page->initFaceConfig();
    page->initFaceView(true);
    QSignalSpy verdicts(page.get(), &UsbDeviceSetDlg::testOveredHandled);
    page->findChild<QPushButton *>(QStringLiteral("start_btn"))->click();

    sim::DeviceSpec spec = sim::defaultMouseSpec();
    spec.path_style = sim::PathStyle::Linux;
    spec.firmware.reboot_ms = reboot_ms;
    const double prescribed = prescribedSeconds(reboot_ms, spec.firmware.leave_delay_ms);
    std::vector<double> ratios;
    int failures = 0;

    for (auto _ : state) {
        const int before = verdicts.count();
        const auto t0 = Clock::now();
        const sim::DeviceId id = bench.plug(spec);
        if (!waitUntil([&] { return verdicts.count() > before; }, 20000)) {
            state.SkipWithError("no verdict");
            break;
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        state.SetIterationTime(seconds);
        ratios.push_back(seconds / prescribed);
        if (!(verdicts.last().at(0).toInt() & UsbDeviceTestCtrl::kSuccess))
            ++failures;
        // Removed, and seen removed, before the next one comes.
        bench.unplug(id);
        waitUntil([] { return false; }, 250);
    }
    page->findChild<QPushButton *>(QStringLiteral("start_btn"))->click();
    page.reset();
    bench.removeAll();
    QDir::setCurrent(old_dir);

    if (!ratios.empty()) {
        const double mean = std::accumulate(ratios.begin(), ratios.end(), 0.0) / ratios.size();
        double var = 0;
        for (double r : ratios)
            var += (r - mean) * (r - mean);
        state.counters["prescribed_s"] = prescribed;
        state.counters["ratio_mean"] = mean;
        state.counters["ratio_sd"] = std::sqrt(var / ratios.size());
        state.counters["ratio_min"] = *std::min_element(ratios.begin(), ratios.end());
        state.counters["ratio_max"] = *std::max_element(ratios.begin(), ratios.end());
        state.counters["failures"] = failures;
    }
}

BENCHMARK(BM_AutoModePlugToVerdict)
    ->Arg(300)
    ->Arg(1000)
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
    // The page needs a widget application; nothing is shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
