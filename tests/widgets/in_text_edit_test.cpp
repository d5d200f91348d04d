// The multi-value editor driven through typed keys, pastes and focus loss.
#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QtTest>

#include <vector>

#include "in_text_edit.h"

namespace {

using Values = std::vector<long long>;
using Floats = std::vector<double>;

// Puts one InTextEdit in a window with a layout and collects what its callbacks report, one vector
// for each kind of value list the modes hand back.
struct Form {
    QWidget window;
    InTextEdit *edit = nullptr;
    std::vector<Values> reports;
    std::vector<Floats> floatReports;
    std::vector<QString> textReports;

    Form() {
        auto *layout = new QHBoxLayout(&window);
        edit = new InTextEdit(&window);
        layout->addWidget(edit);
    }
    // Hex byte list: mode 2 with a range of 0 to 255 and, by default, at most 64 items, which the
    // full-list tests below rely on.
    void bytes(int maxCount = 64) {
        QVERIFY(edit->setMode(
            2, 0LL, 255LL, [this](const Values &v) { reports.push_back(v); }, maxCount));
    }
    // Decimal list: mode 1, with the range given by the row.
    void decimals(long long min, long long max) {
        QVERIFY(edit->setMode(1, min, max, [this](const Values &v) { reports.push_back(v); }));
    }
    QString text() const { return edit->toPlainText(); }
    int cursor() const { return edit->textCursor().position(); }
    // textCursor returns a copy, so the moved cursor has to be set back on the editor for the
    // change to take effect.
    void setCursor(int position) {
        QTextCursor c = edit->textCursor();
        c.setPosition(position);
        edit->setTextCursor(c);
    }
    // Shows `before` without a check, puts the cursor at `at` and types `keys`.
    void typeAt(const QString &before, int at, const QString &keys) {
        edit->setTextView(before);
        setCursor(at);
        QTest::keyClicks(edit, keys);
    }
    // Inserts the whole string at the cursor in one edit, which is what the rows marked as pasted
    // rely on, unlike keyClicks, which sends one key at a time.
    void paste(const QString &text) { edit->insertPlainText(text); }
    // Delivered directly: window activation on the offscreen platform is not
    // something a test should wait for.
    void loseFocus() {
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(edit, &out);
    }
};

// Hex texts of the first count bytes, e.g. bytesText(3) is "00 01 02"; with count up to 64 every
// item has two digits, the last being "3F".
QString bytesText(int count) {
    QStringList parts;
    for (int i = 0; i < count; ++i) {
        parts << QString("%1").arg(i, 2, 16, QLatin1Char('0')).toUpper();
    }
    return parts.join(' ');
}

// The values matching bytesText(count): 0 to count - 1.
Values bytesValues(int count) {
    Values values;
    for (int i = 0; i < count; ++i) {
        values.push_back(i);
    }
    return values;
}

}  // namespace

// Registers Values with the meta-type system so that it can serve as a QTest data column and be
// compared by QTEST.
Q_DECLARE_METATYPE(Values)

class InTextEditTest : public QObject {
    Q_OBJECT

private slots:
    void hexWorkedExamples_data();
    void hexWorkedExamples();
    void sixtyFifthItemIsDropped();
    void sixtyFourthByteFromTypedDigits();
    void strayDelimiterDoesNotPushLastByteOff();
    void middleItemLosesItsLastDigit();
    void minusSignAndItemsBelowMinimum();
    void focusLossShortensLeftover();
    void clearingReportsEmptyListOnce();
    void decimalList_data();
    void decimalList();
    void floatListCutsPrecisionAndShrinks();
    void textModeCutsAroundCursor();
    void textModeRestoresShortTextOnFocusLoss();
    void displayOperationsDoNotCallBack();
    void setModeChecks();
};

