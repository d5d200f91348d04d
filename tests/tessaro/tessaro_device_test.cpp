// The tool's device access over the emulator: the exact bytes of every
// exchange and the rule that accepts its answer, the framing of a write, the
// listing with its text filters and display names, and the occupancy lock
// shared with Quorvix's device handle.
#include "tessaro_fixture.h"
#include "usb_hid.h"

using namespace tessaro_test;

namespace {

// Builds a report of size bytes from the given head, padded with zeros.
Bytes head(std::initializer_list<uint8_t> bytes, size_t size) {
    Bytes b(bytes);
    b.resize(size, 0);
    return b;
}

// A single-interface device of one unnumbered vendor collection: its
// Windows-style path has neither "mi" nor "col".
sim::DeviceSpec plainVendorSpec() {
    sim::DeviceSpec s = sim::defaultMouseSpec();
    // A single interface 0 with one vendor collection (usage page 0xFF00), listed with
    // Windows-style paths.
    s.interfaces = {{0, {{0xFF00, 0x0001, 0, sim::Role::Vendor, 0}}}};
    s.path_style = sim::PathStyle::Windows;
    return s;
}

}  // namespace

TEST_F(TessaroSimTest, WriteFramingFollowsTheCollectionMarkerOfThePath) {
    sim::DeviceSpec col = sim::defaultMouseSpec();
    col.path_style = sim::PathStyle::Windows;
    // Both devices share the default ids, so each is reached through its own vendor path.
    const auto numbered = bench.plug(col);
    const auto plain = bench.plug(plainVendorSpec());

    CTessaroDevice dev;
    ASSERT_NE(vendorPath(numbered).find("col02"), std::string::npos);
    ASSERT_TRUE(dev.OpenDevicePath(vendorPath(numbered)));
    // A path with a collection marker makes the tool send numbered reports: 64 bytes starting with
    // report id 10.
    EXPECT_TRUE(dev.ReportIdMode());
    EXPECT_TRUE(dev.Connect());
    ASSERT_EQ(bench.writes(numbered).size(), 1u);
    EXPECT_EQ(bench.writes(numbered)[0].bytes, head({10, 0x55}, 64));

    ASSERT_TRUE(dev.OpenDevicePath(vendorPath(plain)));
    // A path without a marker makes the tool send 65 bytes led by a 0, the hidapi framing for
    // unnumbered reports.
    EXPECT_FALSE(dev.ReportIdMode());
    EXPECT_TRUE(dev.Connect());
    ASSERT_EQ(bench.writes(plain).size(), 1u);
    EXPECT_EQ(bench.writes(plain)[0].bytes, head({0, 10, 0x55}, 65));
}

