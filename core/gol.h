// The global context: one per process, created by init before the main
// window and never replaced. Every window, page and widget reaches the
// shared services through it.
#pragma once

#include "core/face_config_ctrl.h"
#include "core/fun.h"
#include "core/language_ctrl.h"
#include "core/main_dialog.h"
#include "core/res_ctrl.h"
#include "core/version.h"

#include <atomic>
#include <memory>

class QCoreApplication;

namespace gol {

// Null until the start-up load has succeeded, then the main window; read
// from any thread.
extern std::atomic<MainDialog *> main_dlg;
extern std::unique_ptr<Function> fun;
extern std::unique_ptr<Version> version;
extern std::unique_ptr<ResControl> res;
extern std::unique_ptr<LanguageControl> language;
extern std::unique_ptr<FaceConfigControl> face_cfg;

// Creates the services in the order fun, version, res, language, face_cfg
// and sets main_dlg to null. Reads no file. The application object is
// accepted and not used.
void init(QCoreApplication *app = nullptr);

// Loads the settings schema, applies the settings file from the current
// directory (a missing or bad file leaves the defaults), then the language
// table. False when the schema or the table is refused.
bool init_load();

// Makes the saved language the current one; runs after init_load succeeded.
bool loadDatas();

}  // namespace gol
