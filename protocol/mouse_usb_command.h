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
    static constexpr int REPORT_ID = 10;
    static constexpr int CMD_INDEX = 1;
    static constexpr int CMD_HEAD_LEN = 2;
    static constexpr int CMD_DATA_INDEX = 2;
    static constexpr int CMD_DATA_MAX_LEN = 62;

    static constexpr int CONNECT_CMD = 85;
    static constexpr int GET_CHIP_TYPE_CMD = 86;
    static constexpr int GET_VERSION_CMD = 0;
    static constexpr int CHECK_VERSION_CMD = 1;
    static constexpr int START_DFU_CMD = 2;
    static constexpr int FINISH_DFU_CMD = 3;
    static constexpr int END_DFU_CMD = 4;
    static constexpr int FORCE_UPGRADE_CMD = 6;
    static constexpr int FORCE_UPGRADE_CH32_CMD = 7;
    static constexpr int TRANSFER_CMD = 16;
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
