// What the update tests share: a small HTTP server on 127.0.0.1 with
// scripted replies (normal, without Content-Length, stalling, silent), an
// Ed25519 key pair of the test's own, and ZIP packages built in memory.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct Reply {
    int status = 200;
    std::string body;
    bool content_length = true;
    // Send this many body bytes, then keep the connection open silently.
    int64_t stall_after = -1;
    // Accept and never answer.
    bool silent = false;
};

class LoopbackServer {
public:
    LoopbackServer();
    ~LoopbackServer();
    void set(const std::string &path, const Reply &reply);
    std::string url(const std::string &path) const;
    int port() const { return port_; }

private:
    void serve();
    void answer(int fd);
    int listen_fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::map<std::string, Reply> replies_;
    std::vector<std::thread> clients_;
    std::thread thread_;
};

class TestKey {
public:
    TestKey();
    ~TestKey();
    std::string publicHex() const;
    std::string sign(const std::string &data) const;

private:
    void *pkey_ = nullptr;
};

struct ZipMember {
    std::string name;
    std::string data;
    bool symlink = false;
};
std::string makeZip(const std::vector<ZipMember> &members);

std::string readAll(const std::string &path);
void writeAll(const std::string &path, const std::string &data);
