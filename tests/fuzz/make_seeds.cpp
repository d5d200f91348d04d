// Writes the seed inputs of every fuzz target, made by our own code: the
// emulated firmware's answers to the commands our builders make, a settings
// file and a page file as the store writes them, a quick-command export, a
// configured test tool as the writer makes it, and the update server's reply
// and package names in their documented form.
//   make_seeds <folder>   writes <folder>/<target>/<name> for each seed
#include "config_block/test_tool_config.h"
#include "core/face_config_ctrl.h"
#include "core/settings_keys.h"
#include "device_spec.h"
#include "firmware.h"
#include "pages/short_cmd_file.h"
#include "reply_checkers.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using C = Command;

// Set only by main before any seed writer runs. Every write resolves under it, so a writer called
// while it is still empty would write relative to the current directory.
fs::path g_root;

// Creates the target's folder and any parents on each call, then writes in binary mode so zero
// bytes, CR LF pairs and non-ASCII text reach the file unchanged; a seed of the same name is
// overwritten.
void write(const std::string &target, const std::string &name, const std::string &bytes) {
    const fs::path dir = g_root / target;
    fs::create_directories(dir);
    std::ofstream(dir / name, std::ios::binary) << bytes;
}

// Copies each byte into a string so reports can be joined with the selector and length bytes the
// fuzz targets read.
std::string str(const Bytes &b) {
    return std::string(b.begin(), b.end());
}

// Commands our builders make, each once for the device and, where it has
// one, once through a dongle.
std::vector<Bytes> builtCommands(int dev_mode) {
    // The list order fixes the seed names mouse_<i> and dongle_<i>. It also fixes the state each
    // command meets in checkerSeeds, where one Firmware handles them all in sequence.
    std::vector<Bytes> out;
    // Keeps only the packet bytes of each built command; the two builders that already yield a
    // byte list are pushed as they are.
    auto add = [&out](const CmdPacket &p) { out.push_back(p.packet); };
    add(C::getConnectCmd());
    add(C::getGetChipDeviceTypeCmd());
    add(C::getGetVersionCmd(0));
    add(C::getGetVersionCmd(1));
    add(C::getSetUsbVidCmd(0x056D));
    add(C::getSetUsbPidCmd(0xC077));
    add(C::getSetUsbDesc1Cmd("Korvane"));
    add(C::getSetUsbDesc2Cmd("1k Mouse"));
    add(C::getSetMouseKeyCmd({{1, 0xF0, 0, 0}, {1, 0xF1, 0, 0}}, dev_mode));
    add(C::getSetUsbDpiEnableAndSelCmd(1, {true, true, true, false, false, false}, dev_mode));
    add(C::getSetUsbNumberDpiCmd(2, 1600, dev_mode));
    add(C::getSetUsbReportRateCmd(1000, dev_mode));
    add(C::getSetUsbSleepConfigCmd(10, dev_mode));
    add(C::getSetUsbDebounceConfigCmd(4, dev_mode));
    add(C::getSetUsbSensorConfigCmd(2.0, true, false, true, dev_mode));
    add(C::getSetUsbMacroAll(1, 2, dev_mode));
    add(C::getSetUsbMacroInfoCmd(0, 2, 0, 1, 1, dev_mode));
    add(C::getSetUsbMacroActionTransCmd(0, {{1, 4, 0, 10}, {0, 4, 0, 10}}, dev_mode));
    add(C::getSetUsbSaveConfigCmd(1, dev_mode));
    add(C::getSetUsbDefaultConfigCmd(1, dev_mode));
    add(C::getUsbDpiEnableAndSelCmd(dev_mode));
    add(C::getUsbNumberDpiCmd(2, dev_mode));
    add(C::getUsbReportRateCmd(dev_mode));
    add(C::getUsbSleepConfigCmd(dev_mode));
    add(C::getUsbDebounceConfigCmd(dev_mode));
    add(C::getUsbSensorConfigCmd(dev_mode));
    add(C::getUsbBatteryCmd(dev_mode));
    add(C::getGetUsbCrc32Cmd(1, dev_mode));
    add(C::getUsbKorVendorCmd(1));
    add(C::getSetExtensionEP1Cmd(1));
    // The 2.4G tests below are sent between a start and a stop of the test, as a tool would send
    // them.
    add(C::get24gStartOrStopTestCmd(1));
    add(C::get24gCarrierCmd(1, 0));
    add(C::get24gHopCmd(0, 80, 0, 1, 10, 100));
    add(C::get24gRxCmd(40, 1));
    add(C::get24gTxCmd(40, 0, 1, 100));
    add(C::get24gStartOrStopTestCmd(0));
    out.push_back(C::getEmiBlueCmd({1, 2, 3}));
    add(C::getGetOwnMacCmd());
    add(C::getGetPairMacCmd());
    add(C::getEmiCheckVersionCmd(1, 0, 0, 0));
    out.push_back(C::getRfVendorCmd({1, 2, 3}));
    add(C::getRfControlCmd({1}));
    add(C::getConfigVendorCmd({1, 2, 3}));
    add(C::getSetDfuForceUpgradeCmd(1));
    add(C::getSetDfuForceUpgradeCH32Cmd(1));
    // The reboot comes last among the built commands; answers() drops the restart it may ask for,
    // so the same Firmware goes on to the upgrade sequence.
    add(C::getSetUsbControlCmd(C::CTRL_REBOOT));
    return out;
}

