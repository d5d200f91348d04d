// The shared utility functions.
#include "core/fun.h"

#include "current_dir_fixture.h"
#include "platform/qt/desktop_shell.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QScreen>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Records every path handed to the shell. answer is returned by both methods, so a test can make
// the shell report failure.
struct ShellLog {
    QStringList opened;
    QStringList revealed;
    bool answer = true;
};

// This double is injected into Function so that no real program or file browser is opened. log_ is
// not owned, so the log must outlive the shell.
class RecordingShell : public platform::DesktopShell {
public:
    explicit RecordingShell(ShellLog *log) : log_(log) {}
    bool openWithDefaultApp(const QString &abs_path) override {
        log_->opened << abs_path;
        return log_->answer;
    }
    bool revealFile(const QString &abs_path) override {
        log_->revealed << abs_path;
        return log_->answer;
    }

private:
    ShellLog *log_;
};

// Creates an empty file. The fixture has made a temporary folder the current directory, so
// relative names land there.
void touch(const QString &path) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

}  // namespace

TEST(FunDialogs, FilterTexts) {
    // The open filter puts all patterns in one entry, separated by spaces. The save filter makes
    // one entry per pattern, joined by ";;". An empty list gives "*.*".
    EXPECT_EQ(Function::openFileFilter({"*.json"}), "File (*.json)");
    EXPECT_EQ(Function::openFileFilter({}), "File (*.*)");
    EXPECT_EQ(Function::openFileFilter({"*.cfg", "*.json"}), "File (*.cfg *.json)");
    EXPECT_EQ(Function::saveFileFilter({"*.exe", "*.bin"}), "File (*.exe);;File (*.bin)");
    EXPECT_EQ(Function::saveFileFilter({}), "File (*.*)");
}

TEST(FunHtml, Fragments) {
    // The colour is written as lowercase #rrggbb, and bold wraps the font tag. Empty text gives an
    // empty string, with no tags.
    EXPECT_EQ(Function::getHtmlStr("Save failed!", QColor(200, 0, 0), 4, true),
              "<b><font color=#c80000 size=4>Save failed!</font></b>");
    EXPECT_EQ(Function::getHtmlStr("", QColor(200, 0, 0), 4, true), "");
    EXPECT_EQ(Function::getHtmlStr("x"), "<font color=#000000 size=3>x</font>");
    EXPECT_EQ(Function::getHtmlStr("就绪！", QColor(0, 200, 0), 4),
              "<font color=#00c800 size=4>就绪！</font>");
    // Options are matched to texts by index. A nullopt, or a list that is too short, falls back to
    // black, size 3 and not bold.
    EXPECT_EQ(Function::getHtmlFromStrs({"a", "b", "c"}, {QColor(255, 100, 0), std::nullopt},
                                        {std::nullopt, true}, {5}),
              "<font color=#ff6400 size=5>a</font>"
              "<b><font color=#000000 size=3>b</font></b>"
              "<font color=#000000 size=3>c</font>");
    EXPECT_EQ(Function::getHtmlFromStrs({}), "");
}

TEST(FunTime, Formats) {
    using namespace std::chrono;
    const QDateTime local(QDate(2024, 8, 9), QTime(17, 40, 5), Qt::LocalTime);
    const system_clock::time_point whole{milliseconds(local.toMSecsSinceEpoch())};
    struct Case {
        microseconds fraction;
        int mode;
        const char *text;
    };
    // Mode 0 writes a four-digit year and six microsecond digits. Mode 1 writes a two-digit year
    // and three millisecond digits, cut rather than rounded. The 26 and 21 checked below are the
    // lengths of these two forms.
    const Case cases[] = {
        {microseconds(123456), 0, "2024-08-09 17:40:05.123456"},
        {microseconds(123456), 1, "24-08-09 17:40:05.123"},
        {microseconds(0), 0, "2024-08-09 17:40:05.000000"},
        {microseconds(0), 1, "24-08-09 17:40:05.000"},
        {microseconds(999999), 1, "24-08-09 17:40:05.999"},  // cut, not rounded
        {microseconds(7), 0, "2024-08-09 17:40:05.000007"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Function::formatTime(whole + c.fraction, c.mode), c.text) << c.text;
    }
    const Function fun;
    EXPECT_EQ(fun.getCurrentTime().size(), 26);
    EXPECT_EQ(fun.getCurrentTime(1).size(), 21);
}

