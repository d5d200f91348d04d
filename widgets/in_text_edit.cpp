/*
 * Checks and tidies the editor's text as it is typed. Each textChanged runs either the length rule
 * of text mode or a live item walk (liveCheckIntList or liveCheckFloatList), which returns the
 * tidied text, the cursor and the parsed values together in a Checked. takeValue or takeText then
 * store the value under m_value_mutex and call the owner only when it changed, and replaceText
 * puts the tidied text back. Display calls store the value at once and emit ownTextRequested so
 * the text is shown on the widget's thread. Any text the widget writes itself sets m_rewriting, so
 * the textChanged it causes is ignored and no callback fires.
 */
#include "in_text_edit.h"

#include <QStringList>
#include <QTextCursor>

#include <algorithm>

#include "number_text.h"
#include "widget_support.h"

InTextEdit::InTextEdit(QWidget *parent, QTextEdit *placeholder, QLayout *layout)
    : QTextEdit(parent) {
    if (placeholder != nullptr) {
        // A placeholder hands over its scroll-area look and its place in the layout; without one,
        // only the default field font is set.
        widgets::copyScrollAreaLook(this, placeholder);
        widgets::takePlace(this, placeholder, layout);
    } else {
        setFont(widgets::defaultFieldFont());
    }
    setReadOnly(false);
    // Pasted text must arrive as plain characters: the checks read toPlainText.
    setAcceptRichText(false);
    // The check is live from the start; the owner's first display call comes
    // right after setMode in any case, so nothing typed before it goes unchecked.
    connect(this, &QTextEdit::textChanged, this, &InTextEdit::onTextChanged);
    // Display calls may come from any thread; with this object as context, the auto connection
    // runs the lambda on the widget's thread, and the cursor goes to the end of the new text.
    connect(
        this, &InTextEdit::ownTextRequested, this,
        [this](const QString &text) { showOwnText(text, static_cast<int>(text.size())); },
        Qt::AutoConnection);
}

bool InTextEdit::setMode(int mode, int minLength, int maxLength, TextCallback callback) {
    // Only the mode and the signs of the lengths are checked here.
    if (mode != TextMode || minLength < 0 || maxLength < 0) {
        return false;
    }
    m_mode = mode;
    m_min = minLength;
    m_max = maxLength;
    m_text_callback = std::move(callback);
    std::lock_guard<std::mutex> lock(m_value_mutex);
    // The value starts padded with blanks to minLength, the same padding focusOutEvent uses when
    // the text is too short; for example, 3 gives three spaces.
    m_text_value = QString(minLength, QLatin1Char(' '));
    return true;
}

bool InTextEdit::setMode(int mode, long long min, long long max, IntListCallback callback,
                         int maxCount) {
    if (mode != DecimalList && mode != HexList) {
        return false;
    }
    m_mode = mode;
    m_min = min;
    m_max = max;
    // A count of 0 or less keeps the previous limit, which is 32767 at first.
    if (maxCount > 0) {
        m_max_count = maxCount;
    }
    m_int_callback = std::move(callback);
    std::lock_guard<std::mutex> lock(m_value_mutex);
    m_int_value.clear();
    return true;
}

bool InTextEdit::setMode(int mode, double min, double max, int precision,
                         FloatListCallback callback) {
    if (mode != FloatList) {
        return false;
    }
    m_mode = mode;
    m_fmin = min;
    m_fmax = max;
    // A precision of -1 leaves the digits after the point unlimited; cutBeyondPrecision and
    // setFloatValues both read this value.
    m_precision = precision;
    m_float_callback = std::move(callback);
    std::lock_guard<std::mutex> lock(m_value_mutex);
    m_float_value.clear();
    return true;
}

bool InTextEdit::setMaxNum(int mode, int count) {
    // Only the integer list modes accept a count, though liveCheckFloatList reads the same limit.
    if ((mode != DecimalList && mode != HexList) || count <= 0) {
        return false;
    }
    m_max_count = count;
    return true;
}

bool InTextEdit::setDelimiter(const QString &delimiter) {
    // An empty delimiter would split the text between every two characters.
    if (delimiter.isEmpty()) {
        return false;
    }
    m_delimiter = delimiter;
    return true;
}