// An upgrade from announcement to end, as the upgrade operations send it.
std::vector<Bytes> upgradeCommands() {
    // With a 200-byte image the transfer offsets are 0, 62, 124 and 186, so four transfer packets
    // are built, the last handed the remaining 14 bytes.
    const Bytes image(200, 0x5A);
    std::vector<Bytes> out;
    // The announced length comes from the image itself, so it agrees with the bytes the transfer
    // loop sends.
    out.push_back(
        C::getCheckVersionCmd(0x8000, static_cast<int64_t>(image.size()), 0x12345678, {1, 2, 3, 4})
            .packet);
    out.push_back(C::getStartDfuCmd().packet);
    for (size_t at = 0; at < image.size(); at += 62) {
        // Each call is given everything left from its offset; the builder decides how much goes in
        // one packet, and its result is dereferenced without a check.
        out.push_back(C::getDfuTranCmd(image.data() + at, image.size() - at)->packet);
    }
    out.push_back(C::getSetDfuFinishCmd().packet);
    out.push_back(C::getDfuEndCmd(1).packet);
    return out;
}

// Keeps only the reply frames and drops their timing and any restart the response asks for, so the
// Firmware's state carries on unchanged into the next command.
std::vector<Bytes> answers(sim::Firmware &fw, const Bytes &cmd) {
    std::vector<Bytes> out;
    for (const auto &r : fw.handle(cmd).replies) {
        out.push_back(r.frame);
    }
    return out;
}

void firmwareSeeds() {
    for (int dongle = 0; dongle < 2; ++dongle) {
        const auto cmds = builtCommands(dongle);
        for (size_t i = 0; i < cmds.size(); ++i) {
            // The setup byte is 0 or 1: bit 0 picks the dongle and all other bits are clear, so
            // the fuzz target adds no faults and uses the 256-byte upgrade buffer. The single
            // length byte holds the command size only while it stays below 256.
            std::string in(1, static_cast<char>(dongle));
            in += static_cast<char>(cmds[i].size());
            in += str(cmds[i]);
            write("firmware", (dongle ? "dongle_" : "mouse_") + std::to_string(i), in);
        }
    }
    // One seed replays the whole upgrade: setup byte 0, then each packet preceded by its length,
    // in the order the fuzz target reads them back.
    std::string upgrade(1, '\0');
    for (const Bytes &cmd : upgradeCommands()) {
        upgrade += static_cast<char>(cmd.size());
        upgrade += str(cmd);
    }
    write("firmware", "upgrade", upgrade);
}

// For each checker, an answer of the emulated firmware that it takes.
void checkerSeeds() {
    std::vector<Bytes> replies;
    for (int dongle = 0; dongle < 2; ++dongle) {
        // Each Firmware gets the same dongle setting as the device mode its commands were built
        // with, so mode-1 commands are answered by a dongle.
        sim::FirmwareState state = sim::defaultMouseSpec().firmware;
        state.dongle = dongle == 1;
        sim::Firmware fw(state);
        for (const Bytes &cmd : builtCommands(dongle)) {
            for (const Bytes &a : answers(fw, cmd)) {
                replies.push_back(a);
            }
        }
        for (const Bytes &cmd : upgradeCommands()) {
            for (const Bytes &a : answers(fw, cmd)) {
                replies.push_back(a);
            }
        }
    }
    const auto &table = fuzz::checkers();
    for (size_t i = 0; i < table.size(); ++i) {
        bool found = false;
        for (const Bytes &reply : replies) {
            // Parameters 0 to 3 cover both device modes in bit 0 and the numbers 0 and 1 that some
            // checkers take from p >> 1. The first reply and parameter a checker takes become its
            // one seed.
            for (int param = 0; param < 4 && !found; ++param) {
                if (table[i].accepts(reply, static_cast<uint8_t>(param))) {
                    // The index byte picks entry i exactly while the table has fewer than 256
                    // entries, since the target takes data[0] modulo the table size.
                    std::string in{static_cast<char>(i), static_cast<char>(param)};
                    write("reply_checkers", table[i].name, in + str(reply));
                    found = true;
                }
            }
            if (found) {
                break;
            }
        }
        // Only reported; the other checkers still get their seeds and main still returns 0.
        if (!found) {
            std::fprintf(stderr, "no answer of the emulated firmware is taken by %s\n",
                         table[i].name);
        }
    }
}

