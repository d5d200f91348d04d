/*
 * Packs a tool's settings into a fixed-size block, scrambles it, appends it with a checksum to a
 * tool image, and reads it back from such a file. buildPlainBlock writes fields at fixed offsets,
 * encodeDatas XORs each byte with a key that rises by one per position, and appendConfig adds the
 * block and a four-byte inverted sum after the image. parseTestConfig checks the sum, takes the
 * block from the file's tail and runs encodeDatas on it again, since XOR with the same key
 * sequence undoes itself. readWholeFile supplies the image, with optional retries.
 */
#include "config_block/test_tool_config.h"

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "platform/atomic_file.h"
#include "platform/text_encoding.h"

namespace config_block {

namespace {

// Offsets in the plain block.
constexpr size_t kLanguageAt = 0;
constexpr size_t kVidAt = 1;
constexpr size_t kPidAt = 3;
constexpr size_t kEnableAt = 5;
constexpr size_t kSetVidAt = 6;
constexpr size_t kSetPidAt = 8;
constexpr size_t kProductAt = 10;
constexpr size_t kManuAt = 25;
constexpr size_t kFreqAt = 40;
constexpr size_t kPowerAt = 41;
constexpr size_t kAutoAt = 42;
constexpr size_t kTitleAt = 43;
static_assert(kTitleAt + kTitleWidth == kBlockSize, "the fields fill the block exactly");

// Little-endian: 0x1234 puts 0x34 at `at` and 0x12 at `at + 1`.
void putU16(Bytes &b, size_t at, int v) {
    b[at] = static_cast<uint8_t>(v & 0xFF);
    b[at + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}

uint16_t getU16(const uint8_t *b, size_t at) {
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

// Cut to the width, or zero-padded up to it.
void putText(Bytes &b, size_t at, size_t width, const std::string &bytes) {
    // Relies on the block being zero-filled already; text as long as the width gets no terminating
    // zero.
    for (size_t i = 0; i < width && i < bytes.size(); ++i)
        b[at + i] = static_cast<uint8_t>(bytes[i]);
}

// Up to the first zero byte, at most the whole width.
std::string getText(const uint8_t *b, size_t at, size_t width) {
    std::string s;
    // Stops at the width too, so a field filled to its width still reads back whole.
    for (size_t i = 0; i < width && b[at + i] != 0; ++i)
        s.push_back(static_cast<char>(b[at + i]));
    return s;
}

}  // namespace

uint16_t carrierFrequency(int choice) {
    switch (choice) {
        case 1:
            return 2426;
        case 2:
            return 2480;
        // Choice 0 and any unknown value give the same result.
        default:
            return 2402;
    }
}

std::optional<Bytes> buildPlainBlock(const ToolSettings &s) {
    const auto title = platform::encodeUtf8As(s.exp_title, platform::ChineseCodePage::Gb2312);
    // A title that cannot be encoded fails the whole block.
    if (!title)
        return std::nullopt;

    Bytes b(kBlockSize, 0);
    b[kLanguageAt] = static_cast<uint8_t>(s.language);
    // Without obj_en the VID and PID stay zero.
    if (s.obj_en) {
        putU16(b, kVidAt, s.vid);
        putU16(b, kPidAt, s.pid);
    }
    // Each enabled setting sets its bit here; disabled settings leave their bytes zero.
    uint8_t enable = 0;
    if (s.set_vid_en) {
        enable |= kSetVid;
        putU16(b, kSetVidAt, s.set_vid);
    }
    if (s.set_pid_en) {
        enable |= kSetPid;
        putU16(b, kSetPidAt, s.set_pid);
    }
    if (s.set_product_en) {
        enable |= kSetProduct;
        putText(b, kProductAt, kTextWidth, s.set_product);
    }
    if (s.set_manu_en) {
        enable |= kSetManufacturer;
        putText(b, kManuAt, kTextWidth, s.set_manu);
    }
    if (s.rf_en) {
        enable |= kRfTest;
        b[kFreqAt] = static_cast<uint8_t>(s.rf_freq);
        // For example -4 is stored as 0xFC and read back as -4 by the int8_t cast in
        // parseTestConfig.
        b[kPowerAt] = static_cast<uint8_t>(s.rf_power & 0xFF);  // two's complement
    }
    b[kEnableAt] = enable;
    b[kAutoAt] = s.auto_en ? 1 : 0;
    putText(b, kTitleAt, kTitleWidth, *title);
    return b;
}

Bytes encodeDatas(const Bytes &block) {
    Bytes out(block.size());
    uint8_t key = kRunningKeyStart;
    // The key byte wraps after 255, so position 256 reuses the starting key.
    for (size_t i = 0; i < block.size(); ++i, ++key)
        out[i] = block[i] ^ key;
    return out;
}

uint32_t checksum(const uint8_t *data, size_t size) {
    uint32_t sum = 0;
    for (size_t i = 0; i < size; ++i)
        sum += data[i];
    // Bytes 1 and 2 sum to 3, giving 0xFFFFFFFC.
    return ~sum;
}

std::string appendConfig(const std::string &tool_image, const Bytes &scrambled_block) {
    std::string out = tool_image;
    out.append(scrambled_block.begin(), scrambled_block.end());
    // The sum covers the image and the scrambled block, not the trailer.
    const uint32_t sum = checksum(reinterpret_cast<const uint8_t *>(out.data()), out.size());
    // Low byte first, which is the byte parseTestConfig checks.
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((sum >> (8 * i)) & 0xFF));
    return out;
}

bool writeConfiguredTool(const std::string &tool_path, const std::string &out_path,
                         const Bytes &scrambled_block) {
    if (scrambled_block.size() != kBlockSize)
        return false;
    // One attempt, no pause.
    const auto image = readWholeFile(tool_path, 1, 0);
    if (!image)
        return false;
    return platform::writeExecutableAtomically(out_path, appendConfig(*image, scrambled_block));
}

std::optional<TestToolConfig> parseTestConfig(const std::string &file) {
    const auto *bytes = reinterpret_cast<const uint8_t *>(file.data());
    const size_t size = file.size();
    if (size <= kTrailerSize)
        return std::nullopt;
    // Only the lowest trailer byte is checked: an 8-bit sum, inverted.
    uint8_t sum = 0;
    // The low byte of the 32-bit sum equals this 8-bit sum, so a trailer from appendConfig
    // matches.
    for (size_t i = 0; i < size - kTrailerSize; ++i)
        sum = static_cast<uint8_t>(sum + bytes[i]);
    if (static_cast<uint8_t>(~sum) != bytes[size - kTrailerSize])
        return std::nullopt;
    if (size < kTailSize)
        return std::nullopt;

    // The block lies just before the trailer; a second XOR pass unscrambles it.
    const Bytes block = encodeDatas(Bytes(bytes + size - kTailSize, bytes + size - kTrailerSize));
    const uint8_t *b = block.data();
    TestToolConfig c;
    c.language = b[kLanguageAt];
    c.vid = getU16(b, kVidAt);
    c.pid = getU16(b, kPidAt);
    c.enable = b[kEnableAt];
    // A block with no known feature enabled is rejected.
    if ((c.enable & kKnownBits) == 0)
        return std::nullopt;
    // Fields of disabled features keep their defaults in c.
    if (c.enable & kSetVid)
        c.set_vid = getU16(b, kSetVidAt);
    if (c.enable & kSetPid)
        c.set_pid = getU16(b, kSetPidAt);
    if (c.enable & kSetProduct) {
        c.set_product = getText(b, kProductAt, kTextWidth);
        if (c.set_product.empty())
            return std::nullopt;
    }
    if (c.enable & kSetManufacturer) {
        c.set_manu = getText(b, kManuAt, kTextWidth);
        if (c.set_manu.empty())
            return std::nullopt;
    }
    if (c.enable & kRfTest) {
        c.rf_freq = carrierFrequency(b[kFreqAt]);
        c.rf_power = static_cast<int8_t>(b[kPowerAt]);
    }
    c.auto_en = b[kAutoAt];
    c.title = getText(b, kTitleAt, kTitleWidth);
    if (c.title.empty())
        return std::nullopt;
    return c;
}

std::optional<std::string> readWholeFile(const std::string &path, int attempts, int pause_ms) {
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (attempt > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
        // Opening at the end lets tellg give the length.
        std::ifstream in(path, std::ios::binary | std::ios::ate);
        if (!in)
            continue;
        const std::streamoff length = in.tellg();
        if (length < 0)
            continue;
        std::string data(static_cast<size_t>(length), '\0');
        in.seekg(0);
        // A short read counts as a failed attempt; with attempts at zero or below the loop never
        // runs and nullopt is returned.
        if (in.read(data.data(), length) && in.gcount() == length)
            return data;
    }
    return std::nullopt;
}

}  // namespace config_block
