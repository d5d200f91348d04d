// The combo box and the check box: refills and programmatic ticks that never
// reach the owner, user choices that do, and the widening list.
#include <QApplication>
#include <QVBoxLayout>
#include <QtTest>

#include <stdexcept>
#include <vector>

#include "m_check_box.h"
#include "m_combo_box.h"

class ComboCheckTest : public QObject {
    Q_OBJECT

private slots:
    void refillAndReselectDoNotCallBack();
    void emptyListOnlySelectsOrEmpties();
    void listWidensWhenOpened_data();
    void listWidensWhenOpened();
    void droppedDownCallbackRefillsBeforeOpening();
    void setModeAndDetach();
    void fittedFontFromDesigner();
    void checkBoxReportsUserClicksOnly();
    void checkBoxTakesDesignerPlace();
};

void ComboCheckTest::refillAndReselectDoNotCallBack() {
    MyQComboBox combo;
    std::vector<int> indexes;
    // Records each index the owner is told about, so the test can tell user choices from refills.
    combo.setIndexChanged([&](int i) { indexes.push_back(i); });
    // A refill with a chosen index must not call the owner back.
    combo.resetView({"dev A", "dev B", "dev C"}, 1);
    QCOMPARE(combo.count(), 3);
    QCOMPARE(combo.currentIndex(), 1);
    QCOMPARE(combo.currentText(), QString("dev B"));
    QVERIFY(indexes.empty());
    // Down moves the selection from index 1 to 2, and this user change is the only one reported.
    QTest::keyClick(&combo, Qt::Key_Down);  // the user picks the third
    QCOMPARE(indexes, std::vector<int>{2});
    combo.resetView({"x", "y"}, 0);
    QCOMPARE(indexes, std::vector<int>{2});
}

void ComboCheckTest::emptyListOnlySelectsOrEmpties() {
    MyQComboBox combo;
    std::vector<int> indexes;
    combo.setIndexChanged([&](int i) { indexes.push_back(i); });
    combo.resetView({"a", "b", "c"}, 0);
    // An empty list with an index only selects that index among the present items; an empty list
    // with -1 removes every item.
    combo.resetView({}, 2);
    QCOMPARE(combo.count(), 3);
    QCOMPARE(combo.currentIndex(), 2);
    combo.resetView({}, -1);
    QCOMPARE(combo.count(), 0);
    QVERIFY(indexes.empty());
}

void ComboCheckTest::listWidensWhenOpened_data() {
    QTest::addColumn<int>("items");
    // Extra width expected for the scroll bar: with at most four visible items, three items need
    // none and six need one.
    QTest::addColumn<int>("scrollRoom");
    QTest::newRow("all items visible") << 3 << 0;
    QTest::newRow("scroll bar needed") << 6 << 30;
}

void ComboCheckTest::listWidensWhenOpened() {
    QFETCH(int, items);
    QFETCH(int, scrollRoom);
    QWidget window;
    MyQComboBox combo(&window);
    combo.setMaxVisibleItems(4);
    const QString longest = "USB Composite Device VID_056D PID_1234 MI_02 Col01";
    QStringList texts{longest};
    for (int i = 1; i < items; ++i) {
        texts << QString("dev %1").arg(i);
    }
    combo.resetView(texts, 0);
    combo.resize(120, 24);
    window.show();
    // Expected width after opening: the pixel advance of the longest text plus 10, plus the scroll
    // bar room; it must exceed 120 for the widening to show.
    const int expected = QFontMetrics(combo.font()).horizontalAdvance(longest) + 10 + scrollRoom;
    QVERIFY(expected > 120);
    combo.showPopup();
    QCOMPARE(combo.width(), expected);
    combo.hidePopup();

    // Wide enough already: the width stays.
    combo.resize(expected + 50, 24);
    combo.showPopup();
    QCOMPARE(combo.width(), expected + 50);
    combo.hidePopup();
}

void ComboCheckTest::droppedDownCallbackRefillsBeforeOpening() {
    QWidget window;
    MyQComboBox combo(&window);
    std::vector<int> indexes;
    // The first argument false leaves the combo not editable; the second callback runs when the
    // list is opened and the third on user choices.
    QVERIFY(combo.setMode(
        false,
        [&] {
            // Runs before the list appears, so the refill, its selected index and the widening for
            // the long name are already in place once showPopup returns.
            combo.resetView({"fresh device with a rather long name", "second"}, 1);
        },
        [&](int i) { indexes.push_back(i); }));
    combo.resetView({"old"}, 0);
    combo.resize(60, 24);
    window.show();
    combo.showPopup();
    QCOMPARE(combo.count(), 2);
    QCOMPARE(combo.currentIndex(), 1);
    QVERIFY(combo.width() > 60);
    // The refill done inside the dropped-down callback is not a user choice and is not reported.
    QVERIFY(indexes.empty());
    combo.hidePopup();
}

