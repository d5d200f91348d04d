// The configuration block: what the writer puts behind a tool image comes
// back unchanged through the reader, and the reader refuses every file the
// tool must not run with.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "config_block/test_tool_config.h"
#include "platform/private_folder.h"

using namespace config_block;

namespace {

// "测" repeated: two GB2312 bytes per character.
std::string chinese(int characters) {
    std::string s;
    for (int i = 0; i < characters; ++i)
        s += "\xE6\xB5\x8B";
    return s;
}

const std::string kImage = std::string("MZ\x90\0tool image\xff\x01", 16);

std::string fileWithPlain(const Bytes &plain, const std::string &image = kImage) {
    return appendConfig(image, encodeDatas(plain));
}

ToolSettings defaults() {
    ToolSettings s;
    s.set_vid_en = s.set_pid_en = s.set_product_en = s.set_manu_en = s.rf_en = true;
    s.set_vid = 0x056D;
    s.set_pid = 0xC077;
    s.set_product = "1k Mouse";
    s.set_manu = "Korvane";
    s.auto_en = true;
    s.exp_title = "Tessaro";
    return s;
}

class PrivateFolder {
public:
    PrivateFolder() { path_ = platform::makePrivateTempFolder("qv-block"); }
    ~PrivateFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    std::string file(const std::string &name) const { return path_ + "/" + name; }
    const std::string &path() const { return path_; }

private:
    std::string path_;
};

void writeFile(const std::string &path, const std::string &data) {
    std::ofstream(path, std::ios::binary) << data;
}

}  // namespace

struct RoundTrip {
    const char *name;
    ToolSettings in;
    TestToolConfig out;
};

TEST(ConfigBlock, WriterThenReaderGivesBackThePageValues) {
    std::vector<RoundTrip> cases;
    {
        RoundTrip c{"defaults", defaults(), {}};
        c.out.enable = 0x1F;
        c.out.set_vid = 0x056D;
        c.out.set_pid = 0xC077;
        c.out.set_product = "1k Mouse";
        c.out.set_manu = "Korvane";
        c.out.rf_freq = 2402;
        c.out.auto_en = 1;
        c.out.title = "Tessaro";
        cases.push_back(c);
    }
    {
        // Disabled items travel as zeros even when the page holds values.
        RoundTrip c{"only carrier, target on, English", defaults(), {}};
        c.in.set_vid_en = c.in.set_pid_en = c.in.set_product_en = c.in.set_manu_en = false;
        c.in.obj_en = true;
        c.in.vid = 0x248A;
        c.in.pid = 0x5B2F;
        c.in.language = 1;
        c.in.rf_freq = 2;
        c.in.rf_power = -45;
        c.in.auto_en = false;
        c.out.language = 1;
        c.out.vid = 0x248A;
        c.out.pid = 0x5B2F;
        c.out.enable = kRfTest;
        c.out.rf_freq = 2480;
        c.out.rf_power = -45;
        c.out.title = "Tessaro";
        cases.push_back(c);
    }
    {
        // A 15-byte text fills its field without a zero byte; a 16-byte one
        // is cut. The carrier values do not travel without the carrier test.
        RoundTrip c{"texts of 15 and 16 bytes, no carrier", defaults(), {}};
        c.in.set_vid_en = c.in.set_pid_en = false;
        c.in.set_product = "ABCDEFGHIJKLMNO";
        c.in.set_manu = "0123456789abcdef";
        c.in.rf_en = false;
        c.in.rf_freq = 1;
        c.in.rf_power = 7;
        c.in.obj_en = false;
        c.in.vid = 0x1234;  // the target is off: not written
        c.out.enable = kSetProduct | kSetManufacturer;
        c.out.set_product = "ABCDEFGHIJKLMNO";
        c.out.set_manu = "0123456789abcde";
        c.out.auto_en = 1;
        c.out.title = "Tessaro";
        cases.push_back(c);
    }
    {
        RoundTrip c{"128-byte GB2312 title, power 7, 2426 MHz", defaults(), {}};
        c.in.set_product_en = c.in.set_manu_en = false;
        c.in.rf_freq = 1;
        c.in.rf_power = 7;
        c.in.exp_title = chinese(64);
        c.out.enable = kSetVid | kSetPid | kRfTest;
        c.out.set_vid = 0x056D;
        c.out.set_pid = 0xC077;
        c.out.rf_freq = 2426;
        c.out.rf_power = 7;
        c.out.auto_en = 1;
        c.out.title = std::string(64, '\0');
        for (int i = 0; i < 64; ++i)
            c.out.title.replace(size_t(2 * i), 2, "\xB2\xE2");  // "测" in GB2312
        cases.push_back(c);
    }
    {
        RoundTrip c{"only the vendor id", defaults(), {}};
        c.in.set_pid_en = c.in.set_product_en = c.in.set_manu_en = c.in.rf_en = false;
        c.in.set_vid = 0xFFFF;
        c.out.enable = kSetVid;
        c.out.set_vid = 0xFFFF;
        c.out.auto_en = 1;
        c.out.title = "Tessaro";
        cases.push_back(c);
    }

    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto plain = buildPlainBlock(c.in);
        ASSERT_TRUE(plain);
        ASSERT_EQ(plain->size(), kBlockSize);
        const std::string file = fileWithPlain(*plain);
        ASSERT_EQ(file.size(), kImage.size() + kTailSize);
        EXPECT_EQ(file.substr(0, kImage.size()), kImage);
        const auto got = parseTestConfig(file);
        ASSERT_TRUE(got);
        EXPECT_EQ(got->language, c.out.language);
        EXPECT_EQ(got->vid, c.out.vid);
        EXPECT_EQ(got->pid, c.out.pid);
        EXPECT_EQ(got->enable, c.out.enable);
        EXPECT_EQ(got->set_vid, c.out.set_vid);
        EXPECT_EQ(got->set_pid, c.out.set_pid);
        EXPECT_EQ(got->set_product, c.out.set_product);
        EXPECT_EQ(got->set_manu, c.out.set_manu);
        EXPECT_EQ(got->rf_freq, c.out.rf_freq);
        EXPECT_EQ(got->rf_power, c.out.rf_power);
        EXPECT_EQ(got->auto_en, c.out.auto_en);
        EXPECT_EQ(got->title, c.out.title);
    }
}

