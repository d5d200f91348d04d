// The frameless progress strip of an update run: a left text, a right text
// (the bytes so far) and a progress bar. Its setters may be called from any
// thread and act on the window thread.
#pragma once

#include <QDialog>
#include <QString>

#include <atomic>
#include <cstdint>

class QLabel;
class QProgressBar;

class UpdateProgressDlg : public QDialog {
    Q_OBJECT

public:
    explicit UpdateProgressDlg(QWidget *parent = nullptr);

    void show(const QString &lmeg, const QString &rmeg, int value);
    void setLeftMegView(const QString &text) { emit leftMegChanged(text); }
    void setRightMegView(const QString &text) { emit rightMegChanged(text); }
    void setProgressView(int64_t total, int64_t count);
    void setExit() { emit exitRequested(); }

    // 0 for no bytes, 100 once the count reaches the total, else the whole
    // part of count * 100 / total.
    static int percentOf(int64_t total, int64_t count);
    // "1.5 KB", "1 MB": three decimals without trailing zeros; empty for 0.
    static QString sizeText(int64_t count);

    QLabel *leftLabel() const { return left_; }
    QLabel *rightLabel() const { return right_; }
    QProgressBar *progressBar() const { return bar_; }

signals:
    void leftMegChanged(const QString &text);
    void rightMegChanged(const QString &text);
    void percentChanged(int percent);
    void exitRequested();

private:
    QLabel *left_;
    QLabel *right_;
    QProgressBar *bar_;
    std::atomic<int> last_percent_{0};
};
