// Command: the one place that knows the bytes of the Korvane vendor report
// protocol. Builders (get...Cmd) return a command's bytes and the length of
// the meaningful part of its answer; checkers (check...Rpt / check...Ret) judge
// a received report. Both read each command's shape from one table, so a
// builder and its checker cannot disagree. Stateless, no I/O, never throws.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// A command to send and the number of leading answer bytes that carry meaning.
struct CmdPacket {
    Bytes packet;
    int reply_len = 0;
};

// A command answered twice: an echo, then a later result report.
struct DualCmdPacket {
    Bytes packet;
    int reply_len = 0;
    int result_len = 0;
};

// One piece of a firmware image ready to send.
struct DfuPiece {
    Bytes packet;
    int data_len = 0;
    int reply_len = 0;
};

struct ChipType {
    std::string name;
    int value = 0;
};

// Firmware version of one area (0 controller, 1 application).
struct FirmwareVersion {
    int area = 0;
    int major = 0;
    int minor = 0;
    int revision = 0;
    uint32_t build = 0;
    uint32_t crc = 0;
    // "Controller: 01-02-0003-00000004-(000000FF)" or "App: ..."
    std::string text() const;
};

struct DpiEnableAndSel {
    int sel_idx = 0;
    std::array<bool, 6> enables{};
};

struct SensorConfig {
    double high_val = 0;
    bool move_state = false;
    bool line_state = false;
    bool ripple_state = false;
};

struct Emi24gStartStop {
    int sw = 0;                   // 1 after a start, 0 after a stop
    std::optional<int> received;  // received packet count, stop only
};

struct Emi24gCarrier {
    int freq = 0;
    int power = 0;
};

struct Emi24gHop {
    int min_freq = 0;
    int max_freq = 0;
    int power = 0;
    int phy = 0;
    int hop_time = 0;
    int pack_num = 0;
};

struct Emi24gRx {
    int freq = 0;
    int phy = 0;
};

struct Emi24gTx {
    int freq = 0;
    int power = 0;
    int phy = 0;
    int pack_num = 0;
};

struct DfuFinishResult {
    bool ok = false;
    uint32_t crc = 0;
};

using MacAddress = std::array<uint8_t, 6>;

struct DeviceTypeEntry {
    int value;
    const char *name;
};

// What one command is on the wire: its code; the byte after the code that
// selects what it addresses (the attribute of set/get commands, the
// sub-command of the 2.4G tests); how many leading bytes of its answer carry
// meaning; and, for the commands answered twice, of the later result report.
struct CommandShape {
    int code;
    int attribute;
    int reply_len;
    int result_len;
};

class Command {
public:
    // Envelope
    static constexpr int REPORT_ID = 10;
    static constexpr int CMD_INDEX = 1;
    static constexpr int CMD_DATA_INDEX = 2;
    static constexpr int CMD_DATA_MAX_LEN = 62;
    static constexpr int CMD_HEAD_LEN = 2;
    static constexpr int RET_SUCCESS = 0;

    // Command codes (report byte 1)
    static constexpr int GET_VERSION_CMD = 0x00;
    static constexpr int CHECK_VERSION_CMD = 0x01;
    static constexpr int START_DFU_CMD = 0x02;
    static constexpr int FINISH_DFU_CMD = 0x03;
    static constexpr int END_DFU_CMD = 0x04;
    static constexpr int FORCE_UPGRADE_CMD = 0x06;
    static constexpr int FORCE_UPGRADE_CH32_CMD = 0x07;
    static constexpr int TRANSFER_CMD = 0x10;
    static constexpr int EXTENSION_EP1_CMD = 0x20;
    static constexpr int EMI_BLUE_CMD = 0x30;
    static constexpr int EMI_24G_CMD = 0x31;
    static constexpr int GET_OWN_MAC_CMD = 0x35;
    static constexpr int GET_PAIR_MAC_RPT_CMD = 0x36;
    static constexpr int EMI_CK_VERSION_REPLY_CMD = 0x37;
    static constexpr int RF_VENDOR_CMD = 0x40;
    static constexpr int RF_SET_CMD = 0x41;
    static constexpr int RF_GET_CMD = 0x42;
    static constexpr int RF_CONTROL_CMD = 0x43;
    static constexpr int RF_RPORT_CMD = 0x44;  // sent by the device on its own; reserved
    static constexpr int CONFIG_VENDOR_CMD = 0x50;
    static constexpr int USB_SET_CMD = 0x51;
    static constexpr int USB_GET_CMD = 0x52;
    static constexpr int USB_CONTROL_CMD = 0x53;
    static constexpr int USB_KOR_VENDOR_CMD = 0x54;
    static constexpr int CONNECT_CMD = 0x55;
    static constexpr int GET_CHIP_DEV_TYPE_CMD = 0x56;
    static constexpr int USB_REPORT_CMD = 0x57;

