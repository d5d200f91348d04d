/*
 * Builds outgoing command packets and validates replies for a device protocol in which each packet
 * starts with a report id byte and a command code byte, followed by data. Most commands pair a
 * get…Cmd builder, which returns the bytes plus the reply length to read, with a check…Rpt that
 * verifies the header and then pulls fields out at fixed offsets. Attribute commands go through
 * setAttrCmd, getAttrCmd, checkSetAttr and checkGetAttr, which choose the RF codes for dongle mode
 * and the USB codes otherwise. Multi-byte fields are little-endian, except VID and PID, which go
 * high byte first. The functions hold no mutable state.
 */
#include "korvane_usb_command.h"

#include <cstdio>

namespace {

// Keeps only the low 16 bits, low byte first: 0x1234 becomes 34 12, and -1 becomes FF FF.
void putLe16(Bytes &out, int v) {
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

// Byte i carries bits 8i to 8i+7, so the least significant byte comes first.
void putLe32(Bytes &out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>((v >> (8 * i)) & 0xFF));
}

// Reads b[at] and b[at+1] without a bounds check, so callers size-check first. The result is 0 to
// 65535.
int le16(const Bytes &b, size_t at) {
    return b[at] | (b[at + 1] << 8);
}

// Unchecked like le16, so every caller first makes sure four bytes are present at the offset.
uint32_t le32(const Bytes &b, size_t at) {
    return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
           (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// Takes a by value so it can append and return without touching the caller's vector.
Bytes concat(Bytes a, const Bytes &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// False when data is too short to hold the whole prefix at from. An empty prefix matches whenever
// from is within the size.
bool startsWith(const Bytes &data, size_t from, const Bytes &prefix) {
    if (data.size() < from + prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (data[from + i] != prefix[i])
            return false;
    return true;
}

// Power travels as one two's-complement byte.
int signedByte(uint8_t b) {
    // 0xF6 (246) gives -10, and 0x7F stays 127.
    return b >= 128 ? b - 256 : b;
}

// Maps the chip type byte from the device-type reply to a display name. deviceTypeName searches
// it, and device_types exposes it.
const std::vector<DeviceTypeEntry> kDeviceTypes = {
    {0x00, "1K Mouse"},           {0x01, "4K Mouse"},         {0x02, "8K Mouse"},
    {0x03, "1K Keyboard"},        {0x10, "1K Mouse Dongle"},  {0x11, "4K Mouse Dongle"},
    {0x12, "1K Keyboard Dongle"}, {0x20, "1K Mouse Dongle2"}, {0x21, "1K Keyboard Dongle2"},
};

}  // namespace

// Formatting, including the area prefix, is left to versionText.
std::string FirmwareVersion::text() const {
    return Command::versionText(area, major, minor, revision, build, crc);
}

const std::vector<DeviceTypeEntry> &Command::device_types() {
    return kDeviceTypes;
}

// Linear search. nullptr for an unknown value makes checkGetChipDeviceTypeRpt reject the reply.
const char *Command::deviceTypeName(int value) {
    for (const auto &e : kDeviceTypes)
        if (e.value == value)
            return e.name;
    return nullptr;
}

// ---------------------------------------------------------------- envelope

Bytes Command::getCmdHead(int code) {
    return {static_cast<uint8_t>(REPORT_ID), static_cast<uint8_t>(code)};
}

// Rejects a report shorter than the header, one with the wrong report id, or one whose code byte
// differs. The data bytes are not examined here.
bool Command::checkPackCmd(int code, const Bytes &report) {
    return report.size() >= static_cast<size_t>(CMD_HEAD_LEN) && report[0] == REPORT_ID &&
           report[CMD_INDEX] == static_cast<uint8_t>(code);
}

Bytes Command::getCmdDatas(int code, const Bytes &data) {
    return concat(getCmdHead(code), data);
}

// Returns everything after the header, including any trailing bytes beyond the real answer, so
// callers read only the offsets they need.
std::optional<Bytes> Command::checkAndGetCmdDatas(int code, const Bytes &report) {
    if (!checkPackCmd(code, report))
        return std::nullopt;
    return Bytes(report.begin() + CMD_DATA_INDEX, report.end());
}

// Compares only the leading bytes of the data. Anything after the expected prefix is ignored.
bool Command::checkRptPackDatas(int code, const Bytes &report, const Bytes &expected) {
    return checkPackCmd(code, report) && startsWith(report, CMD_DATA_INDEX, expected);
}

// ---------------------------------------------------------- identification

CmdPacket Command::getConnectCmd() {
    // The packet is the bare header. The caller reads a 6-byte reply, which checkConnectRpt
    // inspects.
    return {getCmdHead(CONNECT_CMD), 6};
}

// Needs at least 6 bytes. Bytes 2 and 3 must match a fixed pair, and byte 5 must equal the low
// byte of 0x55 + 0xAA + byte 4. For byte 4 = 0x10 that sum is 0x10F, so byte 5 must be 0x0F.
bool Command::checkK310BootMode(const Bytes &report) {
    if (report.size() < 6)
        return false;
    return report[2] == 0x55 && report[3] == 0xAA &&
           report[5] == ((0x55 + 0xAA + report[4]) & 0xFF);
}

// Three outcomes: nullopt when this is not a connect reply, true when the boot-mode pattern is
// present, and false otherwise, including a reply too short for the pattern.
std::optional<bool> Command::checkConnectRpt(const Bytes &report) {
    if (!checkPackCmd(CONNECT_CMD, report))
        return std::nullopt;
    return checkK310BootMode(report);
}

CmdPacket Command::getGetChipDeviceTypeCmd() {
    return {getCmdHead(GET_CHIP_DEV_TYPE_CMD), 3};
}

// The type byte at offset 2 must be one listed in kDeviceTypes, so an unknown chip gives nullopt
// rather than a nameless entry.
std::optional<ChipType> Command::checkGetChipDeviceTypeRpt(const Bytes &report) {
    if (!checkPackCmd(GET_CHIP_DEV_TYPE_CMD, report) || report.size() < 3)
        return std::nullopt;
    const char *name = deviceTypeName(report[2]);
    if (!name)
        return std::nullopt;
    return ChipType{name, report[2]};
}

// The single area byte chooses which firmware to report. versionText labels area 0 as the
// controller and any other area as the app.
CmdPacket Command::getGetVersionCmd(int area) {
    return {getCmdDatas(GET_VERSION_CMD, {static_cast<uint8_t>(area)}), 15};
}

// Layout after the header: area, major, minor, revision (2 bytes LE), build (4 bytes LE) and CRC
// (4 bytes LE). That ends at byte 14, hence the 15-byte minimum.
std::optional<FirmwareVersion> Command::checkGetVersionRpt(const Bytes &report) {
    if (!checkPackCmd(GET_VERSION_CMD, report) || report.size() < 15)
        return std::nullopt;
    FirmwareVersion v;
    v.area = report[2];
    v.major = report[3];
    v.minor = report[4];
    v.revision = le16(report, 5);
    v.build = le32(report, 7);
    v.crc = le32(report, 11);
    return v;
}

// Fixed-width uppercase hex. Major 1, minor 2, revision 3, build 0x10 and CRC 0xABCDEF01 give
// "01-02-0003-00000010-(ABCDEF01)", 30 characters, well inside buf.
std::string Command::versionText(int area, int major, int minor, int revision, uint32_t build,
                                 uint32_t crc) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2X-%.2X-%.4X-%.8X-(%.8X)", static_cast<unsigned>(major),
                  static_cast<unsigned>(minor), static_cast<unsigned>(revision),
                  static_cast<unsigned>(build), static_cast<unsigned>(crc));
    return std::string(area == 0 ? "Controller: " : "App: ") + buf;
}

// --------------------------------------------------- generic attribute commands

CmdPacket Command::getSetUsbCmd(int attribute, const Bytes &data, int reply_len) {
    // Packet layout: header, attribute byte, then data. The caller chooses reply_len per
    // attribute.
    return {getCmdDatas(USB_SET_CMD, concat({static_cast<uint8_t>(attribute)}, data)), reply_len};
}

// A successful reply carries the attribute, then the echo bytes, then RET_SUCCESS, directly after
// the header.
bool Command::checkSetUsbRpt(int attribute, const Bytes &reply, const Bytes &echo) {
    Bytes expected = concat({static_cast<uint8_t>(attribute)}, echo);
    expected.push_back(RET_SUCCESS);
    return checkRptPackDatas(USB_SET_CMD, reply, expected);
}

CmdPacket Command::getGetUsbCmd(int attribute, const Bytes &data, int reply_len) {
    return {getCmdDatas(USB_GET_CMD, concat({static_cast<uint8_t>(attribute)}, data)), reply_len};
}

// With no header, or an empty one, this returns all data after the command header. Otherwise the
// data must begin with the header, which is stripped: data {USB_DPI_CTRL, 0, sel, mask} with
// header {USB_DPI_CTRL, 0} gives {sel, mask}.
std::optional<Bytes> Command::checkGetWithHeader(int code, const Bytes &reply,
                                                 const std::optional<Bytes> &header) {
    auto data = checkAndGetCmdDatas(code, reply);
    if (!data || !header || header->empty())
        return data;
    if (!startsWith(*data, 0, *header))
        return std::nullopt;
    return Bytes(data->begin() + static_cast<std::ptrdiff_t>(header->size()), data->end());
}

std::optional<Bytes> Command::checkUsbGetRpt(const Bytes &reply,
                                             const std::optional<Bytes> &header) {
    return checkGetWithHeader(USB_GET_CMD, reply, header);
}

CmdPacket Command::getSetRfCmd(int attribute, const Bytes &data, int reply_len) {
    return {getCmdDatas(RF_SET_CMD, concat({static_cast<uint8_t>(attribute)}, data)), reply_len};
}

bool Command::checkSetRfRpt(int attribute, const Bytes &reply, const Bytes &echo) {
    Bytes expected = concat({static_cast<uint8_t>(attribute)}, echo);
    expected.push_back(RET_SUCCESS);
    return checkRptPackDatas(RF_SET_CMD, reply, expected);
}

CmdPacket Command::getGetRfCmd(int attribute, const Bytes &data, int reply_len) {
    return {getCmdDatas(RF_GET_CMD, concat({static_cast<uint8_t>(attribute)}, data)), reply_len};
}

std::optional<Bytes> Command::checkRfGetRpt(const Bytes &reply,
                                            const std::optional<Bytes> &header) {
    return checkGetWithHeader(RF_GET_CMD, reply, header);
}

// The dongle forms are the USB forms sent with the RF codes.
CmdPacket Command::setAttrCmd(int dev_mode, int attribute, const Bytes &data, int reply_len) {
    // Only DEV_MODE_DONGLE selects the RF codes. Any other mode value uses the USB codes.
    return dev_mode == DEV_MODE_DONGLE ? getSetRfCmd(attribute, data, reply_len)
                                       : getSetUsbCmd(attribute, data, reply_len);
}

bool Command::checkSetAttr(int dev_mode, int attribute, const Bytes &reply, const Bytes &echo) {
    return dev_mode == DEV_MODE_DONGLE ? checkSetRfRpt(attribute, reply, echo)
                                       : checkSetUsbRpt(attribute, reply, echo);
}

CmdPacket Command::getAttrCmd(int dev_mode, int attribute, const Bytes &data, int reply_len) {
    return dev_mode == DEV_MODE_DONGLE ? getGetRfCmd(attribute, data, reply_len)
                                       : getGetUsbCmd(attribute, data, reply_len);
}

// The values after the header must be at least min_len bytes long.
std::optional<Bytes> Command::checkGetAttr(int dev_mode, const Bytes &reply, const Bytes &header,
                                           size_t min_len) {
    // The min_len guard lets each caller index fixed offsets in the result without further size
    // checks.
    auto rest =
        dev_mode == DEV_MODE_DONGLE ? checkRfGetRpt(reply, header) : checkUsbGetRpt(reply, header);
    if (!rest || rest->size() < min_len)
        return std::nullopt;
    return rest;
}

// ------------------------------------------------------------------ identity

std::optional<std::vector<uint32_t>> Command::textCodes(const std::string &utf8) {
    // Decodes UTF-8 by hand. The lead byte sets how many continuation bytes follow (0 to 3) and
    // supplies the top bits. A lead byte of the form 10xxxxxx or 11111xxx, or a continuation byte
    // that is not 10xxxxxx, fails the whole string.
    std::vector<uint32_t> out;
    size_t i = 0;
    while (i < utf8.size()) {
        const auto c = static_cast<uint8_t>(utf8[i]);
        int extra;
        uint32_t cp;
        if (c < 0x80) {
            extra = 0;
            cp = c;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return std::nullopt;
        }
        // Bytes i+1 to i+extra must all exist. This is never true for ASCII, because i < size.
        if (i + extra >= utf8.size())
            return std::nullopt;
        for (int k = 1; k <= extra; ++k) {
            const auto cc = static_cast<uint8_t>(utf8[i + k]);
            if ((cc & 0xC0) != 0x80)
                return std::nullopt;
            // Each continuation byte adds 6 bits: C3 A9 starts with 0x03 and becomes (0x03 << 6) |
            // 0x29 = 0xE9.
            cp = (cp << 6) | (cc & 0x3F);
        }
        out.push_back(cp);
        i += 1 + extra;
    }
    return out;
}

Bytes Command::getStringDescriptor(const std::string &text) {
    // Invalid UTF-8 becomes an empty list, so the descriptor is then just {2, 3}.
    const auto codes = textCodes(text).value_or(std::vector<uint32_t>{});
    Bytes out;
    // The first byte is the descriptor length: two bytes per character plus the two header bytes.
    // "Ab" gives {6, 3, 'A', 0, 'b', 0}.
    out.push_back(static_cast<uint8_t>(2 * codes.size() + 2));
    out.push_back(3);
    for (uint32_t cp : codes) {
        // Only the low byte of each code point is written, with a zero high byte. 0xE9 survives
        // intact, while U+4E2D is sent as 2D 00.
        out.push_back(static_cast<uint8_t>(cp & 0xFF));
        out.push_back(0);
    }
    return out;
}

CmdPacket Command::getSetUsbVidCmd(int vid) {
    // The VID goes high byte first, unlike the little-endian fields elsewhere in this file. 0x1234
    // is sent as 12 34.
    return getSetUsbCmd(USB_SET_VID, {static_cast<uint8_t>(vid >> 8), static_cast<uint8_t>(vid)},
                        4);
}
bool Command::checkSetUsbVidRpt(const Bytes &reply) {
    return checkSetUsbRpt(USB_SET_VID, reply);
}

CmdPacket Command::getSetUsbPidCmd(int pid) {
    return getSetUsbCmd(USB_SET_PID, {static_cast<uint8_t>(pid >> 8), static_cast<uint8_t>(pid)},
                        4);
}
bool Command::checkSetUsbPidRpt(const Bytes &reply) {
    return checkSetUsbRpt(USB_SET_PID, reply);
}

CmdPacket Command::getSetUsbDesc1Cmd(const std::string &manufacturer) {
    return getSetUsbCmd(USB_SET_STR_DESC1, getStringDescriptor(manufacturer), 4);
}
bool Command::checkSetUsbDesc1Rpt(const Bytes &reply) {
    return checkSetUsbRpt(USB_SET_STR_DESC1, reply);
}

CmdPacket Command::getSetUsbDesc2Cmd(const std::string &product) {
    return getSetUsbCmd(USB_SET_STR_DESC2, getStringDescriptor(product), 4);
}
bool Command::checkSetUsbDesc2Rpt(const Bytes &reply) {
    return checkSetUsbRpt(USB_SET_STR_DESC2, reply);
}

// ------------------------------------------------------------- configuration

int Command::dpiToCode(int dpi) {
    // Codes step by 50 dpi from code 0 = 50 dpi: 800 dpi gives 15. Integer division drops the
    // remainder, so 825 also gives 15.
    return dpi / 50 - 1;
}
int Command::codeToDpi(int code) {
    // The inverse of dpiToCode: code 15 gives 800 and code 31 gives 1600.
    return (code + 1) * 50;
}

// Bit i is set when enables[i] is true: {true, false, true} gives 5.
int Command::dpiEnableMask(const std::vector<bool> &enables) {
    int mask = 0;
    for (size_t i = 0; i < enables.size(); ++i)
        if (enables[i])
            mask += 1 << i;
    return mask;
}

// Reads only the low six bits: mask 5 gives {1, 0, 1, 0, 0, 0}.
std::array<bool, 6> Command::dpiEnableList(int mask) {
    std::array<bool, 6> out{};
    for (int i = 0; i < 6; ++i)
        out[i] = (mask >> i) & 1;
    return out;
}

// Key entries are sent back to back with no count or separator. The reply echoes only the
// attribute and the success byte.
CmdPacket Command::getSetMouseKeyCmd(const std::vector<Bytes> &keys_fun, int dev_mode) {
    Bytes data;
    for (const auto &entry : keys_fun)
        data.insert(data.end(), entry.begin(), entry.end());
    return setAttrCmd(dev_mode, USB_SET_KEY, data, 4);
}
bool Command::checkSetMouseKeyRpt(const Bytes &reply, int dev_mode) {
    return checkSetAttr(dev_mode, USB_SET_KEY, reply, {});
}

CmdPacket Command::getSetUsbDpiEnableAndSelCmd(int sel_idx, const std::vector<bool> &dips_en,
                                               int dev_mode) {
    // Data is 0, the selected index and the enable mask. The leading 0 is what the reply must
    // echo, whereas the per-slot DPI set puts the slot number in that position.
    return setAttrCmd(
        dev_mode, USB_DPI_CTRL,
        {0, static_cast<uint8_t>(sel_idx), static_cast<uint8_t>(dpiEnableMask(dips_en))}, 5);
}
bool Command::checkSetUsbDpiEnableAndSelRpt(const Bytes &reply, int dev_mode) {
    return checkSetAttr(dev_mode, USB_DPI_CTRL, reply, {0});
}

CmdPacket Command::getSetUsbNumberDpiCmd(int num, int dpi_value, int dev_mode) {
    // Slot 1 at 1600 dpi gives data {1, 0x1F, 0x00}.
    Bytes data{static_cast<uint8_t>(num)};
    putLe16(data, dpiToCode(dpi_value));
    return setAttrCmd(dev_mode, USB_DPI_CTRL, data, 5);
}
bool Command::checkSetUsbNumberDpiRpt(int num, const Bytes &reply, int dev_mode) {
    // A successful reply must echo the slot number.
    return checkSetAttr(dev_mode, USB_DPI_CTRL, reply, {static_cast<uint8_t>(num)});
}

CmdPacket Command::getSetUsbReportRateCmd(int rate, int dev_mode) {
    Bytes data;
    // 1000 is sent as E8 03.
    putLe16(data, rate);
    return setAttrCmd(dev_mode, USB_RPT_CTRL, data, 4);
}
bool Command::checkSetUsbReportRateRpt(const Bytes &reply, int dev_mode) {
    return checkSetAttr(dev_mode, USB_RPT_CTRL, reply, {});
}

CmdPacket Command::getSetUsbSleepConfigCmd(int sleep_min, int dev_mode) {
    return setAttrCmd(dev_mode, USB_SLEEP_CFG, {static_cast<uint8_t>(sleep_min)}, 4);
}
bool Command::checkSetUsbSleepConfigRpt(const Bytes &reply, int dev_mode) {
    return checkSetAttr(dev_mode, USB_SLEEP_CFG, reply, {});
}

CmdPacket Command::getSetUsbDebounceConfigCmd(int debounce, int dev_mode) {
    return setAttrCmd(dev_mode, USB_KEY_DEBOUMCE, {static_cast<uint8_t>(debounce)}, 4);
}
bool Command::checkSetUsbDebounceConfigRpt(const Bytes &reply, int dev_mode) {
    return checkSetAttr(dev_mode, USB_KEY_DEBOUMCE, reply, {});
}

CmdPacket Command::getSetUsbSensorConfigCmd(double high_val, bool move_state, bool line_state,
                                            bool ripple_state, int dev_mode) {
    // A small epsilon keeps 1.5 * 10 from landing on 14.999...; finer parts are dropped.
    const int tenths = static_cast<int>(high_val * 10 + 1e-9);
    return setAttrCmd(dev_mode, USB_SENSOR_CONFIG,
                      {static_cast<uint8_t>(tenths), static_cast<uint8_t>(move_state),
                       static_cast<uint8_t>(line_state), static_cast<uint8_t>(ripple_state)},
                      4);
}
bool Command::checkSetUsbSensorConfigRpt(const Bytes &reply, int dev_mode) {
    return checkSetAttr(dev_mode, USB_SENSOR_CONFIG, reply, {});
}

CmdPacket Command::getSetUsbMacroAll(int group_num, int total_action_num, int dev_mode) {
    Bytes data;
    // The group count comes first, then the total action count, each as 2 bytes LE.
    putLe16(data, group_num);
    putLe16(data, total_action_num);
    return setAttrCmd(dev_mode, USB_MACRO_ALL, data, 4);
}
bool Command::checkSetUsbMacroAllRpt(const Bytes &reply, int dev_mode) {
    return checkSetAttr(dev_mode, USB_MACRO_ALL, reply, {});
}

CmdPacket Command::getSetUsbMacroInfoCmd(int group_idx, int action_num, int ignore_delay,
                                         int play_mode, int cycle_times, int dev_mode) {
    Bytes data;
    putLe16(data, group_idx);
    data.push_back(static_cast<uint8_t>(action_num));
    // Packs ignore_delay into the high nibble and play_mode + 1 into the low nibble: ignore_delay
    // 1 with play_mode 0 gives 0x11.
    data.push_back(static_cast<uint8_t>(ignore_delay * 16 + play_mode + 1));
    putLe16(data, cycle_times);
    return setAttrCmd(dev_mode, USB_MACRO_INFO, data, 6);
}
bool Command::checkSetUsbMacroInfoRpt(int group_idx, const Bytes &reply, int dev_mode) {
    Bytes echo;
    // The reply must echo the group index in the same 2-byte LE form.
    putLe16(echo, group_idx);
    return checkSetAttr(dev_mode, USB_MACRO_INFO, reply, echo);
}

CmdPacket Command::getSetUsbMacroActionTransCmd(int action_idx, const std::vector<Bytes> &actions,
                                                int dev_mode) {
    Bytes data;
    // Integer division, so indexes 20 through 29 all send block 2. The reply check applies the
    // same division to match the echo.
    putLe16(data, action_idx / 10);
    for (const auto &a : actions)
        data.insert(data.end(), a.begin(), a.end());
    return setAttrCmd(dev_mode, USB_MACRO_TRAN, data, 6);
}
bool Command::checkSetUsbMacroActionTransRpt(int action_idx, const Bytes &reply, int dev_mode) {
    Bytes echo;
    putLe16(echo, action_idx / 10);
    return checkSetAttr(dev_mode, USB_MACRO_TRAN, reply, echo);
}

CmdPacket Command::getSetUsbSaveConfigCmd(int area, int dev_mode) {
    // The reply must echo the area byte. The default-config command below follows the same
    // pattern.
    return setAttrCmd(dev_mode, USB_SAVE_CONFIG, {static_cast<uint8_t>(area)}, 5);
}
bool Command::checkSetUsbSaveConfigRpt(int area, const Bytes &reply, int dev_mode) {
    return checkSetAttr(dev_mode, USB_SAVE_CONFIG, reply, {static_cast<uint8_t>(area)});
}

CmdPacket Command::getSetUsbDefaultConfigCmd(int area, int dev_mode) {
    return setAttrCmd(dev_mode, USB_DEFAULT_CONFIG, {static_cast<uint8_t>(area)}, 5);
}
bool Command::checkSetUsbDefaultConfigRpt(int area, const Bytes &reply, int dev_mode) {
    return checkSetAttr(dev_mode, USB_DEFAULT_CONFIG, reply, {static_cast<uint8_t>(area)});
}

CmdPacket Command::getUsbDpiEnableAndSelCmd(int dev_mode) {
    // Selector 0 asks for the selection and enable mask, so the reply's header after the command
    // header is {USB_DPI_CTRL, 0}.
    return getAttrCmd(dev_mode, USB_DPI_CTRL, {0}, 6);
}
std::optional<DpiEnableAndSel> Command::checkUsbDpiEnableAndSelRpt(const Bytes &reply,
                                                                   int dev_mode) {
    auto v = checkGetAttr(dev_mode, reply, {USB_DPI_CTRL, 0}, 2);
    if (!v)
        return std::nullopt;
    // First byte after the header is the selected index, second is the mask, expanded to six
    // flags.
    return DpiEnableAndSel{(*v)[0], dpiEnableList((*v)[1])};
}

CmdPacket Command::getUsbNumberDpiCmd(int num, int dev_mode) {
    return getAttrCmd(dev_mode, USB_DPI_CTRL, {static_cast<uint8_t>(num)}, 6);
}
std::optional<int> Command::checkUsbNumberDpiRpt(int num, const Bytes &reply, int dev_mode) {
    // The reply must carry the same slot number behind the attribute. The DPI code follows as 2
    // bytes LE.
    auto v = checkGetAttr(dev_mode, reply, {USB_DPI_CTRL, static_cast<uint8_t>(num)}, 2);
    if (!v)
        return std::nullopt;
    // Code 0x1F becomes 1600 dpi.
    return codeToDpi(le16(*v, 0));
}

CmdPacket Command::getUsbReportRateCmd(int dev_mode) {
    return getAttrCmd(dev_mode, USB_RPT_CTRL, {}, 5);
}
std::optional<int> Command::checkUsbReportRateRpt(const Bytes &reply, int dev_mode) {
    auto v = checkGetAttr(dev_mode, reply, {USB_RPT_CTRL}, 2);
    if (!v)
        return std::nullopt;
    return le16(*v, 0);
}

CmdPacket Command::getUsbSleepConfigCmd(int dev_mode) {
    return getAttrCmd(dev_mode, USB_SLEEP_CFG, {}, 4);
}
std::optional<int> Command::checkUsbSleepConfigRpt(const Bytes &reply, int dev_mode) {
    auto v = checkGetAttr(dev_mode, reply, {USB_SLEEP_CFG}, 1);
    if (!v)
        return std::nullopt;
    return (*v)[0];
}

CmdPacket Command::getUsbDebounceConfigCmd(int dev_mode) {
    return getAttrCmd(dev_mode, USB_KEY_DEBOUMCE, {}, 4);
}
std::optional<int> Command::checkUsbDebounceConfigRpt(const Bytes &reply, int dev_mode) {
    auto v = checkGetAttr(dev_mode, reply, {USB_KEY_DEBOUMCE}, 1);
    if (!v)
        return std::nullopt;
    return (*v)[0];
}

CmdPacket Command::getUsbSensorConfigCmd(int dev_mode) {
    return getAttrCmd(dev_mode, USB_SENSOR_CONFIG, {}, 7);
}
std::optional<SensorConfig> Command::checkUsbSensorConfigRpt(const Bytes &reply, int dev_mode) {
    auto v = checkGetAttr(dev_mode, reply, {USB_SENSOR_CONFIG}, 4);
    if (!v)
        return std::nullopt;
    // The tenths byte is scaled back, so 15 gives 1.5. Any nonzero flag byte counts as true.
    return SensorConfig{(*v)[0] / 10.0, (*v)[1] != 0, (*v)[2] != 0, (*v)[3] != 0};
}

CmdPacket Command::getUsbBatteryCmd(int dev_mode) {
    return getAttrCmd(dev_mode, USB_BATTERY, {}, 4);
}
std::optional<int> Command::checkUsbBatteryRpt(const Bytes &reply, int dev_mode) {
    auto v = checkGetAttr(dev_mode, reply, {USB_BATTERY}, 1);
    if (!v)
        return std::nullopt;
    return (*v)[0];
}

CmdPacket Command::getGetUsbCrc32Cmd(int area, int dev_mode) {
    // The area byte is echoed in the reply header and followed by the CRC as 4 bytes LE.
    return getAttrCmd(dev_mode, USB_GET_CRC32, {static_cast<uint8_t>(area)}, 8);
}
std::optional<uint32_t> Command::checkGetUsbCrc32Rpt(int area, const Bytes &reply, int dev_mode) {
    auto v = checkGetAttr(dev_mode, reply, {USB_GET_CRC32, static_cast<uint8_t>(area)}, 4);
    if (!v)
        return std::nullopt;
    return le32(*v, 0);
}

// ----------------------------------------------- control, port modes, reports

CmdPacket Command::getSetUsbControlCmd(int sub_cmd) {
    return {getCmdDatas(USB_CONTROL_CMD, {static_cast<uint8_t>(sub_cmd)}), 4};
}
// Byte 2 echoes the sub-command and byte 3 is the status. The echoed sub-command is returned only
// when the status is RET_SUCCESS.
std::optional<int> Command::checkSetUsbControlRpt(const Bytes &reply) {
    if (!checkPackCmd(USB_CONTROL_CMD, reply) || reply.size() < 4 || reply[3] != RET_SUCCESS)
        return std::nullopt;
    return reply[2];
}
bool Command::checkSetUsbControlCmdByte(int sub_cmd) {
    // Accepts exactly the reboot, reset and revert sub-commands and rejects every other value.
    return sub_cmd == CTRL_REBOOT || sub_cmd == CTRL_RESET || sub_cmd == CTRL_REVERT;
}

CmdPacket Command::getUsbKorVendorCmd(int state) {
    return {getCmdDatas(USB_KOR_VENDOR_CMD, {static_cast<uint8_t>(state)}), 3};
}
std::optional<int> Command::checkUsbKorVendorRpt(const Bytes &reply) {
    // Returns the byte after the header as-is, without comparing it to the state that was sent.
    // The EP1 check below does the same.
    if (!checkPackCmd(USB_KOR_VENDOR_CMD, reply) || reply.size() < 3)
        return std::nullopt;
    return reply[2];
}

CmdPacket Command::getSetExtensionEP1Cmd(int state) {
    return {getCmdDatas(EXTENSION_EP1_CMD, {static_cast<uint8_t>(state)}), 3};
}
std::optional<int> Command::checkSetExtensionEP1Rpt(const Bytes &reply) {
    if (!checkPackCmd(EXTENSION_EP1_CMD, reply) || reply.size() < 3)
        return std::nullopt;
    return reply[2];
}

// Accepts a USB_REPORT_CMD packet only when its first data byte is the given attribute, and
// returns the bytes after it.
std::optional<Bytes> Command::checkUsbReportRpt(int attribute, const Bytes &report) {
    return checkGetWithHeader(USB_REPORT_CMD, report, Bytes{static_cast<uint8_t>(attribute)});
}

std::optional<DpiEnableAndSel> Command::checkUsbReportDpiSelAndEnable(const Bytes &report) {
    auto v = checkUsbReportRpt(USB_DPI_CTRL, report);
    // Requires the selector byte 0, so a report carrying a per-slot DPI is rejected here.
    if (!v || v->size() < 3 || (*v)[0] != 0)
        return std::nullopt;
    return DpiEnableAndSel{(*v)[1], dpiEnableList((*v)[2])};
}

std::optional<int> Command::checkUsbReportRate(const Bytes &report) {
    auto v = checkUsbReportRpt(USB_RPT_CTRL, report);
    if (!v || v->size() < 2)
        return std::nullopt;
    return le16(*v, 0);
}

// ---------------------------------------------------------- RF and EMI tests

CmdPacket Command::getEmi24gCmd(const Bytes &fields) {
    // The direction marker EMI_24G_SEND_STATUS closes each outgoing test packet. The expected
    // reply length is set to the packet's own length.
    Bytes packet = getCmdDatas(EMI_24G_CMD, fields);
    packet.push_back(EMI_24G_SEND_STATUS);
    return {packet, static_cast<int>(packet.size())};
}

// Returns the answer's fields between the sub-command and the direction byte,
// which sits at the last position of the reply (reply_len - 1).
std::optional<Bytes> Command::checkAndGetEmi24gRpt(int sub_cmd, const Bytes &reply,
                                                   size_t reply_len) {
    // reply_len names where the reply's direction byte must sit. For the carrier test (7) the
    // returned fields are bytes 3 to 5: frequency (2 bytes LE) and power.
    if (!checkPackCmd(EMI_24G_CMD, reply) || reply.size() < reply_len)
        return std::nullopt;
    if (reply[2] != sub_cmd || reply[reply_len - 1] != EMI_24G_REV_STATUS)
        return std::nullopt;
    return Bytes(reply.begin() + 3, reply.begin() + static_cast<std::ptrdiff_t>(reply_len - 1));
}

CmdPacket Command::get24gStartOrStopTestCmd(int sw) {
    CmdPacket c = getEmi24gCmd({EMI_24G_START_STOP_CMD, static_cast<uint8_t>(sw)});
    c.reply_len = 7;  // a stop answer carries the received count after the direction byte
    return c;
}

std::optional<Emi24gStartStop> Command::checkAndGet24gStartOrStopTestRpt(const Bytes &reply) {
    // Answer: 10, 49, 26, sw, 0 [, count lo, count hi]
    auto f = checkAndGetEmi24gRpt(EMI_24G_START_STOP_CMD, reply, 5);
    if (!f)
        return std::nullopt;
    Emi24gStartStop r;
    r.sw = (*f)[0];
    // A stop (sw 0) must carry the received count at reply bytes 5 and 6. For a start, the count
    // keeps its default.
    if (r.sw == 0) {
        if (reply.size() < 7)
            return std::nullopt;
        r.received = le16(reply, 5);
    }
    return r;
}

CmdPacket Command::get24gCarrierCmd(int freq, int power) {
    Bytes f{EMI_24G_CARRIER_CMD};
    putLe16(f, freq);
    // A negative power is stored as its two's-complement byte: -10 is sent as 0xF6, and signedByte
    // turns it back into -10.
    f.push_back(static_cast<uint8_t>(power));
    return getEmi24gCmd(f);
}
std::optional<Emi24gCarrier> Command::check24gCarrierRpt(const Bytes &reply) {
    auto f = checkAndGetEmi24gRpt(EMI_24G_CARRIER_CMD, reply, 7);
    if (!f)
        return std::nullopt;
    return Emi24gCarrier{le16(*f, 0), signedByte((*f)[2])};
}

CmdPacket Command::get24gHopCmd(int min_freq, int max_freq, int power, int phy, int hop_time,
                                int pack_num) {
    Bytes f{EMI_24G_HOP_CMD};
    putLe16(f, min_freq);
    putLe16(f, max_freq);
    f.push_back(static_cast<uint8_t>(power));
    // Phy is sent one higher than the caller's value, and the hop, RX and TX checks subtract 1
    // when decoding.
    f.push_back(static_cast<uint8_t>(phy + 1));
    f.push_back(static_cast<uint8_t>(hop_time));
    putLe16(f, pack_num);
    // The packet is 2 header + 1 sub + 2 + 2 + 1 + 1 + 1 + 2 + 1 status = 13 bytes, matching the
    // 13 that check24gHopRpt expects.
    return getEmi24gCmd(f);
}
std::optional<Emi24gHop> Command::check24gHopRpt(const Bytes &reply) {
    auto f = checkAndGetEmi24gRpt(EMI_24G_HOP_CMD, reply, 13);
    if (!f)
        return std::nullopt;
    const Bytes &v = *f;
    // Field offsets: 0–1 min frequency, 2–3 max frequency, 4 power, 5 phy + 1, 6 hop time, 7–8
    // packet count.
    return Emi24gHop{le16(v, 0), le16(v, 2), signedByte(v[4]), v[5] - 1, v[6], le16(v, 7)};
}

CmdPacket Command::get24gRxCmd(int freq, int phy) {
    Bytes f{EMI_24G_RX_CMD};
    putLe16(f, freq);
    f.push_back(static_cast<uint8_t>(phy + 1));
    // 2 header + 1 sub + 2 frequency + 1 phy + 1 status gives the 7 bytes check24gRxRpt expects.
    return getEmi24gCmd(f);
}
std::optional<Emi24gRx> Command::check24gRxRpt(const Bytes &reply) {
    auto f = checkAndGetEmi24gRpt(EMI_24G_RX_CMD, reply, 7);
    if (!f)
        return std::nullopt;
    return Emi24gRx{le16(*f, 0), (*f)[2] - 1};
}

CmdPacket Command::get24gTxCmd(int freq, int power, int phy, int pack_num) {
    Bytes f{EMI_24G_TX_CMD};
    putLe16(f, freq);
    // The packet count precedes power and phy on the wire, for a 10-byte packet in total.
    putLe16(f, pack_num);
    f.push_back(static_cast<uint8_t>(power));
    f.push_back(static_cast<uint8_t>(phy + 1));
    return getEmi24gCmd(f);
}
std::optional<Emi24gTx> Command::check24gTxRpt(const Bytes &reply) {
    auto f = checkAndGetEmi24gRpt(EMI_24G_TX_CMD, reply, 10);
    if (!f)
        return std::nullopt;
    const Bytes &v = *f;
    // The wire order is frequency, packet count, power, phy, but the struct takes packet count
    // last.
    return Emi24gTx{le16(v, 0), signedByte(v[4]), v[5] - 1, le16(v, 2)};
}

Bytes Command::getEmiBlueCmd(const Bytes &data) {
    // Returns bare bytes without a reply length, unlike the CmdPacket builders. The RF vendor
    // builder below works the same way.
    return getCmdDatas(EMI_BLUE_CMD, data);
}
std::optional<Bytes> Command::checkAndGetEmiBlueRpt(const Bytes &reply) {
    return checkAndGetCmdDatas(EMI_BLUE_CMD, reply);
}

namespace {
// Copies the six bytes at offsets 2 to 7 in reply order, so the reply needs at least 8 bytes.
std::optional<MacAddress> readMac(int code, const Bytes &reply) {
    if (!Command::checkPackCmd(code, reply) || reply.size() < 8)
        return std::nullopt;
    MacAddress mac{};
    for (int i = 0; i < 6; ++i)
        mac[i] = reply[2 + i];
    return mac;
}
}  // namespace

CmdPacket Command::getGetOwnMacCmd() {
    return {getCmdHead(GET_OWN_MAC_CMD), 8};
}
std::optional<MacAddress> Command::checkAndGetOwnMacRpt(const Bytes &reply) {
    return readMac(GET_OWN_MAC_CMD, reply);
}
CmdPacket Command::getGetPairMacCmd() {
    return {getCmdHead(GET_PAIR_MAC_RPT_CMD), 8};
}
std::optional<MacAddress> Command::checkAndGetPairMacRpt(const Bytes &reply) {
    return readMac(GET_PAIR_MAC_RPT_CMD, reply);
}

CmdPacket Command::getEmiCheckVersionCmd(int major, int minor, int revision, uint32_t build_num) {
    Bytes data{static_cast<uint8_t>(major), static_cast<uint8_t>(minor)};
    putLe16(data, revision);
    putLe32(data, build_num);
    // Data is major, minor, revision (2 bytes LE) and build (4 bytes LE). Success is RET_SUCCESS
    // as the first data byte.
    return {getCmdDatas(EMI_CK_VERSION_REPLY_CMD, data), 3};
}
bool Command::checkAndGetEmiCheckVersionRpt(const Bytes &reply) {
    return checkRptPackDatas(EMI_CK_VERSION_REPLY_CMD, reply, {RET_SUCCESS});
}

Bytes Command::getRfVendorCmd(const Bytes &data) {
    return getCmdDatas(RF_VENDOR_CMD, data);
}
std::optional<Bytes> Command::checkAndGetRfVendorRpt(const Bytes &reply) {
    return checkAndGetCmdDatas(RF_VENDOR_CMD, reply);
}
CmdPacket Command::getRfControlCmd(const Bytes &data) {
    return {getCmdDatas(RF_CONTROL_CMD, data), 3};
}
std::optional<Bytes> Command::checkAndGetRfControlRpt(const Bytes &reply) {
    return checkAndGetCmdDatas(RF_CONTROL_CMD, reply);
}
CmdPacket Command::getConfigVendorCmd(const Bytes &data) {
    // Expects a 64-byte reply, and the whole data part after the header is returned unparsed.
    return {getCmdDatas(CONFIG_VENDOR_CMD, data), 64};
}
std::optional<Bytes> Command::checkAndGetConfigVendorRpt(const Bytes &reply) {
    return checkAndGetCmdDatas(CONFIG_VENDOR_CMD, reply);
}

// ---------------------------------------------------------- firmware upgrade

CmdPacket Command::getCheckVersionCmd(int64_t addr, int64_t size, int64_t crc32,
                                      const std::array<int64_t, 4> &version) {
    // fits is true only for values from 0 up to, but not including, 2^bits. Any failure returns an
    // empty packet with reply length 0 instead of a command.
    const auto fits = [](int64_t v, int bits) { return v >= 0 && v < (int64_t{1} << bits); };
    // Major and minor keep their low eight bits, but a negative one is no
    // version at all.
    if (!fits(addr, 32) || !fits(size, 32) || !fits(crc32, 32) || version[0] < 0 ||
        version[1] < 0 || !fits(version[2], 16) || !fits(version[3], 32))
        return {{}, 0};
    // The 20 data bytes are address, major, minor, revision, build, size and CRC. Size and CRC
    // come after the version even though they are earlier parameters.
    Bytes data;
    putLe32(data, static_cast<uint32_t>(addr));
    data.push_back(static_cast<uint8_t>(version[0] & 0xFF));
    data.push_back(static_cast<uint8_t>(version[1] & 0xFF));
    putLe16(data, static_cast<int>(version[2]));
    putLe32(data, static_cast<uint32_t>(version[3]));
    putLe32(data, static_cast<uint32_t>(size));
    putLe32(data, static_cast<uint32_t>(crc32));
    return {getCmdDatas(CHECK_VERSION_CMD, data), 4};
}

std::optional<int> Command::checkCheckVersionRpt(const Bytes &reply) {
    if (!checkPackCmd(CHECK_VERSION_CMD, reply) || reply.size() < 4)
        return std::nullopt;
    // Byte 2 must be RET_SUCCESS and byte 3 must be 0 or 1. That flag is returned, and any other
    // value rejects the reply.
    if (reply[2] != RET_SUCCESS || reply[3] > 1)
        return std::nullopt;
    return reply[3];
}

DualCmdPacket Command::getStartDfuCmd() {
    // The two lengths fit the acknowledgement that checkStartDfuRpt checks (header only) and the
    // result that checkStartDfuRet checks (header plus status byte).
    return {getCmdHead(START_DFU_CMD), 2, 3};
}
bool Command::checkStartDfuRpt(const Bytes &reply) {
    return checkPackCmd(START_DFU_CMD, reply);
}
bool Command::checkStartDfuRet(const Bytes &result) {
    return checkRptPackDatas(START_DFU_CMD, result, {RET_SUCCESS});
}

std::optional<DfuPiece> Command::getDfuTranCmd(const uint8_t *data, size_t len) {
    if (!data || len == 0)
        return std::nullopt;
    // Takes at most CMD_DATA_MAX_LEN bytes. The piece reports how many it consumed, so the caller
    // advances by that count and builds the next piece from there.
    const size_t n = len < static_cast<size_t>(CMD_DATA_MAX_LEN) ? len : CMD_DATA_MAX_LEN;
    Bytes packet = getCmdHead(TRANSFER_CMD);
    packet.insert(packet.end(), data, data + n);
    return DfuPiece{packet, static_cast<int>(n), 4};
}

std::optional<int> Command::checkDfuTranRpt(const Bytes &reply) {
    if (!checkPackCmd(TRANSFER_CMD, reply) || reply.size() < 4)
        return std::nullopt;
    // Returns the 16-bit value at reply bytes 2 and 3, little-endian.
    return le16(reply, 2);
}

DualCmdPacket Command::getSetDfuFinishCmd() {
    // The 7-byte result length covers the header, the status byte and a 4-byte LE CRC, which
    // checkDfuFinishRet reads.
    return {getCmdHead(FINISH_DFU_CMD), 2, 7};
}
bool Command::checkDfuFinishRpt(const Bytes &reply) {
    return checkPackCmd(FINISH_DFU_CMD, reply);
}
DfuFinishResult Command::checkDfuFinishRet(const Bytes &result) {
    // A malformed or short result gives failure with CRC 0, which cannot be told apart from a real
    // CRC of 0.
    if (!checkPackCmd(FINISH_DFU_CMD, result) || result.size() < 7)
        return {false, 0};
    // A failed finish still tells the CRC the device computed.
    return {result[2] == RET_SUCCESS, le32(result, 3)};
}

CmdPacket Command::getDfuEndCmd(int restart_flag) {
    // The reply is checked only for its header. The restart flag is not echoed.
    return {getCmdDatas(END_DFU_CMD, {static_cast<uint8_t>(restart_flag)}), 2};
}
bool Command::checkDfuEndRpt(const Bytes &reply) {
    return checkPackCmd(END_DFU_CMD, reply);
}

CmdPacket Command::getSetDfuForceUpgradeCmd(int flag) {
    return {getCmdDatas(FORCE_UPGRADE_CMD, {static_cast<uint8_t>(flag)}), 2};
}
bool Command::checkSetDfuForceUpgradeRpt(const Bytes &reply) {
    return checkPackCmd(FORCE_UPGRADE_CMD, reply);
}
CmdPacket Command::getSetDfuForceUpgradeCH32Cmd(int flag) {
    // Same layout as the plain force-upgrade command. Only the command code differs.
    return {getCmdDatas(FORCE_UPGRADE_CH32_CMD, {static_cast<uint8_t>(flag)}), 2};
}
bool Command::checkSetDfuForceUpgradeCH32Rpt(const Bytes &reply) {
    return checkPackCmd(FORCE_UPGRADE_CH32_CMD, reply);
}
