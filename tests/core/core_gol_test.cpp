// Start-up of the global context: schema, settings file from the current
// directory, language table, saved language.
#include "core/gol.h"
#include "current_dir_fixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Each test starts in a new temporary current directory with `gol::init()` already called, so any
// settings that `writeSettings` puts there are the only ones `init_load` can find.
class GolStart : public InTempCurrentDir {
protected:
    void SetUp() override {
        InTempCurrentDir::SetUp();
        // This runs after the base `SetUp`, so the current directory is already the temporary one
        // when the services are created.
        gol::init();
    }
    void writeSettings(const QByteArray &text) {
        // The file name is the one the version test pins as `Version::config_file_name`.
        QFile f(dir_.filePath("Quorvix.temp"));
        // A fatal assertion in this void helper only leaves the helper, so the calling test keeps
        // going after a failed open.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
};

}  // namespace

// `init` alone must not read anything: no dialog exists yet, the settings store is not loaded, and
// the language table has no texts.
TEST_F(GolStart, InitCreatesEveryServiceAndReadsNothing) {
    EXPECT_EQ(gol::main_dlg.load(), nullptr);
    ASSERT_TRUE(gol::fun && gol::version && gol::res && gol::language && gol::face_cfg);
    EXPECT_FALSE(gol::face_cfg->isLoaded());
    EXPECT_EQ(gol::language->getStr("file"), "");
}

// With no settings file, `init_load` still succeeds and the schema defaults hold, including
// language mode 0.
TEST_F(GolStart, WithoutSettingsFileDefaultsAndChinese) {
    ASSERT_TRUE(gol::init_load());
    ASSERT_TRUE(gol::loadDatas());
    EXPECT_EQ(gol::language->getMode(), 0);
    EXPECT_EQ(gol::language->getStr("file"), "文件");
    EXPECT_EQ(gol::face_cfg->getConfigValue("usb_ds_set_pid"), 49271);
    EXPECT_EQ(gol::face_cfg->getConfigValue("usb_tr_short").size(), 6u);
}

TEST_F(GolStart, SavedLanguageAndValuesApply) {
    writeSettings(R"({"language": 1, "fun_face": 1, "usb_tr_vid": 4660})");
    ASSERT_TRUE(gol::init_load());
    ASSERT_TRUE(gol::loadDatas());
    EXPECT_EQ(gol::language->getMode(), 1);
    EXPECT_EQ(gol::language->getStr("file"), "File");
    EXPECT_EQ(gol::face_cfg->getConfigValue("fun_face"), 1);
    EXPECT_EQ(gol::face_cfg->getConfigValue("usb_tr_vid"), 4660);
}

// The three inputs are a string where a number belongs, a cut-off object and an array instead of
// an object; after each one, both the mode and the stored language stay 0.
TEST_F(GolStart, BadSettingsFileLeavesDefaults) {
    for (const QByteArray &text :
         {QByteArray(R"({"language": "1"})"), QByteArray(R"({"language": 1,)"), QByteArray("[]")}) {
        // Each case starts from freshly created services instead of whatever the previous case
        // loaded.
        gol::init();
        writeSettings(text);
        ASSERT_TRUE(gol::init_load()) << text.toStdString();
        ASSERT_TRUE(gol::loadDatas());
        EXPECT_EQ(gol::language->getMode(), 0) << text.toStdString();
        EXPECT_EQ(gol::face_cfg->getConfigValue("language"), 0);
    }
}
