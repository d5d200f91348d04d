// The emulated firmware's command handler on arbitrary output reports. The
// first input byte picks the device (mouse or dongle, boot-mode signature)
// and the faults it plays; then each report is a length byte and that many
// bytes. A restart the device asks for is carried out. Beyond not crashing:
// every reply is one whole report of our report id, its status byte lies
// inside it, and unless a stale reply was asked for it repeats the command
// code it answers.
#include "device_spec.h"
#include "firmware.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char *what, const sim::Bytes &frame) {
    std::fprintf(stderr, "%s; command %02X, %zu bytes\n", what, frame.size() > 1 ? frame[1] : 0,
                 frame.size());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) {
        return 0;
    }
    const uint8_t setup = data[0];
    sim::FirmwareState state = sim::defaultMouseSpec().firmware;
    state.dongle = setup & 0x01;
    if (setup & 0x02) {
        state.krv310_s2 = setup;
    }
    state.dfu_buffer_size = (setup & 0x04) ? 64 : 256;
    sim::Firmware fw(state);
    const bool stale = setup & 0x08;
    if (stale) {
        fw.addFault(sim::Fault::staleFirst(-1, -1));
    }
    if (setup & 0x10) {
        fw.addFault(sim::Fault::wrongStatus(-1, setup, -1));
    }
    if (setup & 0x20) {
        fw.addFault(sim::Fault::noReply(setup & 0x40 ? -1 : sim::kVendorReportId, 3));
    }

    size_t pos = 1;
    while (pos < size) {
        const size_t want = data[pos++];
        const size_t len = std::min(want, size - pos);
        const sim::Bytes frame(data + pos, data + pos + len);
        pos += len;
        const sim::Response r = fw.handle(frame);
        for (const sim::TimedReply &reply : r.replies) {
            if (reply.frame.size() != sim::kVendorReportSize ||
                reply.frame[0] != sim::kVendorReportId) {
                fail("a reply that is not one whole vendor report", frame);
            }
            if (reply.status_at >= static_cast<int>(sim::kVendorReportSize)) {
                fail("a status byte outside the reply", frame);
            }
            if (!stale && reply.frame[1] != frame[1]) {
                fail("a reply that does not repeat the command code", frame);
            }
        }
        if (r.restart) {
            fw.restart();
        }
    }
    return 0;
}
