#include "core/gol.h"
#include "core/settings_keys.h"

#include <QDir>

namespace gol {

std::atomic<MainDialog *> main_dlg{nullptr};
std::unique_ptr<Function> fun;
std::unique_ptr<Version> version;
std::unique_ptr<ResControl> res;
std::unique_ptr<LanguageControl> language;
std::unique_ptr<FaceConfigControl> face_cfg;

void init(QCoreApplication * /*app*/) {
    main_dlg = nullptr;
    fun = std::make_unique<Function>();
    version = std::make_unique<Version>();
    res = std::make_unique<ResControl>();
    language = std::make_unique<LanguageControl>();
    face_cfg = std::make_unique<FaceConfigControl>();
}

bool init_load() {
    // Schema first: the settings file can only be applied against it; then
    // the file, so the saved language is known before the table is loaded.
    if (!face_cfg->load(face_config_dict())) {
        return false;
    }
    face_cfg->loadFromFile(QDir::current().filePath(version->config_file_name));
    return language->load(language_string_dict(), LanguageControl::defaultModeNames(), 0) &&
           language->load_append(language_append_dict());
}

bool loadDatas() {
    language->setMode(face_cfg->getConfigAs<int>(cfg::LANGUAGE, 0));
    return true;
}

}  // namespace gol
