/*
 * Runs the two HTTP requests of an update through libcurl's easy interface. getServerVersion
 * fetches a small reply into a capped string and hands it to parseReply. dowloadServerVersion
 * streams the package through writePieces, which creates the target file only when the first data
 * arrives, then writes, counts and reports it in pieces. The remembered server version, address
 * and file path are used by the later keep, rename, show and delete calls; clear() resets all
 * three before each query.
 */
#include "update/version_update.h"

#include "core/gol.h"
#include "update/update_texts.h"

#include <QDir>
#include <QFileInfo>

#include <curl/curl.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>

namespace fs = std::filesystem;

namespace {

// Serves both as libcurl's receive buffer size and as the write slice, so progress is reported at
// most every 1024 bytes.
constexpr size_t kPieceSize = 1024;

void initCurlOnce() {
    static std::once_flag once;
    // curl_global_init is not thread-safe and belongs once per process; call_once makes every
    // VersionUpdate share a single call.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlHandle {
    CURL *h = curl_easy_init();
    ~CurlHandle() {
        if (h != nullptr) {
            curl_easy_cleanup(h);
        }
    }
};

// What both requests share: plain HTTP(S) only, also after a redirect; no
// signals (we run on worker threads); a bounded connect.
void commonOptions(CURL *h, const std::string &url, long connect_s) {
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, connect_s);
}

size_t appendBody(char *data, size_t size, size_t n, void *user) {
    auto *body = static_cast<std::string *>(user);
    // The reply is a few key lines; a flood is no reply of ours.
    if (body->size() + size * n > 64 * 1024) {
        // Returning less than it was given makes libcurl abort the transfer with a write error, so
        // the query reports false.
        return 0;
    }
    body->append(data, size * n);
    return size * n;
}

struct DownloadState {
    CURL *h = nullptr;
    fs::path folder;
    std::string name;
    QString *file = nullptr;
    std::ofstream out;
    bool opened = false;
    bool failed = false;
    // Stays -1 until openTarget reads the declared length; count must reach that length exactly
    // for the download to succeed.
    int64_t total = -1;
    int64_t count = 0;
    const VersionUpdate::Progress *progress = nullptr;
};

