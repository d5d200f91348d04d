/*
 * Each query runs one send_and_read_once exchange, which first discards waiting input, and hands
 * the answer to the matching command checker; a failed send or no answer in time gives nullopt,
 * and nothing is retried.
 */
#include "mouse_command_control.h"

std::optional<bool> MouseCommandControl::checkConnect(int wait_ms) {
    auto r = dev.send_and_read_once(command::getConnectCmd(), wait_ms);
    if (!r.ok())
        return std::nullopt;
    return command::checkConnectReport(r.data);
}

std::optional<std::string> MouseCommandControl::getDeviceType(int wait_ms) {
    auto r = dev.send_and_read_once(command::getGetChipTypeCmd(), wait_ms);
    if (!r.ok())
        return std::nullopt;
    return command::checkAndGetChipTypeReport(r.data);
}

std::optional<FirmwareVersion> MouseCommandControl::getVersion(int area, int wait_ms) {
    auto r = dev.send_and_read_once(command::getGetVersionCmd(area), wait_ms);
    if (!r.ok())
        return std::nullopt;
    return command::checkGetVersionReport(r.data);
}