    // Attributes of the set/get commands
    static constexpr int USB_SET_VID = 0x00;
    static constexpr int USB_SET_PID = 0x01;
    static constexpr int USB_SET_STR_DESC1 = 0x02;
    static constexpr int USB_SET_STR_DESC2 = 0x03;
    static constexpr int USB_SET_KEY = 0x10;
    static constexpr int USB_DPI_CTRL = 0x20;
    static constexpr int USB_RPT_CTRL = 0x21;
    static constexpr int USB_SLEEP_CFG = 0x22;
    static constexpr int USB_KEY_DEBOUMCE = 0x23;
    static constexpr int USB_SENSOR_CONFIG = 0x24;
    static constexpr int USB_BATTERY = 0x25;
    static constexpr int USB_MACRO_ALL = 0x30;
    static constexpr int USB_MACRO_INFO = 0x31;
    static constexpr int USB_MACRO_TRAN = 0x32;
    static constexpr int USB_GET_CRC32 = 0xF0;
    static constexpr int USB_SAVE_CONFIG = 0xF1;
    static constexpr int USB_DEFAULT_CONFIG = 0xF2;

    // USB control sub-commands
    static constexpr int CTRL_REBOOT = 0;
    static constexpr int CTRL_RESET = 1;
    static constexpr int CTRL_REVERT = 2;

    // 2.4G EMI sub-commands and the direction byte
    static constexpr int EMI_24G_START_STOP_CMD = 0x1A;
    static constexpr int EMI_24G_CARRIER_CMD = 0x1B;
    static constexpr int EMI_24G_HOP_CMD = 0x1C;
    static constexpr int EMI_24G_RX_CMD = 0x1D;
    static constexpr int EMI_24G_TX_CMD = 0x1E;
    static constexpr int EMI_24G_SEND_STATUS = 1;
    static constexpr int EMI_24G_REV_STATUS = 0;

    // Device mode of the attribute commands: the device itself, or a dongle
    // that forwards to its paired mouse through the RF set/get codes.
    static constexpr int DEV_MODE_USB = 0;
    static constexpr int DEV_MODE_DONGLE = 1;

    static const std::vector<DeviceTypeEntry> &device_types();
    static const char *deviceTypeName(int value);  // nullptr outside the table

    // ---- envelope ----
    static Bytes getCmdHead(int code);
    static bool checkPackCmd(int code, const Bytes &report);
    static Bytes getCmdDatas(int code, const Bytes &data = {});
    static std::optional<Bytes> checkAndGetCmdDatas(int code, const Bytes &report);
    static bool checkRptPackDatas(int code, const Bytes &report, const Bytes &expected = {});

    // ---- identification ----
    static CmdPacket getConnectCmd();
    // The value is the KRV310 boot-mode signature flag; nullopt when not a connect reply.
    static std::optional<bool> checkConnectRpt(const Bytes &report);
    static bool checkK310BootMode(const Bytes &report);
    static CmdPacket getGetChipDeviceTypeCmd();
    static std::optional<ChipType> checkGetChipDeviceTypeRpt(const Bytes &report);
    static CmdPacket getGetVersionCmd(int area);
    static std::optional<FirmwareVersion> checkGetVersionRpt(const Bytes &report);
    static std::string versionText(int area, int major, int minor, int revision, uint32_t build,
                                   uint32_t crc);