void InTextEdit::setTextView(const QString &text) {
    {
        std::lock_guard<std::mutex> lock(m_value_mutex);
        m_text_value = text;
    }
    // The text is shown through replaceText under m_rewriting, so it is not checked and no
    // callback fires.
    emit ownTextRequested(text);
}

void InTextEdit::setDecValues(const std::vector<long long> &values, int width) {
    showIntValues(values, [width](long long v) { return widgets::decimalText(v, width); });
}

void InTextEdit::setHexValues(const std::vector<long long> &values, int width) {
    showIntValues(values, [width](long long v) { return widgets::hexText(v, width); });
}

void InTextEdit::showIntValues(const std::vector<long long> &values,
                               const std::function<QString(long long)> &format) {
    QStringList parts;
    for (long long value : values) {
        parts << format(value);
    }
    {
        std::lock_guard<std::mutex> lock(m_value_mutex);
        // The values are stored as given, even outside the range; only typed text goes through the
        // checks.
        m_int_value = values;
    }
    emit ownTextRequested(parts.join(m_delimiter));
}

void InTextEdit::setFloatValues(const std::vector<double> &values, int precision) {
    QStringList parts;
    for (double value : values) {
        // A negative precision falls back to the precision set by setMode.
        parts << getFloatValueStr(value, precision < 0 ? m_precision : precision);
    }
    {
        std::lock_guard<std::mutex> lock(m_value_mutex);
        m_float_value = values;
    }
    emit ownTextRequested(parts.join(m_delimiter));
}

QString InTextEdit::getFloatValueStr(double value, int precision) const {
    return widgets::floatText(value, precision);
}

QString InTextEdit::getText() const {
    std::lock_guard<std::mutex> lock(m_value_mutex);
    return m_text_value;
}

std::vector<long long> InTextEdit::getIntValues() const {
    std::lock_guard<std::mutex> lock(m_value_mutex);
    return m_int_value;
}

std::vector<double> InTextEdit::getFloatValues() const {
    std::lock_guard<std::mutex> lock(m_value_mutex);
    return m_float_value;
}

void InTextEdit::showOwnText(const QString &text, int cursor) {
    // An unchanged text is left alone, so the user's cursor is not moved to the end.
    if (toPlainText() != text) {
        replaceText(text, cursor);
    }
}

void InTextEdit::replaceText(const QString &text, int cursor) {
    // setPlainText emits textChanged at once on this thread; the flag makes onTextChanged return
    // instead of checking the widget's own text.
    m_rewriting = true;
    setPlainText(text);
    QTextCursor textCursor = this->textCursor();
    // The clamp keeps a cursor computed before trimming inside the new text.
    textCursor.setPosition(std::clamp(cursor, 0, static_cast<int>(text.size())));
    setTextCursor(textCursor);
    m_rewriting = false;
}

void InTextEdit::takeValue(const Checked &checked) {
    bool changed = false;
    {
        std::lock_guard<std::mutex> lock(m_value_mutex);
        if (m_mode == FloatList) {
            changed = m_float_value != checked.floats;
            m_float_value = checked.floats;
        } else {
            changed = m_int_value != checked.ints;
            m_int_value = checked.ints;
        }
    }
    // Values that did not change, for example after only a delimiter was typed, call nobody.
    if (!changed) {
        return;
    }
    // The callback runs after the lock is released, so it may call getIntValues or getFloatValues;
    // locking the non-recursive std::mutex again on the same thread would be undefined.
    if (m_mode == FloatList) {
        widgets::callSafely(m_float_callback, checked.floats);
    } else {
        widgets::callSafely(m_int_callback, checked.ints);
    }
}

void InTextEdit::takeText(const QString &text) {
    {
        std::lock_guard<std::mutex> lock(m_value_mutex);
        if (m_text_value == text) {
            return;
        }
        m_text_value = text;
    }
    widgets::callSafely(m_text_callback, text);
}

