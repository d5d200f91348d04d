// HidDeviceControl: a page's device control object. Joins one discovery list
// and one device handle, keeps which listed device the user selected, opens
// it or walks through the others, and offers request/response exchanges.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "usb_hid.h"
#include "usb_hid_find.h"

enum class ExchangeResult {
    Answered,    // data holds the answer
    SendFailed,  // sending failed (a lost device has closed itself)
    NoReply      // nothing came in time
};

struct HidExchange {
    ExchangeResult code = ExchangeResult::SendFailed;
    Bytes data;
    bool ok() const { return code == ExchangeResult::Answered; }
};

struct OpenStep {
    bool opened = false;
    int index = -1;
};

enum class OpenCheck {
    Passed,       // a device passed the check and stays open (index)
    NoDevices,    // the list is empty
    CheckFailed,  // the check function failed with an error; nothing stays open
    NonePassed    // every device was tried, none passed
};

struct OpenCheckResult {
    OpenCheck code = OpenCheck::NoDevices;
    int index = -1;
};

class HidDeviceControl {
public:
    using SendAndRead = std::function<HidExchange(const Bytes &data, int wait_ms)>;
    using CheckFunction = std::function<bool(const SendAndRead &send_and_read, int timeout_ms)>;

    explicit HidDeviceControl(int vid = 0, int pid = 0, int interface = -1);

    std::vector<std::string> findUsbDevice(bool header = false);
    void close_device() { dev_ctrl->close(); }
    bool setSelectIndexDevice(int index);
    bool isSelect() const { return sel_dev_index >= 0; }
    bool open_select_device();
    // nullopt at the end of the list.
    std::optional<OpenStep> open_device(bool first = false, bool ignore_sel = true);
    // Both discard input left over from earlier exchanges before they send.
    HidExchange send_and_read_once(const Bytes &data, int wait_ms = replywait::kCommand);
    HidExchange send_and_read(const Bytes &data, int size = 64,
                              int timeout_ms = replywait::kCommand);
    OpenCheckResult open_device_and_check(const CheckFunction &check,
                                          int timeout_ms = replywait::kCommand);

    // The handle is shared with whoever runs commands over it (the
    // executor, the older command set), so it outlives all of them.
    std::shared_ptr<ReportPort> port() const { return dev_ctrl; }

    HidDeviceList list_ctrl;
    const std::shared_ptr<UsbHidDevice> dev_ctrl;

private:
    int sel_dev_index = -1;
    int cur_dev_index = -1;
};
