// POSIX (Linux) form: hidraw nodes. The descriptor is read from sysfs, and from the
// node itself (HIDIOCGRDESC) where sysfs does not have it.
#include <fcntl.h>
#include <linux/hidraw.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "hid_node.h"

namespace platform {

// Answers nullopt for paths outside /dev/ and when neither sysfs nor the node yields a descriptor.
std::optional<bool> hidNodeUsesReportIds(const std::string &path) {
    if (!isHidNodePath(path))
        return std::nullopt;
    const std::string node = path.substr(path.find_last_of('/') + 1);
    std::ifstream sys("/sys/class/hidraw/" + node + "/device/report_descriptor", std::ios::binary);
    // An empty or unopenable sysfs file falls through to asking the node itself.
    if (sys) {
        std::vector<unsigned char> desc((std::istreambuf_iterator<char>(sys)),
                                        std::istreambuf_iterator<char>());
        if (!desc.empty())
            return descriptorUsesReportIds(desc.data(), desc.size());
    }
    // The descriptor serves only the two ioctls and is closed on every path once it has been
    // opened.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::optional<bool> result;
    int size = 0;
    hidraw_report_descriptor rd{};
    // HIDIOCGRDESCSIZE gives the length first; HIDIOCGRDESC then fills rd.value with that many
    // bytes, provided the length fits HID_MAX_DESCRIPTOR_SIZE.
    if (::ioctl(fd, HIDIOCGRDESCSIZE, &size) == 0 && size > 0 && size <= HID_MAX_DESCRIPTOR_SIZE) {
        rd.size = static_cast<__u32>(size);
        if (::ioctl(fd, HIDIOCGRDESC, &rd) == 0)
            result = descriptorUsesReportIds(rd.value, rd.size);
    }
    ::close(fd);
    return result;
}

}  // namespace platform
