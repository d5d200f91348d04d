/*
 * Runs device commands over a shared ReportPort. Each public method builds a packet with Command,
 * sends it, reads the answer and accepts or refuses it with a Command check function. runRetry
 * repeats refused answers up to RETRY_TIMES times, while runSingle tries once; both go through
 * send_and_read. The settled flag ties exchanges together: it is set only when a check accepts an
 * answer and cleared before every new exchange, so the next exchange first drains stale reports
 * unless the last one ended cleanly. Firmware upgrade adds two-step commands (runWithResult) and a
 * streamed transfer with per-buffer acknowledgements (dfuTransfer).
 */
#include "korvane_usb_ctrl.h"

#include <chrono>

namespace {

// Both ends are inclusive. The int64_t parameters let emiCheckVersion compare a build number up to
// 0xFFFFFFFF without narrowing.
bool inRange(int64_t v, int64_t lo, int64_t hi) {
    return v >= lo && v <= hi;
}
// 2402 and 2480 are accepted and 2401 is refused. The hop test also requires its minimum not to
// exceed its maximum.
bool validFreq(int f) {
    return inRange(f, 2402, 2480);
}
// The range is -45 to 7 inclusive, so negative powers are valid input.
bool validPower(int p) {
    return inRange(p, -45, 7);
}
// Only the two values 0 and 1 pass.
bool validPhy(int p) {
    return inRange(p, 0, 1);
}

// Identity strings: 1 to 15 characters, each of which fits the one code byte
// the string descriptor gives it.
bool validDescText(const std::string &text) {
    // A text that textCodes cannot convert (nullopt) is refused, just like an empty or over-long
    // result.
    auto codes = Command::textCodes(text);
    if (!codes || codes->empty() || codes->size() > 15)
        return false;
    for (uint32_t c : *codes)
        if (c > 255)
            return false;
    return true;
}

template <typename F>
void callQuietly(const F &f, const Bytes &b) {
    // An empty observer is skipped, because calling an empty std::function would throw
    // std::bad_function_call.
    if (!f)
        return;
    try {
        f(b);
    } catch (...) {
        // an observer's failure must not change the command's outcome
    }
}

}  // namespace

// A null port is allowed: send then returns false and read returns empty, so every command fails
// without touching a device.
KorvaneUsbControl::KorvaneUsbControl(std::shared_ptr<ReportPort> p, Observer s, Observer r)
    : port(std::move(p)), send_meg(std::move(s)), read_meg(std::move(r)) {}

// ------------------------------------------------------------- primitives

bool KorvaneUsbControl::send(const Bytes &packet) {
    // The observer sees the packet before the send, even when there is no port or the send fails.
    callQuietly(send_meg, packet);
    return port && port->sendReport(packet);
}

// The answer is cut to len and shown to the read observer only when at least len bytes arrived. A
// shorter answer, or any answer when len is 0 or less, is returned as read and not observed. For
// example, with len 64 a 65-byte report becomes 64 bytes, while a 10-byte one stays 10 bytes.
Bytes KorvaneUsbControl::read(int wait, int len) {
    if (!port)
        return {};
    // A time-out or read failure from the port becomes an empty answer, which every caller treats
    // as failure.
    Bytes answer = port->readReport(wait).value_or(Bytes{});
    if (len > 0 && answer.size() >= static_cast<size_t>(len)) {
        answer.resize(len);
        callQuietly(read_meg, answer);
    }
    return answer;
}

// After an exchange that ended with its own accepted answer nothing is owed;
// after anything else (a time-out, a refused answer, a transfer between) a
// late or extra report may be waiting, and it is discarded first.
Bytes KorvaneUsbControl::send_and_read(const Bytes &packet, int wait, int len) {
    if (port && !settled)
        drainLeftovers(*port);
    // Settled is cleared before sending, so an exchange that fails at any later step makes the
    // next one drain.
    settled = false;
    // No read is attempted after a failed send, so the caller gets an empty answer straight away.
    if (!send(packet))
        return {};
    return read(wait, len);
}

