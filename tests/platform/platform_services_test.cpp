// The Qt-free operating-system services.
#include "platform/atomic_file.h"
#include "platform/executable_path.h"
#include "platform/install_form.h"
#include "platform/private_folder.h"
#include "platform/process.h"
#include "platform/text_encoding.h"
#include "platform/tick_count.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Reads the whole file as raw bytes, so UTF-8 text compares byte for byte.
std::string readFile(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Creates or truncates the file, writing the bytes as given.
void writeFile(const fs::path &p, const std::string &text) {
    std::ofstream out(p, std::ios::binary);
    out << text;
}

// Counts only the folder's direct entries; the atomic-write tests use it to prove that no
// temporary file was left behind.
size_t entryCount(const fs::path &dir) {
    return static_cast<size_t>(
        std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

}  // namespace

// The difference is taken modulo 2^32: from 0xFFFFFFF0 to the wrap is 0x10, plus 0x10 after it,
// giving 0x20.
TEST(TickCount, DifferencesSurviveTheWrap) {
    EXPECT_EQ(platform::ticksBetween(0xFFFFFFF0u, 0x10u), 0x20u);
    EXPECT_EQ(platform::ticksBetween(5, 5), 0u);
    const uint32_t start = platform::tickCountMs();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_GE(platform::ticksBetween(start, platform::tickCountMs()), 20u);
}

TEST(AtomicFile, ReplacesContentKeepsModeAndLeavesNoTemporaryFile) {
    TempDir dir;
    const fs::path file = dir.path() / "settings.temp";
    ASSERT_TRUE(platform::writeFileAtomically(file.string(), "first"));
    EXPECT_EQ(readFile(file), "first");
#ifndef _WIN32
    // Mode bits are POSIX; Windows keeps no such thing to carry over.
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
#endif
    // The replacing write must keep the 0640 mode set above and must handle non-ASCII content.
    ASSERT_TRUE(platform::writeFileAtomically(file.string(), "中文 second"));
    EXPECT_EQ(readFile(file), "中文 second");
#ifndef _WIN32
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
#endif
    // Only settings.temp remains, so the temporary used for the replacement was renamed or
    // removed.
    EXPECT_EQ(entryCount(dir.path()), 1u);
    // Empty content is a valid write that leaves an empty file.
    ASSERT_TRUE(platform::writeFileAtomically(file.string(), ""));
    EXPECT_EQ(readFile(file), "");
}

TEST(AtomicFile, LinkKeepsPointingAtTheReplacedFile) {
#ifdef _WIN32
    GTEST_SKIP() << "symbolic links need a privilege on Windows that test runs do not have";
#endif
    TempDir dir;
    const fs::path real = dir.path() / "real.json";
    const fs::path link = dir.path() / "link.json";
    writeFile(real, "old");
    fs::create_symlink(real, link);
    // Writing through a link replaces the file it points to and leaves the link itself in place.
    ASSERT_TRUE(platform::writeFileAtomically(link.string(), "new"));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(readFile(real), "new");
}

TEST(AtomicFile, FailureLeavesEverythingAsItWas) {
    TempDir dir;
    EXPECT_FALSE(platform::writeFileAtomically((dir.path() / "no/such/folder/x").string(), "x"));
    const fs::path folder = dir.path() / "occupied";
    fs::create_directory(folder);
    writeFile(folder / "inside", "keep");
    // A path that is a folder is refused, and the folder's contents stay untouched.
    EXPECT_FALSE(platform::writeFileAtomically(folder.string(), "x"));
    EXPECT_EQ(readFile(folder / "inside"), "keep");
    // Only the "occupied" folder remains, so neither failed write left a temporary behind.
    EXPECT_EQ(entryCount(dir.path()), 1u);
    EXPECT_FALSE(platform::writeFileAtomically("", "x"));
}

// The POSIX form tells a writer that is gone by its process id and flock;
// the Win32 form does not clear such leftovers.
#ifndef _WIN32
// What a killed writer leaves beside the file is removed by the next write
// of that file, and nothing else is: not the temporary of a writer still at
// work (alive or holding its file locked), not other names, not links.
TEST(AtomicFile, NextWriteRemovesOnlyTemporariesOfWritersThatAreGone) {
    TempDir dir;
    const fs::path file = dir.path() / "Quorvix.temp";
    // The child exits at once and is reaped, giving a process id whose process has ended.
    const pid_t gone = ::fork();
    if (gone == 0)
        ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    // The parent's id stands for a writer that is still running.
    const std::string dead = std::to_string(gone), alive = std::to_string(::getppid());
    const std::string hex = ".0123456789abcdef";
    // Leftovers in the form the test treats as ours are the target name, ".tmp.", the writer's
    // process id, a dot and sixteen hex digits.
    const std::string stale[] = {"Quorvix.temp.tmp." + dead + hex,
                                 "Quorvix.temp.tmp." + dead + ".fedcba9876543210"};
    const std::string kept[] = {
        "Quorvix.temp.tmp." + alive + hex,                 // its writer runs
        "Quorvix.temp.tmp." + dead + ".0123",              // not the form of ours
        "Quorvix.temp.tmp.x" + dead + hex,                 // not the form of ours
        "Other.temp.tmp." + dead + hex,                    // another file's
        "Quorvix.temp.tmp." + dead + ".a1a1a1a1a1a1a1a1",  // a link, below
        "Quorvix.temp.tmp." + dead + ".b2b2b2b2b2b2b2b2",  // locked, below
    };
    for (const auto &name : stale)
        writeFile(dir.path() / name, "left by a killed writer");
    // Writes only the first four kept names; the link and the locked file are made below.
    for (size_t i = 0; i + 2 < std::size(kept); ++i)
        writeFile(dir.path() / kept[i], "keep");
    writeFile(dir.path() / "target", "keep");
    // The link must survive, and its target must not be touched.
    fs::create_symlink(dir.path() / "target", dir.path() / kept[4]);
    writeFile(dir.path() / kept[5], "keep");
    // An exclusive flock marks a writer still at work, so its temporary is kept even though its
    // process id is gone.
    const int held = ::open((dir.path() / kept[5]).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    ASSERT_TRUE(platform::writeFileAtomically(file.string(), "new"));
    EXPECT_EQ(readFile(file), "new");
    for (const auto &name : stale)
        EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path() / name))) << name;
    for (const auto &name : kept)
        EXPECT_TRUE(fs::exists(fs::symlink_status(dir.path() / name))) << name;
    EXPECT_EQ(readFile(dir.path() / "target"), "keep");
    ::close(held);
    // Nothing of this write's own is left.
    EXPECT_EQ(entryCount(dir.path()), 1u + std::size(kept) + 1u);
}
#endif  // _WIN32

