// MouseCommandControl: runs the older command set over a device control
// object. The transfer console checks a freshly opened device with it, reads
// type and versions for its status line, sends raw reports, and feeds the
// receive thread with reads and disconnect checks. No retries.
#pragma once

#include <optional>
#include <string>

#include "mouse_usb_command.h"
#include "usb_hid_dev_control.h"

class MouseCommandControl {
public:
    explicit MouseCommandControl(HidDeviceControl &ctrl) : dev(ctrl), port(ctrl.port()) {}

    std::optional<bool> checkConnect(int wait_ms = replywait::kCommand);
    std::optional<std::string> getDeviceType(int wait_ms = replywait::kCommand);
    // The record; its text() is the display form.
    std::optional<FirmwareVersion> getVersion(int area, int wait_ms = replywait::kCommand);
    // A raw report, as the user typed it: nothing is drained before it.
    bool sendOncePack(const Bytes &data) { return port->sendReport(data); }
    // Any input report, whatever its length: what the receive thread shows.
    std::optional<Bytes> readOncePack(int wait_ms = 10) { return port->readInputReport(wait_ms); }
    bool isDisconnected() const { return !port->isOpen(); }

private:
    HidDeviceControl &dev;
    const std::shared_ptr<ReportPort> port;
    command cmd;
};
