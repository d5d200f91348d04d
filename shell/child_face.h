// The contract between the page host and a page of the main window: read the
// settings, fill the widgets, redraw the texts in the current language, and
// end device activity before the page is hidden or the program closes.
#pragma once

#include <QWidget>

class ChildFace : public QWidget {
    Q_OBJECT

public:
    using QWidget::QWidget;

    // Reads the page's values from the settings store.
    virtual void initFaceConfig() = 0;
    // Fills the widgets from the settings; first is true when the page is
    // being built.
    virtual void initFaceView(bool first) = 0;
    // Redraws every text in the current language.
    virtual void reflashView() = 0;
    // Ends the page's activity (devices, threads).
    virtual void exitBeforeDo() = 0;
};
