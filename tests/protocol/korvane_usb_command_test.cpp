/*
 * Checks Command's static builders and reply checkers against exact bytes. Each builder returns a
 * CmdPacket holding the outgoing packet and the reply length to cut the answer to, and each
 * checker takes the reply bytes and returns a flag, an optional value or a parsed struct. Every
 * packet and reply starts with 10 followed by a command code. A trailing flag argument switches
 * set/get between codes 81/82 and 65/66. Most tests build a table first and then loop over it,
 * streaming the case name so a failure points at its row.
 */
#include <gtest/gtest.h>

#include "korvane_usb_command.h"

namespace {

using C = Command;

// got is filled when the table is initialised, so every builder has run before any comparison.
struct BuildCase {
    const char *name;
    CmdPacket got;
    Bytes packet;
    int reply_len;
};

// Every builder family: the exact bytes it puts on the wire and the reply
// length the executor cuts the answer to.
TEST(CommandBuilders, ExactBytesAndReplyLengths) {
    // Worked encodings: VID 0x1A2B goes big-endian as 1A 2B. "Acme" becomes length 10 (2 + 2 × 4),
    // type 3, then UTF-16LE units. The UTF-8 "é" becomes one unit, 0xE9, with length 4. DPI 800
    // becomes code 15 and 26000 becomes 519 (07 02), both little-endian. Rate 8000 = 0x1F40 goes
    // out as 40 1F. Sensor 2.79 becomes 27 tenths. Carrier power -45 becomes 0xD3. The PHY byte is
    // the argument plus 1. The last byte of each 2.4G packet is 1.
    const std::vector<BuildCase> cases = {
        {"connect", C::getConnectCmd(), {10, 85}, 6},
        {"chip type", C::getGetChipDeviceTypeCmd(), {10, 86}, 3},
        {"version app", C::getGetVersionCmd(1), {10, 0, 1}, 15},
        {"vid big-endian", C::getSetUsbVidCmd(0x1A2B), {10, 81, 0, 0x1A, 0x2B}, 4},
        {"pid big-endian", C::getSetUsbPidCmd(0x5B2F), {10, 81, 1, 0x5B, 0x2F}, 4},
        {"manufacturer Acme",
         C::getSetUsbDesc1Cmd("Acme"),
         {10, 81, 2, 10, 3, 0x41, 0, 0x63, 0, 0x6D, 0, 0x65, 0},
         4},
        {"product Mouse",
         C::getSetUsbDesc2Cmd("Mouse"),
         {10, 81, 3, 12, 3, 0x4D, 0, 0x6F, 0, 0x75, 0, 0x73, 0, 0x65, 0},
         4},
        {"product latin-1 char", C::getSetUsbDesc2Cmd("\xC3\xA9"), {10, 81, 3, 4, 3, 0xE9, 0}, 4},
        {"keys", C::getSetMouseKeyCmd({{1, 2, 3}, {4, 5, 6}}), {10, 81, 0x10, 1, 2, 3, 4, 5, 6}, 4},
        {"keys dongle", C::getSetMouseKeyCmd({{1, 2, 3}}, 1), {10, 65, 0x10, 1, 2, 3}, 4},
        {"dpi enables",
         C::getSetUsbDpiEnableAndSelCmd(2, {true, false, true, false, false, true}),
         {10, 81, 0x20, 0, 2, 0x25},
         5},
        {"dpi value 800", C::getSetUsbNumberDpiCmd(2, 800), {10, 81, 0x20, 2, 15, 0}, 5},
        {"dpi value 26000 dongle",
         C::getSetUsbNumberDpiCmd(6, 26000, 1),
         {10, 65, 0x20, 6, 0x07, 0x02},
         5},
        {"report rate", C::getSetUsbReportRateCmd(8000), {10, 81, 0x21, 0x40, 0x1F}, 4},
        {"sleep", C::getSetUsbSleepConfigCmd(10), {10, 81, 0x22, 10}, 4},
        {"debounce dongle", C::getSetUsbDebounceConfigCmd(4, 1), {10, 65, 0x23, 4}, 4},
        {"sensor 1.5",
         C::getSetUsbSensorConfigCmd(1.5, true, false, true),
         {10, 81, 0x24, 15, 1, 0, 1},
         4},
        {"sensor 2.79 drops below a tenth",
         C::getSetUsbSensorConfigCmd(2.79, false, true, false),
         {10, 81, 0x24, 27, 0, 1, 0},
         4},
        {"macro totals", C::getSetUsbMacroAll(3, 300), {10, 81, 0x30, 3, 0, 0x2C, 1}, 4},
        {"macro header",
         C::getSetUsbMacroInfoCmd(0x102, 7, 1, 2, 500),
         {10, 81, 0x31, 2, 1, 7, 0x13, 0xF4, 1},
         6},
        {"macro block 25 -> block 2",
         C::getSetUsbMacroActionTransCmd(25, {{9, 8}, {7}}),
         {10, 81, 0x32, 2, 0, 9, 8, 7},
         6},
        {"save config", C::getSetUsbSaveConfigCmd(1), {10, 81, 0xF1, 1}, 5},
        {"default config dongle", C::getSetUsbDefaultConfigCmd(7, 1), {10, 65, 0xF2, 7}, 5},
        {"get dpi enables", C::getUsbDpiEnableAndSelCmd(), {10, 82, 0x20, 0}, 6},
        {"get dpi value dongle", C::getUsbNumberDpiCmd(2, 1), {10, 66, 32, 2}, 6},
        {"get rate", C::getUsbReportRateCmd(), {10, 82, 0x21}, 5},
        {"get sleep", C::getUsbSleepConfigCmd(), {10, 82, 0x22}, 4},
        {"get debounce", C::getUsbDebounceConfigCmd(), {10, 82, 0x23}, 4},
        {"get sensor", C::getUsbSensorConfigCmd(), {10, 82, 0x24}, 7},
        {"get battery dongle", C::getUsbBatteryCmd(1), {10, 66, 0x25}, 4},
        {"get crc", C::getGetUsbCrc32Cmd(3), {10, 82, 0xF0, 3}, 8},
        {"reboot", C::getSetUsbControlCmd(C::CTRL_REBOOT), {10, 83, 0}, 4},
        {"kor vendor", C::getUsbKorVendorCmd(1), {10, 84, 1}, 3},
        {"extension ep1", C::getSetExtensionEP1Cmd(0), {10, 32, 0}, 3},
        {"24g start", C::get24gStartOrStopTestCmd(1), {10, 49, 26, 1, 1}, 7},
        {"24g stop", C::get24gStartOrStopTestCmd(0), {10, 49, 26, 0, 1}, 7},
        {"carrier 2402 -45", C::get24gCarrierCmd(2402, -45), {10, 49, 27, 0x62, 0x09, 0xD3, 1}, 7},
        {"carrier -1 dBm", C::get24gCarrierCmd(2440, -1), {10, 49, 27, 0x88, 0x09, 0xFF, 1}, 7},
        {"hop",
         C::get24gHopCmd(2402, 2480, 7, 1, 10, 0x1234),
         {10, 49, 28, 0x62, 0x09, 0xB0, 0x09, 7, 2, 10, 0x34, 0x12, 1},
         13},
        {"rx 2480 2M", C::get24gRxCmd(2480, 1), {10, 49, 29, 0xB0, 0x09, 2, 1}, 7},
        {"tx", C::get24gTxCmd(2440, 5, 0, 1000), {10, 49, 30, 0x88, 0x09, 0xE8, 0x03, 5, 1, 1}, 10},
        {"own mac", C::getGetOwnMacCmd(), {10, 53}, 8},
        {"pair mac", C::getGetPairMacCmd(), {10, 54}, 8},
        {"emi version",
         C::getEmiCheckVersionCmd(1, 2, 0x0304, 0x05060708),
         {10, 55, 1, 2, 4, 3, 8, 7, 6, 5},
         3},
        {"rf control", C::getRfControlCmd({1}), {10, 67, 1}, 3},
        {"config vendor", C::getConfigVendorCmd({9, 9}), {10, 80, 9, 9}, 64},
        {"rf set generic", C::getSetRfCmd(0x21, {1, 2}), {10, 65, 0x21, 1, 2}, 62},
        {"usb get generic", C::getGetUsbCmd(0x22), {10, 82, 0x22}, 62},
        {"announce",
         C::getCheckVersionCmd(256, 512, 0, {1, 2, 3, 4}),
         {10, 1, 0, 1, 0, 0, 1, 2, 3, 0, 4, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0},
         4},
        {"announce keeps low 8 bits of major/minor",
         C::getCheckVersionCmd(0, 1, 0xAABBCCDD, {0x101, 0x1FF, 0, 0}),
         {10, 1, 0, 0, 0, 0, 1, 0xFF, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0xDD, 0xCC, 0xBB, 0xAA},
         4},
        {"end with restart", C::getDfuEndCmd(), {10, 4, 0}, 2},
        {"end without restart", C::getDfuEndCmd(1), {10, 4, 1}, 2},
        {"force upgrade", C::getSetDfuForceUpgradeCmd(0), {10, 6, 0}, 2},
        {"force ch32", C::getSetDfuForceUpgradeCH32Cmd(1), {10, 7, 1}, 2},
    };
    // Besides the bytes and the reply length, no built packet may exceed 64 bytes.
    for (const auto &c : cases) {
        EXPECT_EQ(c.got.packet, c.packet) << c.name;
        EXPECT_EQ(c.got.reply_len, c.reply_len) << c.name;
        EXPECT_LE(c.got.packet.size(), 64u) << c.name;
    }
}

// These builders return bare bytes, with no reply length attached.
TEST(CommandBuilders, PassThroughsReturnOnlyThePacket) {
    EXPECT_EQ(C::getEmiBlueCmd({1, 2}), (Bytes{10, 48, 1, 2}));
    EXPECT_EQ(C::getRfVendorCmd({3}), (Bytes{10, 64, 3}));
    EXPECT_EQ(C::getCmdDatas(0x51), (Bytes{10, 0x51}));
}

// The first three arguments must fit in 32 unsigned bits, the third array entry in 16, and no
// entry may be negative. A rejected call gives an empty packet and reply length 0. The first two
// entries are cut to 8 bits rather than refused, as the 0x1FF row above shows.
TEST(CommandBuilders, AnnouncementRejectsValuesThatDoNotFit) {
    const std::array<int64_t, 4> ok{1, 2, 3, 4};
    for (auto bad :
         {C::getCheckVersionCmd(-1, 1, 0, ok), C::getCheckVersionCmd(0, int64_t{1} << 32, 0, ok),
          C::getCheckVersionCmd(0, 1, int64_t{1} << 32, ok),
          C::getCheckVersionCmd(0, 1, 0, {1, 2, 1 << 16, 4}),
          C::getCheckVersionCmd(0, 1, 0, {1, 2, 3, -4}),
          C::getCheckVersionCmd(0, 1, 0, {-1, 2, 3, 4}),
          C::getCheckVersionCmd(0, 1, 0, {1, -2, 3, 4})}) {
        EXPECT_TRUE(bad.packet.empty());
        EXPECT_EQ(bad.reply_len, 0);
    }
    // The largest accepted values still give the full 22 bytes: 2 header + 4 + 1 + 1 + 2 + 4 + 4 +
    // 4.
    EXPECT_EQ(C::getCheckVersionCmd(0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, {0, 0, 0xFFFF, 0xFFFFFFFF})
                  .packet.size(),
              22u);
}

// From a 100-byte image holding 0..99, one piece takes 62 bytes, so 2 header bytes + 62 make 64,
// ending at image byte 61.
TEST(CommandBuilders, DfuPiecesTakeAtMostSixtyTwoBytes) {
    Bytes image(100);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<uint8_t>(i);
    auto big = C::getDfuTranCmd(image);
    ASSERT_TRUE(big);
    EXPECT_EQ(big->data_len, 62);
    EXPECT_EQ(big->packet.size(), 64u);
    EXPECT_EQ(big->packet[0], 10);
    EXPECT_EQ(big->packet[1], 16);
    EXPECT_EQ(big->packet[63], 61);
    EXPECT_EQ(big->reply_len, 4);
    // The pointer-and-length form takes exactly the count given, here the last 10 bytes starting
    // at offset 90.
    auto small = C::getDfuTranCmd(image.data() + 90, 10);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->data_len, 10);
    EXPECT_EQ(small->packet, (Bytes{10, 16, 90, 91, 92, 93, 94, 95, 96, 97, 98, 99}));
    // An empty image yields no piece at all.
    EXPECT_FALSE(C::getDfuTranCmd(Bytes{}));
    // Start and finish each have two answers. reply_len covers the echo, and result_len covers the
    // later result: start has one status byte, and finish has a status byte plus a 4-byte CRC.
    auto dual = C::getStartDfuCmd();
    EXPECT_EQ(dual.packet, (Bytes{10, 2}));
    EXPECT_EQ(dual.reply_len, 2);
    EXPECT_EQ(dual.result_len, 3);
    auto fin = C::getSetDfuFinishCmd();
    EXPECT_EQ(fin.packet, (Bytes{10, 3}));
    EXPECT_EQ(fin.result_len, 7);
}

