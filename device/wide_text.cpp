/*
 * Converts a null-terminated wide string to UTF-8, joining UTF-16 surrogate pairs where wchar_t
 * has two bytes and writing values above U+10FFFF as U+FFFD.
 */
#include "wide_text.h"

namespace {
void putUtf8(std::string &out, uint32_t cp) {
    // U+00E9 takes two bytes: 0xC0|3 and 0x80|0x29, giving C3 A9.
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}
}  // namespace

std::optional<std::string> wideToUtf8(const wchar_t *text) {
    if (!text)
        return std::nullopt;
    std::string out;
    for (const wchar_t *p = text; *p; ++p) {
        uint32_t cp = static_cast<uint32_t>(*p);
        // D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600; a surrogate
        // without a partner is encoded on its own.
        if (sizeof(wchar_t) == 2 && cp >= 0xD800 && cp < 0xDC00 && p[1] >= 0xDC00 &&
            p[1] < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<uint32_t>(p[1]) - 0xDC00);
            ++p;
        }
        if (cp > 0x10FFFF)
            cp = 0xFFFD;
        putUtf8(out, cp);
    }
    return out;
}
