/*
 * Turns hidapi's enumeration into a filtered list of named HID devices. enumerate copies every
 * hidapi record into owned HidDeviceRecords, and checkDevice tests one record against the stored
 * filter of ids, interface and string prefixes. findDevice rebuilds the (name, path) entries from
 * the matching records, and the index and name lookups only read those entries. setIgnoreDevice
 * stores a snapshot in last_devs, and getNewDevicePaths reports every record that is not in that
 * snapshot. findDevice also overwrites last_devs, with the full enumeration, so getNewDevicePaths
 * compares against whichever of the two ran last.
 */
#include "usb_hid_find.h"

#include <hidapi/hidapi.h>

#include <algorithm>
#include <cstdio>

#include "platform/hid_node.h"
#include "wide_text.h"

// Every field takes part, so a device at an unchanged path counts as new in getNewDevicePaths once
// its strings, release number or usage differ.
bool HidDeviceRecord::operator==(const HidDeviceRecord &o) const {
    return path == o.path && vendor_id == o.vendor_id && product_id == o.product_id &&
           serial_number == o.serial_number && release_number == o.release_number &&
           manufacturer_string == o.manufacturer_string && product_string == o.product_string &&
           usage_page == o.usage_page && usage == o.usage && interface_number == o.interface_number;
}

HidDeviceList::HidDeviceList(int vid, int pid, int interface, const std::string &manuf_str,
                             const std::string &prod_str) {
    // The result is dropped: out-of-range ids leave every field at its default (0, 0, -1, empty
    // strings), a filter that matches any device.
    setHidDeviceId(vid, pid, interface, manuf_str, prod_str);
}

bool HidDeviceList::setHidDeviceId(int vid, int pid, int interface_, const std::string &manuf,
                                   const std::string &prod) {
    // Only the ids are range-checked; interface and strings are taken as given, and 0 for an id
    // later means any.
    if (vid < 0 || vid > 0xFFFF || pid < 0 || pid > 0xFFFF)
        return false;
    hid_dev_vid = vid;
    hid_dev_pid = pid;
    interface = interface_;
    manuf_str = manuf;
    prod_str = prod;
    return true;
}

std::vector<HidDeviceRecord> HidDeviceList::enumerate() {
    std::vector<HidDeviceRecord> out;
    // Passing 0, 0 asks for every device; filtering happens afterwards, so setIgnoreDevice can
    // keep the records that do not match.
    hid_device_info *all = hid_enumerate(0, 0);
    for (auto *d = all; d; d = d->next) {
        HidDeviceRecord r;
        // A null path becomes an empty string; null wide strings become nullopt through
        // wideToUtf8.
        r.path = d->path ? d->path : "";
        r.vendor_id = d->vendor_id;
        r.product_id = d->product_id;
        r.serial_number = wideToUtf8(d->serial_number);
        r.release_number = d->release_number;
        r.manufacturer_string = wideToUtf8(d->manufacturer_string);
        r.product_string = wideToUtf8(d->product_string);
        r.usage_page = d->usage_page;
        r.usage = d->usage;
        r.interface_number = d->interface_number;
        out.push_back(std::move(r));
    }
    // Everything has been copied into owned strings above, so hidapi's list can be freed before
    // returning.
    hid_free_enumeration(all);
    return out;
}

bool HidDeviceList::checkDevice(const HidDeviceRecord &rec) const {
    // Zero ids and a negative interface set no condition, so the filter (0x1234, 0, -1) accepts
    // any product of vendor 0x1234 on any interface.
    if (hid_dev_vid != 0 && rec.vendor_id != hid_dev_vid)
        return false;
    if (hid_dev_pid != 0 && rec.product_id != hid_dev_pid)
        return false;
    if (interface >= 0 && rec.interface_number != interface)
        return false;
    // An empty prefix accepts anything, even a missing string; a non-empty one needs the string
    // present and starting with it, so "Ab" fails the prefix "Abc".
    const auto hasPrefix = [](const std::optional<std::string> &s, const std::string &prefix) {
        return prefix.empty() || (s && s->compare(0, prefix.size(), prefix) == 0);
    };
    return hasPrefix(rec.manufacturer_string, manuf_str) && hasPrefix(rec.product_string, prod_str);
}