// The result is the exit status; nullopt means nothing was started, as with a missing program, an
// empty argument list or an empty program name.
TEST(Process, StartedOrNot) {
#ifdef _WIN32
    GTEST_SKIP() << "POSIX programs (true, sh); the Win32 form is tested with a probe program "
                    "in platform_win32_test";
#endif
    EXPECT_EQ(platform::runProcessAndWait({"true"}), 0);
    EXPECT_EQ(platform::runProcessAndWait({"sh", "-c", "exit 3"}), 3);
    EXPECT_FALSE(platform::runProcessAndWait({"/no/such/program"}).has_value());
    EXPECT_FALSE(platform::runProcessAndWait({}).has_value());
    EXPECT_FALSE(platform::runProcessAndWait({""}).has_value());
}

TEST(TextEncoding, ChineseCodePages) {
    using platform::ChineseCodePage;
    // nullopt means the text cannot be encoded in that code page.
    struct Case {
        std::string utf8;
        std::optional<std::string> gb2312;
        std::optional<std::string> gbk;
    };
    const Case cases[] = {
        {"中文", std::string("\xD6\xD0\xCE\xC4"), std::string("\xD6\xD0\xCE\xC4")},
        {"Tessaro", std::string("Tessaro"), std::string("Tessaro")},
        {"", std::string(), std::string()},
        {"喆", std::nullopt, std::string("\x86\xB4")},  // in GBK only
        {"😀", std::nullopt, std::nullopt},
        {"\xC3\x28", std::nullopt, std::nullopt},  // not UTF-8
    };
    // Every case that encodes in GBK must also decode back to the same UTF-8.
    for (const Case &c : cases) {
        EXPECT_EQ(platform::encodeUtf8As(c.utf8, ChineseCodePage::Gb2312), c.gb2312) << c.utf8;
        EXPECT_EQ(platform::encodeUtf8As(c.utf8, ChineseCodePage::Gbk), c.gbk) << c.utf8;
        if (c.gbk) {
            EXPECT_EQ(platform::decodeToUtf8(*c.gbk, ChineseCodePage::Gbk), c.utf8);
        }
    }
    // The first byte of the two-byte encoding above, on its own, does not decode.
    EXPECT_FALSE(platform::decodeToUtf8("\xD6", ChineseCodePage::Gb2312).has_value());
}

