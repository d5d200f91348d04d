// The main window's menus, File, View and Help, rebuilt in the current
// language on every redraw, and what their entries do: save the visible
// page's settings to a file of their own and open such a file again, switch
// language and page, open the user guide and the about dialog.
#pragma once

#include "shell/about_dlg.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <map>
#include <vector>

class MainWindow;
class QAction;
class QMenu;
class QMenuBar;

class MenuControl : public QObject {
    Q_OBJECT

public:
    MenuControl(QMenuBar *bar, MainWindow *main);
    ~MenuControl() override;

    // Clears the menu bar and builds the three menus anew.
    void reflashView();

    // Entry actions.
    void switchLanguage(int mode);
    void switchPage(int page);
    void saveVisiblePage();
    void openSettings();
    void openUserGuide();
    void showAbout();

    // The name the save dialog proposes: product name, the page's name part
    // and ".json", made unique in the start folder (the current directory
    // when no folder was used yet).
    QString proposedSaveName() const;
    // Saves the visible page's settings into the chosen path (".json" added
    // when missing) and reports the result; true when saved.
    bool saveVisiblePageTo(const QString &path);
    // Applies a settings file on the loading-wait worker and reports the
    // result when it is back; openFinished follows the report.
    void openSettingsFrom(const QString &path);
    // The folder of the settings file last opened or saved; empty at first.
    const QString &lastFolder() const { return last_folder_; }

    // The entry of the current menus by its name: "open", "save", "exit",
    // "lang_0", "lang_1", "trans", "usb_set", "help_doc", "about".
    QAction *action(const QString &name) const;
    AboutDlg *aboutDlg() const { return about_; }

signals:
    // After the report of an open (true: the file was applied).
    void openFinished(bool applied);

private:
    void reportOpen(bool applied);
    QAction *addEntry(QMenu *menu, const QString &name, const QString &text,
                      const QString &icon_key, const QString &shortcut);
    void rememberFolder(const QString &file);
    void reloadAfterOpen();

    QMenuBar *bar_;
    MainWindow *main_;
    std::vector<QPointer<QMenu>> menus_;
    std::map<QString, QPointer<QAction>> actions_;
    QString last_folder_;
    int open_page_ = 0;
    QPointer<AboutDlg> about_;
};
