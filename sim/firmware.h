// Emulated Korvane firmware: the device side of the vendor report protocol,
// free of any transport. It takes one 64-byte output frame (report id 10,
// command code, data) and says what the device sends back and when, and what
// happens to the device itself (restart, unplug). Faults on demand let tests
// see how the host copes with a misbehaving device.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sim {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kVendorReportId = 10;
constexpr size_t kVendorReportSize = 64;

// What USB shows of a device.
struct Identity {
    uint16_t vendor_id = 0;
    uint16_t product_id = 0;
    std::wstring manufacturer;
    std::wstring product;
    std::wstring serial;
    uint16_t release = 0x0100;
    bool operator==(const Identity &o) const {
        return vendor_id == o.vendor_id && product_id == o.product_id &&
               manufacturer == o.manufacturer && product == o.product && serial == o.serial &&
               release == o.release;
    }
    bool operator!=(const Identity &o) const { return !(*this == o); }
};

struct AreaVersion {
    uint8_t major = 1;
    uint8_t minor = 0;
    uint16_t revision = 0;
    uint32_t build = 0;
    uint32_t crc = 0;
};

// The attribute store of a mouse: the device's own, or the paired mouse a
// dongle reaches over its RF link.
struct MouseConfig {
    Bytes keys = Bytes(21, 0);
    uint8_t dpi_sel = 1;
    uint8_t dpi_enable = 0x3F;
    std::array<uint16_t, 6> dpi_codes{7, 15, 31, 63, 79, 99};  // 400 .. 5000 DPI
    uint16_t report_rate = 1000;
    uint8_t sleep_min = 10;
    uint8_t debounce_ms = 4;
    std::array<uint8_t, 4> sensor{20, 1, 0, 0};
    uint8_t battery = 100;
    uint16_t macro_groups = 0;
    uint16_t macro_actions = 0;
    std::map<uint16_t, Bytes> macro_headers;  // group index -> count, mode, cycles
    std::map<uint16_t, Bytes> macro_blocks;   // block number -> action records as sent

    // Bytes of a configuration area as its CRC covers them: 1 key, 2 control, 3 macro.
    Bytes areaBytes(int area) const;
    void copyAreas(const MouseConfig &from, uint8_t area_mask);
};

// The firmware-upgrade session.
struct DfuSession {
    bool announced = false;
    uint32_t address = 0;
    uint32_t size = 0;
    uint32_t crc = 0;
    AreaVersion version;
    int area = 1;
    bool started = false;
    Bytes image;
    uint32_t acked_buffers = 0;
    bool finished = false;
    bool finish_ok = false;
};

enum class EmiMode { Off, Idle, Carrier, Hop, Rx, Tx };

struct FirmwareState {
    Identity active;   // what USB shows now
    Identity stored;   // what USB shows after the next restart
    Identity factory;  // what a factory revert brings back
    uint8_t chip_type = 0;
    std::optional<uint8_t> krv310_s2;  // set: the connect reply carries the boot-mode signature
    std::array<AreaVersion, 2> versions{};  // 0 controller, 1 application
    std::array<uint8_t, 6> own_mac{};
    std::array<uint8_t, 6> pair_mac{};
    bool dongle = false;
    MouseConfig config;
    MouseConfig saved;
    MouseConfig defaults;
    MouseConfig remote;  // the paired mouse behind a dongle
    bool rf_enabled = true;
    bool kor_vendor = false;
    bool extension_ep1 = true;

    EmiMode emi = EmiMode::Off;
    Bytes emi_fields;               // fields of the last 2.4G command taken
    uint16_t emi_rx_packets = 0;    // what a stop reports as received
    AreaVersion emi_check_version;  // what the EMI version check compares with

    bool force_upgrade = false;
    bool force_upgrade_ch32 = false;
    uint32_t dfu_buffer_size = 256;
    uint32_t app_base_address = 0x8000;  // images from here on belong to the application area
    int dfu_result_delay_ms = 5;         // the later result report of start and finish
    DfuSession dfu;

    // Replies of the pass-through commands (48, 64, 67, 80) by code; without
    // one the device echoes the data it got.
    std::map<uint8_t, Bytes> passthrough_replies;

