// The settings store: schema checks, the rules by which values are taken,
// clamped, cut or skipped, and the settings file layout.
#include "core/face_config_ctrl.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <string>

using Json = nlohmann::ordered_json;

namespace {

// Each test gets its own store loaded with the shipped schema, so one test's changes cannot reach
// another. EXPECT_TRUE is used rather than ASSERT_TRUE because gtest's ASSERT macros only work in
// functions that return void.
FaceConfigControl loadedStore() {
    FaceConfigControl store;
    EXPECT_TRUE(store.load(face_config_dict()));
    return store;
}

// The whole file is read as raw bytes, so the byte-for-byte comparisons also catch differences in
// encoding, whitespace and member order. If the file cannot be opened, the failure names the path
// and an empty string is returned.
std::string readBytes(const QString &path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll().toStdString();
}

// Truncate matters because one case file is rewritten for each case; without it, a shorter case
// would keep the tail of the one before. The file is closed when f goes out of scope, so the bytes
// are on disk before the store reads them.
void writeBytes(const QString &path, const std::string &bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

// Adds a member known to be new without the search by name that
// operator[] makes, so building a large mapping stays cheap.
void appendMember(Json &object, std::string name, Json value) {
    // The object is cast down to the vector that backs ordered_json and appended to directly.
    // Nothing checks for a repeated name, so callers must pass names that are not already present;
    // the history test meets this because every index gives a distinct key.
    static_cast<Json::object_t::Container &>(object.get_ref<Json::object_t &>())
        .emplace_back(std::move(name), std::move(value));
}

}  // namespace

TEST(FaceConfigSchema, ShippedSchemaHasTheKeysInFileOrder) {
    const Json schema = face_config_dict();
    ASSERT_TRUE(FaceConfigControl::isValidSchema(schema));
    std::vector<std::string> keys;
    // ordered_json iterates in insertion order, so this list shows the order of the schema text,
    // not alphabetical order.
    for (const auto &item : schema.items()) {
        keys.push_back(item.key());
    }
    const std::vector<std::string> expected = {
        "language",           "fun_face",         "usb_tr_device",         "usb_tr_vid",
        "usb_tr_pid",         "usb_tr_interface", "usb_tr_ck_connect",     "usb_tr_open_info",
        "usb_tr_view_time",   "usb_tr_log_save",  "usb_tr_log_dir",        "usb_tr_tidx",
        "usb_tr_tx_data",     "usb_tr_short",     "usb_tr_tx_history",     "usb_ds_en",
        "usb_ds_vid",         "usb_ds_pid",       "usb_ds_set_vid_en",     "usb_ds_set_vid",
        "usb_ds_set_pid_en",  "usb_ds_set_pid",   "usb_ds_set_product_en", "usb_ds_set_product",
        "usb_ds_set_manu_en", "usb_ds_set_manu",  "usb_ds_rf_en",          "usb_ds_rf_freq",
        "usb_ds_rf_power",    "usb_ds_auto_en",   "usb_ds_exp_def",        "usb_ds_exp_title"};
    EXPECT_EQ(keys, expected);
}

TEST(FaceConfigSchema, FormsAreCheckedByKind) {
    struct Case {
        const char *what;
        Json schema;
        bool valid;
    };
    // Each entry is a list whose first element is the default, and the default's kind picks the
    // form. Text needs whole, non-negative bounds with min <= max. A flag takes no range. A whole
    // number needs a range, and an optional step that is not zero. A fraction may have whole
    // bounds. A list's default elements must lie within its range. A mapping stands alone. A
    // default outside its own range is still accepted, and one bad entry rejects the whole schema.
    const Case cases[] = {
        {"text", Json::parse(R"({"a": ["x", 0, 5]})"), true},
        {"flag", Json::parse(R"({"a": [true]})"), true},
        {"whole with step", Json::parse(R"({"a": [0, -5, 5, 2]})"), true},
        {"fraction with whole bounds", Json::parse(R"({"a": [0.5, 0, 1, 0.25]})"), true},
        {"list", Json::parse(R"({"a": [[1, 2], 0, 255]})"), true},
        {"mapping", Json::parse(R"({"a": [{"k": [1]}]})"), true},
        {"default outside its range is fine", Json::parse(R"({"a": [99, 0, 5]})"), true},
        {"not a mapping", Json::parse(R"([["x", 0, 5]])"), false},
        {"empty mapping", Json::object(), false},
        {"entry not a list", Json::parse(R"({"a": 5})"), false},
        {"empty entry", Json::parse(R"({"a": []})"), false},
        {"text min above max", Json::parse(R"({"a": ["x", 6, 5]})"), false},
        {"text negative min", Json::parse(R"({"a": ["x", -1, 5]})"), false},
        {"text bound is a flag", Json::parse(R"({"a": ["x", false, 5]})"), false},
        {"text bound is a fraction", Json::parse(R"({"a": ["x", 0, 5.5]})"), false},
        {"flag with a range", Json::parse(R"({"a": [true, 0, 1]})"), false},
        {"whole step zero", Json::parse(R"({"a": [0, 0, 5, 0]})"), false},
        {"whole bound is a fraction", Json::parse(R"({"a": [0, 0.5, 5]})"), false},
        {"whole bound is a flag", Json::parse(R"({"a": [0, 0, true]})"), false},
        {"whole without range", Json::parse(R"({"a": [0]})"), false},
        {"fraction bound is a flag", Json::parse(R"({"a": [0.5, 0, true]})"), false},
        {"list element out of range", Json::parse(R"({"a": [[1, 300], 0, 255]})"), false},
        {"list element not a number", Json::parse(R"({"a": [[1, "2"], 0, 255]})"), false},
        {"mapping with extra element", Json::parse(R"({"a": [{}, 1]})"), false},
        {"null default", Json::parse(R"({"a": [null]})"), false},
        {"one bad entry among good ones", Json::parse(R"({"a": [true], "b": [0, 5, 1]})"), false},
    };
    for (const Case &c : cases) {
        FaceConfigControl store;
        EXPECT_EQ(store.load(c.schema), c.valid) << c.what;
        // A refused schema leaves the store unloaded, so isLoaded always matches the result of
        // load.
        EXPECT_EQ(store.isLoaded(), c.valid) << c.what;
    }
}

TEST(FaceConfigSetConfig, ValuesAreClampedCutOrSkippedByKind) {
    struct Case {
        const char *key;
        Json value;
        bool taken;
        Json stored;
    };
    // Numbers outside the range are clamped to the nearer bound, for example 70000 becomes 65535
    // and -9 becomes -1. The largest uint64 is clamped as well rather than wrapping to a negative
    // value. Empty text keeps the default. Text over the maximum is cut by characters, not bytes:
    // 17 ASCII letters and 17 three-byte CJK characters both keep 15. List elements are clamped
    // one by one, so 300 becomes 255 and -1 becomes 0.
    const Case cases[] = {
        {"usb_ds_set_vid", 70000, true, 65535},
        {"usb_tr_interface", -9, true, -1},
        {"usb_tr_interface", 3, true, 3},
        {"usb_ds_rf_power", -45, true, -45},
        {"usb_tr_vid", static_cast<uint64_t>(65535), true, 65535},
        {"usb_tr_vid", static_cast<uint64_t>(18446744073709551615ull), true, 65535},
        {"usb_ds_set_manu", "", true, "Korvane"},
        {"usb_ds_set_manu", "ABCDEFGHIJKLMNOPQ", true, "ABCDEFGHIJKLMNO"},
        {"usb_ds_set_manu", "鼠标鼠标鼠标鼠标鼠标鼠标鼠标鼠标鼠", true,
         "鼠标鼠标鼠标鼠标鼠标鼠标鼠标鼠"},
        {"usb_ds_set_product", "", true, "1k Mouse"},
        {"usb_tr_tx_data", Json::array({300, -1, 7}), true, Json::array({255, 0, 7})},
        {"usb_tr_tx_data", Json::array(), true, Json::array()},
        {"usb_tr_ck_connect", false, true, false},
        // Wrong kinds are skipped and leave the default.
        {"usb_tr_vid", true, false, 0},
        {"language", "1", false, 0},
        {"usb_tr_ck_connect", 1, false, true},
        {"usb_tr_device", nullptr, false, ""},
        {"usb_tr_device", 5, false, ""},
        {"usb_tr_vid", 1.5, false, 0},
        {"usb_tr_tx_data", 5, false, Json::array()},
        {"usb_tr_short", Json::array({10, 1}), false, face_config_dict()["usb_tr_short"][0]},
        {"usb_tr_device", std::string("\xC3\x28"), false, ""},
        {"no_such_key", 1, false, nullptr},
    };
    for (const Case &c : cases) {
        // A fresh store per case means every case starts from the defaults, not from the value the
        // case before it stored.
        FaceConfigControl store = loadedStore();
        EXPECT_EQ(store.setConfig(c.key, c.value), c.taken) << c.key << " " << c.value.dump();
        EXPECT_EQ(store.getConfigValue(c.key), c.stored) << c.key << " " << c.value.dump();
    }
}

TEST(FaceConfigSetConfig, FlagAndWholeNumberNeverStandForEachOther) {
    FaceConfigControl store;
    ASSERT_TRUE(store.load(Json::parse(R"({"n": [0, 0, 9], "b": [false], "f": [0.5, 0, 9]})")));
    // JSON flags and numbers are kept apart in both directions. A flag is never read as 0 or 1,
    // and a number is never read as a flag.
    EXPECT_FALSE(store.setConfig("n", true));
    EXPECT_FALSE(store.setConfig("b", 1));
    EXPECT_FALSE(store.setConfig("f", false));
    EXPECT_EQ(store.getConfigValue("n"), 0);
    EXPECT_EQ(store.getConfigValue("b"), false);
    // A whole number for a fraction entry becomes a fraction; the entry keeps its kind.
    EXPECT_TRUE(store.setConfig("f", 3));
    EXPECT_TRUE(store.getConfigValue("f").is_number_float());
    EXPECT_DOUBLE_EQ(store.getConfigValue("f").get<double>(), 3.0);
    // 20 is above the fraction entry's max of 9, so the stored value is clamped to 9.0 and stays a
    // float.
    EXPECT_TRUE(store.setConfig("f", 20));
    EXPECT_TRUE(store.getConfigValue("f").is_number_float());
    EXPECT_DOUBLE_EQ(store.getConfigValue("f").get<double>(), 9.0);
}

TEST(FaceConfigSetConfig, StepsRoundHalfUpWithinTheRange) {
    FaceConfigControl store;
    // The value is snapped to min + step * round(n), where n = (value - min) / step and halves
    // round up. If the snapped value exceeds max, it drops one step. A value above max becomes max
    // itself, even when max is not on the grid.
    ASSERT_TRUE(store.load(
        Json::parse(R"({"w": [0, 0, 10, 4], "neg": [0, -45, 7, 5], "f": [0.0, 0, 1, 0.25]})")));
    struct Case {
        const char *key;
        Json value;
        double stored;
    };
    // For the fraction entry: 0.3 gives n = 1.2 and stores 0.25; 0.375 gives n = 1.5, which rounds
    // up to 0.5; -2 is below min and stores 0.0.
    const Case cases[] = {
        {"w", 5, 4},        // n = 1.25
        {"w", 6, 8},        // n = 1.5 rounds up
        {"w", 10, 8},       // rounding up would give 12, above max: the step below
        {"w", 11, 10},      // above max: max itself
        {"neg", -43, -45},  // n = 0.4
        {"neg", -42, -40},  // n = 0.6
        {"f", 0.3, 0.25},  {"f", 0.375, 0.5}, {"f", -2, 0.0},
    };
    for (const Case &c : cases) {
        EXPECT_TRUE(store.setConfig(c.key, c.value)) << c.key << c.value.dump();
        EXPECT_DOUBLE_EQ(store.getConfigValue(c.key).get<double>(), c.stored)
            << c.key << " " << c.value.dump();
    }
    // Rounding through a step does not turn a whole-number entry into a float.
    EXPECT_TRUE(store.getConfigValue("w").is_number_integer());
}

TEST(FaceConfigSetConfig, ShortTextOverwritesOnlyTheBeginning) {
    FaceConfigControl store;
    // Both entries have a minimum length of 3.
    ASSERT_TRUE(store.load(Json::parse(R"({"t": ["abcdef", 3, 10], "c": ["中文字符", 3, 10]})")));
    // "XY" is shorter than that minimum, so it replaces only the first two characters of the
    // stored text and the rest stays. Characters are counted, not bytes, so the single CJK
    // character in the next case replaces exactly one character.
    EXPECT_TRUE(store.setConfig("t", "XY"));
    EXPECT_EQ(store.getConfigValue("t"), "XYcdef");
    EXPECT_TRUE(store.setConfig("c", "英"));
    EXPECT_EQ(store.getConfigValue("c"), "英文字符");
}

TEST(FaceConfigSetConfig, MappingIsMergedAndHandedOutByReference) {
    FaceConfigControl store = loadedStore();
    // Merging adds an unknown member at the end. The shipped mapping has six members, so the
    // result has seven.
    EXPECT_TRUE(store.setConfig("usb_tr_short", Json::parse(R"({"X": [10, 1]})")));
    const Json shorts = store.getConfigValue("usb_tr_short");
    ASSERT_EQ(shorts.size(), 7u);
    EXPECT_EQ(shorts.begin().key(), "Check Connect");
    EXPECT_EQ((--shorts.end()).key(), "X");
    // Replacing a member keeps its place.
    EXPECT_TRUE(store.setConfig("usb_tr_short", Json::parse(R"({"Read MAC": [10, 99]})")));
    EXPECT_EQ(store.getConfigValue("usb_tr_short")["Read MAC"], Json::array({10, 99}));
    EXPECT_EQ(std::next(store.getConfigValue("usb_tr_short").begin(), 4).key(), "Read MAC");

    // getConfigMapping returns a pointer into the store itself, so the erase below is seen by
    // getConfigValue. It returns null for keys that are not mappings and for unknown keys.
    Json *mapping = store.getConfigMapping("usb_tr_short");
    ASSERT_NE(mapping, nullptr);
    mapping->erase("Check Connect");
    EXPECT_FALSE(store.getConfigValue("usb_tr_short").contains("Check Connect"));
    EXPECT_EQ(store.getConfigMapping("usb_tr_vid"), nullptr);
    EXPECT_EQ(store.getConfigMapping("nope"), nullptr);
}

// A view of a mapping fills itself again only when the mapping was set as a
// whole (a settings file) or the schema loaded again; its own changes through
// the handed-out reference and other keys' changes leave the version alone.
TEST(FaceConfigSetConfig, MappingVersionChangesOnlyWhenTheMappingIsSet) {
    FaceConfigControl store = loadedStore();
    const char *history = "usb_tr_tx_history";
    const uint64_t loaded = store.mappingVersion(history);
    EXPECT_TRUE(store.setConfig("usb_tr_vid", 1234));
    EXPECT_TRUE(store.setConfig("usb_tr_short", Json::parse(R"({"X": [10, 1]})")));
    // Editing through the returned pointer, and setting other keys, leave this mapping's version
    // unchanged.
    store.getConfigMapping(history)->emplace("26-01-01 00:00:00.000", Json::array({1}));
    EXPECT_EQ(store.mappingVersion(history), loaded);

    // Setting the mapping as a whole through setConfig gives it a new version.
    EXPECT_TRUE(store.setConfig(history, Json::parse(R"({"26-01-01 00:00:01.000": [2]})")));
    const uint64_t set = store.mappingVersion(history);
    EXPECT_NE(set, loaded);
    // After both mappings have been set, their versions still differ, so a view cannot mistake one
    // mapping's version for the other's.
    EXPECT_NE(store.mappingVersion("usb_tr_short"), set);
    const std::string text = R"({"usb_tr_tx_history": {"26-01-01 00:00:02.000": [3]}})";
    // applyFileText takes the text as a begin/end pointer pair. File text that contains the
    // mapping also gives it a new version.
    EXPECT_TRUE(store.applyFileText(text.data(), text.data() + text.size()));
    const uint64_t applied = store.mappingVersion(history);
    EXPECT_NE(applied, set);
    const std::string other = R"({"usb_tr_vid": 99})";
    // File text without the mapping leaves its version alone.
    EXPECT_TRUE(store.applyFileText(other.data(), other.data() + other.size()));
    EXPECT_EQ(store.mappingVersion(history), applied);

    // Loading the schema again gives a new version and resets the history to its empty default.
    ASSERT_TRUE(store.load(face_config_dict()));
    EXPECT_NE(store.mappingVersion(history), applied);
    EXPECT_TRUE(store.getConfigMapping(history)->empty());
}

TEST(FaceConfigSetConfig, NonNumberInAListEndsTheCallKeepingEarlierPairs) {
    FaceConfigControl store = loadedStore();
    // The non-number "a" inside the list ends the whole call with false. The pair before it stays
    // applied, the list itself is not stored, and the pair after it is never reached.
    EXPECT_FALSE(store.setConfig(
        {{"usb_tr_vid", 5}, {"usb_tr_tx_data", Json::parse(R"([1, "a"])")}, {"usb_tr_pid", 7}}));
    EXPECT_EQ(store.getConfigValue("usb_tr_vid"), 5);
    EXPECT_EQ(store.getConfigValue("usb_tr_tx_data"), Json::array());
    EXPECT_EQ(store.getConfigValue("usb_tr_pid"), 0);
    // A flag in a list is not a number either.
    EXPECT_FALSE(store.setConfig("usb_tr_tx_data", Json::parse("[1, true]")));
    // A call is taken when any one pair is.
    EXPECT_TRUE(store.setConfig({{"nope", 1}, {"usb_tr_vid", true}, {"usb_tr_pid", 9}}));
    EXPECT_EQ(store.getConfigValue("usb_tr_pid"), 9);
}

TEST(FaceConfigGet, ValuesAndRanges) {
    FaceConfigControl store = loadedStore();
    // Unknown keys are dropped from the result instead of producing a placeholder, so three keys
    // give two values.
    const auto pair = store.getConfig({"language", "nope", "fun_face"});
    ASSERT_EQ(pair.size(), 2u);
    EXPECT_EQ(pair[0], 0);
    EXPECT_EQ(pair[1], 0);
    // Numbers, text and lists report [min, max], and flags report [false, true]. Mappings and
    // unknown keys report an empty list. A step is added as a third element only when the schema
    // has one.
    EXPECT_EQ(store.getConfigRange("usb_ds_rf_power"), Json::parse("[-45, 7]"));
    EXPECT_EQ(store.getConfigRange("usb_tr_ck_connect"), Json::parse("[false, true]"));
    EXPECT_EQ(store.getConfigRange("usb_ds_set_product"), Json::parse("[1, 15]"));
    EXPECT_EQ(store.getConfigRange("usb_tr_tx_data"), Json::parse("[0, 255]"));
    EXPECT_EQ(store.getConfigRange("usb_tr_short"), Json::array());
    EXPECT_EQ(store.getConfigRange("nope"), Json::array());
    FaceConfigControl stepped;
    ASSERT_TRUE(stepped.load(Json::parse(R"({"w": [0, 0, 10, 4]})")));
    EXPECT_EQ(stepped.getConfigRange("w"), Json::parse("[0, 10, 4]"));

    EXPECT_EQ(store.getConfigAs<int>("usb_ds_set_vid", -1), 1389);
    // getConfigAs returns the fallback when the stored kind does not match the requested type. A
    // flag is not read as an int, a whole number is not read as a bool, and a whole number is not
    // read as a list.
    EXPECT_EQ(store.getConfigAs<int>("usb_tr_ck_connect", -1), -1);
    EXPECT_EQ(store.getConfigAs<bool>("usb_tr_vid", true), true);
    EXPECT_EQ(store.getConfigAs<QString>("usb_ds_set_manu", QString()), "Korvane");
    EXPECT_EQ(store.getConfigAs<std::vector<int>>("usb_tr_tx_data", {1}), std::vector<int>{});
    EXPECT_EQ(store.getConfigAs<std::vector<int>>("usb_tr_vid", {1}), std::vector<int>{1});
}

class FaceConfigFile : public ::testing::Test {
protected:
    // QTemporaryDir gives each test its own folder and removes it afterwards.
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    QString path(const QString &name) const { return dir_.filePath(name); }
    QTemporaryDir dir_;
};

TEST_F(FaceConfigFile, SavedFileMatchesTheLayoutByteForByte) {
    // The values cover non-ASCII text, a negative number, a flag and a mapping member, so the
    // reference file checks how each of these is written.
    FaceConfigControl store = loadedStore();
    ASSERT_TRUE(store.setConfig({{"language", 1},
                                 {"usb_tr_device", "无线鼠标 Receiver"},
                                 {"usb_tr_vid", 6699},
                                 {"usb_tr_open_info", false},
                                 {"usb_tr_short", Json::parse(R"({"读取版本": [10, 0, 1]})")},
                                 {"usb_ds_set_product", "鼠标"},
                                 {"usb_ds_rf_power", -12}}));
    const QString first = path("Quorvix.temp");
    ASSERT_TRUE(store.saveToFile(first));
    const std::string expected =
        readBytes(QStringLiteral(QV_TEST_DATA_DIR) + "/expected_settings.json");
    EXPECT_EQ(readBytes(first), expected);

    // Read back into a fresh store and written again: the same bytes.
    FaceConfigControl fresh = loadedStore();
    // Loading the saved file and saving it again must give the same bytes, so the saved layout is
    // stable across a load.
    ASSERT_TRUE(fresh.loadFromFile(first));
    EXPECT_EQ(fresh.entries(), store.entries());
    const QString second = path("again.temp");
    ASSERT_TRUE(fresh.saveToFile(second));
    EXPECT_EQ(readBytes(second), expected);
    // Only the file itself is left in the folder: no temporary copy.
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

TEST_F(FaceConfigFile, HeadSelectsOnePagesKeys) {
    FaceConfigControl store = loadedStore();
    const QString ds = path("ds.json");
    ASSERT_TRUE(store.saveToFile(ds, "usb_ds_"));
    const Json saved = Json::parse(readBytes(ds));
    // 17 shipped keys start with "usb_ds_". rfind with position 0 is a starts-with check.
    ASSERT_EQ(saved.size(), 17u);
    for (const auto &item : saved.items()) {
        EXPECT_EQ(item.key().rfind("usb_ds_", 0), 0u) << item.key();
    }
    // A prefix that matches no key returns false and creates no file. A store with no schema
    // loaded also refuses to save.
    EXPECT_FALSE(store.saveToFile(path("none.json"), "zz_"));
    EXPECT_FALSE(QFile::exists(path("none.json")));
    FaceConfigControl empty;
    EXPECT_FALSE(empty.saveToFile(path("empty.json")));
}

TEST_F(FaceConfigFile, FailedSaveLeavesTheOldFile) {
    FaceConfigControl store = loadedStore();
    // A missing parent folder makes the save fail.
    EXPECT_FALSE(store.saveToFile(path("missing/folder/x.json")));
    // A folder where the file should be cannot be replaced; it stays as it was.
    ASSERT_TRUE(QDir(dir_.path()).mkdir("occupied"));
    writeBytes(path("occupied/inside"), "keep");
    EXPECT_FALSE(store.saveToFile(path("occupied")));
    EXPECT_EQ(readBytes(path("occupied/inside")), "keep");
    // The count of zero covers only files at the top level: the occupied folder is a directory,
    // and no stray file was left next to it.
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden).size(), 0);
}

