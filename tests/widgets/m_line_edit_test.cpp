// The validating line edit driven through typed keys, pastes and focus changes.
#include <QApplication>
#include <QClipboard>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QtTest>

#include <memory>
#include <vector>

#include "m_line_edit.h"

namespace {

// Puts one MyQLineEdit in a window with a layout and collects the reports of its live, finished
// and text callbacks.
struct Form {
    QWidget window;
    MyQLineEdit *edit = nullptr;
    std::vector<long long> changed;
    std::vector<long long> finished;
    std::vector<QString> texts;

    Form() {
        auto *layout = new QHBoxLayout(&window);
        edit = new MyQLineEdit(&window);
        layout->addWidget(edit);
    }
    // Mode 1 is decimal and mode 2 hex; the finished callback is attached only when asked for,
    // otherwise an empty NumberCallback is passed.
    void numbers(int mode, long long min, long long max, bool withFinished = false) {
        MyQLineEdit::NumberCallback finish;
        if (withFinished) {
            finish = [this](long long v) { finished.push_back(v); };
        }
        QVERIFY(edit->setEditMode(
            mode, min, max, [this](long long v) { changed.push_back(v); }, finish));
    }
    // Mode 0 is text, with min and max as length limits.
    void text(int min, int max) {
        QVERIFY(edit->setEditMode(0, min, max, [this](const QString &t) { texts.push_back(t); }));
    }
    // Focus changes are delivered directly: window activation on the offscreen
    // platform is not something a test should wait for.
    void showFocused() {
        QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
        QApplication::sendEvent(edit, &in);
    }
    void leave() {
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(edit, &out);
    }
};

using Numbers = std::vector<long long>;

}  // namespace

Q_DECLARE_METATYPE(Numbers)

class LineEditTest : public QObject {
    Q_OBJECT

private slots:
    void liveNumberCheck_data();
    void liveNumberCheck();
    void cursorStaysWhereTheUserTypes();
    void cursorGoesToEndWhenFrontIsCut();
    void textModeCutsPasteToMaximum();
    void finishCheck_data();
    void finishCheck();
    void finishedCallbackReportsOnReturnAndFocusLoss();
    void emptiedTextFieldRestoresValueWithoutReport();
    void settersShowWithoutCallingBack();
    void setEditModeRejectsBadRanges();
    void takesDesignerPlaceInGrid();
};

void LineEditTest::liveNumberCheck_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<long long>("min");
    QTest::addColumn<long long>("max");
    QTest::addColumn<long long>("preset");  // -1: field starts empty
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("text");
    QTest::addColumn<long long>("value");
    QTest::addColumn<Numbers>("changed");

    // FFFF followed by 0 would make 0xFFFF0, above 65535, so the 0 is removed and nothing is
    // reported.
    QTest::newRow("hex over range cut back") << 2 << 0LL << 65535LL << 65535LL << "0"
                                             << "FFFF" << 65535LL << Numbers{};
    // A non-hex key into an empty field leaves the field empty and the number at 0.
    QTest::newRow("hex g into empty") << 2 << 0LL << 65535LL << -1LL << "g"
                                      << "" << 0LL << Numbers{};
    QTest::newRow("hex g after 1") << 2 << 0LL << 65535LL << -1LL << "1g"
                                   << "1" << 1LL << Numbers{1};
    // Lower-case digits are kept; each accepted key reports the value so far, 5 then 0x5a.
    QTest::newRow("hex lower case kept") << 2 << 0LL << 65535LL << -1LL << "5a"
                                         << "5a" << 0x5aLL << Numbers{5, 0x5a};
    // 1 is below 16: the text is kept as unfinished input, getNumber gives the minimum, and
    // nothing is reported.
    QTest::newRow("hex below min is unfinished") << 2 << 16LL << 255LL << -1LL << "1"
                                                 << "1" << 16LL << Numbers{};
    // A lone minus is kept and reports 0.
    QTest::newRow("dec lone minus") << 1 << -45LL << 7LL << -1LL << "-"
                                    << "-" << 0LL << Numbers{0};
    QTest::newRow("dec minus five") << 1 << -45LL << 7LL << -1LL << "-5"
                                    << "-5" << -5LL << Numbers{0, -5};
    // 8 is above 7, so the key is refused; the field stays empty and the number is the minimum,
    // -45.
    QTest::newRow("dec 8 over max") << 1 << -45LL << 7LL << -1LL << "8"
                                    << "" << -45LL << Numbers{};
    // -46 is below -45, so the 6 is refused and -4 remains, after 0 was reported for the minus.
    QTest::newRow("dec -46 under negative min") << 1 << -45LL << 7LL << -1LL << "-46"
                                                << "-4" << -4LL << Numbers{0, -4};
    // Leading zeros are removed as typed; only the 7 is reported.
    QTest::newRow("dec leading zeros") << 1 << 0LL << 255LL << -1LL << "007"
                                       << "7" << 7LL << Numbers{7};
    QTest::newRow("dec letters refused") << 1 << 0LL << 255LL << -1LL << "1x2"
                                         << "12" << 12LL << Numbers{1, 12};
    QTest::newRow("dec below positive min is unfinished") << 1 << 10LL << 20LL << -1LL << "1"
                                                          << "1" << 10LL << Numbers{};
}

