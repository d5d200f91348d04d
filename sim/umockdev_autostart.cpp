// Linked into a program that only knows hidapi, this builds a umockdev
// testbed with the device set named by KORVANE_SIM_DEVICES before main runs,
// so the real hidapi-hidraw finds the emulated devices. The program must run
// under umockdev-wrapper.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "umockdev_testbed.h"

namespace {

struct AutoTestbed {
    std::unique_ptr<sim::UmockdevTestbed> tb;
    AutoTestbed() {
        const char *set = std::getenv("KORVANE_SIM_DEVICES");
        if (!set || !*set)
            return;
        tb = std::make_unique<sim::UmockdevTestbed>();
        std::string err;
        if (!tb->ok() || !tb->bench().plugSet(set, &err)) {
            std::fprintf(stderr, "sim testbed: %s\n",
                         err.empty() ? "no mock environment" : err.c_str());
            return;
        }
        tb->sync();
    }
};

AutoTestbed g_testbed;

}  // namespace