// dpiToCode is the whole part of DPI / 50 minus 1: 50 → 0, 800 → 15, 26000 → 519. codeToDpi is
// (code + 1) × 50, so 519 → 26000.
TEST(CommandEncodings, DpiCodesMasksAndText) {
    EXPECT_EQ(C::dpiToCode(800), 15);
    EXPECT_EQ(C::dpiToCode(50), 0);
    EXPECT_EQ(C::dpiToCode(26000), 519);
    EXPECT_EQ(C::dpiToCode(849), 15);  // whole part of DPI / 50
    EXPECT_EQ(C::codeToDpi(519), 26000);
    // Each of the six steps is one bit: true at 0, 2 and 5 gives 1 + 4 + 32 = 0x25.
    EXPECT_EQ(C::dpiEnableMask({true, false, true, false, false, true}), 0x25);
    EXPECT_EQ(C::dpiEnableList(0x25), (std::array<bool, 6>{true, false, true, false, false, true}));
    EXPECT_EQ(C::dpiEnableList(0xC0), (std::array<bool, 6>{}));  // bits 6 and 7 are not steps
    // textCodes decodes UTF-8 into code points, which is how "é" became 0xE9 in the descriptor
    // above. Any malformed sequence yields no value.
    EXPECT_EQ(C::textCodes("A\xC3\xA9\xE4\xB8\xAD"), (std::vector<uint32_t>{0x41, 0xE9, 0x4E2D}));
    EXPECT_FALSE(C::textCodes("\xC3"));      // cut sequence
    EXPECT_FALSE(C::textCodes("\xC3\x41"));  // bad continuation
    EXPECT_FALSE(C::textCodes("\xFF"));
}

