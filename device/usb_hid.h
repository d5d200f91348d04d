// UsbHidDevice: one HID device opened by its path under the system-wide
// occupancy lock. Moves whole 64-byte reports with time-outs, drains pending
// input, and takes every hidapi error as the device being gone: the handle
// then closes that device and releases its lock. Shared by the window thread
// and one worker: every hidapi call, and the closing a failed call leads to,
// runs under the handle's own lock, so a failure seen on a device that has
// been closed and reopened meanwhile never touches the new one.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "fair_mutex.h"
#include "korvane_usb_command.h"
#include "report_port.h"

struct hid_device_;
namespace platform {
class OccupancyLock;
}

// Why an open failed, for the user: a device that another handle or program
// holds reads differently from one that cannot be opened at all.
enum class OpenFailure {
    None,
    Occupied,    // another handle or program holds the device
    LockFailed,  // the lock could not be taken (reason says why)
    OpenFailed   // the system refused to open the device (reason says why)
};

struct OpenError {
    OpenFailure kind = OpenFailure::None;
    std::string reason;
};

class UsbHidDevice : public ReportPort {
public:
    static constexpr int HID_ONCE_PACK_SIZE = 64;

    UsbHidDevice();
    ~UsbHidDevice() override;
    UsbHidDevice(const UsbHidDevice &) = delete;
    UsbHidDevice &operator=(const UsbHidDevice &) = delete;

    bool open(const std::string &path);
    void close();
    bool isOpen() const override { return hid_dev_state.load(); }
    bool reopen();
    std::string path() const;
    // True when the path names one collection of a device that numbers its
    // reports: then the data's first byte is the report id and 64 bytes go out.
    bool isMulti() const;
    // Why the last open failed.
    OpenError lastOpenError() const;

    bool send_once_package(const Bytes &data);
    bool send_once_package(const std::string &text);  // its UTF-8 bytes
    std::optional<Bytes> read_once_package(int timeout_ms = 100);
    // One input report of whatever length the device sent (a mouse's 8-byte
    // reports, a short numbered report), for a console that shows them all.
    std::optional<Bytes> readInputReport(int timeout_ms) override;
    bool isDisconnect();
    void clearReadBuffer(double wait_s = 0.0);
    bool send_datas(const Bytes &data, int takt_ms = 2);
    std::optional<Bytes> read_datas(int size = 64, int timeout_ms = 1000);

    // ReportPort
    bool sendReport(const Bytes &data) override { return send_once_package(data); }
    std::optional<Bytes> readReport(int timeout_ms) override {
        return read_once_package(timeout_ms);
    }
    PortFailure lastFailure() const override;

    // Busy wait: gaps of one or two milliseconds must not depend on the
    // scheduler's sleep granularity.
    static void wait_ms(double ms);
    // The occupancy name of a path.
    static std::string occupancyName(const std::string &path);
    // How long clearReadBuffer may go on past its wait while input keeps coming.
    static constexpr int CLEAR_OVERRUN_MS = 50;

private:
    // One read of up to a full report; the bytes read, nullopt on no data or loss.
    std::optional<Bytes> readRaw(int timeout_ms, bool whole_only);
    // All of these run with hid_dev_lock held.
    void closeLocked();
    void failLocked(PortFailure why);

    mutable FairMutex hid_dev_lock;
    hid_device_ *hid_dev = nullptr;
    uint64_t hid_generation = 0;  // counts opens: tells one opened device from the next
    std::atomic<bool> hid_dev_state{false};
    std::string hid_path;
    std::unique_ptr<platform::OccupancyLock> hid_dev_mutex;
    bool hid_multi = false;
    OpenError open_error;
    PortFailure last_failure = PortFailure::None;
};
