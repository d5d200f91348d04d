// Linux form: hidraw nodes. The descriptor is read from sysfs, and from the
// node itself (HIDIOCGRDESC) where sysfs does not have it.
#include <fcntl.h>
#include <linux/hidraw.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "hid_node.h"
#include "loaded_function.h"

namespace platform {

bool isHidNodePath(const std::string &path) {
    return path.rfind("/dev/", 0) == 0;
}

// Walks the short items of the descriptor. The low two bits of each prefix give its data size (3
// means 4 bytes), so 0x05 0x01 advances by 2. A prefix from 0x84 to 0x87 is a Report ID item, e.g.
// 0x85 0x02 returns true.
bool descriptorUsesReportIds(const unsigned char *desc, size_t len) {
    size_t i = 0;
    while (i < len) {
        const unsigned char prefix = desc[i];
        if (prefix == 0xFE) {  // long item: size byte, tag byte, data
            if (i + 1 >= len)
                break;
            // A long item skips its prefix, size and tag bytes plus its data.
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

std::optional<bool> hidNodeUsesReportIds(const std::string &path) {
    if (!isHidNodePath(path))
        return std::nullopt;
    // "/dev/hidraw3" gives "hidraw3", the node's name under /sys/class/hidraw.
    const std::string node = path.substr(path.find_last_of('/') + 1);
    std::ifstream sys("/sys/class/hidraw/" + node + "/device/report_descriptor", std::ios::binary);
    if (sys) {
        std::vector<unsigned char> desc((std::istreambuf_iterator<char>(sys)),
                                        std::istreambuf_iterator<char>());
        if (!desc.empty())
            return descriptorUsesReportIds(desc.data(), desc.size());
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::optional<bool> result;
    int size = 0;
    hidraw_report_descriptor rd{};
    // The size must fit the fixed value buffer of hidraw_report_descriptor; otherwise result stays
    // nullopt.
    if (::ioctl(fd, HIDIOCGRDESCSIZE, &size) == 0 && size > 0 && size <= HID_MAX_DESCRIPTOR_SIZE) {
        rd.size = static_cast<__u32>(size);
        if (::ioctl(fd, HIDIOCGRDESC, &rd) == 0)
            result = descriptorUsesReportIds(rd.value, rd.size);
    }
    ::close(fd);
    return result;
}

std::optional<bool> openHidUsesReportIds(void *hid_device, const std::string &path) {
    using DescriptorFn = int (*)(void *, unsigned char *, size_t);
    // Looked up once, on the first call. It is null when the loaded hidapi lacks the function;
    // then, or when the read answers no bytes, the node path decides.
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