TEST(InstallForm, MarkersDecideTheFormAndTheRoot) {
    const platform::InstallMarkers markers{"app.folder", "app.bundle", "_internal"};
    TempDir dir;
    // The root is canonical, so expected paths match the resolved paths the detector returns.
    const fs::path root = fs::canonical(dir.path());
    struct Case {
        const char *what;
        std::vector<const char *> folders;
        std::vector<const char *> files;
        const char *exe;
        int form;
        const char *resource_root;
    };
    // Markers are looked for inside "_internal" and beside the program; when both exist the one
    // beside wins and the program folder becomes the root, and with no marker at all the root is
    // the folder holding "res" further up, or else the program's own folder.
    const Case cases[] = {
        {"build tree: res a few levels up",
         {"build/tests/core", "build/res/image"},
         {"build/tests/core/prog"},
         "build/tests/core/prog",
         0,
         "build"},
        {"program folder, marker inside",
         {"app/_internal/res"},
         {"app/prog", "app/_internal/app.folder"},
         "app/prog",
         2,
         "app/_internal"},
        {"program folder, marker beside",
         {"app2/_internal"},
         {"app2/prog", "app2/app.folder", "app2/_internal/app.folder"},
         "app2/prog",
         2,
         "app2"},
        {"unpacked single-file bundle",
         {"bundle"},
         {"bundle/prog", "bundle/app.bundle"},
         "bundle/prog",
         1,
         "bundle"},
        {"nothing anywhere", {"bare"}, {"bare/prog"}, "bare/prog", 0, "bare"},
    };
    // The programs carry this system's suffix ("prog.exe" on Windows).
    const auto program = [](std::string name) {
        // Only names ending in "prog" get the suffix, so folders and marker files keep their
        // names.
        if (name.size() >= 4 && name.compare(name.size() - 4, 4, "prog") == 0)
            name += platform::executableSuffix();
        return name;
    };
    // All cases share one root, but each lives in its own subfolder so that its markers do not
    // reach the others.
    for (const Case &c : cases) {
        for (const char *folder : c.folders) {
            fs::create_directories(root / folder);
        }
        for (const char *file : c.files) {
            writeFile(root / program(file), "");
        }
        const auto found = platform::detectInstallForm((root / program(c.exe)).u8string(), markers);
        EXPECT_EQ(found.form, c.form) << c.what;
        // make_preferred turns the expected root's separators into this system's own before the
        // comparison.
        EXPECT_EQ(found.resource_root,
                  (root / fs::u8path(c.resource_root).make_preferred()).u8string())
            << c.what;
    }
#ifdef _WIN32
    return;  // symbolic links need a privilege on Windows that test runs do not have
#endif
    // The root is the real folder, reached through a link.
    fs::create_directory_symlink(root / "bare", root / "alias");
    // Through the alias link the resource root must come out as the real folder.
    EXPECT_EQ(platform::detectInstallForm((root / "alias/prog").string(), markers).resource_root,
              (root / "bare").string());
}

TEST(ExecutablePath, NamesThisTestProgram) {
    const std::string exe = platform::ownExecutablePath();
    ASSERT_FALSE(exe.empty());
    EXPECT_TRUE(fs::path(exe).is_absolute());
    // The build's suffix define must match what the library reports at run time.
    EXPECT_EQ(platform::executableSuffix(), QV_EXECUTABLE_SUFFIX);
    // The program running these tests is expected to be platform_services with this system's
    // suffix.
    EXPECT_EQ(fs::u8path(exe).filename(), "platform_services" QV_EXECUTABLE_SUFFIX);
    EXPECT_TRUE(fs::is_regular_file(fs::u8path(exe)));
}
