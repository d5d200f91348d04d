// OutTextEdit: the read-only, coloured log view of the pages. Any thread hands
// it log lines (text runs with colours, boldness and sizes, an optional ">>> "
// head and an optional elapsed-time suffix); the window thread shows them. The
// view empties itself as a whole when full and can append everything it empties
// to a log file named after the local time its logging period began.
#pragma once

#include <QColor>
#include <QString>
#include <QStringList>
#include <QTextEdit>

#include <atomic>
#include <functional>
#include <vector>

class QLayout;

class OutTextEdit : public QTextEdit {
    Q_OBJECT

public:
    // Bits of DisplayOptions::end.
    enum EndBits { kUsedTime = 1, kTotalTime = 2, kRestartUsed = 4, kRestartTotal = 8 };

    // Per-run lists may be shorter than the runs: missing entries (and invalid
    // colours) take black, not bold, size 3.
    struct DisplayOptions {
        int tab_n = 0;  // head with tab_n - 1 "=" before ">>> " when above 0
        std::vector<QColor> colors;
        std::vector<bool> bolds;
        std::vector<int> sizes;
        bool clear = false;
        int end = 0;
    };

    // Seconds of wall-clock time; replaceable so tests can set the time.
    using Clock = std::function<double()>;

    explicit OutTextEdit(QWidget *parent = nullptr, QTextEdit *placeholder = nullptr,
                         QLayout *layout = nullptr);

    void setHeadColor(int r, int g, int b);
    bool setOutputConfig(bool enable, const QString &path, const QString &head = "log");
    void setSuportViewMaxLine(int lines) { m_max_lines = lines; }
    QString getOutputFileDir() const;
    QString getOutputFilePath() const;
    QString getLocalTimeStr() const { return m_file_time; }
    void resetLineCount() { m_line_count = 0; }
    int lineCount() const { return m_line_count; }

    // Callable from any thread; applied on the window thread in the order asked.
    void setUpdatedView(const QString &markup, bool clear = false);
    void setDisplay(const QStringList &texts, const DisplayOptions &options);
    void setDisplay(const QStringList &texts);
    // Builds the markup of one log line and updates the times as setDisplay does.
    QString buildLine(const QStringList &texts, const DisplayOptions &options);

    // One single-line entry of appendLines; options must outlive the call.
    struct Line {
        QStringList texts;
        const DisplayOptions *options = nullptr;
    };
    // Window thread only. The same outcome as showing the entries one by one
    // (the view emptied, and written to the open log file, whenever it is
    // full), but only what stays visible is built and put into the widget, and
    // the file is opened once per call: a fast stream costs no per-line widget
    // work. Times are not touched, so options with end bits are not honoured;
    // texts are plain (no markup), as the file gets them as they stand.
    void appendLines(const std::vector<Line> &lines);

    // Callable from any thread; the file work is done on the window thread.
    void restartView();
    void endView();
    void resetTime(bool first = false, bool last = true);

    void setClock(Clock clock);
    // "2s", "0.12s": seconds with at most three decimals.
    static QString formatSeconds(double seconds);

signals:
    void updateRequested(const QString &markup, bool clear);
    void restartRequested(double now);
    void endRequested();

private:
    void applyUpdate(const QString &markup, bool clear);
    void applyRestart(double now);
    void applyEnd();
    void flush();
    // The lines the view shows that the file does not hold yet, each ended
    // by a line feed; empty when the file holds them all.
    QString unwrittenText() const;
    void appendToFile(const QString &text) const;
    void emptyView();
    double now() const;

    QColor m_head_color{0, 0, 255};
    int m_max_lines = 100;
    // How much of the view's text (with the line feed after it) is in the log file.
    int m_written_chars = 0;
    int m_line_count = 0;
    std::atomic<double> m_start_time{0};
    std::atomic<double> m_last_time{0};
    bool m_output_enabled = false;
    bool m_file_open = false;
    QString m_output_dir;
    QString m_file_head = QStringLiteral("log");
    QString m_file_time;
    QString m_file_name;
    Clock m_clock;
};
