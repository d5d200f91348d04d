// The settings store: every value the user can set and that survives a
// restart, driven by a fixed schema. Each entry is a list whose first
// element is the current value and whose further elements give its range by
// kind. Values that break the schema are clamped, cut or skipped, never
// refused with an error. A settings file is applied on the loading-wait
// worker, so every operation takes the store's lock; what hands out a
// reference into the store (getConfigMapping, entries) is for the window
// thread while no file is being applied.
#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

class FaceConfigControl {
public:
    using Json = nlohmann::ordered_json;

    // Takes the schema when every entry has one of the known forms; false,
    // store unchanged, otherwise.
    bool load(const Json &schema);
    static bool isValidSchema(const Json &schema);
    bool isLoaded() const;

    // Current values of the keys that exist, in the order asked; a key the
    // schema lacks contributes nothing.
    std::vector<Json> getConfig(std::initializer_list<std::string> keys) const;
    // Current value of one key; null for a key the schema lacks.
    Json getConfigValue(const std::string &key) const;
    // Current value when it has the asked type, else the fallback. A flag is
    // never read as a number.
    template <typename T>
    T getConfigAs(const std::string &key, T fallback) const;
    // The stored mapping of a mapping entry itself, so a caller can remove
    // members from the store; null for any other key.
    Json *getConfigMapping(const std::string &key);

    // Calls `read` with the stored mapping of a mapping entry (null for any
    // other key), on any thread. Setting this mapping through setConfig (a
    // settings file applied on the loading-wait worker) or loading the
    // schema waits until `read` returns; other keys are not held up. Changes
    // made through getConfigMapping are the caller's to keep apart.
    void readMapping(const std::string &key, const std::function<void(const Json *)> &read) const;

    // A number that changes whenever the mapping of this key is set through
    // setConfig or the schema is loaded again (never by a change a caller
    // makes through getConfigMapping), so a view of the mapping knows when
    // to fill itself again.
    uint64_t mappingVersion(const std::string &key) const;

    // [false, true] for a flag, [min, max] or [min, max, step] for the
    // others, [] for a mapping or a key the schema lacks.
    Json getConfigRange(const std::string &key) const;

    // True when at least one pair was taken. A list holding something that
    // is not a number ends the call with false; pairs before it stay applied.
    bool setConfig(const std::string &key, const Json &value);
    // Mappings are merged in one pass, moving the given members in.
    bool setConfig(std::vector<std::pair<std::string, Json>> pairs);

    // The settings file text of every entry, or of those whose key begins
    // with head: members in schema order, four blanks per level, non-ASCII
    // unescaped, no final line break. Nothing when no entry is selected.
    std::optional<std::string> getFileText(const std::string &head = std::string()) const;
    // Replaces the file atomically with getFileText; false when nothing was
    // selected or the file cannot be written.
    bool saveToFile(const QString &path, const std::string &head = std::string()) const;
    // Applies a JSON file whose top level is a non-empty object as one
    // setConfig call; false, changing nothing, for a missing, unreadable or
    // malformed file. Time grows with the file's size, not its square. Runs
    // on the loading-wait worker while the window thread keeps off the store
    // (the dialog is modal and its result comes back queued).
    bool loadFromFile(const QString &path);
    // What loadFromFile does with the file's bytes once read.
    bool applyFileText(const char *begin, const char *end);
    // The JSON document of a settings file's text, member order kept; null
    // for text that is not JSON.
    static std::optional<Json> parseText(const char *begin, const char *end);

    const Json &entries() const { return entries_; }

private:
    const Json *findValue(const std::string &key) const;

    // A lock that a copied store does not share.
    struct Lock {
        Lock() = default;
        Lock(const Lock &) {}
        Lock &operator=(const Lock &) { return *this; }
        mutable std::mutex mutex;
        // Keys of the mappings being read through readMapping, with the
        // number of readers; signalled when a reading ends.
        mutable std::map<std::string, int> reading;
        mutable std::condition_variable read_done;
    };

    Lock lock_;
    Json entries_ = Json::object();
    uint64_t changes_ = 0;
    uint64_t loaded_at_ = 0;
    std::map<std::string, uint64_t> set_at_;
};

template <typename T>
T FaceConfigControl::getConfigAs(const std::string &key, T fallback) const {
    const std::lock_guard<std::mutex> guard(lock_.mutex);
    const Json *v = findValue(key);
    if (v == nullptr) {
        return fallback;
    }
    if constexpr (std::is_same_v<T, bool>) {
        return v->is_boolean() ? v->get<bool>() : fallback;
    } else if constexpr (std::is_integral_v<T>) {
        return v->is_number_integer() ? v->get<T>() : fallback;
    } else if constexpr (std::is_floating_point_v<T>) {
        return v->is_number() ? v->get<T>() : fallback;
    } else if constexpr (std::is_same_v<T, std::string>) {
        return v->is_string() ? v->get<std::string>() : fallback;
    } else if constexpr (std::is_same_v<T, QString>) {
        return v->is_string() ? QString::fromStdString(v->get<std::string>()) : fallback;
    } else {
        try {
            return v->get<T>();
        } catch (const Json::exception &) {
            return fallback;
        }
    }
}

// The schema of Quorvix's settings, 32 keys in their file order.
nlohmann::ordered_json face_config_dict();