TEST(CommandEnvelope, GenericChecks) {
    // checkPackCmd needs at least two bytes: 10 followed by the expected code.
    EXPECT_TRUE(C::checkPackCmd(81, {10, 81}));
    EXPECT_FALSE(C::checkPackCmd(81, {10}));
    EXPECT_FALSE(C::checkPackCmd(81, {11, 81}));
    // Returns what follows the two header bytes, which is empty but present when nothing follows.
    EXPECT_EQ(C::checkAndGetCmdDatas(81, {10, 81, 1, 2}), (Bytes{1, 2}));
    EXPECT_EQ(C::checkAndGetCmdDatas(81, {10, 81}), Bytes{});
    EXPECT_FALSE(C::checkAndGetCmdDatas(82, {10, 81, 1}));
    // The given prefix must follow the header in full. With no prefix, the header alone is enough.
    EXPECT_TRUE(C::checkRptPackDatas(81, {10, 81, 33, 0, 7}, {33, 0}));
    EXPECT_FALSE(C::checkRptPackDatas(81, {10, 81, 33, 1}, {33, 0}));
    EXPECT_FALSE(C::checkRptPackDatas(81, {10, 81, 33}, {33, 0}));
    EXPECT_TRUE(C::checkRptPackDatas(81, {10, 81}));
}

