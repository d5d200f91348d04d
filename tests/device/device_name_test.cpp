/*
 * Checks how HidDeviceList turns a HID record into a display name, and how its filter accepts
 * records. Every case starts from one record with fixed ids, release and strings, and changes only
 * the path, the interface number or a missing string.
 */
#include <gtest/gtest.h>

#include "usb_hid_find.h"

namespace {

// The ids 0x1A2B and 0x0C3D and release 0x0105 appear in the expected names as VID_1A2B, PID_0C3D
// and REV_0105; iface defaults to 1.
HidDeviceRecord record(const std::string &path, int iface = 1) {
    HidDeviceRecord r;
    r.path = path;
    r.vendor_id = 0x1A2B;
    r.product_id = 0x0C3D;
    r.release_number = 0x0105;
    r.manufacturer_string = "Acme";
    r.product_string = "Mouse";
    r.interface_number = iface;
    return r;
}

TEST(DeviceName, DisplayNames) {
    struct Case {
        const char *what;
        HidDeviceRecord rec;
        bool header;
        std::string want;
    };
    // The MI_01 in this path never shows, because without a product string the name stops after
    // the manufacturer and its space.
    HidDeviceRecord noProduct = record("x&MI_01");
    noProduct.product_string.reset();
    HidDeviceRecord noManuf = record("x");
    noManuf.manufacturer_string.reset();
    const std::vector<Case> cases = {
        {"MI marker", record("\\\\?\\HID#VID_1A2B&PID_0C3D&MI_01#7&1"), false,
         "Acme Mouse (HID\\VID_1A2B&PID_0C3D&REV_0105&MI_01)"},
        {"MI and Col markers", record("\\\\?\\HID#VID_1A2B&PID_0C3D&MI_01&Col02#7&1"), false,
         "Acme Mouse (HID\\VID_1A2B&PID_0C3D&REV_0105&MI_01&Col02)"},
        {"header form", record("\\\\?\\HID#VID_1A2B&PID_0C3D&MI_01&Col02#7&1"), true,
         "VID_1A2B&PID_0C3D&N_1 #Acme Mouse (HID\\REV_0105&MI_01&Col02)"},
        {"lower-case markers are not markers", record("\\\\?\\hid#vid_1a2b&pid_0c3d&mi_01&col02#7"),
         false, "Acme Mouse (HID\\VID_1A2B&PID_0C3D&REV_0105)"},
        {"node path gets its interface", record("/dev/hidraw4", 2), false,
         "Acme Mouse (HID\\VID_1A2B&PID_0C3D&REV_0105&MI_02)"},
        {"node path without interface", record("/dev/hidraw4", -1), false,
         "Acme Mouse (HID\\VID_1A2B&PID_0C3D&REV_0105)"},
        {"missing product string stops the name", noProduct, false, "Acme "},
        {"missing manufacturer string", noManuf, true, "VID_1A2B&PID_0C3D&N_1 #"},
    };
    // c.what names the failing case, since all cases share one test.
    for (const auto &c : cases)
        EXPECT_EQ(HidDeviceList::getDevInfo(c.rec, c.header), c.want) << c.what;
}

TEST(DeviceName, FilterMatching) {
    HidDeviceList list;
    HidDeviceRecord r = record("p");
    r.product_string = "Mouse 2";
    EXPECT_TRUE(list.checkDevice(r));
    // The product filter is a case-sensitive prefix, so Mou matches Mouse 2 and mouse does not.
    ASSERT_TRUE(list.setHidDeviceId(0x1A2B, 0, -1, "", "Mou"));
    EXPECT_TRUE(list.checkDevice(r));
    ASSERT_TRUE(list.setHidDeviceId(0x1A2B, 0, -1, "", "mouse"));
    EXPECT_FALSE(list.checkDevice(r));
    ASSERT_TRUE(list.setHidDeviceId(0x1A2B, 0x0C3D, 0, "Ac"));
    EXPECT_FALSE(list.checkDevice(r));  // interface 1 is not 0
    // A vid of 0 matches any vid here, so only the pid, interface 1 and the Ac manufacturer prefix
    // decide.
    ASSERT_TRUE(list.setHidDeviceId(0, 0x0C3D, 1, "Ac"));
    EXPECT_TRUE(list.checkDevice(r));
    // A vid above 0xFFFF and a negative pid are both refused.
    EXPECT_FALSE(list.setHidDeviceId(70000, 1));
    EXPECT_FALSE(list.setHidDeviceId(1, -1));
    EXPECT_EQ(list.hid_dev_vid, 0);  // the old filter stays
    EXPECT_EQ(list.hid_dev_pid, 0x0C3D);
    r.manufacturer_string.reset();
    EXPECT_FALSE(list.checkDevice(r));  // a prefix needs a string to match
}

}  // namespace