TEST_F(FaceConfigFile, LoadAppliesOnlyWellFormedFiles) {
    struct Case {
        const char *what;
        std::string content;
        bool applied;
    };
    // A file is applied only if it parses as a JSON object with at least one known key of the
    // right kind; when it is refused, the store keeps every earlier value. A leading UTF-8 byte
    // order mark is accepted.
    const Case cases[] = {
        {"malformed", R"({"language": 1, "fun_face": )", false},
        {"top level list", R"([{"language": 1}])", false},
        {"empty object", "{}", false},
        {"only unknown keys", R"({"colour": 1, "size": 2})", false},
        {"language as text", R"({"language": "1"})", false},
        {"language as number", R"({"language": 1})", true},
        {"byte order mark", "\xEF\xBB\xBF{\"fun_face\": 1}", true},
    };
    for (const Case &c : cases) {
        FaceConfigControl store = loadedStore();
        const Json before = store.entries();
        const QString file = path("case.json");
        writeBytes(file, c.content);
        EXPECT_EQ(store.loadFromFile(file), c.applied) << c.what;
        if (!c.applied) {
            EXPECT_EQ(store.entries(), before) << c.what;
        }
    }
    FaceConfigControl store = loadedStore();
    EXPECT_FALSE(store.loadFromFile(path("does_not_exist.json")));
}

