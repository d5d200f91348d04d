/*
 * Checks the driver's key-function tables. Named entries come back by value, so editing a returned
 * entry leaves the table unchanged, while unknown or empty entries come back empty. The builder
 * methods pack their arguments into three-byte entries.
 */
#include <gtest/gtest.h>

#include "pro_mouse_driver.h"

namespace {

TEST(ProMouseDriver, EntriesAreCopiesAndUnknownsAreEmpty) {
    ProMouseDriver d;
    Bytes copy = d.getFunDatas("copy");
    EXPECT_EQ(copy, (Bytes{2, 1, 6}));
    copy[0] = 99;
    EXPECT_EQ(d.getFunDatas("copy"), (Bytes{2, 1, 6}));
    EXPECT_TRUE(d.getFunDatas("bright_add").empty());
    EXPECT_TRUE(d.getFunDatas("no_such").empty());
    EXPECT_EQ(d.getFunDatas("disable"), (Bytes{255, 255, 255}));
    EXPECT_EQ(d.getFunDatas("open_calc"), (Bytes{3, 146, 1}));
    EXPECT_EQ(d.getFunDatas("dpi_loop"), (Bytes{80, 0, 2}));
    EXPECT_EQ(ProMouseDriver::key_funs_data_dict().size(), 39u);
}

TEST(ProMouseDriver, BuiltEntries) {
    ProMouseDriver d;
    EXPECT_EQ(d.getKeyDatas(5), (Bytes{5, 5, 0}));
    // Key 6 and key 0 are both outside what getKeyDatas builds, and it returns an empty entry for
    // each.
    EXPECT_TRUE(d.getKeyDatas(6).empty());
    EXPECT_TRUE(d.getKeyDatas(0).empty());
    EXPECT_EQ(d.getAltKeyDatas(0x31, 4), (Bytes{2, 1, 4}));  // right-side bits dropped
    EXPECT_EQ(d.getFireDatas(30, 3), (Bytes{0x25, 30, 3}));
    EXPECT_EQ(d.getKeyMacroEnDatas(6), (Bytes{0x60, 0, 6}));
}

}  // namespace
