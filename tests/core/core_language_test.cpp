// The language table service and Quorvix's own table.
#include "core/language_ctrl.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

using Json = nlohmann::ordered_json;

namespace {

// This is a minimal two-mode table with one ordinary key and `NOP` with empty texts, so the tests
// can check load rules without the full table.
Json smallTable() {
    return Json::parse(R"({"file": ["文件", "File"], "NOP": ["", ""]})");
}

}  // namespace

// Pins the main table at 120 keys. Each value must be an array of two strings, and a text is empty
// exactly when its key is `NOP`.
TEST(LanguageTable, EveryKeyHasTwoTextsAndOnlyNopIsEmpty) {
    const Json &table = language_string_dict();
    EXPECT_EQ(table.size(), 120u);
    for (const auto &item : table.items()) {
        ASSERT_TRUE(item.value().is_array()) << item.key();
        ASSERT_EQ(item.value().size(), 2u) << item.key();
        for (const Json &text : item.value()) {
            ASSERT_TRUE(text.is_string()) << item.key();
            // This compares two bools: an empty text under a key other than `NOP` fails, and so
            // does a non-empty text under `NOP`.
            EXPECT_EQ(text.get<std::string>().empty(), item.key() == "NOP") << item.key();
        }
    }
    LanguageControl lang;
    EXPECT_TRUE(lang.load(table));
    // The appended texts fit the same two modes and add keys, never
    // shadowed ones.
    EXPECT_TRUE(lang.load_append(language_append_dict()));
    // No key may appear in both tables, because in `LanguageControl` the main table wins and the
    // appended text would never be shown.
    for (const auto &item : language_append_dict().items()) {
        EXPECT_FALSE(table.contains(item.key())) << item.key();
    }
}

// What a source asks of the language table. Keys reach getStr directly or
// through helpers that hand one of their parameters on to it ("text(key)"),
// possibly through further helpers; so the helpers are found first, over
// every source, and then the literal arguments of every call to getStr or a
// helper at the forwarded position.
class LanguageKeyScan {
public:
    // Sources are only stored here. Helpers are learned later over all of them at once, since a
    // helper defined in one file can be called from another.
    void addSource(const QString &source) { sources_ << source; }

    // Finds the helpers that the sources added so far define.
    void learnHelpers() {
        // Repeats passes until one adds nothing, because a helper is recognised only after the
        // helper it calls is known. For example, if `bold` (which calls `text`) is defined before
        // `text`, `bold` is learned on the second pass. The loop ends because each extra pass
        // needs a newly added name.
        bool grew = true;
        while (grew) {
            grew = false;
            for (const QString &text : sources_) {
                for (const Definition &d : definitions(text)) {
                    for (int i = 0; i < d.params.size(); ++i) {
                        // The first forwarding parameter found for a name is kept. Later
                        // parameters, and later definitions with the same name in other sources,
                        // are ignored.
                        if (forwarders_.count(d.name) == 0 && forwards(d.body, d.params[i])) {
                            forwarders_[d.name] = i;
                            grew = true;
                        }
                    }
                }
            }
        }
    }

