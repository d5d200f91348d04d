// The test sequence of the tool: on its own thread it finds the device,
// reads what it is, writes the configured USB identity, restarts it, waits
// for it under the new identity and checks it, and starts the 2.4 GHz
// carrier; once, or device after device in the automatic mode, until the
// operator stops it. It reaches the window only through CTessaroView.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "tessaro_config.h"
#include "tessaro_device.h"
#include "tessaro_log.h"

namespace tessaro {

// Result states of the result text.
constexpr int RESULT_NONE = 0;
constexpr int RESULT_SUCCESS = 1;
constexpr int RESULT_FAILURE = 2;

// What the test thread asks of the window. WriteLog returns only once the
// entry was appended (or the window is gone).
class CTessaroView {
public:
    virtual ~CTessaroView() = default;
    virtual void WriteLog(const LogEntry &entry) = 0;
    virtual void ShowResult(int state) = 0;
    virtual void SetButtonCaption(bool running) = 0;
};

class CTessaroTest {
public:
    CTessaroTest(const TestToolConfig &config, CTessaroView &view);
    // Stops a running test and waits for its thread.
    ~CTessaroTest();
    CTessaroTest(const CTessaroTest &) = delete;
    CTessaroTest &operator=(const CTessaroTest &) = delete;

    // The button: asks a running test to stop, otherwise starts one (the
    // window empties its log first). Returns whether a test runs afterwards,
    // which decides the caption.
    bool OnButton();
    // Sets the stop request and waits until the test thread has ended.
    void StopAndWait();
    bool IsRunning() const { return running_.load(); }
    void RequestStop() { stop_.store(true); }
    // Tick count at the start of the current run (base of elapsed times).
    uint32_t RunStartTime() const { return run_start_.load(); }

    // Exposed for the tests of the sequence; the test thread alone calls
    // them while a test runs.
    CTessaroDevice &Device() { return device_; }
    void TestThreadProc();
    bool RunFindStep();
    bool ReadDeviceInfo();
    bool RunSetSequence();
    bool RestartAndVerify(uint16_t vid, uint16_t pid, const std::optional<std::string> &manu,
                          const std::optional<std::string> &product);
    bool RunCarrierTest();
    // Waits ms in 1-ms sleeps; true when the stop request ended it.
    bool WaitWithStop(int ms);

private:
    void RunSingle();
    void RunAutomatic();
    void StartRunLog();
    void Log(LogEntry entry) { view_.WriteLog(entry); }
    void Title(int message);
    void StepResult(bool ok);
    void StopLine();
    void Label(const std::string &text);
    void Value(const std::string &text, Rgb colour, bool ends_line);
    void TargetLine();
    void DeviceNameLine(const std::string &name);
    void IdLine(const char *label, uint16_t id, Rgb colour);
    void ProductLine(const std::string &text);
    void ManufacturerLine(const std::string &text);
    void MacLine(int message, const MacAddress &mac, Rgb colour);

    const TestToolConfig config_;
    CTessaroView &view_;
    CTessaroDevice device_;
    std::atomic<bool> running_{false};
    std::atomic<bool> stop_{false};
    std::atomic<uint32_t> run_start_{0};
    std::mutex thread_lock_;  // the thread object, between button and shutdown
    std::thread worker_;
};

}  // namespace tessaro
