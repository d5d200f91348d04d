/*
 * Emulates the device side of the vendor protocol. Firmware::handle takes one host frame, applies
 * at most one queued fault, and returns a Response holding timed reply frames plus flags asking
 * the caller to fail the write, unplug or restart. answer dispatches on the command code at byte 1
 * and mutates FirmwareState directly, handing the larger commands to answerSet, answerGet,
 * answerEmi24g and answerDfuPiece. A firmware update runs CHECK_VERSION, START_DFU, TRANSFER
 * pieces, FINISH_DFU and END_DFU, each step relying on session fields the previous one set;
 * restart resets that session and picks the identity that comes back.
 */
#include "firmware.h"

#include <zlib.h>

#include <algorithm>

#include "korvane_usb_command.h"

namespace sim {

namespace {

// The device decodes the wire on its own; only the code values are shared
// with the host's protocol library.
constexpr uint8_t kGetVersion = Command::GET_VERSION_CMD;
constexpr uint8_t kCheckVersion = Command::CHECK_VERSION_CMD;
constexpr uint8_t kStartDfu = Command::START_DFU_CMD;
constexpr uint8_t kFinishDfu = Command::FINISH_DFU_CMD;
constexpr uint8_t kEndDfu = Command::END_DFU_CMD;
constexpr uint8_t kForceUpgrade = Command::FORCE_UPGRADE_CMD;
constexpr uint8_t kForceUpgradeCh32 = Command::FORCE_UPGRADE_CH32_CMD;
constexpr uint8_t kTransfer = Command::TRANSFER_CMD;
constexpr uint8_t kExtensionEp1 = Command::EXTENSION_EP1_CMD;
constexpr uint8_t kEmiBlue = Command::EMI_BLUE_CMD;
constexpr uint8_t kEmi24g = Command::EMI_24G_CMD;
constexpr uint8_t kOwnMac = Command::GET_OWN_MAC_CMD;
constexpr uint8_t kPairMac = Command::GET_PAIR_MAC_RPT_CMD;
constexpr uint8_t kEmiCheckVersion = Command::EMI_CK_VERSION_REPLY_CMD;
constexpr uint8_t kRfVendor = Command::RF_VENDOR_CMD;
constexpr uint8_t kRfSet = Command::RF_SET_CMD;
constexpr uint8_t kRfGet = Command::RF_GET_CMD;
constexpr uint8_t kRfControl = Command::RF_CONTROL_CMD;
constexpr uint8_t kConfigVendor = Command::CONFIG_VENDOR_CMD;
constexpr uint8_t kUsbSet = Command::USB_SET_CMD;
constexpr uint8_t kUsbGet = Command::USB_GET_CMD;
constexpr uint8_t kUsbControl = Command::USB_CONTROL_CMD;
constexpr uint8_t kKorVendor = Command::USB_KOR_VENDOR_CMD;
constexpr uint8_t kConnect = Command::CONNECT_CMD;
constexpr uint8_t kChipType = Command::GET_CHIP_DEV_TYPE_CMD;

// At most this many image bytes are taken from one TRANSFER frame, starting at byte 2.
constexpr size_t kPieceMax = 62;
// Status byte meaning failure; 0 means success in every reply built here.
constexpr uint8_t kFail = 1;

// The readers do no bounds checks, so they are only used on frames already padded to the full
// report size.
uint16_t le16(const Bytes &f, size_t at) {
    return uint16_t(f[at] | (f[at + 1] << 8));
}
uint32_t le32(const Bytes &f, size_t at) {
    return uint32_t(f[at]) | uint32_t(f[at + 1]) << 8 | uint32_t(f[at + 2]) << 16 |
           uint32_t(f[at + 3]) << 24;
}
void put16(Bytes &b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void put32(Bytes &b, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

// A reply frame: 10, code, data, zero-padded to a whole report. `status_at`
// is the index of the data byte that carries a status, if any.
TimedReply reply(uint8_t code, const Bytes &data, int status_data_index = -1) {
    // Data longer than the report minus the two header bytes is cut off. status_at counts frame
    // bytes, e.g. status_data_index 1 gives 3.
    TimedReply r;
    r.frame.assign(kVendorReportSize, 0);
    r.frame[0] = kVendorReportId;
    r.frame[1] = code;
    std::copy_n(data.begin(), std::min(data.size(), kVendorReportSize - 2), r.frame.begin() + 2);
    r.status_at = status_data_index < 0 ? -1 : status_data_index + 2;
    return r;
}

// Eight bytes: major, minor, then revision (16 bits) and build (32 bits), both little-endian; the
// CRC is not included. CHECK_VERSION parses the same layout.
Bytes versionBytes(const AreaVersion &v) {
    Bytes b{v.major, v.minor};
    put16(b, v.revision);
    put32(b, v.build);
    return b;
}

}  // namespace

// zlib's CRC-32 over the whole buffer, seeded with 0; an empty buffer gives 0.
uint32_t crc32(const Bytes &data) {
    return uint32_t(::crc32(0L, data.data(), uInt(data.size())));
}

// A USB string descriptor: a length byte of 2 plus two per character, type 3, then each character
// as 16 bits, low byte first.
Bytes stringDescriptor(const std::wstring &text) {
    Bytes d{uint8_t(2 * text.size() + 2), 3};
    for (wchar_t c : text)
        put16(d, uint16_t(c));
    return d;
}

// Serializes one configuration area for USB_GET_CRC32: 1 the key table, 2 the DPI and timing
// fields, 3 the macro counts followed by each header and block prefixed by its number in map
// order; any other area gives no bytes.
Bytes MouseConfig::areaBytes(int area) const {
    Bytes b;
    if (area == 1) {
        b = keys;
    } else if (area == 2) {
        b = {dpi_sel, dpi_enable};
        for (uint16_t c : dpi_codes)
            put16(b, c);
        put16(b, report_rate);
        b.push_back(sleep_min);
        b.push_back(debounce_ms);
        b.insert(b.end(), sensor.begin(), sensor.end());
    } else if (area == 3) {
        put16(b, macro_groups);
        put16(b, macro_actions);
        for (const auto &[idx, h] : macro_headers) {
            put16(b, idx);
            b.insert(b.end(), h.begin(), h.end());
        }
        for (const auto &[nr, blk] : macro_blocks) {
            put16(b, nr);
            b.insert(b.end(), blk.begin(), blk.end());
        }
    }
    return b;
}

// mask is a bit set over the same three areas, bit 0 for area 1, so 7 copies all and 5 copies keys
// and macros.
void MouseConfig::copyAreas(const MouseConfig &from, uint8_t mask) {
    if (mask & 1)
        keys = from.keys;
    if (mask & 2) {
        dpi_sel = from.dpi_sel;
        dpi_enable = from.dpi_enable;
        dpi_codes = from.dpi_codes;
        report_rate = from.report_rate;
        sleep_min = from.sleep_min;
        debounce_ms = from.debounce_ms;
        sensor = from.sensor;
    }
    if (mask & 4) {
        macro_groups = from.macro_groups;
        macro_actions = from.macro_actions;
        macro_headers = from.macro_headers;
        macro_blocks = from.macro_blocks;
    }
}

// A negative fault code matches every command. A times of 0 skips the fault, a positive count is
// used up and the fault erased at zero, and a negative count never runs out; the first match in
// list order wins.
std::optional<Fault> Firmware::takeFault(uint8_t code) {
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        if ((it->code >= 0 && it->code != code) || it->times == 0)
            continue;
        Fault f = *it;
        if (it->times > 0 && --it->times == 0)
            faults_.erase(it);
        return f;
    }
    return std::nullopt;
}

Response Firmware::handle(const Bytes &frame) {
    if (frame.size() < 2 || frame[0] != kVendorReportId)
        return {};  // not a vendor report: the firmware does not look at it
    Bytes f = frame;
    // Padding to the full report lets every handler read fixed offsets even after a short write.
    f.resize(kVendorReportSize, 0);
    const uint8_t code = f[1];
    std::optional<Fault> fault = takeFault(code);
    // A write error returns before answer runs, so the command neither changes state nor enters
    // the recent replies.
    if (fault && fault->kind == FaultKind::WriteError) {
        Response r;
        r.write_fails = true;
        r.unplug = true;
        return r;
    }
    Response r = answer(f);
    if (!r.replies.empty()) {
        // Keeps the first reply of the 16 latest answered commands as material for StaleFirst; the
        // reply is recorded even when a fault below then drops it.
        recent_.emplace_back(code, r.replies.front().frame);
        if (recent_.size() > 16)
            recent_.erase(recent_.begin());
    }
    if (!fault)
        return r;
    switch (fault->kind) {
        case FaultKind::NoReply:
            r.replies.clear();
            break;
        case FaultKind::ReadError:
            r.replies.clear();
            r.unplug = true;
            break;
        // The delay is added to every reply of the command, not just the first.
        case FaultKind::Delay:
            for (auto &rep : r.replies)
                rep.delay_ms += fault->delay_ms;
            break;
        case FaultKind::WrongStatus:
            for (auto &rep : r.replies) {
                // Only the first reply that carries a status is altered; replies without one pass
                // through.
                if (rep.status_at >= 0) {
                    rep.frame[size_t(rep.status_at)] = fault->status;
                    break;
                }
            }
            break;
        // The stale frame goes ahead of the real replies. A given frame is padded to full size;
        // otherwise the latest recorded reply of another command is replayed, and with none
        // recorded a connect or chip-type reply, whichever differs from the current code, is made
        // up.
        case FaultKind::StaleFirst: {
            TimedReply stale;
            if (!fault->stale.empty()) {
                stale.frame = fault->stale;
                stale.frame.resize(kVendorReportSize, 0);
            } else {
                auto other = std::find_if(recent_.rbegin(), recent_.rend(),
                                          [code](const auto &p) { return p.first != code; });
                stale = other != recent_.rend()
                            ? TimedReply{other->second, 0, -1}
                            : reply(code == kConnect ? kChipType : kConnect, {0, 0, 0, 0});
            }
            r.replies.insert(r.replies.begin(), stale);
            break;
        }
        case FaultKind::WriteError:
            break;
    }
    return r;
}

// comes_back_as_ takes precedence; otherwise the stored identity becomes active unless
// identity_sticks_ keeps the current one. Configuration, versions and faults survive, and restarts
// counts each call.
void Firmware::restart() {
    auto &s = state_;
    if (comes_back_as_)
        s.active = *comes_back_as_;
    else if (!identity_sticks_)
        s.active = s.stored;
    s.emi = EmiMode::Off;
    s.dfu = DfuSession{};
    s.force_upgrade = false;
    s.force_upgrade_ch32 = false;
    s.kor_vendor = false;
    ++s.restarts;
}

Response Firmware::answer(const Bytes &f) {
    auto &s = state_;
    Response r;
    const uint8_t code = f[1];
    // Each reply echoes the command code; status_data_index marks the status byte within data for
    // WrongStatus faults.
    auto add = [&](const Bytes &data, int status_data_index = -1) {
        r.replies.push_back(reply(code, data, status_data_index));
    };
    switch (code) {
        case kConnect:
            // Sends 0x55, 0xAA, the value and their sum truncated to a byte, e.g. value 0x01 gives
            // checksum 0x00.
            if (s.krv310_s2)
                add({0x55, 0xAA, *s.krv310_s2, uint8_t(0x55 + 0xAA + *s.krv310_s2)});
            else
                add({0, 0, 0, 0});
            break;
        case kChipType:
            add({s.chip_type});
            break;
        case kGetVersion: {
            // Area 0 is the controller and 1 the app; any other area comes back as the area byte
            // alone, without version or CRC.
            const uint8_t area = f[2];
            Bytes d{area};
            if (area <= 1) {
                Bytes v = versionBytes(s.versions[area]);
                d.insert(d.end(), v.begin(), v.end());
                put32(d, s.versions[area].crc);
            }
            add(d);
            break;
        }
        case kOwnMac:
            add(Bytes(s.own_mac.begin(), s.own_mac.end()));
            break;
        case kPairMac:
            add(Bytes(s.pair_mac.begin(), s.pair_mac.end()));
            break;
        case kUsbSet:
            // USB set and get act on the device's own config, while RF set and get below act on
            // the paired copy in remote.
            answerSet(f, code, s.config, r);
            break;
        case kUsbGet:
            answerGet(f, code, s.config, r);
            break;
        case kRfSet:
        case kRfGet:
            // Only a dongle with its RF link up reaches a paired mouse; a wired
            // device never answers these.
            if (s.dongle && s.rf_enabled) {
                if (code == kRfSet)
                    answerSet(f, code, s.remote, r);
                else
                    answerGet(f, code, s.remote, r);
            }
            break;
        case kUsbControl: {
            const uint8_t sub = f[2];
            // Reboot and reset only request a restart; revert first rolls back the stored identity
            // and both configurations to factory values. Status 0 answers these three, kFail any
            // other sub-command.
            if (sub == Command::CTRL_REBOOT || sub == Command::CTRL_RESET) {
                r.restart = true;
            } else if (sub == Command::CTRL_REVERT) {
                s.stored = s.factory;
                s.config = s.defaults;
                s.saved = s.defaults;
                r.restart = true;
            }
            add({sub, r.restart ? uint8_t(0) : kFail}, 1);
            break;
        }
        case kKorVendor:
            s.kor_vendor = f[2] != 0;
            add({f[2]});
            break;
        case kExtensionEp1:
            s.extension_ep1 = f[2] != 0;
            add({f[2]});
            break;
        case kRfControl:
            // Records whether the RF link is up, then answers like the passthrough commands.
            s.rf_enabled = f[2] != 0;
            [[fallthrough]];
        case kEmiBlue:
        case kRfVendor:
        case kConfigVendor: {
            // A canned reply from the state wins; otherwise the frame bytes after the code,
            // padding included, are echoed back.
            auto canned = s.passthrough_replies.find(code);
            add(canned != s.passthrough_replies.end() ? canned->second
                                                      : Bytes(f.begin() + 2, f.end()));
            break;
        }
        case kEmiCheckVersion: {
            const Bytes want = versionBytes(s.emi_check_version);
            // Compares the eight version bytes at frame offset 2 only; the CRC is not checked.
            const bool same = std::equal(want.begin(), want.end(), f.begin() + 2);
            add({same ? uint8_t(0) : kFail}, 0);
            break;
        }
        case kEmi24g:
            answerEmi24g(f, r);
            break;
        case kCheckVersion: {
            // Replaces any earlier session. Address sits at byte 2, version at bytes 6..13, size
            // at 14 and CRC at 18; an address at or above app_base_address selects the app area.
            // Size 0 is stored but refused in the status, and the area byte follows the status.
            DfuSession d;
            d.announced = true;
            d.address = le32(f, 2);
            d.version.major = f[6];
            d.version.minor = f[7];
            d.version.revision = le16(f, 8);
            d.version.build = le32(f, 10);
            d.size = le32(f, 14);
            d.crc = le32(f, 18);
            d.version.crc = d.crc;
            d.area = d.address >= s.app_base_address ? 1 : 0;
            s.dfu = d;
            add({d.size == 0 ? kFail : uint8_t(0), uint8_t(d.area)}, 0);
            break;
        }
        case kStartDfu: {
            // Replies twice: an immediate empty acknowledgement, then the result, which the caller
            // delivers after dfu_result_delay_ms. Clearing the image means a repeated start
            // resumes the transfer from byte 0.
            const bool ok = s.dfu.announced && s.dfu.size > 0;
            s.dfu.started = ok;
            s.dfu.image.clear();
            s.dfu.acked_buffers = 0;
            add({});
            TimedReply result = reply(code, {ok ? uint8_t(0) : kFail}, 0);
            result.delay_ms = s.dfu_result_delay_ms;
            r.replies.push_back(result);
            break;
        }
        case kTransfer:
            answerDfuPiece(f, r);
            break;
        case kFinishDfu: {
            // Success needs a started session, exactly the announced size and a matching CRC; the
            // result also carries the computed CRC, e.g. 0 for an empty image.
            const uint32_t got = crc32(s.dfu.image);
            s.dfu.finished = true;
            s.dfu.finish_ok = s.dfu.started && s.dfu.image.size() == s.dfu.size && got == s.dfu.crc;
            add({});
            Bytes d{s.dfu.finish_ok ? uint8_t(0) : kFail};
            put32(d, got);
            TimedReply result = reply(code, d, 0);
            result.delay_ms = s.dfu_result_delay_ms;
            r.replies.push_back(result);
            break;
        }
        case kEndDfu:
            // Only a finished, matching image updates the version of its area. Byte 2 equal to 0
            // requests a restart, and the session and force_upgrade clear either way.
            if (s.dfu.finish_ok)
                s.versions[size_t(s.dfu.area)] = s.dfu.version;
            add({});
            r.restart = f[2] == 0;
            s.dfu = DfuSession{};
            s.force_upgrade = false;
            break;
        case kForceUpgrade:
            // Byte 2 equal to 0 sets the flag; any other value clears it.
            s.force_upgrade = f[2] == 0;
            add({});
            break;
        case kForceUpgradeCh32:
            s.force_upgrade_ch32 = f[2] == 0;
            add({});
            break;
        default:
            break;  // unknown codes go unanswered
    }
    return r;
}

// Every path ends in exactly one reply: attribute, optional echo, then the status as the last data
// byte, which is where WrongStatus faults write.
void Firmware::answerSet(const Bytes &f, uint8_t code, MouseConfig &cfg, Response &r) {
    auto &s = state_;
    const uint8_t attr = f[2];
    // `echo` is what the reply repeats between the attribute and the status.
    auto done = [&](bool ok, const Bytes &echo = {}) {
        Bytes d{attr};
        d.insert(d.end(), echo.begin(), echo.end());
        d.push_back(ok ? 0 : kFail);
        r.replies.push_back(reply(code, d, int(d.size()) - 1));
    };
    const bool usb = code == kUsbSet;
    switch (attr) {
        case Command::USB_SET_VID:
        case Command::USB_SET_PID: {
            // Identity changes only go through USB set and land in the stored identity, so they
            // show after a restart unless the identity sticks or another one is forced.
            if (!usb)
                return done(false);
            // E.g. bytes 0x24 0x8A give 0x248A.
            const uint16_t v = uint16_t(f[3] << 8 | f[4]);  // big-endian on the wire
            (attr == Command::USB_SET_VID ? s.stored.vendor_id : s.stored.product_id) = v;
            return done(true);
        }
        case Command::USB_SET_STR_DESC1:
        case Command::USB_SET_STR_DESC2: {
            // f[3] is the descriptor length and f[4] its type, which must be 3; the length must be
            // even, at least 2 and fit the frame. Characters are read from byte 5 up to byte
            // 3+len, so len 6 yields two characters.
            const size_t len = f[3];
            const bool ok = usb && len >= 2 && len % 2 == 0 && f[4] == 3 && 3 + len <= f.size();
            if (ok) {
                std::wstring text;
                for (size_t i = 5; i + 1 < 3 + len; i += 2)
                    text.push_back(wchar_t(le16(f, i)));
                (attr == Command::USB_SET_STR_DESC1 ? s.stored.manufacturer : s.stored.product) =
                    text;
            }
            return done(ok);
        }
        case Command::USB_SET_KEY:
            // Takes exactly as many bytes as the key table already holds, so its size never
            // changes.
            cfg.keys.assign(f.begin() + 3, f.begin() + 3 + long(cfg.keys.size()));
            return done(true);
        case Command::USB_DPI_CTRL: {
            // Entry 0 sets the selected level (0..5) and the six-bit enable mask; entries 1..6 set
            // one DPI code read little-endian at byte 4. The echo repeats the entry number.
            const uint8_t num = f[3];
            if (num == 0) {
                const bool ok = f[4] <= 5 && f[5] <= 0x3F;
                if (ok) {
                    cfg.dpi_sel = f[4];
                    cfg.dpi_enable = f[5];
                }
                return done(ok, {0});
            }
            const bool ok = num <= 6;
            if (ok)
                cfg.dpi_codes[num - 1u] = le16(f, 4);
            return done(ok, {num});
        }
        case Command::USB_RPT_CTRL:
            cfg.report_rate = le16(f, 3);
            return done(true);
        case Command::USB_SLEEP_CFG:
            cfg.sleep_min = f[3];
            return done(true);
        case Command::USB_KEY_DEBOUMCE:
            cfg.debounce_ms = f[3];
            return done(true);
        case Command::USB_SENSOR_CONFIG:
            // All four sensor bytes are stored before the check; the status only tests that the
            // last three are 0 or 1.
            std::copy_n(f.begin() + 3, 4, cfg.sensor.begin());
            return done(f[4] <= 1 && f[5] <= 1 && f[6] <= 1);
        case Command::USB_MACRO_ALL:
            cfg.macro_groups = le16(f, 3);
            cfg.macro_actions = le16(f, 5);
            return done(true);
        case Command::USB_MACRO_INFO: {
            const uint8_t mode = f[6];
            // The low nibble of byte 6 must be 1..3 and the high nibble 0 or 1; the header keyed
            // by bytes 3..4 stores bytes 5..8.
            const bool ok = (mode & 0x0F) >= 1 && (mode & 0x0F) <= 3 && (mode >> 4) <= 1;
            if (ok)
                cfg.macro_headers[le16(f, 3)] = Bytes(f.begin() + 5, f.begin() + 9);
            return done(ok, {f[3], f[4]});
        }
        case Command::USB_MACRO_TRAN:
            // The block keeps everything from byte 5 to the end of the padded frame.
            cfg.macro_blocks[le16(f, 3)] = Bytes(f.begin() + 5, f.end());
            return done(true, {f[3], f[4]});
        case Command::USB_SAVE_CONFIG:
        case Command::USB_DEFAULT_CONFIG: {
            // area is the copyAreas bit mask, so 1..7 covers every nonempty set of the three
            // areas.
            const uint8_t area = f[3];
            const bool ok = area >= 1 && area <= 7;
            // The paired mouse keeps its own saved copy; only the device's
            // own configuration has one here.
            if (ok && attr == Command::USB_SAVE_CONFIG && &cfg == &s.config)
                s.saved.copyAreas(cfg, area);
            else if (ok && attr == Command::USB_DEFAULT_CONFIG)
                cfg.copyAreas(s.defaults, area);
            return done(ok, {area});
        }
        default:
            return done(false);
    }
}

// Always sends one reply starting with the attribute; it has no status byte, so WrongStatus faults
// leave it unchanged.
void Firmware::answerGet(const Bytes &f, uint8_t code, const MouseConfig &cfg, Response &r) {
    const uint8_t attr = f[2];
    Bytes d{attr};
    switch (attr) {
        case Command::USB_DPI_CTRL:
            d.push_back(f[3]);
            if (f[3] == 0) {
                d.push_back(cfg.dpi_sel);
                d.push_back(cfg.dpi_enable);
            } else if (f[3] <= 6) {
                put16(d, cfg.dpi_codes[f[3] - 1u]);
            }
            break;
        case Command::USB_RPT_CTRL:
            put16(d, cfg.report_rate);
            break;
        case Command::USB_SLEEP_CFG:
            d.push_back(cfg.sleep_min);
            break;
        case Command::USB_KEY_DEBOUMCE:
            d.push_back(cfg.debounce_ms);
            break;
        case Command::USB_SENSOR_CONFIG:
            d.insert(d.end(), cfg.sensor.begin(), cfg.sensor.end());
            break;
        case Command::USB_BATTERY:
            d.push_back(cfg.battery);
            break;
        case Command::USB_GET_CRC32: {
            const uint8_t area = f[3];
            Bytes covered;
            // Area 0 hashes areas 1, 2 and 3 concatenated in order, 1..3 a single area, and any
            // other value no bytes, giving CRC 0.
            for (int a = 1; a <= 3; ++a) {
                if (area == 0 || area == a) {
                    Bytes b = cfg.areaBytes(a);
                    covered.insert(covered.end(), b.begin(), b.end());
                }
            }
            d.push_back(area);
            put32(d, crc32(covered));
            break;
        }
        default:
            break;  // an attribute without a get form: the header alone comes back
    }
    r.replies.push_back(reply(code, d));
}

// Each sub-command has a fixed count of parameter bytes after byte 2, and the byte after them must
// be the host send marker; an unknown sub-command or a wrong marker gets no reply and leaves the
// mode unchanged. E.g. the carrier command has fields at bytes 3..5 and its marker at byte 6.
void Firmware::answerEmi24g(const Bytes &f, Response &r) {
    auto &s = state_;
    const uint8_t sub = f[2];
    size_t fields = 0;  // bytes between the sub-command and the direction byte
    EmiMode mode = s.emi;
    switch (sub) {
        case Command::EMI_24G_START_STOP_CMD:
            fields = 1;
            mode = f[3] ? EmiMode::Idle : EmiMode::Off;
            break;
        case Command::EMI_24G_CARRIER_CMD:
            fields = 3;
            mode = EmiMode::Carrier;
            break;
        case Command::EMI_24G_HOP_CMD:
            fields = 9;
            mode = EmiMode::Hop;
            break;
        case Command::EMI_24G_RX_CMD:
            fields = 3;
            mode = EmiMode::Rx;
            break;
        case Command::EMI_24G_TX_CMD:
            fields = 6;
            mode = EmiMode::Tx;
            break;
        default:
            return;
    }
    const size_t dir = 3 + fields;
    if (f[dir] != Command::EMI_24G_SEND_STATUS)
        return;  // not a command from the host
    // The reply echoes the sub-command and fields, puts the device marker where the host marker
    // was, and for a stop appends the received packet count; status_at points at the marker, frame
    // byte 6 for carrier.
    s.emi = mode;
    s.emi_fields.assign(f.begin() + 3, f.begin() + long(dir));
    Bytes d(f.begin() + 2, f.begin() + long(dir));
    d.push_back(Command::EMI_24G_REV_STATUS);
    if (sub == Command::EMI_24G_START_STOP_CMD && f[3] == 0)
        put16(d, s.emi_rx_packets);
    r.replies.push_back(reply(kEmi24g, d, int(dir) - 2));
}

void Firmware::answerDfuPiece(const Bytes &f, Response &r) {
    auto &d = state_.dfu;
    // A zero buffer size counts as one byte per buffer, which avoids a division by zero below.
    const uint32_t buf = std::max<uint32_t>(1, state_.dfu_buffer_size);
    // Pieces are ignored before START_DFU succeeds or once the announced size is reached.
    if (!d.started || d.image.size() >= d.size)
        return;
    // The padding of a short last piece is not image: the announced size says
    // where the image ends.
    const size_t n = std::min<size_t>(kPieceMax, d.size - d.image.size());
    d.image.insert(d.image.end(), f.begin() + 2, f.begin() + 2 + long(n));
    const uint32_t got = uint32_t(d.image.size());
    const uint32_t full = got / buf;
    const bool last = got == d.size;
    // Acknowledges only when the image fills a new whole buffer or ends. E.g. buffer 256, size
    // 600: 62-byte pieces bring index 0 at 310 bytes, index 1 at 558, and the 42-byte last piece
    // index 2.
    if (full <= d.acked_buffers && !last)
        return;
    // A last piece that completes no new whole buffer counts the partial buffer as one more, so
    // the final index always follows the previous one.
    d.acked_buffers = (last && full == d.acked_buffers) ? d.acked_buffers + 1 : full;
    Bytes data;
    put16(data, uint16_t(d.acked_buffers - 1));
    r.replies.push_back(reply(kTransfer, data));
}

}  // namespace sim
