// Looks at an installed Quorvix from the outside: given the path of its
// executable, it tells the install form the program will see and checks
// every carried file through the program's own resource locator: each icon
// loads at 16 and 32 pixels and shows something (only the place holder
// "blank" is empty), both guides and the unconfigured Tessaro are there.
//   install_probe <path of Quorvix>     prints "install form N" and problems

#include "core/install_markers.h"
#include "core/res_ctrl.h"
#include "platform/install_form.h"

#include <QApplication>
#include <QFileInfo>
#include <QImage>
#include <QTextStream>

#include <cstdio>

namespace {

bool drawsSomething(const QPixmap &pixmap) {
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) > 0) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: install_probe <path of Quorvix>\n");
        return 2;
    }
    QTextStream out(stdout);
    const platform::InstallForm form =
        platform::detectInstallForm(argv[1], quorvixInstallMarkers());
    out << "install form " << form.form << "\nresource root " << form.resource_root.c_str() << "\n";

    int problems = 0;
    const ResControl res(QString::fromStdString(form.resource_root));
    for (const auto &[key, file] : ResControl::res_icon_name()) {
        const auto icon = res.getIcon(key);
        for (int size : {16, 32}) {
            const QPixmap pixmap = icon ? icon->pixmap(size, size) : QPixmap();
            const bool blank_wanted = key == QLatin1String("blank");
            if (pixmap.isNull() || (!blank_wanted && !drawsSomething(pixmap))) {
                out << "icon " << key << " (" << file << ") empty at " << size << " px\n";
                ++problems;
            }
        }
    }
    for (const auto &[key, file] : ResControl::res_file_name()) {
        const QFileInfo info(res.getRealPath(res.getFile(key)));
        const bool wanted_executable = key == QLatin1String("set_usb_tool");
        if (!info.isFile() || info.size() == 0 || (wanted_executable && !info.isExecutable())) {
            out << "file " << key << " (" << file << ") missing or empty\n";
            ++problems;
        }
    }
    out << problems << " problem(s)\n";
    return problems == 0 ? 0 : 1;
}
