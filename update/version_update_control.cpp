/*
 * Coordinates a version check and a download or update between worker threads and the window
 * thread. Network work runs in detached threads that hold a shared_ptr to Shared and lock its
 * mutex around every VersionUpdate call. Results come back as signals connected in the
 * constructor, so onCheckResult, onDownloadOver and onUpdateOver run on the controller's thread
 * and show message boxes there. An update run downloads, unpacks and verifies the unpacked
 * program, then records it in exe_path_ under exe_mutex_. onUpdateOver may then schedule removal
 * of the old install, start the new program and close the parent.
 */
#include "update/version_update_control.h"

#include "core/gol.h"
#include "platform/self_removal.h"
#include "update/package_unzip.h"
#include "update/update_progress_dlg.h"
#include "update/version_update_dlg.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

#include <filesystem>
#include <iostream>
#include <thread>

#ifndef QV_UPDATE_PUBLIC_KEY
#define QV_UPDATE_PUBLIC_KEY ""
#endif
#ifndef QV_UPDATE_PUBLISHER
#define QV_UPDATE_PUBLISHER ""
#endif

namespace {

const char *const kFontEnd = "</font>";

QString green4(const QString &t) {
    return QStringLiteral("<font color=#00C800 size=4>") + t + QLatin1String(kFontEnd);
}
QString red4(const QString &t) {
    return QStringLiteral("<font color=#C80000 size=4>") + t + QLatin1String(kFontEnd);
}
QString orange4(const QString &t) {
    return QStringLiteral("<font color=#FF6400 size=4>") + t + QLatin1String(kFontEnd);
}

}  // namespace

VersionUpdateControl::Options VersionUpdateControl::defaultOptions() {
    Options o;
    // Set to 0 when gol::fun is unset. Only the values 1 and 2 change behaviour: they decide the
    // download folder, the package suffix and whether the old install is removed.
    o.install_form = gol::fun ? gol::fun->checkSelfMode() : 0;
    o.exe_path = QCoreApplication::applicationFilePath();
    o.trust.ed25519_public_key_hex = QV_UPDATE_PUBLIC_KEY;
    o.trust.publisher = QV_UPDATE_PUBLISHER;
    return o;
}

VersionUpdateControl::VersionUpdateControl(QWidget *parent, int language, const QString &name,
                                           int64_t version, const QString &url, Options options)
    : parent_(parent),
      language_(language),
      name_(name),
      version_(version),
      options_(std::move(options)),
      update_(std::make_shared<Shared>()) {
    update_->update.setServerUrl(url);
    update_->update.setTimeouts(options_.timeouts);
    // Worker threads emit these signals; connecting them to the controller's own slots queues the
    // calls onto the controller's thread.
    connect(this, &VersionUpdateControl::checkResult, this, &VersionUpdateControl::onCheckResult);
    connect(this, &VersionUpdateControl::startDownload, this,
            &VersionUpdateControl::_setStartDownload);
    connect(this, &VersionUpdateControl::downloadOver, this, &VersionUpdateControl::onDownloadOver);
    connect(this, &VersionUpdateControl::updateOver, this, &VersionUpdateControl::onUpdateOver);
    connect(this, &VersionUpdateControl::versionDialogRequested, this,
            &VersionUpdateControl::onVersionDialog);
}

VersionUpdateControl::~VersionUpdateControl() {
    anchor_.release();
}

QString VersionUpdateControl::tr2(const char *english, const char *chinese) const {
    // Mode 1 picks the English text; every other value picks the Chinese one.
    return QString::fromUtf8(language_ == 1 ? english : chinese);
}

void VersionUpdateControl::checkVersion(int language_mode) {
    language_ = language_mode;
    startCheckView();
}

void VersionUpdateControl::startCheckVersion(CheckCallback callback) {
    auto shared = update_;
    auto handle = anchor_.handle();
    const int64_t running = version_;
    // The thread copies the shared state, the handle and the running version, so it needs nothing
    // from the controller until it reports.
    std::thread([shared, handle, running, callback = std::move(callback)] {
        bool ok = false;
        // The value is -1 when the query failed, 1 when the server version is higher, and 0 when
        // it is equal or lower.
        int comparison = -1;
        {
            // The lock is held across the whole network query, so a download started meanwhile
            // waits for it.
            std::lock_guard<std::mutex> lock(shared->mutex);
            ok = shared->update.getServerVersion();
            if (ok) {
                comparison = shared->update.getVersion() > running ? 1 : 0;
            }
        }
        // A callback replaces the signal: it runs on this worker thread, and onCheckResult is
        // never reached.
        if (callback) {
            try {
                callback(ok, comparison);
            } catch (...) {
                // The caller's trouble; the check itself is over.
            }
            return;
        }
        handle.with([&](VersionUpdateControl &c) { emit c.checkResult(ok, comparison); });
    }).detach();
}

