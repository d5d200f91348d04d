#include "m_check_box.h"

#include "widget_support.h"

MCheckBox::MCheckBox(QWidget *parent, QCheckBox *designer, QLayout *layout, ClickCallback callback)
    : QCheckBox(parent), m_clicked(std::move(callback)) {
    if (designer != nullptr) {
        setObjectName(designer->objectName());
        setSizePolicy(designer->sizePolicy());
        setStyleSheet(designer->styleSheet());
        setFont(designer->font());
        setText(designer->text());
        widgets::takePlace(this, designer, layout);
    } else {
        setFont(widgets::defaultFieldFont());
    }
    // clicked() comes from the user (mouse, keyboard, click()) and never from
    // setChecked(), so the box's own state changes cannot reach the owner.
    connect(this, &QCheckBox::clicked, this,
            [this](bool checked) { widgets::callSafely(m_clicked, checked); });
    connect(this, &MCheckBox::checkRequested, this, &MCheckBox::applyCheck, Qt::AutoConnection);
}

void MCheckBox::setCheck(bool state) {
    emit checkRequested(state);
}

void MCheckBox::setCheckedCallBack(ClickCallback callback) {
    m_clicked = std::move(callback);
}

void MCheckBox::applyCheck(bool state) {
    setChecked(state);
}
