#include "korvane_usb_command.h"

#include <cstdio>

namespace {

void putLe16(Bytes &out, int v) {
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

void putLe32(Bytes &out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>((v >> (8 * i)) & 0xFF));
}

int le16(const Bytes &b, size_t at) {
    return b[at] | (b[at + 1] << 8);
}

uint32_t le32(const Bytes &b, size_t at) {
    return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
           (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

Bytes concat(Bytes a, const Bytes &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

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
    return b >= 128 ? b - 256 : b;
}

const std::vector<DeviceTypeEntry> kDeviceTypes = {
    {0x00, "1K Mouse"},           {0x01, "4K Mouse"},         {0x02, "8K Mouse"},
    {0x03, "1K Keyboard"},        {0x10, "1K Mouse Dongle"},  {0x11, "4K Mouse Dongle"},
    {0x12, "1K Keyboard Dongle"}, {0x20, "1K Mouse Dongle2"}, {0x21, "1K Keyboard Dongle2"},
};

}  // namespace

std::string FirmwareVersion::text() const {
    return Command::versionText(area, major, minor, revision, build, crc);
}

const std::vector<DeviceTypeEntry> &Command::device_types() {
    return kDeviceTypes;
}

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

bool Command::checkPackCmd(int code, const Bytes &report) {
    return report.size() >= static_cast<size_t>(CMD_HEAD_LEN) && report[0] == REPORT_ID &&
           report[CMD_INDEX] == static_cast<uint8_t>(code);
}

Bytes Command::getCmdDatas(int code, const Bytes &data) {
    return concat(getCmdHead(code), data);
}

std::optional<Bytes> Command::checkAndGetCmdDatas(int code, const Bytes &report) {
    if (!checkPackCmd(code, report))
        return std::nullopt;
    return Bytes(report.begin() + CMD_DATA_INDEX, report.end());
}

bool Command::checkRptPackDatas(int code, const Bytes &report, const Bytes &expected) {
    return checkPackCmd(code, report) && startsWith(report, CMD_DATA_INDEX, expected);
}

// ------------------------------------------------------------ command shapes

// Only the set/get rows have an RF twin.
CommandShape Command::inMode(CommandShape shape, int dev_mode) {
    if (dev_mode == DEV_MODE_DONGLE)
        shape.code = shape.code == USB_SET_CMD ? RF_SET_CMD : RF_GET_CMD;
    return shape;
}

CmdPacket Command::shapedCmd(const CommandShape &shape, const Bytes &data) {
    Bytes packet = getCmdHead(shape.code);
    if (shape.attribute != NO_ATTRIBUTE)
        packet.push_back(static_cast<uint8_t>(shape.attribute));
    return {concat(packet, data), shape.reply_len};
}

// The envelope and the attribute match and the report holds the len bytes
// that carry meaning, so a checker may read any field inside them.
bool Command::answers(const CommandShape &shape, const Bytes &report, int len) {
    if (!checkPackCmd(shape.code, report) || report.size() < static_cast<size_t>(len))
        return false;
    return shape.attribute == NO_ATTRIBUTE ||
           (report.size() > static_cast<size_t>(CMD_DATA_INDEX) &&
            report[CMD_DATA_INDEX] == shape.attribute);
}

// A set answer: the attribute, the echoed bytes, then status 0.
bool Command::checkSetAttr(const CommandShape &shape, int dev_mode, const Bytes &reply,
                           const Bytes &echo) {
    return isReplyTo(inMode(shape, dev_mode), reply) &&
           startsWith(reply, CMD_DATA_INDEX + 1, concat(echo, {RET_SUCCESS}));
}

// A get answer: the attribute and the echoed sub-data; the fields follow.
std::optional<Bytes> Command::checkGetAttr(const CommandShape &shape, int dev_mode,
                                           const Bytes &reply, const Bytes &sub) {
    const size_t after_attribute = CMD_DATA_INDEX + 1;
    if (!isReplyTo(inMode(shape, dev_mode), reply) || !startsWith(reply, after_attribute, sub))
        return std::nullopt;
    return Bytes(reply.begin() + static_cast<std::ptrdiff_t>(after_attribute + sub.size()),
                 reply.end());
}

// ---------------------------------------------------------- identification

CmdPacket Command::getConnectCmd() {
    return shapedCmd(CONNECT_SHAPE);
}

bool Command::checkK310BootMode(const Bytes &report) {
    if (report.size() < static_cast<size_t>(CONNECT_SHAPE.reply_len))
        return false;
    return report[2] == 0x55 && report[3] == 0xAA &&
           report[5] == ((0x55 + 0xAA + report[4]) & 0xFF);
}

std::optional<bool> Command::checkConnectRpt(const Bytes &report) {
    // Any connect answer means connected; the signature is read only when present.
    if (!checkPackCmd(CONNECT_SHAPE.code, report))
        return std::nullopt;
    return checkK310BootMode(report);
}

CmdPacket Command::getGetChipDeviceTypeCmd() {
    return shapedCmd(CHIP_TYPE_SHAPE);
}

std::optional<ChipType> Command::checkGetChipDeviceTypeRpt(const Bytes &report) {
    if (!isReplyTo(CHIP_TYPE_SHAPE, report))
        return std::nullopt;
    const char *name = deviceTypeName(report[2]);
    if (!name)
        return std::nullopt;
    return ChipType{name, report[2]};
}

CmdPacket Command::getGetVersionCmd(int area) {
    return shapedCmd(VERSION_SHAPE, {static_cast<uint8_t>(area)});
}

std::optional<FirmwareVersion> Command::checkGetVersionRpt(const Bytes &report) {
    if (!isReplyTo(VERSION_SHAPE, report))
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
    return {getCmdDatas(USB_SET_CMD, concat({static_cast<uint8_t>(attribute)}, data)), reply_len};
}

bool Command::checkSetUsbRpt(int attribute, const Bytes &reply, const Bytes &echo) {
    Bytes expected = concat({static_cast<uint8_t>(attribute)}, echo);
    expected.push_back(RET_SUCCESS);
    return checkRptPackDatas(USB_SET_CMD, reply, expected);
}

CmdPacket Command::getGetUsbCmd(int attribute, const Bytes &data, int reply_len) {
    return {getCmdDatas(USB_GET_CMD, concat({static_cast<uint8_t>(attribute)}, data)), reply_len};
}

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

// ------------------------------------------------------------------ identity

std::optional<std::vector<uint32_t>> Command::textCodes(const std::string &utf8) {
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
        if (i + extra >= utf8.size())
            return std::nullopt;
        for (int k = 1; k <= extra; ++k) {
            const auto cc = static_cast<uint8_t>(utf8[i + k]);
            if ((cc & 0xC0) != 0x80)
                return std::nullopt;
            cp = (cp << 6) | (cc & 0x3F);
        }
        out.push_back(cp);
        i += 1 + extra;
    }
    return out;
}

Bytes Command::getStringDescriptor(const std::string &text) {
    const auto codes = textCodes(text).value_or(std::vector<uint32_t>{});
    Bytes out;
    out.push_back(static_cast<uint8_t>(2 * codes.size() + 2));
    out.push_back(3);
    for (uint32_t cp : codes) {
        out.push_back(static_cast<uint8_t>(cp & 0xFF));
        out.push_back(0);
    }
    return out;
}

CmdPacket Command::getSetUsbVidCmd(int vid) {
    return shapedCmd(SET_VID_SHAPE, {static_cast<uint8_t>(vid >> 8), static_cast<uint8_t>(vid)});
}
bool Command::checkSetUsbVidRpt(const Bytes &reply) {
    return checkSetAttr(SET_VID_SHAPE, DEV_MODE_USB, reply);
}

CmdPacket Command::getSetUsbPidCmd(int pid) {
    return shapedCmd(SET_PID_SHAPE, {static_cast<uint8_t>(pid >> 8), static_cast<uint8_t>(pid)});
}
bool Command::checkSetUsbPidRpt(const Bytes &reply) {
    return checkSetAttr(SET_PID_SHAPE, DEV_MODE_USB, reply);
}

CmdPacket Command::getSetUsbDesc1Cmd(const std::string &manufacturer) {
    return shapedCmd(SET_DESC1_SHAPE, getStringDescriptor(manufacturer));
}
bool Command::checkSetUsbDesc1Rpt(const Bytes &reply) {
    return checkSetAttr(SET_DESC1_SHAPE, DEV_MODE_USB, reply);
}

CmdPacket Command::getSetUsbDesc2Cmd(const std::string &product) {
    return shapedCmd(SET_DESC2_SHAPE, getStringDescriptor(product));
}
bool Command::checkSetUsbDesc2Rpt(const Bytes &reply) {
    return checkSetAttr(SET_DESC2_SHAPE, DEV_MODE_USB, reply);
}

// ------------------------------------------------------------- configuration

int Command::dpiToCode(int dpi) {
    return dpi / 50 - 1;
}
int Command::codeToDpi(int code) {
    return (code + 1) * 50;
}

int Command::dpiEnableMask(const std::vector<bool> &enables) {
    int mask = 0;
    for (size_t i = 0; i < enables.size(); ++i)
        if (enables[i])
            mask += 1 << i;
    return mask;
}

std::array<bool, 6> Command::dpiEnableList(int mask) {
    std::array<bool, 6> out{};
    for (int i = 0; i < 6; ++i)
        out[i] = (mask >> i) & 1;
    return out;
}

CmdPacket Command::getSetMouseKeyCmd(const std::vector<Bytes> &keys_fun, int dev_mode) {
    Bytes data;
    for (const auto &entry : keys_fun)
        data.insert(data.end(), entry.begin(), entry.end());
    return shapedCmd(inMode(SET_KEY_SHAPE, dev_mode), data);
}
bool Command::checkSetMouseKeyRpt(const Bytes &reply, int dev_mode) {
    return checkSetAttr(SET_KEY_SHAPE, dev_mode, reply);
}

CmdPacket Command::getSetUsbDpiEnableAndSelCmd(int sel_idx, const std::vector<bool> &dips_en,
                                               int dev_mode) {
    return shapedCmd(
        inMode(SET_DPI_SHAPE, dev_mode),
        {0, static_cast<uint8_t>(sel_idx), static_cast<uint8_t>(dpiEnableMask(dips_en))});
}
bool Command::checkSetUsbDpiEnableAndSelRpt(const Bytes &reply, int dev_mode) {
    return checkSetAttr(SET_DPI_SHAPE, dev_mode, reply, {0});
}

CmdPacket Command::getSetUsbNumberDpiCmd(int num, int dpi_value, int dev_mode) {
    Bytes data{static_cast<uint8_t>(num)};
    putLe16(data, dpiToCode(dpi_value));
    return shapedCmd(inMode(SET_DPI_SHAPE, dev_mode), data);
}
bool Command::checkSetUsbNumberDpiRpt(int num, const Bytes &reply, int dev_mode) {
    return checkSetAttr(SET_DPI_SHAPE, dev_mode, reply, {static_cast<uint8_t>(num)});
}

CmdPacket Command::getSetUsbReportRateCmd(int rate, int dev_mode) {
    Bytes data;
    putLe16(data, rate);
    return shapedCmd(inMode(SET_RATE_SHAPE, dev_mode), data);
}
bool Command::checkSetUsbReportRateRpt(const Bytes &reply, int dev_mode) {
    return checkSetAttr(SET_RATE_SHAPE, dev_mode, reply);
}

CmdPacket Command::getSetUsbSleepConfigCmd(int sleep_min, int dev_mode) {
    return shapedCmd(inMode(SET_SLEEP_SHAPE, dev_mode), {static_cast<uint8_t>(sleep_min)});
}
bool Command::checkSetUsbSleepConfigRpt(const Bytes &reply, int dev_mode) {
    return checkSetAttr(SET_SLEEP_SHAPE, dev_mode, reply);
}

CmdPacket Command::getSetUsbDebounceConfigCmd(int debounce, int dev_mode) {
    return shapedCmd(inMode(SET_DEBOUNCE_SHAPE, dev_mode), {static_cast<uint8_t>(debounce)});
}
bool Command::checkSetUsbDebounceConfigRpt(const Bytes &reply, int dev_mode) {
    return checkSetAttr(SET_DEBOUNCE_SHAPE, dev_mode, reply);
}

CmdPacket Command::getSetUsbSensorConfigCmd(double high_val, bool move_state, bool line_state,
                                            bool ripple_state, int dev_mode) {
    // A small epsilon keeps 1.5 * 10 from landing on 14.999...; finer parts are dropped.
    const int tenths = static_cast<int>(high_val * 10 + 1e-9);
    return shapedCmd(inMode(SET_SENSOR_SHAPE, dev_mode),
                     {static_cast<uint8_t>(tenths), static_cast<uint8_t>(move_state),
                      static_cast<uint8_t>(line_state), static_cast<uint8_t>(ripple_state)});
}
bool Command::checkSetUsbSensorConfigRpt(const Bytes &reply, int dev_mode) {
    return checkSetAttr(SET_SENSOR_SHAPE, dev_mode, reply);
}

CmdPacket Command::getSetUsbMacroAll(int group_num, int total_action_num, int dev_mode) {
    Bytes data;
    putLe16(data, group_num);
    putLe16(data, total_action_num);
    return shapedCmd(inMode(SET_MACRO_ALL_SHAPE, dev_mode), data);
}
bool Command::checkSetUsbMacroAllRpt(const Bytes &reply, int dev_mode) {
    return checkSetAttr(SET_MACRO_ALL_SHAPE, dev_mode, reply);
}

CmdPacket Command::getSetUsbMacroInfoCmd(int group_idx, int action_num, int ignore_delay,
                                         int play_mode, int cycle_times, int dev_mode) {
    Bytes data;
    putLe16(data, group_idx);
    data.push_back(static_cast<uint8_t>(action_num));
    data.push_back(static_cast<uint8_t>(ignore_delay * 16 + play_mode + 1));
    putLe16(data, cycle_times);
    return shapedCmd(inMode(SET_MACRO_INFO_SHAPE, dev_mode), data);
}
bool Command::checkSetUsbMacroInfoRpt(int group_idx, const Bytes &reply, int dev_mode) {
    Bytes echo;
    putLe16(echo, group_idx);
    return checkSetAttr(SET_MACRO_INFO_SHAPE, dev_mode, reply, echo);
}

CmdPacket Command::getSetUsbMacroActionTransCmd(int action_idx, const std::vector<Bytes> &actions,
                                                int dev_mode) {
    Bytes data;
    putLe16(data, action_idx / 10);
    for (const auto &a : actions)
        data.insert(data.end(), a.begin(), a.end());
    return shapedCmd(inMode(SET_MACRO_TRAN_SHAPE, dev_mode), data);
}
bool Command::checkSetUsbMacroActionTransRpt(int action_idx, const Bytes &reply, int dev_mode) {
    Bytes echo;
    putLe16(echo, action_idx / 10);
    return checkSetAttr(SET_MACRO_TRAN_SHAPE, dev_mode, reply, echo);
}

CmdPacket Command::getSetUsbSaveConfigCmd(int area, int dev_mode) {
    return shapedCmd(inMode(SAVE_CONFIG_SHAPE, dev_mode), {static_cast<uint8_t>(area)});
}
bool Command::checkSetUsbSaveConfigRpt(int area, const Bytes &reply, int dev_mode) {
    return checkSetAttr(SAVE_CONFIG_SHAPE, dev_mode, reply, {static_cast<uint8_t>(area)});
}

CmdPacket Command::getSetUsbDefaultConfigCmd(int area, int dev_mode) {
    return shapedCmd(inMode(DEFAULT_CONFIG_SHAPE, dev_mode), {static_cast<uint8_t>(area)});
}
bool Command::checkSetUsbDefaultConfigRpt(int area, const Bytes &reply, int dev_mode) {
    return checkSetAttr(DEFAULT_CONFIG_SHAPE, dev_mode, reply, {static_cast<uint8_t>(area)});
}

CmdPacket Command::getUsbDpiEnableAndSelCmd(int dev_mode) {
    return shapedCmd(inMode(GET_DPI_SHAPE, dev_mode), {0});
}
std::optional<DpiEnableAndSel> Command::checkUsbDpiEnableAndSelRpt(const Bytes &reply,
                                                                   int dev_mode) {
    auto v = checkGetAttr(GET_DPI_SHAPE, dev_mode, reply, {0});
    if (!v)
        return std::nullopt;
    return DpiEnableAndSel{(*v)[0], dpiEnableList((*v)[1])};
}

CmdPacket Command::getUsbNumberDpiCmd(int num, int dev_mode) {
    return shapedCmd(inMode(GET_DPI_SHAPE, dev_mode), {static_cast<uint8_t>(num)});
}
std::optional<int> Command::checkUsbNumberDpiRpt(int num, const Bytes &reply, int dev_mode) {
    auto v = checkGetAttr(GET_DPI_SHAPE, dev_mode, reply, {static_cast<uint8_t>(num)});
    if (!v)
        return std::nullopt;
    return codeToDpi(le16(*v, 0));
}

CmdPacket Command::getUsbReportRateCmd(int dev_mode) {
    return shapedCmd(inMode(GET_RATE_SHAPE, dev_mode));
}
std::optional<int> Command::checkUsbReportRateRpt(const Bytes &reply, int dev_mode) {
    auto v = checkGetAttr(GET_RATE_SHAPE, dev_mode, reply);
    if (!v)
        return std::nullopt;
    return le16(*v, 0);
}

CmdPacket Command::getUsbSleepConfigCmd(int dev_mode) {
    return shapedCmd(inMode(GET_SLEEP_SHAPE, dev_mode));
}
std::optional<int> Command::checkUsbSleepConfigRpt(const Bytes &reply, int dev_mode) {
    auto v = checkGetAttr(GET_SLEEP_SHAPE, dev_mode, reply);
    if (!v)
        return std::nullopt;
    return (*v)[0];
}

CmdPacket Command::getUsbDebounceConfigCmd(int dev_mode) {
    return shapedCmd(inMode(GET_DEBOUNCE_SHAPE, dev_mode));
}
std::optional<int> Command::checkUsbDebounceConfigRpt(const Bytes &reply, int dev_mode) {
    auto v = checkGetAttr(GET_DEBOUNCE_SHAPE, dev_mode, reply);
    if (!v)
        return std::nullopt;
    return (*v)[0];
}

CmdPacket Command::getUsbSensorConfigCmd(int dev_mode) {
    return shapedCmd(inMode(GET_SENSOR_SHAPE, dev_mode));
}
std::optional<SensorConfig> Command::checkUsbSensorConfigRpt(const Bytes &reply, int dev_mode) {
    auto v = checkGetAttr(GET_SENSOR_SHAPE, dev_mode, reply);
    if (!v)
        return std::nullopt;
    return SensorConfig{(*v)[0] / 10.0, (*v)[1] != 0, (*v)[2] != 0, (*v)[3] != 0};
}

CmdPacket Command::getUsbBatteryCmd(int dev_mode) {
    return shapedCmd(inMode(GET_BATTERY_SHAPE, dev_mode));
}
std::optional<int> Command::checkUsbBatteryRpt(const Bytes &reply, int dev_mode) {
    auto v = checkGetAttr(GET_BATTERY_SHAPE, dev_mode, reply);
    if (!v)
        return std::nullopt;
    return (*v)[0];
}

CmdPacket Command::getGetUsbCrc32Cmd(int area, int dev_mode) {
    return shapedCmd(inMode(GET_CRC32_SHAPE, dev_mode), {static_cast<uint8_t>(area)});
}
std::optional<uint32_t> Command::checkGetUsbCrc32Rpt(int area, const Bytes &reply, int dev_mode) {
    auto v = checkGetAttr(GET_CRC32_SHAPE, dev_mode, reply, {static_cast<uint8_t>(area)});
    if (!v)
        return std::nullopt;
    return le32(*v, 0);
}

// ----------------------------------------------- control, port modes, reports

CmdPacket Command::getSetUsbControlCmd(int sub_cmd) {
    return shapedCmd(CONTROL_SHAPE, {static_cast<uint8_t>(sub_cmd)});
}
std::optional<int> Command::checkSetUsbControlRpt(const Bytes &reply) {
    if (!isReplyTo(CONTROL_SHAPE, reply) || reply[3] != RET_SUCCESS)
        return std::nullopt;
    return reply[2];
}
bool Command::checkSetUsbControlCmdByte(int sub_cmd) {
    return sub_cmd == CTRL_REBOOT || sub_cmd == CTRL_RESET || sub_cmd == CTRL_REVERT;
}

CmdPacket Command::getUsbKorVendorCmd(int state) {
    return shapedCmd(KOR_VENDOR_SHAPE, {static_cast<uint8_t>(state)});
}
std::optional<int> Command::checkUsbKorVendorRpt(const Bytes &reply) {
    if (!isReplyTo(KOR_VENDOR_SHAPE, reply))
        return std::nullopt;
    return reply[2];
}

CmdPacket Command::getSetExtensionEP1Cmd(int state) {
    return shapedCmd(EXTENSION_EP1_SHAPE, {static_cast<uint8_t>(state)});
}
std::optional<int> Command::checkSetExtensionEP1Rpt(const Bytes &reply) {
    if (!isReplyTo(EXTENSION_EP1_SHAPE, reply))
        return std::nullopt;
    return reply[2];
}

std::optional<Bytes> Command::checkUsbReportRpt(int attribute, const Bytes &report) {
    return checkGetWithHeader(USB_REPORT_CMD, report, Bytes{static_cast<uint8_t>(attribute)});
}

std::optional<DpiEnableAndSel> Command::checkUsbReportDpiSelAndEnable(const Bytes &report) {
    auto v = checkUsbReportRpt(USB_DPI_CTRL, report);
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

namespace {
// A 2.4G command ends with the sending direction byte; its answer holds the
// receiving one at the same position.
Bytes emi24gFields(Bytes fields) {
    fields.push_back(Command::EMI_24G_SEND_STATUS);
    return fields;
}
}  // namespace

std::optional<Bytes> Command::checkAndGetEmi24gRpt(const CommandShape &shape, const Bytes &reply,
                                                   size_t direction_at) {
    if (!answers(shape, reply, static_cast<int>(direction_at) + 1) ||
        reply[direction_at] != EMI_24G_REV_STATUS)
        return std::nullopt;
    return Bytes(reply.begin() + CMD_DATA_INDEX + 1,
                 reply.begin() + static_cast<std::ptrdiff_t>(direction_at));
}

CmdPacket Command::get24gStartOrStopTestCmd(int sw) {
    return shapedCmd(EMI_24G_START_STOP_SHAPE, emi24gFields({static_cast<uint8_t>(sw)}));
}

std::optional<Emi24gStartStop> Command::checkAndGet24gStartOrStopTestRpt(const Bytes &reply) {
    // Answer: 10, 49, 26, sw, 0 [, count lo, count hi]; only a stop carries the count.
    auto f = checkAndGetEmi24gRpt(EMI_24G_START_STOP_SHAPE, reply, CMD_DATA_INDEX + 2);
    if (!f)
        return std::nullopt;
    Emi24gStartStop r;
    r.sw = (*f)[0];
    if (r.sw == 0) {
        if (!isReplyTo(EMI_24G_START_STOP_SHAPE, reply))
            return std::nullopt;
        r.received = le16(reply, 5);
    }
    return r;
}

CmdPacket Command::get24gCarrierCmd(int freq, int power) {
    Bytes f;
    putLe16(f, freq);
    f.push_back(static_cast<uint8_t>(power));
    return shapedCmd(EMI_24G_CARRIER_SHAPE, emi24gFields(f));
}
std::optional<Emi24gCarrier> Command::check24gCarrierRpt(const Bytes &reply) {
    auto f = checkAndGetEmi24gRpt(EMI_24G_CARRIER_SHAPE, reply);
    if (!f)
        return std::nullopt;
    return Emi24gCarrier{le16(*f, 0), signedByte((*f)[2])};
}

CmdPacket Command::get24gHopCmd(int min_freq, int max_freq, int power, int phy, int hop_time,
                                int pack_num) {
    Bytes f;
    putLe16(f, min_freq);
    putLe16(f, max_freq);
    f.push_back(static_cast<uint8_t>(power));
    f.push_back(static_cast<uint8_t>(phy + 1));
    f.push_back(static_cast<uint8_t>(hop_time));
    putLe16(f, pack_num);
    return shapedCmd(EMI_24G_HOP_SHAPE, emi24gFields(f));
}
std::optional<Emi24gHop> Command::check24gHopRpt(const Bytes &reply) {
    auto f = checkAndGetEmi24gRpt(EMI_24G_HOP_SHAPE, reply);
    if (!f)
        return std::nullopt;
    const Bytes &v = *f;
    return Emi24gHop{le16(v, 0), le16(v, 2), signedByte(v[4]), v[5] - 1, v[6], le16(v, 7)};
}

CmdPacket Command::get24gRxCmd(int freq, int phy) {
    Bytes f;
    putLe16(f, freq);
    f.push_back(static_cast<uint8_t>(phy + 1));
    return shapedCmd(EMI_24G_RX_SHAPE, emi24gFields(f));
}
std::optional<Emi24gRx> Command::check24gRxRpt(const Bytes &reply) {
    auto f = checkAndGetEmi24gRpt(EMI_24G_RX_SHAPE, reply);
    if (!f)
        return std::nullopt;
    return Emi24gRx{le16(*f, 0), (*f)[2] - 1};
}

CmdPacket Command::get24gTxCmd(int freq, int power, int phy, int pack_num) {
    Bytes f;
    putLe16(f, freq);
    putLe16(f, pack_num);
    f.push_back(static_cast<uint8_t>(power));
    f.push_back(static_cast<uint8_t>(phy + 1));
    return shapedCmd(EMI_24G_TX_SHAPE, emi24gFields(f));
}
std::optional<Emi24gTx> Command::check24gTxRpt(const Bytes &reply) {
    auto f = checkAndGetEmi24gRpt(EMI_24G_TX_SHAPE, reply);
    if (!f)
        return std::nullopt;
    const Bytes &v = *f;
    return Emi24gTx{le16(v, 0), signedByte(v[4]), v[5] - 1, le16(v, 2)};
}

Bytes Command::getEmiBlueCmd(const Bytes &data) {
    return getCmdDatas(EMI_BLUE_CMD, data);
}
std::optional<Bytes> Command::checkAndGetEmiBlueRpt(const Bytes &reply) {
    return checkAndGetCmdDatas(EMI_BLUE_CMD, reply);
}

namespace {
MacAddress readMac(const Bytes &reply) {
    MacAddress mac{};
    for (int i = 0; i < 6; ++i)
        mac[i] = reply[Command::CMD_DATA_INDEX + i];
    return mac;
}
}  // namespace

CmdPacket Command::getGetOwnMacCmd() {
    return shapedCmd(OWN_MAC_SHAPE);
}
std::optional<MacAddress> Command::checkAndGetOwnMacRpt(const Bytes &reply) {
    if (!isReplyTo(OWN_MAC_SHAPE, reply))
        return std::nullopt;
    return readMac(reply);
}
CmdPacket Command::getGetPairMacCmd() {
    return shapedCmd(PAIR_MAC_SHAPE);
}
std::optional<MacAddress> Command::checkAndGetPairMacRpt(const Bytes &reply) {
    if (!isReplyTo(PAIR_MAC_SHAPE, reply))
        return std::nullopt;
    return readMac(reply);
}

CmdPacket Command::getEmiCheckVersionCmd(int major, int minor, int revision, uint32_t build_num) {
    Bytes data{static_cast<uint8_t>(major), static_cast<uint8_t>(minor)};
    putLe16(data, revision);
    putLe32(data, build_num);
    return shapedCmd(EMI_CHECK_VERSION_SHAPE, data);
}
bool Command::checkAndGetEmiCheckVersionRpt(const Bytes &reply) {
    return isReplyTo(EMI_CHECK_VERSION_SHAPE, reply) && reply[2] == RET_SUCCESS;
}

Bytes Command::getRfVendorCmd(const Bytes &data) {
    return getCmdDatas(RF_VENDOR_CMD, data);
}
std::optional<Bytes> Command::checkAndGetRfVendorRpt(const Bytes &reply) {
    return checkAndGetCmdDatas(RF_VENDOR_CMD, reply);
}
CmdPacket Command::getRfControlCmd(const Bytes &data) {
    return shapedCmd(RF_CONTROL_SHAPE, data);
}
std::optional<Bytes> Command::checkAndGetRfControlRpt(const Bytes &reply) {
    return checkAndGetCmdDatas(RF_CONTROL_SHAPE.code, reply);
}
CmdPacket Command::getConfigVendorCmd(const Bytes &data) {
    return shapedCmd(CONFIG_VENDOR_SHAPE, data);
}
std::optional<Bytes> Command::checkAndGetConfigVendorRpt(const Bytes &reply) {
    return checkAndGetCmdDatas(CONFIG_VENDOR_SHAPE.code, reply);
}

// ---------------------------------------------------------- firmware upgrade

CmdPacket Command::getCheckVersionCmd(int64_t addr, int64_t size, int64_t crc32,
                                      const std::array<int64_t, 4> &version) {
    const auto fits = [](int64_t v, int bits) { return v >= 0 && v < (int64_t{1} << bits); };
    // Major and minor keep only their low 8 bits, but a negative one is still refused.
    if (!fits(addr, 32) || !fits(size, 32) || !fits(crc32, 32) || version[0] < 0 ||
        version[1] < 0 || !fits(version[2], 16) || !fits(version[3], 32))
        return {{}, 0};
    Bytes data;
    putLe32(data, static_cast<uint32_t>(addr));
    data.push_back(static_cast<uint8_t>(version[0] & 0xFF));
    data.push_back(static_cast<uint8_t>(version[1] & 0xFF));
    putLe16(data, static_cast<int>(version[2]));
    putLe32(data, static_cast<uint32_t>(version[3]));
    putLe32(data, static_cast<uint32_t>(size));
    putLe32(data, static_cast<uint32_t>(crc32));
    return shapedCmd(CHECK_VERSION_SHAPE, data);
}

std::optional<int> Command::checkCheckVersionRpt(const Bytes &reply) {
    if (!isReplyTo(CHECK_VERSION_SHAPE, reply) || reply[2] != RET_SUCCESS || reply[3] > 1)
        return std::nullopt;
    return reply[3];
}

DualCmdPacket Command::getStartDfuCmd() {
    return {getCmdHead(START_DFU_SHAPE.code), START_DFU_SHAPE.reply_len,
            START_DFU_SHAPE.result_len};
}
bool Command::checkStartDfuRpt(const Bytes &reply) {
    return isReplyTo(START_DFU_SHAPE, reply);
}
bool Command::checkStartDfuRet(const Bytes &result) {
    return isResultOf(START_DFU_SHAPE, result) && result[2] == RET_SUCCESS;
}

std::optional<DfuPiece> Command::getDfuTranCmd(const uint8_t *data, size_t len) {
    if (!data || len == 0)
        return std::nullopt;
    const size_t n = len < static_cast<size_t>(CMD_DATA_MAX_LEN) ? len : CMD_DATA_MAX_LEN;
    auto c = shapedCmd(DFU_TRAN_SHAPE, Bytes(data, data + n));
    return DfuPiece{c.packet, static_cast<int>(n), c.reply_len};
}

std::optional<int> Command::checkDfuTranRpt(const Bytes &reply) {
    if (!isReplyTo(DFU_TRAN_SHAPE, reply))
        return std::nullopt;
    return le16(reply, 2);
}

DualCmdPacket Command::getSetDfuFinishCmd() {
    return {getCmdHead(FINISH_DFU_SHAPE.code), FINISH_DFU_SHAPE.reply_len,
            FINISH_DFU_SHAPE.result_len};
}
bool Command::checkDfuFinishRpt(const Bytes &reply) {
    return isReplyTo(FINISH_DFU_SHAPE, reply);
}
DfuFinishResult Command::checkDfuFinishRet(const Bytes &result) {
    if (!isResultOf(FINISH_DFU_SHAPE, result))
        return {false, 0};
    // A failed finish still tells the CRC the device computed.
    return {result[2] == RET_SUCCESS, le32(result, 3)};
}

CmdPacket Command::getDfuEndCmd(int restart_flag) {
    return shapedCmd(END_DFU_SHAPE, {static_cast<uint8_t>(restart_flag)});
}
bool Command::checkDfuEndRpt(const Bytes &reply) {
    return isReplyTo(END_DFU_SHAPE, reply);
}

CmdPacket Command::getSetDfuForceUpgradeCmd(int flag) {
    return shapedCmd(FORCE_UPGRADE_SHAPE, {static_cast<uint8_t>(flag)});
}
bool Command::checkSetDfuForceUpgradeRpt(const Bytes &reply) {
    return isReplyTo(FORCE_UPGRADE_SHAPE, reply);
}
CmdPacket Command::getSetDfuForceUpgradeCH32Cmd(int flag) {
    return shapedCmd(FORCE_UPGRADE_CH32_SHAPE, {static_cast<uint8_t>(flag)});
}
bool Command::checkSetDfuForceUpgradeCH32Rpt(const Bytes &reply) {
    return isReplyTo(FORCE_UPGRADE_CH32_SHAPE, reply);
}
