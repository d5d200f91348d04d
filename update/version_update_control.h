// The user-facing update: a silent check at every start that asks only when
// a newer version exists, the version dialog of the help menu, download-only
// and update runs behind a progress strip, unpacking and verifying the new
// program, starting it, removing the old one and closing. Network work runs
// on background threads; dialogs and boxes on the window thread.
#pragma once

#include "platform/program_trust.h"
#include "shell/update_hook.h"
#include "update/life_anchor.h"
#include "update/update_progress_dlg.h"
#include "update/version_update.h"
#include "update/version_update_dlg.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class QWidget;

// A box of the update flow, shown modally on the main window.
struct UpdateBox {
    QString title;
    QString text;
    bool yes_no = false;  // Yes/No with the question icon, else OK alone
};

class VersionUpdateControl : public QObject, public UpdateHook {
    Q_OBJECT

public:
    struct Options {
        int install_form = 0;
        // The running executable (its folder for install form 2).
        QString exe_path;
        platform::ProgramTrust trust;
        VersionUpdate::Timeouts timeouts;
    };
    // The install form, the running executable and the maker's keys as
    // this build knows them.
    static Options defaultOptions();

    VersionUpdateControl(QWidget *parent, int language, const QString &name, int64_t version,
                         const QString &url, Options options = defaultOptions());
    ~VersionUpdateControl() override;

    using CheckCallback = std::function<void(bool ok, int comparison)>;
    void startCheckVersion(CheckCallback callback = {});
    bool checkServerVersionHigh() const;
    void startCheckView() { emit versionDialogRequested(); }
    void setStartDownload(bool update_flag) { emit startDownload(update_flag); }
    void _setStartDownload(bool update_flag);

    QString getExePath() const;
    void clearExePath();
    bool runUpdateVersion();

    QString getCurrentVersionName() const;
    QString getServerVersionName() const;
    int languageMode() const { return language_; }

    // Who answers the boxes (tests answer them themselves); returns true
    // for OK or Yes.
    using BoxPresenter = std::function<bool(const UpdateBox &)>;
    void setBoxPresenter(BoxPresenter presenter) { presenter_ = std::move(presenter); }

    UpdateProgressDlg *progressDlg() const { return progress_dlg_; }
    VersionUpdateDlg *versionDlg() const { return version_dlg_; }
    // The query and download state; lock updateMutex() while a thread may run.
    VersionUpdate &versionUpdate() { return update_->update; }
    std::mutex &updateMutex() const { return update_->mutex; }

    void startStartupCheck() override { startCheckVersion(); }
    void checkVersion(int language_mode) override;

signals:
    void checkResult(bool ok, int comparison);
    void startDownload(bool update_flag);
    void downloadOver(int result);
    void updateOver(int result);
    void versionDialogRequested();

private:
    void onCheckResult(bool ok, int comparison);
    void onDownloadOver(int result);
    void onUpdateOver(int result);
    void onVersionDialog();
    void _deleteSelf();
    bool showBox(const QString &title, const QString &text, bool yes_no);
    void askShowFile();
    QString tr2(const char *english, const char *chinese) const;

    QWidget *parent_;
    int language_;
    QString name_;
    int64_t version_;
    Options options_;
    // Shared with the check and run threads, which may outlive this object;
    // the check at start and one from the dialog may overlap.
    struct Shared {
        std::mutex mutex;
        VersionUpdate update;
    };
    std::shared_ptr<Shared> update_;
    mutable std::mutex exe_mutex_;
    QString exe_path_;
    BoxPresenter presenter_;
    QPointer<UpdateProgressDlg> progress_dlg_;
    QPointer<VersionUpdateDlg> version_dlg_;
    LifeAnchor<VersionUpdateControl> anchor_{this};
};
