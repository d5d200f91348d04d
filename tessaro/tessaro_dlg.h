// The tool's window: the painted parameter panel and status strip, the
// result text, the start button and the coloured log. It owns the test and
// is the test thread's only way to the operator: every log entry is handed
// over synchronously and appended on the window's thread; once the window
// closes, the test thread is stopped and waited for, and nothing it still
// sends reaches the window.
#pragma once

#include <QDialog>
#include <QFont>
#include <QRect>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "tessaro_config.h"
#include "tessaro_test.h"

class QLabel;
class QPushButton;
class QTextEdit;

class CTessaroDlg : public QDialog, public tessaro::CTessaroView {
    Q_OBJECT
public:
    // Reads the configuration from the executable at exe_path; locale_iso639
    // is the user's locale language name, none when it cannot be had.
    CTessaroDlg(const std::string &exe_path, const std::optional<std::string> &locale_iso639,
                QWidget *parent = nullptr);
    ~CTessaroDlg() override;

    // False when the executable carries no valid configuration: the window
    // must not be shown; ShowConfigFailure tells the operator.
    bool IsConfigured() const { return configured_; }
    void ShowConfigFailure();

    // CTessaroView, called by the test thread.
    void WriteLog(const tessaro::LogEntry &entry) override;
    void ShowResult(int state) override;
    void SetButtonCaption(bool running) override;

    // What the operator sees, for the tests.
    QString LogText() const;
    QString ResultText() const;
    int ResultState() const { return result_state_; }
    QPushButton *StartButton() const { return button_; }
    QTextEdit *LogView() const { return log_; }
    tessaro::CTessaroTest *Test() const { return test_.get(); }

    void done(int r) override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void LayoutDialog();
    void OnButton();
    void AppendLogEntry(const tessaro::LogEntry &entry);
    void ApplyResult(int state);
    void Received();
    void PaintPanel(class QPainter &p);
    void PaintStrip(class QPainter &p);
    // Closes the hand-over and stops and waits for the test thread.
    void Shutdown();

    bool configured_ = false;
    tessaro::TestToolConfig config_;
    QString title_;
    std::unique_ptr<tessaro::CTessaroTest> test_;

    QTextEdit *log_ = nullptr;
    QPushButton *button_ = nullptr;
    QLabel *result_ = nullptr;
    QObject *courier_ = nullptr;  // context of the calls from the test thread
    int result_state_ = 0;

    QFont log_font_, value_font_, label_font_, version_font_, strip_font_, button_font_,
        result_font_;
    QRect strip_rect_, panel_rect_, result_rect_;

    std::mutex gate_;
    std::condition_variable appended_cv_;
    bool closed_ = false;
    uint64_t posted_ = 0;
    uint64_t appended_ = 0;
};
