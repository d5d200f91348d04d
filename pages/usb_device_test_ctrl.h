// UsbDeviceTestCtrl: carries out what the device-set page starts -- the
// device-set test, once or device after device, and the single functions
// factory reset, reboot and generate test program -- in one worker thread at
// a time. It writes every step as coloured lines into the page's log view and
// reports start and end through the page's posting calls; it never touches a
// widget. Destroying it stops and joins the worker.
#pragma once

#include <QColor>
#include <QString>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "config_block/test_tool_config.h"
#include "korvane_usb_ctrl.h"
#include "usb_hid_dev_control.h"

class OutTextEdit;

// The page's values as one run uses them, taken when the run starts: the
// worker never reads a control or a page field. The part that an export
// carries is the block's own settings record.
struct DeviceSetValues : config_block::ToolSettings {
    bool exp_def_en = false;
    std::string exp_path;  // output of the next export

    bool anyTestItem() const {
        return set_vid_en || set_pid_en || set_product_en || set_manu_en || rf_en;
    }
};

// What the controller needs of its page. The two reports are called on the
// worker thread and must only post to the window thread; `run` is the
// number startTest or startFun returned, so a page can drop the reports of a
// run it has already left.
class DeviceTestHost {
public:
    virtual ~DeviceTestHost() = default;
    virtual OutTextEdit *testLogView() = 0;
    virtual void setStartTest(unsigned run, int flag) = 0;
    virtual void setTestOvered(unsigned run, int result) = 0;
};

class UsbDeviceTestCtrl {
public:
    // Result bits of setTestOvered.
    enum ResultBits { kSuccess = 1, kStopped = 2, kAutoDevice = 4, kFunShift = 3 };
    enum Function { kFunReset = 1, kFunReboot = 2, kFunGenerate = 3 };

    // Waits of the sequence, in seconds.
    static constexpr double kNewDevicePoll = 0.1;
    static constexpr double kFoundPause = 0.2;
    static constexpr double kRemovalPoll = 0.1;
    static constexpr double kRestartPoll = 0.2;
    static constexpr double kRestartTimeout = 10.0;
    static constexpr int kStopGranularityMs = 10;
    static constexpr double kDrainBeforeCarrier = 0.05;
    static constexpr double kReconnectWait = 0.2;  // before the carrier test
    static constexpr double kStopTestWait = 1.0;
    static constexpr double kStopTestPoll = 0.1;

    explicit UsbDeviceTestCtrl(DeviceTestHost &host);
    ~UsbDeviceTestCtrl();
    UsbDeviceTestCtrl(const UsbDeviceTestCtrl &) = delete;
    UsbDeviceTestCtrl &operator=(const UsbDeviceTestCtrl &) = delete;

    // Starts the automatic or the single test. 0, and nothing started, while
    // an earlier worker has not ended yet; otherwise the run's number.
    unsigned startTest(bool auto_mode, const DeviceSetValues &values);
    // Asks the test to stop; true once the worker has cleared its run flag,
    // false when `wait_s` passed first.
    bool stopTest(double wait_s = kStopTestWait);
    // Starts function 1, 2 or 3; 0 as for startTest, or for another number.
    unsigned startFun(int fun, const DeviceSetValues &values);

    bool isRunning() const { return run_flag.load(); }
    // A worker thread exists and has not ended.
    bool isWorkerAlive() const { return !worker_done.load(); }
    // Stops whatever runs and waits for the worker to end. Bounded: every
    // wait of the sequence looks at the stop flag.
    void shutdown();

    // The export, for any caller.
    static std::optional<config_block::Bytes> getTestToolConfig(const DeviceSetValues &values);
    static config_block::Bytes encodeDatas(const config_block::Bytes &plain) {
        return config_block::encodeDatas(plain);
    }
    static bool dealOutputTextExe(const std::string &tool_path, const std::string &out_path,
                                  const DeviceSetValues &values);
    // Where the unconfigured tool lives.
    static std::string toolImagePath();

private:
    struct Run {
        QString text;
        QColor color;
        bool bold = true;
    };
    enum class Reconnect { Failed, NotVerified, Verified };
    enum class Verify { Skipped, Passed, Failed };
    struct Criteria {
        int vid = 0;
        int pid = 0;
        std::string manufacturer;
        std::string product;
    };

    unsigned launch(unsigned run_mode, const DeviceSetValues &values, bool sets_run_flag);
    void work(unsigned run, int mode);
    void runSingleTest(unsigned run);
    void runAutoTest(unsigned run);
    void runFunction(unsigned run, int fun);

    // Log line forms.
    void title(const char *key);
    void param(const std::vector<Run> &runs);
    void result(bool ok);
    void stopLine();
    Run label(const char *key) const;
    void targetLine();

    bool stopRequested() const { return stop_flag.load(); }
    // False when a stop came first; writes the stop line when `show`.
    bool waitStopAware(double seconds, bool show);

    std::optional<std::string> findOpenSilent();
    void deviceInfo(bool shown, bool full);
    bool findStep();
    bool identityWrites();
    Reconnect restartAndReconnect(const Criteria &criteria, bool in_test);
    Verify verification();
    bool carrierTest();
    bool testOneDevice();
    void report(unsigned run, int result);

    DeviceTestHost &host;
    HidDeviceControl dev;
    KorvaneUsbControl exec;
    DeviceSetValues v;  // the running worker's values; written only before it starts

    std::atomic<bool> run_flag{false};
    std::atomic<bool> stop_flag{false};
    std::atomic<bool> worker_done{true};
    std::thread worker;
    unsigned last_run = 0;  // window thread only

    const QColor label_color{100, 100, 100};
    const QColor title_color{0, 0, 0};
};
