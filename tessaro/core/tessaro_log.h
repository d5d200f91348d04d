// One piece of the tool's log as the test thread hands it to the window, and
// the texts the window renders around it (prefix, elapsed time).
#pragma once

#include <cstdint>
#include <string>

namespace tessaro {

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb &o) const { return r == o.r && g == o.g && b == o.b; }
};

namespace colour {
constexpr Rgb BLACK{0, 0, 0};
constexpr Rgb LABEL{100, 100, 100};
constexpr Rgb SUCCESS{0, 200, 0};
constexpr Rgb FAILURE{200, 0, 0};
constexpr Rgb ORANGE{255, 100, 0};
constexpr Rgb SKY{0, 100, 255};
constexpr Rgb BLUE{0, 0, 255};
constexpr Rgb VIOLET{100, 0, 255};
constexpr Rgb MAGENTA{255, 0, 255};
constexpr Rgb TEAL{0, 200, 100};
}  // namespace colour

// Character heights in twentieths of a point.
constexpr int SIZE_TITLE = 300;   // 15 pt
constexpr int SIZE_DETAIL = 180;  // 9 pt
constexpr int SIZE_HEADER = 260;  // 13 pt

struct LogEntry {
    std::string text;  // UTF-8
    Rgb colour;
    int size = SIZE_DETAIL;
    bool ends_line = false;
    bool clears_log = false;
    // 0 no prefix; 1 no prefix but the line always ends; n >= 2 the arrow
    // prefix ": " + (n - 2) times "= " + "=> ".
    int prefix_level = 0;
    bool elapsed = false;
};

// The prefix text of a level ("" for 0 and 1).
std::string PrefixText(int level);
// The colour of a level's prefix.
Rgb PrefixColour(int level);
// " (1.25s)" for 1250 ms, " (2s)" for 2000, " (0s)" for 0.
std::string ElapsedText(uint32_t elapsed_ms);

}  // namespace tessaro
