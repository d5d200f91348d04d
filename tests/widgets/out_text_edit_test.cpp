// The log view: line markup, time suffixes, the line limit and the log files of
// each logging period.
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QtTest>

#include <memory>

#include "out_text_edit.h"

namespace {

// A hand-set wall clock: 2023-01-06 15:39:12 local time, moved by the tests.
struct FakeClock {
    // The clock holds seconds as a double, so tests can move it by fractions such as 0.35 s. Every
    // expected file name and time string below is built from this starting second.
    double seconds = QDateTime(QDate(2023, 1, 6), QTime(15, 39, 12)).toMSecsSinceEpoch() / 1000.0;
};

// Returns "<missing>" instead of an empty string when the file can't be opened, so a failure
// message tells a missing log apart from an empty one.
QString readFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QStringLiteral("<missing>");
    }
    return QString::fromUtf8(file.readAll());
}

QString lines(int from, int to) {
    QStringList out;
    for (int i = from; i <= to; ++i) {
        out << QString("line %1").arg(i);
    }
    return out.join('\n');
}

}  // namespace

// Registers DisplayOptions as a metatype so it can be a column in the data-driven lineMarkup rows.
Q_DECLARE_METATYPE(OutTextEdit::DisplayOptions)

class OutTextEditTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void lineMarkup_data();
    void lineMarkup();
    void runsAreDrawnInTheirColours();
    void secondsFormat_data();
    void secondsFormat();
    void timeSuffixAndResets();
    void lineLimitEmptiesViewIntoFile();
    void multiLineEntriesCount();
    void emptyLineOnlyClears();
    void periodsWriteTheirOwnFiles();
    void restartsInOneSecondShareAFile();
    void aCutLastLineStaysALineOfItsOwn();
    void uncreatableDirectoryKeepsOutputOff();
    void takesPlaceholderPlace();
    void batchOfLinesMatchesLinesOneByOne();

private:
    // Held by pointer so init can put a fresh temporary folder in its place for each test; the
    // previous folder is removed when the old object is destroyed.
    std::unique_ptr<QTemporaryDir> m_tmp;
    QDir m_dir;
    FakeClock m_clock;
};

// Runs before every test function, so each one starts with an empty folder and with the clock back
// at its starting second.
void OutTextEditTest::init() {
    m_tmp = std::make_unique<QTemporaryDir>();  // every test starts with an empty folder
    QVERIFY(m_tmp->isValid());
    m_dir = QDir(m_tmp->path());
    m_clock = FakeClock();
}

// Each row pairs texts and options with the exact HTML buildLine must return. An empty text takes
// no colour, so "a" gets the first colour. tab_n 1 gives the ">>> " head and tab_n 3 gives "==>>>
// ", both bold in #0000ff even when no colours are set. Missing colour, bold or size entries fall
// back to black, not bold, size 3, and an invalid QColor is written as black.
void OutTextEditTest::lineMarkup_data() {
    using Options = OutTextEdit::DisplayOptions;
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<Options>("options");
    QTest::addColumn<QString>("markup");

    Options head;
    head.tab_n = 1;
    head.colors = {QColor(200, 0, 0), QColor(0, 0, 255)};
    QTest::newRow("empty text takes no colour slot")
        << QStringList{"", "a"} << head
        << "<b><font color=#0000ff>>>> </font></b><font color=#c80000 size=3>a</font>";
    Options deep;
    deep.tab_n = 3;
    QTest::newRow("deeper head") << QStringList{"x"} << deep
                                 << "<b><font color=#0000ff>==>>> </font></b>"
                                    "<font color=#000000 size=3>x</font>";
    Options partial;
    partial.colors = {QColor(0, 200, 0)};
    partial.bolds = {true};
    partial.sizes = {4};
    QTest::newRow("short lists fall back to defaults")
        << QStringList{"ok", "rest"} << partial
        << "<b><font color=#00c800 size=4>ok</font></b><font color=#000000 size=3>rest</font>";
    Options invalid;
    invalid.colors = {QColor()};
    QTest::newRow("invalid colour is black")
        << QStringList{"t"} << invalid << "<font color=#000000 size=3>t</font>";
    QTest::newRow("no options") << QStringList{"plain"} << Options()
                                << "<font color=#000000 size=3>plain</font>";
}

// The markup is compared as a whole string, so any change to attribute order or spacing in
// buildLine breaks these rows.
void OutTextEditTest::lineMarkup() {
    QFETCH(QStringList, texts);
    QFETCH(OutTextEdit::DisplayOptions, options);
    OutTextEdit view;
    QTEST(view.buildLine(texts, options), "markup");
}

