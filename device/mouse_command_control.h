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
    explicit MouseCommandControl(HidDeviceControl &ctrl) : dev(ctrl) {}

    std::optional<bool> checkConnect(int wait_ms = 100);
    std::optional<std::string> getDeviceType(int wait_ms = 100);
    // The record; its text() is the display form.
    std::optional<FirmwareVersion> getVersion(int area, int wait_ms = 100);
    bool sendOncePack(const Bytes &data) { return dev.dev_ctrl.send_once_package(data); }
    std::optional<Bytes> readOncePack(int wait_ms = 10) {
        return dev.dev_ctrl.read_once_package(wait_ms);
    }
    bool isDisconnected() const { return !dev.dev_ctrl.isOpen(); }

private:
    HidDeviceControl &dev;
    command cmd;
};
