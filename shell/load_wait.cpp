/*
 * Implements the loading-wait box and its dot animation. Property animations drive each
 * CircleItem's x and opacity; setX asks the strip to repaint, and paintEvent draws every dot from
 * those values. LoadWaitDlg merges options into its fields, then shows itself and starts a
 * detached worker thread at most once. The worker's result is queued back to the application's
 * thread, where deliver runs the callback and closes the dialog, which then deletes itself.
 */
#include "shell/load_wait.h"

#include "shell/guarded_call.h"

#include <QCoreApplication>
#include <QFont>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QParallelAnimationGroup>
#include <QPointer>
#include <QPropertyAnimation>
#include <QSequentialAnimationGroup>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

CircleItem::CircleItem(QWidget *view, QObject *parent) : QObject(parent), view_(view) {}

void CircleItem::setX(qreal x) {
    x_ = x;
    if (view_ != nullptr) {
        view_->update();
    }
}

namespace {

// The animation is created without a parent; adding it to a group hands ownership to that group.
QPropertyAnimation *linearMove(CircleItem *item, const char *property, qreal from, qreal to,
                               int ms) {
    auto *animation = new QPropertyAnimation(item, property);
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->setDuration(ms);
    return animation;
}

}  // namespace

MetroCircleProgress::MetroCircleProgress(QWidget *parent, int radius, const QColor &color,
                                         const QColor &background)
    : QWidget(parent), radius_(radius), color_(color), background_(background) {
    constexpr int kGapMs = 150;
    for (int i = 0; i < kDots; ++i) {
        auto *item = new CircleItem(this, this);
        auto *sequence = new QSequentialAnimationGroup(this);
        // The pauses before and after add up to the same length for every
        // dot, so all sequences last equally long and the train keeps its gaps.
        sequence->addPause(kGapMs * i);
        auto *fadeIn = new QParallelAnimationGroup;
        // Each dot fades in while moving from 0 to 25 percent, slides to 75 percent over a second,
        // then fades out while moving on to 100.
        fadeIn->addAnimation(linearMove(item, "opacity", 0.0, 1.0, 120));
        fadeIn->addAnimation(linearMove(item, "x", 0.0, 25.0, 120));
        sequence->addAnimation(fadeIn);
        sequence->addAnimation(linearMove(item, "x", 25.0, 75.0, 1000));
        auto *fadeOut = new QParallelAnimationGroup;
        fadeOut->addAnimation(linearMove(item, "opacity", 1.0, 0.0, 120));
        fadeOut->addAnimation(linearMove(item, "x", 75.0, 100.0, 120));
        sequence->addAnimation(fadeOut);
        // For i = 0 the pauses are 0 and 600 ms, and for i = 4 they are 600 and 0, so every loop
        // lasts 600 + 120 + 1000 + 120 = 1840 ms.
        sequence->addPause((kDots - 1 - i) * kGapMs);
        // -1 repeats forever; the sequences are children of the strip and go when it does.
        sequence->setLoopCount(-1);
        items_.push_back(item);
        sequences_.push_back(sequence);
    }
    // Started in a separate loop once all are built, so the offsets between dots come only from
    // the leading pauses.
    for (auto *sequence : sequences_) {
        sequence->start();
    }
}

void MetroCircleProgress::setRadius(int radius) {
    if (radius != radius_) {
        radius_ = radius;
        // sizeHint is 2 * radius_ high, so the layout has to ask for it again.
        updateGeometry();
        update();
    }
}

void MetroCircleProgress::setColor(const QColor &color) {
    if (color != color_) {
        color_ = color;
        update();
    }
}

void MetroCircleProgress::setBackgroundColor(const QColor &color) {
    if (color != background_) {
        background_ = color;
        update();
    }
}

QRectF MetroCircleProgress::dotRect(qreal x, int radius, const QSize &strip) {
    // The radius grows with the strip's height but stays between radius and 2 * radius. With
    // radius 4 and height 30, 4 / 200 * 30 = 0.6 is clamped to 4, so d = 8, and a dot at x = 50 in
    // a 100-wide strip starts at 50 - 8 = 42.
    const qreal r = std::clamp(radius / 200.0 * strip.height(), qreal(radius), qreal(2 * radius));
    const qreal d = 2 * r;
    return QRectF(x / 100.0 * strip.width() - d, (strip.height() - r) / 2.0, d, d);
}

void MetroCircleProgress::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), background_);
    painter.setPen(Qt::NoPen);
    for (const CircleItem *item : items_) {
        QColor fill = color_;
        // The opacity is clamped to the 0..1 range that setAlphaF accepts.
        fill.setAlphaF(std::clamp(item->opacity(), 0.0, 1.0));
        painter.setBrush(fill);
        const QRectF dot = dotRect(item->x(), radius_, size());
        // Corner radii of half the size turn the rectangle into a circle.
        painter.drawRoundedRect(dot, dot.width() / 2, dot.height() / 2);
    }
}

