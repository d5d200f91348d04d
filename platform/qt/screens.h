// The screens of the desktop: which one the mouse is on, and its density.
#pragma once

class QScreen;

namespace platform {

// The screen whose geometry holds the mouse cursor, or null.
QScreen *screenUnderCursor();

// Logical dots per inch of a screen; 96 when there is none.
double logicalDpi(const QScreen *screen);

}  // namespace platform
