#include "core/language_ctrl.h"

std::vector<std::string> LanguageControl::defaultModeNames() {
    return {"简体中文", "English"};
}

bool LanguageControl::isValidTable(const Json &table, size_t mode_count) {
    if (!table.is_object() || table.empty()) {
        return false;
    }
    for (const auto &item : table.items()) {
        const Json &texts = item.value();
        if (!texts.is_array() || texts.size() != mode_count) {
            return false;
        }
        for (const Json &t : texts) {
            if (!t.is_string()) {
                return false;
            }
        }
    }
    return true;
}

bool LanguageControl::load(const Json &table, const std::vector<std::string> &names,
                           int start_mode) {
    if (names.empty() || !isValidTable(table, names.size())) {
        return false;
    }
    const int count = static_cast<int>(names.size());
    names_ = names;
    if (start_mode >= 0 && start_mode < count) {
        mode_ = start_mode;
    } else if (mode_.load() >= count) {
        // A kept mode beyond the new names would index past every text.
        mode_ = 0;
    }
    appended_ = Json::object();
    main_ = table;
    return true;
}

bool LanguageControl::load_append(const Json &table) {
    if (!isValidTable(table, names_.size())) {
        return false;
    }
    for (const auto &item : table.items()) {
        appended_[item.key()] = item.value();
    }
    return true;
}

bool LanguageControl::setMode(int mode) {
    if (mode < 0 || mode >= static_cast<int>(names_.size())) {
        return false;
    }
    mode_ = mode;
    return true;
}

QStringList LanguageControl::getModeNames() const {
    QStringList out;
    for (const std::string &n : names_) {
        out << QString::fromStdString(n);
    }
    return out;
}

QString LanguageControl::getStr(const std::string &key) const {
    const size_t mode = static_cast<size_t>(mode_.load());
    for (const Json *table : {&main_, &appended_}) {
        auto it = table->find(key);
        if (it != table->end()) {
            return mode < it->size() ? QString::fromStdString((*it)[mode].get<std::string>())
                                     : QString();
        }
    }
    return QString();
}
