// TransDialog: the transfer page, a raw HID console. It lists HID devices by
// vendor id, product id and interface, opens one (optionally proving that the
// maker's firmware answers), sends typed byte sequences as single reports,
// logs every sent and received report, and keeps quick commands and a send
// history. Received reports arrive from the receive thread in batches.
#pragma once

#include <QItemSelection>
#include <QString>

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "history_model.h"
#include "mouse_command_control.h"
#include "out_text_edit.h"
#include "receive_batch.h"
#include "shell/child_face.h"
#include "trans_face.h"
#include "usb_hid_dev_control.h"
#include "usb_tran_control.h"

class InTextEdit;
class MCheckBox;
class MyQComboBox;
class MyQLineEdit;
class QMenu;
class QTableWidget;
class QTableWidgetSelectionRange;

class TransDialog : public ChildFace, public UsbTranParent {
    Q_OBJECT

public:
    using Json = nlohmann::ordered_json;
    using Values = std::vector<long long>;

    explicit TransDialog(QWidget *parent = nullptr);
    ~TransDialog() override;

    void initFaceConfig() override;
    void initFaceView(bool first) override;
    void reflashView() override;
    void exitBeforeDo() override;

    // Receive thread: queued to the window thread.
    void setRevDatasView(const Bytes &data, int direction) override;
    void sendDeviceDisconnect() override;

    // From the definition dialog.
    void addShortView(const std::string &name, const Values &bytes);
    void editShortView(const std::string &old_name, const std::string &name, const Values &bytes);

    // The buttons' and menus' work, also for callers without a mouse.
    bool isOpen() const { return open_; }
    void refreshDeviceList();
    void clickOpenButton();
    void clickSendButton();
    void clearSend();
    void clearLogs();
    void selectCommandTab(int index);
    void sendShortRow(int row);
    void sendHistoryRow(int row);
    void deleteShortRows(const QList<QTableWidgetSelectionRange> &ranges);
    void deleteAllShort();
    void deleteHistoryRows(const QItemSelection &selection);
    void deleteAllHistory();
    void setShortSorted(bool sorted);
    QString historyCopyText(const QItemSelection &selection) const;
    // The context menus' items for the tables' current selections, which the
    // items' actions then work on; false when the history has no menu.
    void fillShortMenu(QMenu &menu);
    bool fillHistoryMenu(QMenu &menu);
    // Writes the quick commands (".cfg" added unless present); false when the
    // file could not be written.
    bool exportShortFile(const QString &path);
    // Reads the file on a worker thread; the result is shown when it is back.
    void importShortFile(const QString &path);
    bool importBusy() const { return import_busy_.load(); }
    // Logs the reports the receive thread has handed over so far.
    void drainReceived();

