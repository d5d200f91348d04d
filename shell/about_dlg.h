// The about dialog: product name with version, the maker's copyright line
// and the release date, in the current language.
#pragma once

#include <QDialog>

#include <memory>

class Ui_about;
class QLabel;
class QPushButton;

class AboutDlg : public QDialog {
    Q_OBJECT

public:
    explicit AboutDlg(QWidget *parent = nullptr);
    ~AboutDlg() override;

    // Fills the texts and shows the dialog modal for the whole application.
    void show();

    QLabel *textLabel() const;
    QLabel *logoLabel() const;
    QPushButton *okButton() const;

private:
    std::unique_ptr<Ui_about> ui_;
};