    // ---- generic attribute commands ----
    static CmdPacket getSetUsbCmd(int attribute, const Bytes &data = {}, int reply_len = 62);
    static bool checkSetUsbRpt(int attribute, const Bytes &reply, const Bytes &echo = {});
    static CmdPacket getGetUsbCmd(int attribute, const Bytes &data = {}, int reply_len = 62);
    static std::optional<Bytes> checkUsbGetRpt(const Bytes &reply,
                                               const std::optional<Bytes> &header = std::nullopt);
    static CmdPacket getSetRfCmd(int attribute, const Bytes &data = {}, int reply_len = 62);
    static bool checkSetRfRpt(int attribute, const Bytes &reply, const Bytes &echo = {});
    static CmdPacket getGetRfCmd(int attribute, const Bytes &data = {}, int reply_len = 62);
    static std::optional<Bytes> checkRfGetRpt(const Bytes &reply,
                                              const std::optional<Bytes> &header = std::nullopt);

    // ---- identity ----
    static CmdPacket getSetUsbVidCmd(int vid);
    static bool checkSetUsbVidRpt(const Bytes &reply);
    static CmdPacket getSetUsbPidCmd(int pid);
    static bool checkSetUsbPidRpt(const Bytes &reply);
    static CmdPacket getSetUsbDesc1Cmd(const std::string &manufacturer);
    static bool checkSetUsbDesc1Rpt(const Bytes &reply);
    static CmdPacket getSetUsbDesc2Cmd(const std::string &product);
    static bool checkSetUsbDesc2Rpt(const Bytes &reply);
    // USB string descriptor of a UTF-8 text whose characters have codes up to 255.
    static Bytes getStringDescriptor(const std::string &text);
    // Unicode code points of a UTF-8 text; nullopt when the text is not valid UTF-8.
    static std::optional<std::vector<uint32_t>> textCodes(const std::string &utf8);

    // ---- configuration (dev_mode 0 = USB, 1 = dongle) ----
    static CmdPacket getSetMouseKeyCmd(const std::vector<Bytes> &keys_fun, int dev_mode = 0);
    static bool checkSetMouseKeyRpt(const Bytes &reply, int dev_mode = 0);
    static CmdPacket getSetUsbDpiEnableAndSelCmd(int sel_idx, const std::vector<bool> &dips_en,
                                                 int dev_mode = 0);
    static bool checkSetUsbDpiEnableAndSelRpt(const Bytes &reply, int dev_mode = 0);
    static CmdPacket getSetUsbNumberDpiCmd(int num, int dpi_value, int dev_mode = 0);
    static bool checkSetUsbNumberDpiRpt(int num, const Bytes &reply, int dev_mode = 0);
    static CmdPacket getSetUsbReportRateCmd(int rate, int dev_mode = 0);
    static bool checkSetUsbReportRateRpt(const Bytes &reply, int dev_mode = 0);
    static CmdPacket getSetUsbSleepConfigCmd(int sleep_min, int dev_mode = 0);
    static bool checkSetUsbSleepConfigRpt(const Bytes &reply, int dev_mode = 0);
    static CmdPacket getSetUsbDebounceConfigCmd(int debounce, int dev_mode = 0);
    static bool checkSetUsbDebounceConfigRpt(const Bytes &reply, int dev_mode = 0);
    static CmdPacket getSetUsbSensorConfigCmd(double high_val, bool move_state, bool line_state,
                                              bool ripple_state, int dev_mode = 0);
    static bool checkSetUsbSensorConfigRpt(const Bytes &reply, int dev_mode = 0);
    static CmdPacket getSetUsbMacroAll(int group_num, int total_action_num, int dev_mode = 0);
    static bool checkSetUsbMacroAllRpt(const Bytes &reply, int dev_mode = 0);
    static CmdPacket getSetUsbMacroInfoCmd(int group_idx, int action_num, int ignore_delay,
                                           int play_mode, int cycle_times, int dev_mode = 0);
    static bool checkSetUsbMacroInfoRpt(int group_idx, const Bytes &reply, int dev_mode = 0);
    static CmdPacket getSetUsbMacroActionTransCmd(int action_idx, const std::vector<Bytes> &actions,
                                                  int dev_mode = 0);
    static bool checkSetUsbMacroActionTransRpt(int action_idx, const Bytes &reply,
                                               int dev_mode = 0);
    static CmdPacket getSetUsbSaveConfigCmd(int area, int dev_mode = 0);
    static bool checkSetUsbSaveConfigRpt(int area, const Bytes &reply, int dev_mode = 0);
    static CmdPacket getSetUsbDefaultConfigCmd(int area, int dev_mode = 0);
    static bool checkSetUsbDefaultConfigRpt(int area, const Bytes &reply, int dev_mode = 0);