TEST_F(TessaroSimTest, ExchangesSendTheirExactBytesAndTakeTheirValues) {
    sim::DeviceSpec spec = sim::defaultMouseSpec();
    spec.path_style = sim::PathStyle::Windows;
    const auto id = bench.plug(spec);
    CTessaroDevice dev;
    ASSERT_TRUE(dev.OpenDevicePath(vendorPath(id)));

    // Each successful call below sends exactly one report, in the same order as expected. The
    // values read back come from the default firmware.
    EXPECT_EQ(dev.GetChipDeviceType().value_or(""), "1K Mouse");
    const auto app = dev.GetVersion(1);
    ASSERT_TRUE(app);
    EXPECT_EQ(app->major, 1);
    EXPECT_EQ(app->minor, 2);
    EXPECT_EQ(app->revision, 3);
    EXPECT_EQ(app->build, 4u);
    EXPECT_EQ(app->crc, 0xFFu);
    EXPECT_EQ(dev.GetOwnMac().value_or(MacAddress{}),
              (MacAddress{0xC0, 0x11, 0x22, 0x33, 0x44, 0x01}));
    EXPECT_EQ(dev.GetPairMac().value_or(MacAddress{}),
              (MacAddress{0xC0, 0x11, 0x22, 0x33, 0x44, 0x02}));
    EXPECT_TRUE(dev.SetVid(0x1A2B));
    EXPECT_TRUE(dev.SetPid(0x0C3D));
    EXPECT_TRUE(dev.SetProductString("ABCDEFGHIJKLMNO"));  // 15 bytes, the most
    EXPECT_TRUE(dev.SetManufacturerString("Acme"));
    EXPECT_FALSE(dev.SetProductString("ABCDEFGHIJKLMNOP"));  // 16: nothing sent
    EXPECT_FALSE(dev.SetManufacturerString(""));
    EXPECT_TRUE(dev.Start24gTest());
    EXPECT_TRUE(dev.SetCarrier(2426, -10));

    // The product goes out as command 0x51 with selector 3, then a length byte of 2 plus two per
    // character (32 for 15 characters, 10 for the 4 of the manufacturer), then 3, then each
    // character as a little-endian 16-bit unit; 5 head bytes plus 30 make 35.
    Bytes product = {10, 0x51, 3, 32, 3};
    for (char c : std::string("ABCDEFGHIJKLMNO")) {
        product.push_back(uint8_t(c));
        product.push_back(0);
    }
    ASSERT_EQ(product.size(), 35u);
    // In order: chip type 0x56, version of area 1 (0x00), own and pair MAC 0x35 and 0x36, vid and
    // pid as 0x51 with selectors 0 and 1, product 3, manufacturer 2, then 0x31 for Start24gTest
    // and for the carrier.
    const std::vector<Bytes> expected = {
        head({10, 0x56}, 64),
        head({10, 0x00, 1}, 64),
        head({10, 0x35}, 64),
        head({10, 0x36}, 64),
        head({10, 0x51, 0, 0x1A, 0x2B}, 64),
        head({10, 0x51, 1, 0x0C, 0x3D}, 64),
        [&] {
            Bytes b = product;
            b.resize(64, 0);
            return b;
        }(),
        head({10, 0x51, 2, 10, 3, 'A', 0, 'c', 0, 'm', 0, 'e', 0}, 64),
        head({10, 0x31, 0x1A, 1, 1}, 64),
        head({10, 0x31, 0x1B, 0x7A, 0x09, 0xF6, 1}, 64),
    };
    // In the carrier report, 2426 is 0x097A, sent low byte first as 0x7A, 0x09, and -10 is the
    // byte 0xF6. The refused product and the empty manufacturer add no report, so the counts
    // match.
    const auto writes = bench.writes(id);
    ASSERT_EQ(writes.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(writes[i].bytes, expected[i]) << "exchange " << i;
    // The bench state shows the writes took effect: the stored vendor id and product changed and
    // carrier mode is on.
    const auto state = bench.state(id);
    EXPECT_EQ(state.stored.vendor_id, 0x1A2B);
    EXPECT_EQ(state.stored.product, L"ABCDEFGHIJKLMNO");
    EXPECT_EQ(state.emi, sim::EmiMode::Carrier);

    EXPECT_TRUE(dev.Restart());
    EXPECT_EQ(bench.writes(id).back().bytes, head({10, 0x53, 0}, 64));
}

// Each row: a fault on one command, and the exchange that must fail for it.
TEST_F(TessaroSimTest, AnAnswerCountsOnlyWhenItsHeadAndItsOwnRuleFit) {
    // Each row faults one command and runs the exchange that uses it; every exchange must fail.
    struct Row {
        const char *what;
        sim::Fault fault;
        std::function<bool(CTessaroDevice &)> exchange;
    };
    // An answer 150 ms late counts as none. Another command's answer ahead of the real one fails
    // the exchange instead of being skipped. A nonzero status byte fails the setting, restart and
    // carrier commands.
    const std::vector<Row> rows = {
        {"no answer", sim::Fault::noReply(0x55), [](CTessaroDevice &d) { return d.Connect(); }},
        {"answer after 150 ms", sim::Fault::delay(0x56, 150),
         [](CTessaroDevice &d) { return d.GetChipDeviceType().has_value(); }},
        {"another command's answer first", sim::Fault::staleFirst(0x35),
         [](CTessaroDevice &d) { return d.GetOwnMac().has_value(); }},
        {"vendor id status 1", sim::Fault::wrongStatus(0x51, 1),
         [](CTessaroDevice &d) { return d.SetVid(0x1234); }},
        {"restart status 1", sim::Fault::wrongStatus(0x53, 1),
         [](CTessaroDevice &d) { return d.Restart(); }},
        {"carrier status 1", sim::Fault::wrongStatus(0x31, 1),
         [](CTessaroDevice &d) { return d.SetCarrier(2402, 0); }},
    };
    for (const auto &row : rows) {
        bench.removeAll();
        const auto id = bench.plug(sim::defaultMouseSpec());
        CTessaroDevice dev;
        ASSERT_TRUE(dev.OpenDevicePath(vendorPath(id)));
        // Connect before the fault leaves one recorded write, so the faulted exchange must add
        // exactly one.
        ASSERT_TRUE(dev.Connect());
        bench.addFault(id, row.fault);
        EXPECT_FALSE(row.exchange(dev)) << row.what;
        // No retry at this level: exactly one more report went out.
        EXPECT_EQ(bench.writes(id).size(), 2u) << row.what;
    }
}

TEST_F(TessaroSimTest, ChipTypeOutsideTheTableAndAnotherAreaAreRefused) {
    const auto id = bench.plug(sim::defaultMouseSpec());
    CTessaroDevice dev;
    ASSERT_TRUE(dev.OpenDevicePath(vendorPath(id)));
    // Chip type 0xFF is not in the tool's table, so no name comes back; 0x21 maps to a known name.
    bench.editState(id, [](sim::FirmwareState &s) { s.chip_type = 0xFF; });
    EXPECT_FALSE(dev.GetChipDeviceType());
    bench.editState(id, [](sim::FirmwareState &s) { s.chip_type = 0x21; });
    EXPECT_EQ(dev.GetChipDeviceType().value_or(""), "1K Keyboard Dongle2");
    // The version reply must name the area that was asked for.
    EXPECT_TRUE(dev.GetVersion(0));
    bench.addFault(id, [] {
        sim::Fault f = sim::Fault::staleFirst(0x00);
        // The stale answer has the right head but names area 1, and the tool refuses it rather
        // than waiting for the real answer for area 0.
        f.stale = head({10, 0x00, 1, 9, 9}, 64);  // area 1 while area 0 was asked
        return f;
    }());
    EXPECT_FALSE(dev.GetVersion(0));
}

TEST_F(TessaroSimTest, AFailedWriteClosesTheDeviceAndReleasesItsLock) {
    const auto id = bench.plug(sim::defaultMouseSpec());
    CTessaroDevice dev;
    const std::string path = vendorPath(id);
    ASSERT_TRUE(dev.OpenDevicePath(path));
    // writeError fails the write and unplugs the device, after which the tool must have closed its
    // handle and released the occupancy lock.
    bench.addFault(id, sim::Fault::writeError(0x51));
    EXPECT_FALSE(dev.SetVid(0x1111));
    EXPECT_FALSE(dev.IsOpen());
    EXPECT_FALSE(dev.HoldsLock());
    EXPECT_FALSE(dev.Connect());  // every later exchange fails at once
    // Acquiring the lock for the same path, under the name UsbHidDevice uses, shows that nothing
    // holds it any more.
    EXPECT_TRUE(platform::OccupancyLock::acquire(path, UsbHidDevice::occupancyName(path)).lock);
}

TEST_F(TessaroSimTest, QuorvixAndTheToolNeverHoldTheSameDevice) {
    // In both path styles, whichever of UsbHidDevice and the tool opens the path first, the other
    // is refused until it closes. FindAndOpenDevice skips the held device, and with no other
    // device of those ids it opens nothing.
    for (auto style : {sim::PathStyle::Linux, sim::PathStyle::Windows}) {
        bench.removeAll();
        sim::DeviceSpec spec = sim::defaultMouseSpec();
        spec.path_style = style;
        const std::string path = vendorPath(bench.plug(spec));

        UsbHidDevice quorvix;
        ASSERT_TRUE(quorvix.open(path));
        CTessaroDevice tool;
        EXPECT_FALSE(tool.OpenDevicePath(path)) << path;
        EXPECT_FALSE(tool.FindAndOpenDevice(0x248A, 0x5B2F)) << "skipped when held";
        quorvix.close();

        ASSERT_TRUE(tool.OpenDevicePath(path));
        EXPECT_FALSE(quorvix.open(path)) << path;
        tool.CloseDevice();
        EXPECT_TRUE(quorvix.open(path));
    }
}

TEST_F(TessaroSimTest, APathWithoutHidCountsAsOccupiedAndKeepsTheHeldLock) {
    const auto id = bench.plug(sim::defaultMouseSpec());
    const std::string path = vendorPath(id);
    CTessaroDevice tool;
    // The second path has no "hid" in it, so it counts as occupied and LockDevicePath fails. The
    // lock taken for the first path stays held, so UsbHidDevice is still refused.
    ASSERT_TRUE(tool.LockDevicePath(path));
    EXPECT_FALSE(tool.LockDevicePath("/dev/usb/thing3"));
    EXPECT_TRUE(tool.HoldsLock());
    UsbHidDevice quorvix;
    EXPECT_FALSE(quorvix.open(path)) << "the earlier lock is still held";
    // "HID" in capitals is found; the name keeps the capitals.
    EXPECT_EQ(platform::occupancyLockName("\\\\?\\HID#VID_1A2B&PID_0C3D#8&2b9c", false),
              "HID#VID_1A2B&PID_0C3D#8&2b9c");
}

TEST(TessaroDisplayName, PiecesAndMarkers) {
    struct Row {
        std::string manufacturer, product, path;
        int interface_number;
        std::string expected;
    };
    // The name joins manufacturer and product with a space, leaving out an empty manufacturer.
    // Then come, in parentheses, VID_, PID_ and REV_ as four upper-case hex digits, and MI_ and
    // Col from the markers of a Windows-style path, upper-cased. A device node gets MI_ from
    // interface_number and no Col.
    const std::vector<Row> rows = {
        {"Korvane", "1K Mouse", "\\\\?\\hid#vid_1a2b&pid_0c3d&mi_01&col02#8&2b9c&0&0001#{g}", 1,
         "Korvane 1K Mouse(HID\\VID_1A2B&PID_0C3D&REV_0100&MI_01&Col02)"},
        {"", "1K Mouse", "\\\\?\\HID#VID_1A2B&PID_0C3D&MI_00#8", 0,
         "1K Mouse(HID\\VID_1A2B&PID_0C3D&REV_0100&MI_00)"},
        // A device node names no interface: the number comes from hidapi.
        {"Korvane", "1K Mouse", "/dev/hidraw7", 1,
         "Korvane 1K Mouse(HID\\VID_1A2B&PID_0C3D&REV_0100&MI_01)"},
    };
    for (const auto &r : rows)
        EXPECT_EQ(DeviceDisplayName(r.manufacturer, r.product, 0x1A2B, 0x0C3D, 0x0100, r.path,
                                    r.interface_number),
                  r.expected);
    // Pieces that no longer fit in 256 bytes are left out whole.
    const std::string name =
        DeviceDisplayName(std::string(250, 'M'), "P", 1, 2, 3, "/dev/hidraw0", 0);
    EXPECT_EQ(name, std::string(250, 'M') + " P)");
}

TEST_F(TessaroSimTest, ListingFiltersByIdsAndExactTexts) {
    const auto mouse = bench.plug(sim::defaultMouseSpec());
    sim::DeviceSpec other = sim::defaultMouseSpec();
    // The second device differs only in its product text, and "1K Mouse Pro" must not match a
    // filter of "1K Mouse".
    other.firmware.active.product = L"1K Mouse Pro";
    bench.plug(other);
    CTessaroDevice dev;
    CDeviceFilter f;
    f.vid = 0x248A;
    f.product = std::string("1K Mouse");
    f.manufacturer = std::string("Korvane");
    // ListDevices returns the number of matches, and every listed entry must be one of the first
    // device's paths.
    ASSERT_GT(dev.ListDevices(f), 0);
    const auto paths = bench.paths(mouse);
    for (const auto &e : dev.Devices()) {
        EXPECT_EQ(e.product, "1K Mouse");
        EXPECT_NE(std::find(paths.begin(), paths.end(), e.path), paths.end());
    }
    f.product = std::string("1k mouse");  // byte for byte: case counts
    EXPECT_EQ(dev.ListDevices(f), 0);
    f.product.reset();
    // A pid that no plugged device has lists nothing, even with the product filter cleared.
    f.pid = 0x1111;
    EXPECT_EQ(dev.ListDevices(f), 0);
}
