/*
 * Collects reports under one mutex: add tells whether the batch was empty, and take swaps out the
 * whole batch.
 */
#include "receive_batch.h"

#include <utility>

bool ReceiveBatch::add(ReceivedReport report) {
    std::lock_guard<std::mutex> lock(mutex_);
    pending_.push_back(std::move(report));
    return pending_.size() == 1;
}

std::vector<ReceivedReport> ReceiveBatch::take() {
    std::vector<ReceivedReport> taken;
    std::lock_guard<std::mutex> lock(mutex_);
    taken.swap(pending_);
    return taken;
}
