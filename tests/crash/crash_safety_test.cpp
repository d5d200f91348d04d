// A writer process is killed with SIGKILL at random moments while it writes
// the settings file, a quick-command export, an exported tool or a log file
// through the programs' own writers. After every kill the file must be one
// complete generation, the one before the interrupted write or the one it
// was writing, never a mixture, a truncation or an empty file; a log file
// must hold whole lines in order, of which only the last may be cut short.
// Temporary files of killed writers must not pile up.
//
// QV_CRASH_KILLS sets the kills per kind (default 20), QV_CRASH_SEED the
// seed of the kill moments; each test prints what it saw.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "config_block/test_tool_config.h"
#include "crash_contents.h"
#include "pages/short_cmd_file.h"

extern char **environ;

namespace {

namespace fs = std::filesystem;

int envNumber(const char *name, int fallback) {
    const char *v = std::getenv(name);
    return v && *v ? std::atoi(v) : fallback;
}

// A private folder in the build tree, removed with its content.
class WorkFolder {
public:
    WorkFolder() {
        std::string tmpl = std::string(CRASH_WORK_ROOT) + "/crash-XXXXXX";
        if (::mkdtemp(tmpl.data()))
            path_ = tmpl;
    }
    ~WorkFolder() {
        std::error_code ignored;
        if (!path_.empty())
            fs::remove_all(path_, ignored);
    }
    const std::string &path() const { return path_; }

private:
    std::string path_;
};

std::string readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What the writer announced before it died.
struct Progress {
    bool began = false;  // at least one "begin"
    uint64_t last_begin = 0;
    bool any_done = false;
    uint64_t last_done = 0;
    bool in_write = false;  // the last word was "begin": killed inside a write
};

// One writer process; its standard output is read through a pipe.
class Writer {
public:
    Writer(const std::string &kind, const std::string &folder, uint64_t first) {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addclose(&actions, fds[1]);
        const std::string gen = std::to_string(first);
        std::vector<char *> args = {
            const_cast<char *>(CRASH_WRITER), const_cast<char *>(kind.c_str()),
            const_cast<char *>(folder.c_str()), const_cast<char *>(gen.c_str()), nullptr};
        if (posix_spawn(&pid_, CRASH_WRITER, &actions, nullptr, args.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        out_ = fds[0];
    }
    ~Writer() {
        kill();
        if (out_ >= 0)
            ::close(out_);
    }
    bool started() const { return pid_ > 0; }

    // Waits until the writer has begun its first write; false when it ended
    // or said nothing for a long time.
    bool waitForFirstBegin() {
        while (text_.find("begin ") == std::string::npos) {
            pollfd p{out_, POLLIN, 0};
            if (::poll(&p, 1, 20000) <= 0 || !readSome())
                return false;
        }
        return true;
    }

    // SIGKILL, reap, and read everything it said.
    Progress kill() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            ::waitpid(pid_, &status, 0);
            killed_by_us_ = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
            pid_ = -1;
            while (readSome()) {
            }
        }
        Progress p;
        std::istringstream lines(text_);
        std::string word;
        uint64_t gen = 0;
        while (lines >> word >> gen) {
            if (word == "begin") {
                p.began = true;
                p.last_begin = gen;
                p.in_write = true;
            } else if (word == "done") {
                p.any_done = true;
                p.last_done = gen;
                p.in_write = false;
            }
        }
        return p;
    }
    // False when the writer had ended by itself (a failed write) before the kill.
    bool diedOfTheKill() const { return killed_by_us_; }

private:
    bool readSome() {
        char buf[4096];
        const ssize_t n = ::read(out_, buf, sizeof buf);
        if (n <= 0)
            return false;
        text_.append(buf, static_cast<size_t>(n));
        return true;
    }

