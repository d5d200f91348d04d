// The update query, download, unpacking, signature check and flow against a
// loopback HTTP server started by each test.
#include "update_test_support.h"

#include "platform/program_trust.h"
#include "update/package_unzip.h"
#include "update/update_progress_dlg.h"
#include "update/update_texts.h"
#include "update/version_update.h"
#include "update/version_update_control.h"
#include "update/version_update_dlg.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// QSignalSpy records on the emitting thread, and these signals come from the
// update's worker threads: record them on the test's own thread instead,
// through a queued connection to an object that lives here.
class QueuedSpy {
public:
    // Connects through context_ with Qt::QueuedConnection, so the lambda runs on the thread that
    // owns context_ (the test's thread) and only while that thread processes events, as wait()
    // does; a signal emitted on a worker is recorded on the next pass.
    QueuedSpy(VersionUpdateControl *sender, void (VersionUpdateControl::*signal)(bool, int)) {
        QObject::connect(
            sender, signal, &context_,
            [this](bool a, int b) {
                // Each call is kept as the list of its arguments, so at(0).at(1) is the int of the
                // first call, which is the comparison for checkResult.
                calls_.append(QVariantList{a, b});
            },
            Qt::QueuedConnection);
    }
    // Overload for the single-int signals, such as updateOver and downloadOver.
    QueuedSpy(VersionUpdateControl *sender, void (VersionUpdateControl::*signal)(int)) {
        QObject::connect(
            sender, signal, &context_, [this](int a) { calls_.append(QVariantList{a}); },
            Qt::QueuedConnection);
    }
    // True once a further call has arrived within ms.
    bool wait(int ms) {
        // Counts from what is already recorded, so a second wait on the same spy needs a further
        // emission and does not succeed on the first one again.
        const int before = calls_.size();
        QElapsedTimer timer;
        timer.start();
        while (calls_.size() == before && timer.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // False on timeout; calls_ can only grow inside processEvents because every connection is
        // queued.
        return calls_.size() > before;
    }
    // Indexes straight into the recorded calls, so a caller reads only after a successful wait.
    const QVariantList &at(int i) const { return calls_.at(i); }

private:
    // Receiver of every connection; when the spy is destroyed, this object goes with it and Qt
    // drops the connections, so later emissions from a control that outlives the spy reach
    // nothing.
    QObject context_;
    QList<QVariantList> calls_;
};

}  // namespace

namespace {

// Short limits keep the failing cases, a silent server and a stalled body, well inside the 10 s
// bounds the tests assert.
VersionUpdate::Timeouts quickTimeouts() {
    VersionUpdate::Timeouts t;
    t.connect_s = 2;
    t.query_s = 2;
    t.low_speed_bytes = 1;
    t.low_speed_s = 2;
    return t;
}

// Owns a QTemporaryDir that is removed with its contents when the object ends; path() is the
// folder itself and path("x") is the folder joined with "/x".
class TempDir {
public:
    std::string path(const std::string &name = {}) const {
        return name.empty() ? dir_.path().toStdString() : (dir_.path() + "/").toStdString() + name;
    }

private:
    QTemporaryDir dir_;
};

}  // namespace

// Table of reply bodies for parseReply: spaces and a trailing \r around keys and values are
// trimmed, other keys are ignored, a repeated version takes the last value (7001 then 7002 gives
// 7002), version 0 is accepted, and a non-integer, negative or empty version or a missing fileurl
// fails.
TEST(UpdateQuery, KeyLinesOfTheReply) {
    struct Case {
        const char *body;
        bool ok;
        int64_t version;
        const char *url;
    } cases[] = {
        {"version = 7001\nfileurl = X\n", true, 7001, "X"},
        {"  fileurl=http://h/p.zip \r\nname=Quorvix\nversion=8000\n", true, 8000, "http://h/p.zip"},
        {"version=7001\nversion=7002\nfileurl=a\n", true, 7002, "a"},
        {"version=7.1\nfileurl=X\n", false, 0, ""},
        {"version=7001\n", false, 0, ""},
        {"=version=7001\n=fileurl=X\n", false, 0, ""},
        {"version=0\nfileurl=X\n", true, 0, "X"},
        {"version=-1\nfileurl=X\n", false, 0, ""},
        {"version=\nfileurl=X\n", false, 0, ""},
    };
    for (const Case &c : cases) {
        // Reset per case; the outputs are compared only when parsing succeeds.
        int64_t version = 0;
        std::string url;
        EXPECT_EQ(update_texts::parseReply(c.body, version, url), c.ok) << c.body;
        if (c.ok) {
            EXPECT_EQ(version, c.version) << c.body;
            EXPECT_EQ(url, c.url) << c.body;
        }
    }
}

