/*
 * Sets up a combo box that can take a designer box's properties and place in its layout. It fits
 * the font and passes index changes to the owner's callback, except while the list is being
 * refilled. resetView may be called from any thread: it emits viewResetRequested, and the auto
 * connection does the refill on the widget's thread under m_refilling. Opening the list first
 * calls the dropped-down callback so the owner can refill it, then widens the box to fit the
 * longest item.
 */
#include "m_combo_box.h"

#include <algorithm>
#include <cmath>

#include "widget_support.h"

MyQComboBox::MyQComboBox(QWidget *parent, QComboBox *designer, QLayout *layout)
    : QComboBox(parent), m_metrics(font()) {
    QFont designerFont = widgets::defaultFieldFont();
    if (designer != nullptr) {
        setObjectName(designer->objectName());
        setMinimumContentsLength(designer->minimumContentsLength());
        setSizePolicy(designer->sizePolicy());
        setMinimumSize(designer->minimumSize());
        setMaximumSize(designer->maximumSize());
        setStyleSheet(designer->styleSheet());
        setSizeAdjustPolicy(designer->sizeAdjustPolicy());
        setLayoutDirection(designer->layoutDirection());
        designerFont = designer->font();
        widgets::takePlace(this, designer, layout);
    }
    fitFont(designerFont);
    connect(this, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &MyQComboBox::onCurrentIndexChanged);
    connect(this, &MyQComboBox::viewResetRequested, this, &MyQComboBox::applyResetView,
            Qt::AutoConnection);
}

void MyQComboBox::fitFont(const QFont &designerFont) {
    // Designer fonts are in points; the list is measured in pixels, so the font is
    // pinned to the pixel size the points would have at 96 dpi, unless that makes
    // the lines taller than the designer font did.
    QFont fitted = designerFont;
    const qreal points = designerFont.pointSizeF();
    // A font sized in pixels reports no point size and is set unchanged.
    if (points > 0) {
        // For example, 10 points gives ceil(12.5) = 13 pixels; if that is taller than the designer
        // font, the size falls back to lround(10) = 10 pixels, and never below 1.
        fitted.setPixelSize(static_cast<int>(std::ceil(points * 1.25)));
        if (QFontMetrics(fitted).height() > QFontMetrics(designerFont).height()) {
            fitted.setPixelSize(std::max(1, static_cast<int>(std::lround(points))));
        }
    }
    setFont(fitted);
    m_metrics = QFontMetrics(fitted);
}

bool MyQComboBox::setMode(bool editable, DroppedDownCallback droppedDown,
                          IndexCallback indexChanged) {
    setEditable(editable);
    // The index callback is empty while the editable flag and the dropped-down callback change, so
    // any index change in between calls no one.
    m_index_changed = nullptr;
    // An empty droppedDown leaves the previous dropped-down callback in place and makes the result
    // false.
    const bool attached = setDroppedDown(std::move(droppedDown), true);
    m_index_changed = std::move(indexChanged);
    return attached;
}

void MyQComboBox::setIndexChanged(IndexCallback callback) {
    m_index_changed = std::move(callback);
}

bool MyQComboBox::setDroppedDown(DroppedDownCallback callback, bool attach) {
    if (!attach) {
        // Detaching returns whether a callback was attached.
        const bool had = static_cast<bool>(m_dropped_down);
        m_dropped_down = nullptr;
        return had;
    }
    if (!callback) {
        return false;
    }
    m_dropped_down = std::move(callback);
    return true;
}

void MyQComboBox::onCurrentIndexChanged(int index) {
    if (!m_refilling) {
        widgets::callSafely(m_index_changed, index);
    }
}

void MyQComboBox::resetView(const QStringList &texts, int index) {
    emit viewResetRequested(texts, index);
}

void MyQComboBox::applyResetView(const QStringList &texts, int index) {
    // m_refilling keeps the index changes caused by clear, addItems and setCurrentIndex away from
    // the owner.
    m_refilling = true;
    // A non-empty list replaces the items. An empty list with index -1 only clears, and an empty
    // list with an index of 0 or more just selects among the items already there.
    if (!texts.isEmpty() || index == -1) {
        clear();
    }
    addItems(texts);
    if (index >= 0) {
        setCurrentIndex(index);
    }
    m_refilling = false;
}

int MyQComboBox::neededPopupWidth() const {
    int widest = 0;
    for (int i = 0; i < count(); ++i) {
        // Each item is measured with the fitted font's metrics, plus 10 pixels.
        widest = std::max(widest, m_metrics.horizontalAdvance(itemText(i)) + 10);
    }
    if (count() > maxVisibleItems()) {
        widest += 30;  // room for the scroll bar
    }
    return widest;
}

void MyQComboBox::showPopup() {
    // The owner refills the list right here (direct call on the window thread), so
    // the list that opens is the one just built.
    if (m_dropped_down) {
        widgets::callSafely(m_dropped_down);
    }
    const int needed = neededPopupWidth();
    // The box only grows; a box already wide enough keeps its width.
    if (width() < needed) {
        resize(needed, height());
    }
    QComboBox::showPopup();
}
