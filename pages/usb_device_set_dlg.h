// UsbDeviceSetDlg: the device-set page, page 1 of the main window. The
// operator states the target device, the new USB identity and the carrier
// test, and starts the test once or device after device, or one of the
// functions factory reset, reboot and generate test program. Every value is
// a "usb_ds_" setting, written the moment it changes. The sequence runs in
// the page's test controller; its reports reach the page as queued calls.
#pragma once

#include "pages/usb_device_test_ctrl.h"
#include "shell/child_face.h"

#include <QString>

#include <memory>

class MCheckBox;
class MyQLineEdit;
class OutTextEdit;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

class UsbDeviceSetDlg : public ChildFace, public DeviceTestHost {
    Q_OBJECT

public:
    // Control-enabling modes: the test, then one per function.
    enum ControlMode { kModeTest = 0, kModeReset = 1, kModeReboot = 2, kModeGenerate = 3 };

    explicit UsbDeviceSetDlg(QWidget *parent = nullptr);
    ~UsbDeviceSetDlg() override;

    void initFaceConfig() override;
    void initFaceView(bool first) override;
    void reflashView() override;
    void exitBeforeDo() override;

    // DeviceTestHost: called by the worker, handled on the window thread.
    OutTextEdit *testLogView() override { return log_view; }
    void setStartTest(unsigned run, int flag) override;
    void setTestOvered(unsigned run, int result) override;

    bool isTestRunning() const { return test_running; }
    bool isFunRunning() const { return fun_running; }
    QString resultText() const;
    QString generateExePath() const { return generate_exe_path; }
    UsbDeviceTestCtrl &testCtrl() { return *test_ctrl; }
    // The values a run takes.
    DeviceSetValues currentValues() const;

signals:
    // After the page handled a worker's report.
    void startTestHandled(int flag);
    void testOveredHandled(int result);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildForm();
    void connectHandlers();
    void showFields();
    void applyEnableRules();

    // Field changes.
    void onCheck(bool &field, const char *key, bool value);
    void onNumber(int &field, const char *key, long long value);
    void onIdentityText(std::string &field, MyQLineEdit *edit, const char *key,
                        const QString &text);
    void onTitle(const QString &text);
    void onFreq(int choice);

    void onStartButton();
    void stopRunningTest();
    void startFunction(int fun);
    bool fixOutputPath();
    void setControlsEnabled(int mode, bool enabled);
    void clearLog();
    void logNoTestItem();
    void logBusy();
    void onStartTest(unsigned run, int flag);
    void onTestOvered(unsigned run, int result);

    void refreshStartButton();
    void refreshStatus();
    void setResultView(int result);

    // Fields: the seventeen settings (the language and the export path of
    // a run are filled in when it starts).
    DeviceSetValues f;

    bool test_running = false;
    bool fun_running = false;
    unsigned active_run = 0;  // the run whose reports the page takes
    QString generate_exe_path;
    QString last_export_dir;
    bool view_built = false;

    // Widgets.
    QGroupBox *target_group = nullptr;
    MCheckBox *obj_en_cb = nullptr;
    MyQLineEdit *vid_edit = nullptr;
    MyQLineEdit *pid_edit = nullptr;
    QGroupBox *identity_group = nullptr;
    MCheckBox *set_vid_cb = nullptr;
    MyQLineEdit *set_vid_edit = nullptr;
    MCheckBox *set_pid_cb = nullptr;
    MyQLineEdit *set_pid_edit = nullptr;
    MCheckBox *set_product_cb = nullptr;
    MyQLineEdit *set_product_edit = nullptr;
    MCheckBox *set_manu_cb = nullptr;
    MyQLineEdit *set_manu_edit = nullptr;
    QGroupBox *rf_group = nullptr;
    MCheckBox *rf_cb = nullptr;
    QLabel *freq_label = nullptr;
    QRadioButton *freq_radio[3] = {nullptr, nullptr, nullptr};
    QLabel *power_label = nullptr;
    MyQLineEdit *power_edit = nullptr;
    QGroupBox *export_group = nullptr;
    MCheckBox *exp_def_cb = nullptr;
    QLabel *title_label = nullptr;
    MyQLineEdit *title_edit = nullptr;
    QPushButton *generate_btn = nullptr;
    QPushButton *reset_btn = nullptr;
    QPushButton *reboot_btn = nullptr;
    QLabel *result_label = nullptr;
    MCheckBox *auto_cb = nullptr;
    QPushButton *start_btn = nullptr;
    OutTextEdit *log_view = nullptr;

    // Last member: destroyed first, so its worker has ended before any
    // widget it writes to goes.
    std::unique_ptr<UsbDeviceTestCtrl> test_ctrl;
};
