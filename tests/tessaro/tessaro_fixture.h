// Shared set-up of the test tool's core tests over the emulator's in-process
// hidapi: a clean bench, a lock folder of this process, configurations built
// as Quorvix's export builds them, and a window stand-in that records what
// the test thread hands over.
#pragma once

#include <gtest/gtest.h>
#include <hidapi/hidapi.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "eventually.h"
#include "line_settings.h"
#include "private_lock_folder.h"
#include "sim_control.h"
#include "tessaro_messages.h"
#include "tessaro_test.h"

namespace tessaro_test {

using namespace tessaro;

// What the window would show: entries, result and caption, guarded, since
// the test thread writes while the test reads.
class RecordingView : public CTessaroView {
public:
    void WriteLog(const LogEntry &entry) override {
        std::lock_guard<std::mutex> g(mu_);
        if (entry.clears_log)
            entries_.clear();
        entries_.push_back(entry);
        ++total_;
    }
    void ShowResult(int state) override {
        std::lock_guard<std::mutex> g(mu_);
        results_.push_back(state);
    }
    void SetButtonCaption(bool running) override {
        std::lock_guard<std::mutex> g(mu_);
        captions_.push_back(running);
    }
    // The log as plain text: prefixes, texts, line breaks; no elapsed times.
    std::string text() const {
        std::lock_guard<std::mutex> g(mu_);
        std::string s;
        for (const auto &e : entries_) {
            s += PrefixText(e.prefix_level) + e.text;
            if (e.ends_line || e.prefix_level == 1)
                s += "\n";
        }
        return s;
    }
    std::vector<LogEntry> entries() const {
        std::lock_guard<std::mutex> g(mu_);
        return entries_;
    }
    std::vector<int> results() const {
        std::lock_guard<std::mutex> g(mu_);
        return results_;
    }
    int lastResult() const {
        std::lock_guard<std::mutex> g(mu_);
        return results_.empty() ? -1 : results_.back();
    }
    bool contains(const std::string &piece) const {
        return text().find(piece) != std::string::npos;
    }

private:
    mutable std::mutex mu_;
    std::vector<LogEntry> entries_;
    std::vector<int> results_;
    std::vector<bool> captions_;
    size_t total_ = 0;
};

// The configuration a Quorvix export of these page values would carry.
inline TestToolConfig configOf(const config_block::ToolSettings &s) {
    const auto plain = config_block::buildPlainBlock(s);
    EXPECT_TRUE(plain.has_value());
    const auto parsed = config_block::parseTestConfig(
        config_block::appendConfig("image", config_block::encodeDatas(*plain)));
    EXPECT_TRUE(parsed.has_value());
    return parsed.value_or(TestToolConfig{});
}

class TessaroSimTest : public ::testing::Test {
protected:
    sim::Bench &bench = sim::hidapiBench();
    PrivateLockFolder lock_folder;
    RecordingView view;

    void SetUp() override {
        ASSERT_EQ(hid_init(), 0);
        bench.removeAll();
        SetLanguageMode(LANGUAGE_ENGLISH);
    }
    void TearDown() override { bench.removeAll(); }

    // The path of a device's vendor collection or interface.
    std::string vendorPath(sim::DeviceId id) {
        const auto paths = bench.paths(id);
        return paths.empty() ? std::string() : paths.back();
    }

    // Runs one test as the button would and waits for its end.
    static bool runToEnd(CTessaroTest &test, int ms = 30000) {
        if (!test.OnButton())
            return false;
        return eventually([&] { return !test.IsRunning(); }, ms);
    }
};

}  // namespace tessaro_test
