// Quick-command files: the JSON object of names and byte lists that the
// transfer page exports, and the reading of such a file (or of a settings
// file of the page) back into commands. No Qt, so it runs on any thread.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace short_cmd_file {

using Json = nlohmann::ordered_json;

// A list of 1 to 64 whole numbers, each 0 to 255.
bool isCommandBytes(const Json &value);

// The commands a file's text holds: every root member that is a byte list,
// and every byte-list member of a non-empty "usb_tr_short" object. Nothing
// for text that is not JSON (or not UTF-8), a root that is not an object,
// or a file without a single command.
std::optional<Json> parseCommands(const std::string &text);

// Reads and parses a file; nothing when it cannot be read.
std::optional<Json> readCommands(const std::string &path);

// The export form: four blanks per level, non-ASCII characters unescaped.
std::string commandsText(const Json &commands);

// Replaces the file at path with the export form of the commands, so that a
// crash at any moment leaves the old file or the whole new one; false, the
// file untouched, when it cannot be written.
bool writeCommands(const std::string &path, const Json &commands);

}  // namespace short_cmd_file