TEST(ConfigBlock, PlainLayoutAndScrambling) {
    ToolSettings s = defaults();
    s.obj_en = true;
    s.vid = 0x248A;
    s.pid = 0x5B2F;
    s.rf_power = -10;
    const Bytes plain = *buildPlainBlock(s);
    EXPECT_EQ(plain[1], 0x8A);  // little-endian
    EXPECT_EQ(plain[2], 0x24);
    EXPECT_EQ(plain[5], 0x1F);
    EXPECT_EQ(plain[6], 0x6D);
    EXPECT_EQ(plain[7], 0x05);
    EXPECT_EQ(plain[41], 0xF6);
    EXPECT_EQ(plain[43], 'T');
    // The running key starts at one fixed value and counts up, wrapping.
    const Bytes scrambled = encodeDatas(plain);
    for (size_t i = 0; i < kBlockSize; ++i)
        ASSERT_EQ(scrambled[i], plain[i] ^ uint8_t(kRunningKeyStart + i)) << i;
    EXPECT_EQ(encodeDatas(scrambled), plain);
    // A character GB2312 lacks never reaches a block.
    s.exp_title = "Tessaro \xF0\x9F\x98\x80";
    EXPECT_FALSE(buildPlainBlock(s));
}

TEST(ConfigBlock, ChecksumCoversEveryByteButOnlyItsLowestByteIsChecked) {
    const std::string good = fileWithPlain(*buildPlainBlock(defaults()));
    const size_t trailer = good.size() - kTrailerSize;
    uint32_t sum = 0;
    for (size_t i = 0; i < trailer; ++i)
        sum += uint8_t(good[i]);
    uint32_t stored = 0;
    for (int i = 0; i < 4; ++i)
        stored |= uint32_t(uint8_t(good[trailer + size_t(i)])) << (8 * i);
    EXPECT_EQ(stored, ~sum);
    ASSERT_TRUE(parseTestConfig(good));

    struct Change {
        const char *what;
        size_t at;
        bool still_valid;
    };
    const Change changes[] = {
        {"upper trailer byte 1", trailer + 1, true},
        {"upper trailer byte 2", trailer + 2, true},
        {"upper trailer byte 3", trailer + 3, true},
        {"lowest trailer byte", trailer, false},
        {"first image byte", 0, false},
        {"last image byte", kImage.size() - 1, false},
        {"a block byte", kImage.size() + 50, false},
    };
    for (const auto &c : changes) {
        SCOPED_TRACE(c.what);
        std::string f = good;
        f[c.at] = char(f[c.at] ^ 0x5A);
        EXPECT_EQ(parseTestConfig(f).has_value(), c.still_valid);
    }
    // A changed byte whose difference another byte takes back passes the
    // sum; that is all a sum can tell.
    std::string compensated = good;
    compensated[0] = char(uint8_t(compensated[0]) + 1);
    compensated[1] = char(uint8_t(compensated[1]) - 1);
    EXPECT_TRUE(parseTestConfig(compensated));
}

