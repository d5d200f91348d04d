/*
 * Builds and runs the tool's window. The constructor settles the language, loads the configuration
 * from the executable, sizes fonts and widgets from the screen density, and creates the test. The
 * parameter panel and status strip are painted on each paint event from config_ and the rectangles
 * LayoutDialog computes. Calls from the test thread are queued onto the window's thread. WriteLog
 * then blocks until its entry is appended or the window closes. gate_ guards closed_, posted_ and
 * appended_. Shutdown sets closed_ under it and wakes any waiter before it joins the test thread,
 * so a thread waiting in WriteLog cannot hold up that join.
 */
#include "tessaro_dlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextEdit>
#include <QThread>

#include <chrono>
#include <thread>

#include "platform/text_encoding.h"
#include "platform/tick_count.h"
#include "tessaro_layout.h"
#include "tessaro_messages.h"

using namespace tessaro;

namespace {

const QString kFace = QStringLiteral("Times New Roman");
const QColor kVersionText(0, 0, 255);
const QColor kVersionBox(170, 255, 255);

// The window as designed: 460 x 160 dialog units of a 10 pt "Times New
// Roman"; the button 14 units high.
constexpr int kDesignWidthDlu = 460;
constexpr int kDesignHeightDlu = 160;
constexpr int kButtonHeightDlu = 14;
// A floor in pixels for the button width; LayoutDialog takes the larger of this and 50 horizontal
// dialog units.
constexpr int kButtonMinWidth = 160;

QColor qcolour(Rgb c) {
    return QColor(c.r, c.g, c.b);
}

QString text(const std::string &utf8) {
    return QString::fromStdString(utf8);
}

QString message(int id) {
    return text(GetMessageText(id));
}

// A font of the tool: pixel height and average width as the window asks.
// The width is what keeps the long panel labels inside the panel at every
// density; the fallback face of the Chinese texts is narrowed alike.
QFont makeFont(int height, int width, bool bold) {
    QFont f(kFace);
    f.setPixelSize(height);
    f.setWeight(bold ? QFont::Bold : QFont::Normal);
    // The stretch is the percentage of the natural average width that gives the requested one,
    // bounded to 1..4000. For example, a width of 6 against a natural 8 gives 75. It is skipped
    // when either width is 0.
    const int natural = QFontMetrics(f).averageCharWidth();
    if (natural > 0 && width > 0)
        f.setStretch(qBound(1, width * 100 / natural, 4000));
    return f;
}

QString hex4(int v) {
    // Pads to four hex digits and uppercases the digits, then puts back the lowercase prefix:
    // 0x56d becomes "0x056D".
    return QStringLiteral("0x%1").arg(v, 4, 16, QLatin1Char('0')).toUpper().replace("0X", "0x");
}

// Draws pieces one after another on a line from x; returns the end.
struct LinePainter {
    QPainter &p;
    int x;
    int y;
    int height = 0;
    // Each piece is drawn in a rectangle one pixel wider than its advance, and x moves on by that
    // advance. height keeps the tallest piece so the caller can step down a line.
    void piece(const QString &s, const QFont &font, const QColor &c, int dy = 0) {
        p.setFont(font);
        p.setPen(c);
        const QFontMetrics m(font);
        p.drawText(QRect(x, y + dy, m.horizontalAdvance(s) + 1, m.height()),
                   Qt::AlignLeft | Qt::AlignTop, s);
        x += m.horizontalAdvance(s);
        height = std::max(height, m.height());
    }
};

}  // namespace

