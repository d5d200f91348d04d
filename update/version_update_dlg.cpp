/*
 * Builds the help menu's version dialog and runs one server check each time it is shown. showEvent
 * writes the current version and starts the check through the control; the result comes back as
 * the checked signal, and onChecked adds the server version and unlocks the buttons. Download and
 * Update hand over to the control's _setStartDownload with false or true, and Cancel only closes
 * the dialog.
 */
#include "update/version_update_dlg.h"

#include "update/version_update_control.h"

#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

VersionUpdateDlg::VersionUpdateDlg(QWidget *parent, VersionUpdateControl *ctrl, int language)
    : QDialog(parent), ctrl_(ctrl), language_(language) {
    setFixedSize(450, 120);
    setWindowTitle(tr2("Detecting version updates", "检测版本更新"));
    const QFont font(QStringLiteral("Times New Roman"), 10);
    auto *layout = new QVBoxLayout(this);
    // The dialog's size is fixed: the two version lines need every pixel the
    // status line and the margins leave them.
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(4);
    meg_ = new QLabel(this);
    meg_->setFont(font);
    version_ = new QLabel(this);
    version_->setFont(font);
    version_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    version_->setFrameShape(QFrame::StyledPanel);
    version_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(meg_);
    layout->addWidget(version_);
    auto *row = new QHBoxLayout();
    row->addStretch();
    download_ = new QPushButton(tr2("Download", "下载"), this);
    update_ = new QPushButton(tr2("Update", "更新"), this);
    cancel_ = new QPushButton(tr2("Cancel", "取消"), this);
    // Both buttons stay disabled until a check succeeds, and Update is enabled only when the
    // server's version is higher.
    download_->setEnabled(false);
    update_->setEnabled(false);
    row->addWidget(download_);
    row->addWidget(update_);
    row->addWidget(cancel_);
    layout->addLayout(row);

    connect(cancel_, &QPushButton::clicked, this, &QDialog::close);
    connect(download_, &QPushButton::clicked, this, [this] { ctrl_->_setStartDownload(false); });
    connect(update_, &QPushButton::clicked, this, [this] { ctrl_->_setStartDownload(true); });
    // Whatever thread the check callback runs on, emitting checked through this auto connection
    // makes onChecked run on the dialog's own thread.
    connect(this, &VersionUpdateDlg::checked, this, &VersionUpdateDlg::onChecked);
}

VersionUpdateDlg::~VersionUpdateDlg() {
    anchor_.release();
}

QString VersionUpdateDlg::tr2(const char *english, const char *chinese) const {
    // Language 1 picks the English text, and every other value picks the Chinese one.
    return QString::fromUtf8(language_ == 1 ? english : chinese);
}

void VersionUpdateDlg::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    setWindowModality(Qt::ApplicationModal);
    // Every showing rewrites both labels and starts a fresh check, so reopening the dialog repeats
    // the query.
    version_->setText(tr2("Current version: ", "当前版本: ") +
                      QStringLiteral("<font color=#000000 size=4>") +
                      ctrl_->getCurrentVersionName() + QStringLiteral("</font>"));
    meg_->setText(QStringLiteral("<font color=#FF6400 size=3>") +
                  tr2("Checking for a version update...", "正在检测是否有版本更新 ...") +
                  QStringLiteral("</font>"));
    meg_->show();
    // The callback holds only the anchor's handle, not this pointer, and ignores the comparison
    // because onChecked asks checkServerVersionHigh itself.
    auto handle = anchor_.handle();
    ctrl_->startCheckVersion([handle](bool ok, int) {
        handle.with([ok](VersionUpdateDlg &dlg) { emit dlg.checked(ok); });
    });
}

void VersionUpdateDlg::onChecked(bool ok) {
    // On failure the error replaces the status line, and the buttons keep whatever state they had.
    if (!ok) {
        meg_->setText(QStringLiteral("<font color=#C80000 size=3>") +
                      tr2("An error occurred while checking for updates!", "检测更新时发生错误！") +
                      QStringLiteral("</font>"));
        return;
    }
    meg_->clear();
    meg_->hide();
    // The server line is appended to the text showEvent wrote, which gives the two version lines
    // the fixed layout leaves room for.
    version_->setText(version_->text() + QStringLiteral("<br>") +
                      tr2("Server version: ", "服务器版本: ") +
                      QStringLiteral("<font color=#FF6400 size=4>") +
                      ctrl_->getServerVersionName() + QStringLiteral("</font>"));
    download_->setEnabled(true);
    update_->setEnabled(ctrl_->checkServerVersionHigh());
}
