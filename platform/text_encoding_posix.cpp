/*
 * Converts between UTF-8 and GB2312 or GBK through iconv, opening one conversion descriptor per
 * call. The output starts with room for twice the input plus 16 bytes and doubles whenever iconv
 * runs out of room. An invalid, unencodable or cut-off sequence gives no result.
 */
#include "platform/text_encoding.h"

#include <errno.h>
#include <iconv.h>

namespace platform {

namespace {

const char *iconvName(ChineseCodePage page) {
    return page == ChineseCodePage::Gb2312 ? "GB2312" : "GBK";
}

std::optional<std::string> convert(const std::string &in, const char *to, const char *from) {
    iconv_t cd = ::iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return std::nullopt;
    }
    std::string out;
    // For example, 10 input bytes start with 36 bytes of room.
    out.resize(in.size() * 2 + 16);
    char *src = const_cast<char *>(in.data());
    size_t src_left = in.size();
    size_t used = 0;
    bool ok = true;
    while (src_left > 0) {
        char *dst = out.data() + used;
        size_t dst_left = out.size() - used;
        size_t r = ::iconv(cd, &src, &src_left, &dst, &dst_left);
        // used is recomputed from the room iconv left, so output written before E2BIG is kept
        // across the resize.
        used = out.size() - dst_left;
        if (r == static_cast<size_t>(-1)) {
            if (errno == E2BIG) {
                // Resizing may move the buffer, so dst is rebuilt from used at the top of the
                // loop.
                out.resize(out.size() * 2);
                continue;
            }
            ok = false;  // EILSEQ or EINVAL: unencodable or cut input
            break;
        }
    }
    ::iconv_close(cd);
    if (!ok) {
        return std::nullopt;
    }
    // Trims the spare room down to the bytes actually written.
    out.resize(used);
    return out;
}

}  // namespace

std::optional<std::string> encodeUtf8As(const std::string &utf8, ChineseCodePage page) {
    return convert(utf8, iconvName(page), "UTF-8");
}

std::optional<std::string> decodeToUtf8(const std::string &bytes, ChineseCodePage page) {
    return convert(bytes, "UTF-8", iconvName(page));
}

}  // namespace platform
