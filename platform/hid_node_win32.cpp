// Win32 form: a Windows device path names no node that could be read
// beside hidapi; the numbered-report mode comes from the path's "Col"
// marker or from hidapi's own descriptor of the open device.
#include "hid_node.h"

namespace platform {

std::optional<bool> hidNodeUsesReportIds(const std::string &) {
    return std::nullopt;
}

}  // namespace platform