void settingsSeeds() {
    FaceConfigControl store;
    store.load(face_config_dict());
    // The defaults are written before any setConfig, so this seed is the untouched store;
    // getFileText is dereferenced without a check.
    write("settings_file", "defaults", *store.getFileText());
    store.setConfig(cfg::LANGUAGE, 1);
    store.setConfig(cfg::USB_TR_VID, 0x248A);
    // The byte lists use the same values as the quick-command seeds, and the history maps each
    // display text to its bytes.
    store.setConfig(cfg::USB_TR_TX_DATA, nlohmann::ordered_json::array({10, 85}));
    store.setConfig(cfg::USB_TR_TX_HISTORY,
                    nlohmann::ordered_json{{"0A 55", {10, 85}}, {"0A 00 01", {10, 0, 1}}});
    // Non-ASCII text in a value checks that UTF-8 passes a save and a load unchanged.
    store.setConfig(cfg::USB_DS_SET_PRODUCT, "鼠标 Mouse");
    store.setConfig(cfg::USB_DS_RF_EN, true);
    write("settings_file", "changed", *store.getFileText());
    // The text getFileText gives for cfg::USB_TR_HEAD seeds both the settings target and the
    // quick-command target.
    write("settings_file", "transfer_page", *store.getFileText(cfg::USB_TR_HEAD));
    write("quick_commands", "page_file", *store.getFileText(cfg::USB_TR_HEAD));
}

void quickCommandSeeds() {
    // ordered_json keeps insertion order, so the export lists the commands as added here.
    nlohmann::ordered_json commands = nlohmann::ordered_json::object();
    commands["Check Connect"] = {10, 85};
    commands["读版本"] = {10, 0, 1};
    commands["Long"] = nlohmann::ordered_json::array();
    // Fills "Long" with 64 values 0, 4, …, 252; the largest, 63 * 4, still fits in one byte.
    for (int i = 0; i < 64; ++i) {
        commands["Long"].push_back(i * 4);
    }
    write("quick_commands", "export", short_cmd_file::commandsText(commands));
}

void configBlockSeeds() {
    config_block::ToolSettings s;
    s.obj_en = true;
    s.vid = 0x248A;
    s.pid = 0x1001;
    s.set_vid_en = true;
    s.set_vid = 0x056D;
    s.set_pid_en = true;
    s.set_pid = 0xC077;
    s.set_product_en = true;
    s.set_product = "1k Mouse";
    s.set_manu_en = true;
    s.set_manu = "Korvane";
    s.rf_en = true;
    s.rf_freq = 1;
    s.rf_power = -4;
    s.auto_en = true;
    s.exp_title = "测试工具 Test";
    // buildPlainBlock's result is dereferenced without a check.
    const auto plain = config_block::buildPlainBlock(s);
    // The literal is split so that \x7f ends before the E, which would otherwise be read as
    // another hex digit of the escape.
    const std::string tool =
        "\x7f"
        "ELF tool image";
    write("config_block", "configured_tool",
          "\x01" + config_block::appendConfig(tool, config_block::encodeDatas(*plain)));
    // The second block reuses every other setting and changes only the language, the RF switch and
    // the manufacturer switch.
    s.language = 1;
    s.rf_en = false;
    s.set_manu_en = false;
    const auto english = config_block::buildPlainBlock(s);
    write("config_block", "configured_tool_english",
          "\x01" + config_block::appendConfig(tool, config_block::encodeDatas(*english)));
    // The writer's side takes its settings from the input bytes themselves.
    write("config_block", "settings",
          std::string("\x00", 1) + "\x01\xff\x8a\x24\x01\x10" +
              "1k Mouse\x08Korvane\x01\x01\xfc\x01" + "Test");
}

// The first byte picks the reader as data[0] % 3 in the target: 0 for the reply, 1 for the file
// name, 2 for a member name. std::string(1, '\0') is needed because a zero byte cannot start a
// plain literal that is joined to text.
void updateSeeds() {
    write(
        "update_texts", "reply",
        std::string(1, '\0') +
            "version=7001\nfileurl=http://update.korvane.com:8383/software/Quorvix_0.0.7.1.zip\n");
    // Same fields in the other order, with blanks around keys and values and CR LF line ends.
    write("update_texts", "reply_blanks",
          std::string(1, '\0') + "fileurl = http://h/pkg.zip \r\n version = 7001 \r\n");
    write("update_texts", "address",
          "\x01"
          "http://update.korvane.com:8383/software/Quorvix_0.0.7.1.zip");
    write("update_texts", "member_program", "\x02Quorvix_0.0.7.1/Quorvix");
    // Backslash separators exercise the cleaning that the member check requires to leave no
    // backslash in the result.
    write("update_texts", "member_resource", "\x02Quorvix_0.0.7.1\\res\\file\\Tessaro");
}

}  // namespace

// Exits with 2 when not given exactly one folder; otherwise it writes every group in a fixed order
// and returns 0.
int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    g_root = argv[1];
    firmwareSeeds();
    checkerSeeds();
    settingsSeeds();
    quickCommandSeeds();
    configBlockSeeds();
    updateSeeds();
    return 0;
}
