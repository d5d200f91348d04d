// Tessaro: the stand-alone one-button test tool. It reads its configuration
// from the block at the end of its own executable and shows one window; when
// the window ends, the program ends.
#include <QApplication>
#include <QLocale>

#include "platform/executable_path.h"
#include "tessaro_dlg.h"

int main(int argc, char *argv[]) {
    QApplication::setAttribute(Qt::AA_DisableHighDpiScaling);
    QApplication app(argc, argv);
    const QString iso639 = QLocale::system().name().section(QLatin1Char('_'), 0, 0);
    std::optional<std::string> locale;
    if (!iso639.isEmpty() && iso639 != QLatin1String("C"))
        locale = iso639.toStdString();
    CTessaroDlg dlg(platform::ownExecutablePath(), locale);
    if (!dlg.IsConfigured()) {
        dlg.ShowConfigFailure();
        return 0;
    }
    dlg.exec();
    return 0;
}
