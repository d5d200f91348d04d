// The setters that workers may call: each call made on a worker thread is carried
// out on the window thread, in the order the worker made them.
#include <QApplication>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <thread>
#include <vector>

#include "in_text_edit.h"
#include "m_check_box.h"
#include "m_combo_box.h"
#include "m_line_edit.h"
#include "out_text_edit.h"

namespace {
// Number of rounds the worker runs, calling every setter once per round; the final checks work
// from the last round, kCalls - 1 = 299, so 299 % 256 = 43 gives "2B AB", and 299 % 5 = 4 gives
// five combo items with index 4.
constexpr int kCalls = 300;
}

class CrossThreadTest : public QObject {
    Q_OBJECT

private slots:
    void workerCallsArriveInOrderOnWindowThread();
    void windowThreadCallsApplyAtOnce();
};

void CrossThreadTest::workerCallsArriveInOrderOnWindowThread() {
    MyQLineEdit line;
    // Each owner callback that the test expects to stay silent fails the test if reached, so a
    // setter that calls back from the worker is caught at once.
    QVERIFY(line.setEditMode(2, 0, 65535, [](long long) { QFAIL("setter called back"); }));
    MyQComboBox combo;
    std::atomic<int> comboCallbacks{0};
    // The combo callback only counts its calls, and the count must still be 0 at the end, since
    // resetView from the worker is not a user choice.
    combo.setIndexChanged([&](int) { ++comboCallbacks; });
    MCheckBox box(nullptr, nullptr, nullptr, [](bool) { QFAIL("setter called back"); });
    InTextEdit input;
    QVERIFY(input.setMode(2, 0LL, 255LL,
                          [](const std::vector<long long> &) { QFAIL("setter called back"); }));
    OutTextEdit log;
    // The line limit is kept one above kCalls so that the final comparison can expect all 300
    // entries in the log.
    log.setSuportViewMaxLine(kCalls + 1);

    std::vector<QString> lineTexts;
    std::vector<int> comboCounts;
    std::vector<bool> ticks;
    std::vector<QString> inputTexts;
    std::atomic<bool> offThread{false};
    QThread *window = QThread::currentThread();
    // Shared by every signal handler below: any handler that runs on a thread other than the one
    // that made the widgets sets offThread, which must stay false.
    auto onWindow = [&] {
        if (QThread::currentThread() != window) {
            offThread = true;
        }
    };
    connect(&line, &QLineEdit::textChanged, this, [&](const QString &t) {
        onWindow();
        lineTexts.push_back(t);
    });
    connect(&combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [&](int) {
        onWindow();
        // Records the item count at the moment the signal arrives, so the count is read on the
        // window thread together with the index change.
        comboCounts.push_back(combo.count());
    });
    connect(&box, &QCheckBox::toggled, this, [&](bool on) {
        onWindow();
        ticks.push_back(on);
    });
    connect(&input, &QTextEdit::textChanged, this, [&] {
        onWindow();
        inputTexts.push_back(input.toPlainText());
    });

    // Cleared if getNumber, read on the worker right after setHexValue, does not already return
    // the value just set, even though the display change is carried out on the window thread.
    std::atomic<bool> valuesSeenAtOnce{true};
    std::thread worker([&] {
        for (int i = 0; i < kCalls; ++i) {
            line.setHexValue(i, 4);
            if (line.getNumber() != i) {
                valuesSeenAtOnce = false;
            }
            QStringList items;
            for (int k = 0; k <= i % 5; ++k) {
                items << QString("dev %1").arg(k);
            }
            combo.resetView(items, i % 5);
            box.setCheck(i % 2 == 0);
            input.setHexValues({i % 256, 0xAB}, 2);
            log.setDisplay({QString("entry %1").arg(i)});
        }
    });
    // Joining first ensures every call has been made; the QTRY_COMPARE macros then run the event
    // loop until the queued changes have reached the window thread, or fail on their timeout.
    worker.join();
    QTRY_COMPARE(static_cast<int>(lineTexts.size()), kCalls);
    QTRY_COMPARE(static_cast<int>(ticks.size()), kCalls);
    QTRY_COMPARE(log.lineCount(), kCalls);

    QVERIFY(!offThread);
    QVERIFY(valuesSeenAtOnce);
    QCOMPARE(comboCallbacks.load(), 0);
    for (int i = 0; i < kCalls; ++i) {
        // Each text must be the round number in four upper-case hex digits, in round order; for
        // example i = 26 gives "001A".
        QCOMPARE(lineTexts[i], QString("%1").arg(i, 4, 16, QLatin1Char('0')).toUpper());
        QCOMPARE(static_cast<bool>(ticks[i]), i % 2 == 0);
    }
    QCOMPARE(inputTexts.back(),
             QString("%1 AB").arg((kCalls - 1) % 256, 2, 16, QLatin1Char('0')).toUpper());
    // The last round set {299 % 256, 0xAB} = {43, 171}, and getIntValues must return exactly
    // these.
    QCOMPARE(input.getIntValues(), (std::vector<long long>{(kCalls - 1) % 256, 0xAB}));
    QCOMPARE(combo.count(), (kCalls - 1) % 5 + 1);
    QCOMPARE(combo.currentIndex(), (kCalls - 1) % 5);
    QStringList expected;
    for (int i = 0; i < kCalls; ++i) {
        expected << QString("entry %1").arg(i);
    }
    // All 300 entries, one per line in the order the worker sent them, with no extra line at
    // either end.
    QCOMPARE(log.toPlainText(), expected.join('\n'));
}

void CrossThreadTest::windowThreadCallsApplyAtOnce() {
    // Called on the window thread itself, a setter must take effect before it returns, with no
    // event loop pass in between.
    OutTextEdit log;
    log.setDisplay({"now"});
    QCOMPARE(log.toPlainText(), QString("now"));
    MCheckBox box;
    box.setCheck(true);
    QVERIFY(box.isChecked());
}

QTEST_MAIN(CrossThreadTest)
#include "cross_thread_test.moc"
