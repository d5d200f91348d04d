// The settings loader on arbitrary file text, against Quorvix's own schema.
// Beyond not crashing: what the store then writes as its settings file must
// load into a fresh store as the very same settings, so a save and a restart
// never change or lose a value.
#include "core/face_config_ctrl.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const nlohmann::ordered_json schema = face_config_dict();
    const char *text = reinterpret_cast<const char *>(data);

    FaceConfigControl store;
    if (!store.load(schema)) {
        std::abort();
    }
    store.applyFileText(text, text + size);
    const std::optional<std::string> saved = store.getFileText();
    if (!saved) {
        return 0;
    }

    FaceConfigControl restarted;
    restarted.load(schema);
    restarted.applyFileText(saved->data(), saved->data() + saved->size());
    if (restarted.getFileText() != saved) {
        std::fprintf(stderr, "saved settings load back differently:\n%s\n---\n%s\n", saved->c_str(),
                     restarted.getFileText().value_or("(nothing)").c_str());
        std::abort();
    }
    return 0;
}