    static CmdPacket getUsbDpiEnableAndSelCmd(int dev_mode = 0);
    static std::optional<DpiEnableAndSel> checkUsbDpiEnableAndSelRpt(const Bytes &reply,
                                                                     int dev_mode = 0);
    static CmdPacket getUsbNumberDpiCmd(int num, int dev_mode = 0);
    static std::optional<int> checkUsbNumberDpiRpt(int num, const Bytes &reply, int dev_mode = 0);
    static CmdPacket getUsbReportRateCmd(int dev_mode = 0);
    static std::optional<int> checkUsbReportRateRpt(const Bytes &reply, int dev_mode = 0);
    static CmdPacket getUsbSleepConfigCmd(int dev_mode = 0);
    static std::optional<int> checkUsbSleepConfigRpt(const Bytes &reply, int dev_mode = 0);
    static CmdPacket getUsbDebounceConfigCmd(int dev_mode = 0);
    static std::optional<int> checkUsbDebounceConfigRpt(const Bytes &reply, int dev_mode = 0);
    static CmdPacket getUsbSensorConfigCmd(int dev_mode = 0);
    static std::optional<SensorConfig> checkUsbSensorConfigRpt(const Bytes &reply,
                                                               int dev_mode = 0);
    static CmdPacket getUsbBatteryCmd(int dev_mode = 0);
    static std::optional<int> checkUsbBatteryRpt(const Bytes &reply, int dev_mode = 0);
    static CmdPacket getGetUsbCrc32Cmd(int area, int dev_mode = 0);
    static std::optional<uint32_t> checkGetUsbCrc32Rpt(int area, const Bytes &reply,
                                                       int dev_mode = 0);

    // DPI <-> the 2-byte code the device keeps
    static int dpiToCode(int dpi);
    static int codeToDpi(int code);
    static int dpiEnableMask(const std::vector<bool> &enables);
    static std::array<bool, 6> dpiEnableList(int mask);

    // ---- control, port modes, reports sent by the device ----
    static CmdPacket getSetUsbControlCmd(int sub_cmd);
    static std::optional<int> checkSetUsbControlRpt(const Bytes &reply);
    static bool checkSetUsbControlCmdByte(int sub_cmd);
    static CmdPacket getUsbKorVendorCmd(int state);
    static std::optional<int> checkUsbKorVendorRpt(const Bytes &reply);
    static CmdPacket getSetExtensionEP1Cmd(int state);
    static std::optional<int> checkSetExtensionEP1Rpt(const Bytes &reply);
    static std::optional<Bytes> checkUsbReportRpt(int attribute, const Bytes &report);
    static std::optional<DpiEnableAndSel> checkUsbReportDpiSelAndEnable(const Bytes &report);
    static std::optional<int> checkUsbReportRate(const Bytes &report);

