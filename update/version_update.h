// The update query and the package download over plain HTTP: asks the
// maker's update endpoint for the newest version and its package address,
// downloads the package into a folder with progress reports and keeps,
// renames, shows or deletes the downloaded file on request. No user
// interface, no decisions; driven from one worker thread at a time.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <string>

class VersionUpdate {
public:
    // Called after every written piece with the total size and the bytes
    // written so far.
    using Progress = std::function<void(int64_t total, int64_t count)>;

    // Limits that end a dead connection with a false result.
    struct Timeouts {
        // Establishing the TCP connection.
        long connect_s = 10;
        // The whole query (its reply is a few lines).
        long query_s = 30;
        // The download fails when fewer than low_speed_bytes per second
        // arrive for low_speed_s seconds in a row.
        long low_speed_bytes = 100;
        long low_speed_s = 30;
    };

    VersionUpdate();

    void setServerUrl(const QString &url) { server_url_ = url.toStdString(); }
    void setTimeouts(const Timeouts &t) { timeouts_ = t; }
    void clear();

    // True when the reply held a whole decimal version of 0 or more and a
    // package address; both are then kept.
    bool getServerVersion();
    // Downloads the package into the folder (the current directory when
    // empty). A partly written file stays on disk and remembered.
    bool dowloadServerVersion(const QString &target_folder = QString(),
                              const Progress &progress = {});

    int64_t getVersion() const { return server_version_; }
    QString getDownloadUrl() const { return QString::fromStdString(download_url_); }
    QString getDownloadFile() const { return download_file_; }
    // The version text for the number, or for the server version at -1.
    QString getVersionStr(int64_t number = -1) const;

    void deleteDownloadFile();
    void renameDownloadFile(const QString &file_name);
    void openDownloadFileDir() const;

private:
    std::string server_url_;
    Timeouts timeouts_;
    int64_t server_version_ = 0;
    std::string download_url_;
    QString download_file_;
};
