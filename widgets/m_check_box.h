// MCheckBox: a check box whose state its owner can set from any thread without
// that setting being taken for a user click.
#pragma once

#include <QCheckBox>

#include <functional>

class QLayout;

class MCheckBox : public QCheckBox {
    Q_OBJECT

public:
    using ClickCallback = std::function<void(bool checked)>;

    explicit MCheckBox(QWidget *parent = nullptr, QCheckBox *designer = nullptr,
                       QLayout *layout = nullptr, ClickCallback callback = nullptr);

    // Callable from any thread; done on the window thread without calling back.
    void setCheck(bool state);
    void setCheckedCallBack(ClickCallback callback);

signals:
    void checkRequested(bool state);

private:
    void applyCheck(bool state);

    ClickCallback m_clicked;
};
