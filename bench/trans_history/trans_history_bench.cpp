// The transfer page with a large send history:
// - a fill of the history table once the stored history was set (as after
//   opening a settings file): the window thread's longest step in it, and
//   the time until the rows show;
// - the history's rows built into memory the program has not used before
//   (as at start);
// - one send that adds a new entry, one send of bytes already in the
//   history (the entry moves to the end), deleting 1000 rows;
// - the resident memory after the fill.
// Each case runs in a process of its own, so the memory figures do not mix.
// In a mixed history every tenth entry is 20 bytes long (two lines), so
// those rows get heights of their own.
// Usage: trans_history_bench                         (all cases, offscreen)
//        trans_history_bench ENTRIES BYTES [MIXED]   (one case)
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/face_config_ctrl.h"
#include "core/gol.h"
#include "in_text_edit.h"
#include "pages/history_model.h"
#include "pages/trans_dlg.h"
#include "sim_control.h"
#include "standalone_page.h"

namespace {

// The editor tells the page only of typed changes: type the bytes.
void typeBytes(TransDialog *page, const std::vector<long long> &values) {
    QString hex;
    for (long long v : values) {
        hex += QStringLiteral("%1").arg(v, 2, 16, QLatin1Char('0'));
    }
    page->sendEdit()->setFocus();
    page->sendEdit()->clear();
    QTest::keyClicks(page->sendEdit(), hex);
}

// Ten ranges of a hundred rows, spread over the table.
QItemSelection spreadRanges(const TransDialog *page, int rows) {
    QItemSelection ranges;
    const HistoryModel *m = page->historyModel();
    const int step = rows / 10;
    for (int i = 0; i < 10; ++i) {
        ranges.select(m->index(i * step, 0), m->index(i * step + 99, 1));
    }
    return ranges;
}

long residentKiB() {
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLong() * 4 : -1;
}

// Settings text with a history of `entries` sequences of `bytes` bytes (20
// for every tenth when mixed), all different, under increasing time keys.
QByteArray settingsText(int entries, int bytes, bool mixed) {
    std::string text = R"({"language": 1, "usb_tr_vid": 9354, "usb_tr_interface": 0,
"usb_tr_ck_connect": false, "usb_tr_log_save": false, "usb_tr_tidx": 1,
"usb_tr_tx_history": {)";
    text.reserve(size_t(entries) * size_t(bytes * 4 + 40));
    char key[64];
    for (int i = 0; i < entries; ++i) {
        const int ms = i % 1000;
        const int s = (i / 1000) % 60;
        const int m = (i / 60000) % 60;
        const int h = (i / 3600000) % 24;
        std::snprintf(key, sizeof key, "%s\"26-01-%02d %02d:%02d:%02d.%03d\": [", i ? ", " : "",
                      1 + i / 86400000, h, m, s, ms);
        text += key;
        const int size = mixed && i % 10 == 0 ? 20 : bytes;
        for (int b = 0; b < size; ++b) {
            // The first four bytes number the entry, so no two are alike.
            const int v = b < 4 ? (i >> (8 * b)) & 0xFF : (b * 7) & 0xFF;
            text += std::to_string(v);
            if (b + 1 < size) {
                text += ',';
            }
        }
        text += ']';
    }
    text += "}}";
    return QByteArray::fromStdString(text);
}

double msSince(const QElapsedTimer &t) {
    return double(t.nsecsElapsed()) / 1e6;
}

int runCase(QApplication &app, int entries, int bytes, bool mixed) {
    const long rss0 = residentKiB();
    StandalonePage sp(app, settingsText(entries, bytes, mixed));
    TransDialog *page = sp.page;
    if (page == nullptr) {
        std::fprintf(stderr, "the page was not built\n");
        return 1;
    }
    sim::hidapiBench().removeAll();
    sim::DeviceSpec spec = sim::defaultMouseSpec();
    sim::hidapiBench().plug(spec);
    page->refreshDeviceList();
    page->clickOpenButton();
    page->selectCommandTab(1);
    waitEvents(20);
    const long rss_loaded = residentKiB();

    // A fill: what the page does once the stored history was set from
    // outside (a settings file opened), up to the table laid out on screen.
    // A return to the page or a language change does not fill it again.
    gol::face_cfg->setConfig("usb_tr_tx_history", nlohmann::ordered_json::object());
    // A long history is built on a worker: fill_ms is the window thread's
    // longest step (the call itself, or the event that shows the rows), and
    // shown_ms the time until the rows are shown.
    QElapsedTimer t;
    t.start();
    page->reflashView();
    QCoreApplication::processEvents();
    double fill_ms = msSince(t);
    QElapsedTimer step;
    while (page->historyFillPending()) {
        QThread::usleep(200);
        step.start();
        QCoreApplication::processEvents();
        fill_ms = std::max(fill_ms, msSince(step));
    }
    const double shown_ms = msSince(t);
    // The view lays the new rows out in events of its own after that.
    for (int i = 0; i < 20; ++i) {
        QThread::usleep(1000);
        step.start();
        QCoreApplication::processEvents();
        fill_ms = std::max(fill_ms, msSince(step));
    }
    if (page->historyModel()->rowCount() != entries) {
        std::fprintf(stderr, "the table shows %d rows, not %d\n", page->historyModel()->rowCount(),
                     entries);
        return 1;
    }
    const long rss_filled = residentKiB();
    double fresh_ms = 0;
    {
        t.restart();
        const HistoryModel::Rows rows =
            HistoryModel::Rows::build(gol::face_cfg->getConfigMapping("usb_tr_tx_history"));
        fresh_ms = msSince(t);
    }

    // A send of new bytes: one entry appended.
    std::vector<long long> fresh(size_t(bytes), 0xEE);
    // The first may find the history's list full and have it grown; the
    // others show the usual cost.
    double first_ms = 0;
    double add_ms = 0;
    constexpr int kSends = 5;
    for (int i = 0; i < kSends; ++i) {
        fresh[0] = i;
        typeBytes(page, fresh);
        t.restart();
        page->clickSendButton();
        QCoreApplication::processEvents();
        (i == 0 ? first_ms : add_ms) += msSince(t);
    }
    add_ms /= kSends - 1;

    // A send of bytes the history holds in its middle: that entry moves.
    std::vector<long long> known(size_t(bytes), 0);
    const int mid = entries / 2;
    for (int b = 0; b < bytes; ++b) {
        known[size_t(b)] = b < 4 ? (mid >> (8 * b)) & 0xFF : (b * 7) & 0xFF;
    }
    typeBytes(page, known);
    t.restart();
    page->clickSendButton();
    QCoreApplication::processEvents();
    const double move_ms = msSince(t);

    // Deleting 1000 rows in ten ranges spread over the table.
    t.restart();
    page->deleteHistoryRows(spreadRanges(page, entries));
    QCoreApplication::processEvents();
    const double delete_ms = msSince(t);

    std::printf("%9d %6d %6s %12.1f %12.1f %12.1f %10.2f %10.2f %10.2f %12.1f %12ld %12ld\n",
                entries, bytes, mixed ? "yes" : "no", fill_ms, shown_ms, fresh_ms, first_ms, add_ms,
                move_ms, delete_ms, (rss_loaded - rss0) / 1024, (rss_filled - rss0) / 1024);
    page->clickOpenButton();
    sp.window->close();
    return 0;
}

}  // namespace

int main(int argc, char *argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    if (argc >= 3) {
        QApplication app(argc, argv);
        return runCase(app, std::atoi(argv[1]), std::atoi(argv[2]), argc > 3 && argv[3][0] == '1');
    }
    std::printf("%9s %6s %6s %12s %12s %12s %10s %10s %10s %12s %12s %12s\n", "entries", "bytes",
                "mixed", "fill_ms", "shown_ms", "model_new_ms", "add1_ms", "add_ms", "move_ms",
                "delete_ms", "loaded_MiB", "filled_MiB");
    std::fflush(stdout);
    struct Case {
        int entries;
        int bytes;
        bool mixed;
    };
    const Case cases[] = {{10000, 8, false},  {100000, 8, false},  {1000000, 8, false},
                          {10000, 64, false}, {100000, 64, false}, {100000, 8, true},
                          {1000000, 8, true}};
    for (const Case &c : cases) {
        QProcess::execute(QString::fromLocal8Bit(argv[0]),
                          {QString::number(c.entries), QString::number(c.bytes),
                           QString::number(c.mixed ? 1 : 0)});
    }
    return 0;
}
