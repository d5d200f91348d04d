#include <psapi.h>
#include <windows.h>

#include "loaded_function.h"

namespace platform {

void *findLoadedFunction(const char *name) {
    HMODULE modules[512];
    DWORD needed = 0;
    if (!EnumProcessModules(GetCurrentProcess(), modules, sizeof modules, &needed))
        return nullptr;
    const DWORD count = needed / sizeof(HMODULE);
    for (DWORD i = 0; i < count && i < 512; ++i)
        if (FARPROC f = GetProcAddress(modules[i], name))
            return reinterpret_cast<void *>(f);
    return nullptr;
}

}  // namespace platform
