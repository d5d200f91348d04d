#include "trans_face.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QVBoxLayout>

#include "shell/splitter.h"

namespace {

// The history table gets its model from the page.
template <typename View>
View *makeTable(View *table) {
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setContextMenuPolicy(Qt::CustomContextMenu);
    table->setWordWrap(true);
    table->verticalHeader()->setVisible(false);
    table->horizontalHeader()->setStretchLastSection(true);
    return table;
}

}  // namespace

void Ui_TransFace::setupUi(QWidget *page) {
    page->setObjectName(QStringLiteral("TransDialog"));
    page->setFont(QFont(QStringLiteral("Times New Roman"), 10));
    auto *outer = new QHBoxLayout(page);
    outer->setContentsMargins(4, 4, 4, 4);

    main_splitter = new Splitter(Qt::Horizontal, page);
    main_splitter->setHandleWidth(8);
    outer->addWidget(main_splitter);

    // Left panel.
    auto *left = new QWidget(main_splitter);
    auto *left_layout = new QVBoxLayout(left);
    left_layout->setContentsMargins(0, 0, 0, 0);

    usb_group = new QGroupBox(left);
    usb_grid = new QGridLayout(usb_group);
    device_label = new QLabel(usb_group);
    device_box = new QComboBox(usb_group);
    device_box->setObjectName(QStringLiteral("device_box"));
    device_box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    device_box->setMinimumContentsLength(8);
    device_box->setFont(QFont(QStringLiteral("Times New Roman"), 10, QFont::Bold));
    vid_label = new QLabel(QStringLiteral("VID: 0x"), usb_group);
    vid_edit = new QLineEdit(usb_group);
    vid_edit->setObjectName(QStringLiteral("vid_edit"));
    vid_edit->setFont(QFont(QStringLiteral("Times New Roman"), 10, QFont::Bold));
    pid_label = new QLabel(QStringLiteral("PID: 0x"), usb_group);
    pid_edit = new QLineEdit(usb_group);
    pid_edit->setObjectName(QStringLiteral("pid_edit"));
    pid_edit->setFont(QFont(QStringLiteral("Times New Roman"), 10, QFont::Bold));
    interface_label = new QLabel(usb_group);
    interface_box = new QComboBox(usb_group);
    interface_box->setObjectName(QStringLiteral("interface_box"));
    interface_box->setFont(QFont(QStringLiteral("Times New Roman"), 10, QFont::Bold));
    usb_grid->addWidget(device_label, 0, 0);
    usb_grid->addWidget(device_box, 0, 1);
    usb_grid->addWidget(vid_label, 1, 0);
    usb_grid->addWidget(vid_edit, 1, 1);
    usb_grid->addWidget(pid_label, 2, 0);
    usb_grid->addWidget(pid_edit, 2, 1);
    usb_grid->addWidget(interface_label, 3, 0);
    usb_grid->addWidget(interface_box, 3, 1);
    usb_grid->setColumnStretch(1, 1);
    left_layout->addWidget(usb_group);

    open_group = new QGroupBox(left);
    auto *open_layout = new QVBoxLayout(open_group);
    check_connect = new QCheckBox(open_group);
    get_info = new QCheckBox(open_group);
    open_layout->addWidget(check_connect);
    open_layout->addWidget(get_info);
    left_layout->addWidget(open_group);

    open_button = new QPushButton(left);
    open_button->setObjectName(QStringLiteral("open_button"));
    open_button->setMinimumWidth(120);
    open_button->setFont(QFont(QStringLiteral("Times New Roman"), 12, QFont::Bold));
    auto *open_row = new QHBoxLayout();
    open_row->addStretch();
    open_row->addWidget(open_button);
    open_row->addStretch();
    left_layout->addLayout(open_row);

    rev_group = new QGroupBox(left);
    auto *rev_layout = new QVBoxLayout(rev_group);
    view_time = new QCheckBox(rev_group);
    log_save = new QCheckBox(rev_group);
    log_dir = new QLineEdit(rev_group);
    log_dir->setReadOnly(true);
    log_dir->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    clear_log = new QPushButton(rev_group);
    rev_layout->addWidget(view_time);
    rev_layout->addWidget(log_save);
    rev_layout->addWidget(log_dir);
    rev_layout->addWidget(clear_log);
    left_layout->addWidget(rev_group);

    send_group = new QGroupBox(left);
    auto *send_group_layout = new QVBoxLayout(send_group);
    auto *tab_row = new QHBoxLayout();
    short_button = new QPushButton(send_group);
    history_button = new QPushButton(send_group);
    tab_row->addWidget(short_button);
    tab_row->addWidget(history_button);
    send_group_layout->addLayout(tab_row);
    clear_send = new QPushButton(send_group);
    send_group_layout->addWidget(clear_send);
    left_layout->addWidget(send_group);
    left_layout->addStretch();
    main_splitter->addWidget(left);

    // Right part: information part above the send panel.
    main_splitter->setNextAddClick();
    right_splitter = new Splitter(Qt::Vertical, main_splitter);
    right_splitter->setHandleWidth(6);
    right_splitter->setColor(218, 165, 32, 100);
    main_splitter->addWidget(right_splitter);

    info_splitter = new Splitter(Qt::Horizontal, right_splitter);
    info_splitter->setHandleWidth(8);
    right_splitter->addWidget(info_splitter);

    log_panel = new QWidget(info_splitter);
    log_layout = new QVBoxLayout(log_panel);
    log_layout->setContentsMargins(0, 0, 0, 0);
    data_log_label = new QLabel(log_panel);
    data_log_label->setStyleSheet(QStringLiteral("color: rgb(0, 170, 0);"));
    data_log = new QTextEdit(log_panel);
    data_log->setObjectName(QStringLiteral("data_log"));
    log_layout->addWidget(data_log_label);
    log_layout->addWidget(data_log);
    info_splitter->addWidget(log_panel);

    info_splitter->setNextAddClick();
    cmd_tabs = new QTabWidget(info_splitter);
    short_table = makeTable(new QTableWidget(0, 3, cmd_tabs));
    short_table->setObjectName(QStringLiteral("short_table"));
    history_table = makeTable(new QTableView(cmd_tabs));
    history_table->setObjectName(QStringLiteral("history_table"));
    cmd_tabs->addTab(short_table, QString());
    cmd_tabs->addTab(history_table, QString());
    info_splitter->addWidget(cmd_tabs);

    send_panel = new QWidget(right_splitter);
    send_layout = new QVBoxLayout(send_panel);
    send_layout->setContentsMargins(0, 0, 0, 0);
    auto *send_row = new QHBoxLayout();
    send_label = new QLabel(send_panel);
    send_label->setStyleSheet(QStringLiteral("color: rgb(255, 85, 0);"));
    send_button = new QPushButton(send_panel);
    send_button->setObjectName(QStringLiteral("send_button"));
    send_button->setMinimumWidth(120);
    send_button->setFont(QFont(QStringLiteral("Times New Roman"), 10, QFont::Bold));
    send_button->setStyleSheet(QStringLiteral("color: rgb(255, 85, 0);"));
    send_row->addWidget(send_label);
    send_row->addStretch();
    send_row->addWidget(send_button);
    send_layout->addLayout(send_row);
    send_edit = new QTextEdit(send_panel);
    send_edit->setObjectName(QStringLiteral("send_edit"));
    send_layout->addWidget(send_edit);
    right_splitter->addWidget(send_panel);

    for (Splitter *s : {main_splitter, right_splitter, info_splitter}) {
        s->setChildrenCollapsible(true);
    }
}
