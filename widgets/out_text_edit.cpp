#include "out_text_edit.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>

#include <chrono>
#include <cmath>

#include "number_text.h"
#include "widget_support.h"

namespace {

double wallClockSeconds() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

int countLines(const QString &markup) {
    if (markup.isEmpty()) {
        return 0;
    }
    if (markup.contains(QLatin1Char('\n'))) {
        return static_cast<int>(markup.count(QLatin1Char('\n'))) + 1;
    }
    return static_cast<int>(markup.count(QLatin1String("<br>"))) + 1;
}

}  // namespace

OutTextEdit::OutTextEdit(QWidget *parent, QTextEdit *placeholder, QLayout *layout)
    : QTextEdit(parent), m_clock(wallClockSeconds) {
    if (placeholder != nullptr) {
        widgets::copyScrollAreaLook(this, placeholder);
        setContextMenuPolicy(placeholder->contextMenuPolicy());
        widgets::takePlace(this, placeholder, layout);
    } else {
        setFont(widgets::defaultFieldFont());
    }
    setReadOnly(true);
    // A log is never edited: keeping undo steps for every line only costs memory.
    setUndoRedoEnabled(false);
    // Elapsed times count from the view's creation until the owner resets them,
    // never from the start of the epoch.
    resetTime(true, true);
    // Automatic connections: a call on the window thread is applied at once, a
    // call from a worker is queued, and queued calls keep their order.
    connect(this, &OutTextEdit::updateRequested, this, &OutTextEdit::applyUpdate,
            Qt::AutoConnection);
    connect(this, &OutTextEdit::restartRequested, this, &OutTextEdit::applyRestart,
            Qt::AutoConnection);
    connect(this, &OutTextEdit::endRequested, this, &OutTextEdit::applyEnd, Qt::AutoConnection);
}

void OutTextEdit::setClock(Clock clock) {
    m_clock = clock ? std::move(clock) : Clock(wallClockSeconds);
}

double OutTextEdit::now() const {
    return m_clock();
}

void OutTextEdit::setHeadColor(int r, int g, int b) {
    auto wrap = [](int v) { return ((v % 256) + 256) % 256; };
    m_head_color = QColor(wrap(r), wrap(g), wrap(b));
}

bool OutTextEdit::setOutputConfig(bool enable, const QString &path, const QString &head) {
    if (!enable) {
        m_output_enabled = false;
        return true;
    }
    if (path.isEmpty()) {
        return false;
    }
    const QString absolute = QDir::cleanPath(QDir(path).absolutePath());
    if (!QDir().mkpath(absolute) || !QFileInfo(absolute).isDir()) {
        return false;
    }
    m_output_enabled = true;
    m_output_dir = path;
    m_file_head = head;
    return true;
}

QString OutTextEdit::getOutputFileDir() const {
    return QDir::cleanPath(QDir(m_output_dir).absolutePath());
}

QString OutTextEdit::getOutputFilePath() const {
    return getOutputFileDir() + QLatin1Char('/') + m_file_name;
}

QString OutTextEdit::formatSeconds(double seconds) {
    return widgets::floatText(seconds, 3) + QLatin1Char('s');
}

QString OutTextEdit::buildLine(const QStringList &texts, const DisplayOptions &options) {
    QString line;
    if (options.tab_n > 0) {
        line += QStringLiteral("<b><font color=") + m_head_color.name() + QLatin1Char('>') +
                QString(options.tab_n - 1, QLatin1Char('=')) + QStringLiteral(">>> </font></b>");
    }
    size_t run = 0;
    for (const QString &text : texts) {
        if (text.isEmpty()) {
            continue;  // takes no slot in the per-run lists
        }
        QColor color(0, 0, 0);
        if (run < options.colors.size() && options.colors[run].isValid()) {
            color = options.colors[run];
        }
        const bool bold = run < options.bolds.size() && options.bolds[run];
        const int size = run < options.sizes.size() ? options.sizes[run] : 3;
        QString markup = QStringLiteral("<font color=") + color.name() + QStringLiteral(" size=") +
                         QString::number(size) + QLatin1Char('>') + text +
                         QStringLiteral("</font>");
        line += bold ? QStringLiteral("<b>") + markup + QStringLiteral("</b>") : markup;
        ++run;
    }
    const double moment = now();
    QStringList parts;
    if (options.end & kUsedTime) {
        parts << formatSeconds(moment - m_last_time.load());
    }
    if (options.end & kTotalTime) {
        parts << formatSeconds(moment - m_start_time.load());
    }
    if (!parts.isEmpty()) {
        line += QStringLiteral(" <font color=#646464> (") + parts.join(QStringLiteral(", ")) +
                QStringLiteral(")</font>");
    }
    if (options.end & kRestartTotal) {
        m_start_time = moment;
    }
    if (options.end & kRestartUsed) {
        m_last_time = moment;
    }
    return line;
}

void OutTextEdit::setDisplay(const QStringList &texts, const DisplayOptions &options) {
    setUpdatedView(buildLine(texts, options), options.clear);
}

void OutTextEdit::setDisplay(const QStringList &texts) {
    setDisplay(texts, DisplayOptions());
}

