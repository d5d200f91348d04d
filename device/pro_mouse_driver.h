// ProMouseDriver: the table of button functions. Each function a mouse button
// can be given is a 3-byte entry (type, two parameters) sent, one per button,
// in the button-function command.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "korvane_usb_command.h"

class ProMouseDriver {
public:
    // A copy of the named entry; empty for an unknown name and for the two
    // brightness names, which have no entry.
    Bytes getFunDatas(const std::string &name) const;
    Bytes getKeyDatas(int button) const;                 // 5, n, 0 for buttons 1..5
    Bytes getFireDatas(int delay, int count) const;      // 0x25, delay, count
    Bytes getAltKeyDatas(int modifiers, int key) const;  // left-side modifiers only
    Bytes getKeyMacroEnDatas(int macro_index) const;     // 0x60, 0, index

    static const std::vector<std::pair<std::string, Bytes>> &key_funs_data_dict();
};