bool VersionUpdateControl::checkServerVersionHigh() const {
    std::lock_guard<std::mutex> lock(update_->mutex);
    // After a failed or never-run query the server version is 0, so this returns false for any
    // running version of 0 or more.
    return version_ < update_->update.getVersion();
}

QString VersionUpdateControl::getCurrentVersionName() const {
    return name_ + QStringLiteral(" V") + update_->update.getVersionStr(version_);
}

QString VersionUpdateControl::getServerVersionName() const {
    std::lock_guard<std::mutex> lock(update_->mutex);
    return name_ + QStringLiteral(" V") + update_->update.getVersionStr();
}

QString VersionUpdateControl::getExePath() const {
    std::lock_guard<std::mutex> lock(exe_mutex_);
    return exe_path_;
}

void VersionUpdateControl::clearExePath() {
    std::lock_guard<std::mutex> lock(exe_mutex_);
    exe_path_.clear();
}

bool VersionUpdateControl::runUpdateVersion() {
    const QString exe = getExePath();
    // exe_path_ is set only for a verified program, so an update without one starts nothing.
    if (exe.isEmpty() || !QFileInfo::exists(exe)) {
        return false;
    }
    return platform::startDetachedProgram(exe.toStdString());
}

bool VersionUpdateControl::showBox(const QString &title, const QString &text, bool yes_no) {
    if (presenter_) {
        // An installed presenter takes the place of the message box and decides the result.
        return presenter_(UpdateBox{title, text, yes_no});
    }
    QMessageBox box(parent_);
    box.setWindowTitle(title);
    box.setText(text);
    box.setIcon(yes_no ? QMessageBox::Question : QMessageBox::NoIcon);
    QPushButton *accept = nullptr;
    if (yes_no) {
        accept = box.addButton(tr2("Yes", "是(Y)"), QMessageBox::YesRole);
        box.addButton(tr2("No", "否(N)"), QMessageBox::NoRole);
    } else {
        accept = box.addButton(tr2("Ok", "确定"), QMessageBox::AcceptRole);
    }
    box.exec();
    // Returns true only when the accepting button was clicked; choosing No or closing the box
    // yields false.
    return box.clickedButton() == accept;
}

void VersionUpdateControl::onCheckResult(bool ok, int comparison) {
    // Only a strictly newer server version leads to the question.
    if (!ok || comparison != 1) {
        return;
    }
    QString server;
    {
        std::lock_guard<std::mutex> lock(update_->mutex);
        server = update_->update.getVersionStr();
    }
    // {0} is replaced by the server version text read under the lock above.
    const QString text = QStringLiteral("<font color=#646400 size=4>") +
                         tr2("Found an updated version", "发现有更新版本") +
                         QStringLiteral("</font><br>") +
                         tr2("Version number: <font color=#0000FF size=4>{0}</font><br>",
                             "版本号：<font color=#0000FF size=4>{0}</font><br>")
                             .replace(QStringLiteral("{0}"), server) +
                         orange4(tr2("Do you want to update?", "是否要更新？"));
    if (showBox(tr2("Version update", "版本更新"), text, true)) {
        setStartDownload(true);
    }
}

void VersionUpdateControl::onVersionDialog() {
    version_dlg_ = new VersionUpdateDlg(parent_, this, language_);
    version_dlg_->setAttribute(Qt::WA_DeleteOnClose);
    version_dlg_->show();
}

void VersionUpdateControl::_setStartDownload(bool update_flag) {
    // A strip from an earlier run is deleted later, once the event loop regains control.
    if (progress_dlg_) {
        progress_dlg_->deleteLater();
    }
    auto *dlg = new UpdateProgressDlg(parent_);
    progress_dlg_ = dlg;
    dlg->show(update_flag ? tr2("Download updates", "下载更新") : tr2("Download", "下载"),
              QString(), 0);
    // Install form 1 downloads into the current directory; every other form downloads into its
    // parent.
    const QString folder = options_.install_form == 1 ? QString() : QStringLiteral("..");
    auto shared = update_;
    auto handle = anchor_.handle();
    // Copied so the worker reads no member of the controller while it runs.
    const platform::ProgramTrust trust = options_.trust;
    std::thread([shared, handle, dlg, update_flag, folder, trust] {
        // The dialog belongs to the controller's parent; it is reached only
        // while the controller lives.
        auto progress = [&](int64_t total, int64_t count) {
            handle.with([&](VersionUpdateControl &) {
                dlg->setRightMegView(UpdateProgressDlg::sizeText(count));
                dlg->setProgressView(total, count);
            });
        };
        // 0 means the download failed; 1 means it succeeded, and for an update it was also
        // unpacked and verified; 2 means it downloaded but unpacking or verification failed.
        int result = 0;
        std::string program;
        {
            std::lock_guard<std::mutex> lock(shared->mutex);
            // The lock is held through download and unpack, so a check or another run started
            // meanwhile waits.
            const bool downloaded = shared->update.dowloadServerVersion(folder, progress);
            if (downloaded && update_flag) {
                const std::string package = shared->update.getDownloadFile().toStdString();
                // Unpacks next to the package; program_path is empty when the package holds no
                // program member.
                const UnpackResult unpacked = unzipPackage(package);
                result = unpacked.ok ? 1 : 2;
                if (unpacked.ok && !unpacked.program_path.empty()) {
                    // Both checks must pass before the program is kept; failing either one deletes
                    // it and sets the result to 2.
                    if (platform::verifyProgram(unpacked.program_path, trust) &&
                        platform::markProgramExecutable(unpacked.program_path)) {
                        program = unpacked.program_path;
                    } else {
                        // An unsigned program is not left where it could be
                        // started by mistake.
                        std::error_code ec;
                        std::filesystem::remove(unpacked.program_path, ec);
                        result = 2;
                    }
                }
                // The package is removed only on full success; after a failure it stays so that
                // askShowFile can offer it.
                if (result == 1) {
                    shared->update.deleteDownloadFile();
                }
            } else if (downloaded) {
                result = 1;
            }
        }
        // An empty program clears any earlier exe_path_, which keeps runUpdateVersion from
        // starting a stale program.
        handle.with([&](VersionUpdateControl &c) {
            {
                std::lock_guard<std::mutex> lock(c.exe_mutex_);
                c.exe_path_ = QString::fromStdString(program);
            }
            dlg->setExit();
            if (update_flag) {
                emit c.updateOver(result);
            } else {
                emit c.downloadOver(result);
            }
        });
    }).detach();
}