CTessaroDlg::CTessaroDlg(const std::string &exe_path,
                         const std::optional<std::string> &locale_iso639, QWidget *parent)
    : QDialog(parent) {
    Q_INIT_RESOURCE(tessaro);
    setWindowIcon(QIcon(QStringLiteral(":/tessaro/logo.ico")));
    // The locale's language applies until the configuration is read; once it is, it is settled
    // against config_.language.
    const int locale_language = LocaleLanguage(locale_iso639 ? &*locale_iso639 : nullptr);
    SetLanguageMode(locale_language);
    // When this fails, the widgets are still built, but main shows the failure and never runs the
    // window.
    configured_ = LoadTestConfig(exe_path, &config_);

    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    log_ = new QTextEdit(this);
    log_->setReadOnly(true);
    log_->setLineWrapMode(QTextEdit::NoWrap);
    log_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    log_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    button_ = new QPushButton(this);
    button_->setAutoDefault(false);
    button_->setDefault(false);
    result_ = new QLabel(this);
    result_->setAlignment(Qt::AlignCenter);

    if (configured_)
        SetLanguageMode(SettledLanguage(locale_language, config_.language));
    // The stored title is tried as GB2312; when it cannot be decoded, its raw bytes are shown as
    // Latin-1.
    const auto title = platform::decodeToUtf8(config_.title, platform::ChineseCodePage::Gb2312);
    title_ = title ? text(*title) : QString::fromLatin1(config_.title.c_str());
    // Must come before the fonts are applied below, because LayoutDialog creates them.
    LayoutDialog();
    setWindowTitle(title_);
    result_->setFont(result_font_);
    button_->setFont(button_font_);
    log_->setFont(log_font_);
    ApplyResult(RESULT_NONE);
    button_->setText(message(MSG_START));

    connect(button_, &QPushButton::clicked, this, &CTessaroDlg::OnButton);
    // The filter goes on the dialog and on every child that exists now, so Return is swallowed
    // wherever the focus is.
    installEventFilter(this);
    for (QWidget *w : findChildren<QWidget *>())
        w->installEventFilter(this);
    // Not a widget: it carries the test thread's calls and nothing filters them.
    courier_ = new QObject(this);
    // Made after courier_, which the view calls from its thread post through.
    test_ = std::make_unique<CTessaroTest>(config_, *this);
    button_->setFocus();
}

CTessaroDlg::~CTessaroDlg() {
    // Also covers destruction without done(): the test thread is stopped before the widgets its
    // calls reach are deleted.
    Shutdown();
}

void CTessaroDlg::ShowConfigFailure() {
    QMessageBox::critical(nullptr, message(MSG_LOAD_VERIFY), message(MSG_VERIFY_FAILED));
}

