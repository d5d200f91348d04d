// Pieces every value-entry widget shares: taking the place of a widget drawn in
// the designer, the default font of free-standing widgets, and calling an owner's
// callback so that a failure in it never unwinds through Qt's event loop.
#pragma once

#include <QFont>
#include <QString>

#include <exception>
#include <functional>

class QAbstractScrollArea;
class QLayout;
class QWidget;

namespace widgets {

// Puts `replacement` at the position `placeholder` holds in `layout` (same row,
// column and span of a grid; same index and stretch of a box layout) and takes
// the placeholder out of the layout and its parent (it is deleted together with
// the replacement). Only grid and box layouts are
// handled; for any other layout, or a placeholder the layout does not hold,
// nothing moves and false is returned.
bool takePlace(QWidget *replacement, QWidget *placeholder, QLayout *layout);

// True when `layout` is a kind takePlace can work with.
bool isPlaceableLayout(const QLayout *layout);

// The look both text views take over from their designer placeholder: object
// name, size policy, minimum and maximum size, style sheet, size-adjust policy
// and font.
void copyScrollAreaLook(QAbstractScrollArea *to, const QAbstractScrollArea *from);

// The font of widgets created without a designer widget.
QFont defaultFieldFont();

void reportCallbackError(const char *what);

// Owners' callbacks run inside Qt's event delivery, which must not be unwound
// by an exception: an error in a callback is printed and goes no further.
template <typename... Params, typename... Args>
void callSafely(const std::function<void(Params...)> &callback, Args &&...args) {
    if (!callback) {
        return;
    }
    try {
        callback(std::forward<Args>(args)...);
    } catch (const std::exception &e) {
        reportCallbackError(e.what());
    } catch (...) {
        reportCallbackError("unknown error");
    }
}

}  // namespace widgets
