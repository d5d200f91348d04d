// MyQComboBox: a drop-down list whose owner can refill it just before it opens,
// which widens itself to show its longest entry, and which can be refilled or
// re-selected from any thread without firing the owner's selection callback.
#pragma once

#include <QComboBox>
#include <QFontMetrics>
#include <QStringList>

#include <functional>

class QLayout;

class MyQComboBox : public QComboBox {
    Q_OBJECT

public:
    using DroppedDownCallback = std::function<void()>;
    using IndexCallback = std::function<void(int)>;

    explicit MyQComboBox(QWidget *parent = nullptr, QComboBox *designer = nullptr,
                         QLayout *layout = nullptr);

    // The pages pass editable = false. False when droppedDown is null (the
    // index callback is attached all the same).
    bool setMode(bool editable, DroppedDownCallback droppedDown, IndexCallback indexChanged);
    void setIndexChanged(IndexCallback callback);
    // attach = false detaches the present dropped-down callback (false when none).
    bool setDroppedDown(DroppedDownCallback callback, bool attach = true);

    // Callable from any thread; done on the window thread. A non-empty list (or
    // index -1) replaces the items; index >= 0 selects. Never calls the index
    // callback.
    void resetView(const QStringList &texts, int index = 0);

    void showPopup() override;

    // Width the list needs to show its longest item in full.
    int neededPopupWidth() const;

signals:
    void viewResetRequested(const QStringList &texts, int index);

private:
    void applyResetView(const QStringList &texts, int index);
    void fitFont(const QFont &designerFont);
    void onCurrentIndexChanged(int index);

    DroppedDownCallback m_dropped_down;
    IndexCallback m_index_changed;
    bool m_refilling = false;
    QFontMetrics m_metrics;
};
