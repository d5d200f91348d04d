// Cost of loading a settings file whose send history has grown: read, parse,
// merge into a fresh store, then read back what a page takes at start. The
// history has no size limit, so the time per entry must stay flat.
#include <benchmark/benchmark.h>

#include "core/face_config_ctrl.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <string>

namespace {

using Json = nlohmann::ordered_json;

// A time key in the form the transfer page writes ("24-08-09 17:40:05.123"),
// distinct for every index.
std::string historyKey(long i) {
    char key[32];
    std::snprintf(key, sizeof key, "24-%02ld-%02ld %02ld:%02ld:%02ld.%03ld", 1 + i / 100000000 % 12,
                  1 + i / 1000000 % 28, i / 60000 % 24, i / 1000 % 60, i / 17 % 60, i % 1000);
    return key;
}

// A settings file with the defaults and `entries` history lines of eight
// report bytes each, in the layout the store writes. The keys are distinct,
// so they are appended without a search.
QString writeSettingsFile(const QTemporaryDir &dir, long entries) {
    Json file = Json::object();
    auto &members = file.get_ref<Json::object_t &>();
    const Json schema = face_config_dict();
    for (const auto &item : schema.items()) {
        members.emplace_back(item.key(), item.value()[0]);
    }
    auto &history = file["usb_tr_tx_history"].get_ref<Json::object_t &>();
    for (long i = 0; i < entries; ++i) {
        history.emplace_back(historyKey(i), Json::array({10, 85, i % 256, 1, 2, 3, 4, 5}));
    }
    const QString path = QDir(dir.path()).filePath(QStringLiteral("Quorvix.temp"));
    QFile out(path);
    const std::string text = file.dump(4, ' ', false);
    if (!out.open(QIODevice::WriteOnly) ||
        out.write(text.data(), static_cast<qint64>(text.size())) !=
            static_cast<qint64>(text.size())) {
        return QString();
    }
    return path;
}

void BM_SettingsLoad(benchmark::State &state) {
    QTemporaryDir dir;
    const long entries = state.range(0);
    const QString path = writeSettingsFile(dir, entries);
    size_t seen = 0;
    for (auto _ : state) {
        auto store = std::make_unique<FaceConfigControl>();
        store->load(face_config_dict());
        if (!store->loadFromFile(path)) {
            state.SkipWithError("the settings file was not applied");
            break;
        }
        // What the transfer page takes at start: the history to list.
        const Json *history = store->getConfigMapping("usb_tr_tx_history");
        seen = history ? history->size() : 0;
        benchmark::DoNotOptimize(seen);
        // The program keeps its store for its whole run; taking it down is
        // no part of loading.
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
    if (seen != static_cast<size_t>(entries)) {
        state.SkipWithError("the history lost entries");
    }
    state.SetItemsProcessed(state.iterations() * entries);
    state.counters["entries"] = static_cast<double>(entries);
}

}  // namespace

BENCHMARK(BM_SettingsLoad)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);
