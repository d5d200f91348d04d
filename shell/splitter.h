// A splitter with a tinted, rounded handle that can carry two small arrow
// buttons: the upper one collapses the pane before the handle (or restores
// the pane after it), the lower one the mirror image. A collapsed pane comes
// back at its former size when that still fits.
#pragma once

#include <QColor>
#include <QList>
#include <QSplitter>
#include <QSplitterHandle>

class SplitterHandle : public QSplitterHandle {
    Q_OBJECT

public:
    // mode: where the arrows sit, 0 top, 1 centre, 2 bottom. index: the pane
    // that follows the handle.
    SplitterHandle(int index, int arrow_width, int mode, const QColor &color,
                   Qt::Orientation orientation, QSplitter *parent);

    int index() const { return index_; }
    int arrowWidth() const { return w_; }
    int arrowHeight() const { return 2 * w_; }
    void setArrowWidth(int width);
    // Top of the arrow block's click zones.
    int arrowTop() const;

signals:
    void leftClicked(int index);
    void rightClicked(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    int index_;
    QColor color_;
    int mode_;
    int w_;
};

class Splitter : public QSplitter {
    Q_OBJECT

public:
    explicit Splitter(QWidget *parent = nullptr);
    explicit Splitter(Qt::Orientation orientation, QWidget *parent = nullptr);

    // Handle tint; components are taken modulo 256.
    void setColor(int red, int green, int blue, int alpha = 100);
    // At least 3 pixels; also the arrows' width. Restores the default tint,
    // so a colour must be set after the width.
    void setHandleWidth(int width);
    int handleWidth() const { return handle_width_; }
    // The next handle the splitter creates carries arrows; later ones do not.
    void setNextAddClick(int mode = 0, const QColor &color = QColor(Qt::darkGray));

    // Collapse or restore around the handle before pane `index`. sizes are
    // the panes' sizes, remembered the sizes kept from earlier collapses (one
    // per pane). False when nothing changes.
    static bool applyArrowClick(bool left, int index, QList<int> &sizes, QList<int> &remembered);

    const QList<QSplitterHandle *> &handles() const { return handles_; }

protected:
    QSplitterHandle *createHandle() override;

private:
    void init();
    void applyStyle(const QString &background);
    void onArrowClicked(bool left, int index);

    int handle_width_ = 0;
    bool pending_arrow_ = false;
    int pending_mode_ = 0;
    QColor pending_color_{Qt::darkGray};
    QList<QSplitterHandle *> handles_;
    QList<int> remembered_;
};