void LineEditTest::liveNumberCheck() {
    QFETCH(int, mode);
    QFETCH(long long, min);
    QFETCH(long long, max);
    QFETCH(long long, preset);
    QFETCH(QString, keys);
    Form form;
    form.numbers(mode, min, max);
    if (preset >= 0) {
        // The preset is shown without a report, and end(false) moves the cursor to the end without
        // selecting, so the keys are typed after it.
        form.edit->setHexValue(preset);
        form.edit->end(false);
    }
    QTest::keyClicks(form.edit, keys);
    QTEST(form.edit->text(), "text");
    QTEST(form.edit->getNumber(), "value");
    QTEST(form.changed, "changed");
    // In every row the cursor must end up after the last character.
    QCOMPARE(form.edit->cursorPosition(), form.edit->text().size());
}

void LineEditTest::cursorStaysWhereTheUserTypes() {
    Form form;
    form.numbers(2, 0, 255);
    QTest::keyClicks(form.edit, "12");
    form.edit->setCursorPosition(1);
    QTest::keyClicks(form.edit, "3");  // 132h is over the range: the 3 goes again
    QCOMPARE(form.edit->text(), QString("12"));
    QCOMPARE(form.edit->cursorPosition(), 1);
    QTest::keyClicks(form.edit, "0");  // 102h: still over, the 0 goes
    QCOMPARE(form.edit->text(), QString("12"));
    // Only the two accepted keys were reported: 1, then 0x12.
    QCOMPARE(form.changed, (Numbers{1, 0x12}));
}

void LineEditTest::cursorGoesToEndWhenFrontIsCut() {
    Form form;
    form.numbers(1, 0, 7);
    QTest::keyClicks(form.edit, "5");
    form.edit->setCursorPosition(0);
    QApplication::clipboard()->setText("99");
    form.edit->paste();  // 995, then 95, then 5: the front was cut to the cursor's start
    QCOMPARE(form.edit->text(), QString("5"));
    QCOMPARE(form.edit->cursorPosition(), 1);
    QCOMPARE(form.changed, (Numbers{5}));
}

void LineEditTest::textModeCutsPasteToMaximum() {
    Form form;
    form.text(1, 15);
    // Twenty characters pasted into a field of at most 15 are cut to the first 15, reported once.
    QApplication::clipboard()->setText("ABCDEFGHIJKLMNOPQRST");
    form.edit->paste();
    QCOMPARE(form.edit->text(), QString("ABCDEFGHIJKLMNO"));
    QCOMPARE(form.edit->cursorPosition(), 15);
    QCOMPARE(form.texts, (std::vector<QString>{"ABCDEFGHIJKLMNO"}));
}

