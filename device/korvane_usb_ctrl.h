// KorvaneUsbControl: runs the vendor commands against a device. Checks the
// caller's arguments, builds the command, sends it, reads the answer with a
// time-out, cuts it to the command's reply length and checks it. A wrong
// answer (stale report, wrong echo or status) is answered by sending again,
// at most RETRY_TIMES in all; a time-out ends the operation at once.
// It does not know the HID layer: it runs over a report port, whose
// ownership it shares.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "korvane_usb_command.h"
#include "pro_mouse_driver.h"
#include "report_port.h"

struct MacroGroup {
    int ignore_delay = 0;
    int play_mode = 0;
    int cycle_times = 1;
    std::vector<Bytes> actions;  // each in the device's own action format
};

class KorvaneUsbControl {
public:
    static constexpr int RETRY_TIMES = 3;

    using Observer = std::function<void(const Bytes &)>;
    // (image size, bytes sent so far)
    using Progress = std::function<void(size_t, size_t)>;

    explicit KorvaneUsbControl(std::shared_ptr<ReportPort> port, Observer send_meg = {},
                               Observer read_meg = {});

    void setSendMegCallback(Observer f) { send_meg = std::move(f); }
    void setReadMegCallback(Observer f) { read_meg = std::move(f); }

    // identification
    std::optional<bool> checkConnect();  // the KRV310 boot-mode flag
    std::optional<ChipType> getChipDevice();
    std::optional<FirmwareVersion> getVersion(int area);
    std::optional<std::string> getVersionText(int area);

    // identity, control, port modes
    bool setExtensionEP1(bool enable);
    bool setUsbVid(int vid);
    bool setUsbPid(int pid);
    bool setUsbProductDesc(const std::string &text);
    bool setUsbManufacturerDesc(const std::string &text);
    std::optional<Bytes> usbGet(int attribute);
    bool setUsbControl(int sub_cmd);
    bool setUsbKorVendor(bool enable);

    // configuration (dev_mode 0 = the device, 1 = a dongle forwarding to its mouse)
    bool setUsbKeysFun(const std::vector<Bytes> &keys_fun, int timeout = replywait::kOperation,
                       int dev_mode = 0);
    std::optional<DpiEnableAndSel> getUsbDpiSelAndEnable(int timeout = replywait::kOperation,
                                                         int dev_mode = 0);
    std::optional<int> getUsbNumberDpi(int num, int timeout = replywait::kOperation,
                                       int dev_mode = 0);
    bool setUsbDpiEnableAndSel(int sel_idx, const std::vector<bool> &enables,
                               int timeout = replywait::kOperation, int dev_mode = 0);
    bool setUsbNumberDpi(int num, int dpi_value, int timeout = replywait::kOperation,
                         int dev_mode = 0);
    std::optional<int> getUsbReportRate(int timeout = replywait::kOperation, int dev_mode = 0);
    bool setUsbReportRate(int rate, int timeout = replywait::kOperation, int dev_mode = 0);
    std::optional<int> getUsbSleepConfig(int timeout = replywait::kOperation, int dev_mode = 0);
    bool setUsbSleepConfig(int sleep_min, int timeout = replywait::kOperation, int dev_mode = 0);
    std::optional<int> getUsbDebounceConfig(int timeout = replywait::kOperation, int dev_mode = 0);
    bool setUsbDebounceConfig(int debounce_ms, int timeout = replywait::kOperation,
                              int dev_mode = 0);
    std::optional<SensorConfig> getUsbSensorConfig(int timeout = replywait::kOperation,
                                                   int dev_mode = 0);
    bool setUsbSensorConfig(double high_val, bool move_state, bool line_state, bool ripple_state,
                            int timeout = replywait::kOperation, int dev_mode = 0);
    std::optional<int> getUsbBattery(int timeout = replywait::kOperation, int dev_mode = 0);
    bool setUsbMacros(const std::vector<MacroGroup> &macros, int timeout = replywait::kOperation,
                      int dev_mode = 0);
    std::optional<uint32_t> getUsbConfigAreaCrc32(int area, int timeout = replywait::kOperation,
                                                  int dev_mode = 0);
    bool setUsbSaveConfig(int area, int timeout = replywait::kOperation, int dev_mode = 0);
    bool setUsbDefaultConfig(int area, int timeout = replywait::kOperation, int dev_mode = 0);

    // reports the caller already holds
    std::optional<DpiEnableAndSel> checkUsbDpiSelAndEnableReport(const Bytes &report) const;
    std::optional<int> checkUsbReportReportRate(const Bytes &report) const;
    std::optional<int> checkAndGetBattery(const Bytes &report, int dev_mode = 0) const;

    // RF and EMI tests
    std::optional<Bytes> setEmiBlueCmd(const Bytes &data, int reply_len = 64);
    std::optional<Emi24gStartStop> set24gStartOrStopTest(bool on);
    bool set24gCarrierTest(int freq, int power);
    bool set24gHopTest(int min_freq, int max_freq, int power, int phy, int hop_time, int pack_num);
    bool set24gRxTest(int freq, int phy);
    bool set24gTxTest(int freq, int power, int phy, int pack_num);
    std::optional<MacAddress> getOwnMacAddr();
    std::optional<MacAddress> getPairMacAddr();
    bool emiCheckVersion(int64_t major, int64_t minor, int64_t revision, int64_t build_num);
    std::optional<Bytes> rfVendor(const Bytes &data, int reply_len = 7);
    bool rfSet(int attribute, const Bytes &data = {}, int reply_len = 4,
               int timeout = replywait::kOperation);
    std::optional<Bytes> rfGet(int attribute, const Bytes &data = {});
    bool rfControl(bool enable);
    std::optional<Bytes> configVendor(const Bytes &data);

    // firmware upgrade
    std::optional<int> checkProgramVersion(int64_t addr, int64_t size, int64_t crc32,
                                           const std::array<int64_t, 4> &version);
    bool startDfu(int timeout_ms = replywait::kOperation);
    bool dfuTransfer(const Bytes &image, int buffer_size = 256, int trans_wait_ms = 0,
                     const Progress &progress = {});
    DfuFinishResult setDfuFinish(int timeout_ms = replywait::kOperation);
    bool setDfuEnd(bool restart = false);
    bool setDfuForceUpgrade(bool force);
    bool setDfuForceUpgradeCH32(bool force);

    Command cmd;
    ProMouseDriver pro_mouse;

private:
    bool send(const Bytes &packet);
    Bytes read(int wait_ms, int len);
    // Discards what earlier answers left behind, sends, reads one answer.
    Bytes send_and_read(const Bytes &packet, int wait_ms, int len);
    static void wait_ms(int ms);

    // Runs a command with retries: a wrong answer sends again, an empty one ends.
    template <typename Check>
    auto runRetry(const CmdPacket &c, int wait, Check check) -> decltype(check(Bytes{}));
    // Runs a command once: the checker's verdict on the first answer.
    template <typename Check>
    auto runSingle(const CmdPacket &c, int wait, Check check) -> decltype(check(Bytes{}));
    // Sends the command, confirms its echo, then reads the later result report.
    Bytes runWithResult(const DualCmdPacket &c, int timeout_ms,
                        const std::function<bool(const Bytes &)> &check_echo);

    const std::shared_ptr<ReportPort> port;
    bool settled = false;  // the last exchange ended with its own accepted answer
    Observer send_meg;
    Observer read_meg;
};
