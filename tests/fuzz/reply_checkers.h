// Every reply checker of the protocol library in one table, for the
// checker fuzz target and the maker of its seeds: its name, the command codes
// whose answers it may take, and a call that says whether it took a report.
// The parameter byte gives the device mode (lowest bit) and the area, step
// number, attribute or header the checker is asked about.
#pragma once

#include "korvane_usb_command.h"
#include "mouse_usb_command.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace fuzz {

using C = Command;

// One table entry. The fuzz target picks an entry by data[0] % size, returns early if the report
// is not taken or codes is empty, and otherwise aborts unless byte 0 is REPORT_ID and byte 1 is
// one of codes.
struct Checker {
    // Printed in the target's failure message and used verbatim as the seed file name, so names
    // must differ and be usable as file names.
    const char *name;
    // Empty for the envelope helpers that others build on, which judge
    // whatever code they are given or only part of a report.
    std::vector<int> codes;
    // Gets the raw report and the parameter byte. Each lambda maps the byte onto its checker's
    // arguments and turns an optional result into a bool.
    std::function<bool(const Bytes &report, uint8_t param)> accepts;
};

// Bit 0 only, so 0 or 1. Checkers that also need a number take p >> 1, keeping both independent: p
// = 5 gives mode 1 and number 2.
inline int devMode(uint8_t param) {
    return param & 1;
}

// The set/get commands answer with the USB code, or the RF one through a dongle.
inline std::vector<int> setCodes() {
    // A fresh vector each call. Listing both codes keeps the target from flagging a mode-1 answer
    // with the RF code; the target does not check that the code fits the mode.
    return {C::USB_SET_CMD, C::RF_SET_CMD};
}
// The same pair for get answers; only the checker's own mode argument decides which code it
// expects.
inline std::vector<int> getCodes() {
    return {C::USB_GET_CMD, C::RF_GET_CMD};
}

template <typename T>
inline bool taken(const std::optional<T> &v) {
    // A checker returning an optional takes the report exactly when it returns a value; the value
    // itself is discarded.
    return v.has_value();
}

