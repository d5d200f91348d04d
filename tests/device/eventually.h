// Polls a condition that another thread or the emulator makes true.
#pragma once

#include <chrono>
#include <thread>

template <typename Pred>
bool eventually(Pred pred, int ms = 2000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (pred())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return pred();
}
