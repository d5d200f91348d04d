#include "platform/text_encoding.h"

#include <windows.h>

namespace platform {

namespace {

UINT codePage(ChineseCodePage page) {
    return page == ChineseCodePage::Gb2312 ? 20936 : 936;
}

std::optional<std::wstring> toWide(const std::string &s, UINT cp) {
    if (s.empty()) {
        return std::wstring();
    }
    int n = MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, s.data(), static_cast<int>(s.size()),
                                nullptr, 0);
    if (n <= 0) {
        return std::nullopt;
    }
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, s.data(), static_cast<int>(s.size()), w.data(),
                        n);
    return w;
}

std::optional<std::string> fromWide(const std::wstring &w, UINT cp) {
    if (w.empty()) {
        return std::string();
    }
    BOOL used_default = FALSE;
    BOOL *check = cp == CP_UTF8 ? nullptr : &used_default;
    DWORD flags = cp == CP_UTF8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    int n = WideCharToMultiByte(cp, flags, w.data(), static_cast<int>(w.size()), nullptr, 0,
                                nullptr, check);
    if (n <= 0 || used_default) {
        return std::nullopt;
    }
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(cp, flags, w.data(), static_cast<int>(w.size()), out.data(), n, nullptr,
                        nullptr);
    return out;
}

}  // namespace

std::optional<std::string> encodeUtf8As(const std::string &utf8, ChineseCodePage page) {
    auto w = toWide(utf8, CP_UTF8);
    if (!w) {
        return std::nullopt;
    }
    return fromWide(*w, codePage(page));
}

std::optional<std::string> decodeToUtf8(const std::string &bytes, ChineseCodePage page) {
    auto w = toWide(bytes, codePage(page));
    if (!w) {
        return std::nullopt;
    }
    return fromWide(*w, CP_UTF8);
}

}  // namespace platform
