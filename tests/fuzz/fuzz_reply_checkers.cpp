// Every reply checker of the protocol library on arbitrary reports. The first
// input byte picks the checker, the second its parameter, the rest is the
// report. Beyond not crashing, a checker that takes a report must have seen
// our report id and one of the command codes it answers for: a checker never
// takes the answer of another command.
#include "reply_checkers.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2) {
        return 0;
    }
    const auto &table = fuzz::checkers();
    const fuzz::Checker &checker = table[data[0] % table.size()];
    const Bytes report(data + 2, data + size);
    if (!checker.accepts(report, data[1]) || checker.codes.empty()) {
        return 0;
    }
    bool answers = report.size() >= 2 && report[0] == Command::REPORT_ID;
    if (answers) {
        answers = false;
        for (int code : checker.codes) {
            answers = answers || report[1] == code;
        }
    }
    if (!answers) {
        std::fprintf(stderr, "%s took a report of another command\n", checker.name);
        std::abort();
    }
    return 0;
}
