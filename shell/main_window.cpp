#include "shell/main_window.h"

#include "core/gol.h"
#include "shell/guarded_call.h"
#include "shell/load_wait.h"
#include "shell/menu_ctrl.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

namespace {

// Room beside the title for the window manager's buttons and margins.
constexpr int kTitleBarReserve = 160;

// The width a window manager needs to show the box's title unshortened: it
// draws the title in its own, usually bold, title font next to its buttons
// and shortens it to "···" when the box is narrower. A two-character
// Chinese title over a short text makes a box that narrow.
int titleWidth(const QMessageBox &box) {
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    if (font.pointSizeF() < box.font().pointSizeF()) {
        font.setPointSizeF(box.font().pointSizeF());
    }
    return QFontMetrics(font).horizontalAdvance(box.windowTitle()) + kTitleBarReserve;
}

// The box sizes its labels by the text in the label's own font, so bold or
// larger rich-text fragments wrap a character or two before their end. Each
// text label gets the width its laid-out text needs, within a sane limit,
// and the main text at least what the title needs.
void fitMessageLabels(QMessageBox &box) {
    constexpr int kMaxWidth = 520;
    const int title = std::min(titleWidth(box), kMaxWidth);
    for (QLabel *label : box.findChildren<QLabel *>()) {
        if (label->text().isEmpty()) {
            continue;
        }
        QTextDocument doc;
        doc.setDefaultFont(label->font());
        if (Qt::mightBeRichText(label->text())) {
            doc.setHtml(label->text());
        } else {
            doc.setPlainText(label->text());
        }
        int width = std::min(static_cast<int>(std::ceil(doc.idealWidth())), kMaxWidth);
        if (label->objectName() == QLatin1String("qt_msgbox_label")) {
            width = std::max(width, title);
        }
        label->setMinimumWidth(width);
    }
}

UpdateHookFactory &updateFactory() {
    static UpdateHookFactory factory;
    return factory;
}
}  // namespace

bool MainWindow::defaultLoadStep() {
    return gol::init_load() && gol::loadDatas();
}

MainWindow::MainWindow(QWidget *parent) : MainWindow(&MainWindow::defaultLoadStep, parent) {}

MainWindow::MainWindow(LoadStep load_step, QWidget *parent) : QMainWindow(parent) {
    qRegisterMetaType<MessageBoxCallback>("MessageBoxCallback");
    qRegisterMetaType<QPointer<QWidget>>("QPointer<QWidget>");

    setupUi(this);
    // Pages may be dialogs, which Esc would close; the whole window ignores it.
    qApp->installEventFilter(this);
    resetCenterView();
    setWindowTitle(gol::version->tool_name);
    if (auto icon = gol::res->getIcon(QStringLiteral("logo"))) {
        setWindowIcon(*icon);
    }

    status_label_ = new QLabel(this);
    status_label_->setFont(QFont(QStringLiteral("Times New Roman"), 10));
    status_label_->setAlignment(Qt::AlignBottom | Qt::AlignLeft);
    status_label_->setTextFormat(Qt::AutoText);
    statusbar->addWidget(status_label_);

    // Automatic connections: an emission on a worker is delivered on the
    // window thread, one on the window thread runs at once.
    connect(this, &MainWindow::viewUpdated, this, &MainWindow::onViewUpdated);
    connect(this, &MainWindow::statusUpdated, this, &MainWindow::onStatusUpdated);
    connect(this, &MainWindow::messageBoxRequested, this, &MainWindow::onMessageBox);

    LoadWaitOptions options;
    options.txt = QStringLiteral("Loading");
    options.fun = std::move(load_step);
    options.call = [this](bool ok) { onLoadResult(ok); };
    load_wait_ = new LoadWaitDlg(this, options);
    load_wait_->show();
}

MainWindow::~MainWindow() {
    MainDialog *self = this;
    gol::main_dlg.compare_exchange_strong(self, nullptr);
}

void MainWindow::onLoadResult(bool ok) {
    if (!ok) {
        // Shown directly and in one language for both: the language table
        // may be what failed to load.
        onMessageBox(QStringLiteral("Loading"), QStringLiteral("Error"), 0, 3,
                     QStringLiteral("Load init datas error!"), {}, nullptr);
        close();
        emit loadFinished(false);
        return;
    }
    gol::main_dlg = this;
    buildContent();
    loaded_ = true;
    emit loadFinished(true);
}

void MainWindow::buildContent() {
    page_stack_ = new QStackedWidget(centralwidget);
    horizontalLayout->insertWidget(0, page_stack_);
    connect(this, &MainWindow::childFaceSelected, this, &MainWindow::onChildFaceSelected);

    menu_ctrl_ = std::make_unique<MenuControl>(menubar, this);
    menu_ctrl_->reflashView();
    child_ctrl_ = std::make_unique<ChildFaceControl>(page_stack_);
    child_ctrl_->setInit();
    menu_ctrl_->reflashView();
    child_ctrl_->reflashView();
    if (UpdateHookFactory &factory = updateFactory()) {
        update_ctrl_ = factory(this);
        if (update_ctrl_) {
            update_ctrl_->startStartupCheck();
        }
    }
}

void MainWindow::setUpdateFactory(UpdateHookFactory factory) {
    updateFactory() = std::move(factory);
}

void MainWindow::checkVersion() {
    shell::runGuarded("version check", [this] {
        if (update_ctrl_) {
            update_ctrl_->checkVersion(gol::language->getMode());
        }
    });
}