// A function-local static built once on first call and returned by reference. Seeds store an
// entry's index, so inserting or reordering entries changes which checker an existing seed's first
// byte picks.
inline const std::vector<Checker> &checkers() {
    // The headings only group entries. checkPackCmd and checkAndGetCmdDatas receive the parameter
    // first and the report second, the reverse of accepts, and take the whole byte as the code to
    // check.
    static const std::
        vector<Checker>
            table =
                {
                    // envelope
                    {"checkPackCmd",
                     {},
                     [](const Bytes &r, uint8_t p) { return C::checkPackCmd(p, r); }},
                    {"checkAndGetCmdDatas",
                     {},
                     [](const Bytes &r, uint8_t p) { return taken(C::checkAndGetCmdDatas(p, r)); }},
                    {"checkRptPackDatas",
                     {C::USB_SET_CMD},
                     [](const Bytes &r, uint8_t p) {
                         // The expected data is 0 to 7 copies of the parameter byte: p = 0x0A
                         // gives the two bytes 0A 0A. The code is fixed to USB_SET_CMD, which is
                         // why that is its only listed code.
                         return C::checkRptPackDatas(C::USB_SET_CMD, r, Bytes(p % 8, p));
                     }},
                    // identification
                    {"checkConnectRpt",
                     {C::CONNECT_CMD},
                     [](const Bytes &r, uint8_t) { return taken(C::checkConnectRpt(r)); }},
                    {"checkK310BootMode",
                     {},
                     [](const Bytes &r, uint8_t) { return C::checkK310BootMode(r); }},
                    {"checkGetChipDeviceTypeRpt",
                     {C::GET_CHIP_DEV_TYPE_CMD},
                     [](const Bytes &r, uint8_t) {
                         const auto t = C::checkGetChipDeviceTypeRpt(r);
                         // A chip type result with an empty name counts as not taken, so neither
                         // the code check nor the seed maker accepts it.
                         return t && !t->name.empty();
                     }},
                    {"checkGetVersionRpt",
                     {C::GET_VERSION_CMD},
                     [](const Bytes &r, uint8_t) {
                         const auto v = C::checkGetVersionRpt(r);
                         // A version whose text comes out empty counts as not taken.
                         return v && !v->text().empty();
                     }},
                    // generic attribute commands
                    {"checkSetUsbRpt",
                     {C::USB_SET_CMD},
                     [](const Bytes &r, uint8_t p) {
                         // The whole byte is the attribute and 0 to 3 copies of it are the
                         // expected data. The seed maker's p = 2 asks for attribute 2 with data 02
                         // 02.
                         return C::checkSetUsbRpt(p, r, Bytes(p % 4, p));
                     }},
                    {"checkUsbGetRpt",
                     {C::USB_GET_CMD},
                     [](const Bytes &r, uint8_t p) {
                         // With bit 7 set no expected data is passed; otherwise 0 to 7 copies of
                         // the byte are passed, so p = 0x83 passes none and p = 0x03 passes 03 03
                         // 03.
                         return taken(C::checkUsbGetRpt(
                             r, p & 0x80 ? std::nullopt : std::optional<Bytes>(Bytes(p % 8, p))));
                     }},
                    {"checkSetRfRpt",
                     {C::RF_SET_CMD},
                     [](const Bytes &r, uint8_t p) {
                         // The same attribute and data scheme as checkSetUsbRpt, but only answers
                         // with the RF set code are allowed.
                         return C::checkSetRfRpt(p, r, Bytes(p % 4, p));
                     }},
                    {"checkRfGetRpt",
                     {C::RF_GET_CMD},
                     [](const Bytes &r, uint8_t p) {
                         // The same optional-data scheme as checkUsbGetRpt, for answers with the
                         // RF get code.
                         return taken(C::checkRfGetRpt(
                             r, p & 0x80 ? std::nullopt : std::optional<Bytes>(Bytes(p % 8, p))));
                     }},
                    // identity
                    {"checkSetUsbVidRpt",
                     {C::USB_SET_CMD},
                     [](const Bytes &r, uint8_t) { return C::checkSetUsbVidRpt(r); }},
                    {"checkSetUsbPidRpt",
                     {C::USB_SET_CMD},
                     [](const Bytes &r, uint8_t) { return C::checkSetUsbPidRpt(r); }},
                    {"checkSetUsbDesc1Rpt",
                     {C::USB_SET_CMD},
                     [](const Bytes &r, uint8_t) { return C::checkSetUsbDesc1Rpt(r); }},
                    {"checkSetUsbDesc2Rpt",
                     {C::USB_SET_CMD},
                     [](const Bytes &r, uint8_t) { return C::checkSetUsbDesc2Rpt(r); }},
                    // configuration set answers
                    {"checkSetMouseKeyRpt", setCodes(),
                     [](const Bytes &r, uint8_t p) {
                         // Only bit 0 reaches this checker; the other seven bits are ignored, so
                         // 128 parameter values land on each mode.
                         return C::checkSetMouseKeyRpt(r, devMode(p));
                     }},
                    {"checkSetUsbDpiEnableAndSelRpt", setCodes(),
                     [](const Bytes &r, uint8_t p) {
                         return C::checkSetUsbDpiEnableAndSelRpt(r, devMode(p));
                     }},
                    {"checkSetUsbNumberDpiRpt", setCodes(),
                     [](const Bytes &r, uint8_t p) {
                         // The number is p >> 1, from 0 to 127; the seed maker's parameters 0 to 3
                         // only reach numbers 0 and 1.
                         return C::checkSetUsbNumberDpiRpt(p >> 1, r, devMode(p));
                     }},
                    {"checkSetUsbReportRateRpt", setCodes(),
                     [](const Bytes &r, uint8_t p) {
                         return C::checkSetUsbReportRateRpt(r, devMode(p));
                     }},
                    {"checkSetUsbSleepConfigRpt", setCodes(),
                     [](const Bytes &r, uint8_t p) {
                         return C::checkSetUsbSleepConfigRpt(r, devMode(p));
                     }},
                    {"checkSetUsbDebounceConfigRpt", setCodes(),
                     [](const Bytes &r, uint8_t p) {
                         return C::checkSetUsbDebounceConfigRpt(r, devMode(p));
                     }},
                    {"checkSetUsbSensorConfigRpt", setCodes(),
                     [](const Bytes &r, uint8_t p) {
                         return C::checkSetUsbSensorConfigRpt(r, devMode(p));
                     }},
                    {"checkSetUsbMacroAllRpt", setCodes(),
                     [](const Bytes &r, uint8_t p) {
                         return C::checkSetUsbMacroAllRpt(r, devMode(p));
                     }},
                    {"checkSetUsbMacroInfoRpt", setCodes(),
                     [](const Bytes &r, uint8_t p) {
                         // The macro index comes from the upper seven bits and the mode from bit
                         // 0, as for the DPI number.
                         return C::checkSetUsbMacroInfoRpt(p >> 1, r, devMode(p));
                     }},
                    {"checkSetUsbMacroActionTransRpt", setCodes(),
                     [](const Bytes &r, uint8_t p) {
                         return C::checkSetUsbMacroActionTransRpt(p >> 1, r, devMode(p));
                     }},
                    {"checkSetUsbSaveConfigRpt", setCodes(),
                     [](const Bytes &r, uint8_t p) {
                         // The same split: p >> 1 is passed as the first argument and bit 0 as the
                         // mode.
                         return C::checkSetUsbSaveConfigRpt(p >> 1, r, devMode(p));
                     }},
                    {"checkSetUsbDefaultConfigRpt", setCodes(),
                     [](const Bytes &r, uint8_t p) {
                         return C::checkSetUsbDefaultConfigRpt(p >> 1, r, devMode(p));
                     }},
                    // configuration get answers
                    {"checkUsbDpiEnableAndSelRpt", getCodes(),
                     [](const Bytes &r, uint8_t p) {
                         // Get answers count as taken on any returned value, whatever settings it
                         // holds.
                         return taken(C::checkUsbDpiEnableAndSelRpt(r, devMode(p)));
                     }},
                    {"checkUsbNumberDpiRpt", getCodes(),
                     [](const Bytes &r, uint8_t p) {
                         return taken(C::checkUsbNumberDpiRpt(p >> 1, r, devMode(p)));
                     }},
                    {"checkUsbReportRateRpt", getCodes(),
                     [](const Bytes &r, uint8_t p) {
                         return taken(C::checkUsbReportRateRpt(r, devMode(p)));
                     }},
                    {"checkUsbSleepConfigRpt", getCodes(),
                     [](const Bytes &r, uint8_t p) {
                         return taken(C::checkUsbSleepConfigRpt(r, devMode(p)));
                     }},
                    {"checkUsbDebounceConfigRpt", getCodes(),
                     [](const Bytes &r, uint8_t p) {
                         return taken(C::checkUsbDebounceConfigRpt(r, devMode(p)));
                     }},
                    {"checkUsbSensorConfigRpt", getCodes(),
                     [](const Bytes &r, uint8_t p) {
                         return taken(C::checkUsbSensorConfigRpt(r, devMode(p)));
                     }},
                    {"checkUsbBatteryRpt", getCodes(),
                     [](const Bytes &r, uint8_t p) {
                         return taken(C::checkUsbBatteryRpt(r, devMode(p)));
                     }},
                    {"checkGetUsbCrc32Rpt", getCodes(),
                     [](const Bytes &r, uint8_t p) {
                         // The first argument is p >> 1, the mode bit 0.
                         return taken(C::checkGetUsbCrc32Rpt(p >> 1, r, devMode(p)));
                     }},
                    // control, port modes, reports sent by the device
                    {"checkSetUsbControlRpt",
                     {C::USB_CONTROL_CMD},
                     [](const Bytes &r, uint8_t) { return taken(C::checkSetUsbControlRpt(r)); }},
                    {"checkUsbKorVendorRpt",
                     {C::USB_KOR_VENDOR_CMD},
                     [](const Bytes &r, uint8_t) { return taken(C::checkUsbKorVendorRpt(r)); }},
                    {"checkSetExtensionEP1Rpt",
                     {C::EXTENSION_EP1_CMD},
                     [](const Bytes &r, uint8_t) { return taken(C::checkSetExtensionEP1Rpt(r)); }},
                    {"checkUsbReportRpt",
                     {C::USB_REPORT_CMD},
                     [](const Bytes &r, uint8_t p) { return taken(C::checkUsbReportRpt(p, r)); }},
                    {"checkUsbReportDpiSelAndEnable",
                     {C::USB_REPORT_CMD},
                     [](const Bytes &r, uint8_t) {
                         // Ignores the parameter; all three report entries share USB_REPORT_CMD,
                         // so the code check cannot tell them apart.
                         return taken(C::checkUsbReportDpiSelAndEnable(r));
                     }},
                    {"checkUsbReportRate",
                     {C::USB_REPORT_CMD},
                     [](const Bytes &r, uint8_t) { return taken(C::checkUsbReportRate(r)); }},
                    // RF and EMI tests
                    {"checkAndGet24gStartOrStopTestRpt",
                     {C::EMI_24G_CMD},
                     [](const Bytes &r, uint8_t) {
                         // All five 2.4G checkers share EMI_24G_CMD, so only each checker's own
                         // test keeps a carrier answer from passing as a hop answer.
                         return taken(C::checkAndGet24gStartOrStopTestRpt(r));
                     }},
                    {"check24gCarrierRpt",
                     {C::EMI_24G_CMD},
                     [](const Bytes &r, uint8_t) { return taken(C::check24gCarrierRpt(r)); }},
                    {"check24gHopRpt",
                     {C::EMI_24G_CMD},
                     [](const Bytes &r, uint8_t) { return taken(C::check24gHopRpt(r)); }},
                    {"check24gRxRpt",
                     {C::EMI_24G_CMD},
                     [](const Bytes &r, uint8_t) { return taken(C::check24gRxRpt(r)); }},
                    {"check24gTxRpt",
                     {C::EMI_24G_CMD},
                     [](const Bytes &r, uint8_t) { return taken(C::check24gTxRpt(r)); }},
                    {"checkAndGetEmiBlueRpt",
                     {C::EMI_BLUE_CMD},
                     [](const Bytes &r, uint8_t) { return taken(C::checkAndGetEmiBlueRpt(r)); }},
                    {"checkAndGetOwnMacRpt",
                     {C::GET_OWN_MAC_CMD},
                     [](const Bytes &r, uint8_t) { return taken(C::checkAndGetOwnMacRpt(r)); }},
                    {"checkAndGetPairMacRpt",
                     {C::GET_PAIR_MAC_RPT_CMD},
                     [](const Bytes &r, uint8_t) { return taken(C::checkAndGetPairMacRpt(r)); }},
                    {"checkAndGetEmiCheckVersionRpt",
                     {C::EMI_CK_VERSION_REPLY_CMD},
                     [](const Bytes &r, uint8_t) { return C::checkAndGetEmiCheckVersionRpt(r); }},
                    {"checkAndGetRfVendorRpt",
                     {C::RF_VENDOR_CMD},
                     [](const Bytes &r, uint8_t) { return taken(C::checkAndGetRfVendorRpt(r)); }},
                    {"checkAndGetRfControlRpt",
                     {C::RF_CONTROL_CMD},
                     [](const Bytes &r, uint8_t) { return taken(C::checkAndGetRfControlRpt(r)); }},
                    {"checkAndGetConfigVendorRpt",
                     {C::CONFIG_VENDOR_CMD},
                     [](const Bytes &r, uint8_t) {
                         return taken(C::checkAndGetConfigVendorRpt(r));
                     }},
                    // firmware upgrade
                    {"checkCheckVersionRpt",
                     {C::CHECK_VERSION_CMD},
                     [](const Bytes &r, uint8_t) { return taken(C::checkCheckVersionRpt(r)); }},
                    {"checkStartDfuRpt",
                     {C::START_DFU_CMD},
                     [](const Bytes &r, uint8_t) { return C::checkStartDfuRpt(r); }},
                    {"checkStartDfuRet",
                     {C::START_DFU_CMD},
                     [](const Bytes &r, uint8_t) { return C::checkStartDfuRet(r); }},
                    {"checkDfuTranRpt",
                     {C::TRANSFER_CMD},
                     [](const Bytes &r, uint8_t) { return taken(C::checkDfuTranRpt(r)); }},
                    {"checkDfuFinishRpt",
                     {C::FINISH_DFU_CMD},
                     [](const Bytes &r, uint8_t) { return C::checkDfuFinishRpt(r); }},
                    {"checkDfuFinishRet",
                     {C::FINISH_DFU_CMD},
                     [](const Bytes &r, uint8_t) { return C::checkDfuFinishRet(r).ok; }},
                    {"checkDfuEndRpt",
                     {C::END_DFU_CMD},
                     [](const Bytes &r, uint8_t) { return C::checkDfuEndRpt(r); }},
                    {"checkSetDfuForceUpgradeRpt",
                     {C::FORCE_UPGRADE_CMD},
                     [](const Bytes &r, uint8_t) { return C::checkSetDfuForceUpgradeRpt(r); }},
                    {"checkSetDfuForceUpgradeCH32Rpt",
                     {C::FORCE_UPGRADE_CH32_CMD},
                     [](const Bytes &r, uint8_t) { return C::checkSetDfuForceUpgradeCH32Rpt(r); }},
                    // the older command set
                    {"checkConnectReport",
                     {command::CONNECT_CMD},
                     [](const Bytes &r, uint8_t) { return taken(command::checkConnectReport(r)); }},
                    {"checkBootMode",
                     {},
                     [](const Bytes &r, uint8_t) { return command::checkBootMode(r); }},
                    {"checkAndGetChipTypeReport",
                     {command::GET_CHIP_TYPE_CMD},
                     [](const Bytes &r, uint8_t) {
                         const auto name = command::checkAndGetChipTypeReport(r);
                         // The older chip-type checker yields a name; an empty one counts as not
                         // taken.
                         return name && !name->empty();
                     }},
                    {"checkGetVersionReport",
                     {command::GET_VERSION_CMD},
                     [](const Bytes &r, uint8_t) {
                         const auto v = command::checkGetVersionReport(r);
                         // An older version answer whose text is empty counts as not taken.
                         return v && !v->text().empty();
                     }},
                    {"checkTransConfigReport",
                     {command::TRANS_CONFIG_CMD},
                     [](const Bytes &r, uint8_t) {
                         return taken(command::checkTransConfigReport(r));
                     }},
                    {"checkTransPropertyReport",
                     {command::TRANS_PROPERTY_CMD},
                     [](const Bytes &r, uint8_t) {
                         return taken(command::checkTransPropertyReport(r));
                     }},
                };
    // The reference stays valid for the rest of the program, since the table is a static built
    // once.
    return table;
}

}  // namespace fuzz
