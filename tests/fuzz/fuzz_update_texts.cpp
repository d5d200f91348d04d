// What the update server hands over: the query reply, the file name taken
// from the package address and the member names inside the package. The
// first input byte picks the reader. Beyond not crashing: a file name and a
// cleaned member name can never reach outside the folder they are put in,
// and cleaning a cleaned name changes nothing.
#include "update/update_texts.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

[[noreturn]] void fail(const char *what, const std::string &in, const std::string &out) {
    std::fprintf(stderr, "%s: \"%s\" -> \"%s\"\n", what, in.c_str(), out.c_str());
    std::abort();
}

bool isDotPart(const std::string &part) {
    return part == "." || part == "..";
}

bool startsWithDrive(const std::string &s) {
    return s.size() >= 2 && s[1] == ':' &&
           ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z'));
}

void checkReply(const std::string &body) {
    int64_t version = -1;
    std::string url;
    if (!update_texts::parseReply(body, version, url)) {
        return;
    }
    if (version < 0 || url.empty() || url.find('\n') != std::string::npos) {
        fail("reply taken with a bad version or address", body, url);
    }
}

void checkFileName(const std::string &url) {
    const std::string name = update_texts::fileNameOfUrl(url);
    if (name.empty()) {
        return;
    }
    if (isDotPart(name) || name.find_first_of(std::string("/\\:\0", 4)) != std::string::npos) {
        fail("file name that is not one plain entry", url, name);
    }
}

void checkMemberName(const std::string &raw) {
    const std::string name = update_texts::safeMemberName(raw);
    if (name.empty()) {
        return;
    }
    if (name.front() == '/' || name.back() == '/' || name.find('\\') != std::string::npos ||
        startsWithDrive(name)) {
        fail("member name that is absolute or names a drive", raw, name);
    }
    size_t pos = 0;
    while (pos <= name.size()) {
        const size_t next = std::min(name.find('/', pos), name.size());
        const std::string part = name.substr(pos, next - pos);
        if (part.empty() || isDotPart(part)) {
            fail("member name with an empty, \".\" or \"..\" part", raw, name);
        }
        pos = next + 1;
    }
    if (update_texts::safeMemberName(name) != name) {
        fail("cleaning a cleaned member name changed it", raw, name);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) {
        return 0;
    }
    const std::string text(reinterpret_cast<const char *>(data) + 1, size - 1);
    switch (data[0] % 3) {
        case 0:
            checkReply(text);
            break;
        case 1:
            checkFileName(text);
            break;
        default:
            checkMemberName(text);
            break;
    }
    return 0;
}