// Spins on steady_clock instead of sleeping, so the calling thread stays busy for the whole span.
// Zero or a negative value returns at once.
void KorvaneUsbControl::wait_ms(int ms) {
    if (ms <= 0)
        return;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
    }
}

// The return type comes from the check function, so {} is nullopt or false. Only answers the check
// refuses are retried. An empty answer (no port, failed send, time-out) ends the loop at once,
// because trying again would only wait out another time-out.
template <typename Check>
auto KorvaneUsbControl::runRetry(const CmdPacket &c, int wait, Check check)
    -> decltype(check(Bytes{})) {
    for (int attempt = 0; attempt < RETRY_TIMES; ++attempt) {
        const Bytes answer = send_and_read(c.packet, wait, c.reply_len);
        if (answer.empty())
            return {};
        auto verdict = check(answer);
        if (verdict) {
            // Marks the exchange as closed by its own accepted answer, so the next send_and_read
            // skips draining.
            settled = true;
            return verdict;
        }
    }
    return {};
}

template <typename Check>
auto KorvaneUsbControl::runSingle(const CmdPacket &c, int wait, Check check)
    -> decltype(check(Bytes{})) {
    // Tries exactly once. Settled ends up mirroring the verdict, so a refused answer makes the
    // next exchange drain.
    const Bytes answer = send_and_read(c.packet, wait, c.reply_len);
    if (answer.empty())
        return {};
    auto verdict = check(answer);
    settled = bool(verdict);
    return verdict;
}

// A two-step exchange: the echo is read with the normal command wait and checked here, then the
// result is read with the caller's time-out. The result is returned unchecked for the caller to
// judge, and settled stays false, so the following exchange drains.
Bytes KorvaneUsbControl::runWithResult(const DualCmdPacket &c, int timeout_ms,
                                       const std::function<bool(const Bytes &)> &check_echo) {
    const Bytes echo = send_and_read(c.packet, replywait::kCommand, c.reply_len);
    if (echo.empty() || !check_echo(echo))
        return {};
    return read(timeout_ms, c.result_len);
}

// --------------------------------------------------------- identification

std::optional<bool> KorvaneUsbControl::checkConnect() {
    // With optional<bool>, any parsed answer counts as accepted and ends the retries, even one
    // that holds false. Only a nullopt from the check is retried.
    return runRetry(Command::getConnectCmd(), replywait::kCommand, Command::checkConnectRpt);
}

std::optional<ChipType> KorvaneUsbControl::getChipDevice() {
    return runRetry(Command::getGetChipDeviceTypeCmd(), replywait::kCommand,
                    Command::checkGetChipDeviceTypeRpt);
}

std::optional<FirmwareVersion> KorvaneUsbControl::getVersion(int area) {
    // An answer for the other area is a stale one.
    return runRetry(Command::getGetVersionCmd(area), replywait::kCommand,
                    [area](const Bytes &r) -> std::optional<FirmwareVersion> {
                        auto v = Command::checkGetVersionRpt(r);
                        if (v && v->area != area)
                            return std::nullopt;
                        return v;
                    });
}

std::optional<std::string> KorvaneUsbControl::getVersionText(int area) {
    // A failed or mismatched version read comes back as nullopt, and no text is built.
    auto v = getVersion(area);
    if (!v)
        return std::nullopt;
    return v->text();
}

// --------------------------------------------- identity, control, port modes

bool KorvaneUsbControl::setExtensionEP1(bool enable) {
    // The device echoes the state it applied. An echo of the other state is refused and retried,
    // not taken as success.
    const int state = enable ? 1 : 0;
    return runRetry(Command::getSetExtensionEP1Cmd(state), replywait::kCommand,
                    [state](const Bytes &r) {
                        auto echo = Command::checkSetExtensionEP1Rpt(r);
                        return echo && *echo == state;
                    });
}

