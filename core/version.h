// The version record: product name, settings file name, version number and
// its text form, update query address and build time.
#pragma once

#include <QString>

#include <cstdint>

class Version {
public:
    Version();

    // A.B.CCC, or A.B.CCC.DDD when D > 0, for V = A*10^7 + B*10^6 + C*10^3 + D.
    // A negative number means this record's own version.
    QString calcVersionStr(int64_t version_number = -1) const;

    const QString name;
    const QString config_file_name;
    const int64_t version;
    const QString tool_name;
    const QString update_http_url;
    const QString tool_build_time;
};
