#include "update_test_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zip.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

// Port 0 lets the system pick a free port, which getsockname reads back for url(); listening
// before the thread starts lets clients connect as soon as the constructor returns.
LoopbackServer::LoopbackServer() {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    if (::bind(listen_fd_, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0 ||
        ::listen(listen_fd_, 16) != 0) {
        throw std::runtime_error("cannot listen on loopback");
    }
    socklen_t len = sizeof(addr);
    ::getsockname(listen_fd_, reinterpret_cast<sockaddr *>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
}

// stop_ ends the accept loop and every hold(); clients_ is appended only by the serve thread, so
// it is joined after that thread has stopped.
LoopbackServer::~LoopbackServer() {
    stop_ = true;
    thread_.join();
    for (auto &t : clients_) {
        t.join();
    }
    ::close(listen_fd_);
}

// Replaces any earlier reply for the path; a connection already answering keeps its own copy.
void LoopbackServer::set(const std::string &path, const Reply &reply) {
    std::lock_guard<std::mutex> lock(mutex_);
    replies_[path] = reply;
}

std::string LoopbackServer::url(const std::string &path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void LoopbackServer::serve() {
    while (!stop_) {
        pollfd p{listen_fd_, POLLIN, 0};
        // A 50 ms poll lets the loop notice stop_ promptly.
        if (::poll(&p, 1, 50) <= 0) {
            continue;
        }
        const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
            clients_.emplace_back([this, fd] { answer(fd); });
        }
    }
}

// Reads until the blank line that ends the headers; any request body is ignored. The target must
// match a registered path exactly, including its query string, or the reply is 404 "not here".
void LoopbackServer::answer(int fd) {
    std::string request;
    char buf[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
        pollfd p{fd, POLLIN, 0};
        if (stop_ || ::poll(&p, 1, 50) < 0) {
            ::close(fd);
            return;
        }
        if ((p.revents & POLLIN) == 0) {
            continue;
        }
        const ssize_t n = ::recv(fd, buf, sizeof(buf), 0);
        if (n <= 0) {
            ::close(fd);
            return;
        }
        request.append(buf, static_cast<size_t>(n));
    }
    std::istringstream line(request);
    std::string method, target;
    line >> method >> target;
    Reply reply;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = replies_.find(target);
        if (it != replies_.end()) {
            reply = it->second;
        } else {
            reply.status = 404;
            reply.body = "not here";
        }
    }
    // Keeps the connection open and silent until the server stops, so only the client's timeouts
    // can end a silent or stalled reply.
    auto hold = [&] {
        while (!stop_) {
            ::usleep(20000);
        }
    };
    if (reply.silent) {
        hold();
        ::close(fd);
        return;
    }
    std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " X\r\n";
    if (reply.content_length) {
        head += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
    }
    // Without Content-Length, the client can only find the end of the body when the connection
    // closes.
    head += "Connection: close\r\n\r\n";
    std::string out = head;
    // A non-negative stall_after sends only that prefix, for example 1500 of 5000 bytes; substr
    // clamps a larger value to the whole body.
    const size_t body_len =
        reply.stall_after >= 0 ? static_cast<size_t>(reply.stall_after) : reply.body.size();
    out += reply.body.substr(0, body_len);
    size_t sent = 0;
    while (sent < out.size()) {
        // MSG_NOSIGNAL turns a client that has already closed into an error here instead of a
        // SIGPIPE that would end the test.
        const ssize_t n = ::send(fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            break;
        }
        sent += static_cast<size_t>(n);
    }
    if (reply.stall_after >= 0) {
        hold();
    }
    ::close(fd);
}

// Each object has its own key, so two TestKeys never share a signature.
TestKey::TestKey() {
    EVP_PKEY *key = nullptr;
    EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    if (ctx == nullptr || EVP_PKEY_keygen_init(ctx) != 1 || EVP_PKEY_keygen(ctx, &key) != 1) {
        throw std::runtime_error("no Ed25519 key");
    }
    EVP_PKEY_CTX_free(ctx);
    pkey_ = key;
}

TestKey::~TestKey() {
    EVP_PKEY_free(static_cast<EVP_PKEY *>(pkey_));
}

std::string TestKey::publicHex() const {
    // Ed25519 public keys are 32 raw bytes, giving 64 lowercase hex digits.
    unsigned char raw[32];
    size_t len = sizeof(raw);
    EVP_PKEY_get_raw_public_key(static_cast<EVP_PKEY *>(pkey_), raw, &len);
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (size_t i = 0; i < len; ++i) {
        hex += digits[raw[i] >> 4];
        hex += digits[raw[i] & 15];
    }
    return hex;
}

std::string TestKey::sign(const std::string &data) const {
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    std::string sig(64, '\0');
    size_t len = sig.size();
    // Ed25519 signs the message in one pass with no separate digest, hence the null digest and a
    // single EVP_DigestSign call for the 64-byte signature.
    EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, static_cast<EVP_PKEY *>(pkey_));
    EVP_DigestSign(ctx, reinterpret_cast<unsigned char *>(sig.data()), &len,
                   reinterpret_cast<const unsigned char *>(data.data()), data.size());
    EVP_MD_CTX_free(ctx);
    return sig;
}

std::string makeZip(const std::vector<ZipMember> &members) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *out = zip_source_buffer_create(nullptr, 0, 0, &error);
    // Keeps the buffer source alive through zip_close, which would otherwise free it, so the
    // finished archive can be read back below.
    zip_source_keep(out);
    zip_t *za = zip_open_from_source(out, ZIP_TRUNCATE, &error);
    for (const ZipMember &m : members) {
        // The copy is handed to libzip with freep set to 1, so libzip frees it; the extra byte
        // gives even an empty member a nonzero allocation.
        char *copy = static_cast<char *>(malloc(m.data.size() + 1));
        memcpy(copy, m.data.data(), m.data.size());
        zip_source_t *src = zip_source_buffer(za, copy, m.data.size(), 1);
        const zip_int64_t idx = zip_file_add(za, m.name.c_str(), src, ZIP_FL_ENC_UTF_8);
        if (m.symlink) {
            // Marks the member as a Unix symbolic link through the upper 16 bits of its external
            // attributes, so the unpacker sees a link.
            zip_file_set_external_attributes(za, static_cast<zip_uint64_t>(idx), 0, ZIP_OPSYS_UNIX,
                                             (0120777u) << 16);
        }
    }
    zip_close(za);
    // After zip_close, the buffer holds the whole archive; its size is found by seeking to the
    // end.
    zip_source_open(out);
    zip_source_seek(out, 0, SEEK_END);
    const zip_int64_t size = zip_source_tell(out);
    zip_source_seek(out, 0, SEEK_SET);
    std::string data(static_cast<size_t>(size), '\0');
    zip_source_read(out, data.data(), static_cast<zip_uint64_t>(size));
    zip_source_close(out);
    zip_source_free(out);
    return data;
}

std::string readAll(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeAll(const std::string &path, const std::string &data) {
    // Truncates any existing file, so rewriting p or its ".sig" replaces the content completely.
    std::ofstream(path, std::ios::binary) << data;
}
