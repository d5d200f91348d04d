#include "short_cmd_file.h"

#include <fstream>
#include <iterator>

#include "platform/atomic_file.h"
#include "trans_config_keys.h"

namespace short_cmd_file {

bool isCommandBytes(const Json &value) {
    if (!value.is_array() || value.empty() || value.size() > 64) {
        return false;
    }
    for (const auto &b : value) {
        // Flags and fractions are never taken for bytes.
        if (!b.is_number_integer()) {
            return false;
        }
        const auto v = b.get<long long>();
        if (v < 0 || v > 255) {
            return false;
        }
    }
    return true;
}

std::optional<Json> parseCommands(const std::string &text) {
    // The parser refuses malformed UTF-8 inside strings along with bad JSON.
    Json root = Json::parse(text, nullptr, false);
    if (root.is_discarded() || !root.is_object()) {
        return std::nullopt;
    }
    Json commands = Json::object();
    for (const auto &item : root.items()) {
        if (isCommandBytes(item.value())) {
            commands[item.key()] = item.value();
        } else if (item.key() == trans_keys::kShort && item.value().is_object()) {
            for (const auto &cmd : item.value().items()) {
                if (isCommandBytes(cmd.value())) {
                    commands[cmd.key()] = cmd.value();
                }
            }
        }
    }
    if (commands.empty()) {
        return std::nullopt;
    }
    return commands;
}

std::optional<Json> readCommands(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        return std::nullopt;
    }
    return parseCommands(text);
}

std::string commandsText(const Json &commands) {
    // Names come from checked files and the editor; a stray bad byte must not
    // cost the whole export.
    return commands.dump(4, ' ', false, Json::error_handler_t::replace);
}

bool writeCommands(const std::string &path, const Json &commands) {
    return platform::writeFileAtomically(path, commandsText(commands));
}

}  // namespace short_cmd_file
