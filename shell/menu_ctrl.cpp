/*
 * Builds the main window's File, View and Help menus from scratch on each redraw, keeps each entry
 * in a map by name so other code can look it up, and wires each entry to an action of this class.
 * Saving writes the visible page's settings to a chosen JSON file and offers to show it. Opening
 * applies a file on the loading-wait worker and reports the result; once the user acknowledges the
 * report, it reapplies the language and start page and asks for a redraw. Every message box and
 * redraw goes through the main window, and the folder of the last opened or saved file seeds the
 * next file dialog.
 */
#include "shell/menu_ctrl.h"

#include "core/gol.h"
#include "core/settings_keys.h"
#include "shell/about_dlg.h"
#include "shell/load_wait.h"
#include "shell/main_window.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>

namespace {

// Colours for the HTML message text: success, failure, and the follow-up question under a
// successful save.
const QColor kSuccess(0, 200, 0);
const QColor kFailure(200, 0, 0);
const QColor kWarning(255, 100, 0);

// Looks up the current language's string for a key; both menu labels and message texts come from
// here.
QString text(const char *key) {
    return gol::language->getStr(key);
}

// Neither the default application nor the file manager could show a file:
// say so, and where the file is, instead of doing nothing.
void reportNotShown(MainWindow *main, const QString &title, const char *what, const QString &file) {
    // The file's absolute path, in native separators, goes into the detail text so the user can
    // find the file by hand.
    main->setMessageBoxView(title, Function::getHtmlStr(text(what), kFailure, 4, true), 0, 2,
                            QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath()));
}

}  // namespace

MenuControl::MenuControl(QMenuBar *bar, MainWindow *main) : bar_(bar), main_(main) {}

MenuControl::~MenuControl() = default;

// Returns null for an unknown name. It also returns null once the action has been destroyed,
// because the map holds QPointers that clear themselves.
QAction *MenuControl::action(const QString &name) const {
    auto it = actions_.find(name);
    return it == actions_.end() ? nullptr : it->second.data();
}

// A missing icon key, or a key the resource store has no icon for, leaves the entry without an
// icon, and an empty shortcut sets none. A repeated name overwrites the earlier map slot, while
// the older action stays in its menu.
QAction *MenuControl::addEntry(QMenu *menu, const QString &name, const QString &label,
                               const QString &icon_key, const QString &shortcut) {
    QAction *entry = menu->addAction(label);
    if (!icon_key.isEmpty()) {
        if (auto icon = gol::res->getIcon(icon_key)) {
            entry->setIcon(*icon);
        }
    }
    if (!shortcut.isEmpty()) {
        entry->setShortcut(QKeySequence(shortcut));
    }
    actions_[name] = entry;
    return entry;
}

// A language change reaches the labels only through this rebuild: every text is fetched again, and
// the language entries mark the mode that is now current.
void MenuControl::reflashView() {
    bar_->clear();
    // A redraw is often asked for by one of these very entries while it is
    // still being triggered, so the old menus go only once control is back
    // in the event loop.
    for (const QPointer<QMenu> &menu : menus_) {
        if (menu) {
            menu->deleteLater();
        }
    }
    // The name map is emptied as well, so names resolve only to entries of the new menus.
    menus_.clear();
    actions_.clear();

    QMenu *file = bar_->addMenu(text("file"));
    connect(addEntry(file, "open", text("open"), "load", "Ctrl+Alt+O"), &QAction::triggered, this,
            [this] { openSettings(); });
    connect(addEntry(file, "save", text("save"), "save_cfg", "Ctrl+Alt+S"), &QAction::triggered,
            this, [this] { saveVisiblePage(); });
    file->addSeparator();
    connect(addEntry(file, "exit", text("exit"), QString(), QString()), &QAction::triggered, this,
            [this] { main_->close(); });

    // The language submenu's label gets a suffix chosen by whether mode is 1. Each language entry
    // shows the selection icon when it is the current mode and a blank icon otherwise, so the
    // rebuild after switchLanguage moves the mark.
    const int mode = gol::language->getMode();
    const QStringList names = gol::language->getModeNames();
    QMenu *view = bar_->addMenu(text("view"));
    QMenu *language = view->addMenu(text("language") + (mode == 1 ? QStringLiteral(" (English)")
                                                                  : QStringLiteral(" (简体中文)")));
    if (auto icon = gol::res->getIcon(QStringLiteral("language"))) {
        language->setIcon(*icon);
    }
    const char *language_shortcuts[] = {"Ctrl+Alt+C", "Ctrl+Alt+E"};
    // Only two shortcuts exist, so the loop stops at two modes even if more names come back, and
    // earlier if fewer do. Entry m is named lang_m and switches to mode m.
    for (int m = 0; m < 2 && m < names.size(); ++m) {
        connect(addEntry(language, QStringLiteral("lang_%1").arg(m), names[m],
                         m == mode ? QStringLiteral("sel") : QStringLiteral("blank"),
                         language_shortcuts[m]),
                &QAction::triggered, this, [this, m] { switchLanguage(m); });
    }
    view->addSeparator();
    connect(addEntry(view, "trans", text("trans"), "trans", "Ctrl+Alt+T"), &QAction::triggered,
            this, [this] { switchPage(ChildFaceControl::kTransferPage); });
    connect(addEntry(view, "usb_set", text("usb_set"), "usb_set", "Ctrl+Alt+U"),
            &QAction::triggered, this, [this] { switchPage(ChildFaceControl::kDeviceSetPage); });

    QMenu *help = bar_->addMenu(text("help"));
    connect(addEntry(help, "help_doc", text("help_doc"), "help", "F1"), &QAction::triggered, this,
            [this] { openUserGuide(); });
    help->addSeparator();
    // These two entries take a style icon instead of one from the resource store, so no icon key
    // is passed.
    QAction *check = addEntry(help, "ck_update", text("ck_update"), QString(), "Ctrl+Alt+V");
    check->setIcon(gol::fun->getStyleIcon(59));
    connect(check, &QAction::triggered, this, [this] { main_->checkVersion(); });
    help->addSeparator();
    QAction *about = addEntry(help, "about", text("about"), QString(), "Ctrl+Alt+A");
    about->setIcon(gol::fun->getStyleIcon(9));
    connect(about, &QAction::triggered, this, [this] { showAbout(); });

    // Only the three top-level menus are kept for deletion on the next rebuild; the language
    // submenu is a child of View and goes with it.
    menus_ = {file, view, help};
    // Menus are windows of their own and would take the application's font;
    // they take the frame's, like the menu bar.
    for (QMenu *menu : {file, view, language, help}) {
        menu->setFont(main_->font());
    }
}

