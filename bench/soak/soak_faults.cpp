/*
 * Draws, names and applies the fault each soaked device is given, and predicts the verdict that
 * fault must bring. drawPlan picks a fault type, a command code and a variant from the soak's
 * engine. deviceFor builds the emulated mouse, and applyPlan sets the fault switches once that
 * mouse is plugged. expectedVerdict asks the tool how it handles stale replies and unidentified
 * devices. restartSent lets the soak time its pull for UnplugInRestart by scanning the frames the
 * device was sent.
 */
#include <cstdio>

#include "korvane_usb_command.h"
#include "line_settings.h"
#include "soak.h"

namespace soak {

namespace {

// The commands of the sequence itself, after the device was found and read:
// the identity writes, the restart, the carrier.
constexpr int kSequenceCodes[] = {Command::USB_SET_CMD, Command::USB_CONTROL_CMD,
                                  Command::EMI_24G_CMD};

// What the tool sends from the connect command until it knows the device:
// connect, chip type, versions, own and pair address.
constexpr int kIdentificationCodes[] = {Command::CONNECT_CMD, Command::GET_CHIP_DEV_TYPE_CMD,
                                        Command::GET_VERSION_CMD, Command::GET_OWN_MAC_CMD,
                                        Command::GET_PAIR_MAC_RPT_CMD};

// Uniform index in [0, N-1] with N taken from the array, e.g. 0..2 for the three sequence codes.
template <typename T, size_t N>
T pick(std::mt19937_64 &rng, const T (&from)[N]) {
    return from[std::uniform_int_distribution<size_t>(0, N - 1)(rng)];
}

// Long enough that a pull while the device is away cannot miss it.
constexpr int kRestartMsWhenPulled = 1500;

// Widens char by char with no decoding, because the emulated identity holds wide strings.
std::wstring wide(const std::string &s) {
    return std::wstring(s.begin(), s.end());
}

}  // namespace

LineSettings lineSettings() {
    LineSettings s = fullSettings();
    s.auto_en = true;
    return s;
}

// The same names are what --only matches; "?" covers a value outside the enum.
const char *faultName(FaultType t) {
    switch (t) {
        case FaultType::None:
            return "none";
        case FaultType::NoReply:
            return "no reply";
        case FaultType::StaleReply:
            return "stale reply";
        case FaultType::WrongStatus:
            return "wrong status";
        case FaultType::UnplugInWrite:
            return "unplug in a write";
        case FaultType::UnplugInIdentification:
            return "unplug identifying";
        case FaultType::UnplugInRestart:
            return "unplug in restart";
        case FaultType::IdentityNotTaken:
            return "identity not taken";
        case FaultType::NeverBack:
            return "never back";
    }
    return "?";
}

// The code is printed in hex only when the plan has one (e.g. 0x1A gives "stale reply 0x1A"); -1
// prints nothing.
std::string Plan::describe() const {
    std::string s = faultName(type);
    if (code >= 0) {
        char buf[16];
        std::snprintf(buf, sizeof buf, " 0x%02X", code);
        s += buf;
    }
    if (type == FaultType::UnplugInWrite || type == FaultType::UnplugInIdentification)
        s += variant ? " (after the write)" : " (during the write)";
    if (type == FaultType::IdentityNotTaken)
        s += variant ? " (product with more behind it)" : " (old identity stays)";
    return s;
}

// A draw of at least fault_rate gives no fault with code -1, so rate 0 never faults and rate 1
// always does, since the draw lies in [0, 1).
Plan drawPlan(std::mt19937_64 &rng, double fault_rate, FaultType only) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    Plan p;
    if (unit(rng) >= fault_rate)
        return p;
    // 1 plus [0, 7] gives types 1..8, so None is never drawn here.
    p.type = FaultType(1 + std::uniform_int_distribution<int>(0, kFaultTypes - 2)(rng));
    p.code = pick(rng, kSequenceCodes);
    const int identification_code = pick(rng, kIdentificationCodes);
    p.variant = std::uniform_int_distribution<int>(0, 1)(rng) == 1;
    // The override comes after every draw, so the engine advances as it would without it and a
    // seed keeps its order.
    if (only != FaultType::None)
        p.type = only;
    // The four command faults keep their sequence code, identification unplugs take the
    // identification code, and the rest hit no single command.
    switch (p.type) {
        case FaultType::NoReply:
        case FaultType::StaleReply:
        case FaultType::WrongStatus:
        case FaultType::UnplugInWrite:
            break;
        case FaultType::UnplugInIdentification:
            p.code = identification_code;
            break;
        default:
            p.code = -1;  // not tied to one command
    }
    return p;
}