bool KorvaneUsbControl::setUsbVid(int vid) {
    // An out-of-range id returns false before anything is sent, so settled and the port are left
    // as they were. The same holds for every early return below.
    if (!inRange(vid, 0, 0xFFFF))
        return false;
    return runRetry(Command::getSetUsbVidCmd(vid), replywait::kCommand, Command::checkSetUsbVidRpt);
}

bool KorvaneUsbControl::setUsbPid(int pid) {
    if (!inRange(pid, 0, 0xFFFF))
        return false;
    return runRetry(Command::getSetUsbPidCmd(pid), replywait::kCommand, Command::checkSetUsbPidRpt);
}

bool KorvaneUsbControl::setUsbProductDesc(const std::string &text) {
    // The text check runs before sending, so a bad text never reaches the device.
    if (!validDescText(text))
        return false;
    return runRetry(Command::getSetUsbDesc2Cmd(text), replywait::kCommand,
                    Command::checkSetUsbDesc2Rpt);
}

bool KorvaneUsbControl::setUsbManufacturerDesc(const std::string &text) {
    if (!validDescText(text))
        return false;
    return runRetry(Command::getSetUsbDesc1Cmd(text), replywait::kCommand,
                    Command::checkSetUsbDesc1Rpt);
}

std::optional<Bytes> KorvaneUsbControl::usbGet(int attribute) {
    if (!inRange(attribute, 0, 255))
        return std::nullopt;
    // This is a single attempt, so a refused answer is not retried.
    return runSingle(Command::getGetUsbCmd(attribute, {}, 62), replywait::kCommand,
                     [](const Bytes &r) { return Command::checkUsbGetRpt(r); });
}

bool KorvaneUsbControl::setUsbControl(int sub_cmd) {
    // The sub-command is checked by Command before sending. An unknown one returns false with
    // nothing sent.
    if (!Command::checkSetUsbControlCmdByte(sub_cmd))
        return false;
    return runSingle(Command::getSetUsbControlCmd(sub_cmd), replywait::kCommand,
                     [sub_cmd](const Bytes &r) {
                         auto echo = Command::checkSetUsbControlRpt(r);
                         return echo && *echo == sub_cmd;
                     });
}

bool KorvaneUsbControl::setUsbKorVendor(bool enable) {
    const int state = enable ? 1 : 0;
    // The echoed state must equal the requested one for success.
    return runSingle(Command::getUsbKorVendorCmd(state), replywait::kCommand,
                     [state](const Bytes &r) {
                         auto echo = Command::checkUsbKorVendorRpt(r);
                         return echo && *echo == state;
                     });
}

// ------------------------------------------------------------ configuration

bool KorvaneUsbControl::setUsbKeysFun(const std::vector<Bytes> &keys_fun, int timeout,
                                      int dev_mode) {
    // The caller's timeout is used as the reply wait for each attempt, not as a total across all
    // retries.
    return runRetry(
        Command::getSetMouseKeyCmd(keys_fun, dev_mode), timeout,
        [dev_mode](const Bytes &r) { return Command::checkSetMouseKeyRpt(r, dev_mode); });
}

std::optional<DpiEnableAndSel> KorvaneUsbControl::getUsbDpiSelAndEnable(int timeout, int dev_mode) {
    return runRetry(
        Command::getUsbDpiEnableAndSelCmd(dev_mode), timeout,
        [dev_mode](const Bytes &r) { return Command::checkUsbDpiEnableAndSelRpt(r, dev_mode); });
}

std::optional<int> KorvaneUsbControl::getUsbNumberDpi(int num, int timeout, int dev_mode) {
    // Entries 1 to 6 are the only ones accepted. Any other value returns nullopt without sending.
    if (!inRange(num, 1, 6))
        return std::nullopt;
    return runRetry(Command::getUsbNumberDpiCmd(num, dev_mode), timeout,
                    [num, dev_mode](const Bytes &r) {
                        return Command::checkUsbNumberDpiRpt(num, r, dev_mode);
                    });
}