// Walks the items of a decimal or hexadecimal list. The cursor is carried along
// in the coordinates the user sees, so it stays after the character just typed.
// Items count against the maximum only when they leave something in the text: a
// stray delimiter or an item that shrinks away never pushes a byte off the end.
InTextEdit::Checked InTextEdit::liveCheckIntList(const QString &typed, int cursor) const {
    // wide is the length of hexText(m_max). With m_min 0, an in-range hex item longer than that is
    // cut into pieces of that length: if that text has two characters, "0012" becomes "00 12".
    const bool hex = m_mode == HexList;
    const int base = hex ? 16 : 10;
    const int wide = static_cast<int>(widgets::hexText(m_max).size());
    const int delimiterSize = static_cast<int>(m_delimiter.size());
    // Splitting keeps empty items. A trailing delimiter therefore gives an empty last item, while
    // the delimiter keep writes for the item before it stays, so the user can go on typing the
    // next item.
    const QStringList items = typed.split(m_delimiter);
    auto parse = [base](const QString &s) { return widgets::parseInteger(s, base); };

    Checked out;
    QString &result = out.text;
    int &p = out.cursor;
    // p starts at the typed cursor and moves with every character the walk removes and every
    // delimiter it inserts.
    p = cursor;
    int count = 0;
    int start = 0;
    bool done = false;
    for (int i = 0; i < items.size() && !done; ++i) {
        const QString &original = items[i];
        const bool last = i + 1 == items.size();
        const int itemStart = start;
        // keep writes an item and, unless it is the last one, the delimiter that followed it in
        // the typed text.
        auto keep = [&](const QString &kept) {
            result += kept;
            if (!last) {
                result += m_delimiter;
            }
        };
        // limitCursor ends the whole walk: the items after the limit are dropped, and the cursor
        // is pulled back inside what remains.
        auto limitCursor = [&] {
            p = std::min(p, static_cast<int>(result.size()));
            done = true;
        };
        // The count rises before the item is examined, so the item that would exceed m_max_count
        // is dropped together with every item after it.
        if (++count > m_max_count) {
            limitCursor();
            break;
        }
        QString item = original;
        while (!item.isEmpty() && !done) {
            if (!hex && m_min < 0 && item == QLatin1String("-")) {
                keep(item);  // the start of a negative number
                break;
            }
            const auto number = parse(item);
            if (number && inIntRange(*number)) {
                if (hex && m_min == 0) {
                    // Digits typed without blanks fall into items of the maximum's width.
                    while (item.size() > wide && !done) {
                        const QString front = item.left(wide);
                        const auto frontNumber = parse(front);
                        if (!frontNumber) {
                            break;
                        }
                        out.ints.push_back(*frontNumber);
                        result += front + m_delimiter;
                        start += wide;
                        if (p >= start) {
                            p += delimiterSize;
                        }
                        item.remove(0, wide);
                        if (++count > m_max_count) {
                            limitCursor();
                        }
                    }
                    if (done) {
                        break;
                    }
                } else if (!hex) {
                    // digits is the sign's length, 0 or 1. Leading zeros after it are removed
                    // while at least one digit remains, so "007" becomes "7" and "0" stays.
                    const int digits = (item[0] == QLatin1Char('-') || item[0] == QLatin1Char('+'));
                    int zeros = 0;
                    while (digits + zeros < item.size() - 1 &&
                           item[digits + zeros] == QLatin1Char('0')) {
                        ++zeros;
                    }
                    item.remove(digits, zeros);
                    // A cursor past the item start moves back by the removed zeros but never
                    // before the start: a cursor 3 past the start of "007" ends 1 past it, behind
                    // the 7.
                    if (p > start) {
                        p = std::max(start, p - zeros);
                    }
                }
                out.ints.push_back(*parse(item));
                keep(item);
                break;
            }
            // Below a non-negative minimum the digits stay in the text but no value is pushed, for
            // example "1" with a minimum of 10.
            if (number && *number < m_min && m_min >= 0) {
                keep(item);  // more digits may still bring it into the range
                break;
            }
            if (number && last) {
                // Too large (or too far below a negative minimum) at the end of the
                // text: the longest front part that fits becomes an item of its own.
                int frontLength = static_cast<int>(item.size()) - 1;
                for (; frontLength >= 1; --frontLength) {
                    const auto frontNumber = parse(item.left(frontLength));
                    if (frontNumber && inIntRange(*frontNumber)) {
                        break;
                    }
                }
                // When no front part fits, as with a single digit above the maximum, the item
                // stays as typed and gives no value.
                if (frontLength < 1) {
                    result += item;
                    break;
                }
                // For example, with decimal 0 to 255, "12 300" and the cursor at 6: "30" is the
                // longest front part in range, so the text becomes "12 30 0", the cursor 7, and
                // the values 12, 30 and 0.
                out.ints.push_back(*parse(item.left(frontLength)));
                result += item.left(frontLength) + m_delimiter;
                // The inserted delimiter moves the cursor only when the cursor is at or past the
                // split point.
                if (start + frontLength <= p) {
                    p += delimiterSize;
                }
                if (++count > m_max_count) {
                    limitCursor();
                    break;
                }
                const QString rest = item.mid(frontLength);
                result += rest;
                const auto restNumber = parse(rest);
                if (restNumber && inIntRange(*restNumber)) {
                    out.ints.push_back(*restNumber);
                }
                break;
            }
            // Any other item, whether unparseable or out of range before the end, loses characters
            // from its end until it fits or is empty.
            dropLastChar(item, start, p);
        }
        if (item.isEmpty()) {
            --count;
        }
        // start is recomputed from the item as typed, so each item's start is its position in the
        // typed text.
        start = itemStart + static_cast<int>(original.size()) + delimiterSize;
    }
    return out;
}

