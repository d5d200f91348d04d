/*
 * Builds the 3-byte button-function entries: named functions come from one fixed table, the others
 * are assembled from their arguments, each argument cut to one byte.
 */
#include "pro_mouse_driver.h"

const std::vector<std::pair<std::string, Bytes>> &ProMouseDriver::key_funs_data_dict() {
    // Built once, on the first call, and the reference stays valid for the rest of the program;
    // names are looked up in order, so if a name appeared twice its first entry would win.
    static const std::vector<std::pair<std::string, Bytes>> table = {
        {"disable", {255, 255, 255}},
        {"default", {0, 0, 0}},
        {"copy", {2, 1, 6}},
        {"paste", {2, 1, 25}},
        {"cut", {2, 1, 27}},
        {"select_all", {2, 1, 4}},
        {"new", {2, 1, 17}},
        {"save", {2, 1, 22}},
        {"print", {2, 1, 19}},
        {"open", {2, 1, 18}},
        {"backout", {2, 1, 29}},
        {"close_win", {2, 4, 61}},
        {"view_desktop", {2, 8, 7}},
        {"reflash", {2, 0, 62}},
        {"bright_add", {}},
        {"bright_sub", {}},
        {"my_pc", {2, 8, 8}},
        {"lock_pc", {2, 8, 15}},
        {"run", {2, 8, 21}},
        {"minimize", {2, 8, 81}},
        {"maximize", {2, 8, 82}},
        {"shrink_screen", {2, 8, 45}},
        {"magnify_screen", {2, 8, 46}},
        {"open_play", {3, 131, 1}},
        {"last_song", {3, 182, 0}},
        {"next_song", {3, 181, 0}},
        {"stop_play", {3, 183, 0}},
        {"play_pause", {3, 205, 0}},
        {"sound_off", {3, 226, 0}},
        {"volume_up", {3, 233, 0}},
        {"volume_down", {3, 234, 0}},
        {"open_emil", {3, 138, 1}},
        {"open_calc", {3, 146, 1}},
        {"snipe_key", {53, 0, 0}},
        {"special", {64, 0, 0}},
        {"dpi+", {80, 0, 0}},
        {"dpi-", {80, 0, 1}},
        {"dpi_loop", {80, 0, 2}},
        {"rpt_loop", {112, 0, 0}},
    };
    return table;
}

Bytes ProMouseDriver::getFunDatas(const std::string &name) const {
    // Linear search over the table; the entry is returned by value, so a caller can change it
    // without touching the table.
    for (const auto &e : key_funs_data_dict())
        if (e.first == name)
            return e.second;
    return {};
}

Bytes ProMouseDriver::getKeyDatas(int button) const {
    // Any button outside 1..5 gives an empty entry rather than a cut-down one.
    if (button < 1 || button > 5)
        return {};
    return {5, static_cast<uint8_t>(button), 0};
}

Bytes ProMouseDriver::getFireDatas(int delay, int count) const {
    // The cast to uint8_t keeps the value modulo 256: a delay of 300 is sent as 44.
    return {0x25, static_cast<uint8_t>(delay), static_cast<uint8_t>(count)};
}

Bytes ProMouseDriver::getAltKeyDatas(int modifiers, int key) const {
    // Only the low four modifier bits pass: 0x12 becomes 0x02.
    return {2, static_cast<uint8_t>(modifiers & 0x0F), static_cast<uint8_t>(key)};
}

Bytes ProMouseDriver::getKeyMacroEnDatas(int macro_index) const {
    return {0x60, 0, static_cast<uint8_t>(macro_index)};
}
