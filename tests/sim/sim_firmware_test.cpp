// The emulated firmware alone: what it answers on the wire, byte by byte.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>

#include "device_spec.h"
#include "firmware.h"

namespace {

using sim::Bytes;

// A 64-byte report, zero-filled after the given leading bytes, each value cut to a byte.
Bytes frame(std::initializer_list<int> head) {
    Bytes f(64, 0);
    size_t i = 0;
    for (int b : head)
        f[i++] = uint8_t(b);
    return f;
}

// n must not exceed the size of b.
Bytes prefix(const Bytes &b, size_t n) {
    return Bytes(b.begin(), b.begin() + long(n));
}

// A command and the leading bytes of its one reply; an empty reply: no answer.
struct Exchange {
    // The first byte is the report id; 10 marks a vendor report.
    Bytes cmd;
    Bytes reply;
};

// A count mismatch ends the whole test through ASSERT_EQ, since the reply cannot be indexed then.
// Only the listed leading bytes of a reply are compared.
void expectReplies(sim::Firmware &fw, const std::vector<Exchange> &cases) {
    for (const auto &c : cases) {
        auto r = fw.handle(c.cmd);
        if (c.reply.empty()) {
            EXPECT_TRUE(r.replies.empty());
            continue;
        }
        ASSERT_EQ(r.replies.size(), 1u);
        EXPECT_EQ(prefix(r.replies[0].frame, c.reply.size()), c.reply);
    }
}

// Each call builds a fresh firmware, so tests share no state.
sim::Firmware mouse() {
    return sim::Firmware(sim::defaultMouseSpec().firmware);
}

sim::Firmware dongle() {
    // The default mouse spec with the dongle flag set and chip type 0x10.
    sim::FirmwareState s = sim::defaultMouseSpec().firmware;
    s.dongle = true;
    s.chip_type = 0x10;
    return sim::Firmware(s);
}

TEST(SimFirmware, IdentificationReplies) {
    sim::Firmware fw = mouse();
    auto r = fw.handle(frame({10, 0x55}));
    ASSERT_EQ(r.replies.size(), 1u);
    EXPECT_EQ(prefix(r.replies[0].frame, 6), (Bytes{10, 0x55, 0, 0, 0, 0}));

    // With krv310_s2 set, the reply carries the 0x55 0xAA signature and then the value and a
    // checksum: (0x55 + 0xAA + 0x01) & 0xFF = 0x100 & 0xFF = 0x00.
    fw.state().krv310_s2 = 0x01;
    r = fw.handle(frame({10, 0x55}));
    EXPECT_EQ(prefix(r.replies[0].frame, 6), (Bytes{10, 0x55, 0x55, 0xAA, 0x01, 0x00}));

    r = fw.handle(frame({10, 0x00, 1}));
    EXPECT_EQ(prefix(r.replies[0].frame, 15),
              (Bytes{10, 0, 1, 1, 2, 3, 0, 4, 0, 0, 0, 0xFF, 0, 0, 0}));
    r = fw.handle(frame({10, 0x35}));
    EXPECT_EQ(prefix(r.replies[0].frame, 8), (Bytes{10, 0x35, 0xC0, 0x11, 0x22, 0x33, 0x44, 0x01}));
    // Reports that are not vendor reports, and unknown codes, go unanswered.
    EXPECT_TRUE(fw.handle(frame({3, 0x55})).replies.empty());
    EXPECT_TRUE(fw.handle(frame({10, 0x7E})).replies.empty());
}

TEST(SimFirmware, IdentityTakesEffectAtRestart) {
    sim::Firmware fw = mouse();
    // Kept so the test can show that nothing changes before the restart and that the factory
    // revert restores this.
    const sim::Identity before = fw.state().active;
    // Field 0 sets the vendor id and 1 the product id, both big-endian. Fields 2 and 3 take a
    // string descriptor: the length, type 3, then UTF-16LE characters, so "Acme" is 2 + 4×2 = 10
    // and "Mouse" is 2 + 5×2 = 12. Byte 3 of each reply is the status: 0 for done, 1 for refused.
    const std::vector<Exchange> cases = {
        {frame({10, 0x51, 0, 0x1A, 0x2B}), {10, 0x51, 0, 0}},
        {frame({10, 0x51, 1, 0x0C, 0x3D}), {10, 0x51, 1, 0}},
        {frame({10, 0x51, 2, 10, 3, 'A', 0, 'c', 0, 'm', 0, 'e', 0}), {10, 0x51, 2, 0}},
        {frame({10, 0x51, 3, 12, 3, 'M', 0, 'o', 0, 'u', 0, 's', 0, 'e', 0}), {10, 0x51, 3, 0}},
        // A descriptor whose type is not 3 is refused.
        {frame({10, 0x51, 3, 4, 9, 'X', 0}), {10, 0x51, 3, 1}},
        // Identity attributes do not exist on the RF form.
        {frame({10, 0x41, 0, 0x11, 0x11}), {}},
    };
    expectReplies(fw, cases);
    EXPECT_EQ(fw.state().active, before);
    fw.restart();
    EXPECT_EQ(fw.state().active.vendor_id, 0x1A2B);
    EXPECT_EQ(fw.state().active.product_id, 0x0C3D);
    EXPECT_EQ(fw.state().active.manufacturer, L"Acme");
    EXPECT_EQ(fw.state().active.product, L"Mouse");

    // Factory revert answers, then brings the factory identity back at the restart.
    auto r = fw.handle(frame({10, 0x53, 2}));
    EXPECT_EQ(prefix(r.replies[0].frame, 4), (Bytes{10, 0x53, 2, 0}));
    EXPECT_TRUE(r.restart);
    fw.restart();
    EXPECT_EQ(fw.state().active, before);
    // An unknown restart kind (7) is answered with status 1.
    EXPECT_EQ(prefix(fw.handle(frame({10, 0x53, 7})).replies[0].frame, 4), (Bytes{10, 0x53, 7, 1}));
}

// Each set (0x51) is followed by a get (0x52) that must return the stored bytes. The last two
// cases are set-only.
TEST(SimFirmware, AttributesAndTheirDongleForms) {
    struct Case {
        Bytes set, set_reply, get, get_reply;
    } cases[] = {
        {frame({10, 0x51, 0x20, 0, 2, 0x25}),
         {10, 0x51, 0x20, 0, 0},
         frame({10, 0x52, 0x20, 0}),
         {10, 0x52, 0x20, 0, 2, 0x25}},
        {frame({10, 0x51, 0x20, 2, 15, 0}),
         {10, 0x51, 0x20, 2, 0},
         frame({10, 0x52, 0x20, 2}),
         {10, 0x52, 0x20, 2, 15, 0}},
        {frame({10, 0x51, 0x21, 0xE8, 0x03}),
         {10, 0x51, 0x21, 0},
         frame({10, 0x52, 0x21}),
         {10, 0x52, 0x21, 0xE8, 0x03}},
        {frame({10, 0x51, 0x22, 5}),
         {10, 0x51, 0x22, 0},
         frame({10, 0x52, 0x22}),
         {10, 0x52, 0x22, 5}},
        {frame({10, 0x51, 0x24, 15, 1, 0, 1}),
         {10, 0x51, 0x24, 0},
         frame({10, 0x52, 0x24}),
         {10, 0x52, 0x24, 15, 1, 0, 1}},
        {frame({10, 0x51, 0x31, 2, 0, 5, 0x12, 3, 0}), {10, 0x51, 0x31, 2, 0, 0}, {}, {}},
        {frame({10, 0x51, 0xF1, 3}), {10, 0x51, 0xF1, 3, 0}, {}, {}},
    };
    // The cases are copied by value in the inner loop, so the rewrite to 0x41 and 0x42 in the
    // second pass does not carry over. Each pass also starts from a fresh dongle.
    for (int rf = 0; rf < 2; ++rf) {
        sim::Firmware fw = dongle();
        for (auto c : cases) {
            if (rf) {  // the same bytes with codes 65 / 66 reach the paired mouse
                c.set[1] = c.set_reply[1] = 0x41;
                if (!c.get.empty())
                    c.get[1] = c.get_reply[1] = 0x42;
            }
            auto r = fw.handle(c.set);
            ASSERT_EQ(r.replies.size(), 1u);
            EXPECT_EQ(prefix(r.replies[0].frame, c.set_reply.size()), c.set_reply);
            if (c.get.empty())
                continue;
            r = fw.handle(c.get);
            ASSERT_EQ(r.replies.size(), 1u);
            EXPECT_EQ(prefix(r.replies[0].frame, c.get_reply.size()), c.get_reply);
        }
    }
    // A wired mouse has no RF link and leaves the RF forms unanswered.
    EXPECT_TRUE(mouse().handle(frame({10, 0x42, 0x21})).replies.empty());

    // The configuration CRC follows the configuration.
    sim::Firmware fw = mouse();
    // The first 8 reply bytes are compared: the 4-byte header checked below and the CRC bytes
    // after it.
    const Bytes crc1 = prefix(fw.handle(frame({10, 0x52, 0xF0, 2})).replies[0].frame, 8);
    fw.handle(frame({10, 0x51, 0x22, 9}));
    const Bytes crc2 = prefix(fw.handle(frame({10, 0x52, 0xF0, 2})).replies[0].frame, 8);
    EXPECT_EQ(prefix(crc1, 4), (Bytes{10, 0x52, 0xF0, 2}));
    EXPECT_NE(crc1, crc2);
}

TEST(SimFirmware, Emi24gAnswersRepeatFieldsWithDirectionZero) {
    // Each command ends in direction 1 and is echoed with direction 0. The query form of 0x1A (0
    // in byte 3) also returns 0x10 0x27, the 10000 set below as a little-endian count.
    const std::vector<Exchange> cases = {
        {frame({10, 0x31, 0x1A, 1, 1}), {10, 0x31, 0x1A, 1, 0}},
        {frame({10, 0x31, 0x1B, 0x62, 0x09, 0xD3, 1}), {10, 0x31, 0x1B, 0x62, 0x09, 0xD3, 0}},
        {frame({10, 0x31, 0x1C, 0x62, 0x09, 0xB0, 0x09, 5, 2, 3, 0xE8, 0x03, 1}),
         {10, 0x31, 0x1C, 0x62, 0x09, 0xB0, 0x09, 5, 2, 3, 0xE8, 0x03, 0}},
        {frame({10, 0x31, 0x1D, 0xB0, 0x09, 2, 1}), {10, 0x31, 0x1D, 0xB0, 0x09, 2, 0}},
        {frame({10, 0x31, 0x1E, 0x88, 0x09, 0xE8, 0x03, 5, 1, 1}),
         {10, 0x31, 0x1E, 0x88, 0x09, 0xE8, 0x03, 5, 1, 0}},
        {frame({10, 0x31, 0x1A, 0, 1}), {10, 0x31, 0x1A, 0, 0, 0x10, 0x27}},
        // An echo of a reply (direction 0) is no command.
        {frame({10, 0x31, 0x1B, 0x62, 0x09, 0xD3, 0}), {}},
    };
    sim::Firmware fw = mouse();
    // The count is preset so that the query reply has a known value.
    fw.state().emi_rx_packets = 10000;
    expectReplies(fw, cases);
    EXPECT_EQ(fw.state().emi, sim::EmiMode::Off);
}

// Little-endian: 0x12345678 gives 78 56 34 12.
Bytes le32(uint32_t v) {
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

// Runs an upgrade of `size` bytes; returns the buffer numbers acknowledged, per piece.
std::vector<int> upgrade(sim::Firmware &fw, const Bytes &image, uint32_t announced_crc,
                         Bytes *finish_result) {
    // Bytes 14..17 carry the image size and 18..21 the CRC, both little-endian. The header bytes
    // are such that after the restart the application version reads major 1, build 4.
    Bytes ann = frame({10, 0x01, 0x00, 0x80, 0, 0, 1, 2, 3, 0, 4, 0, 0, 0});
    const Bytes size = le32(uint32_t(image.size())), crc = le32(announced_crc);
    std::copy(size.begin(), size.end(), ann.begin() + 14);
    std::copy(crc.begin(), crc.end(), ann.begin() + 18);
    auto r = fw.handle(ann);
    EXPECT_EQ(prefix(r.replies.at(0).frame, 4), (Bytes{10, 0x01, 0, 1}));
    r = fw.handle(frame({10, 0x02}));
    EXPECT_EQ(r.replies.size(), 2u);  // the echo, then the later result
    EXPECT_EQ(prefix(r.replies.at(1).frame, 3), (Bytes{10, 0x02, 0}));
    std::vector<int> acks;
    // Each piece holds 62 bytes: the 64-byte frame less the report id and the code. A piece
    // without a reply is recorded as −1, otherwise the little-endian buffer number from reply
    // bytes 2 and 3.
    for (size_t at = 0; at < image.size(); at += 62) {
        Bytes piece = frame({10, 0x10});
        const size_t n = std::min<size_t>(62, image.size() - at);
        std::copy_n(image.begin() + long(at), n, piece.begin() + 2);
        r = fw.handle(piece);
        acks.push_back(r.replies.empty() ? -1 : r.replies[0].frame[2] | r.replies[0].frame[3] << 8);
    }
    r = fw.handle(frame({10, 0x03}));
    *finish_result = prefix(r.replies.at(1).frame, 7);
    return acks;
}

TEST(SimFirmware, UpgradeAcknowledgesEachBufferAndReportsCrc) {
    struct Case {
        // 300 bytes make 5 pieces (4 × 62 = 248, then 52) and 512 make 9. The expected acks match
        // one each time a 256-byte buffer fills: piece 5 passes 256 (buffer 0) and piece 9 ends at
        // 512 (buffer 1).
        size_t size;
        std::vector<int> acks;
    } cases[] = {
        {300, {-1, -1, -1, -1, 0}},
        {512, {-1, -1, -1, -1, 0, -1, -1, -1, 1}},
    };
    for (const auto &c : cases) {
        sim::Firmware fw = mouse();
        Bytes image(c.size);
        for (size_t i = 0; i < image.size(); ++i)
            image[i] = uint8_t(i * 7 + 3);
        // zlib's crc32 with seed 0, the same CRC the firmware reports.
        const uint32_t crc = uint32_t(::crc32(0, image.data(), uInt(image.size())));
        Bytes result;
        EXPECT_EQ(upgrade(fw, image, crc, &result), c.acks) << c.size;
        Bytes want{10, 0x03, 0};
        for (uint8_t b : le32(crc))
            want.push_back(b);
        EXPECT_EQ(result, want);
        // The end with restart brings up the new application version.
        auto r = fw.handle(frame({10, 0x04, 0}));
        EXPECT_TRUE(r.restart);
        fw.restart();
        EXPECT_EQ(fw.state().versions[1].major, 1);
        EXPECT_EQ(fw.state().versions[1].build, 4u);
        EXPECT_EQ(fw.state().versions[1].crc, crc);
    }
    // A CRC that does not match what arrived fails the finish but reports what arrived.
    sim::Firmware fw = mouse();
    Bytes result;
    // The announced CRC is deliberately wrong, so the status byte is 1 while bytes 3..6 still hold
    // the CRC computed over the 100 bytes sent.
    upgrade(fw, Bytes(100, 0x5A), 0x12345678, &result);
    EXPECT_EQ(result[2], 1);
    EXPECT_EQ(prefix(Bytes(result.begin() + 3, result.end()), 4),
              le32(uint32_t(::crc32(0, Bytes(100, 0x5A).data(), 100))));
}

TEST(SimFirmware, FaultSwitches) {
    sim::Firmware fw = mouse();
    fw.handle(frame({10, 0x56}));  // something earlier, for the stale reply
    // staleFirst replays the previous reply, here the one to 0x56, ahead of the real answer to
    // 0x55.
    fw.addFault(sim::Fault::staleFirst(0x55));
    auto r = fw.handle(frame({10, 0x55}));
    ASSERT_EQ(r.replies.size(), 2u);
    EXPECT_EQ(r.replies[0].frame[1], 0x56);
    EXPECT_EQ(r.replies[1].frame[1], 0x55);
    // The fault was for one command only.
    EXPECT_EQ(fw.handle(frame({10, 0x55})).replies.size(), 1u);

    // The reply keeps its shape but carries status 7.
    fw.addFault(sim::Fault::wrongStatus(0x51, 7));
    r = fw.handle(frame({10, 0x51, 0, 0x12, 0x34}));
    EXPECT_EQ(prefix(r.replies.at(0).frame, 4), (Bytes{10, 0x51, 0, 7}));

    // With −1 the fault swallows the next two commands whatever their codes, as 0x56 and 0x35
    // show, and the third is answered again.
    fw.addFault(sim::Fault::noReply(-1, 2));
    EXPECT_TRUE(fw.handle(frame({10, 0x56})).replies.empty());
    EXPECT_TRUE(fw.handle(frame({10, 0x35})).replies.empty());
    EXPECT_FALSE(fw.handle(frame({10, 0x56})).replies.empty());

    fw.addFault(sim::Fault::delay(0x56, 40));
    // The delay travels with the reply as delay_ms.
    EXPECT_EQ(fw.handle(frame({10, 0x56})).replies.at(0).delay_ms, 40);

    // The identity does not take effect, or another one comes back.
    fw.handle(frame({10, 0x51, 1, 0x0C, 0x3D}));
    // The new product id was stored, yet with sticking on the restart keeps 0x5B2F. setComesBackAs
    // then overrides the whole identity at the next restart.
    fw.setIdentitySticks(true);
    fw.restart();
    EXPECT_EQ(fw.state().active.product_id, 0x5B2F);
    sim::Identity other{0x0001, 0x0002, L"Other", L"Thing", L"X", 0x0100};
    fw.setComesBackAs(other);
    fw.restart();
    EXPECT_EQ(fw.state().active, other);
}

TEST(SimFirmware, DeviceSetFileGivesShapesAndIdentity) {
    std::string err;
    // SIM_DEFAULT_DEVICES_FILE is a compile-time definition. The file lists two mice and then the
    // dongle, which is why index 2 is checked.
    auto set = sim::loadDeviceSet(SIM_DEFAULT_DEVICES_FILE, &err);
    ASSERT_TRUE(set) << err;
    ASSERT_EQ(set->size(), 3u);
    const auto &dongle_spec = (*set)[2];
    EXPECT_TRUE(dongle_spec.firmware.dongle);
    EXPECT_EQ(dongle_spec.firmware.active.product, L"1K Mouse Dongle");
    // The vendor interface numbers its reports; the descriptor says so.
    const Bytes rd = sim::reportDescriptor((*set)[0].interfaces[1]);
    // 0x85 is the HID Report ID item with one data byte, so 0x85 0x0A declares report id 10.
    const Bytes report_id_10{0x85, 0x0A};
    EXPECT_NE(std::search(rd.begin(), rd.end(), report_id_10.begin(), report_id_10.end()),
              rd.end());
    EXPECT_FALSE(sim::usesReportIds((*set)[1].interfaces[1]));
    // A vendor_id given as an array is rejected, and parseDeviceSet returns an empty result.
    EXPECT_FALSE(sim::parseDeviceSet("{\"devices\": [ {\"vendor_id\": [] } ]}", &err));
}

}  // namespace
