// The shape of an emulated device (interfaces, top-level collections, report
// numbering, path style, input streaming) and its initial firmware state, and
// how device sets are read from JSON files.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "firmware.h"

namespace sim {

enum class Role {
    Vendor,  // speaks the vendor protocol on report id 10
    Mouse,   // input only; vendor reports written to it are ignored
    Other,   // input only, e.g. consumer control
};

struct CollectionSpec {
    uint16_t usage_page = 0xFF00;
    uint16_t usage = 1;
    uint8_t report_id = 0;  // 0: unnumbered reports
    Role role = Role::Vendor;
    size_t input_payload = 8;  // input report bytes behind the report id (not vendor)
};

struct InterfaceSpec {
    int number = 0;
    std::vector<CollectionSpec> collections;
};

enum class PathStyle {
    Linux,    // one "/dev/hidrawN" per interface, one record per collection
    Windows,  // one path per collection, "&mi_xx" and "&colxx" markers
};

struct StreamSpec {
    double rate_hz = 0;  // 0: no streaming
    int interface_number = 0;
    int collection = 0;  // index into the interface's collections
};

struct DeviceSpec {
    std::string name;
    FirmwareState firmware;
    std::vector<InterfaceSpec> interfaces;
    PathStyle path_style = PathStyle::Linux;
    size_t input_buffer = 64;  // per open handle; more reports than this are dropped
    StreamSpec stream;
};

// Bytes of one input report as the host reads it (report id included when numbered).
size_t hostInputSize(const CollectionSpec &c);
bool usesReportIds(const InterfaceSpec &i);
Bytes reportDescriptor(const InterfaceSpec &i);

// A mouse with a mouse interface (0) and a vendor interface (1) on report id 10.
DeviceSpec defaultMouseSpec();

// Device set file: {"path_style": "linux", "devices": [ {...}, ... ]}.
std::optional<std::vector<DeviceSpec>> loadDeviceSet(const std::string &file, std::string *error);
std::optional<std::vector<DeviceSpec>> parseDeviceSet(const std::string &json_text,
                                                      std::string *error);

}  // namespace sim