    int leave_delay_ms = 5;  // between a restart reply and leaving the bus
    int reboot_ms = 300;     // gone from enumeration for this long on a restart
    unsigned restarts = 0;
};

enum class FaultKind {
    NoReply,      // the command is taken, nothing comes back
    StaleFirst,   // a reply of another command comes first, then the right one
    WrongStatus,  // the status byte of the reply carries `status`
    Delay,        // the reply comes after `delay_ms`
    WriteError,   // the write fails: the device is unplugged mid-transfer
    ReadError,    // the write passes, then the device is unplugged before it answers
};

struct Fault {
    FaultKind kind = FaultKind::NoReply;
    int code = -1;   // command code it applies to; -1 every command
    int times = -1;  // how many matching commands it hits; -1 without end
    int delay_ms = 0;
    uint8_t status = 1;
    Bytes stale;  // the stale frame; empty: the last reply to another command

    static Fault make(FaultKind k, int code, int times) {
        Fault f;
        f.kind = k;
        f.code = code;
        f.times = times;
        return f;
    }
    static Fault noReply(int code = -1, int times = 1) {
        return make(FaultKind::NoReply, code, times);
    }
    static Fault staleFirst(int code = -1, int times = 1) {
        return make(FaultKind::StaleFirst, code, times);
    }
    static Fault wrongStatus(int code, uint8_t status, int times = 1) {
        Fault f = make(FaultKind::WrongStatus, code, times);
        f.status = status;
        return f;
    }
    static Fault delay(int code, int delay_ms, int times = 1) {
        Fault f = make(FaultKind::Delay, code, times);
        f.delay_ms = delay_ms;
        return f;
    }
    static Fault writeError(int code = -1) { return make(FaultKind::WriteError, code, 1); }
    static Fault readError(int code = -1) { return make(FaultKind::ReadError, code, 1); }
};

struct TimedReply {
    Bytes frame;  // 64 bytes, report id 10 first
    int delay_ms = 0;
    int status_at = -1;  // index of the status byte, where the reply has one
};

struct Response {
    std::vector<TimedReply> replies;
    bool restart = false;  // leave the bus after leave_delay_ms, return after reboot_ms
    bool unplug = false;   // gone until plugged again
    bool write_fails = false;
};

class Firmware {
public:
    Firmware() = default;
    explicit Firmware(FirmwareState state) : state_(std::move(state)) {}

    // One output frame as the device receives it (report id 10 first).
    Response handle(const Bytes &frame);
    // The device comes back from a restart: the stored identity takes effect
    // (unless a fault keeps the old one or brings another), test modes end.
    void restart();

    FirmwareState &state() { return state_; }
    const FirmwareState &state() const { return state_; }

    void addFault(const Fault &f) { faults_.push_back(f); }
    void clearFaults() { faults_.clear(); }
    // Identity faults of a restart.
    void setIdentitySticks(bool on) { identity_sticks_ = on; }
    void setComesBackAs(std::optional<Identity> id) { comes_back_as_ = std::move(id); }
    // A restart leaves the bus and the device never returns (stuck in its
    // boot loader).
    void setNeverBack(bool on) { never_back_ = on; }
    bool neverBack() const { return never_back_; }

private:
    Response answer(const Bytes &f);
    void answerSet(const Bytes &f, uint8_t code, MouseConfig &cfg, Response &r);
    void answerGet(const Bytes &f, uint8_t code, const MouseConfig &cfg, Response &r);
    void answerEmi24g(const Bytes &f, Response &r);
    void answerDfuPiece(const Bytes &f, Response &r);
    std::optional<Fault> takeFault(uint8_t code);

    FirmwareState state_;
    std::vector<Fault> faults_;
    bool identity_sticks_ = false;
    bool never_back_ = false;
    std::optional<Identity> comes_back_as_;
    std::vector<std::pair<uint8_t, Bytes>> recent_;  // latest replies, for stale ones
};

uint32_t crc32(const Bytes &data);
// USB string descriptor of a text: bLength, 3, then each code little-endian.
Bytes stringDescriptor(const std::wstring &text);

}  // namespace sim