LoadWaitDlg::LoadWaitDlg(QWidget *parent, const LoadWaitOptions &options) : QDialog(parent) {
    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    // Closing the dialog deletes it, so close() in deliver ends its life.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(200, 60);

    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    label_ = new QLabel(this);
    label_->setAlignment(Qt::AlignCenter);
    QFont font(QStringLiteral("Times New Roman"), 16, 75);
    font.setBold(true);
    label_->setFont(font);
    layout->addWidget(label_);
    // The strip uses dots of radius 4.
    progress_ = new MetroCircleProgress(this, 4, QColor(138, 184, 0));
    layout->addWidget(progress_);

    // This is an automatic connection, so an emission from a worker thread is queued to the
    // dialog's thread, where applyText may touch the label.
    connect(this, &LoadWaitDlg::textRequested, this, &LoadWaitDlg::applyText);
    apply(options);
}

// Unset options keep the current values. A non-finite wait is ignored and a negative one becomes
// 0, and an invalid colour is ignored.
void LoadWaitDlg::apply(const LoadWaitOptions &options) {
    if (options.txt) {
        txt_ = *options.txt;
    }
    if (options.fun) {
        fun_ = options.fun;
    }
    if (options.call) {
        call_ = options.call;
    }
    if (options.wait && std::isfinite(*options.wait)) {
        wait_ = std::max(0.0, *options.wait);
    }
    if (options.app) {
        app_ = *options.app;
    }
    if (options.color && options.color->isValid()) {
        color_ = *options.color;
    }
    if (options.icon) {
        icon_ = *options.icon;
    }
}

void LoadWaitDlg::show(const LoadWaitOptions &options) {
    apply(options);
    if (!icon_.isNull()) {
        label_->setPixmap(icon_);
        // The box only grows to fit the icon: a 300x100 icon makes it 300x120.
        resize(std::max(width(), icon_.width()), std::max(height(), icon_.height() + 20));
    } else {
        label_->setStyleSheet(QStringLiteral("color:rgb(%1,%2,%3)")
                                  .arg(color_.red())
                                  .arg(color_.green())
                                  .arg(color_.blue()));
        label_->setText(txt_);
    }
    // Without a function, or after the worker has started, a call only refreshes the label.
    if (!fun_ || started_) {
        return;
    }
    if (app_) {
        setWindowModality(Qt::ApplicationModal);
    }
    QDialog::show();
    start();
}

void LoadWaitDlg::setText(const QString &text) {
    emit textRequested(text);
}

void LoadWaitDlg::applyText(const QString &text) {
    txt_ = text;
    if (icon_.isNull()) {
        label_->setText(text);
    }
}

void LoadWaitDlg::keyPressEvent(QKeyEvent *event) {
    // Swallowing Escape keeps the box up until deliver closes it.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void LoadWaitDlg::paintEvent(QPaintEvent *) {
    // A translucent window is only see-through where a compositor runs;
    // elsewhere it is black. A light rounded panel reads well both ways.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QColor(200, 200, 200));
    painter.setBrush(QColor(255, 255, 255, 235));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

void LoadWaitDlg::start() {
    // Set first, so a later show cannot start a second worker.
    started_ = true;
    // The worker outlives nothing it does not own: it holds copies of the
    // function and a guarded pointer, so a dialog deleted meanwhile is simply
    // not called back.
    QPointer<LoadWaitDlg> self(this);
    std::function<bool()> fun = fun_;
    const std::chrono::duration<double> wait(wait_);
    // The call is queued on the application object, so deliver runs on its thread. Without an
    // application instance nothing is posted.
    auto post = [self](bool result) {
        if (QCoreApplication *app = QCoreApplication::instance()) {
            QMetaObject::invokeMethod(
                app,
                [self, result] {
                    if (self) {
                        self->deliver(result);
                    }
                },
                Qt::QueuedConnection);
        }
    };
    // Creating the thread can throw; post(false) then still reaches the callback, with a false
    // result.
    const bool started = shell::runGuarded("loading worker", [&] {
        std::thread([fun, wait, post] {
            const auto begin = std::chrono::steady_clock::now();
            bool result = false;
            // A function that throws counts as a false result.
            shell::runGuarded("loading step", [&] { result = fun(); });
            // If fun takes 0.1 s and the wait is 0.3 s, the worker sleeps about 0.2 s more in 10
            // ms steps before posting.
            while (std::chrono::steady_clock::now() - begin < wait) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            post(result);
        }).detach();
    });
    if (!started) {
        post(false);
    }
}

void LoadWaitDlg::deliver(bool result) {
    // The callback may close or delete the dialog, so it runs from a copy, and self is checked
    // before close().
    QPointer<LoadWaitDlg> self(this);
    std::function<void(bool)> call = call_;
    shell::runGuarded("loading callback", [&] {
        if (call) {
            call(result);
        }
    });
    if (self) {
        close();
    }
}