// Checks that the markup reaches the document as real formatting. In the plain text ">>> ab", a is
// at 4 and b is at 5. A cursor reports the format of the character before it, so position 5 reads
// a's red, 6 reads b's blue, and 2 lies inside the bold head.
void OutTextEditTest::runsAreDrawnInTheirColours() {
    OutTextEdit view;
    OutTextEdit::DisplayOptions options;
    options.tab_n = 1;
    options.colors = {QColor(200, 0, 0), QColor(0, 0, 255)};
    view.setDisplay({"", "a", "b"}, options);
    QCOMPARE(view.toPlainText(), QString(">>> ab"));
    QTextCursor cursor(view.document());
    cursor.setPosition(5);  // just after the a
    QCOMPARE(cursor.charFormat().foreground().color(), QColor(200, 0, 0));
    cursor.setPosition(6);
    QCOMPARE(cursor.charFormat().foreground().color(), QColor(0, 0, 255));
    cursor.setPosition(2);
    QVERIFY(cursor.charFormat().fontWeight() > QFont::Normal);
    // The expected #ff0080 matches keeping the low eight bits of each argument: 511 gives ff, 0
    // gives 00 and 384 gives 80.
    view.setHeadColor(511, 0, 384);
    QVERIFY(view.buildLine({}, options).startsWith("<b><font color=#ff0080>"));
}

// formatSeconds is expected to round to three decimals and then drop trailing zeros and a bare
// point. So 0.35049 rounds to 0.350 and prints as 0.35, and 2.0 prints as 2, while the zero in 10
// stays because it is not a decimal.
void OutTextEditTest::secondsFormat_data() {
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("two decimals") << 0.12 << "0.12s";
    QTest::newRow("whole") << 2.0 << "2s";
    QTest::newRow("rounded to three") << 0.35049 << "0.35s";
    QTest::newRow("one decimal") << 12.5 << "12.5s";
    QTest::newRow("three decimals") << 1.234 << "1.234s";
    QTest::newRow("zero") << 0.0 << "0s";
    QTest::newRow("ten") << 10.0 << "10s";
}

void OutTextEditTest::secondsFormat() {
    QFETCH(double, seconds);
    QTEST(OutTextEdit::formatSeconds(seconds), "text");
}

void OutTextEditTest::timeSuffixAndResets() {
    OutTextEdit view;
    // The closure reads m_clock through this, so each later += on the test's clock is seen by the
    // view.
    view.setClock([this] { return m_clock.seconds; });
    // This first call restarts both times. The second call, with false first, restarts only the
    // used time, as the expected pair below shows.
    view.resetTime(true, true);
    m_clock.seconds += 12.15;
    view.resetTime(false, true);  // the used time starts here
    m_clock.seconds += 0.35;
    OutTextEdit::DisplayOptions options;
    options.end = OutTextEdit::kUsedTime | OutTextEdit::kTotalTime;
    // The expected suffix is (0.35s, 12.5s): 0.35 s since the used-time reset, and 12.15 + 0.35 =
    // 12.5 s since the total reset. It is written in grey #646464 after a space.
    QCOMPARE(view.buildLine({"done"}, options),
             QString("<font color=#000000 size=3>done</font> "
                     "<font color=#646464> (0.35s, 12.5s)</font>"));
    // kRestartUsed alone adds no suffix but restarts the used time here, which is why the next
    // used time is 2s rather than 2.35s.
    options.end = OutTextEdit::kRestartUsed;
    QCOMPARE(view.buildLine({"step"}, options), QString("<font color=#000000 size=3>step</font>"));
    m_clock.seconds += 2;
    options.end = OutTextEdit::kUsedTime | OutTextEdit::kRestartTotal;
    // kRestartTotal also restarts the total at this moment, so one second later kTotalTime shows
    // 1s rather than 15.5s.
    QVERIFY(view.buildLine({"x"}, options).endsWith("<font color=#646464> (2s)</font>"));
    m_clock.seconds += 1;
    options.end = OutTextEdit::kTotalTime;
    QVERIFY(view.buildLine({"x"}, options).endsWith("<font color=#646464> (1s)</font>"));
}

