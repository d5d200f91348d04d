// HidDeviceList: finds HID devices among all that hidapi enumerates, keeps the
// matching ones as (display name, path) entries in enumeration order, and
// tells which devices appeared since a snapshot -- which is how a device is
// found again after it restarted under a new USB identity.
#pragma once

#include <optional>
#include <string>
#include <vector>

// One complete enumeration record. A string hidapi did not report is nullopt.
struct HidDeviceRecord {
    std::string path;
    int vendor_id = 0;
    int product_id = 0;
    std::optional<std::string> serial_number;
    int release_number = 0;
    std::optional<std::string> manufacturer_string;
    std::optional<std::string> product_string;
    int usage_page = 0;
    int usage = 0;
    int interface_number = -1;
    bool operator==(const HidDeviceRecord &o) const;
};

struct HidDeviceEntry {
    std::string name;
    std::string path;
};

struct HidPathInfo {
    std::string name;
    int vendor_id = 0;
    int product_id = 0;
    int interface_number = -1;
    std::string manufacturer;
    std::string product;
};

class HidDeviceList {
public:
    explicit HidDeviceList(int vid = 0, int pid = 0, int interface = -1,
                           const std::string &manuf_str = {}, const std::string &prod_str = {});

    // False, and the old filter stays, when an id is outside 0..65535.
    bool setHidDeviceId(int vid, int pid, int interface = -1, const std::string &manuf_str = {},
                        const std::string &prod_str = {});
    int findDevice(bool header = false);

    std::vector<std::string> getDeviceNames() const;
    std::vector<std::string> getDevicePaths() const;
    std::optional<HidDeviceEntry> getIndexDeviceInfo(int index) const;
    std::string getIndexDeviceName(int index) const;
    int getNameDeviceIndex(const std::string &name) const;
    std::string getIndexDevicePath(int index) const;
    std::string getNameDevicePath(const std::string &name) const;
    int count() const { return static_cast<int>(hid_dev_list.size()); }

    int setIgnoreDevice();
    std::vector<std::string> getNewDevicePaths() const;
    std::optional<HidPathInfo> findDevicePathInfo(const std::string &path) const;

    bool checkDevice(const HidDeviceRecord &rec) const;
    static std::string getDevInfo(const HidDeviceRecord &rec, bool header = false);
    // Every HID device hidapi reports, in its order.
    static std::vector<HidDeviceRecord> enumerate();

    int hid_dev_vid = 0;
    int hid_dev_pid = 0;
    int interface = -1;
    std::string manuf_str;
    std::string prod_str;

private:
    std::vector<HidDeviceEntry> hid_dev_list;
    std::vector<HidDeviceRecord> last_devs;
};
