/*
 * Runs the receive loop on its own thread, which three atomics let other threads control.
 * start_rev launches run, which reads one report at a time and hands each to the parent. The loop
 * ends after a stop request, or after a failed read with the device disconnected, in which case it
 * tells the parent first. stop_rev and pause_rev raise a flag and wait a bounded time for the loop
 * to answer. The destructor joins the thread.
 */
#include "usb_tran_control.h"

#include <chrono>
#include <functional>

#include "platform/diagnostics.h"

#include "mouse_command_control.h"

UsbTranControl::UsbTranControl(UsbTranParent &p, MouseCommandControl &d) : parent(p), device(d) {}

UsbTranControl::~UsbTranControl() {
    rev_stop = true;
    if (worker.joinable())
        worker.join();
}

bool UsbTranControl::start_rev() {
    // A second start while the loop runs is refused, so at most one worker exists.
    if (rev_run)
        return false;
    // A thread whose stop timed out has ended by now (it cleared the flag on
    // its way out); collect it before starting the next.
    if (worker.joinable())
        worker.join();
    rev_run = true;
    rev_stop = false;
    rev_pause = 0;
    worker = std::thread([this] { run(); });
    return true;
}

namespace {
// The thread must survive whatever its owner's callbacks do.
template <typename F>
void guarded(const F &f) {
    try {
        f();
    } catch (const std::exception &e) {
        platform::diag(platform::DiagLevel::Error, "receive", e.what());
    } catch (...) {
    }
}
}  // namespace

void UsbTranControl::run() {
    while (!rev_stop) {
        int pause = rev_pause.load();
        if (pause != 0) {
            // The exchange turns a request into an acknowledgement only if the value is still 1,
            // so a continue_rev arriving in between is not overwritten.
            if (pause == 1)
                rev_pause.compare_exchange_strong(pause, 2);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        if (auto report = device.readOncePack(1)) {
            guarded([&] { parent.setRevDatasView(*report, 1); });
        } else if (device.isDisconnected()) {
            guarded([&] { parent.sendDeviceDisconnect(); });
            break;
        }
    }
    // Cleared on every exit, whether stopped or disconnected; stop_rev waits for this.
    rev_run = false;
}

bool UsbTranControl::waitFor(double timeout_s, const std::function<bool()> &done) const {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool UsbTranControl::stop_rev(double timeout_s) {
    rev_stop = true;
    // False when the loop did not end in time; the thread is then still joinable.
    return waitFor(timeout_s, [this] { return !rev_run.load(); });
}

bool UsbTranControl::pause_rev(double timeout_s) {
    rev_pause = 1;
    // Returns once the loop acknowledged (2) or continue_rev reset the flag to 0.
    return waitFor(timeout_s, [this] { return rev_pause.load() != 1; });
}
