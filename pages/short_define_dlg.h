// ShortDefineDialog: defines a new quick command or edits one (a name of 1 to
// 64 characters, 1 to 64 bytes typed in hexadecimal). Application-modal but
// not blocking; a new dialog is made for every use and deletes itself.
#pragma once

#include <QDialog>

#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <vector>

class InTextEdit;
class MyQLineEdit;
class QLabel;
class QPushButton;

class ShortDefineDialog : public QDialog {
    Q_OBJECT

public:
    using Bytes = std::vector<long long>;
    using AddCallback = std::function<void(const std::string &name, const Bytes &bytes)>;
    using EditCallback = std::function<void(const std::string &old_name, const std::string &name,
                                            const Bytes &bytes)>;

    ShortDefineDialog(QWidget *parent, AddCallback add, EditCallback edit);

    // collection: the quick commands (to refuse a name taken by another when
    // adding). An empty name opens the dialog for a new command.
    void show(const nlohmann::ordered_json &collection, const std::string &name,
              const Bytes &bytes);

    // The OK button's work; true when the command was taken and the dialog closed.
    bool accept_input();

    MyQLineEdit *nameEdit() const { return name_edit_; }
    InTextEdit *dataEdit() const { return data_edit_; }

private:
    void warn(const char *key);

    AddCallback add_;
    EditCallback edit_;
    nlohmann::ordered_json collection_;
    bool edit_mode_ = false;
    std::string old_name_;
    std::string name_ = "test";
    Bytes bytes_;

    QLabel *name_label_ = nullptr;
    QLabel *data_label_ = nullptr;
    MyQLineEdit *name_edit_ = nullptr;
    InTextEdit *data_edit_ = nullptr;
    QPushButton *ok_button_ = nullptr;
    QPushButton *cancel_button_ = nullptr;
};