// With header false the result reads like "Maker Mouse
// (HID\VID_1234&PID_5678&REV_0102&MI_01&Col02)"; with header true the ids move to the front as
// "VID_1234&PID_5678&N_1 #Maker Mouse (HID\REV_0102...)".
std::string HidDeviceList::getDevInfo(const HidDeviceRecord &rec, bool header) {
    char buf[96];
    std::string name;
    if (header) {
        std::snprintf(buf, sizeof buf, "VID_%.4X&PID_%.4X&N_%d #", rec.vendor_id, rec.product_id,
                      rec.interface_number);
        name += buf;
    }
    // A missing string ends the name where it stands; the device is still listed.
    if (!rec.manufacturer_string)
        return name;
    name += *rec.manufacturer_string + " ";
    if (!rec.product_string)
        return name;
    name += *rec.product_string + " (HID\\";
    if (!header) {
        std::snprintf(buf, sizeof buf, "VID_%.4X&PID_%.4X&", rec.vendor_id, rec.product_id);
        name += buf;
    }
    std::snprintf(buf, sizeof buf, "REV_%.4X", rec.release_number);
    name += buf;

    std::string rest = rec.path;
    // The search is case-sensitive and takes the marker with the three characters after it, such
    // as "MI_01"; the "Col" search then looks only at what follows.
    const auto mi = rest.find("MI");
    if (mi != std::string::npos && mi > 0) {
        name += "&" + rest.substr(mi, 5);
        // std::min keeps substr's start inside the string when the path ends fewer than five
        // characters after "MI".
        rest = rest.substr(std::min(rest.size(), mi + 5));
    } else if (platform::isHidNodePath(rec.path) && rec.interface_number >= 0) {
        // Node paths carry no interface marker; without one, two interfaces
        // of one device would share a name.
        std::snprintf(buf, sizeof buf, "&MI_%02X", rec.interface_number);
        // Interface 1 gives "&MI_01".
        name += buf;
    }
    const auto col = rest.find("Col");
    // Same five-character take, such as "Col02"; a match at the very start of the remaining text
    // is skipped.
    if (col != std::string::npos && col > 0)
        name += "&" + rest.substr(col, 5);
    return name + ")";
}

int HidDeviceList::findDevice(bool header) {
    // Entries are rebuilt from scratch in enumeration order on every call.
    hid_dev_list.clear();
    last_devs = enumerate();
    for (const auto &rec : last_devs)
        if (checkDevice(rec))
            hid_dev_list.push_back({getDevInfo(rec, header), rec.path});
    return count();
}

std::vector<std::string> HidDeviceList::getDeviceNames() const {
    std::vector<std::string> out;
    for (const auto &e : hid_dev_list)
        out.push_back(e.name);
    return out;
}

std::vector<std::string> HidDeviceList::getDevicePaths() const {
    std::vector<std::string> out;
    for (const auto &e : hid_dev_list)
        out.push_back(e.path);
    return out;
}

// Returns a copy; any out-of-range index, including -1 from getNameDeviceIndex, gives nullopt.
std::optional<HidDeviceEntry> HidDeviceList::getIndexDeviceInfo(int index) const {
    if (index < 0 || index >= count())
        return std::nullopt;
    return hid_dev_list[index];
}

std::string HidDeviceList::getIndexDeviceName(int index) const {
    auto e = getIndexDeviceInfo(index);
    return e ? e->name : std::string();
}

// The first exact match wins, so devices with identical names resolve to the earlier one.
int HidDeviceList::getNameDeviceIndex(const std::string &name) const {
    for (int i = 0; i < count(); ++i)
        if (hid_dev_list[i].name == name)
            return i;
    return -1;
}

std::string HidDeviceList::getIndexDevicePath(int index) const {
    auto e = getIndexDeviceInfo(index);
    return e ? e->path : std::string();
}

std::string HidDeviceList::getNameDevicePath(const std::string &name) const {
    // An unknown name gives index -1 and so an empty path.
    return getIndexDevicePath(getNameDeviceIndex(name));
}

// Keeps only the devices outside the filter, so any matching device counts as new afterwards; the
// count returned is the number kept.
int HidDeviceList::setIgnoreDevice() {
    last_devs.clear();
    for (auto &rec : enumerate())
        if (!checkDevice(rec))
            last_devs.push_back(std::move(rec));
    return static_cast<int>(last_devs.size());
}

// Compares whole records from a fresh enumeration against the snapshot, one by one.
std::vector<std::string> HidDeviceList::getNewDevicePaths() const {
    std::vector<std::string> out;
    for (const auto &rec : enumerate())
        if (std::find(last_devs.begin(), last_devs.end(), rec) == last_devs.end())
            out.push_back(rec.path);
    return out;
}

// Searches a fresh enumeration rather than the kept entries, so devices outside the filter are
// found too; missing strings come back empty.
std::optional<HidPathInfo> HidDeviceList::findDevicePathInfo(const std::string &path) const {
    for (const auto &rec : enumerate()) {
        if (rec.path != path)
            continue;
        return HidPathInfo{getDevInfo(rec, false),
                           rec.vendor_id,
                           rec.product_id,
                           rec.interface_number,
                           rec.manufacturer_string.value_or(""),
                           rec.product_string.value_or("")};
    }
    return std::nullopt;
}
