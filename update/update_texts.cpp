/*
 * Reads and sanitizes update texts with the standard library only. parseReply scans the key=value
 * lines of a reply. fileNameOfUrl keeps a download address's last segment only when it is one
 * plain entry. safeMemberName rewrites package member paths into relative ones. Nothing here
 * touches files or the network.
 */
#include "update/update_texts.h"

#include <algorithm>
#include <sstream>

namespace update_texts {

namespace {

std::string trim(const std::string &s) {
    // Uses the same whitespace set as isspace in the C locale; an all-blank string gives empty.
    const auto first = s.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string::npos) {
        return {};
    }
    const auto last = s.find_last_not_of(" \t\r\n\f\v");
    return s.substr(first, last - first + 1);
}

bool startsWithDrive(const std::string &s) {
    return s.size() >= 2 && s[1] == ':' &&
           ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z'));
}

}  // namespace

bool parseReply(const std::string &body, int64_t &version, std::string &url) {
    std::istringstream lines(body);
    std::string line;
    std::string version_text;
    bool have_version = false;
    bool have_url = false;
    while (std::getline(lines, line)) {
        line = trim(line);
        const auto eq = line.find('=');
        // Lines without '=', or with nothing before it, carry no key. A later line with the same
        // key overwrites an earlier one.
        if (eq == std::string::npos || eq == 0) {
            continue;
        }
        const std::string key = trim(line.substr(0, eq));
        const std::string value = trim(line.substr(eq + 1));
        if (key == "version") {
            version_text = value;
            have_version = true;
        } else if (key == "fileurl") {
            url = value;
            have_url = true;
        }
    }
    // Allowing at most 18 characters keeps the value within int64_t, so stoll cannot throw out of
    // range.
    if (!have_version || version_text.empty() || version_text.size() > 18) {
        return false;
    }
    // A sign is accepted here, but a negative result is refused below; "+7" yields 7, and "-"
    // alone fails.
    size_t start = (version_text[0] == '-' || version_text[0] == '+') ? 1 : 0;
    if (start == version_text.size() ||
        !std::all_of(version_text.begin() + static_cast<long>(start), version_text.end(),
                     [](char c) { return c >= '0' && c <= '9'; })) {
        return false;
    }
    version = std::stoll(version_text);
    return version >= 0 && have_url && !url.empty();
}

std::string fileNameOfUrl(const std::string &url) {
    const auto slash = url.find_last_of('/');
    const std::string name = slash == std::string::npos ? url : url.substr(slash + 1);
    // The other system's separators and drive letters count too: the name
    // must stay one plain entry of the target folder.
    if (name.empty() || name == "." || name == ".." ||
        name.find_first_of("\\:\0", 0, 3) != std::string::npos) {
        return {};
    }
    return name;
}

std::string safeMemberName(const std::string &name) {
    std::string s = name;
    for (char &c : s) {
        if (c == '\\') {
            c = '/';
        }
    }
    std::string out;
    size_t pos = 0;
    // The test is <= so the part after the last separator is also read; pos = next + 1 then passes
    // the end and stops the loop.
    while (pos <= s.size()) {
        size_t next = s.find('/', pos);
        if (next == std::string::npos) {
            next = s.size();
        }
        std::string part = s.substr(pos, next - pos);
        // A drive letter counts wherever the name would begin: behind
        // separators, "." or ".." parts and other drive letters too ("/C:x",
        // "../C:x", "C:D:x"); on Windows it would root the member on that drive.
        while (out.empty() && startsWithDrive(part)) {
            part.erase(0, 2);
        }
        // Trace of "..\C:\a\.\b": it becomes "../C:/a/./b"; "..", the emptied "C:" and "." are
        // dropped, leaving "a/b".
        if (!part.empty() && part != "." && part != "..") {
            if (!out.empty()) {
                out += '/';
            }
            out += part;
        }
        pos = next + 1;
    }
    return out;
}

}  // namespace update_texts
