#include "core/fun.h"

#include "core/install_markers.h"
#include "platform/executable_path.h"
#include "platform/install_form.h"
#include "platform/process.h"
#include "platform/qt/clipboard.h"
#include "platform/qt/desktop_shell.h"
#include "platform/qt/screens.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QScreen>
#include <QStyle>

Function::Function() : Function(platform::makeDesktopShell()) {}

Function::Function(std::unique_ptr<platform::DesktopShell> shell) : shell_(std::move(shell)) {}

Function::~Function() = default;

QString Function::openFileFilter(const QStringList &patterns) {
    if (patterns.isEmpty()) {
        return QStringLiteral("File (*.*)");
    }
    return QStringLiteral("File (") + patterns.join(' ') + ')';
}

QString Function::saveFileFilter(const QStringList &patterns) {
    if (patterns.isEmpty()) {
        return QStringLiteral("File (*.*)");
    }
    QStringList filters;
    for (const QString &p : patterns) {
        filters << QStringLiteral("File (") + p + ')';
    }
    return filters.join(QStringLiteral(";;"));
}

QString Function::getOpenFileName(const QString &title, const QStringList &patterns,
                                  const QString &start_dir, QWidget *parent) const {
    return QFileDialog::getOpenFileName(parent, title, start_dir, openFileFilter(patterns));
}

QString Function::getSaveFileName(const QString &title, const QStringList &patterns,
                                  const QString &start_dir, const QString &proposed_name,
                                  QWidget *parent) const {
    const QString start =
        start_dir.isEmpty() ? proposed_name : QDir(start_dir).filePath(proposed_name);
    return QFileDialog::getSaveFileName(parent, title, start, saveFileFilter(patterns));
}

QString Function::getSaveDirName(const QString &title, const QString &start_dir,
                                 QWidget *parent) const {
    return QFileDialog::getExistingDirectory(parent, title, start_dir);
}

QString Function::getAbsPath(const QString &path) const {
    if (path.isEmpty()) {
        return path;
    }
    return QDir::cleanPath(QDir::current().absoluteFilePath(path));
}

QString Function::getRelPath(const QString &path) const {
    if (path.isEmpty()) {
        return path;
    }
    const QString rel = QDir::current().relativeFilePath(getAbsPath(path));
    // Qt answers with an absolute path when none relative exists (another
    // drive); the caller's own form is kept then.
    return QDir::isAbsolutePath(rel) ? path : rel;
}

QString Function::getFileName(const QString &folder, const QString &file_name) const {
    const QDir dir(folder.isEmpty() ? QStringLiteral(".") : folder);
    const int dot = file_name.lastIndexOf('.');
    const QString stem = dot < 0 ? file_name : file_name.left(dot);
    const QString ext = dot < 0 ? QString() : file_name.mid(dot);
    QString candidate = file_name;
    for (int n = 1; QFileInfo::exists(dir.filePath(candidate)); ++n) {
        candidate = stem + '_' + QString::number(n) + ext;
    }
    return candidate;
}

bool Function::runSystemCmdNoViewShell(const QStringList &argv) const {
    std::vector<std::string> args;
    for (const QString &a : argv) {
        args.push_back(QFile::encodeName(a).toStdString());
    }
    return platform::runProcessAndWait(args).has_value();
}

bool Function::explorerViewFile(const QString &path) const {
    if (path.isEmpty()) {
        return false;
    }
    return shell_->revealFile(getAbsPath(path));
}

bool Function::openAndRun(const QString &path) const {
    if (path.isEmpty()) {
        return false;
    }
    return shell_->openWithDefaultApp(getAbsPath(path));
}

int Function::checkSelfMode() const {
    return platform::detectInstallForm(platform::ownExecutablePath(), quorvixInstallMarkers()).form;
}

QScreen *Function::getCurrentScreen() const {
    return platform::screenUnderCursor();
}

std::optional<QRect> Function::getCurrentScreenRect() const {
    QScreen *screen = getCurrentScreen();
    if (screen == nullptr) {
        return std::nullopt;
    }
    return screen->geometry();
}

QString Function::getHtmlStr(const QString &text, const QColor &color, int size, bool bold) {
    if (text.isEmpty()) {
        return QString();
    }
    QString html = QStringLiteral("<font color=") + color.name(QColor::HexRgb) +
                   QStringLiteral(" size=") + QString::number(size) + '>' + text +
                   QStringLiteral("</font>");
    if (bold) {
        html = QStringLiteral("<b>") + html + QStringLiteral("</b>");
    }
    return html;
}

QString Function::getHtmlFromStrs(const QStringList &texts,
                                  const std::vector<std::optional<QColor>> &colors,
                                  const std::vector<std::optional<bool>> &bolds,
                                  const std::vector<int> &sizes) {
    QString html;
    for (int i = 0; i < texts.size(); ++i) {
        const size_t at = static_cast<size_t>(i);
        const QColor color = at < colors.size() && colors[at] ? *colors[at] : QColor(0, 0, 0);
        const bool bold = at < bolds.size() && bolds[at] ? *bolds[at] : false;
        const int size = at < sizes.size() ? sizes[at] : 3;
        html += getHtmlStr(texts[i], color, size, bold);
    }
    return html;
}

QIcon Function::getStyleIcon(int standard_pixmap) const {
    if (standard_pixmap < 0 || qobject_cast<QApplication *>(QApplication::instance()) == nullptr) {
        return QIcon();
    }
    QStyle *style = QApplication::style();
    if (style == nullptr) {
        return QIcon();
    }
    return style->standardIcon(static_cast<QStyle::StandardPixmap>(standard_pixmap));
}

void Function::copyToClipboard(const QString &text) const {
    platform::copyTextToClipboard(text);
}

QString Function::getCurrentTime(int mode) const {
    return formatTime(std::chrono::system_clock::now(), mode);
}

QString Function::formatTime(std::chrono::system_clock::time_point when, int mode) {
    using namespace std::chrono;
    const auto us_total = duration_cast<microseconds>(when.time_since_epoch()).count();
    // Whole milliseconds go through QDateTime for the local calendar; the
    // microseconds below them are carried separately (floored, also before
    // 1970).
    int64_t ms = us_total / 1000;
    int64_t us_rest = us_total % 1000;
    if (us_rest < 0) {
        us_rest += 1000;
        ms -= 1;
    }
    int64_t second = ms / 1000;
    int64_t ms_rest = ms % 1000;
    if (ms_rest < 0) {
        ms_rest += 1000;
        second -= 1;
    }
    // The local calendar changes only at whole seconds, and asking for it is
    // slow (the time zone is looked up every time): a stream of thousands of
    // reports a second reuses the text of the current second.
    struct SecondText {
        int64_t second = 0;
        int mode = -1;
        QString text;
    };
    thread_local SecondText cached;
    const int form = mode == 1 ? 1 : 0;
    if (cached.mode != form || cached.second != second) {
        const QDateTime local = QDateTime::fromMSecsSinceEpoch(second * 1000, Qt::LocalTime);
        cached.text = local.toString(form == 1 ? QStringLiteral("yy-MM-dd HH:mm:ss.")
                                               : QStringLiteral("yyyy-MM-dd HH:mm:ss."));
        cached.second = second;
        cached.mode = form;
    }
    const int64_t micros = ms_rest * 1000 + us_rest;
    if (form == 1) {
        return cached.text + QStringLiteral("%1").arg(micros / 1000, 3, 10, QLatin1Char('0'));
    }
    return cached.text + QStringLiteral("%1").arg(micros, 6, 10, QLatin1Char('0'));
}