void InTextEditTest::hexWorkedExamples_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<bool>("pasted");
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("afterCursor");  // -1: not checked
    QTest::addColumn<Values>("values");

    // Typing "5" after "12 34" makes 0x345, above 255, so the item is split into 34 and 5 and the
    // cursor moves past the new blank, from 6 to 7.
    QTest::newRow("12 345") << "12 345" << 6 << false << "12 34 5" << 7 << Values{0x12, 0x34, 0x5};
    // 0x123 is above 0xFF, so the typed 3 starts a new item after an inserted blank.
    QTest::newRow("123") << "123" << 3 << false << "12 3" << 4 << Values{0x12, 0x3};
    // G is no hex digit, so the keystroke is removed and the text stays as it was.
    QTest::newRow("12 3G") << "12 3G" << 5 << false << "12 3" << 4 << Values{0x12, 0x3};
    // The second blank is dropped; cursor position is not checked for this row.
    QTest::newRow("two blanks") << "12  34" << 4 << false << "12 34" << -1 << Values{0x12, 0x34};
    QTest::newRow("leading blank") << " 12" << 1 << false << "12" << -1 << Values{0x12};
    // Typed as four digits, 0012 is expected as two items, 00 and 12, even though 0x0012 would fit
    // in a byte.
    QTest::newRow("0012") << "0012" << 4 << false << "00 12" << 5 << Values{0x0, 0x12};
    // Pasted as one string, the front 00FF stays one item worth 0xFF, while the trailing 10
    // becomes its own item.
    QTest::newRow("00FF10 pasted") << "00FF10" << 6 << true << "00FF 10" << 7 << Values{0xFF, 0x10};
    // Lower-case digits are kept as typed and read as hex.
    QTest::newRow("ab") << "ab" << 2 << false << "ab" << 2 << Values{0xAB};
    // A digit typed into the middle item makes it 0x1A2, too large for a byte and not the last
    // item, so the item is cut back to 1A.
    QTest::newRow("1A2 45") << "1A2 45" << 2 << false << "1A 45" << 1 << Values{0x1A, 0x45};
}

void InTextEditTest::hexWorkedExamples() {
    QFETCH(QString, before);
    QFETCH(int, cursor);
    QFETCH(bool, pasted);
    QFETCH(int, afterCursor);
    Form form;
    form.bytes();
    if (pasted) {
        form.paste(before);
    } else {
        // The last character before the cursor is the one typed.
        QString previous = before;
        // For the row "12 345" at 6, the editor first shows "12 34" with the cursor at 5, then the
        // key "5" is typed.
        previous.remove(cursor - 1, 1);
        form.typeAt(previous, cursor - 1, before.mid(cursor - 1, 1));
    }
    QTEST(form.text(), "after");
    if (afterCursor >= 0) {
        QCOMPARE(form.cursor(), afterCursor);
    }
    QTEST(form.edit->getIntValues(), "values");
    // The callback must have been called at least once, and its last report must match what the
    // editor holds.
    QVERIFY(!form.reports.empty());
    QTEST(form.reports.back(), "values");
}

void InTextEditTest::sixtyFifthItemIsDropped() {
    Form form;
    form.bytes();
    // 64 items and a trailing blank: a 65th item has no room, so the typed "5" is removed and the
    // text, cursor and values stay as they were.
    const QString full = bytesText(64) + ' ';
    form.typeAt(full, full.size(), "5");
    QCOMPARE(form.text(), full);
    QCOMPARE(form.cursor(), full.size());
    QCOMPARE(form.edit->getIntValues(), bytesValues(64));
}

void InTextEditTest::sixtyFourthByteFromTypedDigits() {
    Form form;
    form.bytes();
    const QString start = bytesText(63) + ' ';
    // The first two digits become the 64th byte, 0x12, followed by a blank; the "3" would start a
    // 65th item and is dropped.
    form.typeAt(start, start.size(), "123");
    QCOMPARE(form.text(), start + "12 ");
    QCOMPARE(form.cursor(), form.text().size());
    Values expected = bytesValues(63);
    expected.push_back(0x12);
    QCOMPARE(form.edit->getIntValues(), expected);
    QCOMPARE(form.reports.back(), expected);
}

void InTextEditTest::strayDelimiterDoesNotPushLastByteOff() {
    Form form;
    form.bytes();
    // A second blank typed after the first byte of a full list: the blank goes,
    // the 64th byte stays.
    const QString full = bytesText(64);
    // Position 3 lies just after the first blank, so the typed blank would make a double delimiter
    // between 00 and 01.
    form.typeAt(full, 3, " ");
    QCOMPARE(form.text(), full);
    QCOMPARE(form.edit->getIntValues(), bytesValues(64));
}

void InTextEditTest::middleItemLosesItsLastDigit() {
    Form form;
    form.bytes();
    form.typeAt("12 34 56", 4, "7");  // 374 is too large and not the last item
    QCOMPARE(form.text(), QString("12 37 56"));
    QCOMPARE(form.cursor(), 4);
    QCOMPARE(form.edit->getIntValues(), (Values{0x12, 0x37, 0x56}));
}

