// UsbHidDevice: one HID device opened by its path under the system-wide
// occupancy lock. Moves whole 64-byte reports with time-outs, drains pending
// input, and takes every hidapi error as the device being gone: the handle
// then closes itself and releases its lock. Shared by the window thread and
// one worker; each single hidapi call runs under the handle's own lock.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "korvane_usb_command.h"

struct hid_device_;
namespace platform {
class OccupancyLock;
}

class UsbHidDevice {
public:
    static constexpr int HID_ONCE_PACK_SIZE = 64;

    UsbHidDevice();
    ~UsbHidDevice();
    UsbHidDevice(const UsbHidDevice &) = delete;
    UsbHidDevice &operator=(const UsbHidDevice &) = delete;

    bool open(const std::string &path);
    void close();
    bool isOpen() const { return hid_dev_state.load(); }
    bool reopen();
    const std::string &path() const { return hid_path; }
    // True when the path names one collection of a device that numbers its
    // reports: then the data's first byte is the report id and 64 bytes go out.
    bool isMulti() const { return hid_multi; }

    bool send_once_package(const Bytes &data);
    bool send_once_package(const std::string &text);  // its UTF-8 bytes
    std::optional<Bytes> read_once_package(int timeout_ms = 100);
    bool isDisconnect();
    void clearReadBuffer(double wait_s = 0.0);
    bool send_datas(const Bytes &data, int takt_ms = 2);
    std::optional<Bytes> read_datas(int size = 64, int timeout_ms = 1000);

    // Busy wait: gaps of one or two milliseconds must not depend on the
    // scheduler's sleep granularity.
    static void wait_ms(double ms);
    // The occupancy name of a path and whether it names one collection.
    static std::string occupancyName(const std::string &path);

private:
    bool check_device_occupied(const std::string &path);

    hid_device_ *hid_dev = nullptr;
    std::atomic<bool> hid_dev_state{false};
    std::string hid_path;
    std::mutex hid_dev_lock;
    std::unique_ptr<platform::OccupancyLock> hid_dev_mutex;
    bool hid_multi = false;
};
