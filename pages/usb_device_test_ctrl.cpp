/*
 * Runs the device-set work on a single worker thread: launch copies the page's values, numbers the
 * run and starts work, which dispatches to the single test, the automatic test or one function.
 * The test steps run in a fixed order: find and open a device, write the enabled USB identity
 * items, reboot and re-find the device to verify them, then the carrier test. Each step writes
 * title, parameter and result lines into the host's log view and ends in a report of result bits.
 * run_flag, stop_flag and worker_done are the state the window thread and the worker share; every
 * wait polls stop_flag, so a stop or shutdown ends a run within a short slice.
 */
#include "pages/usb_device_test_ctrl.h"

#include <chrono>
#include <cstdio>
#include <functional>

#include "core/gol.h"
#include "hid_executor.h"
#include "out_text_edit.h"
#include "platform/executable_path.h"

namespace {

// Automatic and single modes sit beside the function numbers 1 to 3, so launch can take all of
// them as one mode value; -1 survives the unsigned round trip through launch back to int in work.
constexpr int kModeAuto = -1;
constexpr int kModeSingle = 0;

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

QString hex4(int value) {
    // Masks to 16 bits before formatting, so 0x12345 shows as "0x2345".
    return QString::asprintf("0x%04X", value & 0xFFFF);
}

// Each byte becomes two upper-case hex digits, joined by single spaces.
QString macText(const MacAddress &mac) {
    QStringList parts;
    for (uint8_t b : mac)
        parts << QString::asprintf("%02X", b);
    return parts.join(' ');
}

QString langStr(const char *key) {
    return gol::language->getStr(key);
}

const QColor kOkColor(0, 200, 0);
const QColor kFailColor(200, 0, 0);
const QColor kVidColor(255, 100, 0);
const QColor kPidColor(0, 100, 255);
const QColor kNameColor(0, 0, 255);
const QColor kBlack(0, 0, 0);

}  // namespace

// dev is declared before exec, so it is constructed by the time the executor is made from it.
UsbDeviceTestCtrl::UsbDeviceTestCtrl(DeviceTestHost &host_)
    : host(host_), exec(makeHidExecutor(dev)) {}

UsbDeviceTestCtrl::~UsbDeviceTestCtrl() {
    shutdown();
}

// Joins with no time limit; this ends only because every wait of the sequence returns once
// stop_flag is set.
void UsbDeviceTestCtrl::shutdown() {
    stop_flag = true;
    if (worker.joinable())
        worker.join();
}

unsigned UsbDeviceTestCtrl::startTest(bool auto_mode, const DeviceSetValues &values) {
    return launch(auto_mode ? kModeAuto : kModeSingle, values, true);
}

unsigned UsbDeviceTestCtrl::startFun(int fun, const DeviceSetValues &values) {
    if (fun < kFunReset || fun > kFunGenerate)
        return 0;
    // Functions do not set run_flag, so isRunning and stopTest only follow the test.
    return launch(static_cast<unsigned>(fun), values, false);
}

unsigned UsbDeviceTestCtrl::launch(unsigned mode, const DeviceSetValues &values,
                                   bool sets_run_flag) {
    // One worker at a time: a worker that outlived a stop's wait still owns
    // the device, so nothing new starts until it has ended.
    if (!worker_done.load())
        return 0;
    // A std::thread that is still joinable must be joined before it is assigned a new thread;
    // assigning over it would end the program.
    if (worker.joinable())
        worker.join();
    // Written before the thread is created, so the new worker sees these values and the previous
    // worker has already been joined.
    v = values;
    if (sets_run_flag)
        run_flag = true;
    // A stop asked of a run that had already ended must not end this one.
    stop_flag = false;
    worker_done = false;
    // Numbers start at 1, so 0 is free to mean that nothing started.
    const unsigned run = ++last_run;
    worker = std::thread([this, run, mode] { work(run, static_cast<int>(mode)); });
    return run;
}

// Polls run_flag every 0.1 s; with the default 1.0 s that is about ten looks. On false the worker
// keeps running, and stop_flag stays set so it still ends.
bool UsbDeviceTestCtrl::stopTest(double wait_s) {
    stop_flag = true;
    const auto start = Clock::now();
    while (run_flag.load()) {
        if (secondsSince(start) >= wait_s)
            return false;
        std::this_thread::sleep_for(std::chrono::duration<double>(kStopTestPoll));
    }
    return true;
}

