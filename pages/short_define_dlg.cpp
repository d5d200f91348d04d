/*
 * A dialog for defining or editing one quick command. It builds its name and data fields on top of
 * placeholder widgets, fills them from the name and bytes given to show, and on OK checks the
 * input and hands it to the add or edit callback before closing. The fields' callbacks keep name_
 * and bytes_ current as the user types, so accept_input reads those members rather than the
 * widgets. show must follow construction, and an empty name there makes the dialog add a new
 * command.
 */
#include "short_define_dlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include "core/fun.h"
#include "core/gol.h"
#include "in_text_edit.h"
#include "m_line_edit.h"

ShortDefineDialog::ShortDefineDialog(QWidget *parent, AddCallback add, EditCallback edit)
    : QDialog(parent), add_(std::move(add)), edit_(std::move(edit)) {
    // Every close, including the one after an accepted input, deletes the dialog.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(543, 300);
    if (parent != nullptr) {
        setFont(parent->font());
    }
    auto *layout = new QVBoxLayout(this);
    name_label_ = new QLabel(this);
    name_label_->setStyleSheet(QStringLiteral("color: rgb(85, 85, 255);"));
    layout->addWidget(name_label_);
    auto *name_placeholder = new QLineEdit(this);
    layout->addWidget(name_placeholder);
    name_edit_ = new MyQLineEdit(this, name_placeholder, layout);
    // Text mode with bounds 1 and 64; each text the field accepts is copied into name_, which
    // accept_input later checks.
    name_edit_->setEditMode(MyQLineEdit::TextMode, 1, 64,
                            [this](const QString &text) { name_ = text.toStdString(); });
    data_label_ = new QLabel(this);
    layout->addWidget(data_label_);
    auto *data_placeholder = new QTextEdit(this);
    layout->addWidget(data_placeholder);
    data_edit_ = new InTextEdit(this, data_placeholder, layout);
    // A hex list of values 0 to 255, up to 64 of them; each accepted list replaces bytes_ whole.
    data_edit_->setMode(
        InTextEdit::HexList, 0LL, 255LL,
        [this](const std::vector<long long> &values) { bytes_ = values; }, 64);
    auto *buttons = new QHBoxLayout();
    buttons->addStretch();
    ok_button_ = new QPushButton(this);
    cancel_button_ = new QPushButton(this);
    buttons->addWidget(ok_button_);
    buttons->addWidget(cancel_button_);
    layout->addLayout(buttons);
    connect(ok_button_, &QPushButton::clicked, this, [this] { accept_input(); });
    connect(cancel_button_, &QPushButton::clicked, this, &QDialog::close);
}

void ShortDefineDialog::show(const nlohmann::ordered_json &collection, const std::string &name,
                             const Bytes &bytes) {
    setWindowModality(Qt::ApplicationModal);
    collection_ = collection;
    edit_mode_ = !name.empty();
    const char *title_key = edit_mode_ ? "edit_short" : "add_short";
    setWindowTitle(gol::language->getStr(title_key));
    if (auto icon = gol::res->getIcon(edit_mode_ ? "edit_data" : "data")) {
        setWindowIcon(*icon);
    }
    // In add mode name_ keeps whatever it held before, which is "test" on a fresh dialog, and the
    // name field shows that value.
    if (edit_mode_) {
        old_name_ = name;
        name_ = name;
    }
    bytes_ = bytes;
    name_label_->setText(gol::language->getStr("name"));
    data_label_->setText(gol::language->getStr("data"));
    ok_button_->setText(gol::language->getStr("ok"));
    cancel_button_->setText(gol::language->getStr("cancel"));
    name_edit_->setString(QString::fromStdString(name_));
    data_edit_->setHexValues(bytes_, 2);
    QDialog::show();
}

void ShortDefineDialog::warn(const char *key) {
    if (MainDialog *main = gol::main_dlg.load()) {
        main->setMessageBoxView(
            windowTitle(), Function::getHtmlStr(gol::language->getStr(key), QColor(255, 100, 0), 3),
            0, 2, gol::language->getStr("try_again"), {}, this);
    }
}

bool ShortDefineDialog::accept_input() {
    if (name_.empty()) {
        warn("name_empty");
        return false;
    }
    // Only adding refuses a taken name; an edit may rename onto another command, and the page's
    // edit callback then replaces that command.
    if (!edit_mode_ && collection_.contains(name_)) {
        warn("exit_short");
        return false;
    }
    if (bytes_.empty()) {
        warn("data_empty");
        return false;
    }
    if (edit_mode_) {
        if (edit_) {
            edit_(old_name_, name_, bytes_);
        }
    } else if (add_) {
        add_(name_, bytes_);
    }
    // Because of WA_DeleteOnClose this deletes the dialog, so nothing may touch its members after
    // this line.
    close();
    return true;
}
