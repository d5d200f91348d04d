// What the device-set tests share: a device-set page over the emulator's
// in-process hidapi, in a private current directory (whose parent is private
// too: an export without a chosen path goes to "../"), with a private lock
// folder, a resource root of its own and a desktop that only records what
// it was asked to show.
#pragma once

#include <QAbstractButton>
#include <QDir>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

#include <hidapi/hidapi.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/gol.h"
#include "pages/usb_device_set_dlg.h"
#include "platform/qt/desktop_shell.h"
#include "private_lock_folder.h"
#include "sim_control.h"

class RecordingDesktop : public platform::DesktopShell {
public:
    explicit RecordingDesktop(QStringList *revealed) : revealed_(revealed) {}
    bool openWithDefaultApp(const QString &) override { return false; }
    bool revealFile(const QString &abs_path) override {
        revealed_->append(abs_path);
        return true;
    }

private:
    QStringList *revealed_;
};

class DeviceSetFixture {
public:
    using Json = nlohmann::ordered_json;

    sim::Bench &bench = sim::hidapiBench();
    QStringList revealed;

    DeviceSetFixture() {
        hid_init();
        bench.removeAll();
        old_dir_ = QDir::currentPath();
        QDir(root_.path()).mkpath(QStringLiteral("work"));
        QDir(root_.path()).mkpath(QStringLiteral("res/file"));
        QDir::setCurrent(root_.filePath(QStringLiteral("work")));
        gol::init();
        gol::init_load();
        gol::loadDatas();
        gol::res = std::make_unique<ResControl>(root_.path());
        gol::fun = std::make_unique<Function>(std::make_unique<RecordingDesktop>(&revealed));
        page = std::make_unique<UsbDeviceSetDlg>();
        page->initFaceConfig();
        page->initFaceView(true);
        page->reflashView();
    }
    ~DeviceSetFixture() {
        page.reset();
        bench.removeAll();
        QDir::setCurrent(old_dir_);
    }

    QString rootPath(const QString &rel) const { return root_.filePath(rel); }

    // Settings as a settings file would bring them, then shown on the page.
    void configure(const std::vector<std::pair<std::string, Json>> &pairs) {
        gol::face_cfg->setConfig(pairs);
        page->initFaceConfig();
        page->initFaceView(false);
    }
    // Only the given identity items and the carrier test, target = the mouse.
    void testItems(bool vid, bool pid, bool product, bool manu, bool rf, bool auto_en = false) {
        configure({{"usb_ds_en", true},
                   {"usb_ds_vid", 0x248A},
                   {"usb_ds_pid", 0x5B2F},
                   {"usb_ds_set_vid_en", vid},
                   {"usb_ds_set_pid_en", pid},
                   {"usb_ds_set_product_en", product},
                   {"usb_ds_set_manu_en", manu},
                   {"usb_ds_rf_en", rf},
                   {"usb_ds_auto_en", auto_en}});
    }

    template <typename T = QAbstractButton>
    T *child(const char *name) const {
        T *w = page->findChild<T *>(QString::fromLatin1(name));
        if (w == nullptr)
            qFatal("no widget %s", name);
        return w;
    }
    void click(const char *name) { child(name)->click(); }
    QString log() const { return child<QTextEdit>("log_view")->toPlainText(); }
    static QString text(const char *key) { return gol::language->getStr(key); }
    // The colour (#rrggbb) the log shows a text in; empty when it is not there.
    QString colorOf(const QString &shown) const {
        const QRegularExpression run(QStringLiteral("color:(#[0-9a-f]{6});[^>]*>") +
                                     QRegularExpression::escape(shown));
        return run.match(child<QTextEdit>("log_view")->toHtml()).captured(1);
    }

    // A mouse that restarts quickly; its vendor collection answers.
    static sim::DeviceSpec mouse(int reboot_ms = 60) {
        sim::DeviceSpec s = sim::defaultMouseSpec();
        s.path_style = sim::PathStyle::Linux;
        s.firmware.reboot_ms = reboot_ms;
        return s;
    }
    // Commands of one code the device got.
    int sent(sim::DeviceId id, uint8_t code) const {
        int n = 0;
        for (const auto &w : bench.writes(id)) {
            const size_t at = (!w.bytes.empty() && w.bytes[0] == 0) ? 1 : 0;
            if (w.bytes.size() > at + 1 && w.bytes[at] == 10 && w.bytes[at + 1] == code)
                ++n;
        }
        return n;
    }

    std::unique_ptr<UsbDeviceSetDlg> page;

private:
    QTemporaryDir root_;
    QString old_dir_;
    PrivateLockFolder locks_;
};