// One VersionUpdate serves all three replies, so the 404 step also shows that a failed query
// clears the version and URL fetched before it.
TEST(UpdateQuery, OverHttp) {
    LoopbackServer server;
    const std::string path = "/software/version.php?api=1&name=Quorvix&ini=1";
    VersionUpdate update;
    update.setTimeouts(quickTimeouts());
    update.setServerUrl(QString::fromStdString(server.url(path)));

    server.set(path, {200, "version = 7001\nfileurl = http://h/pkg.zip\n"});
    ASSERT_TRUE(update.getServerVersion());
    EXPECT_EQ(update.getVersion(), 7001);
    EXPECT_EQ(update.getVersionStr(), QStringLiteral("0.0.007.001"));
    EXPECT_EQ(update.getDownloadUrl(), QStringLiteral("http://h/pkg.zip"));

    // The body is still well formed, so the failure comes from the status alone.
    server.set(path, {404, "version = 7001\nfileurl = http://h/pkg.zip\n"});
    EXPECT_FALSE(update.getServerVersion());
    EXPECT_EQ(update.getVersion(), 0);
    EXPECT_TRUE(update.getDownloadUrl().isEmpty());

    // A silent reply keeps the connection open and sends nothing, so only the client's own
    // timeouts can end the query.
    Reply silent;
    silent.silent = true;
    server.set(path, silent);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(update.getServerVersion());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST(UpdateDownload, PiecesProgressAndFailures) {
    LoopbackServer server;
    TempDir dir;
    std::string body(5000, '\0');
    // Byte i is i*7 truncated to char, so the content varies and a misplaced or dropped piece
    // would not compare equal.
    for (size_t i = 0; i < body.size(); ++i) {
        body[i] = static_cast<char>(i * 7);
    }
    server.set("/v", {200, "version=7001\nfileurl=" + server.url("/files/pkg.zip")});
    server.set("/files/pkg.zip", {200, body});
    VersionUpdate update;
    update.setTimeouts(quickTimeouts());
    update.setServerUrl(QString::fromStdString(server.url("/v")));
    ASSERT_TRUE(update.getServerVersion());

    // The progress callback receives (total, count) and every call is recorded.
    std::vector<std::pair<int64_t, int64_t>> calls;
    ASSERT_TRUE(update.dowloadServerVersion(
        QString::fromStdString(dir.path()),
        [&](int64_t total, int64_t count) { calls.emplace_back(total, count); }));
    EXPECT_EQ(update.getDownloadFile().toStdString(), dir.path("pkg.zip"));
    EXPECT_EQ(readAll(dir.path("pkg.zip")), body);
    ASSERT_FALSE(calls.empty());
    int64_t last = 0;
    // For every call the total is the 5000-byte Content-Length, the count strictly rises and
    // advances by at most 1024 bytes, so 5000 bytes take at least five calls and the last count is
    // 5000.
    for (auto [total, count] : calls) {
        EXPECT_EQ(total, 5000);
        EXPECT_GT(count, last);
        EXPECT_LE(count - last, 1024);
        last = count;
    }
    EXPECT_EQ(last, 5000);

    // Without a size, nothing is written.
    Reply unsized{200, body, false};
    // The third field of Reply is false, so the server omits Content-Length, and the download must
    // fail without creating the file.
    server.set("/files/pkg.zip", unsized);
    // Removing the earlier file makes the check below reflect only this attempt.
    fs::remove(dir.path("pkg.zip"));
    EXPECT_FALSE(update.dowloadServerVersion(QString::fromStdString(dir.path())));
    EXPECT_FALSE(fs::exists(dir.path("pkg.zip")));

    // A server that stops mid-body: false within the low-speed time; the
    // partial file stays for the caller to delete.
    Reply stall{200, body};
    // The server sends 1500 of the 5000 body bytes and then holds the connection open until it is
    // destroyed.
    stall.stall_after = 1500;
    server.set("/files/pkg.zip", stall);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(update.dowloadServerVersion(QString::fromStdString(dir.path())));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    // After a failure, getDownloadFile still names the partial file, and deleteDownloadFile is
    // what removes it.
    EXPECT_EQ(update.getDownloadFile().toStdString(), dir.path("pkg.zip"));
    update.deleteDownloadFile();
    EXPECT_FALSE(fs::exists(dir.path("pkg.zip")));
}

// fileNameOfUrl keeps the last path part and yields an empty name for an empty part, ".", "..", a
// part containing a backslash, or a drive-like "C:" prefix; the download below must then fail.
TEST(UpdateDownload, NamesThatWouldLeaveTheFolder) {
    struct Case {
        const char *url;
        const char *name;
    } cases[] = {
        {"http://h/a/pkg.zip", "pkg.zip"},
        {"http://h/a/..", ""},
        {"http://h/a/", ""},
        {"http://h/a/.", ""},
        {"http://h/..\\x", ""},
        {"http://h/C:x", ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(update_texts::fileNameOfUrl(c.url), c.name) << c.url;
    }
    LoopbackServer server;
    TempDir dir;
    fs::create_directories(dir.path("in"));
    server.set("/v", {200, "version=7001\nfileurl=" + server.url("/files/..")});
    server.set("/files/..", {200, "payload"});
    VersionUpdate update;
    update.setTimeouts(quickTimeouts());
    update.setServerUrl(QString::fromStdString(server.url("/v")));
    ASSERT_TRUE(update.getServerVersion());
    EXPECT_FALSE(update.dowloadServerVersion(QString::fromStdString(dir.path("in"))));
    // The temporary folder holds only "in", so nothing was written beside the download folder
    // either.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

// safeMemberName drops leading separators, "." and ".." parts and drive prefixes at the start of
// the name, and turns backslashes into "/"; a drive-like part after an ordinary folder ("a/C:x")
// is kept as it is.
TEST(UpdateUnpack, MemberNamesStayInside) {
    EXPECT_EQ(update_texts::safeMemberName("../evil"), "evil");
    EXPECT_EQ(update_texts::safeMemberName("/abs"), "abs");
    EXPECT_EQ(update_texts::safeMemberName("C:\\x"), "x");
    EXPECT_EQ(update_texts::safeMemberName("a/../../b\\c"), "a/b/c");
    EXPECT_EQ(update_texts::safeMemberName("../"), "");
    // A drive letter behind a separator, a dot part or another drive letter
    // would still root the member on that drive under Windows.
    EXPECT_EQ(update_texts::safeMemberName("/A:x"), "x");
    EXPECT_EQ(update_texts::safeMemberName("..\\D:y\\z"), "y/z");
    EXPECT_EQ(update_texts::safeMemberName("C:D:x"), "x");
    EXPECT_EQ(update_texts::safeMemberName("a/C:x"), "a/C:x");

    // The archive sits in pkg/ and is unpacked into that same folder, so each member is checked
    // under pkg/ with its cleaned name.
    TempDir dir;
    fs::create_directories(dir.path("pkg"));
    writeAll(dir.path("pkg/p.zip"), makeZip({{"../evil", "1"},
                                             {"/abs", "2"},
                                             {"C:\\x", "3"},
                                             {"sub/Quorvix", "4"},
                                             {"Quorvix", "5"},
                                             {"Quorvix.sig", "6"}}));
    const UnpackResult r = unzipPackage(dir.path("pkg/p.zip"));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(readAll(dir.path("pkg/evil")), "1");
    EXPECT_EQ(readAll(dir.path("pkg/abs")), "2");
    EXPECT_EQ(readAll(dir.path("pkg/x")), "3");
    EXPECT_EQ(readAll(dir.path("pkg/sub/Quorvix")), "4");
    // program_path is the top-level Quorvix, not sub/Quorvix, even though both names end in the
    // program's name.
    EXPECT_EQ(r.program_path, dir.path("pkg/Quorvix"));
    // Nothing was written to the parent of pkg/.
    EXPECT_FALSE(fs::exists(dir.path("evil")));
}

// link.zip lists a.txt before the link, and a.txt must not exist afterwards, so a refused archive
// must be rejected before any member is written.
TEST(UpdateUnpack, RefusedPackagesWriteNothing) {
    TempDir dir;
    writeAll(dir.path("link.zip"), makeZip({{"a.txt", "a"}, {"ln", "/etc/passwd", true}}));
    writeAll(dir.path("plain.zip"), "this is not an archive");
    EXPECT_FALSE(unzipPackage(dir.path("link.zip")).ok);
    EXPECT_FALSE(unzipPackage(dir.path("plain.zip")).ok);
    UnpackLimits small;
    // The single member is 100 bytes against a 10-byte limit.
    small.max_member_size = 10;
    writeAll(dir.path("big.zip"), makeZip({{"big.bin", std::string(100, 'x')}}));
    EXPECT_FALSE(unzipPackage(dir.path("big.zip"), small).ok);
    EXPECT_FALSE(fs::exists(dir.path("a.txt")));
    EXPECT_FALSE(fs::exists(dir.path("ln")));
    EXPECT_FALSE(fs::exists(dir.path("big.bin")));

    // A link planted in the folder is not followed.
    fs::create_directories(dir.path("elsewhere"));
    // sub is a link to elsewhere/, so unpacking "sub/f" has to fail rather than write through the
    // link.
    fs::create_directory_symlink(dir.path("elsewhere"), dir.path("sub"));
    writeAll(dir.path("sub.zip"), makeZip({{"sub/f", "f"}}));
    EXPECT_FALSE(unzipPackage(dir.path("sub.zip")).ok);
    EXPECT_FALSE(fs::exists(dir.path("elsewhere/f")));
}

// verifyProgram needs the file plus a ".sig" beside it holding a signature over the file's exact
// bytes by the key in trust; a missing signature, another key, changed bytes or an empty trust all
// fail.
TEST(UpdateSignature, OnlyTheMakersSignatureCounts) {
    TestKey maker;
    TestKey other;
    TempDir dir;
    const std::string program = "#!/bin/sh\nexit 0\n";
    platform::ProgramTrust trust;
    trust.ed25519_public_key_hex = maker.publicHex();
    const std::string p = dir.path("Quorvix");
    writeAll(p, program);
    EXPECT_FALSE(platform::verifyProgram(p, trust));  // no signature
    writeAll(p + ".sig", other.sign(program));
    EXPECT_FALSE(platform::verifyProgram(p, trust));
    writeAll(p + ".sig", maker.sign(program));
    EXPECT_TRUE(platform::verifyProgram(p, trust));
    // Only the bytes change, to break the signature; the file is never run.
    writeAll(p, program + "rm -rf ~\n");
    EXPECT_FALSE(platform::verifyProgram(p, trust));
    writeAll(p, program);
    // A default ProgramTrust carries no key, so even the maker's signature is refused.
    EXPECT_FALSE(platform::verifyProgram(p, platform::ProgramTrust{}));
    EXPECT_TRUE(platform::isProgramFileName("Quorvix"));
    EXPECT_FALSE(platform::isProgramFileName("Quorvix.sig"));
}

TEST(UpdateProgress, TextsAndPercent) {
    // Zero gives an empty text; sizes below 1 MB are shown in KB with one decimal (512 gives 0.5
    // KB), and whole megabytes show no decimal (3 MB).
    EXPECT_EQ(UpdateProgressDlg::sizeText(0), QString());
    EXPECT_EQ(UpdateProgressDlg::sizeText(512), QStringLiteral("0.5 KB"));
    EXPECT_EQ(UpdateProgressDlg::sizeText(1536), QStringLiteral("1.5 KB"));
    EXPECT_EQ(UpdateProgressDlg::sizeText(1048576), QStringLiteral("1 MB"));
    EXPECT_EQ(UpdateProgressDlg::sizeText(3 * 1048576), QStringLiteral("3 MB"));
    // percentOf rounds down (999 of 1000 gives 99), and a zero total counts as complete at 100.
    EXPECT_EQ(UpdateProgressDlg::percentOf(1000, 0), 0);
    EXPECT_EQ(UpdateProgressDlg::percentOf(1000, 999), 99);
    EXPECT_EQ(UpdateProgressDlg::percentOf(1000, 1000), 100);
    EXPECT_EQ(UpdateProgressDlg::percentOf(0, 5), 100);
}

namespace {

// The flow in a temporary work folder "run/" (the current directory), with
// the package downloaded into its parent as in an installed program.
class UpdateFlow : public ::testing::Test {
protected:
    // The current directory is process-wide, so SetUp switches to run/ and TearDown restores the
    // old one for later tests.
    void SetUp() override {
        old_ = QDir::currentPath();
        fs::create_directories(dir_.path("run"));
        QDir::setCurrent(QString::fromStdString(dir_.path("run")));
    }
    void TearDown() override { QDir::setCurrent(old_); }

    // Every box goes to boxes_ instead of the screen, and answer_ is returned as the user's reply;
    // the trust key is maker_'s, so only packages signed by maker_ verify.
    std::unique_ptr<VersionUpdateControl> makeCtrl(int language, const std::string &query_path) {
        VersionUpdateControl::Options o;
        o.install_form = 0;
        o.trust.ed25519_public_key_hex = maker_.publicHex();
        o.timeouts = quickTimeouts();
        auto c = std::make_unique<VersionUpdateControl>(
            &window_, language, QStringLiteral("Quorvix"), 7000,
            QString::fromStdString(server_.url(query_path)), o);
        c->setBoxPresenter([this](const UpdateBox &b) {
            boxes_.push_back(b);
            return answer_;
        });
        return c;
    }

    std::string package(bool tamper) {
        // When run, the script writes started.txt beside itself, which shows that the installed
        // program was really started.
        const std::string program = "#!/bin/sh\necho started > \"$(dirname \"$0\")/started.txt\"\n";
        const std::string sig = maker_.sign(program);
        // Tampering appends a line after signing, so the stored signature no longer matches the
        // program's bytes.
        return makeZip({{"Quorvix", tamper ? program + "# changed\n" : program},
                        {"Quorvix.sig", sig},
                        {"doc/readme.txt", "new"}});
    }

    TempDir dir_;
    QString old_;
    LoopbackServer server_;
    TestKey maker_;
    QWidget window_;
    std::vector<UpdateBox> boxes_;
    // Every question is answered No unless a test sets this.
    bool answer_ = false;
};

}  // namespace

// The second argument of checkResult is 1 for a newer server version, 0 for an equal one and -1
// when the query fails ("/gone" has no reply, so it gets 404); only a newer version raises a
// single Yes/No box in the chosen language.
TEST_F(UpdateFlow, StartupCheckAsksOnlyForNewer) {
    server_.set("/newer", {200, "version=7001\nfileurl=http://h/p.zip\n"});
    server_.set("/equal", {200, "version=7000\nfileurl=http://h/p.zip\n"});
    struct Case {
        const char *path;
        int language;
        int comparison;
        const char *text;
    } cases[] = {
        {"/newer", 1, 1, "Version number: <font color=#0000FF size=4>0.0.007.001</font>"},
        {"/newer", 0, 1, "版本号：<font color=#0000FF size=4>0.0.007.001</font>"},
        {"/equal", 1, 0, nullptr},
        {"/gone", 1, -1, nullptr},
    };
    for (const Case &c : cases) {
        boxes_.clear();
        auto ctrl = makeCtrl(c.language, c.path);
        QueuedSpy spy(ctrl.get(), &VersionUpdateControl::checkResult);
        ctrl->startStartupCheck();
        ASSERT_TRUE(spy.wait(10000)) << c.path;
        EXPECT_EQ(spy.at(0).at(1).toInt(), c.comparison) << c.path;
        // Gives queued work on this thread a turn before boxes_ is read.
        QCoreApplication::processEvents();
        if (c.text == nullptr) {
            EXPECT_TRUE(boxes_.empty()) << c.path;
            continue;
        }
        ASSERT_EQ(boxes_.size(), 1u);
        EXPECT_TRUE(boxes_[0].yes_no);
        EXPECT_EQ(boxes_[0].title,
                  QString::fromUtf8(c.language == 1 ? "Version update" : "版本更新"));
        EXPECT_TRUE(boxes_[0].text.contains(QString::fromUtf8(c.text)))
            << boxes_[0].text.toStdString();
    }
}

// After the check, Download is enabled whenever a version came back and Update only when it is
// newer; a failed check disables both and shows the error text, while an empty expected text
// always matches.
TEST_F(UpdateFlow, VersionDialogButtonsAndError) {
    server_.set("/newer", {200, "version=7001\nfileurl=http://h/p.zip\n"});
    server_.set("/equal", {200, "version=7000\nfileurl=http://h/p.zip\n"});
    struct Case {
        const char *path;
        bool download;
        bool update;
        const char *meg;
    } cases[] = {
        {"/newer", true, true, ""},
        {"/equal", true, false, ""},
        {"/gone", false, false, "An error occurred while checking for updates!"},
    };
    for (const Case &c : cases) {
        auto ctrl = makeCtrl(1, c.path);
        ctrl->checkVersion(1);
        // QTRY_VERIFY keeps processing events until the dialog exists or its default timeout
        // passes.
        QTRY_VERIFY(ctrl->versionDlg() != nullptr);
        VersionUpdateDlg *dlg = ctrl->versionDlg();
        EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Detecting version updates"));
        // The check starts when the dialog shows; its answer replaces the
        // "checking" text.
        QTRY_VERIFY_WITH_TIMEOUT(
            !dlg->megLabel()->text().contains(QStringLiteral("Checking for a version update")),
            10000);
        EXPECT_EQ(dlg->downloadButton()->isEnabled(), c.download) << c.path;
        EXPECT_EQ(dlg->updateButton()->isEnabled(), c.update) << c.path;
        EXPECT_TRUE(dlg->megLabel()->text().contains(QString::fromUtf8(c.meg))) << c.path;
        if (c.download) {
            EXPECT_TRUE(dlg->versionLabel()->text().contains(QStringLiteral("Server version: ")));
        }
        // The dialog is closed so that the next case starts from a fresh control and dialog.
        dlg->close();
    }
}

// Each run uses its own folder with run/ as the current directory, so the package downloads and
// unpacks into that folder; the signed run must end with code 1 and the program started, the
// tampered run with code 2 and nothing installed.
TEST_F(UpdateFlow, SignedUpdateIsStartedTamperedIsNot) {
    for (bool tamper : {false, true}) {
        boxes_.clear();
        const std::string folder = dir_.path(tamper ? "t" : "s");
        fs::create_directories(folder);
        fs::create_directories(folder + "/run");
        QDir::setCurrent(QString::fromStdString(folder + "/run"));
        server_.set("/q", {200, "version=7001\nfileurl=" + server_.url("/pkg/update.zip")});
        server_.set("/pkg/update.zip", {200, package(tamper)});
        auto ctrl = makeCtrl(1, "/q");
        window_.show();
        QueuedSpy check(ctrl.get(), &VersionUpdateControl::checkResult);
        QueuedSpy over(ctrl.get(), &VersionUpdateControl::updateOver);
        // Yes is given to every box, including the update question.
        answer_ = true;  // Yes to the question
        ctrl->startStartupCheck();
        ASSERT_TRUE(over.wait(15000));
        QCoreApplication::processEvents();
        if (!tamper) {
            EXPECT_EQ(over.at(0).at(0).toInt(), 1);
            QTRY_VERIFY_WITH_TIMEOUT(fs::exists(folder + "/started.txt"), 10000);
            EXPECT_EQ(readAll(folder + "/doc/readme.txt"), "new");
            EXPECT_FALSE(fs::exists(folder + "/update.zip"));
            // A completed update hides the main window.
            EXPECT_FALSE(window_.isVisible());
            ASSERT_FALSE(boxes_.empty());
            EXPECT_TRUE(boxes_.back().text.contains(
                QStringLiteral("Download successful, version update complete!")));
        } else {
            // After the refused package, there is no program path to start and runUpdateVersion
            // refuses; the package stays on disk.
            EXPECT_EQ(over.at(0).at(0).toInt(), 2);
            EXPECT_TRUE(ctrl->getExePath().isEmpty());
            EXPECT_FALSE(ctrl->runUpdateVersion());
            EXPECT_FALSE(fs::exists(folder + "/Quorvix"));
            EXPECT_TRUE(fs::exists(folder + "/update.zip"));
            ASSERT_GE(boxes_.size(), 3u);
            EXPECT_TRUE(boxes_[1].text.contains(QStringLiteral("Unzip failed!")));
            // The pause gives a wrongly started script time to write its file, so the absence
            // check below is not passing merely because it ran too soon.
            QTest::qWait(500);
            EXPECT_FALSE(fs::exists(folder + "/started.txt"));
        }
    }
}

// _setStartDownload(false) downloads without installing, and the package is renamed in the parent
// of run/ from the program name and the server version, so 8000 gives "Quorvix V0.0.008.zip".
TEST_F(UpdateFlow, DownloadOnlyRunRenamesThePackage) {
    server_.set("/q", {200, "version=8000\nfileurl=" + server_.url("/pkg/update.zip")});
    server_.set("/pkg/update.zip", {200, std::string(3000, 'z')});
    auto ctrl = makeCtrl(0, "/q");
    QueuedSpy check(ctrl.get(), &VersionUpdateControl::checkResult);
    ctrl->startStartupCheck();
    // The check must finish first so that the version and URL are known before the download
    // starts.
    ASSERT_TRUE(check.wait(10000));
    // Connected before the download starts, so its end cannot be emitted unseen.
    QueuedSpy over(ctrl.get(), &VersionUpdateControl::downloadOver);
    ctrl->_setStartDownload(false);
    ASSERT_TRUE(ctrl->progressDlg() != nullptr);
    EXPECT_EQ(ctrl->progressDlg()->leftLabel()->text(), QString::fromUtf8("下载"));
    ASSERT_TRUE(over.wait(10000));
    QCoreApplication::processEvents();
    EXPECT_EQ(readAll(dir_.path("Quorvix V0.0.008.zip")), std::string(3000, 'z'));
    ASSERT_GE(boxes_.size(), 2u);
    // The success box comes second to last; the last box offers to show the downloaded file.
    EXPECT_EQ(boxes_[boxes_.size() - 2].text,
              QString::fromUtf8("<font color=#00C800 size=4>下载成功！</font>"));
    EXPECT_EQ(boxes_.back().title, QString::fromUtf8("查看下载文件"));
}
