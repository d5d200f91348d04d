/*
 * Builds and drives the progress strip shown during an update download. The constructor lays out
 * two labels over a 0 to 100 bar and wires four signals to the widgets' setters, so Qt's automatic
 * connection queues setter calls made on a worker thread onto the window thread. show() sets the
 * texts and percent directly, so it must run on the window thread; setProgressView and the text
 * setters then feed the strip. Two static helpers turn byte counts into the percent and the size
 * text.
 */
#include "update/update_progress_dlg.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

UpdateProgressDlg::UpdateProgressDlg(QWidget *parent) : QDialog(parent) {
    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setStyleSheet(QStringLiteral("background-color: LightBlue;"));
    setFixedSize(600, 60);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *row = new QHBoxLayout();
    row->setContentsMargins(5, 5, 5, 0);
    QFont label_font(QStringLiteral("Times New Roman"), 12, 75);
    label_font.setBold(true);
    left_ = new QLabel(this);
    left_->setFont(label_font);
    left_->setStyleSheet(QStringLiteral("color: rgb(255, 100, 0);"));
    right_ = new QLabel(this);
    right_->setFont(label_font);
    right_->setStyleSheet(QStringLiteral("color: rgb(0, 0, 0);"));
    right_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(left_, 1);
    row->addWidget(right_, 1);
    layout->addLayout(row);
    bar_ = new QProgressBar(this);
    QFont bar_font(QStringLiteral("Times New Roman"), 16);
    bar_font.setBold(true);
    bar_->setFont(bar_font);
    bar_->setTextVisible(true);
    bar_->setStyleSheet(QStringLiteral("color: rgb(0, 200, 0);"));
    bar_->setRange(0, 100);
    bar_->setValue(0);
    layout->addWidget(bar_, 1);

    // Connected rather than called, so worker threads never touch the widgets themselves;
    // exitRequested closes the strip the same way.
    connect(this, &UpdateProgressDlg::leftMegChanged, left_, &QLabel::setText);
    connect(this, &UpdateProgressDlg::rightMegChanged, right_, &QLabel::setText);
    connect(this, &UpdateProgressDlg::percentChanged, bar_, &QProgressBar::setValue);
    connect(this, &UpdateProgressDlg::exitRequested, this, &QDialog::close);
}

void UpdateProgressDlg::show(const QString &lmeg, const QString &rmeg, int value) {
    setWindowModality(Qt::ApplicationModal);
    left_->setText(lmeg);
    right_->setText(rmeg);
    // Seeds the remembered percent, so a first setProgressView that yields the same value emits
    // nothing.
    last_percent_ = value;
    bar_->setValue(value);
    QDialog::show();
}

int UpdateProgressDlg::percentOf(int64_t total, int64_t count) {
    if (count <= 0) {
        return 0;
    }
    // This branch also catches a total of 0 with a positive count, so there is never a division by
    // zero; for example, total 2000 and count 999 give 99900 / 2000 = 49.
    if (count >= total) {
        return 100;
    }
    return static_cast<int>(count * 100 / total);
}

void UpdateProgressDlg::setProgressView(int64_t total, int64_t count) {
    const int percent = percentOf(total, count);
    // exchange stores and compares in one step, so only a changed percent is sent across threads.
    if (last_percent_.exchange(percent) != percent) {
        emit percentChanged(percent);
    }
}

QString UpdateProgressDlg::sizeText(int64_t count) {
    if (count <= 0) {
        return {};
    }
    double value = static_cast<double>(count) / 1024.0;
    QString unit = QStringLiteral(" KB");
    // Only KB and MB are used, so 3 GiB shows as 3072 MB. Example: 1536 bytes gives 1.5, printed
    // as "1.500" and trimmed to "1.5 KB".
    if (value >= 1024.0) {
        value /= 1024.0;
        unit = QStringLiteral(" MB");
    }
    QString text = QString::number(value, 'f', 3);
    while (text.endsWith(QLatin1Char('0'))) {
        text.chop(1);
    }
    if (text.endsWith(QLatin1Char('.'))) {
        text.chop(1);
    }
    return text + unit;
}
