// The command executor over a device control object's handle: this is how
// the device-set test runs commands. The executor shares the handle, so it
// stays valid whatever happens to the control object first.
#pragma once

#include "korvane_usb_ctrl.h"
#include "usb_hid_dev_control.h"

inline KorvaneUsbControl makeHidExecutor(const HidDeviceControl &ctrl,
                                         KorvaneUsbControl::Observer send_meg = {},
                                         KorvaneUsbControl::Observer read_meg = {}) {
    return KorvaneUsbControl(ctrl.port(), std::move(send_meg), std::move(read_meg));
}