void InTextEditTest::minusSignAndItemsBelowMinimum() {
    Form form;
    form.bytes();
    // A minus typed into a list whose minimum is 0 is removed as it comes.
    QTest::keyClicks(form.edit, "12 -");
    QCOMPARE(form.text(), QString("12 "));
    // A pasted "-1" stays in the text but gives no value, since it is below the minimum of 0.
    form.paste("-1");
    QCOMPARE(form.text(), QString("12 -1"));
    QCOMPARE(form.edit->getIntValues(), (Values{0x12}));
    // On focus loss the item below the minimum is removed along with the blank before it.
    form.loseFocus();
    QCOMPARE(form.text(), QString("12"));
    QCOMPARE(form.edit->getIntValues(), (Values{0x12}));
}

void InTextEditTest::focusLossShortensLeftover() {
    Form form;
    form.bytes();
    // 00FF is kept as 0xFF; the rest, 345, is too large to be a byte and, as the last item, is
    // kept in the text without a value.
    form.paste("00FF345");
    QCOMPARE(form.text(), QString("00FF 345"));
    QCOMPARE(form.edit->getIntValues(), (Values{0xFF}));
    // On focus loss the leftover is shortened by its last digit to 34, which then counts as a
    // value and is reported.
    form.loseFocus();
    QCOMPARE(form.text(), QString("00FF 34"));
    QCOMPARE(form.edit->getIntValues(), (Values{0xFF, 0x34}));
    QCOMPARE(form.reports.back(), (Values{0xFF, 0x34}));
}

void InTextEditTest::clearingReportsEmptyListOnce() {
    Form form;
    form.bytes();
    // The four typed digits are split into two items as they come.
    QTest::keyClicks(form.edit, "1234");
    QCOMPARE(form.text(), QString("12 34"));
    const size_t before = form.reports.size();
    form.edit->selectAll();
    // Deleting the whole text reports the empty list once; the focus loss that follows must not
    // report it a second time.
    QTest::keyClick(form.edit, Qt::Key_Delete);
    QCOMPARE(form.reports.size(), before + 1);
    QCOMPARE(form.reports.back(), Values{});
    form.loseFocus();
    QCOMPARE(form.reports.size(), before + 1);
}

void InTextEditTest::decimalList_data() {
    QTest::addColumn<long long>("min");
    QTest::addColumn<long long>("max");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("after");
    QTest::addColumn<Values>("values");

    // Decimal mode: leading zeros are removed as they are typed.
    QTest::newRow("leading zeros go") << 0LL << 255LL << "007"
                                      << "7" << Values{7};
    // 300 is above 255, so the last 0 starts a new item, giving 30 and 0.
    QTest::newRow("front part split") << 0LL << 255LL << "300"
                                      << "30 0" << Values{30, 0};
    // A lone minus is kept as the start of a negative item, but gives no value yet.
    QTest::newRow("lone minus kept") << -45LL << 7LL << "-"
                                     << "-" << Values{};
    // -46 is below the minimum of -45, so the 6 starts a new item.
    QTest::newRow("negative front split") << -45LL << 7LL << "-46"
                                          << "-4 6" << Values{-4, 6};
    // Hex letters are refused in decimal mode.
    QTest::newRow("no hex digits") << 0LL << 255LL << "1a 2"
                                   << "1 2" << Values{1, 2};
}

void InTextEditTest::decimalList() {
    QFETCH(long long, min);
    QFETCH(long long, max);
    QFETCH(QString, keys);
    Form form;
    form.decimals(min, max);
    QTest::keyClicks(form.edit, keys);
    QTEST(form.text(), "after");
    QTEST(form.edit->getIntValues(), "values");
    // Every row expects the cursor at the end of the text.
    QCOMPARE(form.cursor(), form.text().size());
}

void InTextEditTest::floatListCutsPrecisionAndShrinks() {
    Form form;
    // Mode 3 is a float list from 0.0 to 10.0 with two decimals; it takes a callback for lists of
    // doubles.
    QVERIFY(form.edit->setMode(3, 0.0, 10.0, 2,
                               [&form](const Floats &v) { form.floatReports.push_back(v); }));
    // 1.234 has one decimal too many and loses its last digit; 12 is above 10, so the 2 is
    // dropped.
    QTest::keyClicks(form.edit, "1.234 12");
    QCOMPARE(form.text(), QString("1.23 1"));
    QCOMPARE(form.edit->getFloatValues(), (Floats{1.23, 1.0}));
    QCOMPARE(form.floatReports.back(), (Floats{1.23, 1.0}));
    // Set values are shown with at most two decimals and no trailing zeros: 2.0 as "2", 3.14159 as
    // "3.14".
    form.edit->setFloatValues({0.5, 2.0, 3.14159});
    QCOMPARE(form.text(), QString("0.5 2 3.14"));
    QCOMPARE(form.edit->getFloatValueStr(2.5, -1), QString("2.5"));
}