void VersionUpdateControl::askShowFile() {
    if (showBox(tr2("View downloaded file", "查看下载文件"),
                orange4(tr2("Do you want to open the download file?", "是否要打开查看下载文件？")),
                true)) {
        std::lock_guard<std::mutex> lock(update_->mutex);
        update_->update.openDownloadFileDir();
    }
}

void VersionUpdateControl::onUpdateOver(int result) {
    const QString title = tr2("Version update", "版本更新");
    if (result == 1) {
        const QString complete = green4(
            tr2("Download successful, version update complete!", "下载成功，版本更新完成！"));
        // Only forms 1 and 2 offer removal of the old version, matching the forms _deleteSelf
        // accepts.
        if (options_.install_form == 1 || options_.install_form == 2) {
            if (showBox(title,
                        complete + QStringLiteral("<br>") +
                            orange4(tr2("Do you want to delete the old version?",
                                        "是否要删除老版本？")),
                        true)) {
                _deleteSelf();
            }
        } else {
            showBox(title, complete, false);
        }
        // The new program is started after the question and before the parent window closes; with
        // no verified program, nothing starts.
        runUpdateVersion();
        if (parent_ != nullptr) {
            parent_->close();
        }
        return;
    }
    if (result == 2) {
        showBox(title,
                green4(tr2("Download success!", "下载成功！")) + QStringLiteral("<br>") +
                    red4(tr2("Unzip failed!", "解压失败！")),
                false);
        // The package was kept for this case, so the user can inspect it.
        askShowFile();
        return;
    }
    showBox(title, red4(tr2("Download failed, version update failed!", "下载失败，版本更新失败！")),
            false);
    std::lock_guard<std::mutex> lock(update_->mutex);
    // A failed download may have left a partial file; it is removed here.
    update_->update.deleteDownloadFile();
}

void VersionUpdateControl::onDownloadOver(int result) {
    if (result != 1) {
        showBox(tr2("Version update", "版本更新"),
                red4(tr2("Download failed, version update failed!", "下载失败，版本更新失败！")),
                false);
        std::lock_guard<std::mutex> lock(update_->mutex);
        update_->update.deleteDownloadFile();
        return;
    }
    showBox(tr2("Download", "下载"), green4(tr2("Download successful!", "下载成功！")), false);
    {
        const QString suffix =
            options_.install_form == 2 ? QStringLiteral(".pack.zip") : QStringLiteral(".zip");
        // getServerVersionName takes the mutex itself, and std::mutex is not recursive, so the
        // name is built before the lock below. Example: name_ "Tool" with version text "2.1" gives
        // "Tool V2.1.zip", or "Tool V2.1.pack.zip" for form 2.
        const QString name = getServerVersionName() + suffix;
        std::lock_guard<std::mutex> lock(update_->mutex);
        update_->update.renameDownloadFile(name);
    }
    askShowFile();
}

void VersionUpdateControl::_deleteSelf() {
    if (options_.install_form != 1 && options_.install_form != 2) {
        return;
    }
    const QFileInfo exe(options_.exe_path);
    const bool folder = options_.install_form == 2;
    // Form 2 removes the folder holding the executable; form 1 removes only the executable file.
    const QString target = folder ? exe.absolutePath() : exe.absoluteFilePath();
    if (!platform::startSelfRemoval(target.toStdString(), folder)) {
        // A failure is only logged; the update itself has already succeeded.
        std::cerr << "update: the old version could not be scheduled for removal\n";
    }
}
