// The page values the test tool's tests export: the emulator's mouse as the
// target; new identity 0x1A2B:0x0C3D "Line Mouse" by "Acme"; carrier at
// 2426 MHz, -10 dBm.
#pragma once

#include "config_block/test_tool_config.h"

inline config_block::ToolSettings fullSettings() {
    config_block::ToolSettings s;
    s.language = 1;
    s.obj_en = true;
    s.vid = 0x248A;
    s.pid = 0x5B2F;
    s.set_vid_en = s.set_pid_en = s.set_product_en = s.set_manu_en = s.rf_en = true;
    s.set_vid = 0x1A2B;
    s.set_pid = 0x0C3D;
    s.set_product = "Line Mouse";
    s.set_manu = "Acme";
    s.rf_freq = 1;
    s.rf_power = -10;
    s.exp_title = "Line test";
    return s;
}
