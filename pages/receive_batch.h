// ReceiveBatch: hands input reports from the receive thread to the window
// thread in arrival order. The receive thread adds reports under a lock; only
// the report that finds the batch empty asks for a notification, so a fast
// stream costs the window thread one queued call per batch, not per report.
#pragma once

#include <chrono>
#include <mutex>
#include <vector>

#include "korvane_usb_command.h"

struct ReceivedReport {
    std::chrono::system_clock::time_point at;  // when the report was read
    Bytes data;
};

class ReceiveBatch {
public:
    // True when the batch was empty: the caller posts one notification.
    bool add(ReceivedReport report);
    // Everything collected so far, oldest first; the batch is empty afterwards.
    std::vector<ReceivedReport> take();

private:
    std::mutex mutex_;
    std::vector<ReceivedReport> pending_;
};
