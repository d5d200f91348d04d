// The real Linux stack as test equipment: a umockdev testbed that shows the
// bench's devices as /sys records and /dev/hidrawN nodes, so the real
// hidapi-hidraw enumerates, opens, writes and reads them. Every interface is
// a usb_interface -> hid -> hidraw chain under its usb_device, with the
// interface's report descriptor; writes reach the emulated firmware (a leading
// report id 0 stripped as the kernel does) and its answers come back through
// the node's pty. A restart removes the records bottom-up and adds them again
// under a new node name; node names are never reused in one testbed.
//
// The process must run under umockdev-wrapper; the testbed lives as long as
// this object and makes the whole process see the emulated tree.
#pragma once

#include <memory>
#include <string>

#include "bench.h"

namespace sim {

class UmockdevTestbed {
public:
    UmockdevTestbed();
    ~UmockdevTestbed();
    UmockdevTestbed(const UmockdevTestbed &) = delete;
    UmockdevTestbed &operator=(const UmockdevTestbed &) = delete;

    // False when the process does not run under umockdev-wrapper.
    bool ok() const;
    Bench &bench();
    // The /sys path of the hid record behind a node ("/dev/hidraw3").
    std::string hidSysPath(const std::string &node) const;
    // Returns once the nodes match the bench (plugs, restarts and answers
    // due by now are on the emulated tree).
    void sync();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace sim