TEST(CommandCheckers, IdentificationReplies) {
    // The optional has three outcomes. No value means this is not a connect reply. false means a
    // connect reply without the exact signature 55 AA 01 00. true means the signature matches.
    EXPECT_EQ(C::checkConnectRpt({10, 85, 0x55, 0xAA, 0x01, 0x00}), std::optional<bool>(true));
    EXPECT_EQ(C::checkConnectRpt({10, 85, 0, 0, 0, 0}), std::optional<bool>(false));
    EXPECT_EQ(C::checkConnectRpt({10, 85, 0x55, 0xAA, 0x01, 0x01}), std::optional<bool>(false));
    EXPECT_EQ(C::checkConnectRpt({10, 85}), std::optional<bool>(false));  // connected, no signature
    EXPECT_FALSE(C::checkConnectRpt({10, 86, 0x55, 0xAA, 0x01, 0x00}));

    // Type byte 0x21 (33) is in the nine-entry table; 4 and a missing byte find nothing.
    auto t = C::checkGetChipDeviceTypeRpt({10, 86, 0x21});
    ASSERT_TRUE(t);
    EXPECT_EQ(t->name, "1K Keyboard Dongle2");
    EXPECT_EQ(t->value, 33);
    EXPECT_FALSE(C::checkGetChipDeviceTypeRpt({10, 86, 4}));
    EXPECT_FALSE(C::checkGetChipDeviceTypeRpt({10, 86}));
    EXPECT_EQ(C::device_types().size(), 9u);

    // Byte 2 picks the label: 1 gives "App" and 0 gives "Controller". The text shows two bytes, a
    // 16-bit LE field, a 32-bit LE build and a 32-bit LE value in parentheses. In the second
    // reply, 34 12 reads as 1234 and 1 2 3 4 as 04030201.
    auto v = C::checkGetVersionRpt({10, 0, 1, 1, 2, 3, 0, 4, 0, 0, 0, 0xFF, 0, 0, 0});
    ASSERT_TRUE(v);
    EXPECT_EQ(v->text(), "App: 01-02-0003-00000004-(000000FF)");
    auto c = C::checkGetVersionRpt(
        {10, 0, 0, 0xAB, 0xCD, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 1, 2, 3, 4});
    ASSERT_TRUE(c);
    EXPECT_EQ(c->text(), "Controller: AB-CD-1234-12345678-(04030201)");
    EXPECT_EQ(c->build, 0x12345678u);
    // One byte short of the 15-byte reply is refused.
    EXPECT_FALSE(C::checkGetVersionRpt({10, 0, 0, 1, 2, 3, 0, 4, 0, 0, 0, 0xFF, 0, 0}));
}