void UsbDeviceTestCtrl::work(unsigned run, int mode) {
    if (mode == kModeAuto)
        runAutoTest(run);
    else if (mode == kModeSingle)
        runSingleTest(run);
    else
        runFunction(run, mode);
    // Set only after the run's report, so a start that follows a report can already join this
    // thread.
    worker_done = true;
}

void UsbDeviceTestCtrl::report(unsigned run, int result) {
    host.setTestOvered(run, result);
}

// ---- log line forms ----

void UsbDeviceTestCtrl::title(const char *key) {
    OutTextEdit::DisplayOptions o;
    o.colors = {title_color};
    o.bolds = {true};
    o.sizes = {4};
    o.end = OutTextEdit::kRestartUsed;
    host.testLogView()->setDisplay({langStr(key)}, o);
}

// Turns runs into one line at tab level 1 with one colour and one bold flag per text.
void UsbDeviceTestCtrl::param(const std::vector<Run> &runs) {
    OutTextEdit::DisplayOptions o;
    o.tab_n = 1;
    QStringList texts;
    for (const auto &r : runs) {
        if (r.text.isEmpty())
            continue;  // the view skips it; keep the colours in step
        texts << r.text;
        o.colors.push_back(r.color);
        o.bolds.push_back(r.bold);
    }
    host.testLogView()->setDisplay(texts, o);
}

void UsbDeviceTestCtrl::result(bool ok) {
    OutTextEdit::DisplayOptions o;
    o.tab_n = 1;
    o.colors = {ok ? kOkColor : kFailColor};
    o.end = OutTextEdit::kUsedTime | OutTextEdit::kTotalTime;
    host.testLogView()->setDisplay({langStr(ok ? "success" : "fail")}, o);
}

void UsbDeviceTestCtrl::stopLine() {
    param({{langStr("stop_test"), kFailColor}});
}

UsbDeviceTestCtrl::Run UsbDeviceTestCtrl::label(const char *key) const {
    return {langStr(key) + QStringLiteral(": "), label_color, false};
}

void UsbDeviceTestCtrl::targetLine() {
    param({label("obj_dev"),
           {QStringLiteral("VID: "), label_color, false},
           {hex4(v.vid), kVidColor},
           {QStringLiteral(" PID: "), label_color, false},
           {hex4(v.pid), kPidColor}});
}

// Sleeps in slices of at most 10 ms, so a 0.2 s wait takes about twenty slices and notices a stop
// within one slice; a zero wait returns true at once unless a stop is already set.
bool UsbDeviceTestCtrl::waitStopAware(double seconds, bool show) {
    const auto start = Clock::now();
    while (true) {
        if (stopRequested()) {
            if (show)
                stopLine();
            return false;
        }
        const double left = seconds - secondsSince(start);
        if (left <= 0)
            return true;
        std::this_thread::sleep_for(
            std::chrono::duration<double>(std::min(left, kStopGranularityMs / 1000.0)));
    }
}

// ---- steps ----

std::optional<std::string> UsbDeviceTestCtrl::findOpenSilent() {
    // With obj_en off, 0 is passed for both VID and PID instead of the stored target.
    dev.list_ctrl.setHidDeviceId(v.obj_en ? v.vid : 0, v.obj_en ? v.pid : 0, -1);
    const int n = dev.list_ctrl.findDevice();
    // The first listed device that opens and answers checkConnect is kept open and named; each one
    // that opens but does not answer is closed again.
    for (int i = 0; i < n && !stopRequested(); ++i) {
        if (!dev.dev_ctrl->open(dev.list_ctrl.getIndexDevicePath(i)))
            continue;  // occupied by another user, or gone
        if (exec.checkConnect())
            return dev.list_ctrl.getIndexDeviceName(i);
        dev.dev_ctrl->close();
    }
    return std::nullopt;
}

