// HidDeviceControl: a page's device control object. Joins one discovery list
// and one device handle, keeps which listed device the user selected, opens
// it or walks through the others, and offers request/response exchanges.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "usb_hid.h"
#include "usb_hid_find.h"

// Result of an exchange: code 1 answered (data holds the answer), 0 sending
// failed (the handle has closed itself), -1 nothing came in time.
struct HidExchange {
    int code = 0;
    Bytes data;
};

struct OpenStep {
    bool opened = false;
    int index = -1;
};

// Result of open_device_and_check: 1 a device passed (index), 0 no devices,
// -1 the check failed with an error, -2 no device passed.
struct OpenCheckResult {
    int code = 0;
    int index = -1;
};

class HidDeviceControl {
public:
    using SendAndRead = std::function<HidExchange(const Bytes &data, int wait_ms)>;
    using CheckFunction = std::function<bool(const SendAndRead &send_and_read, int timeout_ms)>;

    explicit HidDeviceControl(int vid = 0, int pid = 0, int interface = -1);

    std::vector<std::string> findUsbDevice(bool header = false);
    void close_device() { dev_ctrl.close(); }
    bool setSelectIndexDevice(int index);
    bool isSelect() const { return sel_dev_index >= 0; }
    bool open_select_device();
    // nullopt at the end of the list.
    std::optional<OpenStep> open_device(bool first = false, bool ignore_sel = true);
    HidExchange send_and_read_once(const Bytes &data, int wait_ms = 100);
    HidExchange send_and_read(const Bytes &data, int size = 64, int timeout_ms = 100);
    OpenCheckResult open_device_and_check(const CheckFunction &check, int timeout_ms = 100);

    HidDeviceList list_ctrl;
    UsbHidDevice dev_ctrl;

private:
    int sel_dev_index = -1;
    int cur_dev_index = -1;
};
