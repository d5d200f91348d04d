// crash_writer <settings|quick|tool|log> <folder> <first generation>
// Writes one kind of file in <folder> over and over through the programs' own
// writers, one generation after another, until it is killed. Before and
// after each write it tells on its standard output "begin <n>" and
// "done <n>", so whoever kills it knows which generations may be on disk.
// For the log, <first generation> is the number of the run, and each
// generation is one batch of lines streamed into the log view.
#include <unistd.h>

#include <QApplication>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "config_block/test_tool_config.h"
#include "core/face_config_ctrl.h"
#include "crash_contents.h"
#include "out_text_edit.h"
#include "pages/short_cmd_file.h"

namespace {

void say(const char *what, uint64_t gen) {
    const std::string line = std::string(what) + " " + std::to_string(gen) + "\n";
    // One write per line, so a reader sees each line whole or not at all.
    if (::write(STDOUT_FILENO, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
        std::exit(3);
}

int fail(const std::string &what) {
    std::fprintf(stderr, "crash_writer: %s\n", what.c_str());
    return 1;
}

int writeSettings(const std::string &folder, uint64_t gen) {
    const QString path = QString::fromStdString(folder + "/Quorvix.temp");
    for (;; ++gen) {
        FaceConfigControl store;
        if (!crash_contents::fillSettings(store, gen))
            return fail("settings store");
        say("begin", gen);
        if (!store.saveToFile(path))
            return fail("cannot save settings");
        say("done", gen);
    }
}

int writeQuick(const std::string &folder, uint64_t gen) {
    const std::string path = folder + "/commands.cfg";
    for (;; ++gen) {
        const auto commands = crash_contents::quickCommands(gen);
        say("begin", gen);
        if (!short_cmd_file::writeCommands(path, commands))
            return fail("cannot export quick commands");
        say("done", gen);
    }
}

int writeTool(const std::string &folder, uint64_t gen) {
    // The unconfigured tool is the export's input, not under test: it is
    // written plainly, before the export begins.
    const std::string image_path = folder + "/Tessaro";
    const std::string out_path = folder + "/Exported";
    for (;; ++gen) {
        {
            const std::string image = crash_contents::toolImage(gen);
            std::ofstream out(image_path, std::ios::binary | std::ios::trunc);
            out.write(image.data(), static_cast<std::streamsize>(image.size()));
            if (!out)
                return fail("cannot write the tool image");
        }
        const auto block = config_block::buildPlainBlock(crash_contents::toolSettings(gen));
        if (!block)
            return fail("tool settings");
        say("begin", gen);
        if (!config_block::writeConfiguredTool(image_path, out_path,
                                               config_block::encodeDatas(*block)))
            return fail("cannot export the tool");
        say("done", gen);
    }
}

int writeLog(int argc, char **argv, const std::string &folder, uint64_t run) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    OutTextEdit view;
    view.setSuportViewMaxLine(crash_contents::kLogLinesPerBatch);
    if (!view.setOutputConfig(true, QString::fromStdString(folder)))
        return fail("log folder");
    view.restartView();
    const OutTextEdit::DisplayOptions options;
    uint64_t index = 0;
    for (uint64_t batch = 0;; ++batch) {
        std::vector<OutTextEdit::Line> lines;
        lines.reserve(crash_contents::kLogLinesPerBatch);
        for (int i = 0; i < crash_contents::kLogLinesPerBatch; ++i, ++index)
            lines.push_back(
                {{QString::fromStdString(crash_contents::logLine(run, index))}, &options});
        // Each batch is in the file once appendLines returns.
        say("begin", batch);
        view.appendLines(lines);
        say("done", batch);
    }
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 4)
        return fail("usage: crash_writer <settings|quick|tool|log> <folder> <first generation>");
    const std::string kind = argv[1];
    const std::string folder = argv[2];
    const uint64_t first = std::strtoull(argv[3], nullptr, 10);
    if (kind == "settings")
        return writeSettings(folder, first);
    if (kind == "quick")
        return writeQuick(folder, first);
    if (kind == "tool")
        return writeTool(folder, first);
    if (kind == "log")
        return writeLog(argc, argv, folder, first);
    return fail("unknown kind " + kind);
}
