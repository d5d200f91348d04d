// The language table and the current language mode (0 simplified Chinese,
// 1 English). Texts are read from any thread; after the start-up load only
// the mode changes, so the mode is atomic and the tables are left alone.
#pragma once

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <atomic>
#include <string>
#include <vector>

class LanguageControl {
public:
    using Json = nlohmann::ordered_json;

    static std::vector<std::string> defaultModeNames();

    // Takes a non-empty mapping whose every value is a list with exactly one
    // text per mode name; empties the appended table. The start mode is
    // taken when valid; the current mode stays otherwise, unless the new
    // names leave it without a text, when it becomes 0.
    bool load(const Json &table, const std::vector<std::string> &names = defaultModeNames(),
              int start_mode = 0);
    // Adds or replaces keys in the appended table, checked like load against
    // the current mode names. The main table is searched first.
    bool load_append(const Json &table);

    bool setMode(int mode);
    int getMode() const { return mode_.load(); }
    QStringList getModeNames() const;

    // The key's text in the current mode; the empty text for a key neither
    // table holds.
    QString getStr(const std::string &key) const;
    QString getStr(const char *key) const { return getStr(std::string(key)); }

private:
    static bool isValidTable(const Json &table, size_t mode_count);

    Json main_ = Json::object();
    Json appended_ = Json::object();
    std::vector<std::string> names_ = defaultModeNames();
    std::atomic<int> mode_{0};
};

// Quorvix's texts: key to [Chinese, English].
const nlohmann::ordered_json &language_string_dict();
// Further texts appended after the main table (load_append) at start.
const nlohmann::ordered_json &language_append_dict();
