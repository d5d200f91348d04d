// The language table service and Quorvix's own table.
#include "core/language_ctrl.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <set>

using Json = nlohmann::ordered_json;

namespace {

Json smallTable() {
    return Json::parse(R"({"file": ["文件", "File"], "NOP": ["", ""]})");
}

}  // namespace

TEST(LanguageTable, EveryKeyHasTwoTextsAndOnlyNopIsEmpty) {
    const Json &table = language_string_dict();
    EXPECT_EQ(table.size(), 120u);
    for (const auto &item : table.items()) {
        ASSERT_TRUE(item.value().is_array()) << item.key();
        ASSERT_EQ(item.value().size(), 2u) << item.key();
        for (const Json &text : item.value()) {
            ASSERT_TRUE(text.is_string()) << item.key();
            EXPECT_EQ(text.get<std::string>().empty(), item.key() == "NOP") << item.key();
        }
    }
    LanguageControl lang;
    EXPECT_TRUE(lang.load(table));
}

TEST(LanguageTable, EveryKeyTheProgramAsksForExists) {
    // The program's folders are read as they are at test time, so keys used
    // by code added later are checked too.
    const QStringList folders = {"core", "shell", "widgets", "pages", "update", "app"};
    const QRegularExpression call(QString::fromLatin1(R"re(getStr\s*\(\s*"([^"\\]*)"\s*\))re"));
    const Json &table = language_string_dict();
    std::set<std::string> asked;
    int files = 0;
    for (const QString &folder : folders) {
        QDirIterator it(QStringLiteral(QV_SOURCE_DIR "/") + folder,
                        {"*.cpp", "*.h", "*.hpp", "*.cc"}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
            ++files;
            auto matches = call.globalMatch(QString::fromUtf8(f.readAll()));
            while (matches.hasNext()) {
                const std::string key = matches.next().captured(1).toStdString();
                asked.insert(key);
                EXPECT_TRUE(table.contains(key))
                    << "key \"" << key << "\" used in " << f.fileName().toStdString();
            }
        }
    }
    EXPECT_GT(files, 0) << "no source files found under " << QV_SOURCE_DIR;
}

TEST(LanguageControl, ModesAndFallbacks) {
    LanguageControl lang;
    EXPECT_EQ(lang.getMode(), 0);
    EXPECT_EQ(lang.getStr("file"), "");  // nothing loaded yet
    ASSERT_TRUE(lang.load(language_string_dict()));
    EXPECT_EQ(lang.getModeNames(), QStringList({"简体中文", "English"}));
    EXPECT_EQ(lang.getStr("file"), "文件");
    ASSERT_TRUE(lang.setMode(1));
    EXPECT_EQ(lang.getStr("file"), "File");
    EXPECT_EQ(lang.getStr("try_again"), "Please changed and try again!");
    for (int mode : {0, 1}) {
        lang.setMode(mode);
        EXPECT_EQ(lang.getStr("no_such_key"), "");
        EXPECT_EQ(lang.getStr("NOP"), "");
    }
    lang.setMode(1);
    EXPECT_FALSE(lang.setMode(2));
    EXPECT_FALSE(lang.setMode(-1));
    EXPECT_EQ(lang.getMode(), 1);
}

TEST(LanguageControl, RefusedTablesChangeNothing) {
    LanguageControl lang;
    ASSERT_TRUE(lang.load(smallTable(), LanguageControl::defaultModeNames(), 1));
    EXPECT_EQ(lang.getMode(), 1);
    const Json bad[] = {
        Json::parse(R"({"file": ["a", "b", "c"]})"),
        Json::parse(R"({"file": ["a"]})"),
        Json::parse(R"({"file": ["a", 5]})"),
        Json::parse(R"({"file": "File"})"),
        Json::object(),
        Json::array({"a", "b"}),
    };
    for (const Json &t : bad) {
        EXPECT_FALSE(lang.load(t)) << t.dump();
        EXPECT_EQ(lang.getStr("file"), "File") << t.dump();
    }
    EXPECT_FALSE(lang.load(smallTable(), {}, 0));
    EXPECT_EQ(lang.getModeNames().size(), 2);
}

TEST(LanguageControl, StartModeIsTakenOnlyWhenValid) {
    LanguageControl lang;
    ASSERT_TRUE(lang.load(smallTable(), LanguageControl::defaultModeNames(), 1));
    ASSERT_TRUE(lang.load(smallTable(), LanguageControl::defaultModeNames(), 7));
    EXPECT_EQ(lang.getMode(), 1);
    // Fewer names than the kept mode: the mode falls back to the first one
    // instead of pointing past every text.
    ASSERT_TRUE(lang.load(Json::parse(R"({"file": ["Datei"]})"), {"Deutsch"}, 3));
    EXPECT_EQ(lang.getMode(), 0);
    EXPECT_EQ(lang.getStr("file"), "Datei");
}

TEST(LanguageControl, AppendedTableComesAfterTheMainTable) {
    LanguageControl lang;
    ASSERT_TRUE(lang.load(smallTable()));
    EXPECT_TRUE(
        lang.load_append(Json::parse(R"({"file": ["x", "y"], "extra": ["额外", "Extra"]})")));
    EXPECT_EQ(lang.getStr("file"), "文件");
    EXPECT_EQ(lang.getStr("extra"), "额外");
    EXPECT_TRUE(lang.load_append(Json::parse(R"({"extra": ["另外", "Other"]})")));
    lang.setMode(1);
    EXPECT_EQ(lang.getStr("extra"), "Other");
    EXPECT_FALSE(lang.load_append(Json::parse(R"({"more": ["only one"]})")));
    EXPECT_EQ(lang.getStr("more"), "");
    // A new main table empties the appended one.
    ASSERT_TRUE(lang.load(smallTable()));
    EXPECT_EQ(lang.getStr("extra"), "");
}
