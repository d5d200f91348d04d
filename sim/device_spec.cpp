/*
 * Turns device shapes into the report sizes and HID descriptors the transports serve, and builds
 * DeviceSpec values from JSON device sets. Parsing starts every device from defaultMouseSpec and
 * overrides only the keys present, so a set entry may be as small as a name. parseDeviceSet turns
 * any parse or conversion exception into nullopt plus its message, and loadDeviceSet only adds
 * reading the file first.
 */
#include "device_spec.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace sim {

using nlohmann::json;

// Vendor collections always use the fixed vendor report size whatever input_payload says; other
// collections add one byte for a report id, e.g. payload 2 on report id 3 gives 3 bytes.
size_t hostInputSize(const CollectionSpec &c) {
    if (c.role == Role::Vendor)
        return kVendorReportSize;
    return c.input_payload + (c.report_id ? 1 : 0);
}

// True as soon as one collection has a nonzero report id; an interface with no collections gives
// false.
bool usesReportIds(const InterfaceSpec &i) {
    for (const auto &c : i.collections)
        if (c.report_id)
            return true;
    return false;
}

namespace {

// Uses the one-byte form of the item when the page fits in a byte, else the two-byte form, low
// byte first; usage() below makes the same choice for usages.
void usagePage(Bytes &d, uint16_t page) {
    if (page <= 0xFF)
        d.insert(d.end(), {0x05, uint8_t(page)});
    else
        d.insert(d.end(), {0x06, uint8_t(page), uint8_t(page >> 8)});
}

void usage(Bytes &d, uint16_t u) {
    if (u <= 0xFF)
        d.insert(d.end(), {0x09, uint8_t(u)});
    else
        d.insert(d.end(), {0x0A, uint8_t(u), uint8_t(u >> 8)});
}

// Byte-wide fields with 0..255 range; `main` is 0x81 (input) or 0x91 (output).
void byteField(Bytes &d, uint8_t local_usage, size_t count, uint8_t main) {
    // Logical range 0..255 and an 8-bit report size come first, then the count as a single byte
    // and the main item.
    d.insert(d.end(), {0x09, local_usage, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08});
    d.insert(d.end(), {0x95, uint8_t(count), main, 0x02});
}

}  // namespace

// Collections are emitted one after another in spec order, each as page, usage, an application
// collection, its report id item only when numbered, its fields and the closing item.
Bytes reportDescriptor(const InterfaceSpec &i) {
    Bytes d;
    for (const auto &c : i.collections) {
        usagePage(d, c.usage_page);
        usage(d, c.usage);
        d.insert(d.end(), {0xA1, 0x01});
        if (c.report_id)
            d.insert(d.end(), {0x85, c.report_id});
        if (c.role == Role::Vendor) {
            // n counts payload bytes only, so with the report id byte the host report is exactly
            // kVendorReportSize, matching hostInputSize.
            const size_t n = kVendorReportSize - (c.report_id ? 1 : 0);
            byteField(d, 0x02, n, 0x81);
            byteField(d, 0x03, n, 0x91);
        } else {
            // The payload carries a sequence number and filler, so it is
            // declared as vendor-defined bytes inside the collection.
            d.insert(d.end(), {0x06, 0x00, 0xFF});
            // Non-vendor collections declare only an input field of input_payload bytes, on the
            // vendor-defined page set just above.
            byteField(d, 0x20, c.input_payload, 0x81);
        }
        d.push_back(0xC0);
    }
    return d;
}