    // The literal keys that the source passes to getStr or a helper.
    std::set<std::string> keysIn(const QString &source) const {
        std::set<std::string> keys;
        // Accepts a plain `"key"` or `QStringLiteral("key")` with no quote or backslash inside. A
        // variable, a concatenation or any other expression gives no key.
        const QRegularExpression literal(
            QString::fromLatin1(R"re(^(?:QStringLiteral\s*\(\s*)?"([^"\\]*)"\s*\)?$)re"));
        // `getStr` at position 0 is always among these, so direct calls are covered as well.
        for (const auto &[name, index] : forwarders_) {
            for (const QStringList &args : calls(source, name)) {
                // Calls with fewer arguments than the forwarded position are skipped instead of
                // indexing past the list.
                if (index < args.size()) {
                    const auto m = literal.match(args[index].trimmed());
                    if (m.hasMatch()) {
                        keys.insert(m.captured(1).toStdString());
                    }
                }
            }
        }
        return keys;
    }

private:
    // Holds the function or lambda name, its parameter names in order (an empty string where none
    // could be read) and the body including both braces.
    struct Definition {
        QString name;
        QStringList params;
        QString body;
    };

    // The text between the bracket at `open` and its partner; strings and
    // characters are skipped.
    static int partner(const QString &text, int open, QChar in, QChar out) {
        // Returns the index of the closer that brings depth back to zero, or -1 when the text ends
        // first. For `f(a(b))` starting at the first `(`, depth goes 1, 2, 1, 0 and the last `)`
        // is returned.
        int depth = 0;
        for (int i = open; i < text.size(); ++i) {
            const QChar c = text[i];
            if (c == '"' || c == '\'') {
                // An unterminated quote runs to the end of the text, which makes the result -1. A
                // backslash skips the character after it, so an escaped quote does not end the
                // string.
                for (++i; i < text.size() && text[i] != c; ++i) {
                    if (text[i] == '\\') {
                        ++i;
                    }
                }
            } else if (c == in) {
                ++depth;
            } else if (c == out && --depth == 0) {
                return i;
            }
        }
        return -1;
    }

    // Splits at commas outside brackets. `<` and `>` count as brackets so that template arguments
    // such as `std::map<int, int>` stay in one piece. Only double quotes are skipped here.
    static QStringList splitArgs(const QString &args) {
        QStringList out;
        int depth = 0;
        int start = 0;
        for (int i = 0; i < args.size(); ++i) {
            const QChar c = args[i];
            if (c == '"') {
                for (++i; i < args.size() && args[i] != '"'; ++i) {
                    if (args[i] == '\\') {
                        ++i;
                    }
                }
            } else if (c == '(' || c == '{' || c == '<' || c == '[') {
                ++depth;
            } else if (c == ')' || c == '}' || c == '>' || c == ']') {
                --depth;
            } else if (c == ',' && depth == 0) {
                out << args.mid(start, i - start);
                start = i + 1;
            }
        }
        // The last piece is added only for non-blank input, so `f()` gives zero arguments rather
        // than one empty one.
        if (!args.trimmed().isEmpty()) {
            out << args.mid(start);
        }
        return out;
    }

    // Functions and lambdas with a body: name, parameter names, body.
    static std::vector<Definition> definitions(const QString &text) {
        // Headers such as `if (x) {` match the pattern like a definition, so these words are
        // dropped.
        static const QSet<QString> keywords = {"if", "for", "while", "switch", "catch", "return"};
        // Captures a name, an optional `= [captures]` for lambdas, a parameter list without nested
        // parentheses, an optional `const` and trailing return type, and then `{`. For `auto tr =
        // [&lang](const char *key) {` it captures `tr` and `const char *key`.
        const QRegularExpression head(QString::fromLatin1(
            R"re((\w+)\s*(?:=\s*\[[^\]]*\]\s*)?\(([^()]*)\)\s*(?:const\s*)?(?:->\s*[\w:<>]+\s*)?\{)re"));
        std::vector<Definition> out;
        auto it = head.globalMatch(text);
        while (it.hasNext()) {
            const auto m = it.next();
            if (keywords.contains(m.captured(1))) {
                continue;
            }
            // The match ends on the opening brace of the body.
            const int open = m.capturedEnd() - 1;
            const int close = partner(text, open, '{', '}');
            if (close < 0) {
                continue;
            }
            Definition d{m.captured(1), {}, text.mid(open, close - open + 1)};
            for (QString param : splitArgs(m.captured(2))) {
                // Drops any default value and keeps the last word: `const QString &k` gives `k`,
                // and `int size = 4` gives `size`.
                param = param.section('=', 0, 0).trimmed();
                const auto name = QRegularExpression(QStringLiteral("(\\w+)$")).match(param);
                d.params << (name.hasMatch() ? name.captured(1) : QString());
            }
            out.push_back(d);
        }
        return out;
    }

    // The argument lists of every call of `name` in the text.
    static std::vector<QStringList> calls(const QString &text, const QString &name) {
        std::vector<QStringList> out;
        // The `\b` keeps `mytext(` from matching `text`. A definition header also matches as a
        // call, but its arguments are declarations, which the literal pattern never accepts.
        const QRegularExpression call(QStringLiteral("\\b%1\\s*\\(").arg(name));
        auto it = call.globalMatch(text);
        while (it.hasNext()) {
            const int open = it.next().capturedEnd() - 1;
            const int close = partner(text, open, '(', ')');
            // Rejects the -1 that `partner` returns for an unbalanced call.
            if (close > open) {
                out.push_back(splitArgs(text.mid(open + 1, close - open - 1)));
            }
        }
        return out;
    }

    // True when the body passes the parameter, bare and unchanged, at the forwarded position of a
    // known forwarder. `wrap(text(k), size)` counts, because `calls` also finds the inner `text(`.
    bool forwards(const QString &body, const QString &param) const {
        if (param.isEmpty()) {
            return false;
        }
        for (const auto &[name, index] : forwarders_) {
            for (const QStringList &args : calls(body, name)) {
                if (index < args.size() && args[index].trimmed() == param) {
                    return true;
                }
            }
        }
        return false;
    }

    // Every helper chain ends in this entry.
    std::map<QString, int> forwarders_{{QStringLiteral("getStr"), 0}};
    QStringList sources_;
};

// Learns helpers from the one source and then reads keys from that same source.
std::set<std::string> scanOne(const char *source) {
    LanguageKeyScan scan;
    scan.addSource(QString::fromUtf8(source));
    scan.learnHelpers();
    return scan.keysIn(QString::fromUtf8(source));
}

TEST(LanguageKeyScan, SeesKeysPassedDirectlyAndThroughHelpers) {
    struct Case {
        const char *what;
        const char *source;
        std::set<std::string> keys;
    };
    const Case cases[] = {
        {"direct",
         R"(x = lang.getStr("file") + gol::language->getStr( "open" );)",
         {"file", "open"}},
        {"helper",
         R"(QString text(const char *key) { return gol::language->getStr(key); }
                      void f() { a(text("save")); b(text(QStringLiteral("exit"))); })",
         {"save", "exit"}},
        {"helper of a helper, second parameter",
         R"(QString text(const char *key) { return gol::language->getStr(key); }
            QString bold(int size, const QString &k) { return wrap(text(k), size); }
            void f() { bold(4, "open_success"); })",
         {"open_success"}},
        {"lambda",
         R"(auto tr = [&lang](const char *key) { return lang.getStr(key); };
                      tr("help");)",
         {"help"}},
        {"a function that does not forward",
         R"(QIcon icon(const char *key) { return res.get(key); }
                      void f() { icon("logo"); if (x) { y(); } })",
         {}},
        {"a variable, not a literal", R"(QString k = "about"; lang.getStr(k);)", {}},
    };
    // In the non-forwarding case, `icon` hands its key to `res.get`, which is no forwarder, and
    // `if (x) {` is dropped as a keyword, so no key comes out.
    for (const Case &c : cases) {
        EXPECT_EQ(scanOne(c.source), c.keys) << c.what;
    }
}

