/*
 * Turns a generation number into full file contents and reads the number back from such contents.
 * It covers settings text built through `FaceConfigControl`, quick-command mappings, a tool image
 * with an appended config block, and log lines. Every builder seeds a `splitmix` state from its
 * inputs, so the same generation or run always gives the same bytes and a file can be rebuilt for
 * comparison. Each reader takes the number from one marker through `numberAfter`: the
 * `usb_tr_log_dir` value `"log-<gen>"`, the first command's name `"g<gen>"`, or the text after
 * `"generation "` in the tool config title. Each reader returns nothing when its marker is missing
 * or malformed.
 */
#include "crash_contents.h"

#include "core/face_config_ctrl.h"

namespace crash_contents {

namespace {

// Adds a fixed step to the state in place and scrambles the sum, so successive calls on one state
// give a reproducible sequence.
uint64_t splitmix(uint64_t &state) {
    uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// count named byte lists of 1 to 64 bytes, all depending on the generation.
Json commandsOf(uint64_t gen, int count) {
    Json commands = Json::object();
    // Seeds the state from `gen`, so different generations give different commands.
    uint64_t state = gen * 0x100000001B3ULL + 17;
    for (int i = 0; i < count; ++i) {
        Json bytes = Json::array();
        // `% 64` gives 0 to 63, so each length is between 1 and 64 bytes.
        const int length = 1 + static_cast<int>(splitmix(state) % 64);
        for (int b = 0; b < length; ++b)
            bytes.push_back(static_cast<int>(splitmix(state) & 0xFF));
        // Names look like `"g12 #3"` for generation 12 and command 3, which `quickGeneration`
        // reads back.
        commands["g" + std::to_string(gen) + " #" + std::to_string(i)] = std::move(bytes);
    }
    return commands;
}

// The number after `prefix` in text, which must be all digits.
std::optional<uint64_t> numberAfter(const std::string &text, const std::string &prefix) {
    // The text must be longer than the prefix, so `"log-"` alone gives nothing. Any character that
    // is not a digit also gives nothing.
    if (text.size() <= prefix.size() || text.compare(0, prefix.size(), prefix) != 0)
        return std::nullopt;
    uint64_t n = 0;
    for (size_t i = prefix.size(); i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
        n = n * 10 + static_cast<uint64_t>(text[i] - '0');
    }
    return n;
}

}  // namespace

bool fillSettings(FaceConfigControl &store, uint64_t gen) {
    if (!store.load(face_config_dict()))
        return false;
    // The mapping is emptied in place before `setConfig`, so afterward it holds only what
    // `commandsOf` builds.
    if (Json *shorts = store.getConfigMapping("usb_tr_short"))
        *shorts = Json::object();
    return store.setConfig("usb_tr_short", commandsOf(gen, kSettingsCommands)) &&
           store.setConfig("usb_tr_log_dir", "log-" + std::to_string(gen));
}

std::string settingsText(uint64_t gen) {
    FaceConfigControl store;
    if (!fillSettings(store, gen))
        return {};
    return store.getFileText().value_or(std::string());
}

std::optional<uint64_t> settingsGeneration(const std::string &text) {
    const auto doc = FaceConfigControl::parseText(text.data(), text.data() + text.size());
    // Unparsable text, a non-object, or a missing or non-string marker gives nothing.
    if (!doc || !doc->is_object() || !doc->contains("usb_tr_log_dir") ||
        !(*doc)["usb_tr_log_dir"].is_string())
        return std::nullopt;
    return numberAfter((*doc)["usb_tr_log_dir"].get<std::string>(), "log-");
}

Json quickCommands(uint64_t gen) {
    return commandsOf(gen, kQuickCommands);
}

std::optional<uint64_t> quickGeneration(const Json &commands) {
    if (!commands.is_object() || commands.empty())
        return std::nullopt;
    // Ordered JSON keeps insertion order, so the first key is `"g<gen> #0"` and the text before
    // the blank is `"g<gen>"`.
    const std::string &name = commands.begin().key();
    const size_t blank = name.find(' ');
    return numberAfter(name.substr(0, blank), "g");
}

std::string toolImage(uint64_t gen) {
    std::string image(kToolImageSize, '\0');
    uint64_t state = gen ^ 0xA5A5A5A5ULL;
    // Writes eight bytes per step, low byte first. `kToolImageSize` is a multiple of 8, so every
    // byte is filled.
    for (size_t i = 0; i + 8 <= image.size(); i += 8) {
        const uint64_t v = splitmix(state);
        for (int b = 0; b < 8; ++b)
            image[i + static_cast<size_t>(b)] = static_cast<char>((v >> (8 * b)) & 0xFF);
    }
    return image;
}

config_block::ToolSettings toolSettings(uint64_t gen) {
    config_block::ToolSettings s;
    s.vid = 0x248A;
    s.pid = static_cast<int>(gen & 0xFFFF);
    s.set_product_en = true;
    // Keeps only the generation's low 14 decimal digits; for generation 5 the name is `"G5"`.
    s.set_product = "G" + std::to_string(gen % 100000000000000ULL);
    s.exp_title = "generation " + std::to_string(gen);
    return s;
}

std::optional<uint64_t> toolGeneration(const config_block::TestToolConfig &config) {
    return numberAfter(config.title, "generation ");
}

std::string toolFile(uint64_t gen) {
    const auto block = config_block::buildPlainBlock(toolSettings(gen));
    if (!block)
        return {};
    // The encoded block is appended to the same image that `toolImage` gives, so `toolFile` is
    // fully determined by `gen`.
    return config_block::appendConfig(toolImage(gen), config_block::encodeDatas(*block));
}

std::string logLine(uint64_t run, uint64_t index) {
    std::string line = "run " + std::to_string(run) + " line " + std::to_string(index) + " ";
    uint64_t state = run * 1000003ULL + index;
    while (line.size() < static_cast<size_t>(kLogLineLength))
        line += static_cast<char>('a' + splitmix(state) % 26);
    return line;
}

}  // namespace crash_contents