bool KorvaneUsbControl::setUsbDpiEnableAndSel(int sel_idx, const std::vector<bool> &enables,
                                              int timeout, int dev_mode) {
    return runRetry(
        Command::getSetUsbDpiEnableAndSelCmd(sel_idx, enables, dev_mode), timeout,
        [dev_mode](const Bytes &r) { return Command::checkSetUsbDpiEnableAndSelRpt(r, dev_mode); });
}

bool KorvaneUsbControl::setUsbNumberDpi(int num, int dpi_value, int timeout, int dev_mode) {
    return runRetry(Command::getSetUsbNumberDpiCmd(num, dpi_value, dev_mode), timeout,
                    [num, dev_mode](const Bytes &r) {
                        return Command::checkSetUsbNumberDpiRpt(num, r, dev_mode);
                    });
}

std::optional<int> KorvaneUsbControl::getUsbReportRate(int timeout, int dev_mode) {
    return runRetry(Command::getUsbReportRateCmd(dev_mode), timeout, [dev_mode](const Bytes &r) {
        return Command::checkUsbReportRateRpt(r, dev_mode);
    });
}

bool KorvaneUsbControl::setUsbReportRate(int rate, int timeout, int dev_mode) {
    return runRetry(
        Command::getSetUsbReportRateCmd(rate, dev_mode), timeout,
        [dev_mode](const Bytes &r) { return Command::checkSetUsbReportRateRpt(r, dev_mode); });
}

std::optional<int> KorvaneUsbControl::getUsbSleepConfig(int timeout, int dev_mode) {
    return runRetry(Command::getUsbSleepConfigCmd(dev_mode), timeout, [dev_mode](const Bytes &r) {
        return Command::checkUsbSleepConfigRpt(r, dev_mode);
    });
}

bool KorvaneUsbControl::setUsbSleepConfig(int sleep_min, int timeout, int dev_mode) {
    return runRetry(
        Command::getSetUsbSleepConfigCmd(sleep_min, dev_mode), timeout,
        [dev_mode](const Bytes &r) { return Command::checkSetUsbSleepConfigRpt(r, dev_mode); });
}

std::optional<int> KorvaneUsbControl::getUsbDebounceConfig(int timeout, int dev_mode) {
    return runRetry(
        Command::getUsbDebounceConfigCmd(dev_mode), timeout,
        [dev_mode](const Bytes &r) { return Command::checkUsbDebounceConfigRpt(r, dev_mode); });
}

bool KorvaneUsbControl::setUsbDebounceConfig(int debounce_ms, int timeout, int dev_mode) {
    return runRetry(
        Command::getSetUsbDebounceConfigCmd(debounce_ms, dev_mode), timeout,
        [dev_mode](const Bytes &r) { return Command::checkSetUsbDebounceConfigRpt(r, dev_mode); });
}

std::optional<SensorConfig> KorvaneUsbControl::getUsbSensorConfig(int timeout, int dev_mode) {
    return runRetry(Command::getUsbSensorConfigCmd(dev_mode), timeout, [dev_mode](const Bytes &r) {
        return Command::checkUsbSensorConfigRpt(r, dev_mode);
    });
}

bool KorvaneUsbControl::setUsbSensorConfig(double high_val, bool move_state, bool line_state,
                                           bool ripple_state, int timeout, int dev_mode) {
    return runRetry(
        Command::getSetUsbSensorConfigCmd(high_val, move_state, line_state, ripple_state, dev_mode),
        timeout,
        [dev_mode](const Bytes &r) { return Command::checkSetUsbSensorConfigRpt(r, dev_mode); });
}

