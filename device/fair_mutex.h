// A lock taken in the order it was asked for. The receive thread reads in a
// tight loop, each read holding the handle's lock for up to a millisecond; with
// a plain mutex it can take the lock again and again before a waiting window
// thread gets it. Here the window thread waits for at most the read in progress.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

class FairMutex {
public:
    void lock() {
        std::unique_lock<std::mutex> l(m_);
        const uint64_t ticket = next_++;
        turn_.wait(l, [&] { return serving_ == ticket; });
    }
    void unlock() {
        {
            std::lock_guard<std::mutex> l(m_);
            ++serving_;
        }
        turn_.notify_all();
    }

private:
    std::mutex m_;
    std::condition_variable turn_;
    uint64_t next_ = 0;
    uint64_t serving_ = 0;
};
