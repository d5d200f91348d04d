// The loading-wait dialog: a small frameless box with a text over a running
// train of five dots, up while a function runs on a worker thread and for at
// least a minimum time, so it never merely flickers; the function's result
// then reaches a callback on the window thread and the box closes.
#pragma once

#include <QColor>
#include <QDialog>
#include <QPixmap>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QSequentialAnimationGroup;

// One dot of the train: its horizontal place in percent of the strip's width
// and its opacity, both animated.
class CircleItem : public QObject {
    Q_OBJECT
    Q_PROPERTY(qreal x READ x WRITE setX)
    Q_PROPERTY(qreal opacity READ opacity WRITE setOpacity)

public:
    explicit CircleItem(QWidget *view, QObject *parent = nullptr);

    qreal x() const { return x_; }
    // Repaints the strip; opacity never changes without x, so it does not.
    void setX(qreal x);
    qreal opacity() const { return opacity_; }
    void setOpacity(qreal opacity) { opacity_ = opacity; }

private:
    QWidget *view_;
    qreal x_ = 0;
    qreal opacity_ = 0;
};

// The strip of five dots; each dot runs its own endless sequence, 150 ms
// behind the one before it.
class MetroCircleProgress : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int radius READ radius WRITE setRadius)
    Q_PROPERTY(QColor color READ color WRITE setColor)
    Q_PROPERTY(QColor backgroundColor READ backgroundColor WRITE setBackgroundColor)

public:
    static constexpr int kDots = 5;

    explicit MetroCircleProgress(QWidget *parent = nullptr, int radius = 5,
                                 const QColor &color = QColor(24, 189, 155),
                                 const QColor &background = QColor(Qt::transparent));

    int radius() const { return radius_; }
    void setRadius(int radius);
    QColor color() const { return color_; }
    void setColor(const QColor &color);
    QColor backgroundColor() const { return background_; }
    void setBackgroundColor(const QColor &color);

    QSize sizeHint() const override { return QSize(100, 2 * radius_); }

    // Where a dot at x percent is drawn in a strip of the given size.
    static QRectF dotRect(qreal x, int radius, const QSize &strip);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int radius_;
    QColor color_;
    QColor background_;
    std::vector<CircleItem *> items_;
    std::vector<QSequentialAnimationGroup *> sequences_;
};

// Parameters of the loading-wait dialog; an unset one keeps its value.
struct LoadWaitOptions {
    std::optional<QString> txt;
    // Runs on the worker thread and must not touch widgets.
    std::function<bool()> fun;
    // Runs on the window thread with fun's result.
    std::function<void(bool)> call;
    // Minimum seconds from the start of fun to the result.
    std::optional<double> wait;
    // Modal for the whole application while up.
    std::optional<bool> app;
    std::optional<QColor> color;
    // Shown instead of the text.
    std::optional<QPixmap> icon;
};

class LoadWaitDlg : public QDialog {
    Q_OBJECT

public:
    static constexpr double kDefaultWait = 0.3;

    explicit LoadWaitDlg(QWidget *parent = nullptr, const LoadWaitOptions &options = {});

    // Applies the options; with a function set, shows the dialog and starts
    // the worker. Without one nothing is shown and no callback ever runs. A
    // dialog runs its function once; it deletes itself when it closes.
    void show(const LoadWaitOptions &options = {});
    // Callable from any thread.
    void setText(const QString &text);

    QLabel *label() const { return label_; }
    MetroCircleProgress *progress() const { return progress_; }

signals:
    void textRequested(const QString &text);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void apply(const LoadWaitOptions &options);
    void applyText(const QString &text);
    void start();
    void deliver(bool result);

    QLabel *label_;
    MetroCircleProgress *progress_;
    QString txt_;
    std::function<bool()> fun_;
    std::function<void(bool)> call_;
    double wait_ = kDefaultWait;
    bool app_ = true;
    QColor color_{0, 138, 184};
    QPixmap icon_;
    bool started_ = false;
};
