// The test tool's automatic mode, over the emulator's in-process hidapi: its
// test core with a window stand-in that keeps the verdicts and the log of
// the device now shown, configured as an export of the page would.
#include <hidapi/hidapi.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "config_block/test_tool_config.h"
#include "private_lock_folder.h"
#include "soak.h"
#include "tessaro_messages.h"
#include "tessaro_test.h"

namespace soak {

namespace {

using namespace tessaro;

// What the window would show, as far as the soak needs it. The test thread
// writes, the soak reads: guarded.
class VerdictView : public CTessaroView {
public:
    void WriteLog(const LogEntry &entry) override {
        std::lock_guard<std::mutex> g(mu_);
        if (entry.clears_log)
            log_.clear();
        log_ += PrefixText(entry.prefix_level) + entry.text;
        if (entry.ends_line || entry.prefix_level == 1)
            log_ += "\n";
    }
    void ShowResult(int state) override {
        std::lock_guard<std::mutex> g(mu_);
        if (state == RESULT_NONE)
            return;
        ++verdicts_;
        last_passed_ = state == RESULT_SUCCESS;
    }
    void SetButtonCaption(bool) override {}

    int verdicts() const {
        std::lock_guard<std::mutex> g(mu_);
        return verdicts_;
    }
    bool lastPassed() const {
        std::lock_guard<std::mutex> g(mu_);
        return last_passed_;
    }
    std::string log() const {
        std::lock_guard<std::mutex> g(mu_);
        return log_;
    }

private:
    mutable std::mutex mu_;
    std::string log_;
    int verdicts_ = 0;
    bool last_passed_ = false;
};

TestToolConfig configFor(const LineSettings &line) {
    const auto plain = config_block::buildPlainBlock(line);
    const auto parsed = plain ? config_block::parseTestConfig(config_block::appendConfig(
                                    "image", config_block::encodeDatas(*plain)))
                              : std::nullopt;
    if (!parsed) {
        std::fprintf(stderr, "the tool's configuration does not build\n");
        std::exit(2);
    }
    return *parsed;
}

class TessaroTool : public Tool {
public:
    explicit TessaroTool(const LineSettings &line) : test_(configFor(line), view_) {
        hid_init();
        SetLanguageMode(LANGUAGE_ENGLISH);
    }
    ~TessaroTool() override { test_.StopAndWait(); }

    const char *name() const override { return "Tessaro"; }
    // Every command is sent once and its first report taken as the answer.
    bool recoversStaleReply(int) const override { return false; }
    // A device whose information could not be read is not set; the search
    // goes on.
    bool judgesUnidentifiedDevice() const override { return false; }

    bool start() override {
        if (!test_.IsRunning())
            test_.OnButton();
        return test_.IsRunning();
    }
    bool stop() override {
        test_.StopAndWait();
        return !test_.IsRunning();
    }
    void run(int ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
    int verdicts() const override { return view_.verdicts(); }
    bool lastPassed() const override { return view_.lastPassed(); }
    std::string log() const override { return view_.log(); }

private:
    PrivateLockFolder locks_;
    VerdictView view_;
    CTessaroTest test_;
};

}  // namespace

std::unique_ptr<Tool> makeTessaroTool(const LineSettings &line) {
    return std::make_unique<TessaroTool>(line);
}

}  // namespace soak
