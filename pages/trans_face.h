// The form of the transfer page: groups, buttons, labels, the two tables and
// placeholders (device and interface lists, id edits, data log, send editor)
// that the page replaces in place by its own widgets, inside the collapsible
// splitters. Texts are set by the page in the current language.
#pragma once

class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableView;
class QTableWidget;
class QTextEdit;
class QVBoxLayout;
class QWidget;
class Splitter;

class Ui_TransFace {
public:
    void setupUi(QWidget *page);

    Splitter *main_splitter = nullptr;   // left panel | right part
    Splitter *right_splitter = nullptr;  // information part / send panel
    Splitter *info_splitter = nullptr;   // log panel | command panel

    QGroupBox *usb_group = nullptr;
    QGridLayout *usb_grid = nullptr;
    QLabel *device_label = nullptr;
    QComboBox *device_box = nullptr;
    QLabel *vid_label = nullptr;
    QLineEdit *vid_edit = nullptr;
    QLabel *pid_label = nullptr;
    QLineEdit *pid_edit = nullptr;
    QLabel *interface_label = nullptr;
    QComboBox *interface_box = nullptr;

    QGroupBox *open_group = nullptr;
    QCheckBox *check_connect = nullptr;
    QCheckBox *get_info = nullptr;
    QPushButton *open_button = nullptr;

    QGroupBox *rev_group = nullptr;
    QCheckBox *view_time = nullptr;
    QCheckBox *log_save = nullptr;
    QLineEdit *log_dir = nullptr;
    QPushButton *clear_log = nullptr;

    QGroupBox *send_group = nullptr;
    QPushButton *short_button = nullptr;
    QPushButton *history_button = nullptr;
    QPushButton *clear_send = nullptr;

    QWidget *log_panel = nullptr;
    QVBoxLayout *log_layout = nullptr;
    QLabel *data_log_label = nullptr;
    QTextEdit *data_log = nullptr;

    QTabWidget *cmd_tabs = nullptr;
    QTableWidget *short_table = nullptr;
    QTableView *history_table = nullptr;

    QWidget *send_panel = nullptr;
    QVBoxLayout *send_layout = nullptr;
    QLabel *send_label = nullptr;
    QPushButton *send_button = nullptr;
    QTextEdit *send_edit = nullptr;
};
