// The device-set page in automatic mode, headless, over the emulator's
// in-process hidapi: settings in a private current directory, a private
// lock folder, its start button pressed as an operator would.
#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextEdit>

#include <hidapi/hidapi.h>

#include <chrono>
#include <thread>

#include "core/gol.h"
#include "korvane_usb_command.h"
#include "pages/usb_device_set_dlg.h"
#include "pages/usb_device_set_keys.h"
#include "private_lock_folder.h"
#include "soak.h"

namespace soak {

namespace {

class PageTool : public Tool {
public:
    explicit PageTool(const LineSettings &line) {
        hid_init();
        old_dir_ = QDir::currentPath();
        QDir::setCurrent(here_.path());
        gol::init();
        gol::init_load();
        gol::loadDatas();
        namespace k = dskeys;
        gol::face_cfg->setConfig({{k::kObjEn, line.obj_en},
                                  {k::kVid, line.vid},
                                  {k::kPid, line.pid},
                                  {k::kSetVidEn, line.set_vid_en},
                                  {k::kSetVid, line.set_vid},
                                  {k::kSetPidEn, line.set_pid_en},
                                  {k::kSetPid, line.set_pid},
                                  {k::kSetProductEn, line.set_product_en},
                                  {k::kSetProduct, line.set_product},
                                  {k::kSetManuEn, line.set_manu_en},
                                  {k::kSetManu, line.set_manu},
                                  {k::kRfEn, line.rf_en},
                                  {k::kRfFreq, line.rf_freq},
                                  {k::kRfPower, line.rf_power},
                                  {k::kAutoEn, line.auto_en}});
        page_ = std::make_unique<UsbDeviceSetDlg>();
        page_->initFaceConfig();
        page_->initFaceView(true);
        // Counted, not recorded: a spy's list would grow with every device.
        QObject::connect(page_.get(), &UsbDeviceSetDlg::testOveredHandled, [this](int result) {
            if (!(result & UsbDeviceTestCtrl::kAutoDevice))
                return;
            ++verdicts_;
            last_passed_ = (result & UsbDeviceTestCtrl::kSuccess) != 0;
        });
    }
    ~PageTool() override {
        stop();
        page_.reset();
        QDir::setCurrent(old_dir_);
    }

    const char *name() const override { return "device-set page"; }
    // The identity writes run with retries: a refused answer is drained and
    // the write sent again. The restart and the carrier commands are sent
    // once.
    bool recoversStaleReply(int code) const override { return code == Command::USB_SET_CMD; }
    // A found device is tested whatever its information reads brought.
    bool judgesUnidentifiedDevice() const override { return true; }

    bool start() override {
        if (!page_->isTestRunning())
            button()->click();
        return page_->isTestRunning();
    }
    bool stop() override {
        if (page_->isTestRunning())
            button()->click();
        run(50);
        return !page_->isTestRunning() && !page_->testCtrl().isWorkerAlive();
    }
    void run(int ms) override {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        do {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } while (std::chrono::steady_clock::now() < end);
    }
    int verdicts() const override { return verdicts_; }
    bool lastPassed() const override { return last_passed_; }
    std::string log() const override {
        auto *view = page_->findChild<QTextEdit *>(QStringLiteral("log_view"));
        return view ? view->toPlainText().toStdString() : std::string();
    }

private:
    QPushButton *button() const {
        return page_->findChild<QPushButton *>(QStringLiteral("start_btn"));
    }

    PrivateLockFolder locks_;
    QTemporaryDir here_;
    QString old_dir_;
    std::unique_ptr<UsbDeviceSetDlg> page_;
    int verdicts_ = 0;
    bool last_passed_ = false;
};

}  // namespace

std::unique_ptr<Tool> makePageTool(const LineSettings &line) {
    return std::make_unique<PageTool>(line);
}

}  // namespace soak
