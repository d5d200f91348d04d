// The Win32 services that need a second program: the occupancy lock (a named
// mutex) held by another process, and a program started without a console
// that receives its arguments exactly as given.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/executable_path.h"
#include "platform/occupancy_lock.h"
#include "platform/private_folder.h"
#include "platform/process.h"

namespace fs = std::filesystem;
using platform::LockStatus;
using platform::OccupancyLock;

namespace {

// Two-pass UTF-8 to UTF-16 conversion. Because the length is -1, the first call's count includes
// the terminator, so the string is sized n - 1: "abc" gives n = 4 and three characters. A failed
// call (0) or an empty input (1) yields an empty string. The second call writes n units, and the
// terminator lands in the string's own terminating slot.
std::wstring wide(const std::string &s) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, nullptr, 0);
    std::wstring w(static_cast<size_t>(n > 1 ? n - 1 : 0), L'\0');
    if (n > 1)
        MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, w.data(), n);
    return w;
}

// The helper is looked for beside the running test executable. u8path keeps a non-ASCII folder
// intact through the UTF-8 strings used everywhere here.
std::string helperPath() {
    return (fs::u8path(platform::ownExecutablePath()).parent_path() / "platform_win32_helper.exe")
        .u8string();
}

std::string readFile(const std::string &path) {
    std::ifstream in(fs::u8path(path), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A lock name no other test process uses.
std::string uniqueName() {
    // The process id keeps names apart between test processes, and the shared atomic counter keeps
    // them apart within one process. Process 4120, for example, gets "...-4120-0" and then
    // "...-4120-1".
    static std::atomic<int> counter{0};
    return "hid#qv-win32-test-" + std::to_string(GetCurrentProcessId()) + "-" +
           std::to_string(counter++);
}

// Owns one private folder for one test and removes it recursively when destroyed, ignoring errors.
// An empty path is skipped, so nothing is removed if no folder was made.
class TempFolder {
public:
    TempFolder() : path_(platform::makePrivateTempFolder("qv-win32")) {}
    ~TempFolder() {
        std::error_code ignored;
        if (!path_.empty())
            fs::remove_all(fs::u8path(path_), ignored);
    }
    std::string file(const std::string &name) const {
        return (fs::u8path(path_) / fs::u8path(name)).u8string();
    }
    const std::string &path() const { return path_; }

private:
    std::string path_;
};

// The helper holding a lock name in a process of its own.
class Holder {
public:
    // Each argument is quoted, so the helper receives [0] its path, [1] "hold", [2] the name, [3]
    // the ready file, [4] the release file and [5] the optional folder, matching what its hold()
    // reads. CreateProcessW needs a writable buffer, hence line.data(). If the start fails,
    // started_ stays false and the other members do nothing.
    Holder(const TempFolder &folder, const std::string &name, const std::string &lock_folder = {})
        : ready_(folder.file("ready")), release_(folder.file("release")) {
        std::wstring line = L"\"" + wide(helperPath()) + L"\" hold \"" + wide(name) + L"\" \"" +
                            wide(ready_) + L"\" \"" + wide(release_) + L"\"";
        if (!lock_folder.empty())
            line += L" \"" + wide(lock_folder) + L"\"";
        STARTUPINFOW si{};
        si.cb = sizeof si;
        started_ = CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                                  nullptr, nullptr, &si, &pi_);
    }
    // Terminates unconditionally, so a helper still holding a lock never outlives the test. It
    // waits up to 10 s before closing both handles.
    ~Holder() {
        if (started_) {
            TerminateProcess(pi_.hProcess, 1);
            WaitForSingleObject(pi_.hProcess, 10000);
            CloseHandle(pi_.hThread);
            CloseHandle(pi_.hProcess);
        }
    }
    // What the helper wrote once it tried the lock: "1" held, "0" refused.
    std::string waitReady() const {
        // Up to 3000 rounds of at most 10 ms each, about 30 s. If the process ends first, the
        // ready file is checked once more, since it may have been written just before exit.
        for (int i = 0; started_ && i < 3000; ++i) {
            if (fs::exists(fs::u8path(ready_)))
                return readFile(ready_);
            if (WaitForSingleObject(pi_.hProcess, 10) == WAIT_OBJECT_0)
                return fs::exists(fs::u8path(ready_)) ? readFile(ready_) : "ended";
        }
        return "no answer";
    }
    bool releaseAndWait() {
        // The temporary stream is closed at the end of this statement, so the file exists before
        // the wait begins. The helper polls for it every 10 ms.
        std::ofstream(fs::u8path(release_)) << "go";
        return WaitForSingleObject(pi_.hProcess, 30000) == WAIT_OBJECT_0;
    }
    // Ends the helper without any release step, so the caller can check that the name frees up
    // when its holder dies.
    bool kill() {
        return TerminateProcess(pi_.hProcess, 9) &&
               WaitForSingleObject(pi_.hProcess, 30000) == WAIT_OBJECT_0;
    }
    bool started() const { return started_; }

private:
    std::string ready_, release_;
    PROCESS_INFORMATION pi_{};
    bool started_ = false;
};

// The result is a temporary, so any lock it took is dropped at the end of the statement. That lets
// one test probe the same name repeatedly.
LockStatus tryName(const std::string &name) {
    return OccupancyLock::acquire("", name).status;
}

}  // namespace

