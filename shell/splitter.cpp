/*
 * Draws a splitter handle that can carry two triangle arrow buttons and turns clicks on them into
 * collapsing or restoring the panes on either side. Splitter creates an arrow handle only for the
 * first handle requested after setNextAddClick. It keeps every handle it creates plus one
 * remembered size per handle. A click is applied through the static applyArrowClick to a copy of
 * the current sizes, which are then set back. The style sheet is rebuilt from the handle width, so
 * the corner radius follows the width.
 */
#include "shell/splitter.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>
#include <QStyle>

#include <algorithm>

SplitterHandle::SplitterHandle(int index, int arrow_width, int mode, const QColor &color,
                               Qt::Orientation orientation, QSplitter *parent)
    : QSplitterHandle(orientation, parent),
      index_(index),
      color_(color),
      mode_(mode),
      w_(arrow_width) {
    // Mouse tracking delivers move events without a pressed button, so the cursor can change over
    // the arrows.
    setMouseTracking(true);
}

void SplitterHandle::setArrowWidth(int width) {
    w_ = width;
    update();
}

// Each arrow is 2 × width high. For example, width 6 gives h 12: in a handle 100 high, mode 1 puts
// the top at 38, so the block spans 38 to 62 around the centre, and mode 2 puts it at 76, ending
// at the bottom edge.
int SplitterHandle::arrowTop() const {
    const int h = arrowHeight();
    switch (mode_) {
        case 1:
            return height() / 2 - h;
        case 2:
            return height() - 2 * h;
        default:
            return 0;
    }
}

// The base paint runs first, so the arrows are drawn over the styled handle. The upper triangle's
// tip is at x 1 and the lower one's at w − 2, and each is inset a pixel from its zone.
void SplitterHandle::paintEvent(QPaintEvent *event) {
    QSplitterHandle::paintEvent(event);
    const int w = w_;
    const int h = arrowHeight();
    // At the top the arrows keep half their width clear of the edge; the
    // click zones still start at the edge.
    const int y0 = arrowTop() + (mode_ == 0 ? w / 2 : 0);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(color_);
    painter.setBrush(color_);
    painter.drawPolygon(
        QPolygonF({QPointF(w - 2, y0 + 1), QPointF(1, y0 + h / 2.0), QPointF(w - 2, y0 + h - 1)}));
    painter.drawPolygon(QPolygonF(
        {QPointF(1, y0 + h + 1), QPointF(w - 2, y0 + h + h / 2.0), QPointF(1, y0 + 2 * h - 1)}));
}

// The base press handling runs first in any case. Then a press in [y0, y0 + h] emits leftClicked
// and one in (y0 + h, y0 + 2h] emits rightClicked.
void SplitterHandle::mousePressEvent(QMouseEvent *event) {
    QSplitterHandle::mousePressEvent(event);
    const int y = event->pos().y();
    const int y0 = arrowTop();
    const int h = arrowHeight();
    if (y >= y0 && y <= y0 + h) {
        emit leftClicked(index_);
    } else if (y > y0 + h && y <= y0 + 2 * h) {
        emit rightClicked(index_);
    }
}

void SplitterHandle::mouseMoveEvent(QMouseEvent *event) {
    const int y = event->pos().y();
    const int y0 = arrowTop();
    if (y >= y0 && y <= y0 + 2 * arrowHeight()) {
        // The arrows are buttons: dragging must not start from them.
        setCursor(Qt::ArrowCursor);
        event->accept();
        return;
    }
    setCursor(orientation() == Qt::Horizontal ? Qt::SplitHCursor : Qt::SplitVCursor);
    QSplitterHandle::mouseMoveEvent(event);
}

Splitter::Splitter(QWidget *parent) : QSplitter(parent) {
    init();
}

Splitter::Splitter(Qt::Orientation orientation, QWidget *parent) : QSplitter(orientation, parent) {
    init();
}

void Splitter::init() {
    handle_width_ = QSplitter::handleWidth();
    applyStyle(QStringLiteral("rgba(0,191,255,100)"));
}