TEST_F(InTempCurrentDir, FileNameNumbering) {
    const Function fun;
    touch("a.json");
    touch("a_1.json");
    touch("plain");
    touch("x.tar.gz");
    // An existing name gets "_n" before the last dot, using the first free n from 1: a.json and
    // a_1.json exist, so the result is a_2.json. A name without a dot gets the suffix at the end.
    // An empty folder means the current directory, and a missing folder returns the name
    // unchanged.
    EXPECT_EQ(fun.getFileName(here_, "a.json"), "a_2.json");
    EXPECT_EQ(fun.getFileName(here_, "b.json"), "b.json");
    EXPECT_EQ(fun.getFileName(here_, "plain"), "plain_1");
    EXPECT_EQ(fun.getFileName(here_, "x.tar.gz"), "x.tar_1.gz");
    EXPECT_EQ(fun.getFileName("", "a.json"), "a_2.json");  // the current directory
    EXPECT_EQ(fun.getFileName(here_ + "/no_such_folder", "a.json"), "a.json");
}

TEST_F(InTempCurrentDir, AbsoluteAndRelativePaths) {
    const Function fun;
    EXPECT_EQ(fun.getAbsPath(""), "");
    // Relative paths are resolved against the current directory and normalized. getRelPath returns
    // "." for that directory itself, and an empty path stays empty.
    EXPECT_EQ(fun.getAbsPath("log/../x.txt"), here_ + "/x.txt");
    EXPECT_EQ(fun.getAbsPath("/tmp//a/./b"), "/tmp/a/b");
    EXPECT_EQ(fun.getRelPath(here_ + "/log/2024"), "log/2024");
    EXPECT_EQ(fun.getRelPath("log/./x"), "log/x");
    EXPECT_EQ(fun.getRelPath(here_), ".");
    EXPECT_EQ(fun.getRelPath(""), "");
}

TEST_F(InTempCurrentDir, ProcessesRunWithoutAShell) {
    const Function fun;
    // The result tells whether the process started, not its exit code. An empty argument list
    // returns false.
    EXPECT_TRUE(fun.runSystemCmdNoViewShell({"true"}));
    EXPECT_TRUE(fun.runSystemCmdNoViewShell({"false"}));  // started; exit code not judged
    EXPECT_FALSE(fun.runSystemCmdNoViewShell({"/no/such/program"}));
    EXPECT_FALSE(fun.runSystemCmdNoViewShell({}));
    // Shell syntax inside an argument stays part of the file name.
    EXPECT_TRUE(fun.runSystemCmdNoViewShell({"touch", "x; touch y"}));
    EXPECT_TRUE(QFile::exists("x; touch y"));
    EXPECT_FALSE(QFile::exists("y"));
}

TEST_F(InTempCurrentDir, ShellRequestsGetAbsolutePaths) {
    ShellLog log_store;
    ShellLog *log = &log_store;
    // log_store is declared before fun, so it outlives the shell that points to it.
    const Function fun(std::make_unique<RecordingShell>(log));
    EXPECT_TRUE(fun.explorerViewFile("out/../x.exe"));
    EXPECT_TRUE(fun.openAndRun("res/file/guide.pdf"));
    // Paths are made absolute before they reach the shell.
    EXPECT_EQ(log->revealed, QStringList{here_ + "/x.exe"});
    EXPECT_EQ(log->opened, QStringList{here_ + "/res/file/guide.pdf"});
    log->answer = false;
    EXPECT_FALSE(fun.openAndRun("missing.pdf"));
    EXPECT_FALSE(fun.explorerViewFile(""));
    EXPECT_FALSE(fun.openAndRun(""));
    // Empty paths return false without calling the shell: the counts grow only by the call for
    // missing.pdf.
    EXPECT_EQ(log->revealed.size(), 1);
    EXPECT_EQ(log->opened.size(), 2);
}

TEST(FunDesktop, IconsClipboardScreensAndForm) {
    const Function fun;
    for (int n : {59, 9, 53, 26}) {
        EXPECT_FALSE(fun.getStyleIcon(n).isNull()) << n;
    }
    // An index of -1 gives a null icon.
    EXPECT_TRUE(fun.getStyleIcon(-1).isNull());

    fun.copyToClipboard("0A 55, 24-08-09 17:40:05.123\n中文");
    EXPECT_EQ(QApplication::clipboard()->text(), "0A 55, 24-08-09 17:40:05.123\n中文");

    QScreen *screen = fun.getCurrentScreen();
    const auto rect = fun.getCurrentScreenRect();
    EXPECT_EQ(screen != nullptr, rect.has_value());
    if (screen != nullptr) {
        EXPECT_EQ(*rect, screen->geometry());
    }
    // The tests run from the build tree.
    EXPECT_EQ(fun.checkSelfMode(), 0);
}
