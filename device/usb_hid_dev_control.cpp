#include "usb_hid_dev_control.h"

#include <iostream>

HidDeviceControl::HidDeviceControl(int vid, int pid, int interface)
    : list_ctrl(vid, pid, interface) {}

std::vector<std::string> HidDeviceControl::findUsbDevice(bool header) {
    sel_dev_index = -1;
    cur_dev_index = -1;
    if (list_ctrl.findDevice(header) <= 0)
        return {};
    sel_dev_index = 0;
    return list_ctrl.getDeviceNames();
}

bool HidDeviceControl::setSelectIndexDevice(int index) {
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
    return dev_ctrl.open(path);
}

std::optional<OpenStep> HidDeviceControl::open_device(bool first, bool ignore_sel) {
    if (first)
        cur_dev_index = 0;
    if (ignore_sel && cur_dev_index == sel_dev_index)
        ++cur_dev_index;
    const std::string path = list_ctrl.getIndexDevicePath(cur_dev_index);
    if (path.empty())
        return std::nullopt;
    OpenStep step{dev_ctrl.open(path), cur_dev_index};
    ++cur_dev_index;
    return step;
}

HidExchange HidDeviceControl::send_and_read_once(const Bytes &data, int wait_ms) {
    if (!dev_ctrl.send_once_package(data))
        return {0, {}};
    auto report = dev_ctrl.read_once_package(wait_ms);
    if (!report)
        return {-1, {}};
    return {1, std::move(*report)};
}

HidExchange HidDeviceControl::send_and_read(const Bytes &data, int size, int timeout_ms) {
    if (!dev_ctrl.send_datas(data, 2))
        return {0, {}};
    auto reply = dev_ctrl.read_datas(size, timeout_ms);
    if (!reply)
        return {-1, {}};
    return {1, std::move(*reply)};
}

OpenCheckResult HidDeviceControl::open_device_and_check(const CheckFunction &check,
                                                        int timeout_ms) {
    const auto paths = list_ctrl.getDevicePaths();
    if (paths.empty())
        return {0, -1};
    const SendAndRead exchange = [this](const Bytes &d, int w) { return send_and_read_once(d, w); };
    for (size_t i = 0; i < paths.size(); ++i) {
        if (!dev_ctrl.open(paths[i]))
            continue;
        bool passed = false;
        try {
            passed = check && check(exchange, timeout_ms);
        } catch (const std::exception &e) {
            std::cout << e.what() << std::endl;
            dev_ctrl.close();
            return {-1, -1};
        } catch (...) {
            dev_ctrl.close();
            return {-1, -1};
        }
        if (passed)
            return {1, static_cast<int>(i)};
        dev_ctrl.close();
    }
    return {-2, -1};
}