void Splitter::applyStyle(const QString &background) {
    setStyleSheet(QStringLiteral("QSplitter::handle{background:%1;border-radius:%2px;}")
                      .arg(background)
                      .arg(handle_width_ / 2));
}

void Splitter::setColor(int red, int green, int blue, int alpha) {
    // Wraps negatives into 0–255 as well: −1 gives 255 and 300 gives 44.
    auto byte = [](int v) { return ((v % 256) + 256) % 256; };
    applyStyle(QStringLiteral("rgba(%1,%2,%3,%4)")
                   .arg(byte(red))
                   .arg(byte(green))
                   .arg(byte(blue))
                   .arg(byte(alpha)));
}

void Splitter::setHandleWidth(int width) {
    // Widths below 3 are raised to 3, and existing arrow handles take the new width as their arrow
    // width.
    handle_width_ = std::max(width, 3);
    QSplitter::setHandleWidth(handle_width_);
    for (QSplitterHandle *handle : handles_) {
        if (auto *arrows = qobject_cast<SplitterHandle *>(handle)) {
            arrows->setArrowWidth(handle_width_);
        }
    }
    applyStyle(QStringLiteral("rgba(0,191,255,100)"));
}

void Splitter::setNextAddClick(int mode, const QColor &color) {
    pending_arrow_ = true;
    pending_mode_ = mode;
    pending_color_ = color;
}

QSplitterHandle *Splitter::createHandle() {
    QSplitterHandle *handle = nullptr;
    if (pending_arrow_) {
        pending_arrow_ = false;
        // Qt asks for the handle before it adds the pane, so the pane count
        // is the index of the pane this handle will precede.
        auto *arrows = new SplitterHandle(count(), handle_width_, pending_mode_, pending_color_,
                                          orientation(), this);
        connect(arrows, &SplitterHandle::leftClicked, this,
                [this](int index) { onArrowClicked(true, index); });
        connect(arrows, &SplitterHandle::rightClicked, this,
                [this](int index) { onArrowClicked(false, index); });
        handle = arrows;
    } else {
        handle = QSplitter::createHandle();
    }
    // Every handle, plain or with arrows, gets an entry in handles_ and a zero remembered size;
    // applyArrowClick pads the remembered list to the pane count if it falls short.
    handles_.append(handle);
    remembered_.append(0);
    return handle;
}

bool Splitter::applyArrowClick(bool left, int index, QList<int> &sizes, QList<int> &remembered) {
    // Index 0 has no pane before it and is refused. Example: a left click on index 1 with sizes
    // [200, 0] and remembered[1] 150 gives [50, 150]. A second left click collapses pane 0:
    // remembered[0] becomes 50 and the sizes become [0, 200].
    if (index < 1 || index >= sizes.size()) {
        return false;
    }
    while (remembered.size() < sizes.size()) {
        remembered.append(0);
    }
    // A left click always makes pane i bigger at the cost of pane i - 1 (by
    // restoring i or by collapsing i - 1); a right click is its mirror image.
    const int grow = left ? index : index - 1;
    const int shrink = left ? index - 1 : index;
    int &s_grow = sizes[grow];
    int &s_shrink = sizes[shrink];
    if (s_grow == 0 && s_shrink != 0) {
        const int m = remembered[grow];
        // A remembered size is used only when it leaves the shrinking pane something; otherwise
        // half is taken, e.g. 300 splits into 150 and 150.
        const int restored = (m > 0 && m < s_shrink) ? m : s_shrink / 2;
        s_grow = restored;
        s_shrink -= restored;
        return true;
    }
    if (s_grow != 0 && s_shrink != 0) {
        remembered[shrink] = s_shrink;
        s_grow += s_shrink;
        s_shrink = 0;
        return true;
    }
    // When both panes are at zero, or the shrinking pane is already collapsed, there is nothing to
    // move.
    return false;
}

void Splitter::onArrowClicked(bool left, int index) {
    QList<int> s = sizes();
    // The sizes are set only when something changed.
    if (applyArrowClick(left, index, s, remembered_)) {
        setSizes(s);
    }
}
