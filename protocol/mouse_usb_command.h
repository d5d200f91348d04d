// command: the older, smaller command set over the same vendor report that the
// transfer console uses to check a device after opening it (connect, chip
// type, versions, two generic transfers). Builders return only the packet and
// checkers take the whole report; chip types outside the table read "Unknown".
#pragma once

#include <optional>
#include <string>

#include "korvane_usb_command.h"

class command {
public:
    // The same envelope and codes as Command; the older set only names them.
    static constexpr int REPORT_ID = Command::REPORT_ID;
    static constexpr int CMD_INDEX = Command::CMD_INDEX;
    static constexpr int CMD_HEAD_LEN = Command::CMD_HEAD_LEN;
    static constexpr int CMD_DATA_INDEX = Command::CMD_DATA_INDEX;
    static constexpr int CMD_DATA_MAX_LEN = Command::CMD_DATA_MAX_LEN;

    static constexpr int CONNECT_CMD = Command::CONNECT_CMD;
    static constexpr int GET_CHIP_TYPE_CMD = Command::GET_CHIP_DEV_TYPE_CMD;
    static constexpr int GET_VERSION_CMD = Command::GET_VERSION_CMD;
    static constexpr int CHECK_VERSION_CMD = Command::CHECK_VERSION_CMD;
    static constexpr int START_DFU_CMD = Command::START_DFU_CMD;
    static constexpr int FINISH_DFU_CMD = Command::FINISH_DFU_CMD;
    static constexpr int END_DFU_CMD = Command::END_DFU_CMD;
    static constexpr int FORCE_UPGRADE_CMD = Command::FORCE_UPGRADE_CMD;
    static constexpr int FORCE_UPGRADE_CH32_CMD = Command::FORCE_UPGRADE_CH32_CMD;
    static constexpr int TRANSFER_CMD = Command::TRANSFER_CMD;
    static constexpr int TRANS_CONFIG_CMD = 0;
    static constexpr int TRANS_PROPERTY_CMD = 0;

    static const std::vector<DeviceTypeEntry> &device_types() { return Command::device_types(); }

    static Bytes getConnectCmd();
    static std::optional<bool> checkConnectReport(const Bytes &report);
    static bool checkBootMode(const Bytes &report);
    static Bytes getGetChipTypeCmd();
    // The type's name, "Unknown" for a value outside the table.
    static std::optional<std::string> checkAndGetChipTypeReport(const Bytes &report);
    static Bytes getGetVersionCmd(int area);
    // Needs the full 15-byte answer.
    static std::optional<FirmwareVersion> checkGetVersionReport(const Bytes &report);
    static std::string getVersionStr(int area, int major, int minor, int revision, uint32_t build,
                                     uint32_t crc);
    static Bytes getTransConfigCmd(const Bytes &data);
    static std::optional<Bytes> checkTransConfigReport(const Bytes &report);
    static Bytes getTransPropertyCmd(const Bytes &data);
    static std::optional<Bytes> checkTransPropertyReport(const Bytes &report);
};