void OutTextEditTest::lineLimitEmptiesViewIntoFile() {
    OutTextEdit view;
    view.setClock([this] { return m_clock.seconds; });
    // Returns true once the logs folder is usable. restartView then opens a period whose file name
    // is the prefix, an underscore, the local time string and .txt.
    QVERIFY(view.setOutputConfig(true, m_dir.absoluteFilePath("logs"), "usb_tr_log"));
    view.restartView();
    QCOMPARE(view.getLocalTimeStr(), QString("2023_01_06_153912"));
    const QString file = view.getOutputFilePath();
    QCOMPARE(
        file,
        QDir(m_dir.absoluteFilePath("logs")).absoluteFilePath("usb_tr_log_2023_01_06_153912.txt"));
    // With the default limit the first 100 lines stay in view. The 101st line empties the view and
    // is shown alone, while the file keeps all 101 lines, each ended by a newline.
    for (int i = 1; i <= 100; ++i) {
        view.setDisplay({QString("line %1").arg(i)});
    }
    QCOMPARE(view.lineCount(), 100);
    QCOMPARE(view.toPlainText(), lines(1, 100));
    // Each line is in the file as soon as it is shown: a killed program loses
    // at most the line it was writing.
    QCOMPARE(readFile(file), lines(1, 100) + '\n');
    view.setDisplay({"line 101"});
    QCOMPARE(view.toPlainText(), QString("line 101"));
    QCOMPARE(view.lineCount(), 1);
    QCOMPARE(readFile(file), lines(1, 101) + '\n');

    // An update longer than the limit is still shown whole.
    view.setSuportViewMaxLine(3);
    view.setUpdatedView("a\nb\nc\nd");
    QCOMPARE(view.toPlainText().count('\n'), 3);
    QCOMPARE(view.lineCount(), 4);
    QCOMPARE(readFile(file), lines(1, 101) + "\na\nb\nc\nd\n");
}

// With a limit of 4, "<br>" counts as a line break just like "\n", so the first update counts 3
// and "four" brings it to 4. "five\nsix" would make 6, so the view empties and counts 2.
void OutTextEditTest::multiLineEntriesCount() {
    OutTextEdit view;
    view.setSuportViewMaxLine(4);
    view.setUpdatedView("one<br>two<br>three");
    QCOMPARE(view.lineCount(), 3);
    view.setUpdatedView("four");
    QCOMPARE(view.lineCount(), 4);
    view.setUpdatedView("five\nsix");
    QCOMPARE(view.lineCount(), 2);
    QVERIFY(!view.toPlainText().contains("four"));
    // resetLineCount sets the count to zero; only the count is checked here, not the text.
    view.resetLineCount();
    QCOMPARE(view.lineCount(), 0);
}

// Neither an empty text list nor a list of empty texts adds a line or changes the count. Only the
// clear option with no texts empties the view and sets the count to 0.
void OutTextEditTest::emptyLineOnlyClears() {
    OutTextEdit view;
    view.setDisplay({"kept"});
    view.setDisplay({});
    view.setDisplay({"", ""});
    QCOMPARE(view.toPlainText(), QString("kept"));
    QCOMPARE(view.lineCount(), 1);
    OutTextEdit::DisplayOptions clear;
    clear.clear = true;
    view.setDisplay({}, clear);
    QCOMPARE(view.toPlainText(), QString());
    QCOMPARE(view.lineCount(), 0);
}

void OutTextEditTest::periodsWriteTheirOwnFiles() {
    OutTextEdit view;
    view.setClock([this] { return m_clock.seconds; });
    QVERIFY(view.setOutputConfig(true, m_dir.absoluteFilePath("a/b/c")));
    QVERIFY(QDir(m_dir.absoluteFilePath("a/b/c")).exists());
    view.setDisplay({"before any period"});
    view.restartView();  // the text shown before the period opens its file
    const QString first = view.getOutputFilePath();
    QVERIFY(first.endsWith("/log_2023_01_06_153912.txt"));
    // The file that restartView opens starts with the text the view already showed, one line per
    // newline. With no prefix given, the name starts with log_.
    QCOMPARE(readFile(first), QString("before any period\n"));
    view.setDisplay({"one"});
    OutTextEdit::DisplayOptions clear;
    clear.clear = true;
    view.setDisplay({"two"}, clear);
    // The clear option empties the view, yet "one" and "two" are both already in the file; endView
    // then writes nothing more.
    QCOMPARE(readFile(first), QString("before any period\none\ntwo\n"));
    view.endView();
    QCOMPARE(readFile(first), QString("before any period\none\ntwo\n"));
    // This line is shown after the period ended, so it reaches no file until the next restartView
    // writes the view's text into the new file. Five seconds later the second differs, so the file
    // name differs too.
    view.setDisplay({"after end"});
    m_clock.seconds += 5;
    view.restartView();
    const QString second = view.getOutputFilePath();
    QVERIFY(second.endsWith("/log_2023_01_06_153917.txt"));
    // The text still shown opens the new file, and the closed file is left alone.
    QCOMPARE(readFile(second), QString("two\nafter end\n"));
    QCOMPARE(readFile(first), QString("before any period\none\ntwo\n"));
    QCOMPARE(view.toPlainText(), QString());

    // Switching output off keeps the open file; the next period opens none.
    QVERIFY(view.setOutputConfig(false, QString()));
    view.setDisplay({"still logged"});
    view.endView();
    QCOMPARE(readFile(second), QString("two\nafter end\nstill logged\n"));
    m_clock.seconds += 5;
    // Five more seconds give a new name again, but with output off restartView opens no file. So
    // the folder still holds only the two earlier files.
    view.restartView();
    view.setDisplay({"not logged"});
    view.endView();
    QCOMPARE(QDir(m_dir.absoluteFilePath("a/b/c")).entryList(QDir::Files).size(), 2);
}

