// The tool's own configuration: read from the block at the end of its own
// executable, through the block module that Quorvix's export writes with.
#pragma once

#include <string>

#include "config_block/test_tool_config.h"

namespace tessaro {

using config_block::TestToolConfig;

// Reads the executable at `path` whole (up to 100 attempts, 10 ms apart: a
// file just started can be briefly unreadable) and decodes its block. False
// for an empty path, an unreadable file or any invalid block; `config` is
// then cleared.
bool LoadTestConfig(const std::string &path, TestToolConfig *config);

}  // namespace tessaro