std::optional<int> KorvaneUsbControl::getUsbBattery(int timeout, int dev_mode) {
    return runRetry(Command::getUsbBatteryCmd(dev_mode), timeout, [dev_mode](const Bytes &r) {
        return Command::checkUsbBatteryRpt(r, dev_mode);
    });
}

bool KorvaneUsbControl::setUsbMacros(const std::vector<MacroGroup> &macros, int timeout,
                                     int dev_mode) {
    // The groups' actions are flattened into one list. Later steps address actions by their place
    // in this list, and groups by their place in macros.
    std::vector<Bytes> all;
    for (const auto &g : macros)
        all.insert(all.end(), g.actions.begin(), g.actions.end());

    // A block that does not fit one report would be cut on the wire and the
    // device would store broken actions; refuse before anything is sent.
    std::vector<std::vector<Bytes>> blocks;
    // Blocks take ten actions each. For example, 23 actions give blocks starting at 0, 10 and 20,
    // holding 10, 10 and 3 actions.
    for (size_t first = 0; first < all.size(); first += 10) {
        std::vector<Bytes> block(all.begin() + first,
                                 all.begin() + std::min(all.size(), first + 10));
        size_t len = 3;  // attribute and block number
        for (const auto &a : block)
            len += a.size();
        // Every block is measured before the first packet goes out, so an oversized block refuses
        // the whole set with nothing sent.
        if (len > static_cast<size_t>(Command::CMD_DATA_MAX_LEN))
            return false;
        blocks.push_back(std::move(block));
    }

    // The device is told the group and action totals first, then each group's settings, then the
    // action blocks. With no macros, only this header (0 groups, 0 actions) is sent, and its
    // acceptance alone gives true.
    if (!runRetry(Command::getSetUsbMacroAll(static_cast<int>(macros.size()),
                                             static_cast<int>(all.size()), dev_mode),
                  timeout, [dev_mode](const Bytes &r) {
                      return Command::checkSetUsbMacroAllRpt(r, dev_mode);
                  }))
        return false;
    for (size_t i = 0; i < macros.size(); ++i) {
        const auto &g = macros[i];
        const int idx = static_cast<int>(i);
        // A refused step returns false at once. The steps already accepted are not undone.
        if (!runRetry(Command::getSetUsbMacroInfoCmd(idx, static_cast<int>(g.actions.size()),
                                                     g.ignore_delay, g.play_mode, g.cycle_times,
                                                     dev_mode),
                      timeout, [idx, dev_mode](const Bytes &r) {
                          return Command::checkSetUsbMacroInfoRpt(idx, r, dev_mode);
                      }))
            return false;
    }
    for (size_t b = 0; b < blocks.size(); ++b) {
        // Each block is sent with the list index of its first action. For example, the third block
        // (b 2) starts at 20.
        const int first = static_cast<int>(b * 10);
        if (!runRetry(Command::getSetUsbMacroActionTransCmd(first, blocks[b], dev_mode), timeout,
                      [first, dev_mode](const Bytes &r) {
                          return Command::checkSetUsbMacroActionTransRpt(first, r, dev_mode);
                      }))
            return false;
    }
    return true;
}

std::optional<uint32_t> KorvaneUsbControl::getUsbConfigAreaCrc32(int area, int timeout,
                                                                 int dev_mode) {
    return runRetry(Command::getGetUsbCrc32Cmd(area, dev_mode), timeout,
                    [area, dev_mode](const Bytes &r) {
                        return Command::checkGetUsbCrc32Rpt(area, r, dev_mode);
                    });
}

bool KorvaneUsbControl::setUsbSaveConfig(int area, int timeout, int dev_mode) {
    return runRetry(Command::getSetUsbSaveConfigCmd(area, dev_mode), timeout,
                    [area, dev_mode](const Bytes &r) {
                        return Command::checkSetUsbSaveConfigRpt(area, r, dev_mode);
                    });
}