// Restarts 0.4 s apart fall in the same second, so they get the same file name. The second
// restartView appends to that file and writes "first" again, because the view still shows it.
void OutTextEditTest::restartsInOneSecondShareAFile() {
    OutTextEdit view;
    view.setClock([this] { return m_clock.seconds; });
    QVERIFY(view.setOutputConfig(true, m_dir.path(), "usb_tr_log"));
    view.restartView();
    view.setDisplay({"first"});
    view.endView();
    m_clock.seconds += 0.4;
    view.restartView();
    view.setDisplay({"second"});
    view.endView();
    QCOMPARE(QDir(m_dir.path()).entryList({"usb_tr_log_*"}, QDir::Files).size(), 1);
    QCOMPARE(readFile(view.getOutputFilePath()), QString("first\nfirst\nsecond\n"));
}

// A writer killed in the middle of a flush left the shared file ending in a
// cut line: the next flush starts on a new line instead of finishing it.
void OutTextEditTest::aCutLastLineStaysALineOfItsOwn() {
    OutTextEdit view;
    view.setClock([this] { return m_clock.seconds; });
    QVERIFY(view.setOutputConfig(true, m_dir.path()));
    view.restartView();
    // The test overwrites the period's file so that it ends mid-line with no newline, as a killed
    // writer would leave it.
    QFile cut(view.getOutputFilePath());
    QVERIFY(cut.open(QIODevice::WriteOnly));
    cut.write("whole\ncut li");
    cut.close();
    view.setDisplay({"next"});
    OutTextEdit::DisplayOptions clear;
    clear.clear = true;
    view.setDisplay({"after"}, clear);  // two flushes: only the first starts a new line
    view.endView();
    QCOMPARE(readFile(view.getOutputFilePath()), QString("whole\ncut li\nnext\nafter\n"));
}

// A plain file where a folder is needed makes folder creation fail, so setOutputConfig returns
// false; an empty folder path is refused as well.
void OutTextEditTest::uncreatableDirectoryKeepsOutputOff() {
    QFile blocker(m_dir.absoluteFilePath("plain_file"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    OutTextEdit view;
    QVERIFY(!view.setOutputConfig(true, m_dir.absoluteFilePath("plain_file/logs")));
    QVERIFY(!view.setOutputConfig(true, QString()));
    view.restartView();
    // With no working configuration, restartView opens no period. The time string stays empty and
    // the folder holds only the blocker file.
    QVERIFY(view.getLocalTimeStr().isEmpty());
    view.setDisplay({"x"});
    view.endView();
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot).size(), 1);

    // A working configuration is kept when a later one fails.
    QVERIFY(view.setOutputConfig(true, m_dir.absoluteFilePath("good")));
    QVERIFY(!view.setOutputConfig(true, m_dir.absoluteFilePath("plain_file/other")));
    // getOutputFileDir returns the absolute path of the last configuration that succeeded.
    QCOMPARE(view.getOutputFileDir(), QDir(m_dir.absoluteFilePath("good")).absolutePath());
}