void InTextEditTest::textModeCutsAroundCursor() {
    Form form;
    // Mode 0 is plain text, here of length 0 to 5, with a callback taking the whole text.
    QVERIFY(
        form.edit->setMode(0, 0, 5, [&form](const QString &t) { form.textReports.push_back(t); }));
    // Keys past the fifth character are removed.
    QTest::keyClicks(form.edit, "abcdefg");
    QCOMPARE(form.text(), QString("abcde"));
    form.setCursor(2);
    form.paste("XY");  // the two characters just before the cursor go
    QCOMPARE(form.text(), QString("abcde"));
    QCOMPARE(form.cursor(), 2);
    form.edit->setTextView("abcd");
    form.setCursor(1);
    form.paste("XYZ");  // aXYZbcd: 2 too many, cursor at 4, so the 2 before it go
    QCOMPARE(form.text(), QString("aXbcd"));
    QCOMPARE(form.cursor(), 2);
    QCOMPARE(form.textReports.back(), QString("aXbcd"));
}

void InTextEditTest::textModeRestoresShortTextOnFocusLoss() {
    Form form;
    QVERIFY(
        form.edit->setMode(0, 3, 10, [&form](const QString &t) { form.textReports.push_back(t); }));
    // With a minimum length of 3, the text starts as three blanks.
    QCOMPARE(form.edit->getText(), QString("   "));
    form.edit->setTextView("abcd");
    form.edit->selectAll();
    QTest::keyClick(form.edit, Qt::Key_Delete);
    // Text left empty on focus loss goes back to the last text shown, with no report.
    form.loseFocus();
    QCOMPARE(form.text(), QString("abcd"));
    QVERIFY(form.textReports.empty());
}

void InTextEditTest::displayOperationsDoNotCallBack() {
    Form form;
    form.bytes();
    // The display setters fill the editor directly: hex with two digits each, 10 and 85 as "0A
    // 55", without calling the owner.
    form.edit->setHexValues({10, 85}, 2);
    QCOMPARE(form.text(), QString("0A 55"));
    QCOMPARE(form.edit->getIntValues(), (Values{10, 85}));
    form.edit->setDecValues({7, 120}, 4);
    // Each value is right-aligned in four places, "   7" and " 120", joined by the blank
    // delimiter.
    QCOMPARE(form.text(), QString("   7  120"));
    QVERIFY(form.reports.empty());
    // The check runs on the next user change of a shown text.
    form.setCursor(form.text().size());
    QTest::keyClicks(form.edit, "x");
    QVERIFY(!form.reports.empty());
}

void InTextEditTest::setModeChecks() {
    InTextEdit edit;
    // Text mode refuses a negative minimum length.
    QVERIFY(!edit.setMode(0, -1, 5, [](const QString &) {}));
    // Mode 2 is refused when given float bounds and a float callback.
    QVERIFY(!edit.setMode(2, 0.0, 1.0, 2, [](const Floats &) {}));
    // Both setMaxNum calls are refused, the delimiter cannot be set empty, and after all these
    // failures the delimiter is still " " and the mode is still 0.
    QVERIFY(!edit.setMaxNum(3, 5));
    QVERIFY(!edit.setMaxNum(2, 0));
    QVERIFY(!edit.setDelimiter(""));
    QCOMPARE(edit.getDelimiter(), QString(" "));
    QCOMPARE(edit.mode(), 0);
    QVERIFY(edit.setMode(2, 0LL, 255LL, [](const Values &) {}));
    // After setMaxNum(2, 2) the list holds at most two items; with "," as delimiter, typing
    // "1,2,3" keeps "1,2," and drops the third item.
    QVERIFY(edit.setMaxNum(2, 2));
    QVERIFY(edit.setDelimiter(","));
    QTest::keyClicks(&edit, "1,2,3");
    QCOMPARE(edit.toPlainText(), QString("1,2,"));
    QCOMPARE(edit.getIntValues(), (Values{1, 2}));
}

QTEST_MAIN(InTextEditTest)
#include "in_text_edit_test.moc"
