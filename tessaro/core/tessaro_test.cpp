/*
 * Runs the test on its own worker thread and writes its progress as log entries to the view.
 * OnButton starts the thread or asks it to stop through stop_. The thread runs either one pass
 * (find, read info, set and verify, carrier) or the automatic loop that waits for devices and
 * tests each one. At the end the thread closes the device and resets running_ and the button
 * caption. Each log line is a Label with the level-2 arrow, followed by Values that continue it
 * until one ends the line.
 */
#include "tessaro_test.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "platform/local_time.h"
#include "platform/tick_count.h"
#include "tessaro_messages.h"

namespace tessaro {

namespace {

// Verification after a restart gives up once 10 s of polling have passed. POLL_WAIT_MS is the
// pause before each listing and after the post-restart pair-MAC query.
constexpr int RESTART_LIMIT_MS = 10000;
constexpr int POLL_WAIT_MS = 200;
constexpr int CARRIER_DRAIN_MS = 50;
// These are the pauses between rounds of the automatic loop: 100 ms normally, 200 ms right after a
// device has been identified.
constexpr int AUTO_WAIT_MS = 100;
constexpr int AUTO_FOUND_WAIT_MS = 200;
constexpr size_t kMaxSetText = 15;

// Prints "0x" and four upper-case hex digits: 0x1A2B prints "0x1A2B" and 10 prints "0x000A".
std::string hex4(uint16_t v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%.4X", unsigned(v));
    return buf;
}

std::string versionText(const char *area, const CVersionInfo &v) {
    char buf[80];
    // For area "App" with 1, 2, 3, 4 and crc 5 this prints "App: 01-02-0003-00000004(00000005)".
    std::snprintf(buf, sizeof buf, "%s: %.2X-%.2X-%.4X-%.8X(%.8X)", area, unsigned(v.major),
                  unsigned(v.minor), unsigned(v.revision), unsigned(v.build), unsigned(v.crc));
    return buf;
}

std::string localTimeText() {
    const std::time_t now = std::time(nullptr);
    // tm counts years from 1900 and months from 0, hence the +1900 and +1 below.
    const std::tm tm = platform::localTime(now);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.4d-%.2d-%.2d %.2d:%.2d:%.2d", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

bool textSendable(const std::string &text) {
    // Uses the same 1 to 15 byte limit as the device setters, so an out-of-range text fails its
    // step without any exchange.
    return !text.empty() && text.size() <= kMaxSetText;
}

}  // namespace

CTessaroTest::CTessaroTest(const TestToolConfig &config, CTessaroView &view)
    : config_(config), view_(view) {}

CTessaroTest::~CTessaroTest() {
    StopAndWait();
}

// Runs under thread_lock_, so a start cannot overlap StopAndWait. Pressed while running, it only
// raises stop_; the thread clears running_ itself once it sees the stop, so the return value is
// normally still true here.
bool CTessaroTest::OnButton() {
    std::lock_guard<std::mutex> g(thread_lock_);
    if (running_.load()) {
        stop_.store(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } else {
        // A thread that has ended still has to be joined before the next.
        if (worker_.joinable())
            worker_.join();
        // The flags are set before the thread exists, so the return value already reports it
        // running. If std::thread cannot start, running_ is put back.
        stop_.store(false);
        running_.store(true);
        try {
            worker_ = std::thread([this] { TestThreadProc(); });
        } catch (const std::system_error &) {
            running_.store(false);
        }
    }
    return running_.load();
}

void CTessaroTest::StopAndWait() {
    std::lock_guard<std::mutex> g(thread_lock_);
    // The join blocks until the thread reaches a wait point and finishes; an exchange in progress
    // first runs to its own timeout.
    stop_.store(true);
    if (worker_.joinable())
        worker_.join();
}

void CTessaroTest::TestThreadProc() {
    if (config_.auto_en != 0)
        RunAutomatic();
    else
        RunSingle();
    // Every mode ends here. The device is closed and its lock released, and stop_ is cleared so
    // the next start begins clean. running_ is cleared before the caption is reset.
    device_.CloseDevice();
    stop_.store(false);
    running_.store(false);
    view_.SetButtonCaption(false);
}

bool CTessaroTest::WaitWithStop(int ms) {
    // Sleeps in 1 ms steps and checks stop_ each time, so a stop is seen within about a
    // millisecond. True means stopped; an ms of 0 or less returns false at once.
    for (int i = 0; i < ms; ++i) {
        if (stop_.load())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// ------------------------------------------------------------------ log lines

void CTessaroTest::StartRunLog() {
    // run_start_ marks the start of the run; the entry clears the log and prints the local time as
    // a header line.
    run_start_.store(platform::tickCountMs());
    Log({localTimeText(), colour::LABEL, SIZE_HEADER, true, true, 0, false});
}

void CTessaroTest::Title(int message) {
    Log({GetMessageText(message), colour::BLACK, SIZE_TITLE, true, false, 0, false});
}

void CTessaroTest::StepResult(bool ok) {
    // Uses the level-2 arrow prefix with the elapsed flag set, and the line ends here.
    Log({GetMessageText(ok ? MSG_SUCCESS : MSG_FAILURE), ok ? colour::SUCCESS : colour::FAILURE,
         SIZE_DETAIL, true, false, 2, true});
}

void CTessaroTest::StopLine() {
    Log({GetMessageText(MSG_STOP), colour::FAILURE, SIZE_DETAIL, true, false, 2, false});
}

void CTessaroTest::Label(const std::string &text) {
    Log({text, colour::LABEL, SIZE_DETAIL, false, false, 2, false});
}

void CTessaroTest::Value(const std::string &text, Rgb colour, bool ends_line) {
    Log({text, colour, SIZE_DETAIL, ends_line, false, 0, false});
}

void CTessaroTest::TargetLine() {
    Label(GetMessageText(MSG_OBJECT_DEVICE) + ": ");
    Value("VID: ", colour::LABEL, false);
    Value(hex4(config_.vid), colour::ORANGE, false);
    Value(" PID: ", colour::LABEL, false);
    Value(hex4(config_.pid), colour::SKY, true);
}

void CTessaroTest::DeviceNameLine(const std::string &name) {
    Label(GetMessageText(MSG_DEVICE_NAME) + ": ");
    Value(name, colour::BLUE, true);
}

void CTessaroTest::IdLine(const char *label, uint16_t id, Rgb colour) {
    Label(label);
    Value(hex4(id), colour, true);
}

void CTessaroTest::ProductLine(const std::string &text) {
    Label(GetMessageText(MSG_PRODUCT_NAME) + ": ");
    Value(text, colour::BLUE, true);
}

void CTessaroTest::ManufacturerLine(const std::string &text) {
    Label(GetMessageText(MSG_MANUFACTURER_NAME) + ": ");
    Value(text, colour::VIOLET, true);
}

void CTessaroTest::MacLine(int message, const MacAddress &mac, Rgb colour) {
    Label(GetMessageText(message) + ":");
    std::string bytes;
    char buf[8];
    for (uint8_t b : mac) {
        // Each byte becomes a space and two hex digits, so 0A 1B 2C gives " 0A 1B 2C".
        std::snprintf(buf, sizeof buf, " %.2X", unsigned(b));
        bytes += buf;
    }
    Value(bytes, colour, true);
}

// ------------------------------------------------------------------- the steps

bool CTessaroTest::RunFindStep() {
    Title(MSG_FIND_DEVICE);
    TargetLine();
    const auto name = device_.FindAndOpenDevice(config_.vid, config_.pid);
    StepResult(name.has_value());
    if (!name)
        return false;
    DeviceNameLine(*name);
    // The read result is ignored: the find step passes once a device opens and connects, even if
    // the info queries fail part way.
    ReadDeviceInfo();
    return true;
}

bool CTessaroTest::ReadDeviceInfo() {
    // The queries run in order: type, controller and app versions (areas 0 and 1), own MAC, pair
    // MAC. The first failure ends the read, leaving the lines already logged and no failure line.
    const auto type = device_.GetChipDeviceType();
    if (!type)
        return false;
    Label(GetMessageText(MSG_DEVICE_TYPE) + ": ");
    Value(*type, colour::SUCCESS, true);

    const auto controller = device_.GetVersion(0);
    if (!controller)
        return false;
    const auto app = device_.GetVersion(1);
    if (!app)
        return false;
    Label(GetMessageText(MSG_DEVICE_VERSION) + ": ");
    Value(versionText("Controller", *controller), colour::SKY, false);
    Value(" - ", colour::LABEL, false);
    Value(versionText("App", *app), colour::TEAL, true);

    const auto own = device_.GetOwnMac();
    if (!own)
        return false;
    MacLine(MSG_DEVICE_MAC, *own, colour::ORANGE);
    const auto pair = device_.GetPairMac();
    if (!pair)
        return false;
    MacLine(MSG_DEVICE_PAIR_MAC, *pair, colour::MAGENTA);
    return true;
}

bool CTessaroTest::RunSetSequence() {
    using config_block::EnableBit;
    // Enabled steps run in a fixed order (VID, PID, product, manufacturer), and the first failure
    // ends the sequence before any restart.
    const uint8_t en = config_.enable;
    bool any_done = false;
    if (en & EnableBit::kSetVid) {
        Title(MSG_SET_VID);
        IdLine("VID: ", config_.set_vid, colour::ORANGE);
        const bool ok = device_.SetVid(config_.set_vid);
        StepResult(ok);
        if (!ok)
            return false;
        any_done = true;
    }
    if (en & EnableBit::kSetPid) {
        Title(MSG_SET_PID);
        IdLine("PID: ", config_.set_pid, colour::SKY);
        const bool ok = device_.SetPid(config_.set_pid);
        StepResult(ok);
        if (!ok)
            return false;
        any_done = true;
    }
    if (en & EnableBit::kSetProduct) {
        Title(MSG_SET_PRODUCT);
        ProductLine(config_.set_product);
        const bool ok =
            textSendable(config_.set_product) && device_.SetProductString(config_.set_product);
        StepResult(ok);
        if (!ok)
            return false;
        any_done = true;
    }
    if (en & EnableBit::kSetManufacturer) {
        Title(MSG_SET_MANUFACTURER);
        ManufacturerLine(config_.set_manu);
        const bool ok =
            textSendable(config_.set_manu) && device_.SetManufacturerString(config_.set_manu);
        StepResult(ok);
        if (!ok)
            return false;
        any_done = true;
    }
    // Only a sequence that changed something restarts the device. Ids that were not set are passed
    // as 0 and texts as no value, so the search after the restart accepts anything for them.
    if (any_done) {
        std::optional<std::string> manu, product;
        if (en & EnableBit::kSetManufacturer)
            manu = config_.set_manu;
        if (en & EnableBit::kSetProduct)
            product = config_.set_product;
        if (!RestartAndVerify((en & EnableBit::kSetVid) ? config_.set_vid : 0,
                              (en & EnableBit::kSetPid) ? config_.set_pid : 0, manu, product))
            return false;
        if (en & EnableBit::kRfTest) {
            // Whatever the device sent after it came back must not be taken
            // for the answer of a carrier command.
            if (device_.IsOpen())
                device_.DrainInput(CARRIER_DRAIN_MS);
            // The pair-MAC reply is not used; the exchange is followed by an interruptible 200 ms
            // pause before the carrier test.
            device_.GetPairMac();
            if (WaitWithStop(POLL_WAIT_MS)) {
                StopLine();
                return false;
            }
        }
    }
    // The carrier test also runs when no setting was enabled. With no bits set at all, the
    // sequence passes without any exchange.
    if (en & EnableBit::kRfTest)
        return RunCarrierTest();
    return true;
}

bool CTessaroTest::RestartAndVerify(uint16_t vid, uint16_t pid,
                                    const std::optional<std::string> &manu,
                                    const std::optional<std::string> &product) {
    Title(MSG_RESTART);
    const bool restarted = device_.Restart();
    StepResult(restarted);
    if (!restarted)
        return false;
    // The old handle and lock are released before polling for the restarted device.
    device_.CloseDevice();
    Title(MSG_WAIT_RESTART);

    CDeviceFilter filter;
    filter.vid = vid;
    filter.pid = pid;
    filter.manufacturer = manu;
    filter.product = product;
    const uint32_t start = platform::tickCountMs();
    // Each round waits 200 ms while checking stop, and ListDevices waits another 200 ms, so a
    // round takes at least 400 ms and the last one may run past the limit.
    while (platform::ticksBetween(start, platform::tickCountMs()) < RESTART_LIMIT_MS) {
        if (WaitWithStop(POLL_WAIT_MS)) {
            StopLine();
            return false;
        }
        device_.ListDevices(filter);
        const std::vector<CDeviceEntry> entries = device_.Devices();
        for (const auto &e : entries) {
            if (!device_.OpenDevicePath(e.path))
                continue;
            // The first device that opens and answers Connect decides the result, and it stays
            // open for the carrier test and later steps.
            if (!device_.Connect()) {
                device_.CloseDevice();
                continue;
            }
            DeviceNameLine(e.display_name);
            IdLine("VID: ", e.vid, colour::ORANGE);
            IdLine("PID: ", e.pid, colour::SKY);
            ProductLine(e.product);
            ManufacturerLine(e.manufacturer);
            // Ids of 0 and texts without a value accept anything; the others must equal the
            // device's exactly, where a missing or over-long device text counts as empty.
            const bool pass = (vid == 0 || vid == e.vid) && (pid == 0 || pid == e.pid) &&
                              (!manu || *manu == e.manufacturer) &&
                              (!product || *product == e.product);
            Log({GetMessageText(pass ? MSG_VERIFY_OK : MSG_VERIFY_BAD),
                 pass ? colour::SUCCESS : colour::FAILURE, SIZE_DETAIL, true, false, 2, true});
            return pass;
        }
    }
    // No device opened and connected within the limit.
    Log({GetMessageText(MSG_TIMEOUT), colour::FAILURE, SIZE_DETAIL, true, false, 2, false});
    return false;
}

bool CTessaroTest::RunCarrierTest() {
    Title(MSG_RF_CARRIER);
    Label(GetMessageText(MSG_TX_FREQUENCY) + ": ");
    Value(std::to_string(config_.rf_freq), colour::BLUE, false);
    Value(" MHz", colour::LABEL, true);
    Label(GetMessageText(MSG_TX_POWER) + ": ");
    Value(std::to_string(int(config_.rf_power)), colour::FAILURE, false);
    Value(" dBm", colour::LABEL, true);
    // The carrier is set only after the start command is confirmed, and either one failing fails
    // the step.
    const bool ok = device_.Start24gTest() && device_.SetCarrier(config_.rf_freq, config_.rf_power);
    StepResult(ok);
    return ok;
}

// ------------------------------------------------------------------- the modes

void CTessaroTest::RunSingle() {
    StartRunLog();
    const bool found = RunFindStep();
    // The set steps run only after a device was found.
    const bool ok = found && RunSetSequence();
    view_.ShowResult(ok ? RESULT_SUCCESS : RESULT_FAILURE);
}

void CTessaroTest::RunAutomatic() {
    // SEARCHING looks for the target device each round, and IDENTIFIED runs the set sequence on
    // the found device. TESTED only checks that the tested device is still there by reopening its
    // path, and returns to SEARCHING once it is gone.
    enum { SEARCHING, IDENTIFIED, TESTED } state = SEARCHING;
    // running_ stays true until TestThreadProc ends, so the loop is left only through a stop, seen
    // either by WaitWithStop or after a failed sequence.
    while (running_.load()) {
        int wait_ms = AUTO_WAIT_MS;
        if (state == IDENTIFIED) {
            if (RunSetSequence()) {
                state = TESTED;
                view_.ShowResult(RESULT_SUCCESS);
            } else {
                // A stop during the sequence ends the mode without showing a failure;
                // TestThreadProc then closes the device.
                if (stop_.load())
                    return;
                view_.ShowResult(RESULT_FAILURE);
                device_.CloseDevice();
                state = SEARCHING;
            }
        } else if (state == TESTED) {
            // Still plugged in while its remembered path opens again.
            if (!device_.ReopenRemembered()) {
                device_.ForgetRemembered();
                state = SEARCHING;
                // An empty entry with clears_log set wipes the finished device's log before
                // waiting for the next one.
                Log({{}, colour::BLACK, SIZE_DETAIL, false, true, 0, false});
                view_.ShowResult(RESULT_NONE);
            }
        } else if (const auto name = device_.FindAndOpenDevice(config_.vid, config_.pid)) {
            view_.ShowResult(RESULT_NONE);
            StartRunLog();
            Title(MSG_FIND_DEVICE);
            TargetLine();
            StepResult(true);
            DeviceNameLine(*name);
            // A device whose info cannot be read stays in SEARCHING and is looked for again next
            // round.
            if (ReadDeviceInfo()) {
                state = IDENTIFIED;
                wait_ms = AUTO_FOUND_WAIT_MS;
            }
        }
        // A stop during the pause between rounds logs the stop line and ends the mode.
        if (WaitWithStop(wait_ms)) {
            StopLine();
            return;
        }
    }
}

}  // namespace tessaro