TEST(LanguageTable, EveryKeyTheProgramAsksForExists) {
    // The program's folders are read as they are at test time, so keys used
    // by code added later are checked too.
    const QStringList folders = {"core", "shell", "widgets", "pages", "update", "app"};
    std::vector<std::pair<QString, QString>> sources;
    for (const QString &folder : folders) {
        // `QV_SOURCE_DIR` is a string literal joined with `"/"` at compile time. Subfolders are
        // searched too.
        QDirIterator it(QStringLiteral(QV_SOURCE_DIR "/") + folder,
                        {"*.cpp", "*.h", "*.hpp", "*.cc"}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
            sources.emplace_back(f.fileName(), QString::fromUtf8(f.readAll()));
        }
    }
    // Without this guard an empty tree would pass with nothing checked.
    ASSERT_FALSE(sources.empty()) << "no source files found under " << QV_SOURCE_DIR;
    LanguageKeyScan scan;
    for (const auto &source : sources) {
        scan.addSource(source.second);
    }
    // All helpers are learned before any keys are read, so a helper from any file is known to
    // every file.
    scan.learnHelpers();
    const Json &table = language_string_dict();
    const Json &appended = language_append_dict();
    std::set<std::string> asked;
    for (const auto &[file, text] : sources) {
        for (const std::string &key : scan.keysIn(text)) {
            asked.insert(key);
            // A key passes when it is found in either the main table or the appended one.
            EXPECT_TRUE(table.contains(key) || appended.contains(key))
                << "key \"" << key << "\" used in " << file.toStdString();
        }
    }
    // The menus ask for these only through their text helper.
    EXPECT_TRUE(asked.count("open_success") && asked.count("cfg_err") && asked.count("help_doc"));
}

// Before a load, the mode is 0 and every text is empty. After a load, unknown keys and `NOP` give
// empty text in both modes, and an out-of-range `setMode` returns false without changing the mode.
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
    // The arguments are the table, the mode names and the starting mode.
    ASSERT_TRUE(lang.load(smallTable(), LanguageControl::defaultModeNames(), 1));
    EXPECT_EQ(lang.getMode(), 1);
    // The rejected tables are: three texts, one text, a non-string text, a bare string instead of
    // an array, an empty object, and an array instead of an object.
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
        // A refused load keeps the earlier table and mode, so the mode-1 text is still returned.
        EXPECT_EQ(lang.getStr("file"), "File") << t.dump();
    }
    // An empty list of names is refused as well, and the two earlier names stay.
    EXPECT_FALSE(lang.load(smallTable(), {}, 0));
    EXPECT_EQ(lang.getModeNames().size(), 2);
}

TEST(LanguageControl, StartModeIsTakenOnlyWhenValid) {
    LanguageControl lang;
    ASSERT_TRUE(lang.load(smallTable(), LanguageControl::defaultModeNames(), 1));
    // An out-of-range starting mode such as 7 is ignored, and the mode already set stays.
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
    // On a key shared with the main table the main text wins, while keys that are new are added.
    EXPECT_TRUE(
        lang.load_append(Json::parse(R"({"file": ["x", "y"], "extra": ["额外", "Extra"]})")));
    EXPECT_EQ(lang.getStr("file"), "文件");
    EXPECT_EQ(lang.getStr("extra"), "额外");
    // A later append replaces an earlier appended text for the same key.
    EXPECT_TRUE(lang.load_append(Json::parse(R"({"extra": ["另外", "Other"]})")));
    lang.setMode(1);
    EXPECT_EQ(lang.getStr("extra"), "Other");
    // A single text for two modes refuses the whole append.
    EXPECT_FALSE(lang.load_append(Json::parse(R"({"more": ["only one"]})")));
    EXPECT_EQ(lang.getStr("more"), "");
    // A new main table empties the appended one.
    ASSERT_TRUE(lang.load(smallTable()));
    EXPECT_EQ(lang.getStr("extra"), "");
}
