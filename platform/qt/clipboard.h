// Putting plain text on the system clipboard (window thread only).
#pragma once

#include <QString>

namespace platform {

void copyTextToClipboard(const QString &text);

}  // namespace platform