bool KorvaneUsbControl::setUsbDefaultConfig(int area, int timeout, int dev_mode) {
    return runRetry(Command::getSetUsbDefaultConfigCmd(area, dev_mode), timeout,
                    [area, dev_mode](const Bytes &r) {
                        return Command::checkSetUsbDefaultConfigRpt(area, r, dev_mode);
                    });
}

// These helpers parse a report the caller already holds. They send nothing and leave settled
// unchanged.
std::optional<DpiEnableAndSel> KorvaneUsbControl::checkUsbDpiSelAndEnableReport(
    const Bytes &report) const {
    return Command::checkUsbReportDpiSelAndEnable(report);
}

std::optional<int> KorvaneUsbControl::checkUsbReportReportRate(const Bytes &report) const {
    return Command::checkUsbReportRate(report);
}

std::optional<int> KorvaneUsbControl::checkAndGetBattery(const Bytes &report, int dev_mode) const {
    return Command::checkUsbBatteryRpt(report, dev_mode);
}

// ---------------------------------------------------------- RF and EMI tests

std::optional<Bytes> KorvaneUsbControl::setEmiBlueCmd(const Bytes &data, int reply_len) {
    // The caller chooses the reply length here, because the packet is wrapped in a CmdPacket on
    // the spot instead of coming from Command.
    return runSingle(CmdPacket{Command::getEmiBlueCmd(data), reply_len}, replywait::kCommand,
                     Command::checkAndGetEmiBlueRpt);
}

std::optional<Emi24gStartStop> KorvaneUsbControl::set24gStartOrStopTest(bool on) {
    const int sw = on ? 1 : 0;
    return runSingle(Command::get24gStartOrStopTestCmd(sw), replywait::kCommand,
                     [sw](const Bytes &r) -> std::optional<Emi24gStartStop> {
                         auto v = Command::checkAndGet24gStartOrStopTestRpt(r);
                         // An echo for the other switch state is refused, so the test is not
                         // reported as started or stopped when it was not.
                         if (!v || v->sw != sw)
                             return std::nullopt;
                         return v;
                     });
}

bool KorvaneUsbControl::set24gCarrierTest(int freq, int power) {
    if (!validFreq(freq) || !validPower(power))
        return false;
    // The echo must repeat both the frequency and the power for the call to succeed.
    return runSingle(Command::get24gCarrierCmd(freq, power), replywait::kCommand,
                     [=](const Bytes &r) {
                         auto v = Command::check24gCarrierRpt(r);
                         return v && v->freq == freq && v->power == power;
                     });
}

bool KorvaneUsbControl::set24gHopTest(int min_freq, int max_freq, int power, int phy, int hop_time,
                                      int pack_num) {
    // Equal minimum and maximum frequencies are allowed. The hop time must be 0 to 10 and the
    // packet count 0 to 65535.
    if (!validFreq(min_freq) || !validFreq(max_freq) || min_freq > max_freq || !validPower(power) ||
        !validPhy(phy) || !inRange(hop_time, 0, 10) || !inRange(pack_num, 0, 65535))
        return false;
    // Every echoed field must match what was sent, or the call returns false.
    return runSingle(Command::get24gHopCmd(min_freq, max_freq, power, phy, hop_time, pack_num),
                     replywait::kCommand, [=](const Bytes &r) {
                         auto v = Command::check24gHopRpt(r);
                         return v && v->min_freq == min_freq && v->max_freq == max_freq &&
                                v->power == power && v->phy == phy && v->hop_time == hop_time &&
                                v->pack_num == pack_num;
                     });
}

bool KorvaneUsbControl::set24gRxTest(int freq, int phy) {
    if (!validFreq(freq) || !validPhy(phy))
        return false;
    // The echoed frequency and phy must both match.
    return runSingle(Command::get24gRxCmd(freq, phy), replywait::kCommand, [=](const Bytes &r) {
        auto v = Command::check24gRxRpt(r);
        return v && v->freq == freq && v->phy == phy;
    });
}

