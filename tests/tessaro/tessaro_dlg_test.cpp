// The tool's window in-process on the offscreen platform, over the emulator:
// configuration from a file written by Quorvix's writer, a press that runs
// the test to its end, what the log and the result show, the language rule,
// Return, and closing the window while a test runs.
#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTextEdit>

#include <filesystem>
#include <fstream>

#include "tessaro_dlg.h"
#include "tessaro_fixture.h"

using namespace tessaro_test;

namespace {

// Polls pred, letting the Qt event loop run for up to 10 ms and then sleeping 2 ms on each pass,
// so that updates queued for the window get delivered. It returns false once more than ms
// milliseconds have passed with pred still false, and true as soon as pred holds.
template <typename Pred>
bool waitUntil(Pred pred, int ms) {
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > ms)
            return false;
        // Without this the window would never receive what the test thread queues for it, and
        // every wait on its caption or log would time out.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QTest::qSleep(2);
    }
    return true;
}

// Gives each test a private temporary folder holding a bare tool image of 3000 bytes of 0x11,
// which exported() turns into configured copies.
class TessaroDlgTest : public TessaroSimTest {
protected:
    std::filesystem::path dir;
    void SetUp() override {
        TessaroSimTest::SetUp();
        // mkdtemp replaces the trailing XXXXXX in place, so the buffer must be writable and the
        // created path is read back from tmpl; if creation fails, the ASSERT ends SetUp.
        std::string tmpl = (std::filesystem::temp_directory_path() / "tessaro-dlg-XXXXXX").string();
        ASSERT_TRUE(::mkdtemp(tmpl.data()));
        dir = tmpl;
        std::ofstream((dir / "Tessaro").string(), std::ios::binary) << std::string(3000, '\x11');
    }
    void TearDown() override {
        // Removes the folder and every exported file before the base class clears the bench.
        std::filesystem::remove_all(dir);
        TessaroSimTest::TearDown();
    }
    // An exported tool: the unconfigured one plus the block of these values.
    std::string exported(const config_block::ToolSettings &s, const char *name = "Exported") {
        // Because ASSERT_* cannot be used in a function that returns a value, a failed build or
        // write is only recorded, and the path is still returned.
        const auto out = (dir / name).string();
        const auto plain = config_block::buildPlainBlock(s);
        EXPECT_TRUE(plain && config_block::writeConfiguredTool((dir / "Tessaro").string(), out,
                                                               config_block::encodeDatas(*plain)));
        return out;
    }
};

}  // namespace

TEST_F(TessaroDlgTest, APressRunsTheTestAndTheWindowShowsWhatItWrote) {
    const auto id = bench.plug(sim::defaultMouseSpec());
    CTessaroDlg dlg(exported(fullSettings()), std::string("en"));
    ASSERT_TRUE(dlg.IsConfigured());
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Line test"));
    EXPECT_EQ(dlg.StartButton()->text(), QStringLiteral("Start"));
    EXPECT_TRUE(dlg.LogText().isEmpty());
    EXPECT_TRUE(dlg.ResultText().isEmpty());
    dlg.show();

    // The click starts the run, and the caption changes at once, before any step has finished.
    QTest::mouseClick(dlg.StartButton(), Qt::LeftButton);
    EXPECT_EQ(dlg.StartButton()->text(), QStringLiteral("Testing..."));
    // Waits for the run to end with a non-zero result. The caption is then awaited on its own,
    // since it is restored separately from the result.
    ASSERT_TRUE(
        waitUntil([&] { return !dlg.Test()->IsRunning() && dlg.ResultState() != 0; }, 20000));
    ASSERT_TRUE(waitUntil([&] { return dlg.StartButton()->text() == "Start"; }, 2000));
    EXPECT_EQ(dlg.ResultState(), RESULT_SUCCESS) << dlg.LogText().toStdString();
    EXPECT_EQ(dlg.ResultText(), QStringLiteral("Success!"));
    const QString log = dlg.LogText();
    EXPECT_TRUE(log.contains(": => Device information successfully verified! ("))
        << log.toStdString();
    EXPECT_TRUE(log.contains(": => Tx power: -10 dBm\n"));
    // Matches an elapsed time in seconds, either whole or with decimals, such as "(3s)" or
    // "(1.25s)".
    EXPECT_TRUE(log.contains(QRegularExpression(": => Success! \\(\\d+(\\.\\d+)?s\\)\n")));
    EXPECT_EQ(bench.state(id).emi, sim::EmiMode::Carrier);
    EXPECT_EQ(bench.state(id).active.product, L"Line Mouse");

    // Return neither starts a run nor closes the window.
    dlg.StartButton()->setFocus();
    // Return goes to the focused button and Enter to the window; neither must start a run or close
    // the dialog.
    QTest::keyClick(dlg.StartButton(), Qt::Key_Return);
    QTest::keyClick(&dlg, Qt::Key_Enter);
    EXPECT_FALSE(dlg.Test()->IsRunning());
    EXPECT_TRUE(dlg.isVisible());
}

