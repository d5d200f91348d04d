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

// The same for a device open through hidapi (`hid_device`, passed opaquely):
// hidapi 0.14 tells an open device's descriptor and so does the emulator,
// whose emulated nodes must never be judged by a node of this machine that
// happens to have the same name; older hidapi falls back to the node itself.
std::optional<bool> openHidUsesReportIds(void *hid_device, const std::string &path);

// Whether a HID report descriptor declares report ids (a Report ID item).
bool descriptorUsesReportIds(const unsigned char *desc, size_t len);

}  // namespace platform
