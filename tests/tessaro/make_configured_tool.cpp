// Builds a configured test tool the way Quorvix's export does: the
// unconfigured tool, then the block of the given page values and the
// checksum. Used by the process tests and for looking at the tool by hand.
//   make_configured_tool <tool> <out> [auto] [chinese] [carrier-only]
#include <cstdio>
#include <cstring>
#include <string>

#include "config_block/test_tool_config.h"
#include "line_settings.h"

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <tool> <out> [auto] [chinese] [carrier-only]\n", argv[0]);
        return 2;
    }
    config_block::ToolSettings s = fullSettings();
    for (int i = 3; i < argc; ++i) {
        if (!std::strcmp(argv[i], "auto")) {
            s.auto_en = true;
            s.set_vid_en = s.set_pid_en = false;  // later devices keep the target ids
        } else if (!std::strcmp(argv[i], "chinese")) {
            s.language = 0;
            s.exp_title = "产线测试工具";
        } else if (!std::strcmp(argv[i], "carrier-only")) {
            s.set_vid_en = s.set_pid_en = s.set_product_en = s.set_manu_en = false;
        }
    }
    const auto plain = config_block::buildPlainBlock(s);
    if (!plain ||
        !config_block::writeConfiguredTool(argv[1], argv[2], config_block::encodeDatas(*plain))) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