// The file is created only once the reply is known to be a 200 with a
// size that fits; a symbolic link in its place is removed, not followed.
bool openTarget(DownloadState &st) {
    long status = 0;
    curl_off_t length = -1;
    curl_easy_getinfo(st.h, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo(st.h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    // A length of -1 means the server sent no Content-Length. Such replies are refused because the
    // free-space check and the completion test both depend on the length.
    if (status != 200 || length < 0) {
        return false;
    }
    std::error_code ec;
    const auto space = fs::space(st.folder, ec);
    if (ec || static_cast<uintmax_t>(length) > space.available) {
        return false;
    }
    st.total = length;
    const fs::path target = st.folder / st.name;
    if (fs::is_symlink(fs::symlink_status(target, ec))) {
        fs::remove(target, ec);
    }
    *st.file = QString::fromStdString(target.string());
    // download_file_ already holds the path, so a file that fails now or later stays known to
    // deleteDownloadFile. opened is set regardless, so the open is never retried.
    st.out.open(target, std::ios::binary | std::ios::trunc);
    st.opened = true;
    return static_cast<bool>(st.out);
}

size_t writePieces(char *data, size_t size, size_t n, void *user) {
    auto &st = *static_cast<DownloadState *>(user);
    const size_t len = size * n;
    if (!st.opened && !openTarget(st)) {
        st.failed = true;
        return 0;
    }
    // More bytes than the declared length end the transfer, rather than growing the file past the
    // free space that was checked.
    if (st.count + static_cast<int64_t>(len) > st.total) {
        st.failed = true;
        return 0;
    }
    for (size_t off = 0; off < len; off += kPieceSize) {
        const size_t piece = std::min(kPieceSize, len - off);
        st.out.write(data + off, static_cast<std::streamsize>(piece));
        if (!st.out) {
            st.failed = true;
            return 0;
        }
        st.count += static_cast<int64_t>(piece);
        if (st.progress != nullptr && *st.progress) {
            // Exceptions must not travel back through libcurl's C code, hence the catch-all around
            // the observer.
            try {
                (*st.progress)(st.total, st.count);
            } catch (...) {
                // A failing observer does not end the download.
            }
        }
    }
    return len;
}

}  // namespace

VersionUpdate::VersionUpdate() {
    initCurlOnce();
}

void VersionUpdate::clear() {
    server_version_ = 0;
    download_url_.clear();
    download_file_.clear();
}

bool VersionUpdate::getServerVersion() {
    clear();
    CurlHandle curl;
    if (curl.h == nullptr || server_url_.empty()) {
        return false;
    }
    std::string body;
    commonOptions(curl.h, server_url_, timeouts_.connect_s);
    curl_easy_setopt(curl.h, CURLOPT_TIMEOUT, timeouts_.query_s);
    curl_easy_setopt(curl.h, CURLOPT_WRITEFUNCTION, &appendBody);
    curl_easy_setopt(curl.h, CURLOPT_WRITEDATA, &body);
    if (curl_easy_perform(curl.h) != CURLE_OK) {
        return false;
    }
    long status = 0;
    curl_easy_getinfo(curl.h, CURLINFO_RESPONSE_CODE, &status);
    int64_t version = 0;
    std::string url;
    if (status != 200 || !update_texts::parseReply(body, version, url)) {
        return false;
    }
    server_version_ = version;
    download_url_ = url;
    return true;
}

bool VersionUpdate::dowloadServerVersion(const QString &target_folder, const Progress &progress) {
    const std::string name = update_texts::fileNameOfUrl(download_url_);
    CurlHandle curl;
    if (curl.h == nullptr || name.empty()) {
        return false;
    }
    DownloadState st;
    st.h = curl.h;
    // A relative folder is resolved against the current directory; ".." yields that directory's
    // parent.
    st.folder = fs::path(QDir::current().absoluteFilePath(target_folder).toStdString());
    st.name = name;
    st.file = &download_file_;
    st.progress = &progress;
    commonOptions(curl.h, download_url_, timeouts_.connect_s);
    curl_easy_setopt(curl.h, CURLOPT_LOW_SPEED_LIMIT, timeouts_.low_speed_bytes);
    curl_easy_setopt(curl.h, CURLOPT_LOW_SPEED_TIME, timeouts_.low_speed_s);
    curl_easy_setopt(curl.h, CURLOPT_BUFFERSIZE, static_cast<long>(kPieceSize));
    curl_easy_setopt(curl.h, CURLOPT_WRITEFUNCTION, &writePieces);
    curl_easy_setopt(curl.h, CURLOPT_WRITEDATA, &st);
    const CURLcode rc = curl_easy_perform(curl.h);
    // An empty package never calls the writer.
    if (rc == CURLE_OK && !st.opened && !openTarget(st)) {
        // openTarget still runs, so a 200 reply with length 0 leaves an empty file and passes the
        // count == total test (0 == 0).
        st.failed = true;
    }
    if (st.out.is_open()) {
        st.out.close();
    }
    // All four must hold: the transfer succeeded, no callback failed, exactly the declared bytes
    // arrived, and closing the stream raised no error.
    return rc == CURLE_OK && !st.failed && st.count == st.total && !st.out.fail();
}

QString VersionUpdate::getVersionStr(int64_t number) const {
    // -1 selects the server version; any other negative number gives empty text.
    const int64_t v = number == -1 ? server_version_ : number;
    if (v < 0) {
        return {};
    }
    // Formatting is left to calcVersionStr, through gol::version when it is set and through a
    // default Version otherwise.
    return gol::version ? gol::version->calcVersionStr(v) : Version().calcVersionStr(v);
}

void VersionUpdate::deleteDownloadFile() {
    if (!download_file_.isEmpty()) {
        std::error_code ec;
        fs::remove(fs::path(download_file_.toStdString()), ec);
    }
    download_file_.clear();
}

void VersionUpdate::renameDownloadFile(const QString &file_name) {
    QFileInfo info(download_file_);
    if (download_file_.isEmpty() || !info.exists() || info.fileName() == file_name) {
        return;
    }
    const QString target = info.dir().filePath(file_name);
    std::error_code ec;
    // The file stays in its folder; on failure download_file_ keeps the old path.
    fs::rename(fs::path(download_file_.toStdString()), fs::path(target.toStdString()), ec);
    if (!ec) {
        download_file_ = target;
    }
}

void VersionUpdate::openDownloadFileDir() const {
    if (!download_file_.isEmpty() && QFileInfo::exists(download_file_) && gol::fun) {
        gol::fun->explorerViewFile(download_file_);
    }
}