void MainWindow::setMessageBoxView(const QString &title, const QString &text, int mode, int icon,
                                   const QString &detail, MessageBoxCallback callback,
                                   QWidget *parent) {
    emit messageBoxRequested(title, text, mode, icon, detail, std::move(callback),
                             QPointer<QWidget>(parent));
}

void MainWindow::setStatusView(const QString &text) {
    {
        // Workers and the window thread may both call; the comparison and
        // the copy must not interleave.
        std::lock_guard<std::mutex> lock(status_mutex_);
        if (text == last_status_) {
            return;
        }
        last_status_ = text;
    }
    emit statusUpdated(text);
}

void MainWindow::setUpdatedView() {
    emit viewUpdated();
}

void MainWindow::setSelectChildFace(int page) {
    emit childFaceSelected(page);
}

void MainWindow::onViewUpdated() {
    shell::runGuarded("redraw", [this] {
        if (menu_ctrl_) {
            menu_ctrl_->reflashView();
        }
        if (child_ctrl_) {
            child_ctrl_->reflashView();
        }
    });
}

void MainWindow::onStatusUpdated(const QString &text) {
    status_label_->setText(text);
}

void MainWindow::onChildFaceSelected(int page) {
    if (page_stack_ == nullptr || !child_ctrl_) {
        return;
    }
    if (ChildFace *face = child_ctrl_->page(page)) {
        page_stack_->setCurrentWidget(face);
    }
}

void MainWindow::onMessageBox(const QString &title, const QString &text, int mode, int icon,
                              const QString &detail, MessageBoxCallback callback,
                              QPointer<QWidget> parent) {
    // A parent that went away while the request was queued falls back to
    // this window.
    QMessageBox box(parent ? parent.data() : this);
    // A box is a window of its own and would take the application's font;
    // it takes the frame's, like the menu bar and the menus.
    box.setFont(font());
    box.setWindowTitle(title);
    box.setText(text);
    switch (icon) {
        case 1:
            box.setIcon(QMessageBox::Information);
            break;
        case 2:
            box.setIcon(QMessageBox::Warning);
            break;
        case 3:
            box.setIcon(QMessageBox::Critical);
            break;
        case 4:
            box.setIcon(QMessageBox::Question);
            break;
        default:
            break;
    }
    if (!detail.isEmpty()) {
        box.setInformativeText(detail);
    }
    fitMessageLabels(box);
    const bool english = gol::language && gol::language->getMode() == 1;
    QAbstractButton *confirm = nullptr;
    if (mode == 1) {
        confirm = box.addButton(QMessageBox::Ok);
        confirm->setText(english ? QStringLiteral("OK") : QStringLiteral("确定"));
        box.addButton(QMessageBox::Cancel)
            ->setText(english ? QStringLiteral("Cancel") : QStringLiteral("取消"));
    } else if (mode == 2) {
        confirm = box.addButton(QMessageBox::Yes);
        confirm->setText(english ? QStringLiteral("Yes") : QStringLiteral("是"));
        box.addButton(QMessageBox::No)
            ->setText(english ? QStringLiteral("No") : QStringLiteral("否"));
    } else {
        confirm = box.addButton(QMessageBox::Ok);
        confirm->setText(english ? QStringLiteral("OK") : QStringLiteral("确定"));
    }
    // Only a click on the confirming button counts: closing the box through
    // its title bar reports the escape button as clicked without a click.
    bool confirmed = false;
    connect(&box, &QMessageBox::buttonClicked, &box,
            [&confirmed, confirm](QAbstractButton *button) { confirmed = button == confirm; });
    box.exec();
    if (callback) {
        shell::runGuarded("message box callback", [&] { callback(confirmed); });
    }
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape && watched->isWidgetType() &&
        static_cast<QWidget *>(watched)->window() == this) {
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::resizeEvent(QResizeEvent *event) {
    QMainWindow::resizeEvent(event);
    resetCenterView();
}

void MainWindow::resetCenterView() {
    if (center_count_ == 0) {
        return;
    }
    if (center_count_ == 2) {
        // The screen under the cursor; with the cursor on no screen, the
        // primary one.
        std::optional<QRect> screen = gol::fun->getCurrentScreenRect();
        if (!screen) {
            if (QScreen *primary = QGuiApplication::primaryScreen()) {
                screen = primary->geometry();
            }
        }
        center_count_ = 1;
        if (!screen) {
            return;
        }
        center_screen_ = *screen;
        center_size_ = QSize(screen->width() / 2, screen->height() / 2);
        resize(center_size_);
        move(screen->x() + (screen->width() - center_size_.width()) / 2,
             screen->y() + (screen->height() - center_size_.height()) / 2);
        return;
    }
    center_count_ = 0;
    if (!center_screen_.isNull() && size() != center_size_) {
        move(center_screen_.x() + (center_screen_.width() - width()) / 2,
             center_screen_.y() + (center_screen_.height() - height()) / 2);
    }
}

void MainWindow::closeEvent(QCloseEvent *event) {
    if (gol::face_cfg && gol::face_cfg->isLoaded()) {
        gol::face_cfg->saveToFile(QDir::current().filePath(gol::version->name + ".temp"));
    }
    if (child_ctrl_) {
        child_ctrl_->exitBeforeDo();
    }
    QMainWindow::closeEvent(event);
}