    // ---- RF and EMI tests ----
    static CmdPacket get24gStartOrStopTestCmd(int sw);
    static std::optional<Emi24gStartStop> checkAndGet24gStartOrStopTestRpt(const Bytes &reply);
    static CmdPacket get24gCarrierCmd(int freq, int power);
    static std::optional<Emi24gCarrier> check24gCarrierRpt(const Bytes &reply);
    static CmdPacket get24gHopCmd(int min_freq, int max_freq, int power, int phy, int hop_time,
                                  int pack_num);
    static std::optional<Emi24gHop> check24gHopRpt(const Bytes &reply);
    static CmdPacket get24gRxCmd(int freq, int phy);
    static std::optional<Emi24gRx> check24gRxRpt(const Bytes &reply);
    static CmdPacket get24gTxCmd(int freq, int power, int phy, int pack_num);
    static std::optional<Emi24gTx> check24gTxRpt(const Bytes &reply);

    static Bytes getEmiBlueCmd(const Bytes &data);
    static std::optional<Bytes> checkAndGetEmiBlueRpt(const Bytes &reply);
    static CmdPacket getGetOwnMacCmd();
    static std::optional<MacAddress> checkAndGetOwnMacRpt(const Bytes &reply);
    static CmdPacket getGetPairMacCmd();
    static std::optional<MacAddress> checkAndGetPairMacRpt(const Bytes &reply);
    static CmdPacket getEmiCheckVersionCmd(int major, int minor, int revision, uint32_t build_num);
    static bool checkAndGetEmiCheckVersionRpt(const Bytes &reply);
    static Bytes getRfVendorCmd(const Bytes &data);
    static std::optional<Bytes> checkAndGetRfVendorRpt(const Bytes &reply);
    static CmdPacket getRfControlCmd(const Bytes &data);
    static std::optional<Bytes> checkAndGetRfControlRpt(const Bytes &reply);
    static CmdPacket getConfigVendorCmd(const Bytes &data);
    static std::optional<Bytes> checkAndGetConfigVendorRpt(const Bytes &reply);

    // ---- firmware upgrade ----
    // version = major, minor, revision, build number. A value that does not fit
    // its field gives an empty packet and reply length 0.
    static CmdPacket getCheckVersionCmd(int64_t addr, int64_t size, int64_t crc32,
                                        const std::array<int64_t, 4> &version);
    static std::optional<int> checkCheckVersionRpt(const Bytes &reply);
    static DualCmdPacket getStartDfuCmd();
    static bool checkStartDfuRpt(const Bytes &reply);
    static bool checkStartDfuRet(const Bytes &result);
    // The first min(62, len) bytes of data; nullopt when nothing is left.
    static std::optional<DfuPiece> getDfuTranCmd(const uint8_t *data, size_t len);
    static std::optional<DfuPiece> getDfuTranCmd(const Bytes &data) {
        return getDfuTranCmd(data.data(), data.size());
    }
    static std::optional<int> checkDfuTranRpt(const Bytes &reply);
    static DualCmdPacket getSetDfuFinishCmd();
    static bool checkDfuFinishRpt(const Bytes &reply);
    static DfuFinishResult checkDfuFinishRet(const Bytes &result);
    static CmdPacket getDfuEndCmd(int restart_flag = 0);
    static bool checkDfuEndRpt(const Bytes &reply);
    static CmdPacket getSetDfuForceUpgradeCmd(int flag);
    static bool checkSetDfuForceUpgradeRpt(const Bytes &reply);
    static CmdPacket getSetDfuForceUpgradeCH32Cmd(int flag);
    static bool checkSetDfuForceUpgradeCH32Rpt(const Bytes &reply);

private:
    static constexpr int NO_ATTRIBUTE = -1;

    // One row per command with a fixed answer. Set/get rows carry the USB
    // codes; a dongle takes the same rows through the RF codes.
    //                                                  code, attribute, reply, result
    static constexpr CommandShape CONNECT_SHAPE{CONNECT_CMD, NO_ATTRIBUTE, 6, 0};
    static constexpr CommandShape CHIP_TYPE_SHAPE{GET_CHIP_DEV_TYPE_CMD, NO_ATTRIBUTE, 3, 0};
    static constexpr CommandShape VERSION_SHAPE{GET_VERSION_CMD, NO_ATTRIBUTE, 15, 0};

