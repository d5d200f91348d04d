// The collapsible splitter: the collapse and restore arithmetic, the arrow
// handle's click zones on a real splitter, and the handle width and tint.
#include "shell/splitter.h"
#include "shell_test_support.h"

#include <QLabel>
#include <QtTest>

// QFETCH and addColumn need QList<int> registered as a metatype.
Q_DECLARE_METATYPE(QList<int>)

class SplitterTest : public QObject {
    Q_OBJECT

private slots:
    void arithmetic_data();
    void arithmetic();
    void arrowClicksCollapseAndRestoreRealPanes();
    void onlyTheNextHandleCarriesArrows();
    void handleWidthAndTint();
};

// Each row gives which arrow (left or right), the handle index, pane sizes and remembered sizes
// before the click, both expected afterwards, and the expected return. In the first row, left on
// handle 1 with {120, 480} moves the 120 into the next pane, giving {0, 600}, and remembers 120 at
// index 0.
void SplitterTest::arithmetic_data() {
    QTest::addColumn<bool>("left");
    QTest::addColumn<int>("index");
    QTest::addColumn<QList<int>>("sizes");
    QTest::addColumn<QList<int>>("remembered");
    QTest::addColumn<QList<int>>("expectSizes");
    QTest::addColumn<QList<int>>("expectRemembered");
    QTest::addColumn<bool>("changed");

    QTest::newRow("left collapses the pane before and remembers it")
        << true << 1 << QList<int>{120, 480} << QList<int>{0, 0} << QList<int>{0, 600}
        << QList<int>{120, 0} << true;
    QTest::newRow("right restores the remembered pane")
        << false << 1 << QList<int>{0, 600} << QList<int>{120, 0} << QList<int>{120, 480}
        << QList<int>{120, 0} << true;
    // The collapsed pane has nothing remembered, so the 100 px pair is split evenly, giving 50 and
    // 50.
    QTest::newRow("left restores a pane collapsed from the start to half")
        << true << 1 << QList<int>{100, 0} << QList<int>{0, 0} << QList<int>{50, 50}
        << QList<int>{0, 0} << true;
    // 700 is more than the 600 the pair holds, so the pair is halved instead.
    QTest::newRow("a remembered size that no longer fits gives half")
        << false << 1 << QList<int>{0, 600} << QList<int>{700, 0} << QList<int>{300, 300}
        << QList<int>{700, 0} << true;
    QTest::newRow("right collapses the pane after and remembers it")
        << false << 2 << QList<int>{10, 120, 480} << QList<int>{0, 0, 0} << QList<int>{10, 600, 0}
        << QList<int>{0, 0, 480} << true;
    QTest::newRow("left restores the pane after to its remembered size")
        << true << 2 << QList<int>{10, 600, 0} << QList<int>{0, 0, 480} << QList<int>{10, 120, 480}
        << QList<int>{0, 0, 480} << true;
    // 601 / 2 truncates to 300 for the restored pane, and the other keeps the remaining 301.
    QTest::newRow("half of an odd size is cut")
        << false << 1 << QList<int>{0, 601} << QList<int>{0, 0} << QList<int>{300, 301}
        << QList<int>{0, 0} << true;
    QTest::newRow("left with the pane before collapsed does nothing")
        << true << 1 << QList<int>{0, 600} << QList<int>{120, 0} << QList<int>{0, 600}
        << QList<int>{120, 0} << false;
    QTest::newRow("both collapsed does nothing")
        << false << 1 << QList<int>{0, 0} << QList<int>{5, 5} << QList<int>{0, 0}
        << QList<int>{5, 5} << false;
    QTest::newRow("the first pane's handle has no pane before it")
        << true << 0 << QList<int>{120, 480} << QList<int>{0, 0} << QList<int>{120, 480}
        << QList<int>{0, 0} << false;
}

// applyArrowClick edits both lists in place and returns whether it changed anything, so all three
// are checked.
void SplitterTest::arithmetic() {
    QFETCH(bool, left);
    QFETCH(int, index);
    QFETCH(QList<int>, sizes);
    QFETCH(QList<int>, remembered);
    QFETCH(QList<int>, expectSizes);
    QFETCH(QList<int>, expectRemembered);
    QFETCH(bool, changed);
    QCOMPARE(Splitter::applyArrowClick(left, index, sizes, remembered), changed);
    QCOMPARE(sizes, expectSizes);
    QCOMPARE(remembered, expectRemembered);
}

