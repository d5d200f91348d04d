/*
 * Shows the about box. The constructor builds the designer form and ties OK to accept. show()
 * refills the title, logo and text from the shared gol language, resource and version objects on
 * every call, then opens the box application-modal. The accessors hand out the form's widgets.
 */
#include "shell/about_dlg.h"

#include "core/gol.h"
#include "ui_about.h"

AboutDlg::AboutDlg(QWidget *parent) : QDialog(parent), ui_(std::make_unique<Ui_about>()) {
    ui_->setupUi(this);
    connect(ui_->okButton, &QPushButton::clicked, this, &QDialog::accept);
}

AboutDlg::~AboutDlg() = default;

QLabel *AboutDlg::textLabel() const {
    return ui_->textLabel;
}

QLabel *AboutDlg::logoLabel() const {
    return ui_->logoLabel;
}

QPushButton *AboutDlg::okButton() const {
    return ui_->okButton;
}

void AboutDlg::show() {
    // Modality is set before QDialog::show, since Qt applies it when a window is shown.
    setWindowModality(Qt::ApplicationModal);
    const LanguageControl &lang = *gol::language;
    setWindowTitle(lang.getStr("about") + ' ' + gol::version->name);
    // A missing or null pixmap leaves the label as the form set it.
    if (auto logo = gol::res->getIconPixmap(QStringLiteral("logo")); logo && !logo->isNull()) {
        // The logo file may carry a large picture; the label is sized for 64.
        ui_->logoLabel->setPixmap(
            logo->width() > 64 || logo->height() > 64
                ? logo->scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                : *logo);
    }
    ui_->textLabel->setText(
        Function::getHtmlStr(gol::version->tool_name, QColor(0, 0, 255), 5, true) +
        QStringLiteral("<br><br>") + lang.getStr("copyright") + QStringLiteral("<br><br>") +
        lang.getStr("release_date") + QStringLiteral(": ") + gol::version->tool_build_time);
    ui_->okButton->setText(lang.getStr("ok"));
    QDialog::show();
}