    static constexpr CommandShape SET_VID_SHAPE{USB_SET_CMD, USB_SET_VID, 4, 0};
    static constexpr CommandShape SET_PID_SHAPE{USB_SET_CMD, USB_SET_PID, 4, 0};
    static constexpr CommandShape SET_DESC1_SHAPE{USB_SET_CMD, USB_SET_STR_DESC1, 4, 0};
    static constexpr CommandShape SET_DESC2_SHAPE{USB_SET_CMD, USB_SET_STR_DESC2, 4, 0};
    static constexpr CommandShape SET_KEY_SHAPE{USB_SET_CMD, USB_SET_KEY, 4, 0};
    // The DPI selection (step byte 0) and the DPI step values share one shape.
    static constexpr CommandShape SET_DPI_SHAPE{USB_SET_CMD, USB_DPI_CTRL, 5, 0};
    static constexpr CommandShape SET_RATE_SHAPE{USB_SET_CMD, USB_RPT_CTRL, 4, 0};
    static constexpr CommandShape SET_SLEEP_SHAPE{USB_SET_CMD, USB_SLEEP_CFG, 4, 0};
    static constexpr CommandShape SET_DEBOUNCE_SHAPE{USB_SET_CMD, USB_KEY_DEBOUMCE, 4, 0};
    static constexpr CommandShape SET_SENSOR_SHAPE{USB_SET_CMD, USB_SENSOR_CONFIG, 4, 0};
    static constexpr CommandShape SET_MACRO_ALL_SHAPE{USB_SET_CMD, USB_MACRO_ALL, 4, 0};
    static constexpr CommandShape SET_MACRO_INFO_SHAPE{USB_SET_CMD, USB_MACRO_INFO, 6, 0};
    static constexpr CommandShape SET_MACRO_TRAN_SHAPE{USB_SET_CMD, USB_MACRO_TRAN, 6, 0};
    static constexpr CommandShape SAVE_CONFIG_SHAPE{USB_SET_CMD, USB_SAVE_CONFIG, 5, 0};
    static constexpr CommandShape DEFAULT_CONFIG_SHAPE{USB_SET_CMD, USB_DEFAULT_CONFIG, 5, 0};

    static constexpr CommandShape GET_DPI_SHAPE{USB_GET_CMD, USB_DPI_CTRL, 6, 0};
    static constexpr CommandShape GET_RATE_SHAPE{USB_GET_CMD, USB_RPT_CTRL, 5, 0};
    static constexpr CommandShape GET_SLEEP_SHAPE{USB_GET_CMD, USB_SLEEP_CFG, 4, 0};
    static constexpr CommandShape GET_DEBOUNCE_SHAPE{USB_GET_CMD, USB_KEY_DEBOUMCE, 4, 0};
    static constexpr CommandShape GET_SENSOR_SHAPE{USB_GET_CMD, USB_SENSOR_CONFIG, 7, 0};
    static constexpr CommandShape GET_BATTERY_SHAPE{USB_GET_CMD, USB_BATTERY, 4, 0};
    static constexpr CommandShape GET_CRC32_SHAPE{USB_GET_CMD, USB_GET_CRC32, 8, 0};

    static constexpr CommandShape CONTROL_SHAPE{USB_CONTROL_CMD, NO_ATTRIBUTE, 4, 0};
    static constexpr CommandShape KOR_VENDOR_SHAPE{USB_KOR_VENDOR_CMD, NO_ATTRIBUTE, 3, 0};
    static constexpr CommandShape EXTENSION_EP1_SHAPE{EXTENSION_EP1_CMD, NO_ATTRIBUTE, 3, 0};

