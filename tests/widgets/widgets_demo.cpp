// Renders a small form with each value-entry widget and the log view into a PNG,
// for looking at the widgets without a display: widgets_demo [file.png]
#include <QApplication>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "in_text_edit.h"
#include "m_check_box.h"
#include "m_combo_box.h"
#include "m_line_edit.h"
#include "out_text_edit.h"

// Takes the output path from the first argument, or else a default path. Returns 0 when the PNG
// was saved and 1 when saving failed.
int main(int argc, char **argv) {
    QApplication app(argc, argv);
    const QString target = argc > 1 ? QString::fromLocal8Bit(argv[1]) : "/tmp/widgets_demo.png";

    QWidget form;
    form.setWindowTitle("widgets");
    auto *grid = new QGridLayout(&form);

    // Designer-style placeholders first, replaced in place as the pages do.
    auto *vidPlaceholder = new QLineEdit(&form);
    auto *powerPlaceholder = new QLineEdit(&form);
    auto *namePlaceholder = new QLineEdit(&form);
    auto *devicePlaceholder = new QComboBox(&form);
    auto *rfPlaceholder = new QCheckBox("RF carrier test", &form);
    auto *sendPlaceholder = new QTextEdit(&form);
    auto *logPlaceholder = new QTextEdit(&form);
    // Labels and placeholders are paired by index over seven rows, with the label in column 0 and
    // the placeholder in column 1. The check box gets an empty label because it carries its own
    // text.
    const char *labels[] = {"VID", "RF power", "Product", "Device", "", "Send data", "Log"};
    QWidget *placeholders[] = {vidPlaceholder, powerPlaceholder, namePlaceholder, devicePlaceholder,
                               rfPlaceholder,  sendPlaceholder,  logPlaceholder};
    for (int row = 0; row < 7; ++row) {
        auto *label = new QLabel(labels[row], &form);
        label->setStyleSheet("color: rgb(100,100,100);");
        grid->addWidget(label, row, 0);
        grid->addWidget(placeholders[row], row, 1);
    }

    // Each replacement is built from its placeholder and the grid, so it takes over that cell. The
    // callbacks do nothing because the demo only renders the form.
    auto *vid = new MyQLineEdit(&form, vidPlaceholder, grid);
    vid->setEditMode(2, 0, 65535, [](long long) {});
    vid->setHexValue(1389, 4);
    auto *power = new MyQLineEdit(&form, powerPlaceholder, grid);
    power->setEditMode(1, -45, 7, [](long long) {});
    power->setDecValue(-12);
    auto *name = new MyQLineEdit(&form, namePlaceholder, grid);
    name->setEditMode(0, 1, 15, [](const QString &) {});
    name->setString("1k Mouse");
    auto *device = new MyQComboBox(&form, devicePlaceholder, grid);
    device->setMode(
        false, [] {}, [](int) {});
    device->resetView({"VID_056D PID_1234 MI_00", "VID_056D PID_1234 MI_01"}, 1);
    auto *rf = new MCheckBox(&form, rfPlaceholder, grid);
    rf->setCheck(true);
    auto *send = new InTextEdit(&form, sendPlaceholder, grid);
    send->setMode(
        2, 0LL, 255LL, [](const std::vector<long long> &) {}, 64);
    send->setHexValues({0x0A, 0x55, 0x01, 0xFF}, 2);
    send->setMaximumHeight(60);
    auto *log = new OutTextEdit(&form, logPlaceholder, grid);
    OutTextEdit::DisplayOptions head;
    head.tab_n = 1;
    head.colors = {QColor(100, 100, 100), QColor(0, 0, 0)};
    // tab_n 1 gives the ">>> " head, and the grey and black colours go to the two texts in order.
    log->setDisplay({"Send: ", "0A 55 01 FF"}, head);
    OutTextEdit::DisplayOptions ok;
    ok.colors = {QColor(0, 200, 0)};
    ok.bolds = {true};
    ok.sizes = {4};
    // The time suffix comes from the view's own clock here, since no clock is set, so the rendered
    // numbers vary from run to run.
    ok.end = OutTextEdit::kUsedTime | OutTextEdit::kTotalTime;
    log->setDisplay({"Connect success!"}, ok);
    OutTextEdit::DisplayOptions fail;
    fail.tab_n = 2;
    fail.colors = {QColor(200, 0, 0), QColor(255, 100, 0)};
    log->setDisplay({"Set VID failed ", "(retry 2 of 3)"}, fail);

    form.resize(460, 420);
    form.show();
    // Handles the shown form's pending events so the layout is applied before grab renders it.
    app.processEvents();
    return form.grab().save(target) ? 0 : 1;
}
