// Removing the old program after an update: the detached script removes the
// target and then itself, whatever the target's name holds, and never writes
// over a file that already has its own name.
#include "platform/self_removal.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

void write(const fs::path &p, const std::string &text) {
    std::ofstream(p, std::ios::binary) << text;
}

std::string read(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The script runs detached; give it time, but not forever.
bool eventually(const std::function<bool()> &done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < end) {
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
}

}  // namespace

TEST(SelfRemoval, RemovesTheProgramAndItselfWhateverTheNameHolds) {
    TempDir dir;
    // A name a shell would act on if it were ever part of the script's text.
    const fs::path program =
        dir.path() / "Quorvix $(touch pwned) `touch pwned2`; echo 'x\" && touch pwned3";
    write(program, "old program");
    // Another file already carries the script's first name: it stays as it is.
    write(dir.path() / "tmp.sh", "planted");
    write(dir.path() / "keep.txt", "neighbour");
    ASSERT_TRUE(platform::startSelfRemoval(program.string(), false));
    EXPECT_TRUE(
        eventually([&] { return !fs::exists(program) && !fs::exists(dir.path() / "tmp1.sh"); }));
    EXPECT_EQ(read(dir.path() / "tmp.sh"), "planted");
    EXPECT_EQ(read(dir.path() / "keep.txt"), "neighbour");
    for (const char *name : {"pwned", "pwned2", "pwned3"}) {
        EXPECT_FALSE(fs::exists(dir.path() / name)) << name;
        EXPECT_FALSE(fs::exists(fs::current_path() / name)) << name;
    }
}

TEST(SelfRemoval, RemovesAProgramFolderWhole) {
    TempDir dir;
    const fs::path folder = dir.path() / "Quorvix V0.0.007";
    fs::create_directories(folder / "doc" / "img");
    write(folder / "Quorvix", "old program");
    write(folder / "doc" / "img" / "a.png", "picture");
    write(dir.path() / "Quorvix V0.0.008.zip", "the package stays");
    ASSERT_TRUE(platform::startSelfRemoval(folder.string(), true));
    EXPECT_TRUE(
        eventually([&] { return !fs::exists(folder) && !fs::exists(dir.path() / "tmp.sh"); }));
    EXPECT_EQ(read(dir.path() / "Quorvix V0.0.008.zip"), "the package stays");
}

TEST(SelfRemoval, NothingToRemoveIsRefused) {
    EXPECT_FALSE(platform::startSelfRemoval("", false));
}