    pid_t pid_ = -1;
    int out_ = -1;
    std::string text_;
    bool killed_by_us_ = false;
};

// Temporary files the atomic writes left in the folder.
int leftoverTemps(const std::string &folder) {
    int n = 0;
    for (const auto &e : fs::directory_iterator(folder))
        if (e.path().filename().string().find(".tmp.") != std::string::npos)
            ++n;
    return n;
}

struct ReplacedKind {
    const char *kind;
    const char *file;
    // The generation the file's content holds, checked by the programs'
    // own readers; nothing when it does not read as a file of this kind.
    std::optional<uint64_t> (*generation)(const std::string &content);
    // The complete file of a generation.
    std::string (*expected)(uint64_t gen);
    int max_delay_us;  // kills fall this long after the first write began
};

void PrintTo(const ReplacedKind &k, std::ostream *os) {
    *os << k.kind;
}

std::optional<uint64_t> settingsGen(const std::string &c) {
    return crash_contents::settingsGeneration(c);
}
std::optional<uint64_t> quickGen(const std::string &c) {
    const auto commands = short_cmd_file::parseCommands(c);
    return commands ? crash_contents::quickGeneration(*commands) : std::nullopt;
}
std::optional<uint64_t> toolGen(const std::string &c) {
    const auto config = config_block::parseTestConfig(c);
    return config ? crash_contents::toolGeneration(*config) : std::nullopt;
}
std::string quickText(uint64_t gen) {
    return short_cmd_file::commandsText(crash_contents::quickCommands(gen));
}

class ReplacedFile : public ::testing::TestWithParam<ReplacedKind> {};

TEST_P(ReplacedFile, IsAlwaysOneWholeGenerationAfterAKill) {
    const ReplacedKind &k = GetParam();
    const int kills = envNumber("QV_CRASH_KILLS", 20);
    std::mt19937 rng(static_cast<unsigned>(envNumber("QV_CRASH_SEED", 20261215)));
    std::uniform_int_distribution<int> delay(0, k.max_delay_us);
    WorkFolder work;
    ASSERT_FALSE(work.path().empty());
    const std::string path = work.path() + "/" + k.file;

    bool on_disk = false;  // a generation has been on disk
    uint64_t current = 0;  // the generation on disk
    int in_write = 0, kept_old = 0, took_new = 0, max_temps = 0;
    for (int i = 0; i < kills; ++i) {
        const uint64_t first = on_disk ? current + 1 : 1;
        Writer writer(k.kind, work.path(), first);
        ASSERT_TRUE(writer.started());
        ASSERT_TRUE(writer.waitForFirstBegin()) << "kill " << i;
        std::this_thread::sleep_for(std::chrono::microseconds(delay(rng)));
        const Progress p = writer.kill();
        ASSERT_TRUE(writer.diedOfTheKill()) << "the writer failed before kill " << i;

        if (!fs::exists(path)) {
            // Only before the first write ever completed.
            ASSERT_FALSE(on_disk || p.any_done) << "file gone after kill " << i;
            continue;
        }
        const std::string content = readFile(path);
        ASSERT_FALSE(content.empty()) << "empty file after kill " << i;
        const auto gen = k.generation(content);
        ASSERT_TRUE(gen) << "torn file after kill " << i << " (" << content.size() << " bytes)";
        ASSERT_TRUE(content == k.expected(*gen)) << "mixed content after kill " << i;
        // Old: what was there when this writer started, or what it last
        // finished. New: the generation it was writing when it died.
        const uint64_t old = p.any_done ? p.last_done : current;
        const bool is_old = (on_disk || p.any_done) && *gen == old;
        const bool is_new = p.in_write && *gen == p.last_begin;
        ASSERT_TRUE(is_old || is_new)
            << "kill " << i << ": generation " << *gen << " on disk, last finished " << old
            << ", last begun " << p.last_begin;
        if (p.in_write) {
            ++in_write;
            ++(is_new ? took_new : kept_old);
        }
        on_disk = true;
        current = *gen;
        max_temps = std::max(max_temps, leftoverTemps(work.path()));
        // A killed writer can leave its one temporary file; the next write
        // clears it, so they never pile up.
        ASSERT_LE(leftoverTemps(work.path()), 1) << "after kill " << i;
    }
    if (std::string(k.kind) == "tool") {
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_NE(st.st_mode & S_IXUSR, 0u) << "the exported tool is not runnable";
    }
    std::printf(
        "[crash] %s: %d kills, %d inside a write (%d left the old file, %d the new), "
        "last generation %llu, at most %d temporary file(s) left\n",
        k.kind, kills, in_write, kept_old, took_new, static_cast<unsigned long long>(current),
        max_temps);
    EXPECT_GT(in_write, 0) << "no kill fell inside a write: the test proved nothing";
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ReplacedFile,
    ::testing::Values(ReplacedKind{"settings", "Quorvix.temp", settingsGen,
                                   crash_contents::settingsText, 100000},
                      ReplacedKind{"quick", "commands.cfg", quickGen, quickText, 80000},
                      ReplacedKind{"tool", "Exported", toolGen, crash_contents::toolFile, 150000}),
    [](const ::testing::TestParamInfo<ReplacedKind> &info) { return info.param.kind; });

// Each run writes its own log file; the file must be the run's lines from the
// first on, whole and in order, the last one possibly cut short, and hold every
// line the writer had finished showing.
TEST(LogFile, HoldsWholeLinesInOrderAfterAKill) {
    const int kills = envNumber("QV_CRASH_KILLS", 20);
    std::mt19937 rng(static_cast<unsigned>(envNumber("QV_CRASH_SEED", 20261215)));
    std::uniform_int_distribution<int> delay(0, 200000);
    WorkFolder work;
    ASSERT_FALSE(work.path().empty());
    int no_file = 0, whole = 0, cut = 0, in_write = 0;
    uint64_t most_lines = 0;
    for (int run = 0; run < kills; ++run) {
        const std::string folder = work.path() + "/run-" + std::to_string(run);
        ASSERT_TRUE(fs::create_directory(folder));
        Writer writer("log", folder, static_cast<uint64_t>(run));
        ASSERT_TRUE(writer.started());
        ASSERT_TRUE(writer.waitForFirstBegin()) << "run " << run;
        std::this_thread::sleep_for(std::chrono::microseconds(delay(rng)));
        const Progress p = writer.kill();
        ASSERT_TRUE(writer.diedOfTheKill()) << "the writer failed in run " << run;
        in_write += p.in_write ? 1 : 0;

        std::vector<fs::path> files;
        for (const auto &e : fs::directory_iterator(folder))
            files.push_back(e.path());
        ASSERT_LE(files.size(), 1u) << "run " << run;
        if (files.empty()) {
            ++no_file;
            continue;
        }
        const std::string content = readFile(files[0].string());
        size_t at = 0;
        uint64_t index = 0;
        for (;;) {
            const size_t end = content.find('\n', at);
            if (end == std::string::npos)
                break;
            ASSERT_EQ(content.compare(at, end - at, crash_contents::logLine(run, index)), 0)
                << "run " << run << ": line " << index << " is not whole or out of order";
            at = end + 1;
            ++index;
        }
        if (at < content.size()) {
            const std::string rest = content.substr(at);
            ASSERT_EQ(crash_contents::logLine(run, index).compare(0, rest.size(), rest), 0)
                << "run " << run << ": the cut last line is no start of line " << index;
            ++cut;
        } else {
            ++whole;
        }
        // Each line goes to the file as it is shown: every batch the writer
        // finished is there whole.
        if (p.any_done) {
            const uint64_t finished =
                (p.last_done + 1) * static_cast<uint64_t>(crash_contents::kLogLinesPerBatch);
            ASSERT_GE(index, finished) << "run " << run << ": lines of finished batches were lost";
        }
        most_lines = std::max(most_lines, index);
    }
    std::printf(
        "[crash] log: %d kills, %d inside a batch, %d before any flush, %d ended on a "
        "whole line, %d with the last line cut; up to %llu lines in one file\n",
        kills, in_write, no_file, whole, cut, static_cast<unsigned long long>(most_lines));
    EXPECT_GT(whole + cut, 0) << "no kill left a log file: the test proved nothing";
}

}  // namespace
