/*
 * Puts text on the Windows clipboard as CF_TEXT in GBK, converted from the QString through UTF-8.
 * Text the code page cannot hold leaves the clipboard emptied.
 */
#include "platform/qt/clipboard.h"

#include "platform/text_encoding.h"

#include <windows.h>

#include <cstring>

namespace platform {

void copyTextToClipboard(const QString &text) {
    // Older receivers read CF_TEXT in the Chinese code page 936.
    if (!OpenClipboard(nullptr)) {
        return;
    }
    // Emptying the clipboard makes this process its owner before data is set.
    EmptyClipboard();
    auto gbk = encodeUtf8As(text.toUtf8().toStdString(), ChineseCodePage::Gbk);
    if (gbk) {
        HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, gbk->size() + 1);
        if (mem != nullptr) {
            void *p = GlobalLock(mem);
            std::memcpy(p, gbk->c_str(), gbk->size() + 1);
            GlobalUnlock(mem);
            // On success the system owns the memory, so only a refused block is freed here.
            if (SetClipboardData(CF_TEXT, mem) == nullptr) {
                GlobalFree(mem);
            }
        }
    }
    CloseClipboard();
}

}  // namespace platform
