// What the crash writer puts into each kind of file, as a function of a
// generation number, so that the test that kills the writer can tell from a
// file alone which complete generation it holds, and rebuild that
// generation to compare byte for byte.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

#include "config_block/test_tool_config.h"

class FaceConfigControl;

namespace crash_contents {

using Json = nlohmann::ordered_json;

// Sizes chosen so that one write takes some tens of milliseconds.
constexpr int kSettingsCommands = 1500;  // about 0.9 MB of settings text
constexpr int kQuickCommands = 2000;     // about 0.9 MB of export text
constexpr size_t kToolImageSize = 3u << 20;
constexpr int kLogLineLength = 240;
constexpr int kLogLinesPerBatch = 400;  // one batch of the stream, about 100 kB

// Settings: a store with the schema's defaults and the generation in the
// log folder entry and in every quick command's name and bytes; its whole
// file text.
bool fillSettings(FaceConfigControl &store, uint64_t gen);
std::string settingsText(uint64_t gen);
std::optional<uint64_t> settingsGeneration(const std::string &text);

// Quick-command export: the mapping of commands.
Json quickCommands(uint64_t gen);
std::optional<uint64_t> quickGeneration(const Json &commands);

// Exported tool: the unconfigured image and the settings of its block.
std::string toolImage(uint64_t gen);
config_block::ToolSettings toolSettings(uint64_t gen);
std::optional<uint64_t> toolGeneration(const config_block::TestToolConfig &config);
// The exported file as a whole.
std::string toolFile(uint64_t gen);

// Log: line `index` of the writer run `run` (no line feed).
std::string logLine(uint64_t run, uint64_t index);

}  // namespace crash_contents
