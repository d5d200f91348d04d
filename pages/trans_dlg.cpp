/*
 * A USB transfer page. It lists devices that match a vendor id, product id and interface, opens
 * one (optionally proving the connection by querying the device), logs received and sent bytes as
 * hex lines, and sends byte lists typed in or picked from quick commands or the send history.
 * initFaceConfig reads the settings into fields, initFaceView shows them (creating widgets and
 * connections only on its first call), and reflashView relabels the page. Reports from the receive
 * thread gather in batch_ and are drained on the window thread at most once per kDrainInterval.
 * Quick commands and history are ordered JSON mappings in the settings store and are edited in
 * place. History rows follow the mapping's order, and command rows are named by short_rows_; a
 * long history is built on a worker thread, and imports are read on another.
 */
#include "trans_dlg.h"

#include <unordered_set>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "core/fun.h"
#include "core/gol.h"
#include "history_model.h"
#include "in_text_edit.h"
#include "m_check_box.h"
#include "m_combo_box.h"
#include "m_line_edit.h"
#include "shell/splitter.h"
#include "short_cmd_file.h"
#include "short_define_dlg.h"
#include "trans_config_keys.h"

namespace {

const QColor kGrey(100, 100, 100);
const QColor kSuccess(0, 200, 0);
const QColor kFailure(200, 0, 0);
const QColor kWarning(255, 100, 0);
// Bytes per hex line, both in the log and in the command tables.
constexpr int kPerLine = 16;

QString tr_(const char *key) {
    return gol::language->getStr(key);
}

// Two-digit upper-case bytes, blank-separated, in lines of sixteen.
QStringList hexLines(const Bytes &data) {
    QStringList lines;
    QString line;
    for (size_t i = 0; i < data.size(); ++i) {
        // A blank goes only between bytes on the same line, so 18 bytes give "00 01 … 0F" and then
        // a line of two bytes.
        if (i % kPerLine != 0) {
            line += QLatin1Char(' ');
        }
        line += QStringLiteral("%1").arg(data[i], 2, 16, QLatin1Char('0')).toUpper();
        // A line closes after its sixteenth byte or at the last byte, so an empty list gives no
        // lines at all.
        if (i % kPerLine == kPerLine - 1 || i + 1 == data.size()) {
            lines << line;
            line.clear();
        }
    }
    return lines;
}

// Out-of-range values are clamped before narrowing rather than wrapped: 300 becomes 255 and -5
// becomes 0.
Bytes toBytes(const std::vector<long long> &values) {
    Bytes bytes;
    bytes.reserve(values.size());
    for (long long v : values) {
        bytes.push_back(static_cast<uint8_t>(std::clamp<long long>(v, 0, 255)));
    }
    return bytes;
}

// Anything but an array gives an empty list, and non-integer members are skipped, so ["01", 2]
// gives {2}.
std::vector<long long> jsonValues(const nlohmann::ordered_json &bytes) {
    std::vector<long long> values;
    if (bytes.is_array()) {
        for (const auto &b : bytes) {
            if (b.is_number_integer()) {
                values.push_back(b.get<long long>());
            }
        }
    }
    return values;
}

// One color per text piece of a log line; every piece gets the same boldness and size 3.
OutTextEdit::DisplayOptions colored(std::vector<QColor> colors, bool bold = false) {
    OutTextEdit::DisplayOptions o;
    o.bolds.assign(colors.size(), bold);
    o.sizes.assign(colors.size(), 3);
    o.colors = std::move(colors);
    return o;
}

template <typename T>
T configAs(const char *key, T fallback) {
    return gol::face_cfg->getConfigAs<T>(key, fallback);
}

// The mapping's entries are pairs with a constant key: a shift or a growth
// of the list copies each key it passes (a fresh allocation for a time key)
// instead of moving it. The two helpers below pass each key once and free
// the old copy at once, so the next copy reuses its memory instead of
// touching new pages.
using Entry = TransDialog::Json::object_t::value_type;

// Puts a copy of `from` (key copied, value moved) in the place of `to`, and
// leaves `from` empty.
void moveEntry(Entry &to, Entry &from) {
    // The key is const, so the entry cannot be assigned: it is destroyed and rebuilt in place. The
    // key is copied while from still holds it, and then from is reset so its key memory is freed
    // at once.
    to.~Entry();
    new (&to) Entry(from.first, std::move(from.second));
    from.~Entry();
    new (&from) Entry();
}

// Keeps the entries of a mapping that `keep` (index, key) accepts, in order,
// in one pass in place: erasing them one by one would shift the rest of the
// mapping for each, which a history of many thousand entries cannot afford.
template <typename Keep>
void keepEntries(TransDialog::Json &mapping, const Keep &keep) {
    // Example: with entries A, B, C, D and B dropped, A stays, C moves to slot 1 and D to slot 2,
    // and kept ends at 3.
    auto &entries = mapping.get_ref<TransDialog::Json::object_t &>();
    Entry *entry = entries.data();
    size_t kept = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (!keep(i, entry[i].first)) {
            continue;
        }
        if (kept != i) {
            moveEntry(entry[kept], entry[i]);
        }
        ++kept;
    }
    // kept never exceeds the size, so this only shrinks the underlying vector, dropping the
    // emptied entries at its end without going through the mapping's own erase.
    entries.TransDialog::Json::object_t::Container::resize(kept);
}

// Gives a full mapping room for as many entries again (at least 16 more).
void growEntries(TransDialog::Json &mapping) {
    auto &from = mapping.get_ref<TransDialog::Json::object_t &>();
    TransDialog::Json grown = TransDialog::Json::object();
    auto &entries = grown.get_ref<TransDialog::Json::object_t &>();
    // Example: a full list of 100 entries gets room for 216.
    entries.reserve(2 * from.size() + 16);
    for (auto &item : from) {
        // Keys are unique already: append without the per-key search.
        entries.Container::emplace_back(item.first, std::move(item.second));
        item.~Entry();
        new (&item) Entry();
    }
    // The old list now holds only empty entries, and it is freed when grown replaces it.
    mapping = std::move(grown);
}

}  // namespace

TransDialog::TransDialog(QWidget *parent) : ChildFace(parent), mouse_ctrl_(usb_ctrl_) {
    ui_.setupUi(this);
    // The page filters its own events so that Escape can be swallowed in eventFilter.
    installEventFilter(this);
    header_options_ = colored({kGrey, kGrey});
    sent_options_ = colored({QColor(0, 0, 255)});
    received_options_ = colored({kSuccess});
    failure_options_ = colored({kFailure});
    tran_ctrl_ = std::make_unique<UsbTranControl>(*this, mouse_ctrl_);
}

TransDialog::~TransDialog() {
    // The receive thread calls into this page; it ends before the page does.
    tran_ctrl_->stop_rev(1.0);
    tran_ctrl_.reset();
    // The device closes only after receiving has stopped and the controller is gone.
    usb_ctrl_.close_device();
    // Both workers capture this, so they are joined before the members go; destroying a joinable
    // std::thread would call std::terminate.
    if (import_worker_.joinable()) {
        import_worker_.join();
    }
    if (history_fill_.joinable()) {
        history_fill_.join();
    }
}

bool TransDialog::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        // Escape key presses are consumed here and go no further.
        return true;
    }
    return ChildFace::eventFilter(watched, event);
}

