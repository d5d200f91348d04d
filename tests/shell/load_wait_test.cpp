// The loading-wait dialog: its minimum time, errors in the function and in
// the callback, Esc, texts from a worker, and where a dot is drawn.
#include "shell/load_wait.h"
#include "shell_test_support.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <stdexcept>
#include <thread>

class LoadWaitTest : public QObject {
    Q_OBJECT

private slots:
    // Each test runs in a fresh temporary current directory, dropped again in cleanup.
    void init() { here_ = std::make_unique<TempCurrentDir>(); }
    void cleanup() { here_.reset(); }

    void minimumTimeKept_data();
    void minimumTimeKept();
    void throwingFunctionDeliversFalse();
    void throwingCallbackStillCloses();
    void withoutFunctionNothingShows();
    void escapeDoesNotClose();
    void textFromWorkerReachesLabel();
    void dotGeometry_data();
    void dotGeometry();

private:
    std::unique_ptr<TempCurrentDir> here_;
};

void LoadWaitTest::minimumTimeKept_data() {
    QTest::addColumn<bool>("given");
    QTest::addColumn<double>("wait");
    QTest::addColumn<int>("minimumMs");
    // With no wait given the dialog stays at least 300 ms; a wait of 0.45 s raises that to 450 ms.
    QTest::newRow("default 0.3 s") << false << 0.0 << 300;
    QTest::newRow("fraction given") << true << 0.45 << 450;
}

void LoadWaitTest::minimumTimeKept() {
    QFETCH(bool, given);
    QFETCH(double, wait);
    QFETCH(int, minimumMs);
    std::atomic<bool> ranOnWorker{false};
    // The thread running the test is the window thread; the function must run elsewhere and the
    // callback here.
    QThread *window = QThread::currentThread();
    int calls = 0;
    bool result = false;
    qint64 elapsed = -1;
    QElapsedTimer clock;

    LoadWaitOptions options;
    options.txt = "Loading";
    options.fun = [&] {
        ranOnWorker = QThread::currentThread() != window;
        return true;
    };
    options.call = [&](bool ok) {
        elapsed = clock.elapsed();
        result = ok;
        ++calls;
        QCOMPARE(QThread::currentThread(), window);
    };
    if (given) {
        options.wait = wait;
    }
    // The dialog deletes itself after the callback, so a QPointer is used to watch it become null.
    QPointer<LoadWaitDlg> dlg = new LoadWaitDlg(nullptr, options);
    clock.start();
    dlg->show();
    QVERIFY(dlg->isVisible());
    QCOMPARE(dlg->windowModality(), Qt::ApplicationModal);
    QCOMPARE(dlg->label()->text(), QString("Loading"));
    QTRY_COMPARE_WITH_TIMEOUT(calls, 1, 5000);
    QVERIFY(result);
    QVERIFY(ranOnWorker);
    // The function returns at once, so any time measured from show to callback comes from the
    // dialog holding its minimum.
    QVERIFY2(elapsed >= minimumMs, qPrintable(QString::number(elapsed)));
    QTRY_VERIFY(dlg.isNull());
}

void LoadWaitTest::throwingFunctionDeliversFalse() {
    int calls = 0;
    bool result = true;
    LoadWaitOptions options;
    // An exception from the worker's function reaches the callback as false rather than escaping.
    options.fun = []() -> bool { throw std::runtime_error("schema unreadable"); };
    options.call = [&](bool ok) {
        result = ok;
        ++calls;
    };
    options.wait = 0.0;
    QPointer<LoadWaitDlg> dlg = new LoadWaitDlg(nullptr, options);
    dlg->show();
    QTRY_COMPARE_WITH_TIMEOUT(calls, 1, 5000);
    QVERIFY(!result);
    QTRY_VERIFY(dlg.isNull());
}

void LoadWaitTest::throwingCallbackStillCloses() {
    int calls = 0;
    LoadWaitOptions options;
    options.fun = [] { return true; };
    options.call = [&](bool) {
        ++calls;
        throw std::runtime_error("page failed to build");
    };
    options.wait = 0.0;
    QPointer<LoadWaitDlg> dlg = new LoadWaitDlg(nullptr, options);
    dlg->show();
    QTRY_COMPARE_WITH_TIMEOUT(calls, 1, 5000);
    // A callback that throws must still let the dialog hide and then delete itself.
    QTRY_VERIFY(dlg.isNull() || !dlg->isVisible());
    QTRY_VERIFY(dlg.isNull());
}