void OutTextEdit::setUpdatedView(const QString &markup, bool clear) {
    emit updateRequested(markup, clear);
}

void OutTextEdit::resetTime(bool first, bool last) {
    const double moment = now();
    if (first) {
        m_start_time = moment;
    }
    if (last) {
        m_last_time = moment;
    }
}

void OutTextEdit::restartView() {
    const double moment = now();
    m_start_time = moment;
    m_last_time = moment;
    emit restartRequested(moment);
}

void OutTextEdit::endView() {
    emit endRequested();
}

void OutTextEdit::applyRestart(double moment) {
    if (m_output_enabled) {
        const QDateTime local =
            QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::floor(moment * 1000.0)));
        m_file_time = local.toString(QStringLiteral("yyyy_MM_dd_HHmmss"));
        m_file_name = m_file_head + QLatin1Char('_') + m_file_time + QStringLiteral(".txt");
        m_file_open = true;
    }
    // The new file is named first, so what the view still shows opens the new file.
    m_written_chars = 0;
    applyUpdate(QString(), true);
}

void OutTextEdit::applyEnd() {
    flush();
    m_file_open = false;
}

void OutTextEdit::emptyView() {
    clear();
    m_line_count = 0;
    m_written_chars = 0;
}

void OutTextEdit::applyUpdate(const QString &markup, bool clearFirst) {
    const int lines = countLines(markup);
    if (clearFirst) {
        flush();
        emptyView();
    }
    if (lines == 0) {
        return;
    }
    if (m_line_count + lines > m_max_lines) {
        flush();
        emptyView();
    }
    m_line_count += lines;
    append(markup);
    flush();
}

void OutTextEdit::flush() {
    if (!m_file_open) {
        return;
    }
    // Every line goes to the file as soon as it is shown, so a program that is
    // killed loses at most the line it was writing. The view holds at most a
    // screenful, so taking its text again costs little.
    const QString text = unwrittenText();
    if (!text.isEmpty()) {
        appendToFile(text);
        m_written_chars += static_cast<int>(text.size());
    }
}

QString OutTextEdit::unwrittenText() const {
    const QString text = toPlainText();
    if (text.isEmpty() || text.size() < m_written_chars) {
        return QString();
    }
    // Each line ends with a line feed in the file, the view's last one too.
    return text.mid(m_written_chars) + QLatin1Char('\n');
}

void OutTextEdit::appendToFile(const QString &text) const {
    QFile file(getOutputFilePath());
    if (!file.open(QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered)) {
        return;  // the log file is a convenience; the view goes on without it
    }
    QByteArray bytes = text.toUtf8();
    // A program killed in the middle of a flush leaves its last line cut
    // short; a restart within the same second appends to that file, and the
    // new text must not run on from the cut line.
    char last = '\n';
    if (file.size() > 0 && file.seek(file.size() - 1) && file.getChar(&last) && last != '\n') {
        bytes.prepend('\n');
    }
    file.write(bytes);
}

void OutTextEdit::appendLines(const std::vector<Line> &lines) {
    if (lines.empty()) {
        return;
    }
    static const DisplayOptions kPlain;
    auto plainOf = [](const Line &line) {
        QString text;
        for (const QString &t : line.texts) {
            text += t;
        }
        return text;
    };
    // Every line goes to the file (what the view shows and has not written
    // yet first), in one write for the whole batch.
    if (m_file_open) {
        QString fileText = unwrittenText();
        for (const Line &line : lines) {
            fileText += plainOf(line) + QLatin1Char('\n');
        }
        appendToFile(fileText);
    }
    // Walk the entries as single appends would, noting where the view would
    // have been emptied; only what stays visible is built.
    bool emptied = false;
    size_t shownFrom = 0;
    int count = m_line_count;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (count + 1 > m_max_lines) {
            emptied = true;
            shownFrom = i;
            count = 0;
        }
        ++count;
    }
    if (emptied) {
        clear();
    }
    m_line_count = count;
    // One edit of the document for the whole tail, laid out once: appending
    // line by line lays the document out again for every line (the scroll bar
    // asks for its new height), which kept a fast stream's window thread busy.
    QScrollBar *bar = verticalScrollBar();
    const bool atBottom = bar->value() >= bar->maximum();
    const QTextCursor current = textCursor();
    QTextCursor tail(document());
    tail.beginEditBlock();
    tail.movePosition(QTextCursor::End);
    for (size_t i = shownFrom; i < lines.size(); ++i) {
        const DisplayOptions &options = lines[i].options ? *lines[i].options : kPlain;
        const QString markup = buildLine(lines[i].texts, options);
        if (document()->isEmpty()) {
            tail.setCharFormat(current.charFormat());
        } else {
            tail.insertBlock(current.blockFormat(), current.charFormat());
        }
        if (Qt::mightBeRichText(markup)) {
            tail.insertHtml(markup);
        } else {
            tail.insertText(markup);
        }
    }
    tail.endEditBlock();
    if (atBottom) {
        bar->setValue(bar->maximum());
    }
    if (m_file_open) {
        m_written_chars = static_cast<int>(toPlainText().size()) + 1;
    }
}
