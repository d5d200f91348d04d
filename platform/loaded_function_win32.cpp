// windows.h first: psapi.h relies on its types.
#include <windows.h>
//
#include <psapi.h>

#include <vector>

#include "loaded_function.h"

namespace platform {

void *findLoadedFunction(const char *name) {
    // The module list can grow between the two calls: ask again until it fits.
    std::vector<HMODULE> modules(256);
    for (;;) {
        DWORD needed = 0;
        const DWORD bytes = static_cast<DWORD>(modules.size() * sizeof(HMODULE));
        if (!EnumProcessModules(GetCurrentProcess(), modules.data(), bytes, &needed))
            return nullptr;
        if (needed <= bytes) {
            modules.resize(needed / sizeof(HMODULE));
            break;
        }
        modules.resize(needed / sizeof(HMODULE));
    }
    for (HMODULE module : modules)
        if (FARPROC f = GetProcAddress(module, name))
            return reinterpret_cast<void *>(f);
    return nullptr;
}

}  // namespace platform
