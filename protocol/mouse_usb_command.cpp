/*
 * Gives the older command set its packets by forwarding to Command's envelope and identification
 * helpers. Builders return only the packet bytes and drop any reply length, while checkers take
 * the whole report. No state is kept, so calls may come in any order.
 */
#include "mouse_usb_command.h"

Bytes command::getConnectCmd() {
    return Command::getCmdHead(CONNECT_CMD);
}

// A report that does not answer the connect code gives nullopt; otherwise the value is the
// boot-mode flag that checkK310BootMode reads.
std::optional<bool> command::checkConnectReport(const Bytes &report) {
    if (!Command::checkPackCmd(CONNECT_CMD, report))
        return std::nullopt;
    return checkBootMode(report);
}

bool command::checkBootMode(const Bytes &report) {
    return Command::checkK310BootMode(report);
}

Bytes command::getGetChipTypeCmd() {
    return Command::getCmdHead(GET_CHIP_TYPE_CMD);
}

// The size check guards report[2], the chip type byte. A value that deviceTypeName does not know
// gives "Unknown" rather than nullopt.
std::optional<std::string> command::checkAndGetChipTypeReport(const Bytes &report) {
    if (!Command::checkPackCmd(GET_CHIP_TYPE_CMD, report) || report.size() < 3)
        return std::nullopt;
    const char *name = Command::deviceTypeName(report[2]);
    return std::string(name ? name : "Unknown");
}

// The area is cut to one byte, so an area of 256 is sent as 0.
Bytes command::getGetVersionCmd(int area) {
    return Command::getCmdDatas(GET_VERSION_CMD, {static_cast<uint8_t>(area)});
}

std::optional<FirmwareVersion> command::checkGetVersionReport(const Bytes &report) {
    return Command::checkGetVersionRpt(report);
}

std::string command::getVersionStr(int area, int major, int minor, int revision, uint32_t build,
                                   uint32_t crc) {
    return Command::versionText(area, major, minor, revision, build, crc);
}

Bytes command::getTransConfigCmd(const Bytes &data) {
    return Command::getCmdDatas(TRANS_CONFIG_CMD, data);
}
std::optional<Bytes> command::checkTransConfigReport(const Bytes &report) {
    return Command::checkAndGetCmdDatas(TRANS_CONFIG_CMD, report);
}
Bytes command::getTransPropertyCmd(const Bytes &data) {
    return Command::getCmdDatas(TRANS_PROPERTY_CMD, data);
}
std::optional<Bytes> command::checkTransPropertyReport(const Bytes &report) {
    return Command::checkAndGetCmdDatas(TRANS_PROPERTY_CMD, report);
}
