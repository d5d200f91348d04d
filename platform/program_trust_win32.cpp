/*
 * Checks a program with Authenticode: WinVerifyTrust must accept the file's embedded signature,
 * and the display name of the certificate that signed it must equal the expected publisher. Paths
 * and names are converted from UTF-8 to wide strings for these calls. A program name is one ending
 * in ".exe" in any letter case, and making it runnable needs no step.
 */
#include "platform/program_trust.h"

// windows.h first: the crypto and trust headers rely on its types.
#include <windows.h>
//
#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <string>
#include <vector>

namespace platform {

namespace {

std::wstring widen(const std::string &utf8) {
    // With length -1 the count n includes the terminating null, so the string holds n-1 characters
    // and the null lands in the string's own terminator slot.
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
    std::wstring out(n > 0 ? n - 1 : 0, L'\0');
    if (n > 1) {
        MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, out.data(), n);
    }
    return out;
}

bool trustedByWindows(const std::wstring &path) {
    WINTRUST_FILE_INFO file{};
    file.cbStruct = sizeof(file);
    file.pcwszFilePath = path.c_str();
    WINTRUST_DATA data{};
    data.cbStruct = sizeof(data);
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_NONE;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &file;
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    const LONG status = WinVerifyTrust(nullptr, &action, &data);
    // The second call with WTD_STATEACTION_CLOSE releases the state the verifying call kept; its
    // result is not needed.
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    WinVerifyTrust(nullptr, &action, &data);
    return status == ERROR_SUCCESS;
}

std::wstring signerName(const std::wstring &path) {
    HCERTSTORE store = nullptr;
    HCRYPTMSG msg = nullptr;
    std::wstring name;
    if (!CryptQueryObject(CERT_QUERY_OBJECT_FILE, path.c_str(),
                          CERT_QUERY_CONTENT_FLAG_PKCS7_SIGNED_EMBED, CERT_QUERY_FORMAT_FLAG_BINARY,
                          0, nullptr, nullptr, nullptr, &store, &msg, nullptr)) {
        return name;
    }
    DWORD size = 0;
    // The first call with a null buffer only reports the size of the signer information; the
    // second fills a buffer of that size.
    if (CryptMsgGetParam(msg, CMSG_SIGNER_INFO_PARAM, 0, nullptr, &size)) {
        std::vector<BYTE> buf(size);
        auto *info = reinterpret_cast<CMSG_SIGNER_INFO *>(buf.data());
        if (CryptMsgGetParam(msg, CMSG_SIGNER_INFO_PARAM, 0, info, &size)) {
            // The signer information names its certificate by issuer and serial number, which
            // CERT_FIND_SUBJECT_CERT matches among the certificates carried in the signature.
            CERT_INFO id{};
            id.Issuer = info->Issuer;
            id.SerialNumber = info->SerialNumber;
            if (PCCERT_CONTEXT cert =
                    CertFindCertificateInStore(store, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, 0,
                                               CERT_FIND_SUBJECT_CERT, &id, nullptr)) {
                wchar_t text[512] = {};
                // The display name is cut to 511 characters; when no certificate matches, the name
                // stays empty.
                CertGetNameStringW(cert, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, text, 512);
                name = text;
                CertFreeCertificateContext(cert);
            }
        }
    }
    // Reached only after CryptQueryObject succeeded, so both the message and the store are open
    // here.
    CryptMsgClose(msg);
    CertCloseStore(store, 0);
    return name;
}

}  // namespace

bool isProgramFileName(const std::string &file_name) {
    // A name under 4 characters cannot hold ".exe", and any slash or backslash means a folder
    // part.
    if (file_name.size() < 4 || file_name.find_first_of("/\\") != std::string::npos) {
        return false;
    }
    std::string ext = file_name.substr(file_name.size() - 4);
    for (char &c : ext) {
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    }
    return ext == ".exe";
}

bool verifyProgram(const std::string &program_path, const ProgramTrust &trust) {
    // An empty publisher is refused first, so that it never matches the empty name signerName
    // returns when it fails.
    const std::wstring path = widen(program_path);
    return !trust.publisher.empty() && trustedByWindows(path) &&
           signerName(path) == widen(trust.publisher);
}

bool markProgramExecutable(const std::string &) {
    return true;
}

}  // namespace platform
