/*
 * Keeps two indexes into the discovery list: the user's selection, which open_select_device opens,
 * and a cursor that open_device advances through the others. Every exchange discards waiting input
 * before it sends, so the answer read belongs to its own request. open_device_and_check walks the
 * list and leaves the first device that passes a caller's check open.
 */
#include "usb_hid_dev_control.h"

#include "platform/diagnostics.h"

HidDeviceControl::HidDeviceControl(int vid, int pid, int interface)
    : list_ctrl(vid, pid, interface), dev_ctrl(std::make_shared<UsbHidDevice>()) {}

std::vector<std::string> HidDeviceControl::findUsbDevice(bool header) {
    // A new search clears both indexes; the first found device becomes selected.
    sel_dev_index = -1;
    cur_dev_index = -1;
    if (list_ctrl.findDevice(header) <= 0)
        return {};
    sel_dev_index = 0;
    return list_ctrl.getDeviceNames();
}

bool HidDeviceControl::setSelectIndexDevice(int index) {
    // An out-of-range index is refused and the old selection kept.
    if (index < 0 || index >= list_ctrl.count())
        return false;
    sel_dev_index = index;
    return true;
}

bool HidDeviceControl::open_select_device() {
    if (!isSelect())
        return false;
    const std::string path = list_ctrl.getIndexDevicePath(sel_dev_index);
    if (path.empty())
        return false;
    return dev_ctrl->open(path);
}

std::optional<OpenStep> HidDeviceControl::open_device(bool first, bool ignore_sel) {
    if (first)
        cur_dev_index = 0;
    // The selected device is skipped once: with selection 0, open_device(true) opens index 1.
    if (ignore_sel && cur_dev_index == sel_dev_index)
        ++cur_dev_index;
    const std::string path = list_ctrl.getIndexDevicePath(cur_dev_index);
    if (path.empty())
        return std::nullopt;
    OpenStep step{dev_ctrl->open(path), cur_dev_index};
    // The cursor moves on even when the open failed, so the next call tries the next device.
    ++cur_dev_index;
    return step;
}

HidExchange HidDeviceControl::send_and_read_once(const Bytes &data, int wait_ms) {
    drainLeftovers(*dev_ctrl);
    if (!dev_ctrl->send_once_package(data))
        return {ExchangeResult::SendFailed, {}};
    auto report = dev_ctrl->read_once_package(wait_ms);
    if (!report)
        return {ExchangeResult::NoReply, {}};
    return {ExchangeResult::Answered, std::move(*report)};
}

HidExchange HidDeviceControl::send_and_read(const Bytes &data, int size, int timeout_ms) {
    drainLeftovers(*dev_ctrl);
    // Sent as 64-byte reports 2 ms apart; the answer is gathered from whole reports up to size
    // bytes.
    if (!dev_ctrl->send_datas(data, 2))
        return {ExchangeResult::SendFailed, {}};
    auto reply = dev_ctrl->read_datas(size, timeout_ms);
    if (!reply)
        return {ExchangeResult::NoReply, {}};
    return {ExchangeResult::Answered, std::move(*reply)};
}

OpenCheckResult HidDeviceControl::open_device_and_check(const CheckFunction &check,
                                                        int timeout_ms) {
    const auto paths = list_ctrl.getDevicePaths();
    if (paths.empty())
        return {OpenCheck::NoDevices, -1};
    const SendAndRead exchange = [this](const Bytes &d, int w) { return send_and_read_once(d, w); };
    for (size_t i = 0; i < paths.size(); ++i) {
        if (!dev_ctrl->open(paths[i]))
            continue;
        bool passed = false;
        try {
            // A null check passes no device. An exception closes the device and ends the walk, so
            // the devices after it are not tried.
            passed = check && check(exchange, timeout_ms);
        } catch (const std::exception &e) {
            platform::diag(platform::DiagLevel::Error, "device", e.what());
            dev_ctrl->close();
            return {OpenCheck::CheckFailed, -1};
        } catch (...) {
            dev_ctrl->close();
            return {OpenCheck::CheckFailed, -1};
        }
        if (passed)
            return {OpenCheck::Passed, static_cast<int>(i)};
        dev_ctrl->close();
    }
    return {OpenCheck::NonePassed, -1};
}
