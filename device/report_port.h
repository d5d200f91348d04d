// ReportPort: the one way the control object, the older command set and the
// command executor move reports. Send one report, read one report with a
// time-out, and say why the last transfer failed. The device handle
// implements it; whoever uses a port shares its ownership, so the port lives
// as long as anything can still call it.
#pragma once

#include <optional>
#include <string>

#include "korvane_usb_command.h"

enum class PortFailure {
    None,
    NotOpen,    // nothing is open
    Lost,       // the device failed a transfer and was closed
    Timeout,    // nothing arrived in time; the device stays open
    BadRequest  // nothing to send
};

// Waits of the request/response exchanges, in milliseconds.
namespace replywait {
constexpr int kCommand = 100;      // one command's answer
constexpr int kOperation = 1000;   // a configuration operation's answer
constexpr int kLeftoverDrain = 5;  // discarding what a late answer left behind
constexpr int kLeftoverReports = 64;
}  // namespace replywait

class ReportPort {
public:
    virtual ~ReportPort() = default;
    // One report; the port pads or cuts it to the report size.
    virtual bool sendReport(const Bytes &data) = 0;
    // One whole report within timeout_ms (0 polls), or nothing.
    virtual std::optional<Bytes> readReport(int timeout_ms) = 0;
    // One input report of whatever length it has (a console shows them all).
    virtual std::optional<Bytes> readInputReport(int timeout_ms) = 0;
    virtual PortFailure lastFailure() const = 0;
    virtual bool isOpen() const = 0;
};

// Discards input that is already waiting (what a late answer to an earlier
// command left behind), so that the answer read after the next send belongs
// to it. Bounded in time and count, so a streaming device cannot hold it.
void drainLeftovers(ReportPort &port);

const char *portFailureText(PortFailure f);
