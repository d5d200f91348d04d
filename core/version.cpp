/*
 * Builds the program's fixed version record and turns packed version numbers into dotted text. The
 * constructor fills every const field once, and calcVersionStr formats either a given number or
 * the record's own.
 */
#include "core/version.h"

#ifndef QV_UPDATE_HOST
// An override must be a string literal, since it is pasted between the literals of the update
// address.
#define QV_UPDATE_HOST "update.korvane.com"
#endif

namespace {

constexpr int64_t kOwnVersion = 7000;

QString versionText(int64_t v) {
    const int64_t a = (v / 10000000) % 10;
    const int64_t b = (v / 1000000) % 10;
    const int64_t c = (v / 1000) % 1000;
    const int64_t d = v % 1000;
    QString text = QStringLiteral("%1.%2.%3").arg(a).arg(b).arg(c, 3, 10, QLatin1Char('0'));
    if (d > 0) {
        text += QStringLiteral(".%1").arg(d, 3, 10, QLatin1Char('0'));
    }
    return text;
}

}  // namespace

Version::Version()
    : name(QStringLiteral("Quorvix")),
      config_file_name(QStringLiteral("Quorvix.temp")),
      version(kOwnVersion),
      tool_name(QStringLiteral("Quorvix V") + versionText(kOwnVersion)),
      update_http_url(QStringLiteral("http://" QV_UPDATE_HOST
                                     ":8383/software/version.php?api=1&name=Quorvix&ini=1")),
      tool_build_time(QStringLiteral("2024-08-09 17:40:05")) {}

QString Version::calcVersionStr(int64_t version_number) const {
    return versionText(version_number < 0 ? version : version_number);
}
