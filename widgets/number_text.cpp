/*
 * Strict conversion between numbers and the text of the value fields. The parsers check the
 * characters themselves and return nothing on any stray character, and the writers give decimal,
 * upper-case hexadecimal and trimmed fixed-point text.
 */
#include "number_text.h"

namespace widgets {
namespace {

// The value 10^18, where parseInteger stops growing; it lies below the largest long long, so no
// multiplication can overflow.
constexpr long long kSaturation = 1000000000000000000LL;

// Letters map to 10 and up, so base 10 rejects them and base 16 rejects g to z. Any other
// character gives 99, above every base in use.
int digitValue(QChar ch) {
    const ushort u = ch.unicode();
    if (u >= '0' && u <= '9') {
        return u - '0';
    }
    if (u >= 'a' && u <= 'z') {
        return u - 'a' + 10;
    }
    if (u >= 'A' && u <= 'Z') {
        return u - 'A' + 10;
    }
    return 99;
}

}  // namespace

std::optional<long long> parseInteger(const QString &text, int base, bool allowHexPrefix) {
    int i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    if (allowHexPrefix && i + 1 < text.size() && text[i] == QLatin1Char('0') &&
        (text[i + 1] == QLatin1Char('x') || text[i + 1] == QLatin1Char('X'))) {
        i += 2;
    }
    // A lone sign or a lone "0x" has no digits and is not a number.
    if (i >= text.size()) {
        return std::nullopt;
    }
    long long value = 0;
    for (; i < text.size(); ++i) {
        const int digit = digitValue(text[i]);
        if (digit >= base) {
            return std::nullopt;
        }
        // Once the value reaches 10^18 / base, it is pinned at 10^18; in base 10 any value from
        // 10^17 on becomes 10^18 on the next digit, and a negative sign then gives -10^18.
        value = value >= kSaturation / base ? kSaturation : value * base + digit;
    }
    return negative ? -value : value;
}

std::optional<double> parseDecimal(const QString &text) {
    int i = 0;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        ++i;
    }
    bool digit = false;
    bool point = false;
    for (; i < text.size(); ++i) {
        const QChar ch = text[i];
        if (ch.unicode() >= '0' && ch.unicode() <= '9') {
            digit = true;
        } else if (ch == QLatin1Char('.') && !point) {
            point = true;
        } else {
            return std::nullopt;
        }
    }
    if (!digit) {
        return std::nullopt;
    }
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

QString decimalText(long long value, int width) {
    return width >= 0 ? QStringLiteral("%1").arg(value, width, 10, QLatin1Char(' '))
                      : QString::number(value);
}

QString hexText(long long value, int digits) {
    // Bytes are never negative; a negative number keeps its sign in front of the
    // digits rather than showing a two's-complement pattern.
    const unsigned long long magnitude =
        value < 0 ? 0ULL - static_cast<unsigned long long>(value) : value;
    QString text = QString::number(magnitude, 16).toUpper();
    if (digits > 0 && text.size() < digits) {
        text = QString(digits - text.size(), QLatin1Char('0')) + text;
    }
    return value < 0 ? QLatin1Char('-') + text : text;
}

QString floatText(double value, int precision) {
    QString text = QString::number(value, 'f', precision < 0 ? 6 : precision);
    // Only text with a point loses trailing zeros, so "100" at precision 0 keeps them; 1.500 gives
    // "1.5" and 2.000 gives "2".
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0'))) {
            text.chop(1);
        }
        if (text.endsWith(QLatin1Char('.'))) {
            text.chop(1);
        }
    }
    return text;
}

}  // namespace widgets