// A reply holding only the leading 10 must fail each checker, since none can read its code.
TEST(CommandCheckers, OneByteReportFailsEveryChecker) {
    const Bytes r{10};
    EXPECT_FALSE(C::checkConnectRpt(r));
    EXPECT_FALSE(C::checkGetChipDeviceTypeRpt(r));
    EXPECT_FALSE(C::checkGetVersionRpt(r));
    EXPECT_FALSE(C::checkSetUsbVidRpt(r));
    EXPECT_FALSE(C::checkUsbGetRpt(r));
    EXPECT_FALSE(C::checkUsbSensorConfigRpt(r));
    EXPECT_FALSE(C::checkSetUsbControlRpt(r));
    EXPECT_FALSE(C::checkAndGet24gStartOrStopTestRpt(r));
    EXPECT_FALSE(C::check24gHopRpt(r));
    EXPECT_FALSE(C::checkAndGetOwnMacRpt(r));
    EXPECT_FALSE(C::checkAndGetEmiCheckVersionRpt(r));
    EXPECT_FALSE(C::checkCheckVersionRpt(r));
    EXPECT_FALSE(C::checkStartDfuRet(r));
    EXPECT_FALSE(C::checkDfuTranRpt(r));
    EXPECT_FALSE(C::checkDfuFinishRet(r).ok);
    EXPECT_FALSE(C::checkUsbReportRate(r));
    EXPECT_FALSE(C::checkAndGetConfigVendorRpt({}));
}

// got is evaluated when the table is built; want is the expected verdict.
struct SetCheckCase {
    const char *name;
    bool got;
    bool want;
};