TEST(NamedMutexLock, AnotherProcessHoldsUntilItReleasesOrDies) {
    // The same scenario runs twice: once with an orderly release and once with the holder killed.
    for (const bool dies : {false, true}) {
        TempFolder folder;
        const std::string name = uniqueName();
        Holder holder(folder, name);
        ASSERT_TRUE(holder.started()) << helperPath();
        // The helper must have reported "1" before probing, or the probe could win the race for
        // the name.
        ASSERT_EQ(holder.waitReady(), "1");
        EXPECT_EQ(tryName(name), LockStatus::HeldByOther) << "dies " << dies;
        EXPECT_EQ(tryName(name + "-other"), LockStatus::Acquired);
        ASSERT_TRUE(dies ? holder.kill() : holder.releaseAndWait());
        EXPECT_EQ(tryName(name), LockStatus::Acquired) << "dies " << dies;
    }
}

TEST(NamedMutexLock, HolderInThisProcessRefusesEveryoneElse) {
    TempFolder folder;
    const std::string name = uniqueName();
    // Held in `first` for the rest of the test; it is released only at the reset below.
    auto first = OccupancyLock::acquire("\\\\?\\hid#whatever", name);
    ASSERT_EQ(first.status, LockStatus::Acquired) << first.reason;
    // A second acquisition from the same process is refused too, so holding is not shared per
    // process.
    EXPECT_EQ(tryName(name), LockStatus::HeldByOther);  // a second handle here
    Holder other(folder, name);
    EXPECT_EQ(other.waitReady(), "0");  // and another program
    first.lock.reset();
    EXPECT_EQ(tryName(name), LockStatus::Acquired);
}

// Test processes running side by side emulate devices with equal paths: a
// lock folder of their own keeps their names apart, while the default stays
// the plain name every program shares.
TEST(NamedMutexLock, LockFolderPartsTheNames) {
    TempFolder folder;
    const std::string name = uniqueName();
    // The helper uses backslashes in its lock folder, while this process still has the default
    // folder.
    Holder holder(folder, name, "C:\\qv\\other-test-process\\locks");
    ASSERT_EQ(holder.waitReady(), "1");
    EXPECT_EQ(tryName(name), LockStatus::Acquired);
    platform::setOccupancyLockFolder(folder.path() + "\\locks");
    EXPECT_EQ(tryName(name), LockStatus::Acquired);
    // The same folder written with forward slashes must map to the helper's name.
    platform::setOccupancyLockFolder("C:/qv/other-test-process/locks");
    EXPECT_EQ(tryName(name), LockStatus::HeldByOther);  // the same folder, either separator
    // Restores the default for later tests in this process. EXPECT failures do not return early,
    // so this line always runs once the helper has answered "1".
    platform::setOccupancyLockFolder({});
}

TEST(ProcessStart, NoConsoleArgumentsAsGivenAndTheExitCode) {
    TempFolder folder;
    const std::string result = folder.file("probe result");
    // Covers an embedded space, a quote, a trailing backslash, a trailing backslash after a space,
    // an empty string, backslashes before a quote, and non-ASCII text. Each one must come back
    // byte for byte through the helper's CommandLineToArgvW.
    const std::vector<std::string> args = {"plain",         "two words", "quote\"d", "trail\\",
                                           "trail space\\", "",          "a\\\\\"b", "中文"};
    std::vector<std::string> argv = {helperPath(), "probe", result};
    argv.insert(argv.end(), args.begin(), args.end());
    // 7 is the helper's probe success code. Its result file starts with the console line and then
    // has one argument per line.
    EXPECT_EQ(platform::runProcessAndWait(argv), 7);
    std::string expected = "no console window\n";
    for (const auto &a : args)
        expected += a + "\n";
    EXPECT_EQ(readFile(result), expected);

    // Both a missing executable and an empty argument list must give no exit code at all.
    EXPECT_FALSE(platform::runProcessAndWait({folder.file("missing.exe")}).has_value());
    EXPECT_FALSE(platform::runProcessAndWait({}).has_value());
}