void LineEditTest::finishCheck_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<long long>("min");
    QTest::addColumn<long long>("max");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<bool>("byReturn");
    QTest::addColumn<QString>("text");
    QTest::addColumn<long long>("value");
    QTest::addColumn<Numbers>("changed");

    // Leaving with a lone minus shows 0, with no report beyond the 0 made while typing.
    QTest::newRow("lone minus shows 0 on leaving")
        << 1 << -45LL << 7LL << "-" << false << "0" << 0LL << Numbers{0};
    // A value below the minimum is clamped to 10 when Return is pressed, without a live report.
    QTest::newRow("dec below min clamps on Return")
        << 1 << 10LL << 20LL << "1" << true << "10" << 10LL << Numbers{};
    QTest::newRow("dec below min clamps on leaving")
        << 1 << 10LL << 20LL << "1" << false << "10" << 10LL << Numbers{};
    // The clamped minimum, 16, is shown in hex as "10".
    QTest::newRow("hex below min clamps to min in hex")
        << 2 << 16LL << 255LL << "1" << true << "10" << 16LL << Numbers{};
    // Leaving an empty field shows the current number, here the minimum 3.
    QTest::newRow("dec empty shows the value")
        << 1 << 3LL << 9LL << "" << false << "3" << 3LL << Numbers{};
    // Valid hex text stays as typed, lower case included.
    QTest::newRow("hex valid text stays")
        << 2 << 0LL << 255LL << "fe" << true << "fe" << 0xfeLL << Numbers{0xf, 0xfe};
}

void LineEditTest::finishCheck() {
    QFETCH(int, mode);
    QFETCH(long long, min);
    QFETCH(long long, max);
    QFETCH(QString, keys);
    QFETCH(bool, byReturn);
    Form form;
    form.numbers(mode, min, max);
    // Delivered before typing, so the field has seen a focus gain before the Return or focus loss
    // that ends the edit.
    form.showFocused();
    QTest::keyClicks(form.edit, keys);
    if (byReturn) {
        QTest::keyClick(form.edit, Qt::Key_Return);
    } else {
        form.leave();
    }
    QTEST(form.edit->text(), "text");
    QTEST(form.edit->getNumber(), "value");
    QTEST(form.changed, "changed");
}

void LineEditTest::finishedCallbackReportsOnReturnAndFocusLoss() {
    Form form;
    form.numbers(1, 10, 200, true);
    form.showFocused();
    // The leading zeros are dropped, 4 is below the minimum and is not reported, and 42 is
    // reported live.
    QTest::keyClicks(form.edit, "0042");
    QCOMPARE(form.edit->text(), QString("42"));
    // The keypad Enter key also ends the edit and reports 42 to the finished callback.
    QTest::keyClick(form.edit, Qt::Key_Enter);
    QCOMPARE(form.finished, (Numbers{42}));
    form.edit->selectAll();
    QTest::keyClicks(form.edit, "5");  // below 10: kept while typing, clamped at the end
    form.leave();
    QCOMPARE(form.edit->text(), QString("10"));
    // The clamped 10 is reported as finished but never as a live change.
    QCOMPARE(form.finished, (Numbers{42, 10}));
    QCOMPARE(form.changed, (Numbers{42}));
}

void LineEditTest::emptiedTextFieldRestoresValueWithoutReport() {
    Form form;
    form.text(1, 15);
    // The value the field goes back to when left empty.
    form.edit->setString("1k Mouse");
    form.showFocused();
    form.edit->selectAll();
    QTest::keyClick(form.edit, Qt::Key_Delete);
    QCOMPARE(form.edit->text(), QString());
    // Leaving the field empty restores the last set text and reports nothing.
    form.leave();
    QCOMPARE(form.edit->text(), QString("1k Mouse"));
    QCOMPARE(form.edit->getString(), QString("1k Mouse"));
    QVERIFY(form.texts.empty());

    // A set value shorter than the minimum is filled up with blanks and reported.
    form.text(4, 6);
    form.edit->setString("ab");
    form.leave();
    // "ab" is padded with two blanks to the minimum length of 4.
    QCOMPARE(form.edit->text(), QString("ab  "));
    QCOMPARE(form.texts, (std::vector<QString>{"ab  "}));

    // A set text longer than the maximum is cut on leaving.
    form.edit->setString("abcdefgh");
    form.leave();
    QCOMPARE(form.edit->text(), QString("abcdef"));
    QCOMPARE(form.texts, (std::vector<QString>{"ab  ", "abcdef"}));
}