bool KorvaneUsbControl::set24gTxTest(int freq, int power, int phy, int pack_num) {
    if (!validFreq(freq) || !validPower(power) || !validPhy(phy) || !inRange(pack_num, 0, 65535))
        return false;
    // All four echoed values must match the request.
    return runSingle(Command::get24gTxCmd(freq, power, phy, pack_num), replywait::kCommand,
                     [=](const Bytes &r) {
                         auto v = Command::check24gTxRpt(r);
                         return v && v->freq == freq && v->power == power && v->phy == phy &&
                                v->pack_num == pack_num;
                     });
}

std::optional<MacAddress> KorvaneUsbControl::getOwnMacAddr() {
    // A single attempt: a refused or missing answer gives nullopt.
    return runSingle(Command::getGetOwnMacCmd(), replywait::kCommand,
                     Command::checkAndGetOwnMacRpt);
}

std::optional<MacAddress> KorvaneUsbControl::getPairMacAddr() {
    return runSingle(Command::getGetPairMacCmd(), replywait::kCommand,
                     Command::checkAndGetPairMacRpt);
}

bool KorvaneUsbControl::emiCheckVersion(int64_t major, int64_t minor, int64_t revision,
                                        int64_t build_num) {
    // The ranges are checked first, so the narrowing casts that follow keep every value intact.
    // For example, a build number of 0xFFFFFFFF still fits uint32_t.
    if (!inRange(major, 0, 255) || !inRange(minor, 0, 255) || !inRange(revision, 0, 65535) ||
        !inRange(build_num, 0, 0xFFFFFFFFLL))
        return false;
    return runSingle(Command::getEmiCheckVersionCmd(
                         static_cast<int>(major), static_cast<int>(minor),
                         static_cast<int>(revision), static_cast<uint32_t>(build_num)),
                     replywait::kCommand, Command::checkAndGetEmiCheckVersionRpt);
}

std::optional<Bytes> KorvaneUsbControl::rfVendor(const Bytes &data, int reply_len) {
    return runSingle(CmdPacket{Command::getRfVendorCmd(data), reply_len}, replywait::kCommand,
                     Command::checkAndGetRfVendorRpt);
}

bool KorvaneUsbControl::rfSet(int attribute, const Bytes &data, int reply_len, int timeout) {
    // The caller's timeout is the reply wait for this single attempt.
    return runSingle(Command::getSetRfCmd(attribute, data, reply_len), timeout,
                     [attribute](const Bytes &r) { return Command::checkSetRfRpt(attribute, r); });
}

std::optional<Bytes> KorvaneUsbControl::rfGet(int attribute, const Bytes &data) {
    return runSingle(Command::getGetRfCmd(attribute, data, 62), replywait::kCommand,
                     [attribute](const Bytes &r) {
                         // The answer is matched against the attribute as a single byte.
                         return Command::checkRfGetRpt(r, Bytes{static_cast<uint8_t>(attribute)});
                     });
}

bool KorvaneUsbControl::rfControl(bool enable) {
    // Any answer the check can parse counts as accepted. The value it carries is not compared with
    // the requested state.
    return runRetry(Command::getRfControlCmd({static_cast<uint8_t>(enable ? 1 : 0)}),
                    replywait::kCommand,
                    [](const Bytes &r) { return Command::checkAndGetRfControlRpt(r).has_value(); });
}

std::optional<Bytes> KorvaneUsbControl::configVendor(const Bytes &data) {
    return runSingle(Command::getConfigVendorCmd(data), replywait::kCommand,
                     Command::checkAndGetConfigVendorRpt);
}

// ---------------------------------------------------------- firmware upgrade

std::optional<int> KorvaneUsbControl::checkProgramVersion(int64_t addr, int64_t size, int64_t crc32,
                                                          const std::array<int64_t, 4> &version) {
    // An empty packet means Command refused the arguments, so nothing is sent and nullopt is
    // returned.
    const CmdPacket c = Command::getCheckVersionCmd(addr, size, crc32, version);
    if (c.packet.empty())
        return std::nullopt;
    return runSingle(c, replywait::kCommand, Command::checkCheckVersionRpt);
}