// Takes the last character off an item that starts at `start`, and keeps
// the cursor behind the same characters it was behind.
void InTextEdit::dropLastChar(QString &item, int start, int &cursor) {
    item.chop(1);
    // For example, an item at 4 reading "123" with the cursor at 7 is chopped to "12", and since 4
    // + 2 <= 7 the cursor moves to 6.
    if (start + item.size() <= cursor) {
        --cursor;
    }
}

int InTextEdit::cutBeyondPrecision(QString &item) const {
    const int point = static_cast<int>(item.indexOf(QLatin1Char('.')));
    // With no limit, no point, or few enough digits after the point, nothing is cut.
    if (m_precision < 0 || point < 0 || item.size() - point - 1 <= m_precision) {
        return 0;
    }
    // For example, precision 2 on "3.14159": the point is at 1, and 7 - (1 + 1 + 2) = 3 characters
    // go, leaving "3.14".
    const int cut = static_cast<int>(item.size()) - (point + 1 + m_precision);
    item.chop(cut);
    return cut;
}

InTextEdit::Checked InTextEdit::liveCheckFloatList(const QString &typed, int cursor) const {
    const int delimiterSize = static_cast<int>(m_delimiter.size());
    const QStringList items = typed.split(m_delimiter);

    Checked out;
    int &p = out.cursor;
    p = cursor;
    int count = 0;
    int start = 0;
    for (int i = 0; i < items.size(); ++i) {
        const QString &original = items[i];
        const bool last = i + 1 == items.size();
        // The count rule matches the integer walk: the item over the limit and every item after it
        // are dropped.
        if (++count > m_max_count) {
            p = std::min(p, static_cast<int>(out.text.size()));
            break;
        }
        QString item = original;
        const int cut = cutBeyondPrecision(item);
        const int kept = static_cast<int>(item.size());
        // A cursor beyond the cut digits moves back by their number, and a cursor inside them goes
        // to the end of what is kept.
        if (p >= start + kept + cut) {
            p -= cut;
        } else if (p > start + kept) {
            p = start + kept;
        }
        while (!item.isEmpty()) {
            // A lone "-" with a negative minimum, and a number below a non-negative minimum, stay
            // in the text without a value, as in the integer walk.
            if (m_fmin < 0 && item == QLatin1String("-")) {
                break;
            }
            const auto number = widgets::parseDecimal(item);
            if (number && inFloatRange(*number)) {
                out.floats.push_back(*number);
                break;
            }
            if (number && *number < m_fmin && m_fmin >= 0) {
                break;
            }
            dropLastChar(item, start, p);
        }
        // An item checked away to nothing adds neither text nor delimiter and does not count.
        if (item.isEmpty()) {
            --count;
        } else {
            out.text += item;
            if (!last) {
                out.text += m_delimiter;
            }
        }
        start += static_cast<int>(original.size()) + delimiterSize;
    }
    return out;
}

