// Cost of building and judging the commands that a production line sends most.
#include <benchmark/benchmark.h>

#include "korvane_usb_command.h"

// Builds the four identity commands (VID, PID and the two descriptor strings) each round, so the
// time covers one whole identity set; DoNotOptimize keeps every result alive so no build is
// dropped.
static void BM_BuildIdentitySet(benchmark::State &state) {
    for (auto _ : state) {
        auto vid = Command::getSetUsbVidCmd(0x248A);
        auto pid = Command::getSetUsbPidCmd(0x5B2F);
        auto man = Command::getSetUsbDesc1Cmd("Korvane Ltd");
        auto prod = Command::getSetUsbDesc2Cmd("Gaming Mouse");
        benchmark::DoNotOptimize(vid);
        benchmark::DoNotOptimize(pid);
        benchmark::DoNotOptimize(man);
        benchmark::DoNotOptimize(prod);
    }
}
BENCHMARK(BM_BuildIdentitySet);

// The reply is built once outside the loop with only bytes 0 and 2 set, so only the check itself
// is timed.
static void BM_CheckVersionReply(benchmark::State &state) {
    Bytes reply(15, 0);
    reply[0] = 10;
    reply[2] = 1;
    for (auto _ : state) {
        auto v = Command::checkGetVersionRpt(reply);
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_CheckVersionReply);

// Cuts a 64 KiB image into DFU pieces each round: every piece starts where the last one ended, and
// the walk stops when the builder returns an empty result.
static void BM_DfuPieces(benchmark::State &state) {
    Bytes image(64 * 1024, 0xA5);
    for (auto _ : state) {
        size_t pos = 0;
        while (auto piece = Command::getDfuTranCmd(image.data() + pos, image.size() - pos))
            pos += piece->data_len;
        benchmark::DoNotOptimize(pos);
    }
}
BENCHMARK(BM_DfuPieces);