void TransDialog::initFaceConfig() {
    device_ = configAs<std::string>(trans_keys::kDevice, std::string());
    vid_ = configAs<int>(trans_keys::kVid, 0);
    pid_ = configAs<int>(trans_keys::kPid, 0);
    // The default of -1 stands for "All", which is index 0 in the interface box.
    interface_ = configAs<int>(trans_keys::kInterface, -1);
    open_check_connect_ = configAs<bool>(trans_keys::kCheckConnect, true);
    open_get_info_ = configAs<bool>(trans_keys::kOpenInfo, true);
    view_time_on_ = configAs<bool>(trans_keys::kViewTime, true);
    log_save_on_ = configAs<bool>(trans_keys::kLogSave, true);
    log_dir_ = configAs<QString>(trans_keys::kLogDir, QStringLiteral("log"));
    // A stored value that is not an array gives an empty send list.
    tx_data_ = jsonValues(gol::face_cfg->getConfigValue(trans_keys::kTxData));
    tidx_ = configAs<int>(trans_keys::kTabIndex, 0);
}

void TransDialog::initFaceView(bool first) {
    if (first) {
        device_box_ = new MyQComboBox(ui_.usb_group, ui_.device_box, ui_.usb_grid);
        device_box_->setMode(
            false, [this] { refreshDeviceList(); },
            [this](int index) {
                device_ = usb_ctrl_.list_ctrl.getIndexDeviceName(index);
                gol::face_cfg->setConfig(trans_keys::kDevice, device_);
                usb_ctrl_.setSelectIndexDevice(index);
            });
        interface_box_ = new MyQComboBox(ui_.usb_group, ui_.interface_box, ui_.usb_grid);
        interface_box_->resetView({QStringLiteral("All"), QStringLiteral("0"), QStringLiteral("1"),
                                   QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")},
                                  -1);
        interface_box_->setMode(false, nullptr, [this](int index) {
            // Box index 0 is "All", stored as -1; index 3 stores interface 2.
            interface_ = index - 1;
            gol::face_cfg->setConfig(trans_keys::kInterface, interface_);
            refreshDeviceList();
        });
        auto idEdit = [this](QLineEdit *designer, const char *key, int *field) {
            auto *edit = new MyQLineEdit(ui_.usb_group, designer, ui_.usb_grid);
            // The bounds come from the setting's stored range when it has two members, and
            // otherwise are 0 to 65535.
            const auto range = gol::face_cfg->getConfigRange(key);
            const long long lo = range.size() >= 2 ? range[0].get<long long>() : 0;
            const long long hi = range.size() >= 2 ? range[1].get<long long>() : 65535;
            // Each accepted id is stored at once and the device list is rescanned with it.
            edit->setEditMode(MyQLineEdit::HexMode, lo, hi, [this, key, field](long long v) {
                *field = static_cast<int>(v);
                gol::face_cfg->setConfig(key, v);
                refreshDeviceList();
            });
            return edit;
        };
        vid_edit_ = idEdit(ui_.vid_edit, trans_keys::kVid, &vid_);
        pid_edit_ = idEdit(ui_.pid_edit, trans_keys::kPid, &pid_);

        auto *open_layout = ui_.open_group->layout();
        check_connect_ =
            new MCheckBox(ui_.open_group, ui_.check_connect, open_layout, [this](bool on) {
                open_check_connect_ = on;
                gol::face_cfg->setConfig(trans_keys::kCheckConnect, on);
                // Reading the device info happens only during the connection check, so its box is
                // shown only while checking is on.
                get_info_->setVisible(on);
            });
        get_info_ = new MCheckBox(ui_.open_group, ui_.get_info, open_layout, [this](bool on) {
            open_get_info_ = on;
            gol::face_cfg->setConfig(trans_keys::kOpenInfo, on);
        });
        auto *rev_layout = ui_.rev_group->layout();
        view_time_ = new MCheckBox(ui_.rev_group, ui_.view_time, rev_layout, [this](bool on) {
            view_time_on_ = on;
            gol::face_cfg->setConfig(trans_keys::kViewTime, on);
        });
        log_save_ = new MCheckBox(ui_.rev_group, ui_.log_save, rev_layout,
                                  [this](bool on) { onLogSaveClicked(on); });

        data_log_ = new OutTextEdit(ui_.log_panel, ui_.data_log, ui_.log_layout);
        send_edit_ = new InTextEdit(ui_.send_panel, ui_.send_edit, ui_.send_layout);
        send_edit_->setMode(
            InTextEdit::HexList, 0LL, 255LL,
            [this](const Values &values) {
                tx_data_ = values;
                // Every change of the send field is stored at once.
                gol::face_cfg->setConfig(trans_keys::kTxData, Json(values));
            },
            64);
        ui_.short_table->setColumnWidth(0, 100);
        ui_.short_table->setColumnWidth(1, 290);
        ui_.short_table->setColumnWidth(2, 60);
        history_model_ = new HistoryModel(this);
        history_model_->setTimeIcon(gol::fun->getStyleIcon(53));
        ui_.history_table->setModel(history_model_);
        ui_.history_table->setColumnWidth(0, 290);
        ui_.history_table->setColumnWidth(1, 160);
        // Row heights are set by the page, never measured from the contents:
        // measuring would lay out every row of a long history.
        ui_.history_table->verticalHeader()->setMinimumSectionSize(1);
        ui_.history_table->verticalHeader()->setDefaultSectionSize(20);
        // The data column gives way when the panel is narrow, so the name and
        // the send and time cells that are clicked stay in view.
        for (QTableView *table : {static_cast<QTableView *>(ui_.short_table), ui_.history_table}) {
            // In the quick table column 1 (data) stretches; in the history it is column 0. The
            // send or time column fits its contents.
            const bool quick = table == ui_.short_table;
            QHeaderView *header = table->horizontalHeader();
            header->setStretchLastSection(false);
            header->setSectionResizeMode(quick ? 1 : 0, QHeaderView::Stretch);
            header->setSectionResizeMode(quick ? 2 : 1, QHeaderView::ResizeToContents);
        }
        // Sending stays off until a device is opened.
        ui_.send_button->setEnabled(false);
    }

    // The lines from here to the next check run on every call, so they show the current field
    // values.
    vid_edit_->setHexValue(vid_, 4);
    pid_edit_->setHexValue(pid_, 4);
    // A stored interface outside -1 to 4 shows as the nearest end; for example, 9 shows index 5,
    // which is interface 4.
    interface_box_->resetView({}, std::clamp(interface_ + 1, 0, 5));
    check_connect_->setCheck(open_check_connect_);
    get_info_->setCheck(open_get_info_);
    get_info_->setVisible(open_check_connect_);
    view_time_->setCheck(view_time_on_);
    log_save_->setCheck(log_save_on_);
    ui_.log_dir->setVisible(log_save_on_);
    send_edit_->setHexValues(tx_data_, 2);
    refreshDeviceList();
    // A log folder that no longer exists falls back to "log", and the fallback is stored.
    if (!QDir(gol::fun->getAbsPath(log_dir_)).exists()) {
        log_dir_ = QStringLiteral("log");
        gol::face_cfg->setConfig(trans_keys::kLogDir, log_dir_.toStdString());
    }
    ui_.log_dir->setText(log_dir_);
    applyLogConfig();
    // Only two tabs exist, so a stored index outside 0 to 1 is clamped.
    ui_.cmd_tabs->setCurrentIndex(std::clamp(tidx_, 0, 1));

    // Signals are connected only on the first call, so repeated calls never connect twice.
    if (first) {
        connect(ui_.open_button, &QPushButton::clicked, this, [this] { clickOpenButton(); });
        connect(ui_.send_button, &QPushButton::clicked, this, [this] { clickSendButton(); });
        connect(ui_.clear_send, &QPushButton::clicked, this, [this] { clearSend(); });
        connect(ui_.clear_log, &QPushButton::clicked, this, [this] { clearLogs(); });
        connect(ui_.short_button, &QPushButton::clicked, this, [this] { selectCommandTab(0); });
        connect(ui_.history_button, &QPushButton::clicked, this, [this] { selectCommandTab(1); });
        connect(ui_.cmd_tabs, &QTabWidget::currentChanged, this, [this](int index) {
            tidx_ = index;
            gol::face_cfg->setConfig(trans_keys::kTabIndex, index);
        });
        connect(ui_.short_table, &QTableWidget::cellClicked, this, [this](int row, int column) {
            // rebuilding_ drops clicks delivered while the table is being refilled; column 2 is
            // the send cell, and in the history table it is column 1.
            if (!rebuilding_ && column == 2) {
                sendShortRow(row);
            }
        });
        connect(ui_.history_table, &QTableView::clicked, this, [this](const QModelIndex &index) {
            if (!rebuilding_ && index.column() == 1) {
                sendHistoryRow(index.row());
            }
        });
        connect(ui_.short_table, &QWidget::customContextMenuRequested, this,
                [this](const QPoint &pos) { showShortMenu(pos); });
        connect(ui_.history_table, &QWidget::customContextMenuRequested, this,
                [this](const QPoint &pos) { showHistoryMenu(pos); });
        // Start sizes: a narrow left panel, the command panel collapsed, a
        // small send panel.
        ui_.main_splitter->setSizes({120, 10000});
        ui_.info_splitter->setSizes({100, 0});
        ui_.right_splitter->setSizes({10000, 100});
    }
}

void TransDialog::reflashView() {
    ui_.usb_group->setTitle(tr_("usb_setting"));
    ui_.device_label->setText(tr_("usb_device"));
    ui_.interface_label->setText(tr_("interface"));
    ui_.open_group->setTitle(tr_("open_setting"));
    check_connect_->setText(tr_("check_connect"));
    get_info_->setText(tr_("get_dev_info"));
    ui_.rev_group->setTitle(tr_("rev_setting"));
    view_time_->setText(tr_("view_time"));
    log_save_->setText(tr_("log_save"));
    ui_.clear_log->setText(tr_("clear_log"));
    ui_.send_group->setTitle(tr_("send_setting"));
    ui_.short_button->setText(tr_("short_def"));
    ui_.history_button->setText(tr_("history_send"));
    ui_.clear_send->setText(tr_("clear_send"));
    ui_.data_log_label->setText(tr_("data_log"));
    ui_.cmd_tabs->setTabText(0, tr_("short_def"));
    ui_.cmd_tabs->setTabText(1, tr_("history_send"));
    ui_.send_label->setText(tr_("send_data"));
    ui_.send_button->setText(tr_("send"));
    // The button's text and icon follow open_.
    ui_.open_button->setText(tr_(open_ ? "close" : "open"));
    if (auto icon = gol::res->getIcon(open_ ? "close" : "open")) {
        ui_.open_button->setIcon(*icon);
    }
    // The status shown while open stays; a closed page shows none.
    if (open_) {
        showStatus(status_text_);
    } else {
        status_text_.clear();
        showStatus(QString());
    }
    showTableHeaders();
    rebuildShortTable();
    // The history table follows the page's own changes as they are made; it
    // is filled again only when the stored history was set from outside (a
    // settings file), not on every return to the page.
    if (!history_filled_ ||
        gol::face_cfg->mappingVersion(trans_keys::kTxHistory) != history_version_) {
        rebuildHistoryTable();
    }
}

// Leaving the page closes an open device, and it also finishes a closing that deviceLost left half
// done, which it marks by keeping period_active_ set.
void TransDialog::exitBeforeDo() {
    if (open_ || period_active_) {
        closeDevice();
    }
}

// ---- device list, opening, closing

void TransDialog::refreshDeviceList() {
    // The list is not rescanned while a device is open, so the open device's selection stays.
    if (open_) {
        return;
    }
    usb_ctrl_.list_ctrl.setHidDeviceId(vid_, pid_, interface_);
    const auto names = usb_ctrl_.findUsbDevice();
    int index = usb_ctrl_.list_ctrl.getNameDeviceIndex(device_);
    // A stored device that is no longer listed gives way to the first one found, or to none, and
    // the choice is stored.
    if (index < 0) {
        device_ = names.empty() ? std::string() : names.front();
        gol::face_cfg->setConfig(trans_keys::kDevice, device_);
        index = names.empty() ? -1 : 0;
    }
    QStringList shown;
    for (const auto &n : names) {
        shown << QString::fromStdString(n);
    }
    if (shown.isEmpty()) {
        device_box_->resetView({}, -1);
    } else {
        device_box_->resetView(shown, index);
        usb_ctrl_.setSelectIndexDevice(index);
    }
}

void TransDialog::showStatus(const QString &text) {
    // Without a main dialog nothing is shown.
    if (MainDialog *main = gol::main_dlg.load()) {
        main->setStatusView(text);
    }
}

void TransDialog::message(const char *title_key, const QString &text, int mode, int icon,
                          const QString &detail, std::function<void(bool)> callback) {
    if (MainDialog *main = gol::main_dlg.load()) {
        main->setMessageBoxView(tr_(title_key), text, mode, icon, detail, std::move(callback));
    }
}

// With checking off, the status just reads Unknown and the step passes. With it on, a failed check
// fails the step; otherwise the device type (or Unknown) is followed by up to two area versions,
// each in its own color. So a type plus both versions gives three pieces, all at size 3.
bool TransDialog::connectionStep(QString *status) {
    const QString unknown = QStringLiteral("Unknown");
    if (!open_check_connect_) {
        *status = Function::getHtmlStr(unknown, kSuccess, 3, true);
        return true;
    }
    // An answer proves the firmware; its flag only tells the boot mode.
    if (!mouse_ctrl_.checkConnect(replywait::kCommand)) {
        return false;
    }
    QStringList texts{unknown};
    std::vector<std::optional<QColor>> colors{kSuccess};
    std::vector<std::optional<bool>> bolds{true};
    if (auto type = mouse_ctrl_.getDeviceType()) {
        texts[0] = QString::fromStdString(*type);
    }
    if (open_get_info_) {
        const QColor area_colors[] = {QColor(255, 100, 0), QColor(0, 100, 255)};
        for (int area = 0; area < 2; ++area) {
            const auto version = mouse_ctrl_.getVersion(area);
            if (!version) {
                break;  // an unanswered version ends the reading
            }
            texts << QLatin1Char(' ') + QString::fromStdString(version->text());
            colors.push_back(area_colors[area]);
            bolds.push_back(false);
        }
    }
    *status = Function::getHtmlFromStrs(texts, colors, bolds,
                                        std::vector<int>(static_cast<size_t>(texts.size()), 3));
    return true;
}

void TransDialog::noteOpenFailure(int index) {
    const OpenError error = usb_ctrl_.dev_ctrl->lastOpenError();
    const QString name = QString::fromStdString(usb_ctrl_.list_ctrl.getIndexDeviceName(index));
    QString line;
    // An occupied device gets its own text. Other failures add their reason in parentheses when
    // there is one, and a kind of None adds nothing.
    if (error.kind == OpenFailure::Occupied) {
        line = tr_("dev_occupied") + name;
    } else if (error.kind != OpenFailure::None) {
        line = tr_("dev_open_err") + name;
        if (!error.reason.empty()) {
            line += QStringLiteral(" (") + QString::fromStdString(error.reason) + QLatin1Char(')');
        }
    }
    // Repeats are skipped, so a device that fails in both passes is reported once.
    if (!line.isEmpty() && !open_failures_.contains(line)) {
        open_failures_ << line;
    }
}

void TransDialog::clickOpenButton() {
    if (open_) {
        closeDevice();
    } else {
        openDevice();
    }
}

void TransDialog::openDevice() {
    open_failures_.clear();
    QString status;
    bool passed = false;
    // Up to two passes. Each pass first tries the selected device, then every device open_device
    // offers in turn (first = true starts the walk) until one opens and passes the connection
    // step. After a failing pass the list is rescanned, and the second pass tries again on the new
    // list.
    for (int pass = 0; pass < 2 && !passed; ++pass) {
        if (usb_ctrl_.isSelect()) {
            if (usb_ctrl_.open_select_device()) {
                passed = connectionStep(&status);
                if (!passed) {
                    // A device that opens but fails the check is closed before the next one is
                    // tried.
                    usb_ctrl_.close_device();
                }
            } else {
                noteOpenFailure(device_box_->currentIndex());
            }
        }
        for (bool first = true; !passed; first = false) {
            const auto step = usb_ctrl_.open_device(first);
            if (!step) {
                break;
            }
            if (!step->opened) {
                noteOpenFailure(step->index);
                continue;
            }
            if (connectionStep(&status)) {
                passed = true;
                usb_ctrl_.setSelectIndexDevice(step->index);
                device_ = usb_ctrl_.list_ctrl.getIndexDeviceName(step->index);
                gol::face_cfg->setConfig(trans_keys::kDevice, device_);
                // The box then shows the device that passed.
                device_box_->resetView({}, step->index);
            } else {
                usb_ctrl_.close_device();
            }
        }
        if (!passed) {
            refreshDeviceList();
        }
    }
    if (!passed) {
        // An empty list gives "no_find_dev" with no detail. Otherwise whether checking is on
        // chooses the text and detail, and the failures collected are appended one per line.
        const bool listed = device_box_->count() > 0;
        const char *text_key = !listed               ? "no_find_dev"
                               : open_check_connect_ ? "dev_connect_fail"
                                                     : "open_fail";
        QString detail = !listed               ? QString()
                         : open_check_connect_ ? tr_("no_dev_can_con")
                                               : tr_("no_dev_can_open");
        if (listed && !open_failures_.isEmpty()) {
            detail += QLatin1Char('\n') + open_failures_.join(QLatin1Char('\n'));
        }
        message("open", Function::getHtmlStr(tr_(text_key), kFailure, 4, true), 0, 3, detail);
        return;
    }
    open_ = true;
    period_active_ = true;
    // Each opening gets a new generation, so a disconnect notice queued by an earlier opening is
    // ignored.
    ++open_generation_;
    ui_.open_button->setText(tr_("close"));
    if (auto icon = gol::res->getIcon("close")) {
        ui_.open_button->setIcon(*icon);
    }
    ui_.usb_group->setEnabled(false);
    ui_.open_group->setEnabled(false);
    ui_.send_button->setEnabled(true);
    // Log saving cannot be switched while a device is open.
    log_save_->setEnabled(false);
    data_log_->restartView();
    status_text_ = status;
    showStatus(status_text_);
    tran_ctrl_->start_rev();
}

void TransDialog::closeDevice() {
    // Receiving stops before the rest of the batch is drained, so the last reports are logged
    // before the device closes.
    tran_ctrl_->stop_rev(0.1);
    drainReceived();
    // deviceLost closes the device and sets the "dev_lose" status, which the last two lines here
    // then clear.
    deviceLost();
    ui_.send_button->setEnabled(false);
    log_save_->setEnabled(true);
    ui_.open_group->setEnabled(true);
    data_log_->endView();
    period_active_ = false;
    status_text_.clear();
    showStatus(QString());
}

void TransDialog::deviceLost() {
    // Unlike closeDevice, this leaves the send button, the log options, the log view and
    // period_active_ as they are, so a later closeDevice (as on leaving the page) finishes the
    // closing.
    usb_ctrl_.close_device();
    open_ = false;
    ui_.usb_group->setEnabled(true);
    ui_.open_button->setText(tr_("open"));
    if (auto icon = gol::res->getIcon("open")) {
        ui_.open_button->setIcon(*icon);
    }
    status_text_ = Function::getHtmlStr(tr_("dev_lose"), kFailure, 3, true);
    showStatus(status_text_);
}

// ---- receiving and logging

void TransDialog::setRevDatasView(const Bytes &data, int /*direction*/) {
    // This runs on the receive thread. Each report is stamped on arrival, so the log shows the
    // time it was received, not the time it was drained. A drain is queued to the window thread
    // only when add returns true.
    if (batch_.add({std::chrono::system_clock::now(), data})) {
        QMetaObject::invokeMethod(
            this, [this] { drainSoon(); }, Qt::QueuedConnection);
    }
}

void TransDialog::drainSoon() {
    // If kDrainInterval has passed since the last drain, the batch is drained now; otherwise a
    // timer fires after the remaining milliseconds, rounded up.
    const auto next = last_drain_ + kDrainInterval;
    const auto now = std::chrono::steady_clock::now();
    if (now >= next) {
        drainReceived();
        return;
    }
    // The batch stays non-empty until then, so the receive thread asks no more.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - now);
    QTimer::singleShot(int(wait.count()), this, [this] { drainReceived(); });
}

void TransDialog::sendDeviceDisconnect() {
    // The generation is read on the calling thread, at the time of the notice.
    const unsigned generation = open_generation_.load();
    QMetaObject::invokeMethod(
        this,
        [this, generation] {
            // Reports that arrived before the loss are logged ahead of it.
            drainReceived();
            // A notice from an earlier opening finds a page that moved on.
            if (generation == open_generation_.load() && open_) {
                deviceLost();
            }
        },
        Qt::QueuedConnection);
}

void TransDialog::drainReceived() {
    const auto reports = batch_.take();
    // An empty take leaves last_drain_ unchanged, so a needless call does not delay the next
    // drain.
    if (reports.empty()) {
        return;
    }
    last_drain_ = std::chrono::steady_clock::now();
    std::vector<OutTextEdit::Line> lines;
    // Each report gives at least a header line and one hex line.
    lines.reserve(reports.size() * 2);
    for (const auto &r : reports) {
        logTransfer(r.at, r.data, 1, lines);
    }
    data_log_->appendLines(lines);
}

void TransDialog::logTransfer(std::chrono::system_clock::time_point at, const Bytes &data,
                              int direction, std::vector<OutTextEdit::Line> &lines) const {
    // Direction 0 is a send; any other value is a receive. With the time shown, the header has two
    // pieces that match the two colors of header_options_.
    const QString head = QStringLiteral("# ") + tr_(direction == 0 ? "send" : "rev");
    if (view_time_on_) {
        lines.push_back(
            {{QLatin1Char('[') + Function::formatTime(at, 0) + QStringLiteral("] "), head},
             &header_options_});
    } else {
        lines.push_back({{head}, &header_options_});
    }
    const auto *options = direction == 0 ? &sent_options_ : &received_options_;
    for (const QString &line : hexLines(data)) {
        lines.push_back({{line}, options});
    }
}

void TransDialog::clearLogs() {
    data_log_->setUpdatedView(QString(), true);
}

void TransDialog::applyLogConfig() {
    // Log files are written under the absolute form of log_dir_, with "usb_tr_log" as the name
    // passed for them.
    data_log_->setOutputConfig(log_save_on_, gol::fun->getAbsPath(log_dir_),
                               QStringLiteral("usb_tr_log"));
}

void TransDialog::onLogSaveClicked(bool state) {
    log_save_on_ = state;
    gol::face_cfg->setConfig(trans_keys::kLogSave, state);
    ui_.log_dir->setVisible(state);
    // Turning saving off applies at once. Turning it on first asks whether to choose a folder;
    // after any answer the config is applied, keeping the old folder on "no" or on a cancelled
    // choice.
    if (!state) {
        applyLogConfig();
        return;
    }
    message("set_save_dir", Function::getHtmlStr(tr_("ask_set_save_dir"), kWarning, 4, true), 2, 4,
            QString(), [this](bool yes) {
                if (yes) {
                    const QString start =
                        log_dir_.isEmpty() ? last_dir_ : gol::fun->getAbsPath(log_dir_);
                    const QString dir = gol::fun->getSaveDirName(tr_("set_save_dir"), start, this);
                    if (!dir.isEmpty()) {
                        last_dir_ = dir;
                        // The folder is stored relative to the program's path and shown in that
                        // form.
                        log_dir_ = gol::fun->getRelPath(dir);
                        gol::face_cfg->setConfig(trans_keys::kLogDir, log_dir_.toStdString());
                        ui_.log_dir->setText(log_dir_);
                    }
                }
                applyLogConfig();
            });
}

// ---- sending

void TransDialog::clickSendButton() {
    // An empty send list only warns: nothing is sent or recorded.
    if (tx_data_.empty()) {
        message("send", Function::getHtmlStr(tr_("data_empty"), kWarning, 4, true), 0, 2,
                tr_("input_data_try"));
        return;
    }
    // The data enters the history before it is sent, even if the send then fails.
    addHistory(tx_data_);
    sendValues(tx_data_);
}

void TransDialog::sendValues(const Values &values) {
    // Receiving is paused around the send and resumed afterwards, even when the send fails.
    tran_ctrl_->pause_rev(0.1);
    // What arrived before the send is logged before it.
    drainReceived();
    const Bytes bytes = toBytes(values);
    std::vector<OutTextEdit::Line> lines;
    logTransfer(std::chrono::system_clock::now(), bytes, 0, lines);
    data_log_->appendLines(lines);
    if (!mouse_ctrl_.sendOncePack(bytes)) {
        // The failure line follows the lines of the data that was sent.
        data_log_->appendLines({{{tr_("send_err")}, &failure_options_}});
    }
    tran_ctrl_->continue_rev();
}

void TransDialog::clearSend() {
    tx_data_.clear();
    // An empty array is stored, so the next start shows an empty field.
    gol::face_cfg->setConfig(trans_keys::kTxData, Json::array());
    send_edit_->setHexValues({}, 2);
}

void TransDialog::selectCommandTab(int index) {
    QList<int> sizes = ui_.info_splitter->sizes();
    // A collapsed command panel (second size 0) opens to 40 percent: a total of 500 becomes 300
    // and 200.
    if (sizes.size() == 2 && sizes[1] == 0) {
        const int total = sizes[0] + sizes[1];
        const int panel = total * 40 / 100;
        ui_.info_splitter->setSizes({total - panel, panel});
    }
    ui_.cmd_tabs->setCurrentIndex(index);
    tidx_ = index;
    gol::face_cfg->setConfig(trans_keys::kTabIndex, index);
}

// ---- quick commands and history

TransDialog::Json *TransDialog::mapping(const char *key) const {
    // A pointer into the store's own mapping, or null; changes through it need storeMapping to
    // reach the store.
    return gol::face_cfg->getConfigMapping(key);
}

void TransDialog::storeMapping(const char *key) {
    if (Json *m = mapping(key)) {
        // A copy: the store merges the value into the very mapping it holds.
        gol::face_cfg->setConfig(key, Json(*m));
    }
}

void TransDialog::showTableHeaders() {
    auto header = [](const QString &text, const QColor &color) {
        auto *item = new QTableWidgetItem(text);
        QFont font = item->font();
        font.setBold(true);
        item->setFont(font);
        item->setForeground(color);
        return item;
    };
    const QColor shortColor(0, 0, 255);
    ui_.short_table->setHorizontalHeaderItem(0, header(tr_("name"), shortColor));
    ui_.short_table->setHorizontalHeaderItem(1, header(tr_("data"), shortColor));
    ui_.short_table->setHorizontalHeaderItem(2, header(tr_("short_bt"), shortColor));
    // The history's headers go through the model, since its table is a view and not a table
    // widget.
    history_model_->setHeader({tr_("data_record"), tr_("send_time")}, QColor(128, 128, 0));
}

namespace {

QTableWidgetItem *dataItem(const nlohmann::ordered_json &bytes, int *lines) {
    const QStringList text = hexLines(toBytes(jsonValues(bytes)));
    *lines = std::max(1, static_cast<int>(text.size()));
    return new QTableWidgetItem(text.join(QLatin1Char('\n')));
}

QTableWidgetItem *sendItem(const QString &text) {
    auto *item = new QTableWidgetItem(gol::fun->getStyleIcon(53), text);
    item->setTextAlignment(Qt::AlignCenter);
    return item;
}

}  // namespace

// short_rows_[row] holds the name shown in that row. It grows as rows are filled, and sending,
// editing and deleting find their command through it.
void TransDialog::fillShortRow(int row, const std::string &name, const Json &bytes) {
    auto *name_item = new QTableWidgetItem(QString::fromStdString(name));
    QFont font = name_item->font();
    font.setBold(true);
    name_item->setFont(font);
    // A long name is cut in its narrow column.
    name_item->setToolTip(name_item->text());
    ui_.short_table->setItem(row, 0, name_item);
    int lines = 1;
    ui_.short_table->setItem(row, 1, dataItem(bytes, &lines));
    ui_.short_table->setItem(row, 2, sendItem(tr_("send")));
    // Each hex line gets 20 pixels of height.
    ui_.short_table->setRowHeight(row, 20 * lines);
    if (static_cast<size_t>(row) >= short_rows_.size()) {
        short_rows_.resize(static_cast<size_t>(row) + 1);
    }
    short_rows_[static_cast<size_t>(row)] = name;
}

void TransDialog::fitHistoryRow(int row) {
    const int lines = history_model_->lines(row);
    // A row with as many lines as the default is left at the header's default size and is not set
    // on its own.
    if (lines != history_row_lines_) {
        ui_.history_table->setRowHeight(row, 20 * lines);
    }
}

void TransDialog::fitHistoryRows() {
    // With its updates on, the header works out where each resized row lies
    // on screen, a pass over every row before it: for a long history with
    // many rows of their own height, that is the square of its length.
    QHeaderView *header = ui_.history_table->verticalHeader();
    const bool updates = header->updatesEnabled();
    header->setUpdatesEnabled(false);
    for (int row = 0, rows = history_model_->rowCount(); row < rows; ++row) {
        fitHistoryRow(row);
    }
    header->setUpdatesEnabled(updates);
    // After the header's updates are turned back on, the viewport is repainted once.
    ui_.history_table->viewport()->update();
}

void TransDialog::rebuildShortTable() {
    rebuilding_ = true;
    const Json *m = mapping(trans_keys::kShort);
    std::vector<std::string> names;
    if (m != nullptr) {
        for (const auto &item : m->items()) {
            names.push_back(item.key());
        }
    }
    // Unsorted rows follow the mapping's insertion order. Sorting compares bytes, so "B" comes
    // before "a".
    if (short_sorted_) {
        std::sort(names.begin(), names.end());
    }
    short_rows_.clear();
    ui_.short_table->setRowCount(static_cast<int>(names.size()));
    for (size_t i = 0; i < names.size(); ++i) {
        fillShortRow(static_cast<int>(i), names[i], m->at(names[i]));
    }
    rebuilding_ = false;
}

void TransDialog::rebuildHistoryTable() {
    rebuilding_ = true;
    // A fill still at work reads what is being replaced: wait for it and
    // drop its rows.
    ++history_fill_generation_;
    if (history_fill_.joinable()) {
        history_fill_.join();
    }
    // The version is recorded so that reflashView can tell when the history was changed from
    // outside.
    history_version_ = gol::face_cfg->mappingVersion(trans_keys::kTxHistory);
    history_filled_ = true;
    const Json *h = mapping(trans_keys::kTxHistory);
    // A missing or short history is shown at once; only one with at least kFillAside entries goes
    // to the worker.
    if (h == nullptr || h->size() < kFillAside) {
        history_model_->reset(h);
        fitHistoryTable();
    } else {
        // Building the rows of a long history means writing memory of its
        // size: a worker does it while the table stands empty. Until it is
        // shown, every change of the history waits for it first, and the
        // store keeps a settings file from changing the history under it.
        history_model_->clear();
        const unsigned generation = history_fill_generation_;
        history_fill_ = std::thread([this, generation] {
            try {
                // The worker builds only into history_rows_, which the window thread touches only
                // after joining the worker.
                gol::face_cfg->readMapping(trans_keys::kTxHistory, [this](const Json *m) {
                    history_rows_ = HistoryModel::Rows::build(m);
                });
            } catch (const std::exception &) {
                // A failed build leaves empty rows, so the table stays empty.
                history_rows_ = HistoryModel::Rows();
            }
            QMetaObject::invokeMethod(
                this,
                [this, generation] {
                    // A finish queued by a fill that has since been replaced does nothing.
                    if (generation == history_fill_generation_) {
                        finishHistoryFill();
                    }
                },
                Qt::QueuedConnection);
        });
    }
    rebuilding_ = false;
}

bool TransDialog::finishHistoryFill() {
    // This returns false when no fill is pending. Otherwise it joins the fill and adopts its rows;
    // a second call then returns false, because the join left the thread unjoinable.
    if (!history_fill_.joinable()) {
        return false;
    }
    history_fill_.join();
    rebuilding_ = true;
    history_model_->adopt(std::move(history_rows_));
    // The moved-from rows are reset to a known empty state.
    history_rows_ = HistoryModel::Rows();
    fitHistoryTable();
    rebuilding_ = false;
    return true;
}

void TransDialog::fitHistoryTable() {
    // The most common height is the default: a history of entries alike in
    // length then sets no row on its own.
    history_row_lines_ = history_model_->commonLines();
    ui_.history_table->verticalHeader()->setDefaultSectionSize(20 * history_row_lines_);
    if (history_model_->linesDiffer()) {
        fitHistoryRows();
    }
}

void TransDialog::selectShortName(const std::string &name) {
    const auto it = std::find(short_rows_.begin(), short_rows_.end(), name);
    if (it != short_rows_.end()) {
        ui_.short_table->selectRow(static_cast<int>(it - short_rows_.begin()));
    }
}

void TransDialog::addShortView(const std::string &name, const Values &bytes) {
    Json *m = mapping(trans_keys::kShort);
    if (m == nullptr) {
        return;
    }
    // A known name is overwritten in its place in the mapping, so the table is rebuilt. A new name
    // goes to the mapping's end, so an unsorted table only appends a row for it.
    const bool known = m->contains(name);
    (*m)[name] = Json(bytes);
    storeMapping(trans_keys::kShort);
    if (short_sorted_ || known) {
        rebuildShortTable();
    } else {
        const int row = ui_.short_table->rowCount();
        ui_.short_table->setRowCount(row + 1);
        fillShortRow(row, name, (*m)[name]);
    }
    selectShortName(name);
}

void TransDialog::editShortView(const std::string &old_name, const std::string &name,
                                const Values &bytes) {
    Json *m = mapping(trans_keys::kShort);
    if (m == nullptr) {
        return;
    }
    // Erasing and reinserting moves the command to the mapping's end, while its row keeps its
    // place until the table is next rebuilt.
    m->erase(old_name);
    // Renamed onto another command: that one's bytes are replaced, and its own
    // row goes, so no name shows twice.
    const bool replaced = name != old_name && m->erase(name) > 0;
    (*m)[name] = Json(bytes);
    storeMapping(trans_keys::kShort);
    int row = -1;
    // The row comes from the selection saved when the menu opened, if it was a single range; it is
    // checked against short_rows_, and otherwise the row is found by the old name.
    if (short_menu_ranges_.size() == 1) {
        row = short_menu_ranges_.front().topRow();
    }
    if (row < 0 || row >= ui_.short_table->rowCount() ||
        short_rows_[static_cast<size_t>(row)] != old_name) {
        const auto it = std::find(short_rows_.begin(), short_rows_.end(), old_name);
        row = it == short_rows_.end() ? -1 : static_cast<int>(it - short_rows_.begin());
    }
    if (replaced) {
        const auto it = std::find(short_rows_.begin(), short_rows_.end(), name);
        if (it != short_rows_.end()) {
            const int gone = static_cast<int>(it - short_rows_.begin());
            ui_.short_table->removeRow(gone);
            short_rows_.erase(it);
            // A removed row above the edited one shifts it up: editing row 5 onto the name in row
            // 2 removes row 2, and the edit lands in row 4.
            if (gone < row) {
                --row;
            }
        }
    }
    if (row >= 0) {
        fillShortRow(row, name, (*m)[name]);
    } else {
        // With no row found, the whole table is rebuilt.
        rebuildShortTable();
    }
    selectShortName(name);
}

void TransDialog::addHistory(const Values &values) {
    // A pending fill is adopted first, so that the model and the mapping agree row for row.
    finishHistoryFill();
    Json *h = mapping(trans_keys::kTxHistory);
    if (h == nullptr) {
        return;
    }
    // The table's rows are the store's entries in the same order, so a row
    // found in the table is the entry's place in the store. The page works
    // on the stored mapping itself: the change is in the store as made, and
    // no copy of a long history is handed back to it.
    if (h->size() == h->get_ref<Json::object_t &>().capacity()) {
        // A full list grows with each key copied once and its old copy freed
        // at once: its own growth would copy every entry of a long history,
        // values included, into memory not touched before.
        growEntries(*h);
    }
    auto &entries = h->get_ref<Json::object_t &>();
    auto removeRow = [&](int row) {
        entries.erase(entries.begin() + row);
        history_model_->removeAt(row);
    };
    const Bytes bytes = toBytes(values);
    // Bytes sent before lose their old entry, so each byte list appears once, at the end with the
    // new time.
    const int same = history_model_->findBytes(bytes);
    if (same >= 0) {
        removeRow(same);
    }
    // A time string whose precision the next comment takes as one millisecond.
    const std::string key = gol::fun->getCurrentTime(1).toStdString();
    // Two sendings within one millisecond share a key: the entry moves to the end.
    const int clash = history_model_->findKey(key);
    if (clash >= 0) {
        removeRow(clash);
    }
    // The key is in no entry now: append without the search by key.
    entries.Json::object_t::Container::emplace_back(key, Json(values));
    history_model_->append(key, bytes);
    const int last = history_model_->rowCount() - 1;
    fitHistoryRow(last);
    // The new last row is selected only when its bytes were not already in the history.
    if (same < 0) {
        ui_.history_table->selectRow(last);
    }
}

void TransDialog::sendShortRow(int row) {
    const Json *m = mapping(trans_keys::kShort);
    // The name is checked against the mapping as well, in case the command went after the table
    // was drawn.
    if (m == nullptr || row < 0 || static_cast<size_t>(row) >= short_rows_.size() ||
        !m->contains(short_rows_[static_cast<size_t>(row)])) {
        return;
    }
    const Values values = jsonValues(m->at(short_rows_[static_cast<size_t>(row)]));
    // The send field takes the command even when no device is open; only the send itself needs
    // one.
    tx_data_ = values;
    send_edit_->setHexValues(values, 2);
    if (!open_) {
        message("send", Function::getHtmlStr(tr_("not_open_dev"), kWarning, 4, true), 0, 2,
                tr_("open_dev_try"));
        return;
    }
    sendValues(values);
}

void TransDialog::sendHistoryRow(int row) {
    // The model's rows follow the history entries, so the row gives the bytes directly.
    if (row < 0 || row >= history_model_->rowCount()) {
        return;
    }
    const Bytes bytes = history_model_->bytes(row);
    const Values values(bytes.begin(), bytes.end());
    tx_data_ = values;
    send_edit_->setHexValues(values, 2);
    if (!open_) {
        message("send", Function::getHtmlStr(tr_("not_open_dev"), kWarning, 4, true), 0, 2,
                tr_("open_dev_try"));
        return;
    }
    sendValues(values);
}

void TransDialog::deleteShortRows(const QList<QTableWidgetSelectionRange> &ranges) {
    Json *m = mapping(trans_keys::kShort);
    if (m == nullptr) {
        return;
    }
    // Names are collected before any change, because keepEntries moves the entries; rows past
    // short_rows_ are skipped.
    std::unordered_set<std::string> doomed;
    for (const auto &r : ranges) {
        for (int row = std::max(0, r.topRow());
             row <= r.bottomRow() && static_cast<size_t>(row) < short_rows_.size(); ++row) {
            doomed.insert(short_rows_[static_cast<size_t>(row)]);
        }
    }
    keepEntries(*m, [&](size_t, const std::string &key) { return !doomed.count(key); });
    storeMapping(trans_keys::kShort);
    rebuildShortTable();
}

void TransDialog::deleteAllShort() {
    if (Json *m = mapping(trans_keys::kShort)) {
        m->clear();
    }
    storeMapping(trans_keys::kShort);
    // short_rows_ and the table are emptied directly, without a rebuild.
    short_rows_.clear();
    ui_.short_table->setRowCount(0);
}

void TransDialog::deleteHistoryRows(const QItemSelection &selection) {
    // A fill that has just been adopted replaced the rows this selection named, so nothing is
    // deleted.
    if (finishHistoryFill()) {
        // The selection was made in the table the fill has replaced.
        return;
    }
    Json *h = mapping(trans_keys::kTxHistory);
    if (h == nullptr) {
        return;
    }
    // Table rows follow the history's order.
    std::vector<bool> doomed(h->size(), false);
    for (const QItemSelectionRange &r : selection) {
        for (int row = std::max(0, r.top()); row <= r.bottom() && row < int(doomed.size()); ++row) {
            doomed[static_cast<size_t>(row)] = true;
        }
    }
    // The view stays at the first row it showed that is kept.
    int top = std::max(0, ui_.history_table->rowAt(0));
    while (static_cast<size_t>(top) < doomed.size() && doomed[static_cast<size_t>(top)]) {
        ++top;
    }
    top -= static_cast<int>(
        std::count(doomed.begin(), doomed.begin() + std::min<size_t>(top, doomed.size()), true));
    keepEntries(*h, [&](size_t index, const std::string &) { return !doomed[index]; });
    rebuilding_ = true;
    history_model_->removeRows(doomed);
    fitHistoryTable();
    rebuilding_ = false;
    if (top < history_model_->rowCount()) {
        ui_.history_table->scrollTo(history_model_->index(top, 0),
                                    QAbstractItemView::PositionAtTop);
    }
}

void TransDialog::deleteAllHistory() {
    // The history mapping is cleared in place, and the model is cleared to match.
    finishHistoryFill();
    if (Json *h = mapping(trans_keys::kTxHistory)) {
        h->clear();
    }
    history_model_->clear();
}

void TransDialog::setShortSorted(bool sorted) {
    short_sorted_ = sorted;
    rebuildShortTable();
}

QString TransDialog::historyCopyText(const QItemSelection &selection) const {
    QString text;
    // Each row's selected cells are joined by ", " and the rows by newlines, range by range in the
    // order of the selection; trailing blanks and newlines are trimmed.
    for (const auto &r : selection) {
        for (int row = r.top(); row <= r.bottom(); ++row) {
            QStringList cells;
            for (int col = r.left(); col <= r.right(); ++col) {
                cells << history_model_->cellText(row, col);
            }
            text += cells.join(QStringLiteral(", ")) + QLatin1Char('\n');
        }
    }
    while (!text.isEmpty() &&
           (text.endsWith(QLatin1Char(' ')) || text.endsWith(QLatin1Char('\n')))) {
        text.chop(1);
    }
    return text;
}

void TransDialog::openDefineDialog(const std::string &name, const Values &bytes) {
    // The dialog deletes itself on close, and its callbacks reach back into the page.
    auto *dialog = new ShortDefineDialog(
        this, [this](const std::string &n, const Values &b) { addShortView(n, b); },
        [this](const std::string &o, const std::string &n, const Values &b) {
            editShortView(o, n, b);
        });
    const Json *m = mapping(trans_keys::kShort);
    // The dialog gets a copy of the commands, which it uses to refuse a taken name when adding.
    dialog->show(m != nullptr ? *m : Json::object(), name, bytes);
}

namespace {

QAction *addItem(QMenu &menu, const char *text_key, const char *icon_key) {
    QAction *action = menu.addAction(tr_(text_key));
    if (icon_key != nullptr) {
        if (auto icon = gol::res->getIcon(icon_key)) {
            action->setIcon(*icon);
        }
    }
    return action;
}

bool oneRow(const QList<QTableWidgetSelectionRange> &ranges) {
    return ranges.size() == 1 && ranges.front().rowCount() == 1;
}

bool oneRow(const QItemSelection &selection) {
    return selection.size() == 1 && selection.front().height() == 1;
}

}  // namespace

void TransDialog::showShortMenu(const QPoint &pos) {
    QMenu menu(this);
    fillShortMenu(menu);
    menu.exec(ui_.short_table->viewport()->mapToGlobal(pos));
}

void TransDialog::showHistoryMenu(const QPoint &pos) {
    QMenu menu(this);
    if (fillHistoryMenu(menu)) {
        menu.exec(ui_.history_table->viewport()->mapToGlobal(pos));
    }
}

void TransDialog::fillShortMenu(QMenu &menu) {
    // The selection is saved so that editShortView can find the edited row.
    short_menu_ranges_ = ui_.short_table->selectedRanges();
    const auto ranges = short_menu_ranges_;
    const Json *m = mapping(trans_keys::kShort);
    const size_t count = m != nullptr ? m->size() : 0;
    connect(addItem(menu, "add_short", "data"), &QAction::triggered, this,
            [this] { openDefineDialog(std::string(), {}); });
    if (oneRow(ranges)) {
        const int row = ranges.front().topRow();
        connect(addItem(menu, "edit_short", "edit_data"), &QAction::triggered, this, [this, row] {
            // The mapping and the row's name are looked up again when the action runs, not when
            // the menu opened.
            const Json *c = mapping(trans_keys::kShort);
            const std::string name = short_rows_.at(static_cast<size_t>(row));
            if (c != nullptr && c->contains(name)) {
                openDefineDialog(name, jsonValues(c->at(name)));
            }
        });
    }
    if (!ranges.isEmpty()) {
        menu.addSeparator();
        connect(addItem(menu, "delete", "remove"), &QAction::triggered, this,
                [this, ranges] { deleteShortRows(ranges); });
    }
    if (count > 0) {
        // The icon goes only on the first delete entry in the menu.
        connect(addItem(menu, "delete_all", ranges.isEmpty() ? "remove" : nullptr),
                &QAction::triggered, this, [this] { deleteAllShort(); });
    }
    if (count > 1) {
        menu.addSeparator();
        connect(addItem(menu, "sort", "sort"), &QAction::triggered, this,
                [this] { setShortSorted(true); });
        connect(addItem(menu, "unsort", nullptr), &QAction::triggered, this,
                [this] { setShortSorted(false); });
    }
    menu.addSeparator();
    if (count > 0) {
        connect(addItem(menu, "export", "save_cfg"), &QAction::triggered, this, [this] {
            const QString path = gol::fun->getSaveFileName(tr_("export"), {QStringLiteral("*.cfg")},
                                                           last_dir_, QString(), this);
            if (!path.isEmpty()) {
                exportShortFile(path);
            }
        });
    }
    connect(addItem(menu, "import", "load"), &QAction::triggered, this, [this] {
        const QString path =
            gol::fun->getOpenFileName(tr_("import"), {QStringLiteral("*.cfg")}, last_dir_, this);
        if (!path.isEmpty()) {
            importShortFile(path);
        }
    });
}

bool TransDialog::fillHistoryMenu(QMenu &menu) {
    // An empty history shows no menu at all.
    if (history_model_->rowCount() == 0) {
        return false;
    }
    history_menu_ranges_ = ui_.history_table->selectionModel()->selection();
    const auto ranges = history_menu_ranges_;
    if (!ranges.isEmpty()) {
        connect(addItem(menu, "delete", "remove"), &QAction::triggered, this,
                [this, ranges] { deleteHistoryRows(ranges); });
    }
    connect(addItem(menu, "delete_all", ranges.isEmpty() ? "remove" : nullptr), &QAction::triggered,
            this, [this] { deleteAllHistory(); });
    menu.addSeparator();
    if (!ranges.isEmpty()) {
        QAction *copy = menu.addAction(gol::fun->getStyleIcon(26), tr_("copy"));
        connect(copy, &QAction::triggered, this,
                [this, ranges] { gol::fun->copyToClipboard(historyCopyText(ranges)); });
    }
    if (oneRow(ranges)) {
        const int row = ranges.front().top();
        connect(addItem(menu, "save_short", "data"), &QAction::triggered, this, [this, row] {
            if (row < history_model_->rowCount()) {
                const Bytes bytes = history_model_->bytes(row);
                // The row's bytes open a dialog for adding a new quick command.
                openDefineDialog(std::string(), Values(bytes.begin(), bytes.end()));
            }
        });
    }
    return true;
}

// ---- files

bool TransDialog::exportShortFile(const QString &chosen) {
    QString path = chosen;
    // ".cfg" is added unless the suffix is already cfg in any case: "cmds" becomes "cmds.cfg",
    // while "cmds.CFG" is kept.
    if (QFileInfo(path).suffix().compare(QStringLiteral("cfg"), Qt::CaseInsensitive) != 0) {
        path += QStringLiteral(".cfg");
    }
    last_dir_ = QFileInfo(path).absolutePath();
    const Json *m = mapping(trans_keys::kShort);
    // A failed write returns false without a message.
    if (m == nullptr || !short_cmd_file::writeCommands(path.toStdString(), *m)) {
        return false;
    }
    message("export", Function::getHtmlStr(tr_("open_run_ask"), kWarning, 4, true), 2, 4, QString(),
            [path](bool yes) {
                // When the file cannot be opened, its place is shown in the file explorer instead.
                if (yes && !gol::fun->openAndRun(path)) {
                    gol::fun->explorerViewFile(path);
                }
            });
    return true;
}

void TransDialog::importShortFile(const QString &path) {
    // exchange returns the old flag, so an import started while one is busy is dropped;
    // finishImport clears the flag.
    if (import_busy_.exchange(true)) {
        return;  // one import at a time; the first one's answer is on its way
    }
    last_dir_ = QFileInfo(path).absolutePath();
    // A new import starts only after the last one's finishImport has run; the join then frees the
    // thread object for reuse.
    if (import_worker_.joinable()) {
        import_worker_.join();
    }
    // A large file is read and parsed off the window thread.
    import_worker_ = std::thread([this, file = path.toStdString()] {
        auto commands = short_cmd_file::readCommands(file);
        QMetaObject::invokeMethod(
            this, [this, commands = std::move(commands)] { finishImport(commands); },
            Qt::QueuedConnection);
    });
}

void TransDialog::finishImport(std::optional<Json> commands) {
    import_busy_ = false;
    Json *m = mapping(trans_keys::kShort);
    if (!commands || m == nullptr) {
        message("import", Function::getHtmlStr(tr_("import_err"), kFailure, 4, true), 0, 3);
        return;
    }
    // Imported names overwrite commands of the same name in their place, and new names are
    // appended.
    for (const auto &item : commands->items()) {
        (*m)[item.key()] = item.value();
    }
    storeMapping(trans_keys::kShort);
    message("import", Function::getHtmlStr(tr_("import_ok"), kSuccess, 4, true), 0, 0, QString(),
            [this](bool) { rebuildShortTable(); });
}
