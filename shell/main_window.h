// Quorvix's only top-level window: menu bar, one page at a time in a page
// stack, and a status bar with one text label. It runs the start-up load
// behind the loading-wait dialog, builds menus and pages once that load has
// succeeded, and offers every thread a message box, a status text, a redraw
// and a page switch that all end on the window thread. It saves the
// settings when it closes.
#pragma once

#include "core/main_dialog.h"
#include "shell/child_face_ctrl.h"
#include "shell/load_wait.h"
#include "shell/update_hook.h"
#include "ui_main_window.h"

#include <QMainWindow>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>

class QLabel;
class QStackedWidget;
class MenuControl;

Q_DECLARE_METATYPE(MessageBoxCallback)

class MainWindow : public QMainWindow, public MainDialog, private Ui_MainWindow {
    Q_OBJECT

public:
    // The start-up load that runs on the loading-wait worker.
    using LoadStep = std::function<bool()>;

    // init_load, then loadDatas when it succeeded.
    static bool defaultLoadStep();

    explicit MainWindow(QWidget *parent = nullptr);
    explicit MainWindow(LoadStep load_step, QWidget *parent = nullptr);
    ~MainWindow() override;

    void setMessageBoxView(const QString &title, const QString &text, int mode = 0, int icon = 0,
                           const QString &detail = QString(), MessageBoxCallback callback = {},
                           QWidget *parent = nullptr) override;
    void setStatusView(const QString &text) override;
    void setUpdatedView() override;
    void setSelectChildFace(int page) override;
    QWidget *widget() override { return this; }

    bool isLoaded() const { return loaded_; }
    ChildFaceControl *childCtrl() const { return child_ctrl_.get(); }
    MenuControl *menuCtrl() const { return menu_ctrl_.get(); }
    QStackedWidget *pageStack() const { return page_stack_; }
    QLabel *statusLabel() const { return status_label_; }
    LoadWaitDlg *loadWaitDlg() const { return load_wait_; }

    // First call: half the size of the screen under the cursor, centred on
    // it. Second call: back to the centre when the size changed meanwhile.
    // Later calls do nothing.
    void resetCenterView();

    // The program registers the update controller before the window loads;
    // without one there is no update check.
    static void setUpdateFactory(UpdateHookFactory factory);
    UpdateHook *updateCtrl() const { return update_ctrl_.get(); }
    // The help menu's version check: the current language, then the
    // version dialog.
    void checkVersion();

signals:
    void viewUpdated();
    void statusUpdated(const QString &text);
    void messageBoxRequested(const QString &title, const QString &text, int mode, int icon,
                             const QString &detail, MessageBoxCallback callback,
                             QPointer<QWidget> parent);
    void childFaceSelected(int page);
    // After the load result was handled (menus and pages built, or the
    // failure shown and the window closed).
    void loadFinished(bool ok);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void onViewUpdated();
    void onStatusUpdated(const QString &text);
    void onMessageBox(const QString &title, const QString &text, int mode, int icon,
                      const QString &detail, MessageBoxCallback callback, QPointer<QWidget> parent);
    void onChildFaceSelected(int page);
    void onLoadResult(bool ok);
    void buildContent();

    QLabel *status_label_ = nullptr;
    std::mutex status_mutex_;
    QString last_status_;
    QStackedWidget *page_stack_ = nullptr;
    std::unique_ptr<MenuControl> menu_ctrl_;
    std::unique_ptr<ChildFaceControl> child_ctrl_;
    std::unique_ptr<UpdateHook> update_ctrl_;
    QPointer<LoadWaitDlg> load_wait_;
    bool loaded_ = false;
    int center_count_ = 2;
    QSize center_size_;
    QRect center_screen_;
};
