// The transfer page while a mouse streams input reports at 1 kHz and 8 kHz
// for ten seconds each, with logging to files on: reports written to the log
// file against reports the device sent, the window thread's longest stall
// (a 5 ms timer heartbeat, with the CPU time the window thread itself spent in
// it and at most between two beats) and the process's CPU time per second.
// Usage: trans_stream_bench [seconds per rate]   (offscreen by default)
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <hidapi/hidapi.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "core/gol.h"
#include "pages/trans_dlg.h"
#include "platform/occupancy_lock.h"
#include "shell/child_face_ctrl.h"
#include "shell/main_window.h"
#include "sim_control.h"
#include "standalone_page.h"

namespace {

double cpuSeconds(clockid_t clock = CLOCK_PROCESS_CPUTIME_ID) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

struct Result {
    uint64_t sent = 0;
    uint64_t logged = 0;
    uint64_t gaps = 0;
    uint64_t dropped = 0;
    double stall_ms = 0;
    double stall_busy_ms = 0;  // the window thread's own CPU time in its longest stall
    double busy_ms = 0;        // the most CPU time the window thread spent between two beats
    double cpu_per_s = 0;
};

Result run(TransDialog *page, const QString &log_dir, double rate, int seconds) {
    sim::Bench &bench = sim::hidapiBench();
    bench.removeAll();
    sim::DeviceSpec spec = sim::defaultMouseSpec();
    const sim::DeviceId id = bench.plug(spec);
    page->refreshDeviceList();
    page->clickOpenButton();
    Result r;
    if (!page->isOpen()) {
        std::fprintf(stderr, "could not open the device\n");
        return r;
    }
    QElapsedTimer beat;
    beat.start();
    qint64 last = 0;
    qint64 longest = 0;
    // A stall is either the window thread's own work or the machine not
    // running it (other load); its CPU time between two beats tells them apart.
    double last_cpu = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    QTimer heartbeat;
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        const qint64 now = beat.nsecsElapsed();
        const double cpu = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        const double busy = (cpu - last_cpu) * 1000;
        if (now - last > longest) {
            longest = now - last;
            r.stall_busy_ms = busy;
        }
        r.busy_ms = std::max(r.busy_ms, busy);
        last = now;
        last_cpu = cpu;
    });
    heartbeat.start(5);
    const double cpu0 = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    bench.startStream(id, rate, 0, 0);
    waitEvents(seconds * 1000);
    bench.stopStream(id);
    const double streamed = wall.nsecsElapsed() / 1e9;
    const double cpu = cpuSeconds() - cpu0;
    waitEvents(300);  // the last reports reach the page
    heartbeat.stop();
    page->clickOpenButton();
    r.stall_ms = double(longest) / 1e6 - 5.0;
    r.cpu_per_s = cpu / streamed;
    r.dropped = bench.droppedInputs(id);

    // Count the logged reports and check their sequence numbers.
    int64_t expect = -1;
    uint64_t max_seq = 0;
    for (const QString &name : QDir(log_dir).entryList(QDir::Files, QDir::Name)) {
        QFile f(QDir(log_dir).filePath(name));
        if (!f.open(QIODevice::ReadOnly)) {
            continue;
        }
        bool data_next = false;
        while (!f.atEnd()) {
            const QByteArray line = f.readLine().trimmed();
            if (line.endsWith("# Receive")) {
                data_next = true;
                continue;
            }
            if (!data_next) {
                continue;
            }
            data_next = false;
            const QList<QByteArray> bytes = line.split(' ');
            if (bytes.size() < 4) {
                continue;
            }
            uint64_t seq = 0;
            for (int b = 3; b >= 0; --b) {
                seq = seq << 8 | bytes[b].toUInt(nullptr, 16);
            }
            ++r.logged;
            if (expect >= 0 && int64_t(seq) != expect) {
                ++r.gaps;
            }
            expect = int64_t(seq) + 1;
            max_seq = std::max(max_seq, seq);
        }
        f.remove();
    }
    r.sent = r.logged ? max_seq + 1 : 0;
    bench.removeAll();
    return r;
}

}  // namespace

int main(int argc, char *argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    QApplication app(argc, argv);
    StandalonePage sp(app, R"({"language": 1, "usb_tr_vid": 9354, "usb_tr_interface": 0,
                           "usb_tr_ck_connect": false, "usb_tr_log_save": true})");
    TransDialog *page = sp.page;
    QTemporaryDir &here = sp.here;
    if (page == nullptr) {
        std::fprintf(stderr, "the page was not built\n");
        return 1;
    }
    const QString log_dir = QDir(here.path()).filePath(QStringLiteral("log"));
    std::printf("%8s %10s %10s %8s %10s %14s %14s %14s %12s\n", "rate", "sent", "logged", "gaps",
                "dropped", "stall_ms(max)", "its_cpu_ms", "busy_ms(max)", "cpu_s/s");
    for (double rate : {1000.0, 8000.0}) {
        const Result r = run(page, log_dir, rate, seconds);
        std::printf("%8.0f %10llu %10llu %8llu %10llu %14.1f %14.1f %14.1f %12.3f\n", rate,
                    (unsigned long long)r.sent, (unsigned long long)r.logged,
                    (unsigned long long)r.gaps, (unsigned long long)r.dropped, r.stall_ms,
                    r.stall_busy_ms, r.busy_ms, r.cpu_per_s);
    }
    sp.window->close();
    return 0;
}
