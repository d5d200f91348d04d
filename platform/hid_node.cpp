// The parts of the HID path rules that are the same on every system: the
// device-node test is a rule on the path's text, the descriptor parse is
// plain bytes, and an open device is asked through hidapi when it can tell.
#include "hid_node.h"

#include "loaded_function.h"

namespace platform {

bool isHidNodePath(const std::string &path) {
    return path.rfind("/dev/", 0) == 0;
}

bool descriptorUsesReportIds(const unsigned char *desc, size_t len) {
    size_t i = 0;
    while (i < len) {
        const unsigned char prefix = desc[i];
        if (prefix == 0xFE) {  // long item: size byte, tag byte, data
            if (i + 1 >= len)
                break;
            i += 3 + desc[i + 1];
            continue;
        }
        static const size_t kSizes[4] = {0, 1, 2, 4};
        if ((prefix & 0xFC) == 0x84)
            return true;  // global item Report ID
        i += 1 + kSizes[prefix & 0x03];
    }
    return false;
}

std::optional<bool> openHidUsesReportIds(void *hid_device, const std::string &path) {
    using DescriptorFn = int (*)(void *, unsigned char *, size_t);
    static const auto fn =
        reinterpret_cast<DescriptorFn>(findLoadedFunction("hid_get_report_descriptor"));
    if (fn && hid_device) {
        unsigned char desc[4096];
        const int n = fn(hid_device, desc, sizeof desc);
        if (n > 0)
            return descriptorUsesReportIds(desc, size_t(n));
    }
    return hidNodeUsesReportIds(path);
}

}  // namespace platform