InTextEdit::Checked InTextEdit::finishCheckList(const QString &typed) const {
    Checked out;
    QStringList kept;
    // Each item, first cut to the precision in float mode, loses end characters until it is a
    // value in range; emptied items go together with their delimiters.
    for (QString item : typed.split(m_delimiter)) {
        if (m_mode == FloatList) {
            cutBeyondPrecision(item);
        }
        // Partial items are not kept here: with a range of 10 to 255, "5 300 12" becomes "30 12",
        // because "5" is chopped away and "300" becomes "30".
        for (; !item.isEmpty(); item.chop(1)) {
            if (m_mode == FloatList) {
                const auto number = widgets::parseDecimal(item);
                if (number && inFloatRange(*number)) {
                    out.floats.push_back(*number);
                    break;
                }
            } else {
                const auto number = widgets::parseInteger(item, m_mode == HexList ? 16 : 10);
                if (number && inIntRange(*number)) {
                    out.ints.push_back(*number);
                    break;
                }
            }
        }
        if (!item.isEmpty()) {
            kept << item;
        }
    }
    out.text = kept.join(m_delimiter);
    return out;
}

QString InTextEdit::cutTextToMax(const QString &text, int &cursor) const {
    // Callers run this only when the text is longer than m_max, so surplus is positive.
    const int surplus = static_cast<int>(text.size() - m_max);
    cursor = std::clamp(cursor, 0, static_cast<int>(text.size()));
    // The surplus is taken from just before the cursor, where the new characters were typed: m_max
    // 5 and "abcdefg" with the cursor at 7 give "abcde" and cursor 5.
    if (surplus <= cursor) {
        cursor -= surplus;
        return text.left(cursor) + text.mid(cursor + surplus);
    }
    // When fewer characters than the surplus lie before the cursor, m_max characters from the
    // cursor on are kept: "abcdefgh" with the cursor at 1 gives "bcdef" and cursor 0.
    const QString cut = text.mid(cursor).left(static_cast<int>(m_max));
    cursor = 0;
    return cut;
}

void InTextEdit::onTextChanged() {
    // Text written by replaceText is not checked again.
    if (m_rewriting) {
        return;
    }
    const QString typed = toPlainText();
    const int cursor = textCursor().position();
    if (m_mode == TextMode) {
        // m_cursor keeps the last cursor for the cut in focusOutEvent.
        m_cursor = cursor;
        if (typed.size() > m_max) {
            int newCursor = cursor;
            const QString cut = cutTextToMax(typed, newCursor);
            m_cursor = newCursor;
            replaceText(cut, newCursor);
            takeText(cut);
        } else if (typed.size() >= m_min) {
            takeText(typed);
        }
        return;
    }
    const Checked checked =
        m_mode == FloatList ? liveCheckFloatList(typed, cursor) : liveCheckIntList(typed, cursor);
    m_cursor = checked.cursor;
    // The value is taken, and the owner called, before the tidied text is put back.
    takeValue(checked);
    if (checked.text != typed) {
        replaceText(checked.text, checked.cursor);
    }
}

void InTextEdit::focusOutEvent(QFocusEvent *event) {
    const QString shown = toPlainText();
    if (m_mode == TextMode) {
        if (shown.size() > m_max) {
            int cursor = m_cursor;
            const QString cut = cutTextToMax(shown, cursor);
            replaceText(cut, textCursor().position());
            takeText(cut);
        } else if (m_min > 0 && shown.size() < m_min) {
            QString restored = getText();
            if (restored.size() < m_min) {
                restored += QString(static_cast<int>(m_min - restored.size()), QLatin1Char(' '));
            }
            replaceText(restored, textCursor().position());
            takeText(restored);
        }
    } else {
        // Leaving the field applies finishCheckList, which keeps no partial items such as a lone
        // sign.
        const Checked checked = finishCheckList(shown);
        takeValue(checked);
        if (checked.text != shown) {
            replaceText(checked.text, textCursor().position());
        }
    }
    QTextEdit::focusOutEvent(event);
}
