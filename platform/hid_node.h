// What the operating system tells about a HID device path beyond hidapi:
// whether the path is a device node (Linux hidraw) rather than a Windows
// device path with interface and collection markers, and whether the
// interface behind a node numbers its reports.
#pragma once

#include <optional>
#include <string>

namespace platform {

// True for device-node paths ("/dev/hidraw3"), which carry neither "MI_xx"
// nor "Col0x" markers.
bool isHidNodePath(const std::string &path);

// Whether the report descriptor of the node's interface declares report ids;
// nullopt when the descriptor cannot be read.
std::optional<bool> hidNodeUsesReportIds(const std::string &path);

// Whether a HID report descriptor declares report ids (a Report ID item).
bool descriptorUsesReportIds(const unsigned char *desc, size_t len);

}  // namespace platform