TEST(ConfigBlock, ShortFilesAndEmptyFieldsAreRefused) {
    // Files of at most 4 bytes, and files whose sum byte matches but which
    // are too short to hold a block.
    for (size_t n = 0; n <= 4; ++n)
        EXPECT_FALSE(parseTestConfig(std::string(n, '\xFF'))) << n;
    for (size_t n : {size_t(5), size_t(100), kTailSize - 1}) {
        std::string body(n - kTrailerSize, '\x11');
        std::string f = appendConfig(body, {});
        ASSERT_EQ(f.size(), n);
        EXPECT_FALSE(parseTestConfig(f)) << n;
    }
    // With no image at all the block alone is a valid file.
    EXPECT_TRUE(parseTestConfig(fileWithPlain(*buildPlainBlock(defaults()), "")));

    const Bytes base = *buildPlainBlock(defaults());
    struct Edit {
        const char *what;
        size_t at;
        uint8_t value;
        bool valid;
    };
    const Edit edits[] = {
        {"only bit 5", 5, 0x20, false},
        {"only bits 6 and 7", 5, 0xC0, false},
        {"bit 4 and unknown bits", 5, 0xF0, true},
        {"empty product with its bit", 10, 0, false},
        {"empty manufacturer with its bit", 25, 0, false},
        {"empty title", 43, 0, false},
    };
    for (const auto &e : edits) {
        SCOPED_TRACE(e.what);
        Bytes plain = base;
        plain[e.at] = e.value;
        EXPECT_EQ(parseTestConfig(fileWithPlain(plain)).has_value(), e.valid);
    }

    // Only the carrier: the disabled fields read as zero and empty even when
    // the bytes hold something; frequency choice 3 is 2402, 0xF6 is -10 dBm.
    Bytes plain = base;
    plain[5] = kRfTest;
    plain[40] = 3;
    plain[41] = 0xF6;
    const auto c = parseTestConfig(fileWithPlain(plain));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->set_vid, 0);
    EXPECT_EQ(c->set_pid, 0);
    EXPECT_EQ(c->set_product, "");
    EXPECT_EQ(c->set_manu, "");
    EXPECT_EQ(c->rf_freq, 2402);
    EXPECT_EQ(c->rf_power, -10);
}

TEST(ConfigBlock, ConfiguredToolIsWrittenWholeAndRunnableOrNotAtAll) {
    PrivateFolder dir;
    const std::string tool = dir.file("Tessaro");
    writeFile(tool, kImage);
    const Bytes block = encodeDatas(*buildPlainBlock(defaults()));

    const std::string out = dir.file("Line 3");
    ASSERT_TRUE(writeConfiguredTool(tool, out, block));
    const auto written = readWholeFile(out, 1, 0);
    ASSERT_TRUE(written);
    EXPECT_EQ(*written, appendConfig(kImage, block));
#ifndef _WIN32
    // Run permission bits are POSIX; Windows runs a file by its ".exe" name.
    EXPECT_EQ(::access(out.c_str(), X_OK), 0);
    // Replacing an earlier export keeps its permissions and adds the run bit.
    ::chmod(out.c_str(), 0640);
    ASSERT_TRUE(writeConfiguredTool(tool, out, block));
    struct stat st {};
    ASSERT_EQ(::stat(out.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0750u);
#else
    ASSERT_TRUE(writeConfiguredTool(tool, out, block));  // replacing an earlier export
#endif

    // A missing tool image, an output folder that does not exist, an output
    // path that is a folder: failure, and nothing new on disk.
    const auto before = std::distance(std::filesystem::directory_iterator(dir.path()),
                                      std::filesystem::directory_iterator());
    EXPECT_FALSE(writeConfiguredTool(dir.file("missing"), dir.file("a"), block));
    EXPECT_FALSE(writeConfiguredTool(tool, dir.file("no/such/folder/a"), block));
    std::filesystem::create_directory(dir.file("folder"));
    EXPECT_FALSE(writeConfiguredTool(tool, dir.file("folder"), block));
    EXPECT_FALSE(writeConfiguredTool(tool, dir.file("b"), Bytes(10, 0)));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              before + 1);  // only the folder made above
}

TEST(ConfigBlock, ReaderRetriesAFileThatIsNotThereYet) {
    PrivateFolder dir;
    const std::string path = dir.file("late");
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        writeFile(path + ".new", "late bytes");
        std::filesystem::rename(path + ".new", path);  // appears whole
    });
    const auto got = readWholeFile(path);  // 100 attempts, 10 ms apart
    writer.join();
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, "late bytes");
    EXPECT_FALSE(readWholeFile(dir.file("never"), 3, 1));
}
