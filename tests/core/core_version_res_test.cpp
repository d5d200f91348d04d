// The version record and the resource locator.
#include "core/res_ctrl.h"
#include "core/version.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Traced from the cases: the number reads as a.b.ccc.ddd, so 12345678 gives 1.2.345.678. The last
// group is shown only when it is non-zero, so 1000000 gives 0.1.000 and 999 gives 0.0.000.999. -1
// gives the same text as 7000, the record's own `version`.
TEST(Version, TextForms) {
    const Version v;
    struct Case {
        int64_t number;
        const char *text;
    };
    const Case cases[] = {
        {-1, "0.0.007"},           {7000, "0.0.007"},         {10001001, "1.0.001.001"},
        {1000000, "0.1.000"},      {12345678, "1.2.345.678"}, {0, "0.0.000"},
        {99999999, "9.9.999.999"}, {999, "0.0.000.999"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(v.calcVersionStr(c.number), c.text) << c.number;
    }
    EXPECT_EQ(v.name, "Quorvix");
    EXPECT_EQ(v.config_file_name, "Quorvix.temp");
    EXPECT_EQ(v.version, 7000);
    EXPECT_EQ(v.tool_name, "Quorvix V0.0.007");
    EXPECT_EQ(v.tool_build_time, "2024-08-09 17:40:05");
    EXPECT_TRUE(v.update_http_url.startsWith("http://"));
    EXPECT_TRUE(v.update_http_url.endsWith(":8383/software/version.php?api=1&name=Quorvix&ini=1"));
}

// The root loses its trailing slash. Relative paths use `/` by default or `\` when `false` is
// passed, and unknown keys give an empty string or an empty optional.
TEST(ResControl, RelativePathsAndMissingKeys) {
    const ResControl res(QStringLiteral("/opt/q/"));
    EXPECT_EQ(res.resourceRoot(), "/opt/q");
    EXPECT_EQ(res.getImagePath(), "res/image");
    EXPECT_EQ(res.getImagePath(false), "res\\image");
    EXPECT_EQ(res.getFilePath(), "res/file");
    EXPECT_EQ(res.getFilePath(false), "res\\file");
    EXPECT_EQ(res.getIconPath("open"), "res/image/open.ico");
    EXPECT_EQ(res.getIconPath("pdf", false), "res\\image\\pdf_file.ico");
    EXPECT_EQ(res.getFile("cn_doc"), "res/file/Quorvix用户指南.pdf");
    EXPECT_EQ(res.getFile("en_doc", false), "res\\file\\quorvix user's guide.pdf");
    EXPECT_EQ(res.getFile("set_usb_tool"), "res/file/Tessaro");
    EXPECT_EQ(res.getIconName("korvane").value_or(""), "korvane.png");

    EXPECT_EQ(res.getIconPath("no_key"), "");
    EXPECT_EQ(res.getFile("no_key"), "");
    EXPECT_FALSE(res.getIconName("no_key").has_value());
    EXPECT_FALSE(res.getFileName("no_key").has_value());
    EXPECT_FALSE(res.getIcon("no_key").has_value());
    EXPECT_FALSE(res.getIconPixmap("no_key").has_value());

    // A leading `\` or `.\` is dropped, separators become `/`, and the result is joined to the
    // root.
    EXPECT_EQ(res.getRealPath("\\res\\image\\a.ico"), "/opt/q/res/image/a.ico");
    EXPECT_EQ(res.getRealPath(".\\res/file"), "/opt/q/res/file");
    EXPECT_EQ(res.getRealPath("res/file/x"), "/opt/q/res/file/x");
}

// A known key whose image file is absent gives a present but null icon, unlike an unknown key,
// which gives no value at all.
TEST(ResControl, MissingImageGivesAnEmptyIcon) {
    QTemporaryDir empty;
    const ResControl res(empty.path());
    const auto icon = res.getIcon("open");
    ASSERT_TRUE(icon.has_value());
    EXPECT_TRUE(icon->isNull());
    ASSERT_TRUE(res.getIconPixmap("open").has_value());
    EXPECT_TRUE(res.getIconPixmap("open")->isNull());
}

// The default root is expected to be the build tree. All 38 listed icons must load and give a
// non-null 16×16 pixmap.
TEST(ResControl, BuildTreeCarriesEveryIconAndGuide) {
    // Run from the build tree (install form 0): the build copied "res" there.
    const ResControl res;
    ASSERT_TRUE(QFileInfo(res.resourceRoot() + "/res/image").isDir())
        << res.resourceRoot().toStdString();
    EXPECT_EQ(ResControl::res_icon_name().size(), 38u);
    for (const auto &entry : ResControl::res_icon_name()) {
        const auto icon = res.getIcon(entry.first);
        ASSERT_TRUE(icon.has_value()) << entry.first.toStdString();
        EXPECT_FALSE(icon->isNull()) << entry.first.toStdString();
        EXPECT_FALSE(icon->pixmap(16, 16).isNull()) << entry.first.toStdString();
        EXPECT_FALSE(res.getIconPixmap(entry.first)->isNull()) << entry.first.toStdString();
    }
    for (const char *key : {"cn_doc", "en_doc"}) {
        // Each guide, resolved through `getRealPath`, must be a regular file.
        EXPECT_TRUE(QFileInfo(res.getRealPath(res.getFile(key))).isFile()) << key;
    }
}