// A full read logs the type, both versions and the device's own MAC, and stops quietly at the
// first one that does not answer; the pair MAC is asked for in both cases.
void UsbDeviceTestCtrl::deviceInfo(bool shown, bool full) {
    if (full) {
        const auto type = exec.getChipDevice();
        if (!type)
            return;
        if (shown)
            param({label("dev_type"), {QString::fromStdString(type->name), kOkColor}});
        const auto ctrl_version = exec.getVersionText(0);
        if (!ctrl_version)
            return;
        const auto app_version = exec.getVersionText(1);
        if (!app_version)
            return;
        if (shown)
            param({label("dev_version"),
                   {QString::fromStdString(*ctrl_version), kBlack},
                   {QStringLiteral(" - "), label_color, false},
                   {QString::fromStdString(*app_version), kPidColor}});
        const auto own = exec.getOwnMacAddr();
        if (!own)
            return;
        if (shown)
            param({label("dev_mac"), {macText(*own), kVidColor}});
    }
    const auto pair = exec.getPairMacAddr();
    if (pair && shown)
        param({label("dev_pair_mac"), {macText(*pair), QColor(255, 0, 255)}});
}

bool UsbDeviceTestCtrl::findStep() {
    title("find_dev");
    if (v.obj_en)
        targetLine();
    const auto name = findOpenSilent();
    result(name.has_value());
    if (!name)
        return false;
    param({label("dev_name"), {QString::fromStdString(*name), kNameColor}});
    deviceInfo(true, true);
    return true;
}

// The four items run in the order VID, PID, product, manufacturer, and each enabled one gets its
// own title, value line and result.
bool UsbDeviceTestCtrl::identityWrites() {
    struct Item {
        bool enabled;
        const char *title;
        std::vector<Run> line;
        std::function<bool()> write;
    };
    const Item items[] = {
        {v.set_vid_en,
         "set_usb_vid",
         {{QStringLiteral("VID: "), label_color, false}, {hex4(v.set_vid), kVidColor}},
         [this] { return exec.setUsbVid(v.set_vid); }},
        {v.set_pid_en,
         "set_usb_pid",
         {{QStringLiteral("PID: "), label_color, false}, {hex4(v.set_pid), kPidColor}},
         [this] { return exec.setUsbPid(v.set_pid); }},
        {v.set_product_en,
         "set_usb_product",
         {label("usb_product"), {QString::fromStdString(v.set_product), kBlack}},
         [this] { return exec.setUsbProductDesc(v.set_product); }},
        {v.set_manu_en,
         "set_usb_manu",
         {label("usb_manu"), {QString::fromStdString(v.set_manu), kBlack}},
         [this] { return exec.setUsbManufacturerDesc(v.set_manu); }},
    };
    for (const auto &item : items) {
        if (!item.enabled)
            continue;
        title(item.title);
        param(item.line);
        const bool ok = item.write();
        result(ok);
        if (!ok)
            return false;  // the later items are not tried
    }
    return true;
}