sim::DeviceSpec deviceFor(const Plan &plan, int restart_ms) {
    sim::DeviceSpec s = sim::defaultMouseSpec();
    s.path_style = sim::PathStyle::Linux;
    s.firmware.reboot_ms =
        plan.type == FaultType::UnplugInRestart ? kRestartMsWhenPulled : restart_ms;
    return s;
}

// For unplugs, the variant picks a read error (after the write) over a write error (during it),
// which matches describe().
void applyPlan(sim::Bench &bench, sim::DeviceId id, const Plan &plan, const LineSettings &line) {
    switch (plan.type) {
        case FaultType::None:
        case FaultType::UnplugInRestart:  // the soak pulls it at the right moment
            break;
        case FaultType::NoReply:
            bench.addFault(id, sim::Fault::noReply(plan.code, 1));
            break;
        case FaultType::StaleReply:
            bench.addFault(id, sim::Fault::staleFirst(plan.code, 1));
            break;
        case FaultType::WrongStatus:
            bench.addFault(id, sim::Fault::wrongStatus(plan.code, 1, -1));
            break;
        case FaultType::UnplugInWrite:
        case FaultType::UnplugInIdentification:
            bench.addFault(id, plan.variant ? sim::Fault::readError(plan.code)
                                            : sim::Fault::writeError(plan.code));
            break;
        case FaultType::IdentityNotTaken:
            // The device comes back with the target VID, PID and manufacturer but " 2" appended to
            // the product, keeping its serial and release.
            if (plan.variant) {
                const sim::FirmwareState st = bench.state(id);
                sim::Identity other{uint16_t(line.set_vid), uint16_t(line.set_pid),
                                    wide(line.set_manu),    wide(line.set_product) + L" 2",
                                    st.active.serial,       st.active.release};
                bench.setComesBackAs(id, other);
            } else {
                bench.setIdentitySticks(id, true);
            }
            break;
        case FaultType::NeverBack:
            bench.setNeverBack(id, true);
            break;
    }
}

// Every fault fails the device except a stale reply the tool recovers from, and an identification
// unplug, which gets no verdict if it hit the connect command or the tool skips unread devices.
Verdict expectedVerdict(const Plan &plan, const Tool &tool) {
    switch (plan.type) {
        case FaultType::None:
            return Verdict::Pass;
        case FaultType::StaleReply:
            return tool.recoversStaleReply(plan.code) ? Verdict::Pass : Verdict::Fail;
        case FaultType::UnplugInIdentification:
            // Gone before it answered the connect command: never found.
            if (plan.code == Command::CONNECT_CMD || !tool.judgesUnidentifiedDevice())
                return Verdict::None;
            return Verdict::Fail;
        default:
            return Verdict::Fail;
    }
}

bool restartSent(const sim::Bench &bench, sim::DeviceId id) {
    for (const auto &w : bench.writes(id)) {
        // A frame may start with a 0 byte before the report id: {0, id, USB_CONTROL_CMD,
        // CTRL_REBOOT} gives at = 1, and size 4 exceeds 3.
        const size_t at = (!w.bytes.empty() && w.bytes[0] == 0) ? 1 : 0;
        if (w.bytes.size() > at + 2 && w.bytes[at] == sim::kVendorReportId &&
            w.bytes[at + 1] == Command::USB_CONTROL_CMD && w.bytes[at + 2] == Command::CTRL_REBOOT)
            return true;
    }
    return false;
}

}  // namespace soak
