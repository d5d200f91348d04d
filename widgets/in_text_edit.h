// InTextEdit: a multi-line editor for a sequence of numbers typed as items
// separated by a delimiter (decimal, hexadecimal or floating-point), or for a
// plain text with a length range. Every change is checked and tidied at once
// with the cursor kept where the user types; the owner hears of every change of
// the parsed value. Losing the focus tidies the text once more.
#pragma once

#include <QString>
#include <QTextEdit>

#include <functional>
#include <mutex>
#include <vector>

class QLayout;

class InTextEdit : public QTextEdit {
    Q_OBJECT

public:
    enum Mode { TextMode = 0, DecimalList = 1, HexList = 2, FloatList = 3 };
    using TextCallback = std::function<void(const QString &)>;
    using IntListCallback = std::function<void(const std::vector<long long> &)>;
    using FloatListCallback = std::function<void(const std::vector<double> &)>;

    explicit InTextEdit(QWidget *parent = nullptr, QTextEdit *placeholder = nullptr,
                        QLayout *layout = nullptr);

    // Mode 0: lengths not below 0; the value becomes minLength blanks.
    bool setMode(int mode, int minLength, int maxLength, TextCallback callback);
    // Modes 1 and 2: maxCount is taken when above 0. The value becomes empty.
    bool setMode(int mode, long long min, long long max, IntListCallback callback,
                 int maxCount = 0);
    // Mode 3: at most `precision` digits after the point (-1 no limit).
    bool setMode(int mode, double min, double max, int precision, FloatListCallback callback);

    bool setMaxNum(int mode, int count);
    bool setDelimiter(const QString &delimiter);
    QString getDelimiter() const { return m_delimiter; }

    // Display operations, callable from any thread: the value is taken at once,
    // the text is shown on the window thread. They never call the callback.
    void setTextView(const QString &text);
    void setDecValues(const std::vector<long long> &values, int width = -1);
    void setHexValues(const std::vector<long long> &values, int width = -1);
    void setFloatValues(const std::vector<double> &values, int precision = -1);
    QString getFloatValueStr(double value, int precision) const;

    int mode() const { return m_mode; }
    QString getText() const;
    std::vector<long long> getIntValues() const;
    std::vector<double> getFloatValues() const;

signals:
    void ownTextRequested(const QString &text);

protected:
    void focusOutEvent(QFocusEvent *event) override;

private:
    struct Checked {
        QString text;
        int cursor = 0;
        std::vector<long long> ints;
        std::vector<double> floats;
    };

    void showIntValues(const std::vector<long long> &values,
                       const std::function<QString(long long)> &format);
    void onTextChanged();
    void showOwnText(const QString &text, int cursor);
    void replaceText(const QString &text, int cursor);
    Checked liveCheckIntList(const QString &text, int cursor) const;
    Checked liveCheckFloatList(const QString &text, int cursor) const;
    int cutBeyondPrecision(QString &item) const;
    static void dropLastChar(QString &item, int start, int &cursor);
    Checked finishCheckList(const QString &text) const;
    QString cutTextToMax(const QString &text, int &cursor) const;
    void takeValue(const Checked &checked);
    void takeText(const QString &text);
    bool inIntRange(long long value) const { return value >= m_min && value <= m_max; }
    bool inFloatRange(double value) const { return value >= m_fmin && value <= m_fmax; }

    int m_mode = TextMode;
    long long m_min = 0;
    long long m_max = 32767;
    double m_fmin = 0;
    double m_fmax = 32767;
    int m_max_count = 32767;
    int m_precision = -1;
    QString m_delimiter = QStringLiteral(" ");
    int m_cursor = 0;
    bool m_rewriting = false;
    TextCallback m_text_callback;
    IntListCallback m_int_callback;
    FloatListCallback m_float_callback;

    mutable std::mutex m_value_mutex;
    QString m_text_value;
    std::vector<long long> m_int_value;
    std::vector<double> m_float_value;
};