void MenuControl::switchLanguage(int mode) {
    // Nothing changes when the language store refuses the mode. Otherwise the mode is written to
    // the settings before the redraw.
    if (!gol::language->setMode(mode)) {
        return;
    }
    gol::face_cfg->setConfig(cfg::LANGUAGE, mode);
    // The redraw rebuilds the menus, which marks the chosen entry.
    main_->setUpdatedView();
}

void MenuControl::switchPage(int page) {
    // Does nothing while the main window has no page controller.
    if (ChildFaceControl *pages = main_->childCtrl()) {
        pages->setSelectChildFace(page);
    }
}

void MenuControl::rememberFolder(const QString &file) {
    // Keeps the folder part of the absolute path, so the next open or save dialog starts there.
    last_folder_ = QFileInfo(file).absolutePath();
}

// Without a page controller the name part is _config, so the name becomes the product name
// followed by _config.json. getFileName combines it with the last used folder, or with the current
// directory before any folder was used.
QString MenuControl::proposedSaveName() const {
    const ChildFaceControl *pages = main_->childCtrl();
    const QString name = gol::version->name +
                         (pages ? pages->getChildConfigName() : QStringLiteral("_config")) +
                         QStringLiteral(".json");
    return gol::fun->getFileName(last_folder_.isEmpty() ? QDir::currentPath() : last_folder_, name);
}

void MenuControl::saveVisiblePage() {
    const QString path = gol::fun->getSaveFileName(text("save"), {QStringLiteral("*.json")},
                                                   last_folder_, proposedSaveName(), main_);
    // An empty path, as from a cancelled dialog, saves nothing.
    if (!path.isEmpty()) {
        saveVisiblePageTo(path);
    }
}

bool MenuControl::saveVisiblePageTo(const QString &path) {
    // The folder is remembered even when the save then fails. The suffix check ignores case:
    // data.JSON is kept as is, while data.txt becomes data.txt.json.
    rememberFolder(path);
    QString file = path;
    if (QFileInfo(file).suffix().toLower() != QStringLiteral("json")) {
        file += QStringLiteral(".json");
    }
    const ChildFaceControl *pages = main_->childCtrl();
    // The page controller supplies the header written with the settings; without one the header is
    // an empty string.
    const bool saved =
        gol::face_cfg->saveToFile(file, pages ? pages->getChildConfigHead() : std::string());
    if (saved) {
        // The success report carries the question whether to show the file, and its callback gets
        // the answer. The callback captures the window and the final file name rather than this,
        // so it never touches the menu controller.
        main_->setMessageBoxView(text("save"),
                                 Function::getHtmlStr(text("save_success"), kSuccess, 4, true), 2,
                                 0, Function::getHtmlStr(text("open_save_ask"), kWarning, 3, true),
                                 [main = main_, file](bool yes) {
                                     if (yes && !gol::fun->explorerViewFile(file)) {
                                         reportNotShown(main, text("save"), "explorer_fail", file);
                                     }
                                 });
    } else {
        main_->setMessageBoxView(text("save"),
                                 Function::getHtmlStr(text("save_fail"), kFailure, 4, true), 0, 3);
    }
    return saved;
}

