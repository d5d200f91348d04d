// What the shell tests share: a fresh current directory per test (the
// program reads and writes its settings file there), answering the modal
// boxes the code under test opens, a loaded main window, and a page that
// records the steps the page host asks of it.
#pragma once

#include "shell/child_face.h"
#include "shell/main_window.h"

#include <QDir>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <stdexcept>

class TempCurrentDir {
public:
    TempCurrentDir();
    ~TempCurrentDir();
    QString filePath(const QString &name) const { return QDir(here_).filePath(name); }
    void write(const QString &name, const QByteArray &content) const;

private:
    QTemporaryDir dir_;
    QString old_;
    QString here_;
};

// The base of the window suites: every test function runs in a fresh
// current directory with no pages registered, and a closed window never
// ends the test program.
class WindowTestCase : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

protected:
    std::unique_ptr<TempCurrentDir> here_;
};

// A JSON file as written by the settings store; discarded when unreadable.
nlohmann::ordered_json readJson(const QString &path);

// What a message box showed.
struct BoxSeen {
    bool seen = false;
    QString title;
    QString text;
    QString detail;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
};

// Waits (without blocking) for the next message box to become the active
// modal widget, records what it shows and then clicks the button with the
// given text, or closes the box through its title bar when the text is empty.
void answerNextBox(BoxSeen *seen, const QString &button);

// A shown main window after its start-up load and the events it posted,
// with the global context set up afresh; null when the load did not succeed
// in time.
std::unique_ptr<MainWindow> loadedMainWindow();

// Records what the page host asked of it.
class RecordingPage : public ChildFace {
    Q_OBJECT

public:
    using ChildFace::ChildFace;
    void initFaceConfig() override { ++configs; }
    void initFaceView(bool first) override { views << first; }
    void reflashView() override { ++redraws; }
    void exitBeforeDo() override {
        ++exits;
        if (throw_on_exit) {
            throw std::runtime_error("device would not close");
        }
    }

    int configs = 0;
    QList<bool> views;
    int redraws = 0;
    int exits = 0;
    bool throw_on_exit = false;
};

// Registers two recording pages under 0 and 1; the pointers are filled when
// the page host creates them.
void registerRecordingPages(RecordingPage **transfer, RecordingPage **device_set);
