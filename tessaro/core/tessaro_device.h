// The test tool's own client of the Korvane vendor protocol: listing after a
// re-scan with exact-text filters, one open device guarded by the
// cross-process occupancy lock, single 64-byte reports under an I/O lock, and
// the few exchanges the test needs, each sent once and awaited 100 ms.
// Used by the test thread alone; the I/O lock only keeps single transfers
// whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "korvane_usb_command.h"

struct hid_device_;

namespace platform {
class OccupancyLock;
}

namespace tessaro {

// 0 ids match any; a negative interface matches any; no text matches any.
struct CDeviceFilter {
    uint16_t vid = 0;
    uint16_t pid = 0;
    int interface_number = -1;
    std::optional<std::string> manufacturer;
    std::optional<std::string> product;
};

struct CDeviceEntry {
    std::string display_name;
    std::string path;
    std::string manufacturer;  // empty when the device has none
    std::string product;
    uint16_t vid = 0;
    uint16_t pid = 0;
    uint16_t release = 0;
    int interface_number = -1;
};

struct CVersionInfo {
    int major = 0;
    int minor = 0;
    int revision = 0;
    uint32_t build = 0;
    uint32_t crc = 0;
};

// The display name of a device: "Korvane 1K Mouse(HID\VID_1A2B&PID_0C3D&REV_0100&MI_01&Col02)",
// built in 256 bytes, each piece appended only while it fits. A path without
// an interface marker (a device node) gets "&MI_xx" from the interface number.
std::string DeviceDisplayName(const std::string &manufacturer, const std::string &product,
                              uint16_t vid, uint16_t pid, uint16_t release, const std::string &path,
                              int interface_number);

// The string descriptor the tool sends: 2n + 2, 3, and each byte of the text
// followed by 0.
Bytes ToolStringDescriptor(const std::string &text);

class CTessaroDevice {
public:
    static constexpr int REPORT_SIZE = 64;
    static constexpr int REPLY_WAIT_MS = 100;
    static constexpr int RESCAN_WAIT_MS = 200;

    CTessaroDevice();
    ~CTessaroDevice();
    CTessaroDevice(const CTessaroDevice &) = delete;
    CTessaroDevice &operator=(const CTessaroDevice &) = delete;

    // Re-scan, enumerate, filter; rebuilds the list and returns its size.
    int ListDevices(const CDeviceFilter &filter);
    const std::vector<CDeviceEntry> &Devices() const { return list_; }

    // The lock of `path`; false when the device counts as occupied (another
    // holder, a lock that cannot be taken, or a path without "hid", in which
    // case the lock held so far stays held).
    bool LockDevicePath(const std::string &path);
    bool OpenDevicePath(const std::string &path);
    // Closes the device, releases the lock, forgets the open path.
    void CloseDevice();
    bool IsOpen() const { return device_ != nullptr; }
    bool HoldsLock() const { return lock_ != nullptr; }
    const std::optional<std::string> &OpenPath() const { return open_path_; }
    bool ReportIdMode() const { return report_id_mode_; }

    bool SendReport(const uint8_t *data, size_t length);
    // One whole report of *length bytes (cut to 64) within timeout_ms.
    bool ReceiveReport(uint8_t *buffer, size_t *length, int timeout_ms);

    // Whether the device of the remembered path is still there: the hidapi
    // device is closed and the path opened again, lock and path kept. False
    // (and nothing open) when it is gone or no path is remembered.
    bool ReopenRemembered();
    // Releases the lock and forgets the path (the device is closed already).
    void ForgetRemembered();
    // Reads and drops input until a read brings nothing once more than
    // min_ms have passed, under the I/O lock as one piece.
    void DrainInput(int min_ms);

    // ---- exchanges ----
    bool Connect();
    std::optional<std::string> GetChipDeviceType();
    std::optional<CVersionInfo> GetVersion(int area);
    std::optional<MacAddress> GetOwnMac();
    std::optional<MacAddress> GetPairMac();
    bool SetVid(uint16_t vid);
    bool SetPid(uint16_t pid);
    // Texts of 1 to 15 bytes only; others fail without sending.
    bool SetProductString(const std::string &text);
    bool SetManufacturerString(const std::string &text);
    bool Restart();
    bool Start24gTest();
    bool SetCarrier(uint16_t freq_mhz, int8_t power_dbm);

    // Lists the target ids and opens and connects the first device that
    // answers; its display name, the device left open.
    std::optional<std::string> FindAndOpenDevice(uint16_t vid, uint16_t pid);

private:
    // Sends the packet once and returns the reply when its head repeats the
    // command code.
    std::optional<Bytes> Exchange(const Bytes &packet);
    void CloseHid();

    hid_device_ *device_ = nullptr;
    std::unique_ptr<platform::OccupancyLock> lock_;
    bool report_id_mode_ = false;
    std::optional<std::string> open_path_;
    std::vector<CDeviceEntry> list_;
    std::mutex io_lock_;
};

}  // namespace tessaro