UsbDeviceTestCtrl::Reconnect UsbDeviceTestCtrl::restartAndReconnect(const Criteria &c,
                                                                    bool in_test) {
    // The criteria become the device-list filter, so only a returning device that fits them is
    // looked at.
    dev.list_ctrl.setHidDeviceId(c.vid, c.pid, -1, c.manufacturer, c.product);
    dev.list_ctrl.setIgnoreDevice();

    title("restart_dev");
    // Only a refused reboot command gives a failure line here; a timeout writes its own line, and
    // a stop writes the stop line only when in_test.
    const bool accepted = exec.setUsbControl(exec.cmd.CTRL_REBOOT);
    result(accepted);
    if (!accepted)
        return Reconnect::Failed;

    dev.dev_ctrl->close();
    title("wait_dev_restart");
    const auto start = Clock::now();
    while (true) {
        // Outside the test the functions wait without a stop line; a stop
        // there only comes from the page going away.
        if (!waitStopAware(kRestartPoll, in_test))
            return Reconnect::Failed;
        // The limit is checked after each 0.2 s wait, so the wait lasts roughly 10 s before the
        // timeout line.
        if (secondsSince(start) > kRestartTimeout) {
            param({{langStr("timeout_fail"), kFailColor}});
            return Reconnect::Failed;
        }
        for (const auto &path : dev.list_ctrl.getNewDevicePaths()) {
            // Leaving the loop on a stop means the next waitStopAware returns false at once.
            if (stopRequested())
                break;
            if (!dev.dev_ctrl->open(path))
                continue;
            if (!exec.checkConnect()) {
                dev.dev_ctrl->close();
                continue;
            }
            // A device that vanished between answering and the look-up is
            // taken as not found; the wait goes on.
            const auto info = dev.list_ctrl.findDevicePathInfo(path);
            if (!info) {
                dev.dev_ctrl->close();
                continue;
            }
            // The matched device is left open, so the carrier test that follows talks to it.
            result(true);
            param({label("dev_name"), {QString::fromStdString(info->name), kNameColor}});
            param({{QStringLiteral("VID: "), label_color, false},
                   {hex4(info->vendor_id), kVidColor}});
            param({{QStringLiteral("PID: "), label_color, false},
                   {hex4(info->product_id), kPidColor}});
            param({label("usb_product"), {QString::fromStdString(info->product), kBlack}});
            param({label("usb_manu"), {QString::fromStdString(info->manufacturer), kBlack}});
            // A zero or empty criterion is not checked; with only a new PID of 0x5678 set, a
            // device with any VID and PID 0x5678 is verified.
            const bool verified =
                (c.vid == 0 || c.vid == info->vendor_id) &&
                (c.pid == 0 || c.pid == info->product_id) &&
                (c.manufacturer.empty() || c.manufacturer == info->manufacturer) &&
                (c.product.empty() || c.product == info->product);
            return verified ? Reconnect::Verified : Reconnect::NotVerified;
        }
    }
}

UsbDeviceTestCtrl::Verify UsbDeviceTestCtrl::verification() {
    // Without any enabled identity item the device is not rebooted, and the carrier test runs on
    // the device findStep opened.
    if (!v.set_vid_en && !v.set_pid_en && !v.set_product_en && !v.set_manu_en)
        return Verify::Skipped;
    Criteria c;
    c.vid = v.set_vid_en ? v.set_vid : 0;
    c.pid = v.set_pid_en ? v.set_pid : 0;
    c.manufacturer = v.set_manu_en ? v.set_manu : std::string();
    c.product = v.set_product_en ? v.set_product : std::string();
    switch (restartAndReconnect(c, true)) {
        case Reconnect::Verified:
            param({{langStr("ck_dev_info_ok"), kOkColor, false}});
            return Verify::Passed;
        case Reconnect::NotVerified:
            param({{langStr("ck_dev_info_fail"), kFailColor, false}});
            return Verify::Failed;
        // A failed reconnect already wrote its own line, so no check line follows.
        case Reconnect::Failed:
            break;
    }
    return Verify::Failed;
}

bool UsbDeviceTestCtrl::carrierTest() {
    if (!v.rf_en)
        return true;
    title("rf_carrier_test");
    const int freq = config_block::carrierFrequency(v.rf_freq);
    param({label("tx_freq"),
           {QString::number(freq), kNameColor},
           {QStringLiteral(" MHz"), kBlack, false}});
    param({label("tx_power"),
           {QString::number(v.rf_power), kFailColor},
           {QStringLiteral(" dbm"), kBlack, false}});
    // The carrier command is only sent once the device has accepted starting the test mode.
    const bool ok = exec.set24gStartOrStopTest(true) && exec.set24gCarrierTest(freq, v.rf_power);
    result(ok);
    return ok;
}

bool UsbDeviceTestCtrl::testOneDevice() {
    if (!identityWrites())
        return false;
    const Verify verify = verification();
    if (verify == Verify::Failed)
        return false;
    if (verify == Verify::Passed && v.rf_en) {
        // What the restarted device sent on its own must not be taken for
        // the answers of the carrier commands.
        dev.dev_ctrl->clearReadBuffer(kDrainBeforeCarrier);
        // With both flags false this only asks for the pair MAC and logs nothing.
        deviceInfo(false, false);
        if (!waitStopAware(kReconnectWait, false))
            return false;
    }
    return carrierTest();
}

// ---- runs ----

