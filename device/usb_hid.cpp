#include "usb_hid.h"

#include <hidapi/hidapi.h>

#include <chrono>
#include <iostream>

#include "platform/hid_node.h"
#include "platform/occupancy_lock.h"
#include "wide_text.h"

namespace {
using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}
}  // namespace

UsbHidDevice::UsbHidDevice() = default;

UsbHidDevice::~UsbHidDevice() {
    close();
}

std::string UsbHidDevice::occupancyName(const std::string &path) {
    return platform::occupancyLockName(path, true);
}

// Returns true when the device is occupied (or the lock could not be made).
bool UsbHidDevice::check_device_occupied(const std::string &path) {
    std::string lower = path;
    for (auto &c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto col = lower.find("col");
    hid_multi = col != std::string::npos && col > 0;
    std::string error;
    hid_dev_mutex = platform::OccupancyLock::tryAcquire(occupancyName(path), &error);
    if (!hid_dev_mutex) {
        if (error != "occupied")
            std::cout << error << std::endl;
        return true;
    }
    return false;
}

bool UsbHidDevice::open(const std::string &path) {
    close();
    if (check_device_occupied(path))
        return false;
    // Node paths carry no collection marker: the interface's report
    // descriptor tells whether reports are numbered.
    if (platform::isHidNodePath(path))
        hid_multi = platform::hidNodeUsesReportIds(path).value_or(false);
    hid_device *dev = hid_open_path(path.c_str());
    if (!dev || hid_set_nonblocking(dev, 1) != 0) {
        const auto err = wideToUtf8(hid_error(dev));
        std::cout << "open_path: " << path << " " << err.value_or("") << std::endl;
        if (dev)
            hid_close(dev);
        hid_dev_mutex.reset();
        return false;
    }
    {
        std::lock_guard<std::mutex> g(hid_dev_lock);
        hid_dev = dev;
    }
    hid_path = path;
    hid_dev_state = true;
    return true;
}

// Takes the handle's lock, so a close from one thread never frees the device
// under a read running on another.
void UsbHidDevice::close() {
    hid_dev_state = false;
    {
        std::lock_guard<std::mutex> g(hid_dev_lock);
        if (hid_dev)
            hid_close(hid_dev);
        hid_dev = nullptr;
    }
    hid_dev_mutex.reset();
}

bool UsbHidDevice::reopen() {
    return open(hid_path);
}

bool UsbHidDevice::send_once_package(const std::string &text) {
    return send_once_package(Bytes(text.begin(), text.end()));
}

bool UsbHidDevice::send_once_package(const Bytes &data) {
    if (!isOpen() || data.empty())
        return false;
    Bytes buf;
    size_t target = HID_ONCE_PACK_SIZE;
    if (!hid_multi) {
        buf.push_back(0);  // report id 0 for hidapi, the 64 report bytes behind it
        target = HID_ONCE_PACK_SIZE + 1;
    }
    buf.insert(buf.end(), data.begin(), data.end());
    buf.resize(target, 0);
    int written = -1;
    {
        std::lock_guard<std::mutex> g(hid_dev_lock);
        if (hid_dev)
            written = hid_write(hid_dev, buf.data(), buf.size());
    }
    if (written != static_cast<int>(target)) {
        close();
        return false;
    }
    return true;
}

std::optional<Bytes> UsbHidDevice::read_once_package(int timeout_ms) {
    if (!isOpen())
        return std::nullopt;
    Bytes buf(HID_ONCE_PACK_SIZE);
    int n = -1;
    {
        std::lock_guard<std::mutex> g(hid_dev_lock);
        if (hid_dev)
            n = hid_read_timeout(hid_dev, buf.data(), buf.size(), timeout_ms);
    }
    if (n < 0) {
        close();
        return std::nullopt;
    }
    if (n != HID_ONCE_PACK_SIZE)
        return std::nullopt;
    return buf;
}

bool UsbHidDevice::isDisconnect() {
    if (!isOpen())
        return true;
    unsigned char buf[HID_ONCE_PACK_SIZE];
    int n = -1;
    {
        std::lock_guard<std::mutex> g(hid_dev_lock);
        if (hid_dev)
            n = hid_read_timeout(hid_dev, buf, sizeof buf, 1);
    }
    if (n < 0) {
        close();
        return true;
    }
    return false;
}

void UsbHidDevice::clearReadBuffer(double wait_s) {
    if (!isOpen())
        return;
    const auto start = Clock::now();
    unsigned char buf[HID_ONCE_PACK_SIZE];
    std::lock_guard<std::mutex> g(hid_dev_lock);
    while (hid_dev) {
        const int n = hid_read_timeout(hid_dev, buf, sizeof buf, 1);
        if (n < 0)
            break;  // the next transfer will notice the loss
        if (n < HID_ONCE_PACK_SIZE && msSince(start) > wait_s * 1000.0)
            break;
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
    for (size_t pos = 0; pos < data.size(); pos += HID_ONCE_PACK_SIZE) {
        if (pos > 0)
            wait_ms(takt_ms);
        const size_t end = std::min(data.size(), pos + HID_ONCE_PACK_SIZE);
        if (!send_once_package(Bytes(data.begin() + pos, data.begin() + end)))
            return false;
    }
    return true;
}

std::optional<Bytes> UsbHidDevice::read_datas(int size, int timeout_ms) {
    if (size <= 0)
        return std::nullopt;
    const auto start = Clock::now();
    Bytes out;
    while (true) {
        const double used = msSince(start);
        if (used > timeout_ms)
            return std::nullopt;
        auto report = read_once_package(static_cast<int>(used));
        if (!report) {
            if (!isOpen())
                return std::nullopt;  // lost: nothing more will come
            continue;
        }
        const size_t missing = static_cast<size_t>(size) - out.size();
        const size_t take = std::min(missing, report->size());
        out.insert(out.end(), report->begin(), report->begin() + take);
        if (out.size() == static_cast<size_t>(size))
            return out;
    }
}
