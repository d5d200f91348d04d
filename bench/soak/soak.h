// The soak's parts shared by its two tools: the fault a device is given,
// the verdict that fault must bring, and how a tool under soak is driven.
#pragma once

#include <cstdint>
#include <memory>
#include <random>
#include <string>

#include "config_block/test_tool_config.h"
#include "sim_control.h"

namespace soak {

enum class FaultType {
    None,
    NoReply,                 // a sequence command is taken and never answered
    StaleReply,              // a reply of another command comes before the right one
    WrongStatus,             // the device refuses a sequence command, every time
    UnplugInWrite,           // pulled while a command is written, or before its answer
    UnplugInIdentification,  // the same while the tool connects to it or reads what it is
    UnplugInRestart,         // pulled while the device is away restarting
    IdentityNotTaken,        // back from the restart under another identity
    NeverBack,               // the restart leaves the bus for good
};
constexpr int kFaultTypes = 9;

const char *faultName(FaultType t);

// What both tools are set to: the emulator's mouse as the target, every
// identity item and the carrier test on, the automatic mode.
using LineSettings = config_block::ToolSettings;
LineSettings lineSettings();

// One device's fault, drawn from the soak's random engine.
struct Plan {
    FaultType type = FaultType::None;
    int code = -1;         // command code the fault hits, where it hits one
    bool variant = false;  // second form of the fault (see describe())
    std::string describe() const;
};

// `only`: every fault drawn is of that type (None: any type).
class Tool;

// What a device must get: no verdict at all when the tool cannot even
// identify it.
enum class Verdict { Pass, Fail, None };
Verdict expectedVerdict(const Plan &plan, const Tool &tool);

Plan drawPlan(std::mt19937_64 &rng, double fault_rate, FaultType only = FaultType::None);

// The emulated device for a plan: a mouse restarting in `restart_ms`.
sim::DeviceSpec deviceFor(const Plan &plan, int restart_ms);
// Sets the plan's fault switches on a just-plugged device.
void applyPlan(sim::Bench &bench, sim::DeviceId id, const Plan &plan, const LineSettings &line);
// The device took the restart command (the frame went out to it).
bool restartSent(const sim::Bench &bench, sim::DeviceId id);

// A tool in automatic mode, as the soak sees it.
class Tool {
public:
    virtual ~Tool() = default;
    virtual const char *name() const = 0;
    // Whether one stale reply before the answer to a command of `code` is
    // taken care of by the tool itself, so the device still passes.
    virtual bool recoversStaleReply(int code) const = 0;
    // Starts (or starts again) the automatic mode; false when it would not.
    virtual bool start() = 0;
    // Stops it; false when it did not end.
    virtual bool stop() = 0;
    // Whether a device that vanished while its information was read (after
    // it answered the connect command) still gets a verdict.
    virtual bool judgesUnidentifiedDevice() const = 0;
    // Lets the tool run for about `ms` (an event loop where it has one).
    virtual void run(int ms) = 0;
    // Device verdicts so far, and the last one.
    virtual int verdicts() const = 0;
    virtual bool lastPassed() const = 0;
    // The log of the device now shown.
    virtual std::string log() const = 0;
};

std::unique_ptr<Tool> makePageTool(const LineSettings &line);
std::unique_ptr<Tool> makeTessaroTool(const LineSettings &line);

}  // namespace soak