void LineEditTest::settersShowWithoutCallingBack() {
    Form form;
    form.numbers(2, 0, 65535);
    // 1389 is shown as four upper-case hex digits, "056D", and getNumber returns the same number.
    form.edit->setHexValue(1389, 4);
    QCOMPARE(form.edit->text(), QString("056D"));
    QCOMPARE(form.edit->getNumber(), 1389LL);
    // The decimal value is right-aligned in four places.
    form.edit->setDecValue(5, 4);
    QCOMPARE(form.edit->text(), QString("   5"));
    QCOMPARE(form.edit->getNumber(), 5LL);
    QVERIFY(form.changed.empty());
}

void LineEditTest::setEditModeRejectsBadRanges() {
    MyQLineEdit edit;
    auto none = [](long long) {};
    // Refused: a minimum above the maximum, a negative hex minimum, mode 3 for numbers, and text
    // mode with a minimum length of 0; the mode stays 0 after every refusal.
    QVERIFY(!edit.setEditMode(1, 5, 4, none));
    QVERIFY(!edit.setEditMode(2, -1, 4, none));
    QVERIFY(!edit.setEditMode(3, 0, 4, none));
    QVERIFY(!edit.setEditMode(0, 0, 4, [](const QString &) {}));
    QCOMPARE(edit.editMode(), 0);
    // After an accepted mode change the number starts at the minimum, -45.
    QVERIFY(edit.setEditMode(1, -45, 7, none));
    QCOMPARE(edit.getNumber(), -45LL);
    QCOMPARE(edit.font().family(), QString("Times New Roman"));
}

void LineEditTest::takesDesignerPlaceInGrid() {
    QWidget window;
    auto *grid = new QGridLayout(&window);
    grid->addWidget(new QLabel("vid"), 0, 0);
    auto *designer = new QLineEdit(&window);
    designer->setObjectName("lineEdit_vid");
    designer->setMaxLength(4);
    designer->setMinimumSize(70, 20);
    designer->setStyleSheet("color: red;");
    designer->setAlignment(Qt::AlignRight);
    QFont font("DejaVu Sans", 12);
    designer->setFont(font);
    grid->addWidget(designer, 1, 2);
    // Turns null once the placeholder is deleted, which the check at the end relies on.
    QPointer<QLineEdit> designerAlive(designer);
    std::unique_ptr<MyQLineEdit> keep;
    {
        // Built from the placeholder and its grid, the edit takes the placeholder's cell and
        // copies its name, length limit, size, style, alignment and font.
        auto *edit = new MyQLineEdit(&window, designer, grid);
        int row = -1, column = -1, rowSpan = 0, columnSpan = 0;
        grid->getItemPosition(grid->indexOf(edit), &row, &column, &rowSpan, &columnSpan);
        QCOMPARE(row, 1);
        QCOMPARE(column, 2);
        QCOMPARE(grid->indexOf(designer), -1);
        // The placeholder leaves the grid and its parent, so its lifetime is no longer tied to the
        // window.
        QCOMPARE(designer->parent(), nullptr);
        QCOMPARE(edit->objectName(), QString("lineEdit_vid"));
        QCOMPARE(edit->maxLength(), 4);
        QCOMPARE(edit->minimumSize(), QSize(70, 20));
        QCOMPARE(edit->styleSheet(), QString("color: red;"));
        QCOMPARE(edit->alignment(), Qt::AlignRight);
        QCOMPARE(edit->font().pointSize(), 12);
        // Deleting the edit must delete the placeholder with it, which the QPointer check below
        // sees.
        delete edit;
    }
    // The placeholder lives exactly as long as the widget that replaced it.
    QVERIFY(designerAlive.isNull());
}

QTEST_MAIN(LineEditTest)
#include "m_line_edit_test.moc"