void SplitterTest::arrowClicksCollapseAndRestoreRealPanes() {
    TempCurrentDir here;
    Splitter splitter;
    splitter.setHandleWidth(8);
    splitter.addWidget(new QLabel("left"));
    splitter.setNextAddClick(0, QColor(Qt::red));
    splitter.addWidget(new QLabel("right"));
    // Adding the handle width leaves exactly 600 px for the panes, the sum of 120 and 480 set
    // below.
    splitter.resize(600 + splitter.handleWidth(), 200);
    splitter.show();
    QVERIFY(QTest::qWaitForWindowExposed(&splitter));
    splitter.setSizes({120, 480});
    QCOMPARE(splitter.sizes(), (QList<int>{120, 480}));

    // Handle 1 sits between the two labels. It is the one created when "right" was added after
    // setNextAddClick.
    auto *handle = qobject_cast<SplitterHandle *>(splitter.handle(1));
    QVERIFY(handle != nullptr);
    QCOMPARE(handle->index(), 1);
    // Mode 0: the upper arrow's zone is 0..16, the lower one's 17..32.
    QTest::mouseClick(handle, Qt::LeftButton, Qt::NoModifier, QPoint(4, 8));
    QCOMPARE(splitter.sizes(), (QList<int>{0, 600}));
    QTest::mouseClick(handle, Qt::LeftButton, Qt::NoModifier, QPoint(4, 24));
    QCOMPARE(splitter.sizes(), (QList<int>{120, 480}));
    // Below the arrows the handle is an ordinary one: a click changes nothing.
    QTest::mouseClick(handle, Qt::LeftButton, Qt::NoModifier, QPoint(4, 100));
    QCOMPARE(splitter.sizes(), (QList<int>{120, 480}));
}

void SplitterTest::onlyTheNextHandleCarriesArrows() {
    Splitter splitter;
    splitter.addWidget(new QLabel("a"));
    splitter.setNextAddClick(1);
    splitter.addWidget(new QLabel("b"));
    splitter.addWidget(new QLabel("c"));
    // QSplitter makes a handle for each widget, the first included, so three labels give three
    // handles. setNextAddClick affects only the one add that follows it.
    QCOMPARE(splitter.handles().size(), 3);
    QVERIFY(qobject_cast<SplitterHandle *>(splitter.handle(0)) == nullptr);
    QVERIFY(qobject_cast<SplitterHandle *>(splitter.handle(1)) != nullptr);
    QVERIFY(qobject_cast<SplitterHandle *>(splitter.handle(2)) == nullptr);
}

void SplitterTest::handleWidthAndTint() {
    Splitter splitter;
    splitter.addWidget(new QLabel("a"));
    splitter.setNextAddClick();
    splitter.addWidget(new QLabel("b"));
    auto *handle = qobject_cast<SplitterHandle *>(splitter.handle(1));
    QVERIFY(handle != nullptr);

    splitter.setHandleWidth(2);
    // The requested 2 comes back as 3 from both accessors, so the base splitter holds the adjusted
    // width too.
    QCOMPARE(splitter.handleWidth(), 3);
    QCOMPARE(splitter.QSplitter::handleWidth(), 3);
    QCOMPARE(splitter.styleSheet(),
             QString("QSplitter::handle{background:rgba(0,191,255,100);border-radius:1px;}"));

    // Out-of-range channels wrap to a byte: 300 gives 44 (300 − 256) and −1 gives 255, while the
    // alpha stays 100.
    splitter.setColor(300, -1, 7);
    QCOMPARE(splitter.styleSheet(),
             QString("QSplitter::handle{background:rgba(44,255,7,100);border-radius:1px;}"));

    // A new width brings the default tint back.
    splitter.setHandleWidth(8);
    // The radius follows half the width, cut: width 3 gives 1px and width 8 gives 4px.
    QCOMPARE(splitter.styleSheet(),
             QString("QSplitter::handle{background:rgba(0,191,255,100);border-radius:4px;}"));
    QCOMPARE(handle->arrowWidth(), 8);
    // At width 8 each arrow is 16 high, matching the 16 px click zones above.
    QCOMPARE(handle->arrowHeight(), 16);
}

// QTEST_MAIN builds a QApplication, which widgets need.
QTEST_MAIN(SplitterTest)
#include "splitter_test.moc"