// All three identities start equal, so neither a restart nor a revert changes the identity until
// stored or factory is edited. Interface 0 holds one unnumbered mouse collection with an 8-byte
// payload; interface 1 holds a report-id-3 collection with a 2-byte payload and the vendor
// collection on report id 10.
DeviceSpec defaultMouseSpec() {
    DeviceSpec s;
    s.name = "mouse";
    Identity id{0x248A, 0x5B2F, L"Korvane", L"1K Mouse", L"KM0001", 0x0100};
    s.firmware.active = s.firmware.stored = s.firmware.factory = id;
    s.firmware.versions[0] = {1, 0, 1, 100, 0x11111111};
    s.firmware.versions[1] = {1, 2, 3, 4, 0x000000FF};
    s.firmware.emi_check_version = s.firmware.versions[1];
    s.firmware.own_mac = {0xC0, 0x11, 0x22, 0x33, 0x44, 0x01};
    s.firmware.pair_mac = {0xC0, 0x11, 0x22, 0x33, 0x44, 0x02};
    s.interfaces = {
        {0, {{0x0001, 0x0002, 0, Role::Mouse, 8}}},
        {1, {{0x000C, 0x0001, 3, Role::Other, 2}, {0xFF00, 0x0001, 10, Role::Vendor, 0}}},
    };
    return s;
}

