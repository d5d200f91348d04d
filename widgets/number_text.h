// Strict reading and writing of the numbers typed into the value-entry widgets.
// Unlike QString::toLongLong these accept no blanks and no base prefixes unless
// asked to, so a field can tell "a number" from "not a number" exactly.
#pragma once

#include <QString>

#include <optional>

namespace widgets {

// An optional sign, then (with allowHexPrefix) an optional 0x/0X, then one or
// more digits of `base` (10 or 16, either case). Values beyond about 10^18
// saturate instead of overflowing, which keeps their comparison with a range right.
std::optional<long long> parseInteger(const QString &text, int base, bool allowHexPrefix = false);

// An optional sign and decimal digits with at most one point; at least one digit.
std::optional<double> parseDecimal(const QString &text);

// Decimal text right-aligned with blanks in `width` characters when width >= 0.
QString decimalText(long long value, int width = -1);

// Upper-case hexadecimal without prefix, zero-filled to `digits` when digits > 0.
QString hexText(long long value, int digits = -1);

// `precision` decimals (six when negative), then trailing zeros and a trailing
// point removed.
QString floatText(double value, int precision);

}  // namespace widgets
