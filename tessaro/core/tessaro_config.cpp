/*
 * Reads the whole file at the given path and parses it as a test config, leaving the config at its
 * defaults on any failure.
 */
#include "tessaro_config.h"

namespace tessaro {

bool LoadTestConfig(const std::string &path, TestToolConfig *config) {
    *config = TestToolConfig{};
    if (path.empty())
        return false;
    const auto file = config_block::readWholeFile(path, 100, 10);
    if (!file)
        return false;
    // The parsed result is copied in only after parsing succeeds.
    const auto parsed = config_block::parseTestConfig(*file);
    if (!parsed)
        return false;
    *config = *parsed;
    return true;
}

}  // namespace tessaro