TEST_F(TessaroDlgTest, LanguageFollowsTheLocaleAndTheBlock) {
    config_block::ToolSettings chinese = fullSettings();
    chinese.language = 0;
    chinese.exp_title = "产线测试";
    const auto path = exported(chinese);
    {
        // The uppercase "ZH" locale still selects the Chinese captions for a block whose language
        // setting is 0.
        CTessaroDlg dlg(path, std::string("ZH"));
        ASSERT_TRUE(dlg.IsConfigured());
        EXPECT_EQ(dlg.StartButton()->text(), QStringLiteral("开始测试"));
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("产线测试"));  // decoded from GB2312
    }
    {
        CTessaroDlg dlg(path, std::string("en"));
        EXPECT_EQ(dlg.StartButton()->text(), QStringLiteral("Start"));
    }
    {
        // With no locale passed, the English caption comes from the block that was exported with
        // fullSettings().
        CTessaroDlg dlg(exported(fullSettings(), "English"), std::nullopt);
        EXPECT_EQ(dlg.StartButton()->text(), QStringLiteral("Start"))
            << "byte 1 on a Chinese system";
    }
}

TEST_F(TessaroDlgTest, AFileWithoutAValidBlockIsRefusedInTheLocaleLanguage) {
    std::string image(3000, '\x11');
    for (const auto &[name, data] : std::vector<std::pair<const char *, std::string>>{
             {"unconfigured", image}, {"truncated", image.substr(0, 3)}}) {
        const auto path = (dir / name).string();
        std::ofstream(path, std::ios::binary) << data;
        CTessaroDlg dlg(path, std::string("zh"));
        EXPECT_FALSE(dlg.IsConfigured()) << name;
        // After the refusal, the load and verify messages are Chinese, so the language was set
        // from the "zh" locale.
        EXPECT_EQ(GetMessageText(MSG_LOAD_VERIFY), "载入验证");
        EXPECT_EQ(GetMessageText(MSG_VERIFY_FAILED), "验证失败！");
    }
    std::string damaged = [&] {
        std::ifstream in(exported(fullSettings()), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    // Flips bit 0x40 of the byte 20 before the end of a configured export, and loading that file
    // must be refused.
    damaged[damaged.size() - 20] ^= 0x40;
    std::ofstream((dir / "damaged").string(), std::ios::binary) << damaged;
    CTessaroDlg dlg((dir / "damaged").string(), std::string("en"));
    EXPECT_FALSE(dlg.IsConfigured());
}

TEST_F(TessaroDlgTest, ClosingTheWindowMidTestNeitherHangsNorCrashes) {
    bench.plug(sim::defaultMouseSpec());
    config_block::ToolSettings s = fullSettings();
    // Automatic mode keeps the run going, and leaving the ids unchanged means the restarted device
    // still matches the filter.
    s.auto_en = true;
    s.set_vid_en = s.set_pid_en = false;
    const auto path = exported(s);
    for (const char *stage : {"Device name", "Waiting for device restart", "RF Carrier Test"}) {
        auto dlg = std::make_unique<CTessaroDlg>(path, std::string("en"));
        dlg->show();
        QTest::mouseClick(dlg->StartButton(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return dlg->LogText().contains(stage); }, 15000)) << stage;
        QElapsedTimer t;
        t.start();
        // Closing the window must stop the test thread within 2 s and leave the device lock
        // released.
        dlg->close();  // the close box
        EXPECT_FALSE(dlg->Test()->IsRunning()) << stage;
        EXPECT_LT(t.elapsed(), 2000) << stage;
        EXPECT_FALSE(dlg->Test()->Device().HoldsLock()) << stage;
        // Destroys the window, delivers any remaining events, and plugs in a fresh device for the
        // next stage.
        dlg.reset();
        QCoreApplication::processEvents();
        bench.removeAll();
        bench.plug(sim::defaultMouseSpec());
    }
}
