/*
 * Wraps hidapi for one test session. ListDevices enumerates and filters devices into list_.
 * OpenDevicePath takes the cross-process occupancy lock before it opens a path, and each exchange
 * method sends one 64-byte report and reads one reply through Exchange. The handle device_ is
 * shared with SendReport, ReceiveReport, DrainInput and the close paths under io_lock_, while
 * lock_ and open_path_ outlive a closed handle so ReopenRemembered can probe the same path later.
 * A failed send closes everything, so the device must be opened again before the next exchange.
 */
#include "tessaro_device.h"

#include <hidapi/hidapi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "platform/hid_node.h"
#include "platform/occupancy_lock.h"

namespace tessaro {

namespace {

using Clock = std::chrono::steady_clock;

// Device texts longer than this (converted) count as missing.
constexpr size_t kMaxDeviceText = 254;
// Display names are kept to at most 255 bytes, one below this size.
constexpr size_t kDisplayNameBuffer = 256;

// Converts through unsigned char because std::tolower is undefined for negative char values other
// than EOF. The length never changes, so an index found in the lowered copy is valid in the
// original.
std::string lowerCase(std::string s) {
    for (auto &c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The narrow form of a hidapi text (UTF-8 here); nothing when missing.
std::optional<std::string> narrowText(const wchar_t *w) {
    if (!w)
        return std::nullopt;
    std::string out;
    for (; *w; ++w) {
        // Each wchar_t value is taken as one code point and encoded in 1 to 4 bytes by its range;
        // for example 0xE9 becomes C3 A9 and 0x20AC becomes E2 82 AC.
        const uint32_t c = static_cast<uint32_t>(*w);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// A filter text matches only a device text that exists, fits and is equal
// byte for byte.
bool textMatches(const std::optional<std::string> &want, const std::optional<std::string> &have) {
    // With no filter text, any device text passes, including a missing one. A device text of 254
    // bytes or more never matches, even an equal filter.
    if (!want)
        return true;
    return have && have->size() < kMaxDeviceText && *have == *want;
}

// Two characters after a marker of the path, letters of the marker in any case.
std::optional<std::string> markerSuffix(const std::string &path, const std::string &marker) {
    // The marker is searched without regard to case, but the two characters are cut from the
    // original path, so their case is kept. substr gives fewer than two characters when the path
    // ends sooner.
    const auto at = lowerCase(path).find(lowerCase(marker));
    if (at == std::string::npos)
        return std::nullopt;
    return path.substr(at + marker.size(), 2);
}

}  // namespace

std::string DeviceDisplayName(const std::string &manufacturer, const std::string &product,
                              uint16_t vid, uint16_t pid, uint16_t release, const std::string &path,
                              int interface_number) {
    std::string name;
    // Room for the terminating zero of the fixed buffer the name was made for.
    auto append = [&name](const std::string &piece) {
        // A piece that would bring the name to 256 bytes or more is dropped whole, while later,
        // shorter pieces may still be added. For example, with 250 bytes so far an 18-byte id
        // piece is skipped, but the closing ")" still fits.
        if (name.size() + piece.size() < kDisplayNameBuffer)
            name += piece;
    };
    if (!manufacturer.empty())
        append(manufacturer + " ");
    append(product);
    char ids[64];
    // %.4X pads each id to four upper-case hex digits, so vid 0x1A2B, pid 0x0C3D and release
    // 0x0100 give "(HID\VID_1A2B&PID_0C3D&REV_0100". The opening parenthesis is part of this
    // piece.
    std::snprintf(ids, sizeof ids, "(HID\\VID_%.4X&PID_%.4X&REV_%.4X", unsigned(vid), unsigned(pid),
                  unsigned(release));
    append(ids);
    // An interface marker already in the path wins. Only a device-node path with a known interface
    // number gets one built from interface_number's low byte as two hex digits, e.g. 1 gives
    // "&MI_01".
    if (const auto mi = markerSuffix(path, "&MI_")) {
        append("&MI_" + *mi);
    } else if (platform::isHidNodePath(path) && interface_number >= 0) {
        char mi_text[16];
        std::snprintf(mi_text, sizeof mi_text, "&MI_%02X", unsigned(interface_number & 0xFF));
        append(mi_text);
    }
    // The collection marker is found in any case but always written as "&Col", followed by the
    // path's own two characters.
    if (const auto col = markerSuffix(path, "&Col"))
        append("&Col" + *col);
    append(")");
    return name;
}

Bytes ToolStringDescriptor(const std::string &text) {
    // Total length (two bytes per character plus two), then type 3, then each byte of the text as
    // a low byte with a zero high byte; "AB" gives {6, 3, 'A', 0, 'B', 0}.
    Bytes d{static_cast<uint8_t>(2 * text.size() + 2), 3};
    for (unsigned char c : text) {
        d.push_back(c);
        d.push_back(0);
    }
    return d;
}

CTessaroDevice::CTessaroDevice() {
    hid_init();
}

CTessaroDevice::~CTessaroDevice() {
    CloseDevice();
}

int CTessaroDevice::ListDevices(const CDeviceFilter &filter) {
    // The system lists live devices here; the settling time of a re-scan
    // stays, so a device that just came back has time to appear.
    std::this_thread::sleep_for(std::chrono::milliseconds(RESCAN_WAIT_MS));
    // The list is rebuilt from scratch on each call, so a reference from Devices() taken earlier
    // now sees the new contents.
    list_.clear();
    // hidapi treats 0 for vid or pid as matching any, which is how the filter's zero ids match
    // every device. The chain must be released with hid_free_enumeration.
    hid_device_info *all = hid_enumerate(filter.vid, filter.pid);
    for (const hid_device_info *d = all; d; d = d->next) {
        // A negative filter interface skips this test; otherwise only the exact interface number
        // passes.
        if (filter.interface_number >= 0 && filter.interface_number != d->interface_number)
            continue;
        const auto manufacturer = narrowText(d->manufacturer_string);
        const auto product = narrowText(d->product_string);
        if (!textMatches(filter.manufacturer, manufacturer) ||
            !textMatches(filter.product, product))
            continue;
        CDeviceEntry e;
        // A null path becomes empty, which LockDevicePath rejects because it lacks "hid".
        e.path = d->path ? d->path : "";
        // A text over 254 bytes is stored empty, as for a device that has none, and both the
        // display name and the later verification see the empty form.
        if (manufacturer && manufacturer->size() <= kMaxDeviceText)
            e.manufacturer = *manufacturer;
        if (product && product->size() <= kMaxDeviceText)
            e.product = *product;
        e.vid = d->vendor_id;
        e.pid = d->product_id;
        e.release = d->release_number;
        e.interface_number = d->interface_number;
        e.display_name = DeviceDisplayName(e.manufacturer, e.product, e.vid, e.pid, e.release,
                                           e.path, e.interface_number);
        list_.push_back(std::move(e));
    }
    hid_free_enumeration(all);
    return static_cast<int>(list_.size());
}

bool CTessaroDevice::LockDevicePath(const std::string &path) {
    // A path without "hid" in any case returns before the old lock is released, unlike the later
    // failures.
    if (lowerCase(path).find("hid") == std::string::npos)
        return false;  // counts as occupied; the lock held so far stays
    // The previous lock is dropped before the new one is tried, so a failed acquire leaves no lock
    // held.
    lock_.reset();
    const std::string name = platform::occupancyLockName(path, false);
    // Report-id mode starts from the lock name: a name containing "col" makes the caller's first
    // byte the report id. It is set even when the lock then fails, and OpenDevicePath may replace
    // it for device-node paths.
    report_id_mode_ = name.find("col") != std::string::npos;
    auto attempt = platform::OccupancyLock::acquire(path, name);
    if (attempt.status != platform::LockStatus::Acquired)
        return false;
    lock_ = std::move(attempt.lock);
    return true;
}

bool CTessaroDevice::OpenDevicePath(const std::string &path) {
    if (!LockDevicePath(path))
        return false;
    // The lock comes first, so a device counted as occupied is never opened. Any earlier handle is
    // closed only after the lock succeeded.
    CloseHid();
    hid_device *dev = hid_open_path(path.c_str());
    if (!dev)
        return false;  // the lock stays until the next lock or CloseDevice
    // Non-blocking mode; ReceiveReport still waits through hid_read_timeout's timeout.
    hid_set_nonblocking(dev, 1);
    // For device-node paths the open device itself is asked whether it uses report ids, and plain
    // mode is used when no answer can be had.
    if (platform::isHidNodePath(path))
        report_id_mode_ = platform::openHidUsesReportIds(dev, path).value_or(false);
    {
        // The handle changes only under io_lock_, so it never changes in the middle of a transfer.
        std::lock_guard<std::mutex> g(io_lock_);
        device_ = dev;
    }
    // Kept through CloseHid and cleared only by CloseDevice, so ReopenRemembered can find the path
    // again.
    open_path_ = path;
    return true;
}

void CTessaroDevice::CloseHid() {
    // Closes only the hidapi handle; the occupancy lock and the remembered path stay, which
    // ReopenRemembered relies on.
    std::lock_guard<std::mutex> g(io_lock_);
    if (device_)
        hid_close(device_);
    device_ = nullptr;
}

void CTessaroDevice::CloseDevice() {
    // The handle is closed before the lock is released, so the lock is never free while this
    // process still has the device open.
    CloseHid();
    lock_.reset();
    open_path_.reset();
}

bool CTessaroDevice::SendReport(const uint8_t *data, size_t length) {
    // A null handle fails before anything is copied or written.
    if (!data || length == 0 || !device_)
        return false;
    uint8_t buf[REPORT_SIZE + 1] = {};
    size_t count;
    // In report-id mode the caller's first byte is the report id and exactly 64 bytes are written.
    // Otherwise a zero report-id byte is put in front and 65 bytes go out. Data longer than 64
    // bytes is cut and shorter data is zero-padded; for example, a 10-byte packet in plain mode
    // becomes 0, its 10 bytes, then 54 zeros.
    if (report_id_mode_) {
        std::memcpy(buf, data, std::min<size_t>(length, REPORT_SIZE));
        count = REPORT_SIZE;
    } else {
        std::memcpy(buf + 1, data, std::min<size_t>(length, REPORT_SIZE));
        count = REPORT_SIZE + 1;
    }
    bool ok;
    {
        std::lock_guard<std::mutex> g(io_lock_);
        ok = hid_write(device_, buf, count) == static_cast<int>(count);
    }
    // A short or failed write closes the handle, releases the lock and forgets the path, so the
    // next exchange fails until the device is opened again.
    if (!ok)
        CloseDevice();
    return ok;
}

bool CTessaroDevice::ReceiveReport(uint8_t *buffer, size_t *length, int timeout_ms) {
    if (!buffer || !length || *length == 0 || !device_)
        return false;
    // At most 64 bytes are asked for, and only a read of exactly that many counts. A timeout (0)
    // or an error (-1) returns false and leaves the device open.
    const size_t want = std::min<size_t>(*length, REPORT_SIZE);
    int got;
    {
        std::lock_guard<std::mutex> g(io_lock_);
        got = hid_read_timeout(device_, buffer, want, timeout_ms);
    }
    if (got != static_cast<int>(want))
        return false;
    *length = REPORT_SIZE;
    return true;
}

bool CTessaroDevice::ReopenRemembered() {
    // The handle is closed first in every case, so false always leaves nothing open while lock_
    // and open_path_ stay. Unlike OpenDevicePath, no lock is taken and report-id mode is kept from
    // the earlier open.
    CloseHid();
    if (!open_path_)
        return false;
    hid_device *dev = hid_open_path(open_path_->c_str());
    if (!dev)
        return false;
    hid_set_nonblocking(dev, 1);
    std::lock_guard<std::mutex> g(io_lock_);
    device_ = dev;
    return true;
}

void CTessaroDevice::ForgetRemembered() {
    // When the handle is already closed, this only releases the lock and clears the path.
    CloseDevice();
}

void CTessaroDevice::DrainInput(int min_ms) {
    // The whole drain holds io_lock_, so no other transfer can slip in between the reads.
    std::lock_guard<std::mutex> g(io_lock_);
    if (!device_)
        return;
    const auto start = Clock::now();
    uint8_t buf[REPORT_SIZE];
    for (;;) {
        // With a zero timeout each read returns at once with data, nothing (0) or an error (-1).
        // Incoming reports are dropped, so reading goes on for at least min_ms and then until the
        // first empty read. With min_ms 50 and reports arriving until 80 ms, the drain ends at the
        // first empty read after 80 ms.
        const int got = hid_read_timeout(device_, buf, sizeof buf, 0);
        // A gone device reads nothing ever again: the time limit ends it too.
        if (got <= 0 && Clock::now() - start > std::chrono::milliseconds(min_ms))
            return;
        // Only an error read sleeps; an empty read before min_ms loops again at once.
        if (got < 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

std::optional<Bytes> CTessaroDevice::Exchange(const Bytes &packet) {
    // One send and one read, with no retry: a failed send, a timeout or a reply that fails the
    // command check all yield nothing.
    if (!SendReport(packet.data(), packet.size()))
        return std::nullopt;
    Bytes reply(REPORT_SIZE);
    size_t length = REPORT_SIZE;
    if (!ReceiveReport(reply.data(), &length, REPLY_WAIT_MS))
        return std::nullopt;
    // The reply must answer the command byte this packet was sent with.
    if (!Command::checkPackCmd(packet[Command::CMD_INDEX], reply))
        return std::nullopt;
    return reply;
}

bool CTessaroDevice::Connect() {
    return Exchange(Command::getConnectCmd().packet).has_value();
}

std::optional<std::string> CTessaroDevice::GetChipDeviceType() {
    const auto r = Exchange(Command::getGetChipDeviceTypeCmd().packet);
    if (!r)
        return std::nullopt;
    const auto type = Command::checkGetChipDeviceTypeRpt(*r);
    if (!type)
        return std::nullopt;
    return type->name;
}

std::optional<CVersionInfo> CTessaroDevice::GetVersion(int area) {
    const auto r = Exchange(Command::getGetVersionCmd(area).packet);
    if (!r)
        return std::nullopt;
    const auto v = Command::checkGetVersionRpt(*r);
    // A reply naming a different area than the one asked for counts as failure.
    if (!v || v->area != area)
        return std::nullopt;
    return CVersionInfo{v->major, v->minor, v->revision, v->build, v->crc};
}

std::optional<MacAddress> CTessaroDevice::GetOwnMac() {
    const auto r = Exchange(Command::getGetOwnMacCmd().packet);
    return r ? Command::checkAndGetOwnMacRpt(*r) : std::nullopt;
}

std::optional<MacAddress> CTessaroDevice::GetPairMac() {
    const auto r = Exchange(Command::getGetPairMacCmd().packet);
    return r ? Command::checkAndGetPairMacRpt(*r) : std::nullopt;
}

bool CTessaroDevice::SetVid(uint16_t vid) {
    const auto r = Exchange(Command::getSetUsbVidCmd(vid).packet);
    return r && Command::checkSetUsbVidRpt(*r);
}

bool CTessaroDevice::SetPid(uint16_t pid) {
    const auto r = Exchange(Command::getSetUsbPidCmd(pid).packet);
    return r && Command::checkSetUsbPidRpt(*r);
}

bool CTessaroDevice::SetProductString(const std::string &text) {
    // The limit is checked before sending; 15 bytes give a 32-byte descriptor.
    if (text.empty() || text.size() > 15)
        return false;
    const auto r = Exchange(
        Command::getSetUsbCmd(Command::USB_SET_STR_DESC2, ToolStringDescriptor(text)).packet);
    return r && Command::checkSetUsbDesc2Rpt(*r);
}

bool CTessaroDevice::SetManufacturerString(const std::string &text) {
    if (text.empty() || text.size() > 15)
        return false;
    const auto r = Exchange(
        Command::getSetUsbCmd(Command::USB_SET_STR_DESC1, ToolStringDescriptor(text)).packet);
    return r && Command::checkSetUsbDesc1Rpt(*r);
}

bool CTessaroDevice::Restart() {
    // Success needs both a valid reply and a sub-command that echoes CTRL_REBOOT.
    const auto r = Exchange(Command::getSetUsbControlCmd(Command::CTRL_REBOOT).packet);
    if (!r)
        return false;
    const auto sub = Command::checkSetUsbControlRpt(*r);
    return sub && *sub == Command::CTRL_REBOOT;
}

bool CTessaroDevice::Start24gTest() {
    const auto r = Exchange(Command::get24gStartOrStopTestCmd(1).packet);
    if (!r)
        return false;
    const auto s = Command::checkAndGet24gStartOrStopTestRpt(*r);
    return s && s->sw == 1;
}

bool CTessaroDevice::SetCarrier(uint16_t freq_mhz, int8_t power_dbm) {
    const auto r = Exchange(Command::get24gCarrierCmd(freq_mhz, power_dbm).packet);
    if (!r)
        return false;
    const auto c = Command::check24gCarrierRpt(*r);
    // The reply must echo both the frequency and the power that were sent.
    return c && c->freq == freq_mhz && c->power == power_dbm;
}

std::optional<std::string> CTessaroDevice::FindAndOpenDevice(uint16_t vid, uint16_t pid) {
    CDeviceFilter filter;
    filter.vid = vid;
    filter.pid = pid;
    // ListDevices waits its re-scan time first, so each search takes at least 200 ms.
    ListDevices(filter);
    for (const auto &e : list_) {
        // Devices are tried in enumeration order, and one that is occupied or fails to open is
        // skipped.
        if (!OpenDevicePath(e.path))
            continue;
        if (Connect())
            return e.display_name;
        // A device that opens but does not answer Connect is closed and its lock released before
        // the next is tried. On success the device stays open and locked for the caller.
        CloseDevice();
    }
    return std::nullopt;
}

}  // namespace tessaro