void CTessaroDlg::LayoutDialog() {
    // Before the window is shown it may have no screen; the primary screen is used instead, and 96
    // dpi when there is none.
    QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen();
    const int dpi = s ? qRound(s->logicalDotsPerInchX()) : 96;
    // For example, 120 dpi gives scale 100: small fonts 20 px high and 8 wide, large fonts 25 and
    // 10.
    const CFontScale fs = FontScaleForDpi(dpi);
    log_font_ = makeFont(fs.small_height, fs.small_width, false);
    value_font_ = makeFont(fs.small_height, fs.small_width, true);
    label_font_ = makeFont(fs.large_height, fs.large_width, false);
    version_font_ = makeFont(fs.small_height, fs.small_width, true);
    strip_font_ = makeFont(fs.large_height, fs.large_width, true);
    button_font_ = makeFont(fs.large_height, fs.large_width, true);
    result_font_ = makeFont(fs.large_height, fs.large_width, true);

    // Dialog units of the designed dialog font.
    QFont dialog_font(kFace);
    dialog_font.setPointSize(10);
    const QFontMetrics dm(dialog_font);
    // A horizontal dialog unit is a quarter of the average width of the 52 letters, and a vertical
    // one an eighth of the line height. For example, letters advancing 364 px give 7 px each, so
    // 1.75 px per unit and W = 805.
    const double unit_x = dm.horizontalAdvance(QStringLiteral(
                              "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) /
                          52.0 / 4.0;
    const double unit_y = dm.height() / 8.0;
    const int W = qRound(kDesignWidthDlu * unit_x);
    const int H = qRound(kDesignHeightDlu * unit_y);
    setFixedSize(W, H);

    // The strip spans the full width at the bottom and is the large font's height plus 12 high.
    const int C = fs.large_height;
    strip_rect_ = QRect(QPoint(0, H - C - 12), QPoint(W, H));
    const int strip_top = strip_rect_.top();
    // The panel is the left part of the window. The log takes the rest, leaving a 5 px right
    // margin, and reaches down to the strip.
    const int P = PanelWidth(W);
    const int bh = qRound(kButtonHeightDlu * unit_y);
    const int bw = std::max(kButtonMinWidth, qRound(50 * unit_x));
    // The result row sits directly above the strip and is bh + 5 high; the panel fills everything
    // above it.
    result_rect_ = QRect(QPoint(0, strip_top - bh - 5), QPoint(P, strip_top));
    panel_rect_ = QRect(QPoint(0, 0), QPoint(P, result_rect_.top()));

    // The button sits at the panel's right edge, 5 px in, with its bottom on the strip top; the
    // result label takes the width to its left.
    button_->setGeometry(P - bw - 5, strip_top - bh, bw, bh);
    result_->setGeometry(5, result_rect_.top(), P - bw - 15, bh + 5);
    log_->setGeometry(P, 0, W - P - 5, strip_top);
}

void CTessaroDlg::paintEvent(QPaintEvent *) {
    QPainter p(this);
    PaintPanel(p);
    PaintStrip(p);
}

void CTessaroDlg::PaintPanel(QPainter &p) {
    using config_block::EnableBit;
    const int x0 = panel_rect_.left() + 10;
    int y = panel_rect_.top() + 10;
    const QColor grey = qcolour(colour::LABEL);
    // Each enabled item takes a label line and an arrow-and-value line. y then moves down by the
    // arrow's height plus 5.
    auto identityRow = [&](int msg, const QString &value, Rgb c) {
        LinePainter label{p, x0, y};
        label.piece(QStringLiteral("● ") + message(msg), label_font_, Qt::black);
        y += label.height;
        LinePainter row{p, x0, y};
        row.piece(QStringLiteral("  >> "), value_font_, grey);
        const int arrow_height = row.height;
        row.piece(value, value_font_, qcolour(c));
        y += arrow_height + 5;
    };
    // Only the enabled items are painted, in this fixed order.
    const uint8_t en = config_.enable;
    if (en & EnableBit::kSetVid)
        identityRow(MSG_SET_VID, hex4(config_.set_vid), colour::ORANGE);
    if (en & EnableBit::kSetPid)
        identityRow(MSG_SET_PID, hex4(config_.set_pid), colour::SKY);
    if (en & EnableBit::kSetProduct)
        identityRow(MSG_SET_PRODUCT, text(config_.set_product), colour::BLUE);
    if (en & EnableBit::kSetManufacturer)
        identityRow(MSG_SET_MANUFACTURER, text(config_.set_manu), colour::VIOLET);
    if (en & EnableBit::kRfTest) {
        LinePainter label{p, x0, y};
        label.piece(QStringLiteral("● ") + message(MSG_RF_CONFIG), label_font_, Qt::black);
        y += label.height;
        LinePainter freq{p, x0, y};
        freq.piece(QStringLiteral("  >> "), log_font_, grey);
        freq.piece(message(MSG_FREQUENCY) + QStringLiteral(": "), log_font_, Qt::black);
        freq.piece(QString::number(config_.rf_freq), value_font_, qcolour(colour::BLUE));
        freq.piece(QStringLiteral(" MHz"), log_font_, grey);
        // Steps down by the value font because the frequency value is the line's tallest part.
        y += QFontMetrics(value_font_).height();
        LinePainter power{p, x0, y};
        power.piece(QStringLiteral("  >> "), log_font_, grey);
        power.piece(message(MSG_POWER) + QStringLiteral(": "), log_font_, Qt::black);
        power.piece(QString::number(int(config_.rf_power)), value_font_, qcolour(colour::FAILURE));
        power.piece(QStringLiteral(" dBm"), log_font_, grey);
    }
}

void CTessaroDlg::PaintStrip(QPainter &p) {
    const QRect &r = strip_rect_;
    // Separators centred; labels, values and the marker 2 pixels lower.
    auto centred = [&](const QFont &f) {
        // Centres one line of font f vertically in the strip; dy then shifts labels and values 2
        // px down.
        return r.top() + (r.height() - QFontMetrics(f).height()) / 2;
    };
    LinePainter line{p, 5, 0};
    auto at = [&](const QString &s, const QFont &f, const QColor &c, int dy) {
        line.y = centred(f);
        line.piece(s, f, c, dy);
    };
    at(QStringLiteral("| "), strip_font_, Qt::black, 0);
    at(QStringLiteral("VID = "), log_font_, Qt::black, 2);
    at(hex4(config_.vid), strip_font_, Qt::black, 2);
    at(QStringLiteral(" | "), strip_font_, Qt::black, 0);
    at(QStringLiteral("PID = "), log_font_, Qt::black, 2);
    at(hex4(config_.pid), strip_font_, Qt::black, 2);
    at(QStringLiteral(" | "), strip_font_, Qt::black, 0);
    if (config_.auto_en)
        at(message(MSG_AUTOMATIC), value_font_, qcolour(colour::ORANGE), 2);

    const QString version = QString::fromLatin1(TESSARO_VERSION_TEXT);
    const QFontMetrics vm(version_font_);
    // The version box is right-aligned and is the text advance plus 20 wide; the text starts 10 px
    // inside its left edge.
    const QRect box(QPoint(r.right() + 1 - vm.horizontalAdvance(version) - 20, r.top()),
                    r.bottomRight());
    p.fillRect(box, kVersionBox);
    p.setFont(version_font_);
    p.setPen(kVersionText);
    p.drawText(QRect(box.left() + 10, box.top(), box.width() - 10, box.height()),
               Qt::AlignLeft | Qt::AlignVCenter, version);
}

// ---------------------------------------------------------------- the button

void CTessaroDlg::OnButton() {
    // The log is emptied only when the press is going to start a run.
    if (!test_->IsRunning()) {
        log_->clear();
    }
    const bool running = test_->OnButton();
    // The caption follows what OnButton reports about the test afterwards.
    button_->setText(message(running ? MSG_TESTING : MSG_START));
}

void CTessaroDlg::done(int r) {
    // Escape and the close box end the window, and with it a running test.
    Shutdown();
    QDialog::done(r);
}

void CTessaroDlg::Shutdown() {
    {
        // closed_ is set under gate_, so no call from the test thread is queued after this. The
        // notify wakes a WriteLog that is waiting, which returns at once. Only then is the thread
        // joined, since a thread left waiting on this thread would never finish.
        std::lock_guard<std::mutex> g(gate_);
        closed_ = true;
    }
    appended_cv_.notify_all();
    if (test_)
        test_->StopAndWait();
}

bool CTessaroDlg::eventFilter(QObject *watched, QEvent *event) {
    // ShortcutOverride is caught as well so that Return never reaches shortcut or default-button
    // handling.
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            return true;  // Return neither presses the button nor closes the window
    }
    return QDialog::eventFilter(watched, event);
}

// ------------------------------------------------------- from the test thread

void CTessaroDlg::WriteLog(const LogEntry &entry) {
    // On the window's own thread the entry is appended directly. A queued call would only run
    // after this call returned, so waiting for it here could never end.
    if (QThread::currentThread() == thread()) {
        AppendLogEntry(entry);
        return;
    }
    std::unique_lock<std::mutex> l(gate_);
    if (closed_)
        return;
    // Queued calls run in the order they are posted, so appended_ reaching this ticket means this
    // entry is in. For example, the third call waits for appended_ >= 3.
    const uint64_t ticket = ++posted_;
    QMetaObject::invokeMethod(
        courier_,
        [this, entry, ticket] {
            Received();
            AppendLogEntry(entry);
            {
                std::lock_guard<std::mutex> g(gate_);
                appended_ = ticket;
            }
            appended_cv_.notify_all();
        },
        Qt::QueuedConnection);
    // The wait releases gate_, which lets the queued call take it to record its ticket.
    appended_cv_.wait(l, [&] { return closed_ || appended_ >= ticket; });
}

void CTessaroDlg::ShowResult(int state) {
    std::lock_guard<std::mutex> g(gate_);
    if (!closed_)
        QMetaObject::invokeMethod(
            this, [this, state] { ApplyResult(state); }, Qt::QueuedConnection);
}

void CTessaroDlg::SetButtonCaption(bool) {
    // The caption follows the test as it is when the window gets to it, so a
    // late caption of an ended run never covers the next run's.
    std::lock_guard<std::mutex> g(gate_);
    if (!closed_)
        QMetaObject::invokeMethod(
            courier_,
            [this] {
                Received();
                button_->setText(message(test_->IsRunning() ? MSG_TESTING : MSG_START));
            },
            Qt::QueuedConnection);
}

// What the test thread put into a call was written under the gate; taking it
// here orders those writes before the call's use, whatever Qt's queue does.
void CTessaroDlg::Received() {
    std::lock_guard<std::mutex> g(gate_);
}

void CTessaroDlg::ApplyResult(int state) {
    result_state_ = state;
    QPalette pal = result_->palette();
    // The empty state takes the window's normal text colour.
    pal.setColor(QPalette::WindowText, state == RESULT_SUCCESS ? qcolour(colour::SUCCESS)
                                       : state == RESULT_FAILURE
                                           ? qcolour(colour::FAILURE)
                                           : palette().color(QPalette::WindowText));
    result_->setPalette(pal);
    result_->setText(state == RESULT_SUCCESS   ? message(MSG_SUCCESS)
                     : state == RESULT_FAILURE ? message(MSG_FAILURE)
                                               : QString());
}

void CTessaroDlg::AppendLogEntry(const LogEntry &entry) {
    QTextCharFormat format;
    format.setFontFamily(kFace);
    // entry.size is in twentieths of a point: 200 gives 10 pt.
    format.setFontPointSize(entry.size / 20.0);
    format.setFontWeight(QFont::Normal);
    format.setFontItalic(false);
    format.setFontUnderline(false);
    // The log is cleared before the cursor is placed at the end of what remains.
    if (entry.clears_log)
        log_->clear();
    QTextCursor c(log_->document());
    c.movePosition(QTextCursor::End);
    auto append = [&](const QString &s, Rgb colour) {
        format.setForeground(qcolour(colour));
        c.insertText(s, format);
    };
    if (entry.prefix_level >= 2)  // level 1 has an empty prefix
        append(text(PrefixText(entry.prefix_level)), PrefixColour(entry.prefix_level));
    append(text(entry.text), entry.colour);
    // The time shown runs from the start of the current run until now, in the label colour.
    if (entry.elapsed)
        append(text(ElapsedText(
                   platform::ticksBetween(test_->RunStartTime(), platform::tickCountMs()))),
               colour::LABEL);
    // Level-1 entries always end their line; other entries do so only when asked.
    if (entry.prefix_level == 1 || entry.ends_line)
        c.insertText(QStringLiteral("\n"));
    QScrollBar *bar = log_->verticalScrollBar();
    // Queued, so it runs after this call returns and then scrolls to the last line.
    QMetaObject::invokeMethod(
        bar, [bar] { bar->setValue(bar->maximum()); }, Qt::QueuedConnection);
}

QString CTessaroDlg::LogText() const {
    return log_->toPlainText();
}

QString CTessaroDlg::ResultText() const {
    return result_->text();
}
