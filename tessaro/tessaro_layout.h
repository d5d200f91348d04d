// The numbers of the tool's window that follow from the screen's pixel
// density and the window's size; the dialog turns them into fonts and
// rectangles.
#pragma once

namespace tessaro {

struct CFontScale {
    int scale = 75;                          // percent
    int small_height = 15, small_width = 6;  // A, B
    int large_height = 18, large_width = 7;  // C, D
};

// 96 -> 75, 120 -> 100, 144 -> 125, 168 -> 150, 192 -> 175, others 75.
inline CFontScale FontScaleForDpi(int dpi) {
    int s = 75;
    switch (dpi) {
        case 120:
            s = 100;
            break;
        case 144:
            s = 125;
            break;
        case 168:
            s = 150;
            break;
        case 192:
            s = 175;
            break;
        default:
            break;
    }
    return {s, 20 * s / 100, 8 * s / 100, 25 * s / 100, 10 * s / 100};
}

// The parameter panel is a third of the window, at least 428 pixels.
inline int PanelWidth(int client_width) {
    return client_width / 3 > 428 ? client_width / 3 : 428;
}

}  // namespace tessaro
