/*
 * Unpacks a zip package into the folder that holds it, in two passes. The first pass reads every
 * member's stats. It refuses the whole package if a stat is missing, a member is a symbolic link
 * or exceeds the member size limit, or the kept members together exceed the free space. Members
 * whose cleaned name is empty are skipped. The second pass creates folders, checks that no path
 * part below the root is a link, and writes each file through extractFile. Any failure returns the
 * result at once, and ok is set only after every member is done.
 */
#include "update/package_unzip.h"

#include "platform/program_trust.h"
#include "update/update_texts.h"

#include <zip.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Unix file type bits in the upper half of a member's external attributes.
constexpr uint32_t kTypeMask = 0170000;
constexpr uint32_t kSymlink = 0120000;

struct Member {
    zip_uint64_t index = 0;
    std::string name;
    bool is_dir = false;
    uint64_t size = 0;
};

// Unix modes sit in the upper 16 bits. A link with mode 0120777 is stored as 0120777 << 16, and
// shifting back and masking the type bits gives 0120000. Attributes that can't be read count as a
// link, so the member is refused.
bool isSymlinkMember(zip_t *za, zip_uint64_t i) {
    zip_uint8_t os = 0;
    zip_uint32_t attr = 0;
    if (zip_file_get_external_attributes(za, i, 0, &os, &attr) != 0) {
        return true;
    }
    return os == ZIP_OPSYS_UNIX && ((attr >> 16) & kTypeMask) == kSymlink;
}

// True when no part of the path below the root is a symbolic link, so
// writing there cannot be led out of the root.
bool noLinkBelow(const fs::path &root, const fs::path &rel) {
    fs::path at = root;
    std::error_code ec;
    for (const auto &part : rel) {
        at /= part;
        if (fs::is_symlink(fs::symlink_status(at, ec))) {
            return false;
        }
    }
    return true;
}

// Removing the target first means an existing link at that path is deleted, not followed, when the
// stream opens it.
bool extractFile(zip_t *za, const Member &m, const fs::path &target) {
    std::unique_ptr<zip_file_t, decltype(&zip_fclose)> zf(zip_fopen_index(za, m.index, 0),
                                                          &zip_fclose);
    if (!zf) {
        return false;
    }
    std::error_code ec;
    fs::remove(target, ec);
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    if (!out) {
        return false;
    }
    std::vector<char> buf(64 * 1024);
    uint64_t written = 0;
    for (;;) {
        const zip_int64_t n = zip_fread(zf.get(), buf.data(), buf.size());
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            break;
        }
        // For example, a member declared as 100 bytes that inflates to 150 fails on the first
        // read, before any byte is written.
        written += static_cast<uint64_t>(n);
        // A member that inflates past its declared size is not ours.
        if (written > m.size) {
            return false;
        }
        out.write(buf.data(), n);
        if (!out) {
            return false;
        }
    }
    // A short member fails too: the byte count must equal the declared size and the flush must
    // succeed.
    return written == m.size && static_cast<bool>(out.flush());
}

}  // namespace

UnpackResult unzipPackage(const std::string &package_path, const UnpackLimits &limits) {
    UnpackResult result;
    int err = 0;
    std::unique_ptr<zip_t, decltype(&zip_discard)> za(
        zip_open(package_path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &err), &zip_discard);
    if (!za) {
        return result;
    }
    // Members are placed relative to the package's own folder, made absolute so the relative
    // package paths resolve the same way.
    const fs::path root = fs::absolute(fs::path(package_path)).parent_path();

    // Every member is judged before the first byte is written, so a refused
    // package leaves the folder as it was.
    std::vector<Member> members;
    uint64_t total = 0;
    const zip_int64_t count = zip_get_num_entries(za.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(za.get(), static_cast<zip_uint64_t>(i), 0, &st) != 0 ||
            (st.valid & ZIP_STAT_NAME) == 0 || (st.valid & ZIP_STAT_SIZE) == 0) {
            return result;
        }
        if (isSymlinkMember(za.get(), static_cast<zip_uint64_t>(i)) ||
            st.size > limits.max_member_size) {
            return result;
        }
        Member m;
        m.index = static_cast<zip_uint64_t>(i);
        const std::string raw = st.name;
        // Whether a member is a folder is read from the raw name's last character, before
        // safeMemberName can change the name.
        m.is_dir = !raw.empty() && (raw.back() == '/' || raw.back() == '\\');
        m.name = update_texts::safeMemberName(raw);
        m.size = st.size;
        // Members with an empty cleaned name are neither written nor counted toward the space
        // check.
        if (m.name.empty()) {
            continue;
        }
        total += m.size;
        members.push_back(m);
    }
    std::error_code ec;
    const auto space = fs::space(root, ec);
    if (ec || total > space.available) {
        return result;
    }

    for (const Member &m : members) {
        const fs::path rel(m.name);
        if (!noLinkBelow(root, rel)) {
            return result;
        }
        const fs::path target = root / rel;
        if (m.is_dir) {
            fs::create_directories(target, ec);
            if (ec) {
                return result;
            }
            continue;
        }
        if (rel.has_parent_path()) {
            fs::create_directories(target.parent_path(), ec);
            // The check runs again after the folders exist, so the chain about to be written
            // through still has no link in it.
            if (ec || !noLinkBelow(root, rel)) {
                return result;
            }
        }
        if (!extractFile(za.get(), m, target)) {
            return result;
        }
        // Only top-level files are considered. If several pass isProgramFileName, the last one in
        // archive order is kept.
        if (!rel.has_parent_path() && platform::isProgramFileName(m.name)) {
            result.program_path = target.string();
        }
    }
    result.ok = true;
    return result;
}
