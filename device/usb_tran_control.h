// UsbTranControl: the transfer console's receive thread. While the device is
// open it polls for input reports every millisecond and hands each to the
// console; it reports a lost device once. Sends from the window thread pause it.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

#include "korvane_usb_command.h"

class MouseCommandControl;

// What the receive thread calls. Both run on the receive thread: the
// implementation hands the data to its own thread and touches no widget.
class UsbTranParent {
public:
    virtual ~UsbTranParent() = default;
    virtual void setRevDatasView(const Bytes &data, int direction) = 0;
    virtual void sendDeviceDisconnect() = 0;
};

class UsbTranControl {
public:
    UsbTranControl(UsbTranParent &parent, MouseCommandControl &device);
    ~UsbTranControl();
    UsbTranControl(const UsbTranControl &) = delete;
    UsbTranControl &operator=(const UsbTranControl &) = delete;

    bool start_rev();
    bool is_rev_run() const { return rev_run.load(); }
    bool stop_rev(double timeout_s = 0.1);
    bool pause_rev(double timeout_s = 0.1);
    void continue_rev() { rev_pause = 0; }

private:
    void run();
    bool waitFor(double timeout_s, const std::function<bool()> &done) const;

    UsbTranParent &parent;
    MouseCommandControl &device;
    std::atomic<bool> rev_run{false};
    std::atomic<bool> rev_stop{false};
    std::atomic<int> rev_pause{0};  // 0 running, 1 requested, 2 acknowledged
    std::thread worker;
};
