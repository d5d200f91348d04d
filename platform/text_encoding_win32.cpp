#include "platform/text_encoding.h"

#include <windows.h>

namespace platform {

namespace {

// GB2312 is taken as the GBK code page (936) held to GB2312's own byte
// ranges (EUC-CN): Windows' GB2312 code page 20936 is an optional part that
// not every installation (nor Wine) has.
constexpr UINT kGbk = 936;

// ASCII, or a pair whose first byte is in a row GB2312 fills (symbols 0xA1
// to 0xA9, characters 0xB0 to 0xF7) and whose second is 0xA1 to 0xFE.
bool withinGb2312(const std::string &bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80)
            continue;
        if (!((lead >= 0xA1 && lead <= 0xA9) || (lead >= 0xB0 && lead <= 0xF7)))
            return false;
        if (++i == bytes.size())
            return false;
        const auto trail = static_cast<unsigned char>(bytes[i]);
        if (trail < 0xA1 || trail > 0xFE)
            return false;
    }
    return true;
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
    auto out = fromWide(*w, kGbk);
    if (out && page == ChineseCodePage::Gb2312 && !withinGb2312(*out)) {
        return std::nullopt;
    }
    return out;
}

std::optional<std::string> decodeToUtf8(const std::string &bytes, ChineseCodePage page) {
    if (page == ChineseCodePage::Gb2312 && !withinGb2312(bytes)) {
        return std::nullopt;
    }
    auto w = toWide(bytes, kGbk);
    if (!w) {
        return std::nullopt;
    }
    return fromWide(*w, CP_UTF8);
}

}  // namespace platform
