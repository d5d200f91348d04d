/*
 * Checks a program from an update package against a detached Ed25519 signature kept in
 * "<program>.sig" beside it, using OpenSSL. Both files are read whole, never through a symbolic
 * link, and the program is verified in one pass against the 32-byte public key decoded from
 * hexadecimal. A program name here has no dot and no slash, and making it runnable adds only its
 * owner's execute bit.
 */
#include "platform/program_trust.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace platform {

namespace {

// A signed program never comes near this; a bigger file is refused rather
// than read into memory (Ed25519 signs the whole message in one pass).
constexpr off_t kMaxProgramSize = off_t(512) * 1024 * 1024;

// The whole regular file, never through a symbolic link.
std::optional<std::vector<unsigned char>> readRegularFile(const std::string &path, off_t limit) {
    // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link, so a
    // link's target is never read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    std::optional<std::vector<unsigned char>> result;
    struct stat st {};
    // fstat on the open descriptor inspects the very file that is read; a non-regular file or one
    // over the limit gives nothing.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= limit) {
        std::vector<unsigned char> data(static_cast<size_t>(st.st_size));
        size_t done = 0;
        while (done < data.size()) {
            const ssize_t n = ::read(fd, data.data() + done, data.size() - done);
            // A read error or an early end of file stops the loop, and the short count then gives
            // nothing.
            if (n <= 0) {
                break;
            }
            done += static_cast<size_t>(n);
        }
        if (done == data.size()) {
            result = std::move(data);
        }
    }
    ::close(fd);
    return result;
}

std::optional<std::vector<unsigned char>> fromHex(const std::string &hex) {
    // An odd length is refused, and an empty string gives an empty vector that the caller's size
    // check turns away; each pair makes one byte, so "1f" gives 1*16+15 = 31.
    if (hex.size() % 2 != 0) {
        return std::nullopt;
    }
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    std::vector<unsigned char> out;
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int hi = digit(hex[i]);
        const int lo = digit(hex[i + 1]);
        if (hi < 0 || lo < 0) {
            return std::nullopt;
        }
        out.push_back(static_cast<unsigned char>(hi * 16 + lo));
    }
    return out;
}

}  // namespace

bool isProgramFileName(const std::string &file_name) {
    return !file_name.empty() && file_name.find('.') == std::string::npos &&
           file_name.find('/') == std::string::npos;
}

bool verifyProgram(const std::string &program_path, const ProgramTrust &trust) {
    const auto key = fromHex(trust.ed25519_public_key_hex);
    // An Ed25519 public key is exactly 32 bytes, that is 64 hexadecimal digits.
    if (!key || key->size() != 32) {
        return false;
    }
    const auto program = readRegularFile(program_path, kMaxProgramSize);
    // An Ed25519 signature is exactly 64 bytes; the read allows up to 1024, and the size check
    // below refuses anything else.
    const auto signature = readRegularFile(program_path + ".sig", 1024);
    if (!program || !signature || signature->size() != 64) {
        return false;
    }
    // The deleters release the key and the context on every return path.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key->data(), key->size()),
        &EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // Ed25519 hashes internally, so no digest is named here and the whole program is passed to a
    // single EVP_DigestVerify call.
    if (!pkey || !ctx ||
        EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) {
        return false;
    }
    // Only 1 means a valid signature; 0 and negative error results both count as false.
    return EVP_DigestVerify(ctx.get(), signature->data(), signature->size(), program->data(),
                            program->size()) == 1;
}

bool markProgramExecutable(const std::string &program_path) {
    struct stat st {};
    if (::lstat(program_path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return false;
    }
    // The existing permission bits are kept through the 07777 mask and only the owner's execute
    // bit is added; lstat refuses a path that is itself a symbolic link.
    return ::chmod(program_path.c_str(), (st.st_mode & 07777) | S_IXUSR) == 0;
}

}  // namespace platform