TEST_F(FaceConfigFile, LoadMergesQuickCommandsIntoTheDefaults) {
    FaceConfigControl store = loadedStore();
    // The member removed here is not written to the file, but the next store's defaults still hold
    // it. Loading merges the file into those defaults, so the result has the six defaults plus
    // "Mine" at the end.
    store.getConfigMapping("usb_tr_short")->erase("Read MAC");
    store.setConfig("usb_tr_short", Json::parse(R"({"Mine": [10, 7]})"));
    const QString file = path("Quorvix.temp");
    ASSERT_TRUE(store.saveToFile(file));

    FaceConfigControl next_start = loadedStore();
    ASSERT_TRUE(next_start.loadFromFile(file));
    const Json shorts = next_start.getConfigValue("usb_tr_short");
    EXPECT_EQ(shorts.size(), 7u);
    EXPECT_TRUE(shorts.contains("Read MAC"));
    EXPECT_EQ((--shorts.end()).key(), "Mine");
}

TEST(FaceConfigParse, MembersKeepTheirOrderAndARepeatedNameItsFirstPlace) {
    struct Case {
        const char *what;
        std::string text;
        // dump(-1, ' ', false) writes compact text without escaping non-ASCII, so the UTF-8 text
        // can be compared directly.
        std::optional<std::string> compact;  // dump() of the result; none: refused
    };
    // A repeated name keeps the place where it first appeared but takes the last value, and this
    // also applies inside nested mappings. The full uint64 range is kept. Trailing text, truncated
    // input, invalid UTF-8 and empty input all give nullopt.
    const Case cases[] = {
        {"order of the file, not of the alphabet", R"({"b": 1, "a": [2, {"z": 0, "y": null}]})",
         R"({"b":1,"a":[2,{"z":0,"y":null}]})"},
        {"repeated name: first place, last value", R"({"a": 1, "b": 2, "a": {"c": 3}})",
         R"({"a":{"c":3},"b":2})"},
        {"repeated name inside a nested mapping", R"({"h": {"t1": [1], "t2": [2], "t1": [3]}})",
         R"({"h":{"t1":[3],"t2":[2]}})"},
        {"scalars and text", R"([true, -5, 18446744073709551615, 1.5, "鼠标"])",
         R"([true,-5,18446744073709551615,1.5,"鼠标"])"},
        {"text after the document", R"({"a": 1} x)", std::nullopt},
        {"cut short", R"({"a": [1, 2)", std::nullopt},
        {"not UTF-8", "{\"a\": \"\xff\"}", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const Case &c : cases) {
        const auto doc = FaceConfigControl::parseText(c.text.data(), c.text.data() + c.text.size());
        ASSERT_EQ(doc.has_value(), c.compact.has_value()) << c.what;
        if (doc) {
            EXPECT_EQ(doc->dump(-1, ' ', false), *c.compact) << c.what;
        }
    }
}

TEST_F(FaceConfigFile, LargeHistoryMergesInOrderAndIsWrittenAgainByteForByte) {
    // The store at start already holds a history; the file repeats part of
    // it with new bytes and adds newer lines. Old lines keep their places,
    // repeated ones take the file's bytes, new ones follow in file order.
    constexpr int kOld = 20000;
    constexpr int kNew = 30000;
    // Adding 100000 keeps every index at six digits, so the keys are distinct and all the same
    // length.
    auto key = [](int i) { return "24-08-09 " + std::to_string(100000 + i); };
    FaceConfigControl store = loadedStore();
    Json old_history = Json::object();
    for (int i = 0; i < kOld; ++i) {
        appendMember(old_history, key(i), Json::array({10, i % 256}));
    }
    ASSERT_TRUE(store.setConfig("usb_tr_tx_history", old_history));

    FaceConfigControl writer = loadedStore();
    Json file_history = Json::object();
    // The file covers indices 10000 to 49999. Indices 10000 to 19999 overlap the old history and
    // get three-element values, so the merged result can show which source each line came from.
    for (int i = kOld / 2; i < kOld + kNew; ++i) {
        appendMember(file_history, key(i), Json::array({10, 85, i % 256}));
    }
    ASSERT_TRUE(writer.setConfig("usb_tr_tx_history", file_history));
    const QString file = path("Quorvix.temp");
    ASSERT_TRUE(writer.saveToFile(file));

    ASSERT_TRUE(store.loadFromFile(file));
    const Json *history = store.getConfigMapping("usb_tr_tx_history");
    ASSERT_NE(history, nullptr);
    // 20000 old lines plus 30000 new ones make 50000, because the overlapping lines replace values
    // instead of adding entries.
    ASSERT_EQ(history->size(), static_cast<size_t>(kOld + kNew));
    int i = 0;
    for (const auto &item : history->items()) {
        ASSERT_EQ(item.key(), key(i));
        const Json expected =
            i < kOld / 2 ? Json::array({10, i % 256}) : Json::array({10, 85, i % 256});
        ASSERT_EQ(item.value(), expected) << item.key();
        ++i;
    }

    // A fresh store reading the file writes exactly the file again.
    FaceConfigControl fresh = loadedStore();
    ASSERT_TRUE(fresh.loadFromFile(file));
    const QString again = path("again.temp");
    ASSERT_TRUE(fresh.saveToFile(again));
    EXPECT_EQ(readBytes(again), readBytes(file));
}
