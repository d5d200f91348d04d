// A millisecond tick count that wraps at 32 bits like the Windows tick count
// the test tool's time stamps were made for, on a monotonic clock.
#pragma once

#include <cstdint>

namespace platform {

uint32_t tickCountMs();

// Milliseconds from one tick count to a later one, correct across one wrap.
inline uint32_t ticksBetween(uint32_t from, uint32_t to) {
    return to - from;
}

}  // namespace platform