void ComboCheckTest::setModeAndDetach() {
    MyQComboBox combo;
    std::vector<int> indexes;
    int drops = 0;
    // Without a dropped-down callback setMode returns false, yet the index callback is attached.
    QVERIFY(!combo.setMode(false, nullptr, [&](int i) { indexes.push_back(i); }));
    QVERIFY(!combo.isEditable());
    combo.resetView({"a", "b"}, 0);
    QTest::keyClick(&combo, Qt::Key_Down);
    QCOMPARE(indexes, std::vector<int>{1});  // attached even though the result was false

    // The dropped-down callback runs once for each opening of the list.
    QVERIFY(combo.setDroppedDown([&] { ++drops; }));
    combo.showPopup();
    combo.hidePopup();
    QCOMPARE(drops, 1);
    // Detaching succeeds once; the second detach finds nothing attached and returns false, and a
    // later opening no longer counts.
    QVERIFY(combo.setDroppedDown(nullptr, false));
    QVERIFY(!combo.setDroppedDown(nullptr, false));
    combo.showPopup();
    combo.hidePopup();
    QCOMPARE(drops, 1);

    // A failing callback goes no further than the widget.
    combo.setIndexChanged([](int) { throw std::runtime_error("owner failed"); });
    QTest::keyClick(&combo, Qt::Key_Up);
    // Up from index 1 to 0 still takes effect although the callback throws.
    QCOMPARE(combo.currentIndex(), 0);
}

void ComboCheckTest::fittedFontFromDesigner() {
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *designer = new QComboBox(&window);
    designer->setObjectName("comboBox_device");
    // Settings made on the placeholder that the replacement is expected to take over.
    designer->setMinimumContentsLength(12);
    QFont font = designer->font();
    font.setPointSize(10);
    designer->setFont(font);
    layout->addWidget(new QWidget(&window));
    layout->addWidget(designer);
    // Built from the placeholder and its layout, the combo takes the placeholder's slot, index 1,
    // and copies its object name and minimum contents length.
    auto *combo = new MyQComboBox(&window, designer, layout);
    QCOMPARE(layout->indexOf(combo), 1);
    QCOMPARE(combo->objectName(), QString("comboBox_device"));
    QCOMPARE(combo->minimumContentsLength(), 12);
    // 10 points are 12.5 pixels, raised to 13, unless 13 pixels stand taller.
    const bool taller = [&] {
        QFont px = font;
        px.setPixelSize(13);
        return QFontMetrics(px).height() > QFontMetrics(font).height();
    }();
    QCOMPARE(combo->font().pixelSize(), taller ? 10 : 13);
}

void ComboCheckTest::checkBoxReportsUserClicksOnly() {
    std::vector<bool> clicks;
    MCheckBox box(nullptr, nullptr, nullptr, [&](bool on) { clicks.push_back(on); });
    // The check box starts with the font family "Times New Roman".
    QCOMPARE(box.font().family(), QString("Times New Roman"));
    // A programmatic tick changes the state without calling the owner.
    box.setCheck(true);
    QVERIFY(box.isChecked());
    QVERIFY(clicks.empty());
    box.show();
    // A user click at a point a third of the width left of the centre unticks the box and is
    // reported once, with false.
    QTest::mouseClick(&box, Qt::LeftButton, {}, box.rect().center() - QPoint(box.width() / 3, 0));
    QVERIFY(!box.isChecked());
    QCOMPARE(clicks, std::vector<bool>{false});
    // With a throwing callback, a click still ticks the box and the exception stays inside the
    // widget.
    box.setCheckedCallBack([](bool) { throw std::runtime_error("owner failed"); });
    box.click();
    QVERIFY(box.isChecked());
}

void ComboCheckTest::checkBoxTakesDesignerPlace() {
    QWidget window;
    auto *layout = new QHBoxLayout(&window);
    layout->addWidget(new QWidget(&window));
    auto *designer = new QCheckBox("RF test", &window);
    designer->setObjectName("checkBox_rf");
    designer->setStyleSheet("color: blue;");
    layout->addWidget(designer);
    layout->addWidget(new QWidget(&window));
    // The box takes the placeholder's slot between the two spacers, the placeholder leaves the
    // layout, and its text, object name and style sheet are copied.
    auto *box = new MCheckBox(&window, designer, layout);
    QCOMPARE(layout->indexOf(box), 1);
    QCOMPARE(layout->indexOf(designer), -1);
    QCOMPARE(box->text(), QString("RF test"));
    QCOMPARE(box->objectName(), QString("checkBox_rf"));
    QCOMPARE(box->styleSheet(), QString("color: blue;"));
}

QTEST_MAIN(ComboCheckTest)
#include "m_combo_check_test.moc"
