/*
 * Reads the monotonic steady clock in milliseconds and keeps only the low 32 bits, so the count
 * wraps about every 49.7 days.
 */
#include "platform/tick_count.h"

#include <chrono>

namespace platform {

uint32_t tickCountMs() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
    return static_cast<uint32_t>(static_cast<uint64_t>(ms));
}

}  // namespace platform
