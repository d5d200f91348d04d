/*
 * Checks the legacy mouse-dongle command helpers. The builders return only the packet bytes. Each
 * check function returns the decoded payload, or nothing when the leading bytes do not match the
 * request or, for the version, when the answer is too short.
 */
#include <gtest/gtest.h>

#include "mouse_usb_command.h"

namespace {

TEST(LegacyCommand, BuildersReturnOnlyThePacket) {
    EXPECT_EQ(command::getConnectCmd(), (Bytes{10, 85}));
    EXPECT_EQ(command::getGetChipTypeCmd(), (Bytes{10, 86}));
    EXPECT_EQ(command::getGetVersionCmd(1), (Bytes{10, 0, 1}));
    EXPECT_EQ(command::getTransConfigCmd({1, 2}), (Bytes{10, 0, 1, 2}));
    EXPECT_EQ(command::getTransPropertyCmd({3}), (Bytes{10, 0, 3}));
}

TEST(LegacyCommand, ChipTypeNeverFailsOnTheValue) {
    // A chip value with no name still parses, as "Unknown"; a wrong second byte is what makes the
    // check return nothing.
    EXPECT_EQ(command::checkAndGetChipTypeReport({10, 86, 7}), std::string("Unknown"));
    EXPECT_EQ(command::checkAndGetChipTypeReport({10, 86, 0x10}), std::string("1K Mouse Dongle"));
    EXPECT_FALSE(command::checkAndGetChipTypeReport({10, 85, 0}));
    EXPECT_EQ(command::checkConnectReport({10, 85, 0x55, 0xAA, 0x10, 0x0F}),
              std::optional<bool>(true));
    EXPECT_EQ(command::checkConnectReport({10, 85, 0, 0, 0, 0}), std::optional<bool>(false));
}

TEST(LegacyCommand, VersionNeedsTheFullAnswer) {
    Bytes full(64, 0);
    full[0] = 10;
    full[2] = 1;
    full[3] = 2;
    auto v = command::checkGetVersionReport(full);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->area, 1);
    EXPECT_EQ(v->text().rfind("App: ", 0), 0u);
    // The fields print as two, two, four, eight and eight hex digits, the last in parentheses;
    // area 0 is named "Controller", while area 1 gives "App".
    EXPECT_EQ(command::getVersionStr(0, 1, 2, 3, 4, 255),
              "Controller: 01-02-0003-00000004-(000000FF)");
    full.resize(14);
    EXPECT_FALSE(command::checkGetVersionReport(full));
    EXPECT_EQ(command::checkTransConfigReport({10, 0, 5}), (Bytes{5}));
    EXPECT_FALSE(command::checkTransPropertyReport({10, 1, 5}));
}

}  // namespace