void UsbDeviceTestCtrl::runSingleTest(unsigned run) {
    // The device is closed whether the test passed or not. For example, success without a stop
    // reports 1, and a stopped failure reports 2.
    const bool ok = findStep() && testOneDevice();
    dev.dev_ctrl->close();
    report(run, (ok ? kSuccess : 0) | (stopRequested() ? kStopped : 0));
    // The report goes out before run_flag is cleared, so stopTest returns true only after the end
    // has been posted.
    stop_flag = false;
    run_flag = false;
}

// Loops until a stop: it polls for a device every 0.1 s, logs and starts a device once found,
// tests it after a 0.2 s pause, then polls every 0.1 s until that device is gone.
void UsbDeviceTestCtrl::runAutoTest(unsigned run) {
    enum class State { NoDevice, Untested, Tested } state = State::NoDevice;
    while (true) {
        double wait = kNewDevicePoll;
        switch (state) {
            case State::NoDevice:
                if (const auto name = findOpenSilent()) {
                    host.setStartTest(run, 1);
                    title("find_dev");
                    if (v.obj_en)
                        targetLine();
                    param({label("dev_name"), {QString::fromStdString(*name), kNameColor}});
                    deviceInfo(true, true);
                    state = State::Untested;
                    wait = kFoundPause;
                }
                break;
            case State::Untested: {
                const bool ok = testOneDevice();
                state = State::Tested;
                // kAutoDevice marks a per-device report, so a passed device gives 5 and a failed
                // one 4.
                report(run, kAutoDevice | (ok ? kSuccess : 0));
                break;
            }
            case State::Tested:
                if (dev.dev_ctrl->isDisconnect())
                    state = State::NoDevice;
                wait = kRemovalPoll;
                break;
        }
        if (!waitStopAware(wait, false))
            break;
    }
    dev.dev_ctrl->close();
    // The only way out of the loop is a stop, so the final report is always kStopped (2).
    report(run, kStopped);
    stop_flag = false;
    run_flag = false;
}

void UsbDeviceTestCtrl::runFunction(unsigned run, int fun) {
    bool ok = false;
    if (fun == kFunReset) {
        if (findStep()) {
            title("reset_factory");
            const bool accepted = exec.setUsbControl(exec.cmd.CTRL_REVERT);
            result(accepted);
            // Empty criteria accept any returning device, so only a timeout or stop fails the
            // reset after the command was accepted.
            ok = accepted && restartAndReconnect({}, false) != Reconnect::Failed;
        }
        dev.dev_ctrl->close();
    } else if (fun == kFunReboot) {
        if (findStep()) {
            Criteria c;
            if (v.obj_en) {
                c.vid = v.vid;
                c.pid = v.pid;
            }
            // NotVerified still counts as success: only a device that never came back fails the
            // reboot.
            ok = restartAndReconnect(c, false) != Reconnect::Failed;
        }
        dev.dev_ctrl->close();
    } else {
        title("export_test_pg");
        param({{QString::fromStdString(v.exp_path), kBlack}});
        ok = dealOutputTextExe(toolImagePath(), v.exp_path, v);
        result(ok);
    }
    // The function number sits above the three flag bits, so a reboot success reports 1 | 2 << 3 =
    // 17 and a failed generate reports 24.
    report(run, (ok ? kSuccess : 0) | (fun << kFunShift));
    stop_flag = false;
    run_flag = false;
}

// ---- export ----

std::optional<config_block::Bytes> UsbDeviceTestCtrl::getTestToolConfig(const DeviceSetValues &d) {
    const auto plain = config_block::buildPlainBlock(d);
    // Settings that buildPlainBlock rejects give no block, and the export then fails.
    if (!plain)
        return std::nullopt;
    return encodeDatas(*plain);
}

bool UsbDeviceTestCtrl::dealOutputTextExe(const std::string &tool_path, const std::string &out_path,
                                          const DeviceSetValues &values) {
    const auto block = getTestToolConfig(values);
    // An empty output path fails before anything is written.
    if (!block || out_path.empty())
        return false;
    return config_block::writeConfiguredTool(tool_path, out_path, *block);
}

std::string UsbDeviceTestCtrl::toolImagePath() {
    return gol::res->getRealPath(gol::res->getFile(QStringLiteral("set_usb_tool"))).toStdString();
}