    const Ui_TransFace &face() const { return ui_; }
    MyQComboBox *deviceBox() const { return device_box_; }
    MyQComboBox *interfaceBox() const { return interface_box_; }
    MyQLineEdit *vidEdit() const { return vid_edit_; }
    MyQLineEdit *pidEdit() const { return pid_edit_; }
    MCheckBox *checkConnectBox() const { return check_connect_; }
    MCheckBox *getInfoBox() const { return get_info_; }
    MCheckBox *viewTimeBox() const { return view_time_; }
    MCheckBox *logSaveBox() const { return log_save_; }
    OutTextEdit *dataLog() const { return data_log_; }
    InTextEdit *sendEdit() const { return send_edit_; }
    HistoryModel *historyModel() const { return history_model_; }
    // A long history is filled into the table by a worker; while it works
    // the table is empty.
    bool historyFillPending() const { return history_fill_.joinable(); }
    HidDeviceControl &usbCtrl() { return usb_ctrl_; }
    const Values &currentSendData() const { return tx_data_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool connectionStep(QString *status);
    void openDevice();
    void closeDevice();
    void deviceLost();
    void noteOpenFailure(int index);
    void showStatus(const QString &text);
    void sendValues(const Values &values);
    void logTransfer(std::chrono::system_clock::time_point at, const Bytes &data, int direction,
                     std::vector<OutTextEdit::Line> &lines) const;
    void addHistory(const Values &values);
    void applyLogConfig();
    void onLogSaveClicked(bool state);
    void showTableHeaders();
    void rebuildShortTable();
    void rebuildHistoryTable();
    void fillShortRow(int row, const std::string &name, const Json &bytes);
    void fitHistoryRows();
    void fitHistoryTable();
    void fitHistoryRow(int row);
    void selectShortName(const std::string &name);
    void storeMapping(const char *key);
    Json *mapping(const char *key) const;
    void showShortMenu(const QPoint &pos);
    void showHistoryMenu(const QPoint &pos);
    void openDefineDialog(const std::string &name, const Values &bytes);
    void finishImport(std::optional<Json> commands);
    void message(const char *title_key, const QString &text, int mode, int icon,
                 const QString &detail = QString(), std::function<void(bool)> callback = {});

    Ui_TransFace ui_;
    MyQComboBox *device_box_ = nullptr;
    MyQComboBox *interface_box_ = nullptr;
    MyQLineEdit *vid_edit_ = nullptr;
    MyQLineEdit *pid_edit_ = nullptr;
    MCheckBox *check_connect_ = nullptr;
    MCheckBox *get_info_ = nullptr;
    MCheckBox *view_time_ = nullptr;
    MCheckBox *log_save_ = nullptr;
    OutTextEdit *data_log_ = nullptr;
    InTextEdit *send_edit_ = nullptr;

    // Settings of the page.
    std::string device_;
    int vid_ = 0;
    int pid_ = 0;
    int interface_ = -1;
    bool open_check_connect_ = true;
    bool open_get_info_ = true;
    bool view_time_on_ = true;
    bool log_save_on_ = true;
    QString log_dir_ = QStringLiteral("log");
    Values tx_data_;
    int tidx_ = 0;

    bool open_ = false;
    bool period_active_ = false;  // a logging period runs from opening to closing
    QString status_text_;
    QString last_dir_;
    bool short_sorted_ = false;
    bool rebuilding_ = false;
    std::vector<std::string> short_rows_;  // name of each quick-command row
    QList<QTableWidgetSelectionRange> short_menu_ranges_;
    QItemSelection history_menu_ranges_;
    HistoryModel *history_model_ = nullptr;
    int history_row_lines_ = 1;  // lines of a history row of the default height
    // The stored history's version the table was filled from.
    uint64_t history_version_ = 0;
    bool history_filled_ = false;
    // Histories at least this long are built on a worker.
    static constexpr size_t kFillAside = 50000;
    std::thread history_fill_;
    unsigned history_fill_generation_ = 0;
    HistoryModel::Rows history_rows_;  // the worker's result, read once it has ended
    // Shows the rows the worker built, waiting for it if it is still at
    // work; false when no fill was pending.
    bool finishHistoryFill();
    QStringList open_failures_;

    OutTextEdit::DisplayOptions header_options_;
    OutTextEdit::DisplayOptions sent_options_;
    OutTextEdit::DisplayOptions received_options_;
    OutTextEdit::DisplayOptions failure_options_;

    HidDeviceControl usb_ctrl_;
    MouseCommandControl mouse_ctrl_;
    ReceiveBatch batch_;
    // A stream is logged at most once per kDrainInterval: each drain lays the
    // visible tail out once, so draining after every few reports would keep
    // the window thread busy with layout the user never sees.
    static constexpr std::chrono::milliseconds kDrainInterval{16};
    std::chrono::steady_clock::time_point last_drain_{};
    void drainSoon();
    // Tells a lost-device notice of an earlier opening from the current one.
    std::atomic<unsigned> open_generation_{0};
    std::unique_ptr<UsbTranControl> tran_ctrl_;

    std::thread import_worker_;
    std::atomic<bool> import_busy_{false};
};
