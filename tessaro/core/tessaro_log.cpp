/*
 * Builds the texts the window draws around a log entry: the arrow prefix and its colour for a
 * level, and the elapsed time in seconds.
 */
#include "tessaro_log.h"

#include <cstdio>

namespace tessaro {

std::string PrefixText(int level) {
    if (level < 2)
        return {};
    std::string s = ": ";
    for (int i = 2; i < level; ++i)
        s += "= ";
    return s + "=> ";
}

Rgb PrefixColour(int level) {
    return level == 1 ? colour::BLUE : colour::ORANGE;
}

std::string ElapsedText(uint32_t elapsed_ms) {
    const double seconds = elapsed_ms > 0 ? elapsed_ms / 1000.0 : 0.0;
    char buf[48];
    std::snprintf(buf, sizeof buf, " (%.3f", seconds);
    std::string s = buf;
    // Trailing zeros and then a bare point are cut: 1500 ms prints " (1.500", shrinks to " (1.5"
    // and ends as " (1.5s)".
    while (!s.empty() && s.back() == '0')
        s.pop_back();
    if (!s.empty() && s.back() == '.')
        s.pop_back();
    return s + "s)";
}

}  // namespace tessaro
