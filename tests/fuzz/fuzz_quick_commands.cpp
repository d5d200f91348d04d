// The quick-command file import on arbitrary file text. Beyond not
// crashing: every command taken is a byte list, and exporting what was
// taken and importing the export gives the same commands.
#include "pages/short_cmd_file.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const auto commands =
        short_cmd_file::parseCommands(std::string(reinterpret_cast<const char *>(data), size));
    if (!commands) {
        return 0;
    }
    for (const auto &item : commands->items()) {
        if (!short_cmd_file::isCommandBytes(item.value())) {
            std::fprintf(stderr, "took \"%s\", which is no byte list\n", item.key().c_str());
            std::abort();
        }
    }
    const std::string exported = short_cmd_file::commandsText(*commands);
    const auto again = short_cmd_file::parseCommands(exported);
    if (!again || *again != *commands) {
        std::fprintf(stderr, "the export reads back differently:\n%s\n", exported.c_str());
        std::abort();
    }
    return 0;
}