// A set reply passes only with the right code (81, or 65 when the dongle flag is 1), the echoed
// attribute and any echoed index, and status 0 after them. Trailing bytes after the status, as in
// the pid row, do not matter. The macro header echo is 0x102 little-endian (2 1), and the swapped
// order fails.
TEST(CommandCheckers, SetRepliesNeedEchoAndStatusZero) {
    const std::vector<SetCheckCase> cases = {
        {"vid ok", C::checkSetUsbVidRpt({10, 81, 0, 0}), true},
        {"vid status 1", C::checkSetUsbVidRpt({10, 81, 0, 1}), false},
        {"vid wrong attribute", C::checkSetUsbVidRpt({10, 81, 1, 0}), false},
        {"pid ok", C::checkSetUsbPidRpt({10, 81, 1, 0, 0x55}), true},
        {"desc1 ok", C::checkSetUsbDesc1Rpt({10, 81, 2, 0}), true},
        {"desc2 via rf code", C::checkSetUsbDesc2Rpt({10, 65, 3, 0}), false},
        {"keys dongle", C::checkSetMouseKeyRpt({10, 65, 0x10, 0}, 1), true},
        {"keys dongle answered on usb code", C::checkSetMouseKeyRpt({10, 81, 0x10, 0}, 1), false},
        {"dpi enables", C::checkSetUsbDpiEnableAndSelRpt({10, 81, 0x20, 0, 0}), true},
        {"dpi value echo", C::checkSetUsbNumberDpiRpt(2, {10, 81, 0x20, 2, 0}), true},
        {"dpi value other step", C::checkSetUsbNumberDpiRpt(2, {10, 81, 0x20, 3, 0}), false},
        {"rate", C::checkSetUsbReportRateRpt({10, 81, 0x21, 0}), true},
        {"sleep dongle", C::checkSetUsbSleepConfigRpt({10, 65, 0x22, 0}, 1), true},
        {"debounce", C::checkSetUsbDebounceConfigRpt({10, 81, 0x23, 2}), false},
        {"sensor", C::checkSetUsbSensorConfigRpt({10, 81, 0x24, 0}), true},
        {"macro all", C::checkSetUsbMacroAllRpt({10, 81, 0x30, 0}), true},
        {"macro info echo LE", C::checkSetUsbMacroInfoRpt(0x102, {10, 81, 0x31, 2, 1, 0}), true},
        {"macro info echo swapped", C::checkSetUsbMacroInfoRpt(0x102, {10, 81, 0x31, 1, 2, 0}),
         false},
        {"macro block", C::checkSetUsbMacroActionTransRpt(25, {10, 81, 0x32, 2, 0, 0}), true},
        {"save area 1", C::checkSetUsbSaveConfigRpt(1, {10, 81, 241, 1, 0}), true},
        {"save wrong area", C::checkSetUsbSaveConfigRpt(1, {10, 81, 241, 2, 0}), false},
        {"default area", C::checkSetUsbDefaultConfigRpt(4, {10, 65, 242, 4, 0}, 1), true},
        {"emi version ok", C::checkAndGetEmiCheckVersionRpt({10, 55, 0}), true},
        {"emi version fail", C::checkAndGetEmiCheckVersionRpt({10, 55, 1}), false},
        {"start dfu echo", C::checkStartDfuRpt({10, 2}), true},
        {"start dfu result ok", C::checkStartDfuRet({10, 2, 0}), true},
        {"start dfu result fail", C::checkStartDfuRet({10, 2, 3}), false},
        {"finish echo", C::checkDfuFinishRpt({10, 3}), true},
        {"end", C::checkDfuEndRpt({10, 4, 9}), true},
        {"force", C::checkSetDfuForceUpgradeRpt({10, 6}), true},
        {"force ch32 wrong code", C::checkSetDfuForceUpgradeCH32Rpt({10, 6}), false},
        {"control byte 2", C::checkSetUsbControlCmdByte(2), true},
        {"control byte 3", C::checkSetUsbControlCmdByte(3), false},
        {"rf set echo", C::checkSetRfRpt(0x20, {10, 65, 0x20, 2, 0}, {2}), true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.got, c.want) << c.name;
}

// Get replies are parsed little-endian: DPI code 15 at step 2 gives 800, E8 03 gives rate 1000,
// and 78 56 34 12 gives CRC 0x12345678. The step, the area and the code 66 versus 82 must all
// match the request, or no value is returned.
TEST(CommandCheckers, GetRepliesReadTheirFields) {
    auto sel = C::checkUsbDpiEnableAndSelRpt({10, 82, 0x20, 0, 3, 0x25});
    ASSERT_TRUE(sel);
    EXPECT_EQ(sel->sel_idx, 3);
    EXPECT_EQ(sel->enables, (std::array<bool, 6>{true, false, true, false, false, true}));
    EXPECT_EQ(C::checkUsbNumberDpiRpt(2, {10, 66, 32, 2, 15, 0}, 1), 800);
    EXPECT_FALSE(C::checkUsbNumberDpiRpt(2, {10, 82, 32, 2, 15, 0}, 1));
    EXPECT_FALSE(C::checkUsbNumberDpiRpt(3, {10, 66, 32, 2, 15, 0}, 1));
    EXPECT_FALSE(C::checkUsbNumberDpiRpt(2, {10, 66, 32, 2, 15}, 1));  // cut
    EXPECT_EQ(C::checkUsbReportRateRpt({10, 82, 0x21, 0xE8, 0x03}), 1000);
    EXPECT_EQ(C::checkUsbSleepConfigRpt({10, 82, 0x22, 5}), 5);
    EXPECT_EQ(C::checkUsbDebounceConfigRpt({10, 66, 0x23, 8}, 1), 8);
    EXPECT_EQ(C::checkUsbBatteryRpt({10, 82, 0x25, 77}), 77);
    EXPECT_FALSE(C::checkUsbBatteryRpt({10, 82, 0x24, 77}));
    // Sensor byte 15 is read back as tenths, giving 1.5, and the next three bytes are the flags in
    // order.
    auto sensor = C::checkUsbSensorConfigRpt({10, 82, 0x24, 15, 1, 0, 1});
    ASSERT_TRUE(sensor);
    EXPECT_DOUBLE_EQ(sensor->high_val, 1.5);
    EXPECT_TRUE(sensor->move_state);
    EXPECT_FALSE(sensor->line_state);
    EXPECT_TRUE(sensor->ripple_state);
    EXPECT_EQ(C::checkGetUsbCrc32Rpt(1, {10, 82, 0xF0, 1, 0x78, 0x56, 0x34, 0x12}), 0x12345678u);
    EXPECT_FALSE(C::checkGetUsbCrc32Rpt(2, {10, 82, 0xF0, 1, 0x78, 0x56, 0x34, 0x12}));
    // The optional prefix must match and is stripped, and an empty prefix returns everything after
    // the header. With the default prefix the leading byte 1 is also dropped.
    EXPECT_EQ(C::checkUsbGetRpt({10, 82, 1, 2}), (Bytes{1, 2}));
    EXPECT_EQ(C::checkUsbGetRpt({10, 82, 1, 2, 3}, Bytes{1, 2}), (Bytes{3}));
    EXPECT_EQ(C::checkUsbGetRpt({10, 82, 1, 2, 3}, Bytes{}), (Bytes{1, 2, 3}));
    EXPECT_FALSE(C::checkUsbGetRpt({10, 82, 1, 3}, Bytes{1, 2}));
    EXPECT_EQ(C::checkRfGetRpt({10, 66, 5}), (Bytes{5}));
    EXPECT_FALSE(C::checkRfGetRpt({10, 82, 5}));
}

TEST(CommandCheckers, ControlPortModesAndDeviceReports) {
    // A control reply needs status 0 in byte 3 and returns it; a nonzero status or a missing byte
    // fails.
    EXPECT_EQ(C::checkSetUsbControlRpt({10, 83, 0, 0}), 0);
    EXPECT_FALSE(C::checkSetUsbControlRpt({10, 83, 0, 5}));
    EXPECT_FALSE(C::checkSetUsbControlRpt({10, 83, 0}));
    EXPECT_EQ(C::checkUsbKorVendorRpt({10, 84, 1}), 1);
    EXPECT_EQ(C::checkSetExtensionEP1Rpt({10, 32, 0}), 0);
    EXPECT_FALSE(C::checkSetExtensionEP1Rpt({10, 84, 0}));
    // Device reports use code 87, then the attribute and then the data. The DPI report also needs
    // byte 3 to be 0, and mask 0x3F enables all six steps.
    EXPECT_EQ(C::checkUsbReportRpt(0x22, {10, 87, 0x22, 9, 8}), (Bytes{9, 8}));
    EXPECT_FALSE(C::checkUsbReportDpiSelAndEnable({10, 87, 32, 1, 2, 0x3F}));
    auto rpt = C::checkUsbReportDpiSelAndEnable({10, 87, 32, 0, 2, 0x3F});
    ASSERT_TRUE(rpt);
    EXPECT_EQ(rpt->sel_idx, 2);
    EXPECT_EQ(rpt->enables, (std::array<bool, 6>{true, true, true, true, true, true}));
    EXPECT_EQ(C::checkUsbReportRate({10, 87, 33, 0xE8, 0x03}), 1000);
}

TEST(CommandCheckers, Emi24gAnswersNeedSubCommandAndDirectionZero) {
    // A stop reply carries a 16-bit LE count: 10 27 = 0x2710 = 10000. A start reply has no count.
    auto stop = C::checkAndGet24gStartOrStopTestRpt({10, 49, 26, 0, 0, 0x10, 0x27});
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->sw, 0);
    EXPECT_EQ(stop->received, 10000);
    auto start = C::checkAndGet24gStartOrStopTestRpt({10, 49, 26, 1, 0, 0, 0});
    ASSERT_TRUE(start);
    EXPECT_EQ(start->sw, 1);
    EXPECT_FALSE(start->received);
    // A 1 in byte 4 marks the packet this side sent, so only 0 counts as an answer.
    EXPECT_FALSE(C::checkAndGet24gStartOrStopTestRpt({10, 49, 26, 1, 1, 0, 0}));  // own echo
    EXPECT_FALSE(C::checkAndGet24gStartOrStopTestRpt({10, 49, 26, 0, 0}));  // stop without count

    auto carrier = C::check24gCarrierRpt({10, 49, 27, 0x62, 0x09, 0xD3, 0});
    ASSERT_TRUE(carrier);
    EXPECT_EQ(carrier->freq, 2402);
    EXPECT_EQ(carrier->power, -45);
    EXPECT_FALSE(C::check24gCarrierRpt({10, 49, 27, 0x62, 0x09, 0xD3, 1}));
    EXPECT_FALSE(C::check24gCarrierRpt({10, 49, 29, 0x62, 0x09, 0xD3, 0}));

    // Power 0xF9 is read as signed (-7). PHY byte 2 comes back as 1, undoing the +1 applied when
    // building.
    auto hop = C::check24gHopRpt({10, 49, 28, 0x62, 0x09, 0xB0, 0x09, 0xF9, 2, 10, 0x34, 0x12, 0});
    ASSERT_TRUE(hop);
    EXPECT_EQ(hop->min_freq, 2402);
    EXPECT_EQ(hop->max_freq, 2480);
    EXPECT_EQ(hop->power, -7);
    EXPECT_EQ(hop->phy, 1);
    EXPECT_EQ(hop->hop_time, 10);
    EXPECT_EQ(hop->pack_num, 0x1234);

    auto rx = C::check24gRxRpt({10, 49, 29, 0xB0, 0x09, 2, 0});
    ASSERT_TRUE(rx);
    EXPECT_EQ(rx->freq, 2480);
    EXPECT_EQ(rx->phy, 1);

    // TX byte 1 in the PHY position comes back as 0, and the reply needs its tenth byte, the
    // direction 0.
    auto tx = C::check24gTxRpt({10, 49, 30, 0x88, 0x09, 0xE8, 0x03, 5, 1, 0});
    ASSERT_TRUE(tx);
    EXPECT_EQ(tx->freq, 2440);
    EXPECT_EQ(tx->pack_num, 1000);
    EXPECT_EQ(tx->power, 5);
    EXPECT_EQ(tx->phy, 0);
    EXPECT_FALSE(C::check24gTxRpt({10, 49, 30, 0x88, 0x09, 0xE8, 0x03, 5, 1}));
}