namespace {

// Numbers may be JSON integers or hexadecimal texts ("0x248A").
long num(const json &j, const char *key, long fallback) {
    // Base 0 makes stol accept "0x" hex, leading-zero octal and decimal texts; an unparsable text
    // throws, which parseDeviceSet reports as an error. Callers narrow the result with their own
    // casts.
    if (!j.contains(key))
        return fallback;
    const json &v = j.at(key);
    if (v.is_string())
        return std::stol(v.get<std::string>(), nullptr, 0);
    return v.get<long>();
}

std::wstring wtext(const json &j, const char *key, const std::wstring &fallback) {
    if (!j.contains(key))
        return fallback;
    const std::string s = j.at(key).get<std::string>();
    // Device strings in sets are ASCII/Latin-1; each byte becomes one code.
    std::wstring w;
    // Bytes above 0x7F become codes 0x80..0xFF; a UTF-8 text would come out as one code per byte.
    for (unsigned char c : s)
        w.push_back(wchar_t(c));
    return w;
}

std::array<uint8_t, 6> mac(const json &j, const char *key, std::array<uint8_t, 6> fallback) {
    if (!j.contains(key))
        return fallback;
    // Reads six hex numbers, skipping one separator character after each, so colon and dash forms
    // parse alike; once an extraction fails, every later byte stays 0.
    std::array<uint8_t, 6> m{};
    std::istringstream in(j.at(key).get<std::string>());
    for (auto &b : m) {
        unsigned v = 0;
        in >> std::hex >> v;
        b = uint8_t(v);
        in.ignore(1);
    }
    return m;
}

// Each key absent from j keeps the value from base, so a "factory" object need only list what
// differs from the active identity.
Identity identity(const json &j, const Identity &base) {
    Identity id = base;
    id.vendor_id = uint16_t(num(j, "vendor_id", base.vendor_id));
    id.product_id = uint16_t(num(j, "product_id", base.product_id));
    id.manufacturer = wtext(j, "manufacturer", base.manufacturer);
    id.product = wtext(j, "product", base.product);
    id.serial = wtext(j, "serial", base.serial);
    id.release = uint16_t(num(j, "release", base.release));
    return id;
}

AreaVersion version(const json &j, AreaVersion v) {
    v.major = uint8_t(num(j, "major", v.major));
    v.minor = uint8_t(num(j, "minor", v.minor));
    v.revision = uint16_t(num(j, "revision", v.revision));
    v.build = uint32_t(num(j, "build", v.build));
    v.crc = uint32_t(num(j, "crc", v.crc));
    return v;
}

Role role(const std::string &r) {
    if (r == "vendor")
        return Role::Vendor;
    if (r == "mouse")
        return Role::Mouse;
    return Role::Other;
}

DeviceSpec device(const json &j, PathStyle style) {
    // Order matters below: factory derives from the already overridden active identity,
    // emi_check_version is copied after versions are read, and remote copies config after battery
    // is set.
    DeviceSpec s = defaultMouseSpec();
    s.path_style = style;
    s.name = j.value("name", s.name);
    auto &fw = s.firmware;
    fw.active = fw.stored = identity(j, fw.active);
    fw.factory = j.contains("factory") ? identity(j.at("factory"), fw.active) : fw.active;
    fw.chip_type = uint8_t(num(j, "chip_type", fw.chip_type));
    // krv310_s2 stays unset unless the key is present, and the connect reply depends on whether it
    // is set.
    if (j.contains("krv310_s2"))
        fw.krv310_s2 = uint8_t(num(j, "krv310_s2", 0));
    if (j.contains("versions")) {
        const json &v = j.at("versions");
        if (v.contains("controller"))
            fw.versions[0] = version(v.at("controller"), fw.versions[0]);
        if (v.contains("app"))
            fw.versions[1] = version(v.at("app"), fw.versions[1]);
    }
    fw.emi_check_version = fw.versions[1];
    fw.own_mac = mac(j, "own_mac", fw.own_mac);
    fw.pair_mac = mac(j, "pair_mac", fw.pair_mac);
    fw.dongle = j.value("dongle", fw.dongle);
    fw.reboot_ms = int(num(j, "reboot_ms", fw.reboot_ms));
    fw.dfu_buffer_size = uint32_t(num(j, "dfu_buffer_size", fw.dfu_buffer_size));
    fw.emi_rx_packets = uint16_t(num(j, "emi_rx_packets", fw.emi_rx_packets));
    fw.config.battery = uint8_t(num(j, "battery", fw.config.battery));
    fw.remote = fw.config;
    // A per-device path_style overrides the set-wide style passed in.
    if (j.contains("path_style"))
        s.path_style = j.at("path_style") == "windows" ? PathStyle::Windows : PathStyle::Linux;
    s.input_buffer = size_t(num(j, "input_buffer", long(s.input_buffer)));
    // A present "interfaces" list replaces the default interfaces entirely rather than merging
    // with them.
    if (j.contains("interfaces")) {
        s.interfaces.clear();
        for (const json &ij : j.at("interfaces")) {
            InterfaceSpec is;
            // Without "number" an interface takes its position in the list, e.g. the third becomes
            // 2.
            is.number = int(num(ij, "number", long(s.interfaces.size())));
            for (const json &cj : ij.at("collections")) {
                CollectionSpec c;
                c.usage_page = uint16_t(num(cj, "usage_page", c.usage_page));
                c.usage = uint16_t(num(cj, "usage", c.usage));
                c.report_id = uint8_t(num(cj, "report_id", c.report_id));
                // A collection without "role" is a vendor collection, and any unknown role text
                // becomes Other.
                c.role = role(cj.value("role", std::string("vendor")));
                c.input_payload = size_t(num(cj, "input_payload", long(c.input_payload)));
                is.collections.push_back(c);
            }
            s.interfaces.push_back(is);
        }
    }
    if (j.contains("stream")) {
        const json &sj = j.at("stream");
        s.stream.rate_hz = sj.value("rate_hz", 0.0);
        s.stream.interface_number = int(num(sj, "interface", 0));
        s.stream.collection = int(num(sj, "collection", 0));
    }
    return s;
}

}  // namespace

std::optional<std::vector<DeviceSpec>> parseDeviceSet(const std::string &json_text,
                                                      std::string *error) {
    try {
        const json j = json::parse(json_text);
        const PathStyle style = j.value("path_style", std::string("linux")) == "windows"
                                    ? PathStyle::Windows
                                    : PathStyle::Linux;
        std::vector<DeviceSpec> out;
        // at() throws when "devices" is missing, so such a set is an error rather than an empty
        // list.
        for (const json &d : j.at("devices"))
            out.push_back(device(d, style));
        return out;
    } catch (const std::exception &e) {
        if (error)
            *error = e.what();
        return std::nullopt;
    }
}

// The whole file is read before parsing; a file that opens but holds bad JSON fails inside
// parseDeviceSet with its message.
std::optional<std::vector<DeviceSpec>> loadDeviceSet(const std::string &file, std::string *error) {
    std::ifstream in(file);
    if (!in) {
        if (error)
            *error = "cannot read " + file;
        return std::nullopt;
    }
    std::stringstream text;
    text << in.rdbuf();
    return parseDeviceSet(text.str(), error);
}

}  // namespace sim