void MenuControl::openSettings() {
    const QString path =
        gol::fun->getOpenFileName(text("open"), {QStringLiteral("*.json")}, last_folder_, main_);
    // A cancelled dialog yields an empty path and opens nothing.
    if (!path.isEmpty()) {
        openSettingsFrom(path);
    }
}

void MenuControl::openSettingsFrom(const QString &path) {
    rememberFolder(path);
    // A settings file can hold a send history of any length; it is read,
    // parsed and applied on the loading-wait worker so the window stays
    // live. The dialog is modal for the whole application, so nothing on the
    // window thread reaches the store until the result comes back.
    QPointer<MenuControl> self(this);
    LoadWaitOptions options;
    options.txt = QStringLiteral("Loading");
    options.fun = [path] { return gol::face_cfg->loadFromFile(path); };
    // Because the callback holds a QPointer, a menu controller destroyed while the worker ran
    // drops the result instead of being called.
    options.call = [self](bool applied) {
        if (self) {
            self->reportOpen(applied);
        }
    };
    (new LoadWaitDlg(main_, options))->show();
}

// openFinished is emitted as soon as the report is requested, not when the user closes it. After a
// success, the reload waits for the user to acknowledge the message, whatever the answer.
void MenuControl::reportOpen(bool applied) {
    if (applied) {
        QPointer<MenuControl> self(this);
        main_->setMessageBoxView(text("open"),
                                 Function::getHtmlStr(text("open_success"), kSuccess, 4, true), 0,
                                 0, QString(), [self](bool) {
                                     if (self) {
                                         self->reloadAfterOpen();
                                     }
                                 });
    } else {
        main_->setMessageBoxView(text("open"),
                                 Function::getHtmlStr(text("open_fail"), kFailure, 4, true), 0, 3,
                                 text("cfg_err"));
    }
    emit openFinished(applied);
}

// Takes the language mode and the start page from the settings just applied, defaulting to mode 0
// and the transfer page, and keeps the page in open_page_ for the callback. The loading-wait step
// always succeeds. Its callback re-initialises the pages on that page and asks for a redraw, which
// rebuilds these menus in the possibly new language.
void MenuControl::reloadAfterOpen() {
    gol::language->setMode(gol::face_cfg->getConfigAs<int>(cfg::LANGUAGE, 0));
    open_page_ = gol::face_cfg->getConfigAs<int>(cfg::FUN_FACE, ChildFaceControl::kTransferPage);
    QPointer<MenuControl> self(this);
    LoadWaitOptions options;
    options.txt = QStringLiteral("Loading");
    options.fun = [] { return true; };
    options.call = [self](bool) {
        if (!self) {
            return;
        }
        if (ChildFaceControl *pages = self->main_->childCtrl()) {
            pages->setInit(false, self->open_page_);
        }
        self->main_->setUpdatedView();
    };
    (new LoadWaitDlg(main_, options))->show();
}

void MenuControl::openUserGuide() {
    // Picks the English guide when mode is 1 and the other guide otherwise. checkSelfMode then
    // decides the path: 1 copies the guide into the current directory, 2 uses the real path, and
    // anything else uses the stored relative path.
    const QString rel = gol::res->getFile(gol::language->getMode() == 1 ? QStringLiteral("en_doc")
                                                                        : QStringLiteral("cn_doc"));
    QString path = rel;
    switch (gol::fun->checkSelfMode()) {
        case 1: {
            // A bundle's resource root disappears with the program, so the
            // guide is opened from a copy in the current directory; when the
            // copy cannot be made the original still opens while we run.
            const QString source = gol::res->getRealPath(rel);
            const QString copy = QDir::current().filePath(QFileInfo(rel).fileName());
            // An old copy is removed first because QFile::copy does not overwrite an existing
            // file.
            QFile::remove(copy);
            path = QFile::copy(source, copy) ? copy : source;
            break;
        }
        case 2:
            path = gol::res->getRealPath(rel);
            break;
        default:
            break;
    }
    // When the file cannot be opened with its application, it is shown in the file manager
    // instead; an error is reported only when both fail.
    if (!gol::fun->openAndRun(path) && !gol::fun->explorerViewFile(path)) {
        reportNotShown(main_, text("help_doc"), "help_doc_fail", path);
    }
}

void MenuControl::showAbout() {
    // Each call makes a new dialog that deletes itself on close. about_ tracks only the latest one
    // and becomes null once that dialog is gone.
    about_ = new AboutDlg(main_);
    about_->setAttribute(Qt::WA_DeleteOnClose);
    about_->show();
}