TEST(CommandCheckers, MacsPassThroughsAndUpgradeResults) {
    // A MAC needs all six bytes after the header; five are refused.
    EXPECT_EQ(C::checkAndGetOwnMacRpt({10, 53, 1, 2, 3, 4, 5, 6}), (MacAddress{1, 2, 3, 4, 5, 6}));
    EXPECT_FALSE(C::checkAndGetOwnMacRpt({10, 53, 1, 2, 3, 4, 5}));
    EXPECT_EQ(C::checkAndGetPairMacRpt({10, 54, 6, 5, 4, 3, 2, 1}), (MacAddress{6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(C::checkAndGetEmiBlueRpt({10, 48, 7}), (Bytes{7}));
    EXPECT_EQ(C::checkAndGetRfVendorRpt({10, 64, 7, 8}), (Bytes{7, 8}));
    EXPECT_EQ(C::checkAndGetRfControlRpt({10, 67, 1}), (Bytes{1}));

    // The announcement is accepted only with 0 in byte 2 and 1 in byte 3.
    EXPECT_EQ(C::checkCheckVersionRpt({10, 1, 0, 1}), 1);
    EXPECT_FALSE(C::checkCheckVersionRpt({10, 1, 0, 2}));
    EXPECT_FALSE(C::checkCheckVersionRpt({10, 1, 1, 0}));
    // The piece reply's two bytes are little-endian: 02 01 gives 0x102.
    EXPECT_EQ(C::checkDfuTranRpt({10, 16, 0x02, 0x01}), 0x102);

    // The CRC after the status byte is read little-endian even when the status is nonzero. A wrong
    // command code leaves both ok and crc at their zero values.
    auto ok = C::checkDfuFinishRet({10, 3, 0, 0x0F, 0, 0, 0});
    EXPECT_TRUE(ok.ok);
    EXPECT_EQ(ok.crc, 15u);
    auto bad = C::checkDfuFinishRet({10, 3, 1, 0x0F, 0, 0, 0});
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(bad.crc, 15u);  // the CRC survives a failed status
    auto wrong = C::checkDfuFinishRet({10, 2, 0, 0x0F, 0, 0, 0});
    EXPECT_FALSE(wrong.ok);
    EXPECT_EQ(wrong.crc, 0u);
}

}  // namespace
