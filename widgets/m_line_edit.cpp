/*
 * Keeps a line field's content valid as the user types, in text mode (length range) or decimal or
 * hexadecimal number mode (value range). Each user edit goes through onTextEdited, which asks
 * judge for a verdict and trims the candidate until it is accepted, unfinished or empty; accepted
 * values are stored under a mutex and passed to the owner's callback only when they change. Enter
 * and focus loss run finishEditing, which clamps, restores or tidies the shown text and reports
 * the final value. The set* methods may run on any thread: they store the value at once and route
 * the text through a signal to the window thread.
 */
#include "m_line_edit.h"

#include <QKeyEvent>

#include "number_text.h"
#include "widget_support.h"

MyQLineEdit::MyQLineEdit(QWidget *parent, QLineEdit *designer, QLayout *layout)
    : QLineEdit(parent) {
    // The designer widget's look is copied only when the layout can take the new field in its
    // place; otherwise only the default field font is set.
    if (designer != nullptr && widgets::isPlaceableLayout(layout)) {
        setObjectName(designer->objectName());
        setSizePolicy(designer->sizePolicy());
        setMinimumSize(designer->minimumSize());
        setMaximumSize(designer->maximumSize());
        setStyleSheet(designer->styleSheet());
        setReadOnly(designer->isReadOnly());
        setFont(designer->font());
        setAlignment(designer->alignment());
        setMaxLength(designer->maxLength());
        widgets::takePlace(this, designer, layout);
    } else {
        setFont(widgets::defaultFieldFont());
    }
    // textEdited fires for the user's changes only, never for setText, so the
    // field's own rewrites never run the live check again.
    connect(this, &QLineEdit::textEdited, this, &MyQLineEdit::onTextEdited);
    connect(this, &MyQLineEdit::ownTextRequested, this, &MyQLineEdit::showOwnText,
            Qt::AutoConnection);
}

// Rejects unknown modes, an empty range and negative hexadecimal bounds without changing anything.
// The value is reset to min without calling any callback.
bool MyQLineEdit::setEditMode(int mode, long long min, long long max, NumberCallback changed,
                              NumberCallback finished) {
    if ((mode != DecimalMode && mode != HexMode) || max < min || (mode == HexMode && min < 0)) {
        return false;
    }
    m_mode = mode;
    m_min = min;
    m_max = max;
    m_number_changed = std::move(changed);
    m_number_finished = std::move(finished);
    m_text_changed = nullptr;
    // The lock covers only the value, which other threads read and write; modes, bounds and
    // callbacks are set from the owner's thread.
    std::lock_guard<std::mutex> lock(m_value_mutex);
    m_value = QVariant::fromValue<qlonglong>(min);
    return true;
}

bool MyQLineEdit::setEditMode(int mode, int minLength, int maxLength, TextCallback changed) {
    if (mode != TextMode || minLength <= 0 || maxLength <= 0) {
        return false;
    }
    m_mode = mode;
    m_min = minLength;
    m_max = maxLength;
    m_text_changed = std::move(changed);
    m_number_changed = nullptr;
    m_number_finished = nullptr;
    std::lock_guard<std::mutex> lock(m_value_mutex);
    m_value = QString();
    return true;
}

void MyQLineEdit::setString(const QString &text) {
    {
        std::lock_guard<std::mutex> lock(m_value_mutex);
        m_value = text;
    }
    emit ownTextRequested(text);
}

void MyQLineEdit::setDecValue(long long value, int width) {
    {
        std::lock_guard<std::mutex> lock(m_value_mutex);
        m_value = QVariant::fromValue<qlonglong>(value);
    }
    emit ownTextRequested(widgets::decimalText(value, width));
}

void MyQLineEdit::setHexValue(long long value, int digits) {
    {
        std::lock_guard<std::mutex> lock(m_value_mutex);
        m_value = QVariant::fromValue<qlonglong>(value);
    }
    emit ownTextRequested(widgets::hexText(value, digits));
}

QVariant MyQLineEdit::getValue() const {
    std::lock_guard<std::mutex> lock(m_value_mutex);
    return m_value;
}

void MyQLineEdit::showOwnText(const QString &text) {
    setText(text);
}

QString MyQLineEdit::numberText(long long value) const {
    return m_mode == HexMode ? widgets::hexText(value) : widgets::decimalText(value);
}

// Returns true only when the value differs from the stored one, so callbacks fire once per real
// change.
bool MyQLineEdit::acceptValue(const QVariant &value) {
    std::lock_guard<std::mutex> lock(m_value_mutex);
    if (m_value == value) {
        return false;
    }
    m_value = value;
    return true;
}

