// The tool's start-up pieces without a device: the message table and the
// language rule, the log texts around an entry, and reading the
// configuration from an executable file.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/private_folder.h"
#include "tessaro_config.h"
#include "tessaro_log.h"
#include "tessaro_messages.h"

using namespace tessaro;

// Message ids run from 0 to 31 in both languages and each has a text; ids outside that range,
// negative or large, give an empty string. The texts follow the language set last.
TEST(TessaroMessages, TableInBothLanguagesAndOutsideIds) {
    SetLanguageMode(LANGUAGE_CHINESE);
    EXPECT_EQ(GetMessageText(0), "载入验证");
    EXPECT_EQ(GetMessageText(1), "验证失败！");
    EXPECT_EQ(GetMessageText(31), "RF 载波测试");
    SetLanguageMode(LANGUAGE_ENGLISH);
    EXPECT_EQ(GetMessageText(0), "Load verification");
    EXPECT_EQ(GetMessageText(1), "Verification failed!");
    EXPECT_EQ(GetMessageText(18), "Testing...");
    EXPECT_EQ(GetMessageText(31), "RF Carrier Test");
    for (int id : {32, -1, 1000})
        EXPECT_EQ(GetMessageText(id), "") << id;
    for (int id = 0; id < 32; ++id)
        EXPECT_FALSE(GetMessageText(id).empty()) << id;
}

TEST(TessaroMessages, LanguageOutcome) {
    const std::string zh = "zh", ZH = "ZH", en = "en", de = "de";
    struct Row {
        const std::string *locale;
        int config_byte;
        int expected;
    };
    const std::vector<Row> rows = {
        {&zh, 0, LANGUAGE_CHINESE}, {&ZH, 0, LANGUAGE_CHINESE}, {nullptr, 0, LANGUAGE_CHINESE},
        {&zh, 1, LANGUAGE_ENGLISH}, {&ZH, 2, LANGUAGE_ENGLISH}, {nullptr, 7, LANGUAGE_ENGLISH},
        {&en, 0, LANGUAGE_ENGLISH}, {&de, 1, LANGUAGE_ENGLISH},
    };
    // Chinese is chosen only when the configuration byte is 0 and the locale is "zh" in either
    // case or unknown. Any nonzero byte, or another locale such as "en" or "de", gives English.
    for (const auto &r : rows)
        EXPECT_EQ(SettledLanguage(LocaleLanguage(r.locale), r.config_byte), r.expected)
            << (r.locale ? *r.locale : "(none)") << " " << r.config_byte;
}

TEST(TessaroLog, PrefixesAndElapsedTimes) {
    // Levels 0 and 1 get no prefix text; level 2 gives ": => ", and level 4 carries two more "= "
    // pieces.
    EXPECT_EQ(PrefixText(0), "");
    EXPECT_EQ(PrefixText(1), "");
    EXPECT_EQ(PrefixText(2), ": => ");
    EXPECT_EQ(PrefixText(4), ": = = => ");
    EXPECT_EQ(PrefixColour(1), colour::BLUE);
    EXPECT_EQ(PrefixColour(3), colour::ORANGE);
    // Elapsed milliseconds become seconds with trailing zeros dropped: 1250 gives 1.25, 2000 gives
    // 2, and 10001 keeps all three decimals.
    EXPECT_EQ(ElapsedText(1250), " (1.25s)");
    EXPECT_EQ(ElapsedText(2000), " (2s)");
    EXPECT_EQ(ElapsedText(0), " (0s)");
    EXPECT_EQ(ElapsedText(500), " (0.5s)");
    EXPECT_EQ(ElapsedText(10001), " (10.001s)");
}

namespace {

class ToolFile : public ::testing::Test {
protected:
    std::filesystem::path dir;
    void SetUp() override {
        // Each test gets its own private temporary folder, which TearDown removes whole.
        const std::string made = platform::makePrivateTempFolder("tessaro-cfg");
        ASSERT_FALSE(made.empty());
        dir = std::filesystem::u8path(made);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string write(const std::string &name, const std::string &data) {
        const auto p = (dir / name).string();
        std::ofstream(p, std::ios::binary) << data;
        return p;
    }
    static std::string configured(const config_block::ToolSettings &s) {
        // The tool file is 4000 bytes of 0x7F with the encoded block of the settings appended;
        // those 4000 bytes alone make the unconfigured case below.
        return config_block::appendConfig(
            std::string(4000, '\x7f'),
            config_block::encodeDatas(*config_block::buildPlainBlock(s)));
    }
};

config_block::ToolSettings settings() {
    config_block::ToolSettings s;
    s.rf_en = true;
    s.rf_freq = 2;
    s.rf_power = -10;
    s.exp_title = "测试工具";
    return s;
}

}  // namespace

TEST_F(ToolFile, ReadsItsOwnBlockAndRefusesEveryFileWithoutOne) {
    TestToolConfig c;
    ASSERT_TRUE(LoadTestConfig(write("good", configured(settings())), &c));
    // A frequency page value of 2 is read back as 2480.
    EXPECT_EQ(c.rf_freq, 2480);
    EXPECT_EQ(c.rf_power, -10);
    EXPECT_EQ(c.title, "\xB2\xE2\xCA\xD4\xB9\xA4\xBE\xDF");  // GB2312

    // Flipping one bit inside the image must get the file refused, while a change to the byte
    // before the last still loads.
    std::string damaged = configured(settings());
    damaged[100] ^= 0x01;
    std::string upper_trailer = configured(settings());
    upper_trailer[upper_trailer.size() - 2] ^= 0x55;  // only the lowest byte is checked
    ASSERT_TRUE(LoadTestConfig(write("upper", upper_trailer), &c));

    const std::vector<std::pair<const char *, std::string>> refused = {
        {"unconfigured", std::string(4000, '\x7f')},
        {"damaged image", damaged},
        {"short", configured(settings()).substr(0, 4)},
        {"empty", ""},
    };
    for (const auto &[name, data] : refused) {
        // vid is set to 7 before each refused load, so the check proves that a failure clears the
        // output rather than leaving it untouched.
        c.vid = 7;
        EXPECT_FALSE(LoadTestConfig(write(name, data), &c)) << name;
        EXPECT_EQ(c.vid, 0) << "cleared on failure: " << name;
    }
    // An empty path is refused as well.
    EXPECT_FALSE(LoadTestConfig("", &c));
}

// One of the 100 attempts, spread over about a second, succeeds: the file
// turns up a moment after the tool started.
TEST_F(ToolFile, AFileBrieflyAbsentIsStillRead) {
    const auto path = (dir / "late").string();
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        // The file is written under another name and then renamed into place, so the loader never
        // sees it half written.
        write("late.part", configured(settings()));
        std::filesystem::rename(dir / "late.part", path);
    });
    TestToolConfig c;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(LoadTestConfig(path, &c));
    writer.join();
    // The load returned only after the file appeared, at least 150 ms in; a name that never
    // appears is refused once the attempts run out.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));
    EXPECT_FALSE(LoadTestConfig((dir / "never").string(), &c));
}
