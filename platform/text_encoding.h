// Conversion between UTF-8 and the Chinese code pages the device tools meet:
// GB2312 (the exported test tool's title field) and GBK (code page 936).
// The one helper for these encodings everywhere in the code base.
#pragma once

#include <optional>
#include <string>

namespace platform {

enum class ChineseCodePage { Gb2312, Gbk };

// Nothing when the text holds a character the code page lacks, or is not
// valid UTF-8; never a silently replaced character.
std::optional<std::string> encodeUtf8As(const std::string &utf8, ChineseCodePage page);

// Nothing when the bytes are not valid in the code page.
std::optional<std::string> decodeToUtf8(const std::string &bytes, ChineseCodePage page);

}  // namespace platform
