// The help menu's version dialog: shows the running version, checks the
// server in the background and offers a download-only run and, when the
// server has a newer version, an update run.
#pragma once

#include "update/life_anchor.h"

#include <QDialog>

class QLabel;
class QPushButton;
class VersionUpdateControl;

class VersionUpdateDlg : public QDialog {
    Q_OBJECT

public:
    VersionUpdateDlg(QWidget *parent, VersionUpdateControl *ctrl, int language);
    ~VersionUpdateDlg() override;

    QLabel *megLabel() const { return meg_; }
    QLabel *versionLabel() const { return version_; }
    QPushButton *downloadButton() const { return download_; }
    QPushButton *updateButton() const { return update_; }

signals:
    void checked(bool ok);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void onChecked(bool ok);
    QString tr2(const char *english, const char *chinese) const;

    VersionUpdateControl *ctrl_;
    int language_;
    QLabel *meg_;
    QLabel *version_;
    QPushButton *download_;
    QPushButton *update_;
    QPushButton *cancel_;
    LifeAnchor<VersionUpdateDlg> anchor_{this};
};