void LoadWaitTest::withoutFunctionNothingShows() {
    int calls = 0;
    LoadWaitOptions options;
    options.txt = "Loading";
    options.call = [&](bool) { ++calls; };
    // Without a function, show leaves the dialog hidden. Waiting 400 ms, past the 300 ms default,
    // shows the callback is never called either.
    LoadWaitDlg dlg(nullptr, options);
    dlg.show();
    QVERIFY(!dlg.isVisible());
    QTest::qWait(400);
    QCOMPARE(calls, 0);
}

void LoadWaitTest::escapeDoesNotClose() {
    std::atomic<bool> release{false};
    int calls = 0;
    LoadWaitOptions options;
    // The function spins until released, so the dialog is still open while Esc is pressed.
    options.fun = [&] {
        while (!release) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    };
    options.call = [&](bool) { ++calls; };
    QPointer<LoadWaitDlg> dlg = new LoadWaitDlg(nullptr, options);
    dlg->show();
    QTest::keyClick(dlg, Qt::Key_Escape);
    QTest::qWait(50);
    QVERIFY(!dlg.isNull() && dlg->isVisible());
    QCOMPARE(calls, 0);
    // Only after release may the callback run, proving Esc neither closed the dialog nor cut the
    // work short.
    release = true;
    QTRY_COMPARE_WITH_TIMEOUT(calls, 1, 5000);
}

void LoadWaitTest::textFromWorkerReachesLabel() {
    std::atomic<bool> release{false};
    LoadWaitOptions options;
    options.txt = "Loading";
    options.color = QColor(200, 0, 0);
    // The dialog is built before the function because the function calls setText on it from the
    // worker; show(options) hands the dialog the options again, now with the function set.
    QPointer<LoadWaitDlg> dlg = new LoadWaitDlg(nullptr, options);
    options.fun = [&] {
        dlg->setText("Reading settings");
        while (!release) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    };
    dlg->show(options);
    // The colour option becomes the label's style sheet, written as rgb(r,g,b).
    QCOMPARE(dlg->label()->styleSheet(), QString("color:rgb(200,0,0)"));
    QTRY_COMPARE(dlg->label()->text(), QString("Reading settings"));
    release = true;
    QTRY_VERIFY(dlg.isNull());
}

void LoadWaitTest::dotGeometry_data() {
    QTest::addColumn<qreal>("x");
    QTest::addColumn<int>("radius");
    QTest::addColumn<QSize>("strip");
    QTest::addColumn<QRectF>("expected");
    // r = R/200 * height, held between R and 2R; left = x% of width - 2r;
    // top = (height - r) / 2.
    QTest::newRow("200x30 strip, R 4, x 50")
        << qreal(50) << 4 << QSize(200, 30) << QRectF(92, 13, 8, 8);
    // Here r = 4/200·400 = 8, which is exactly 2R; left = 25% of 200 − 16 = 34; top = (400 − 8)/2
    // = 196; the rect is 2r = 16 square.
    QTest::newRow("tall strip holds r at 2R")
        << qreal(25) << 4 << QSize(200, 400) << QRectF(34, 196, 16, 16);
    // Here r = 5/200·280 = 7, inside [5, 10]; left = 100 − 14 = 86; top = (280 − 7)/2 = 136.5; the
    // rect is 14 square.
    QTest::newRow("between R and 2R")
        << qreal(100) << 5 << QSize(100, 280) << QRectF(86, 136.5, 14, 14);
}

void LoadWaitTest::dotGeometry() {
    QFETCH(qreal, x);
    QFETCH(int, radius);
    QFETCH(QSize, strip);
    QFETCH(QRectF, expected);
    QCOMPARE(MetroCircleProgress::dotRect(x, radius, strip), expected);
}

QTEST_MAIN(LoadWaitTest)
#include "load_wait_test.moc"
