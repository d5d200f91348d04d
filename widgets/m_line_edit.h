// MyQLineEdit: a one-line field that keeps its content valid while the user
// types (text with a length range, or a decimal or hexadecimal whole number
// with a value range) and tells its owner every value it accepts.
#pragma once

#include <QLineEdit>
#include <QVariant>

#include <functional>
#include <mutex>

class QLayout;

class MyQLineEdit : public QLineEdit {
    Q_OBJECT

public:
    enum Mode { TextMode = 0, DecimalMode = 1, HexMode = 2 };
    using NumberCallback = std::function<void(long long)>;
    using TextCallback = std::function<void(const QString &)>;

    // With a designer line edit held by a grid or box layout, the new field copies
    // its look and takes its place; otherwise it is placed by the caller.
    explicit MyQLineEdit(QWidget *parent = nullptr, QLineEdit *designer = nullptr,
                         QLayout *layout = nullptr);

    // Number modes (1 decimal, 2 hexadecimal): max >= min, and min >= 0 in
    // hexadecimal. The value becomes min. `finished` is optional.
    bool setEditMode(int mode, long long min, long long max, NumberCallback changed,
                     NumberCallback finished = nullptr);
    // Text mode (0): both lengths above 0. The value becomes the empty text.
    bool setEditMode(int mode, int minLength, int maxLength, TextCallback changed);

    // Callable from any thread: the value is taken at once, the text is shown on
    // the window thread. None of them calls a callback.
    void setString(const QString &text);
    void setDecValue(long long value, int width = -1);
    void setHexValue(long long value, int digits = -1);

    // A QString in text mode (or after setString), a qlonglong in number modes.
    QVariant getValue() const;
    long long getNumber() const { return getValue().toLongLong(); }
    QString getString() const { return getValue().toString(); }
    int editMode() const { return m_mode; }

signals:
    void ownTextRequested(const QString &text);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    enum class Verdict { Accept, Unfinished, Reject };

    void onTextEdited(const QString &text);
    void showOwnText(const QString &text);
    Verdict judge(QString &candidate, int &cursor, QVariant &accepted) const;
    void finishEditing();
    void report(const QVariant &value);
    bool acceptValue(const QVariant &value);
    QString numberText(long long value) const;

    int m_mode = TextMode;
    long long m_min = 0;
    long long m_max = 32767;
    NumberCallback m_number_changed;
    NumberCallback m_number_finished;
    TextCallback m_text_changed;

    mutable std::mutex m_value_mutex;
    QVariant m_value{QString()};
};
