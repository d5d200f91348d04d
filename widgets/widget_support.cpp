/*
 * Moves a designer-drawn placeholder out of a grid or box layout and puts a replacement widget in
 * its slot, copies a scroll area's look onto another, supplies the default field font and prints
 * callback errors to stderr. takePlace checks the layout kind with isPlaceableLayout before any
 * cast, and reads the slot's position, alignment and stretch before removing the placeholder.
 */
#include "widget_support.h"

#include <QAbstractScrollArea>
#include <QBoxLayout>
#include <QGridLayout>
#include <QWidget>

#include <cstdio>

namespace widgets {

bool isPlaceableLayout(const QLayout *layout) {
    return qobject_cast<const QGridLayout *>(layout) != nullptr ||
           qobject_cast<const QBoxLayout *>(layout) != nullptr;
}

bool takePlace(QWidget *replacement, QWidget *placeholder, QLayout *layout) {
    if (replacement == nullptr || placeholder == nullptr || !isPlaceableLayout(layout)) {
        return false;
    }
    // indexOf gives -1 when the layout does not hold the placeholder.
    const int index = layout->indexOf(placeholder);
    if (index < 0) {
        return false;
    }
    // Read now, because the item and its alignment go away with removeWidget.
    const Qt::Alignment alignment = layout->itemAt(index)->alignment();
    if (auto *grid = qobject_cast<QGridLayout *>(layout)) {
        int row = 0;
        int column = 0;
        int rowSpan = 1;
        int columnSpan = 1;
        grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
        grid->removeWidget(placeholder);
        grid->addWidget(replacement, row, column, rowSpan, columnSpan, alignment);
    } else {
        // The static_cast holds because isPlaceableLayout let only grid or box layouts through,
        // and the grid case is handled above.
        auto *box = static_cast<QBoxLayout *>(layout);
        const int stretch = box->stretch(index);
        box->removeWidget(placeholder);
        // Removing the placeholder at index 2 moves later items down by one; inserting at 2 puts
        // them back in their old order.
        box->insertWidget(index, replacement, stretch, alignment);
    }
    placeholder->hide();
    // Without a parent, the former parent no longer deletes the placeholder; the connection below
    // does.
    placeholder->setParent(nullptr);
    // The page's generated form may still point at the placeholder, so it lives on
    // (hidden, parentless) exactly as long as the widget that replaced it.
    QObject::connect(replacement, &QObject::destroyed, placeholder,
                     [placeholder] { delete placeholder; });
    return true;
}

void copyScrollAreaLook(QAbstractScrollArea *to, const QAbstractScrollArea *from) {
    to->setObjectName(from->objectName());
    to->setSizePolicy(from->sizePolicy());
    to->setMaximumSize(from->maximumSize());
    to->setMinimumSize(from->minimumSize());
    to->setStyleSheet(from->styleSheet());
    to->setSizeAdjustPolicy(from->sizeAdjustPolicy());
    to->setFont(from->font());
}

QFont defaultFieldFont() {
    QFont font(QStringLiteral("Times New Roman"));
    font.setPointSize(10);
    return font;
}

void reportCallbackError(const char *what) {
    std::fprintf(stderr, "widget callback failed: %s\n", what);
}

}  // namespace widgets
