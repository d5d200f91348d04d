/*
 * Implements the HID handle over hidapi, plus drainLeftovers and portFailureText for the port.
 * open takes the occupancy lock before hidapi opens the path; sends pad or cut each report to the
 * report size, reads wait with a time-out, and a negative hidapi result on a transfer closes the
 * device and frees its lock. The device pointer, open count, path and failure state change only
 * under hid_dev_lock, while isOpen reads an atomic flag without it.
 */
#include "usb_hid.h"

#include <hidapi/hidapi.h>

#include <chrono>

#include "platform/diagnostics.h"
#include "platform/hid_node.h"
#include "platform/occupancy_lock.h"
#include "wide_text.h"

namespace {
using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string lowerCase(std::string s) {
    for (auto &c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

const char *portFailureText(PortFailure f) {
    switch (f) {
        case PortFailure::None:
            return "no failure";
        case PortFailure::NotOpen:
            return "device not open";
        case PortFailure::Lost:
            return "device lost";
        case PortFailure::Timeout:
            return "no report in time";
        case PortFailure::BadRequest:
            return "nothing to send";
    }
    return "";
}

void drainLeftovers(ReportPort &port) {
    // Ends at the first poll with no whole report, after kLeftoverReports reports, or at
    // kLeftoverDrain ms; the time is checked only after a report was read.
    const auto start = Clock::now();
    for (int n = 0; n < replywait::kLeftoverReports; ++n) {
        if (!port.readReport(0) || msSince(start) >= replywait::kLeftoverDrain)
            return;
    }
}

UsbHidDevice::UsbHidDevice() = default;

UsbHidDevice::~UsbHidDevice() {
    close();
}

std::string UsbHidDevice::occupancyName(const std::string &path) {
    return platform::occupancyLockName(path, true);
}

std::string UsbHidDevice::path() const {
    std::lock_guard<FairMutex> g(hid_dev_lock);
    return hid_path;
}

bool UsbHidDevice::isMulti() const {
    std::lock_guard<FairMutex> g(hid_dev_lock);
    return hid_multi;
}

OpenError UsbHidDevice::lastOpenError() const {
    std::lock_guard<FairMutex> g(hid_dev_lock);
    return open_error;
}

PortFailure UsbHidDevice::lastFailure() const {
    std::lock_guard<FairMutex> g(hid_dev_lock);
    return last_failure;
}

// The whole open runs under the handle's lock: a transfer on another thread
// sees either the old device or the new one, never half of either.
bool UsbHidDevice::open(const std::string &path) {
    std::lock_guard<FairMutex> g(hid_dev_lock);
    // A failed open therefore leaves the handle closed, not on the old device.
    closeLocked();
    open_error = {};
    const std::string lower = lowerCase(path);
    // A case-insensitive "col" past the first character marks one collection of a device that
    // numbers its reports.
    const auto col = lower.find("col");
    bool multi = col != std::string::npos && col > 0;

    auto attempt = platform::OccupancyLock::acquire(path, occupancyName(path));
    // A device another holder has is reported as Occupied without being opened; only other lock
    // failures are logged.
    if (attempt.status != platform::LockStatus::Acquired) {
        const bool held = attempt.status == platform::LockStatus::HeldByOther;
        open_error = {held ? OpenFailure::Occupied : OpenFailure::LockFailed, attempt.reason};
        if (!held)
            platform::diag(platform::DiagLevel::Error, "lock", attempt.reason);
        return false;
    }
    hid_device *dev = hid_open_path(path.c_str());
    // Covers both a failed open and a failed switch to non-blocking mode; a handle that did open
    // is closed again.
    if (!dev || hid_set_nonblocking(dev, 1) != 0) {
        const auto err = wideToUtf8(hid_error(dev)).value_or("");
        platform::diag(platform::DiagLevel::Error, "device", "open_path: " + path + " " + err);
        if (dev)
            hid_close(dev);
        open_error = {OpenFailure::OpenFailed, err};
        return false;
    }
    // Node paths carry no collection marker: the interface's report
    // descriptor tells whether reports are numbered.
    if (platform::isHidNodePath(path))
        multi = platform::openHidUsesReportIds(dev, path).value_or(false);
    hid_dev = dev;
    // Every successful open changes the count, so clearReadBuffer can tell a replaced device from
    // the one it began on.
    ++hid_generation;
    hid_dev_mutex = std::move(attempt.lock);
    hid_multi = multi;
    hid_path = path;
    last_failure = PortFailure::None;
    hid_dev_state = true;
    return true;
}

void UsbHidDevice::closeLocked() {
    // Cleared first, so lock-free isOpen callers see the close; dropping the occupancy lock lets
    // others open the device.
    hid_dev_state = false;
    if (hid_dev)
        hid_close(hid_dev);
    hid_dev = nullptr;
    hid_dev_mutex.reset();
}

void UsbHidDevice::failLocked(PortFailure why) {
    last_failure = why;
    // Only a loss closes the device; other failures are just recorded.
    if (why == PortFailure::Lost) {
        platform::diag(platform::DiagLevel::Info, "device", "lost " + hid_path);
        closeLocked();
    }
}

void UsbHidDevice::close() {
    std::lock_guard<FairMutex> g(hid_dev_lock);
    closeLocked();
}

bool UsbHidDevice::reopen() {
    // hid_path changes only on a successful open, so this reopens the last device that opened,
    // even after a failed open of another path.
    return open(path());
}

bool UsbHidDevice::send_once_package(const std::string &text) {
    return send_once_package(Bytes(text.begin(), text.end()));
}

bool UsbHidDevice::send_once_package(const Bytes &data) {
    std::lock_guard<FairMutex> g(hid_dev_lock);
    if (!hid_dev) {
        last_failure = PortFailure::NotOpen;
        return false;
    }
    if (data.empty()) {
        last_failure = PortFailure::BadRequest;
        return false;
    }
    Bytes buf;
    size_t target = HID_ONCE_PACK_SIZE;
    // Without report ids hidapi wants a leading 0, so 65 bytes go out: 3 data bytes become 0, the
    // 3 bytes and 61 zeros. With ids the data's first byte is the id and 64 bytes go out.
    if (!hid_multi) {
        buf.push_back(0);  // report id 0 for hidapi, the 64 report bytes behind it
        target = HID_ONCE_PACK_SIZE + 1;
    }
    buf.insert(buf.end(), data.begin(), data.end());
    buf.resize(target, 0);
    if (hid_write(hid_dev, buf.data(), buf.size()) != static_cast<int>(target)) {
        failLocked(PortFailure::Lost);
        return false;
    }
    return true;
}

std::optional<Bytes> UsbHidDevice::readRaw(int timeout_ms, bool whole_only) {
    Bytes buf(HID_ONCE_PACK_SIZE);
    std::lock_guard<FairMutex> g(hid_dev_lock);
    if (!hid_dev) {
        last_failure = PortFailure::NotOpen;
        return std::nullopt;
    }
    const int n =
        hid_read_timeout(hid_dev, buf.data(), buf.size(), timeout_ms < 0 ? 0 : timeout_ms);
    if (n < 0) {
        failLocked(PortFailure::Lost);
        return std::nullopt;
    }
    // A short report in a whole-only read counts as a timeout and keeps the device open: an 8-byte
    // report fails read_once_package but passes readInputReport.
    if (n == 0 || (whole_only && n != HID_ONCE_PACK_SIZE)) {
        last_failure = PortFailure::Timeout;
        return std::nullopt;
    }
    buf.resize(size_t(n));
    return buf;
}

std::optional<Bytes> UsbHidDevice::read_once_package(int timeout_ms) {
    return readRaw(timeout_ms, true);
}

std::optional<Bytes> UsbHidDevice::readInputReport(int timeout_ms) {
    return readRaw(timeout_ms, false);
}

bool UsbHidDevice::isDisconnect() {
    unsigned char buf[HID_ONCE_PACK_SIZE];
    std::lock_guard<FairMutex> g(hid_dev_lock);
    if (!hid_dev)
        return true;
    // A waiting report is consumed and discarded; only an error means disconnected.
    if (hid_read_timeout(hid_dev, buf, sizeof buf, 1) < 0) {
        failLocked(PortFailure::Lost);
        return true;
    }
    return false;
}

// Each read takes the lock on its own, so a close from another thread is
// never held up by a drain; the drain ends when the device it started on is
// gone or replaced, at the first empty read after the wait, and at the latest
// CLEAR_OVERRUN_MS after the wait while a device keeps streaming.
void UsbHidDevice::clearReadBuffer(double wait_s) {
    const auto start = Clock::now();
    const double wait_ms = wait_s > 0 ? wait_s * 1000.0 : 0.0;
    uint64_t started_on = 0;
    unsigned char buf[HID_ONCE_PACK_SIZE];
    while (true) {
        int n;
        {
            std::lock_guard<FairMutex> g(hid_dev_lock);
            // started_on stays 0 until the first read, while every opened device has a count of at
            // least 1.
            if (!hid_dev || (started_on && hid_generation != started_on))
                return;
            started_on = hid_generation;
            n = hid_read_timeout(hid_dev, buf, sizeof buf, 1);
        }
        if (n < 0)
            return;  // the next transfer will notice the loss
        const double used = msSince(start);
        // E.g. wait_s 0.02 ends at the first short read after 20 ms, or at 70 ms while full
        // reports keep coming.
        if ((n < HID_ONCE_PACK_SIZE && used > wait_ms) || used > wait_ms + CLEAR_OVERRUN_MS)
            return;
    }
}

void UsbHidDevice::wait_ms(double ms) {
    if (ms <= 0)
        return;
    const auto start = Clock::now();
    while (msSince(start) < ms) {
    }
}

bool UsbHidDevice::send_datas(const Bytes &data, int takt_ms) {
    if (data.empty())
        return false;
    // 150 bytes go as 64, 64 and 22, takt_ms apart, the last padded by send_once_package; a failed
    // report stops the rest, the earlier ones already sent.
    for (size_t pos = 0; pos < data.size(); pos += HID_ONCE_PACK_SIZE) {
        if (pos > 0)
            wait_ms(takt_ms);
        const size_t end = std::min(data.size(), pos + HID_ONCE_PACK_SIZE);
        if (!send_once_package(Bytes(data.begin() + pos, data.begin() + end)))
            return false;
    }
    return true;
}

// Each read waits at most for the time that is left, so the whole call keeps
// its time-out.
std::optional<Bytes> UsbHidDevice::read_datas(int size, int timeout_ms) {
    if (size <= 0)
        return std::nullopt;
    const auto start = Clock::now();
    Bytes out;
    while (true) {
        const double used = msSince(start);
        if (used > timeout_ms)
            return std::nullopt;
        auto report = read_once_package(static_cast<int>(timeout_ms - used));
        // A timeout retries until the time is spent; only a closed device ends early.
        if (!report) {
            if (!isOpen())
                return std::nullopt;  // lost: nothing more will come
            continue;
        }
        // For size 100 the first report gives 64 bytes, the second 36, and its other 28 are
        // dropped.
        const size_t missing = static_cast<size_t>(size) - out.size();
        const size_t take = std::min(missing, report->size());
        out.insert(out.end(), report->begin(), report->begin() + take);
        if (out.size() == static_cast<size_t>(size))
            return out;
    }
}