// The replacement is built from the placeholder and the grid. It must take the placeholder's cell
// and span (row 1, column 0, one row, two columns), and copy its object name, context menu policy
// and minimum size. It must also be read-only and leave the placeholder with no parent.
void OutTextEditTest::takesPlaceholderPlace() {
    QWidget window;
    auto *grid = new QGridLayout(&window);
    auto *placeholder = new QTextEdit(&window);
    placeholder->setObjectName("textEdit_log");
    placeholder->setContextMenuPolicy(Qt::NoContextMenu);
    placeholder->setMinimumSize(200, 100);
    grid->addWidget(new QWidget(&window), 0, 0);
    grid->addWidget(placeholder, 1, 0, 1, 2);
    auto *view = new OutTextEdit(&window, placeholder, grid);
    int row = -1, column = -1, rowSpan = 0, columnSpan = 0;
    grid->getItemPosition(grid->indexOf(view), &row, &column, &rowSpan, &columnSpan);
    QCOMPARE(QList<int>({row, column, rowSpan, columnSpan}), QList<int>({1, 0, 1, 2}));
    QVERIFY(view->isReadOnly());
    QCOMPARE(view->objectName(), QString("textEdit_log"));
    QCOMPARE(view->contextMenuPolicy(), Qt::NoContextMenu);
    QCOMPARE(view->minimumSize(), QSize(200, 100));
    QCOMPARE(placeholder->parent(), nullptr);
}

// A batch (a fast stream's reports) must leave the view, its markup and the log
// file exactly as the same lines shown one by one would, across several
// emptyings of the view and with coloured, bold and plain lines mixed.
void OutTextEditTest::batchOfLinesMatchesLinesOneByOne() {
    OutTextEdit::DisplayOptions header;
    header.colors = {QColor(0, 0, 255), QColor(255, 0, 0)};
    header.bolds = {true, false};
    OutTextEdit::DisplayOptions plain;
    std::vector<OutTextEdit::Line> batch;
    // 57 pairs give 114 lines. The plain line prints i as two-digit hex, so the last one, i = 56,
    // reads 38 00 00 00. Each Line points at options that outlive the batch.
    for (int i = 0; i < 57; ++i) {
        batch.push_back({{QString("[%1] ").arg(i), "# rev"}, &header});
        batch.push_back({{QString("%1 00 00 00").arg(i, 2, 16, QChar('0'))}, &plain});
    }
    auto run = [&](const QString &folder, bool batched) {
        auto view = std::make_unique<OutTextEdit>();
        view->setClock([this] { return m_clock.seconds; });
        // With the line shown before it, the split at 33 leaves the first half at 34 lines, under
        // the limit of 40. Every emptying of the view therefore happens inside the second half.
        view->setSuportViewMaxLine(40);
        if (!view->setOutputConfig(true, m_dir.absoluteFilePath(folder), "usb_tr_log")) {
            // A failed configuration returns a one-entry list, so the size check on the one-by-one
            // run fails instead of reading parts that don't exist.
            return QStringList{"<no output>"};
        }
        view->restartView();
        view->setDisplay({"before the batch"});
        if (batched) {
            // Split where a receive thread might: the halves need not align with
            // the view's limit.
            view->appendLines({batch.begin(), batch.begin() + 33});
            view->appendLines({batch.begin() + 33, batch.end()});
        } else {
            for (const auto &line : batch) {
                view->setDisplay(line.texts, *line.options);
            }
        }
        // Markup, text and count are taken while the period is open. The file is read only after
        // endView, so it holds everything written.
        const QString html = view->toHtml();
        const QString text = view->toPlainText();
        const QString count = QString::number(view->lineCount());
        view->endView();
        return QStringList{html, text, count, readFile(view->getOutputFilePath())};
    };
    const QStringList single = run("single", false);
    const QStringList batched = run("batched", true);
    QCOMPARE(single.size(), 4);
    QVERIFY(single[1].endsWith("[56] # rev\n38 00 00 00"));
    QVERIFY(single[3].startsWith("before the batch\n[0] # rev\n"));
    // For each part, at becomes the first index where the two runs differ. The failure message
    // shows 60 characters of each run, starting 20 before that index.
    for (int i = 0; i < single.size(); ++i) {
        int at = 0;
        while (at < single[i].size() && at < batched[i].size() && single[i][at] == batched[i][at]) {
            ++at;
        }
        QVERIFY2(batched[i] == single[i],
                 qPrintable(QString("part %1 differs at %2: one by one \"%3\", batched \"%4\"")
                                .arg(i)
                                .arg(at)
                                .arg(single[i].mid(at - 20, 60), batched[i].mid(at - 20, 60))));
    }
}

QTEST_MAIN(OutTextEditTest)
#include "out_text_edit_test.moc"