bool KorvaneUsbControl::startDfu(int timeout_ms) {
    // The echo must pass checkStartDfuRpt, and the result read after it must pass
    // checkStartDfuRet.
    const Bytes result =
        runWithResult(Command::getStartDfuCmd(), timeout_ms, Command::checkStartDfuRpt);
    return !result.empty() && Command::checkStartDfuRet(result);
}

DfuFinishResult KorvaneUsbControl::setDfuFinish(int timeout_ms) {
    const Bytes result =
        runWithResult(Command::getSetDfuFinishCmd(), timeout_ms, Command::checkDfuFinishRpt);
    // With no result, the call reports failure with a zero value.
    if (result.empty())
        return {false, 0};
    return Command::checkDfuFinishRet(result);
}

bool KorvaneUsbControl::dfuTransfer(const Bytes &image, int buffer_size, int trans_wait_ms,
                                    const Progress &progress) {
    if (image.empty() || buffer_size <= 0)
        return false;
    const size_t size = image.size();
    const size_t bufsize = static_cast<size_t>(buffer_size);
    // The acknowledgement wait grows with the buffer: buffer_size 1024 gives 4096 unless kCommand
    // is larger.
    const int ack_wait = std::max(replywait::kCommand, buffer_size * 4);
    const auto report = [&](size_t sent) {
        if (!progress)
            return;
        try {
            progress(size, sent);
        } catch (...) {
            // progress display is optional to the transfer
        }
    };
    size_t sent = 0;
    size_t buffers = 0;
    report(0);
    // Pieces go out with send alone, not send_and_read, so no draining happens between them. An
    // acknowledgement is read only when a buffer boundary is crossed or the image ends; otherwise
    // the loop pauses trans_wait_ms before the next piece.
    while (sent < size) {
        // Command decides how much of the rest fits one packet and reports it in data_len. A
        // nullopt stops the transfer.
        auto piece = Command::getDfuTranCmd(image.data() + sent, size - sent);
        if (!piece)
            return false;
        if (!send(piece->packet))
            return false;
        sent += static_cast<size_t>(piece->data_len);
        const size_t full = sent / bufsize;
        if (full > buffers || sent == size) {
            // A last buffer that is only partly filled is acknowledged too.
            buffers = (sent == size && full == buffers) ? buffers + 1 : full;
            report(sent);
            const Bytes ack = read(ack_wait, piece->reply_len);
            auto number = Command::checkDfuTranRpt(ack);
            // A missing acknowledgement, or one numbered other than the last counted buffer, ends
            // the transfer with false.
            if (!number || static_cast<size_t>(*number) != buffers - 1)
                return false;
        } else {
            wait_ms(trans_wait_ms);
        }
    }
    return true;
}

bool KorvaneUsbControl::setDfuEnd(bool restart) {
    // The command byte is 0 when restart is true and 1 when it is false.
    return runSingle(Command::getDfuEndCmd(restart ? 0 : 1), replywait::kCommand,
                     Command::checkDfuEndRpt);
}

bool KorvaneUsbControl::setDfuForceUpgrade(bool force) {
    // The command byte is 0 when force is true and 1 when it is false. The CH32 variant below uses
    // the same mapping.
    return runSingle(Command::getSetDfuForceUpgradeCmd(force ? 0 : 1), replywait::kCommand,
                     Command::checkSetDfuForceUpgradeRpt);
}

bool KorvaneUsbControl::setDfuForceUpgradeCH32(bool force) {
    return runSingle(Command::getSetDfuForceUpgradeCH32Cmd(force ? 0 : 1), replywait::kCommand,
                     Command::checkSetDfuForceUpgradeCH32Rpt);
}