    // A stop answer carries the received count after the direction byte.
    static constexpr CommandShape EMI_24G_START_STOP_SHAPE{EMI_24G_CMD, EMI_24G_START_STOP_CMD, 7,
                                                           0};
    static constexpr CommandShape EMI_24G_CARRIER_SHAPE{EMI_24G_CMD, EMI_24G_CARRIER_CMD, 7, 0};
    static constexpr CommandShape EMI_24G_HOP_SHAPE{EMI_24G_CMD, EMI_24G_HOP_CMD, 13, 0};
    static constexpr CommandShape EMI_24G_RX_SHAPE{EMI_24G_CMD, EMI_24G_RX_CMD, 7, 0};
    static constexpr CommandShape EMI_24G_TX_SHAPE{EMI_24G_CMD, EMI_24G_TX_CMD, 10, 0};
    static constexpr CommandShape OWN_MAC_SHAPE{GET_OWN_MAC_CMD, NO_ATTRIBUTE, 8, 0};
    static constexpr CommandShape PAIR_MAC_SHAPE{GET_PAIR_MAC_RPT_CMD, NO_ATTRIBUTE, 8, 0};
    static constexpr CommandShape EMI_CHECK_VERSION_SHAPE{EMI_CK_VERSION_REPLY_CMD, NO_ATTRIBUTE, 3,
                                                          0};
    static constexpr CommandShape RF_CONTROL_SHAPE{RF_CONTROL_CMD, NO_ATTRIBUTE, 3, 0};
    static constexpr CommandShape CONFIG_VENDOR_SHAPE{CONFIG_VENDOR_CMD, NO_ATTRIBUTE, 64, 0};

    static constexpr CommandShape CHECK_VERSION_SHAPE{CHECK_VERSION_CMD, NO_ATTRIBUTE, 4, 0};
    static constexpr CommandShape START_DFU_SHAPE{START_DFU_CMD, NO_ATTRIBUTE, 2, 3};
    static constexpr CommandShape DFU_TRAN_SHAPE{TRANSFER_CMD, NO_ATTRIBUTE, 4, 0};
    static constexpr CommandShape FINISH_DFU_SHAPE{FINISH_DFU_CMD, NO_ATTRIBUTE, 2, 7};
    static constexpr CommandShape END_DFU_SHAPE{END_DFU_CMD, NO_ATTRIBUTE, 2, 0};
    static constexpr CommandShape FORCE_UPGRADE_SHAPE{FORCE_UPGRADE_CMD, NO_ATTRIBUTE, 2, 0};
    static constexpr CommandShape FORCE_UPGRADE_CH32_SHAPE{FORCE_UPGRADE_CH32_CMD, NO_ATTRIBUTE, 2,
                                                           0};

    // Builders and checkers of the table's rows; dev_mode picks the USB or
    // the RF code of a set/get row.
    static CommandShape inMode(CommandShape shape, int dev_mode);
    static CmdPacket shapedCmd(const CommandShape &shape, const Bytes &data = {});
    static bool answers(const CommandShape &shape, const Bytes &report, int len);
    static bool isReplyTo(const CommandShape &shape, const Bytes &reply) {
        return answers(shape, reply, shape.reply_len);
    }
    static bool isResultOf(const CommandShape &shape, const Bytes &result) {
        return answers(shape, result, shape.result_len);
    }
    static bool checkSetAttr(const CommandShape &shape, int dev_mode, const Bytes &reply,
                             const Bytes &echo = {});
    static std::optional<Bytes> checkGetAttr(const CommandShape &shape, int dev_mode,
                                             const Bytes &reply, const Bytes &sub = {});
    static std::optional<Bytes> checkGetWithHeader(int code, const Bytes &reply,
                                                   const std::optional<Bytes> &header);
    // The fields of a 2.4G answer between its sub-command and its direction
    // byte, which is the last byte of the reply unless direction_at says otherwise.
    static std::optional<Bytes> checkAndGetEmi24gRpt(const CommandShape &shape, const Bytes &reply,
                                                     size_t direction_at);
    static std::optional<Bytes> checkAndGetEmi24gRpt(const CommandShape &shape,
                                                     const Bytes &reply) {
        return checkAndGetEmi24gRpt(shape, reply, shape.reply_len - 1);
    }
};