// Reject means no longer text can make the candidate valid; Unfinished means it is not valid yet
// but more typing may make it so. In decimal mode an accepted candidate also loses its leading
// zeros, with the cursor moved back to match.
MyQLineEdit::Verdict MyQLineEdit::judge(QString &candidate, int &cursor, QVariant &accepted) const {
    if (m_mode == TextMode) {
        if (candidate.size() > m_max) {
            return Verdict::Reject;
        }
        if (candidate.size() < m_min) {
            return Verdict::Unfinished;
        }
        accepted = candidate;
        return Verdict::Accept;
    }
    const auto number =
        widgets::parseInteger(candidate, m_mode == HexMode ? 16 : 10, m_mode == HexMode);
    if (!number || *number > m_max) {
        return Verdict::Reject;
    }
    if (*number < m_min) {
        // A negative range cannot be reached by typing more digits, a positive
        // one can (1 on the way to 12 when the range starts at 10).
        return (m_mode == HexMode || m_min > 0) ? Verdict::Unfinished : Verdict::Reject;
    }
    if (m_mode == DecimalMode) {
        const int digitsStart =
            (candidate.startsWith(QLatin1Char('-')) || candidate.startsWith(QLatin1Char('+'))) ? 1
                                                                                               : 0;
        int zeros = 0;
        // Stops before the last character, so "0" stays "0" and "-00" becomes "-0". Example: "007"
        // with the cursor at 3 becomes "7" with the cursor at 1.
        while (digitsStart + zeros < candidate.size() - 1 &&
               candidate[digitsStart + zeros] == QLatin1Char('0')) {
            ++zeros;
        }
        candidate.remove(digitsStart, zeros);
        cursor = std::max(0, cursor - zeros);
    }
    accepted = QVariant::fromValue<qlonglong>(*number);
    return Verdict::Accept;
}

void MyQLineEdit::onTextEdited(const QString &typed) {
    if (typed.isEmpty()) {
        return;
    }
    const int typedCursor = cursorPosition();
    QString candidate = typed;
    int cursor = typedCursor;
    // Rewrites the field only when trimming changed the text. When the cursor ended up at 0 after
    // typing further in, it is put at the end instead.
    auto showCandidate = [&] {
        if (candidate != typed) {
            setText(candidate);
            setCursorPosition(cursor == 0 && typedCursor > 1 ? candidate.size() : cursor);
        }
    };
    while (!candidate.isEmpty()) {
        if (m_mode == DecimalMode && m_min < 0 && candidate == QLatin1String("-")) {
            // A lone minus sign is the start of a negative number; until the digits
            // come it stands for 0.
            if (acceptValue(QVariant::fromValue<qlonglong>(0))) {
                widgets::callSafely(m_number_changed, 0LL);
            }
            showCandidate();
            return;
        }
        QVariant accepted;
        switch (judge(candidate, cursor, accepted)) {
            case Verdict::Accept:
                showCandidate();
                if (acceptValue(accepted)) {
                    if (m_mode == TextMode) {
                        widgets::callSafely(m_text_changed, accepted.toString());
                    } else {
                        widgets::callSafely(m_number_changed, accepted.toLongLong());
                    }
                }
                return;
            case Verdict::Unfinished:
                showCandidate();
                return;
            case Verdict::Reject:
                // Drops the character left of the cursor and tries again. Example, decimal range 0
                // to 255: "256" with the cursor at 3 loses the 6 and "25" is accepted. With the
                // cursor at 0, only the first character is kept.
                if (cursor > 0) {
                    candidate.remove(cursor - 1, 1);
                    --cursor;
                } else if (candidate.size() > 1) {
                    candidate.truncate(1);
                } else {
                    // Cutting a rejected single character to its first character
                    // would change nothing; it goes.
                    candidate.clear();
                }
                break;
        }
    }
    // Every character was rejected: the field is emptied and the stored value stays as it was.
    if (candidate != typed) {
        setText(QString());
    }
}

// A finished callback, when set, is called even if the value did not change; otherwise the changed
// callback fires only on a real change.
void MyQLineEdit::report(const QVariant &value) {
    const bool changed = acceptValue(value);
    if (m_mode == TextMode) {
        if (changed) {
            widgets::callSafely(m_text_changed, value.toString());
        }
    } else if (m_number_finished) {
        widgets::callSafely(m_number_finished, value.toLongLong());
    } else if (changed) {
        widgets::callSafely(m_number_changed, value.toLongLong());
    }
}

void MyQLineEdit::finishEditing() {
    const QString shown = text();
    if (m_mode == TextMode) {
        // Too short a text is replaced by the last accepted value, padded with blanks to the
        // minimum length.
        if (shown.size() < m_min) {
            QString restored = getValue().toString();
            if (restored.size() < m_min) {
                restored += QString(m_min - restored.size(), QLatin1Char(' '));
            }
            setText(restored);
            report(restored);
        } else if (shown.size() > m_max) {
            const QString cut = shown.left(static_cast<int>(m_max));
            setText(cut);
            report(cut);
        }
        return;
    }
    const auto number =
        widgets::parseInteger(shown, m_mode == HexMode ? 16 : 10, m_mode == HexMode);
    // Text that is not a number shows the last accepted value again and reports nothing.
    if (!number) {
        setText(numberText(getNumber()));
        return;
    }
    if (*number < m_min || *number > m_max) {
        // Clamps to the nearer bound: with range 10 to 255, "300" becomes 255 and "3" becomes 10.
        const long long nearer = *number < m_min ? m_min : m_max;
        setText(numberText(nearer));
        report(QVariant::fromValue<qlonglong>(nearer));
        return;
    }
    if (m_mode == DecimalMode) {
        QString tidy = shown;
        int unusedCursor = 0;
        QVariant unused;
        // Only the leading-zero tidying of judge is wanted here; its verdict is ignored because
        // the range was already checked.
        judge(tidy, unusedCursor, unused);
        if (tidy != shown) {
            setText(tidy);
        }
    }
    report(QVariant::fromValue<qlonglong>(*number));
}

void MyQLineEdit::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        finishEditing();
    }
    QLineEdit::keyPressEvent(event);
}

void MyQLineEdit::focusOutEvent(QFocusEvent *event) {
    finishEditing();
    QLineEdit::focusOutEvent(event);
}
