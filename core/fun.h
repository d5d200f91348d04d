// The shared small operations of the windows and pages: file dialogs, path
// conversions, processes, the desktop's file handling, the install form,
// screens, rich-text fragments, standard icons, the clipboard and time
// stamps. Keeps no state between calls. Dialogs, screens, icons and the
// clipboard belong to the window thread; paths, fragments and times may run
// on any thread.
#pragma once

#include <QColor>
#include <QIcon>
#include <QRect>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

class QScreen;
class QWidget;

namespace platform {
class DesktopShell;
}

class Function {
public:
    Function();
    // With another desktop shell, so callers can be tested without opening
    // applications.
    explicit Function(std::unique_ptr<platform::DesktopShell> shell);
    ~Function();
    Function(const Function &) = delete;
    Function &operator=(const Function &) = delete;

    // File and folder dialogs; the empty text when the user cancels.
    QString getOpenFileName(const QString &title, const QStringList &patterns = {},
                            const QString &start_dir = QString(), QWidget *parent = nullptr) const;
    QString getSaveFileName(const QString &title, const QStringList &patterns = {},
                            const QString &start_dir = QString(),
                            const QString &proposed_name = QString(),
                            QWidget *parent = nullptr) const;
    QString getSaveDirName(const QString &title, const QString &start_dir = QString(),
                           QWidget *parent = nullptr) const;
    // "File (*.a *.b)", or "File (*.*)" without patterns.
    static QString openFileFilter(const QStringList &patterns);
    // "File (*.a);;File (*.b)", or "File (*.*)" without patterns.
    static QString saveFileFilter(const QStringList &patterns);

    // Absolute, normalised path against the current directory; empty stays
    // empty.
    QString getAbsPath(const QString &path) const;
    // Path relative to the current directory, or unchanged when it cannot be
    // expressed so.
    QString getRelPath(const QString &path) const;
    // The first of name, name_1, name_2, ... (the number before the part from
    // the last point on) that does not exist in the folder; the name only.
    QString getFileName(const QString &folder, const QString &file_name) const;

    // Starts the program with its arguments, no console window, no shell,
    // and waits for it. True when it started, whatever its exit code.
    bool runSystemCmdNoViewShell(const QStringList &argv) const;
    // Shows the file selected in the file manager (or its folder).
    bool explorerViewFile(const QString &path) const;
    // Opens the file with the desktop's application for its type.
    bool openAndRun(const QString &path) const;
    // Install form: 0 build tree, 1 single-file bundle, 2 program folder.
    int checkSelfMode() const;

    QScreen *getCurrentScreen() const;
    std::optional<QRect> getCurrentScreenRect() const;

    // <font color=#rrggbb size=N>text</font>, in <b></b> when bold; the
    // empty text for an empty text.
    static QString getHtmlStr(const QString &text, const QColor &color = QColor(0, 0, 0),
                              int size = 3, bool bold = false);
    // getHtmlStr of every text with the colour, bold flag and size at its
    // position; missing ones are black, not bold, size 3.
    static QString getHtmlFromStrs(const QStringList &texts,
                                   const std::vector<std::optional<QColor>> &colors = {},
                                   const std::vector<std::optional<bool>> &bolds = {},
                                   const std::vector<int> &sizes = {});

    // The style's standard icon for a QStyle::StandardPixmap value; an empty
    // icon when there is none.
    QIcon getStyleIcon(int standard_pixmap) const;

    void copyToClipboard(const QString &text) const;

    // Local time: mode 0 "2024-08-09 17:40:05.123456", mode 1
    // "24-08-09 17:40:05.123" (fraction cut, not rounded).
    QString getCurrentTime(int mode = 0) const;
    static QString formatTime(std::chrono::system_clock::time_point when, int mode);

private:
    std::unique_ptr<platform::DesktopShell> shell_;
};
