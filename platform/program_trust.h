// Whether a program taken from an update package may be started: the rule
// that picks the program among the package's files, and the check that the
// maker signed it. Linux: a detached Ed25519 signature "<program>.sig"
// beside the file; Windows: an Authenticode signature whose signer is the
// expected publisher.
#pragma once

#include <string>

namespace platform {

struct ProgramTrust {
    // Ed25519 public key, 32 bytes as 64 hexadecimal digits (Linux).
    std::string ed25519_public_key_hex;
    // Name of the expected signer of the code signature (Windows).
    std::string publisher;
};

// True when a file of that name (no folder part) is a program of this
// system: ".exe" in any case on Windows, a name without extension here.
bool isProgramFileName(const std::string &file_name);

// True only when the file carries a valid signature of the trusted maker.
// Any doubt (a missing or malformed signature or key, a read error) is false.
bool verifyProgram(const std::string &program_path, const ProgramTrust &trust);

// Makes a verified program executable for its owner (nothing to do on
// Windows). False when that failed.
bool markProgramExecutable(const std::string &program_path);

}  // namespace platform
