#include "core/res_ctrl.h"

#include "core/install_markers.h"
#include "platform/executable_path.h"
#include "platform/install_form.h"

#include <QFileInfo>

namespace {

std::optional<QString> lookUp(const std::vector<std::pair<QString, QString>> &table,
                              const QString &key) {
    for (const auto &entry : table) {
        if (entry.first == key) {
            return entry.second;
        }
    }
    return std::nullopt;
}

}  // namespace

const std::vector<std::pair<QString, QString>> &ResControl::res_icon_name() {
    static const std::vector<std::pair<QString, QString>> table = {
        {QStringLiteral("select"), QStringLiteral("select.ico")},
        {QStringLiteral("suitable"), QStringLiteral("suitable.ico")},
        {QStringLiteral("unselect"), QStringLiteral("unselect.ico")},
        {QStringLiteral("prohibit"), QStringLiteral("prohibit.ico")},
        {QStringLiteral("sel"), QStringLiteral("sel.ico")},
        {QStringLiteral("korvane"), QStringLiteral("korvane.png")},
        {QStringLiteral("blank"), QStringLiteral("blank.ico")},
        {QStringLiteral("pdf"), QStringLiteral("pdf_file.ico")},
        {QStringLiteral("language"), QStringLiteral("language.ico")},
        {QStringLiteral("dfile"), QStringLiteral("data_file.ico")},
        {QStringLiteral("help"), QStringLiteral("help_file.ico")},
        {QStringLiteral("warn"), QStringLiteral("warn.ico")},
        {QStringLiteral("chip"), QStringLiteral("chip.ico")},
        {QStringLiteral("rssi"), QStringLiteral("rssi.ico")},
        {QStringLiteral("program"), QStringLiteral("program.ico")},
        {QStringLiteral("open"), QStringLiteral("open.ico")},
        {QStringLiteral("file"), QStringLiteral("file.ico")},
        {QStringLiteral("close"), QStringLiteral("close.ico")},
        {QStringLiteral("efile"), QStringLiteral("edit_file.ico")},
        {QStringLiteral("data"), QStringLiteral("data.ico")},
        {QStringLiteral("load"), QStringLiteral("load.ico")},
        {QStringLiteral("edit_data"), QStringLiteral("edit_data.ico")},
        {QStringLiteral("reload"), QStringLiteral("reload.ico")},
        {QStringLiteral("sort"), QStringLiteral("sort.ico")},
        {QStringLiteral("save_cfg"), QStringLiteral("save_cfg.ico")},
        {QStringLiteral("usb_set"), QStringLiteral("usb_set.ico")},
        {QStringLiteral("remove"), QStringLiteral("remove.ico")},
        {QStringLiteral("logo"), QStringLiteral("logo.ico")},
        {QStringLiteral("setting"), QStringLiteral("setting.ico")},
        {QStringLiteral("param"), QStringLiteral("param.ico")},
        {QStringLiteral("start"), QStringLiteral("start.ico")},
        {QStringLiteral("run"), QStringLiteral("run.ico")},
        {QStringLiteral("rf_test"), QStringLiteral("rf_test.ico")},
        {QStringLiteral("trans"), QStringLiteral("trans.ico")},
        {QStringLiteral("amp"), QStringLiteral("amp.ico")},
        {QStringLiteral("left_rota"), QStringLiteral("left_rota.ico")},
        {QStringLiteral("right_rota"), QStringLiteral("right_rota.ico")},
        {QStringLiteral("narrow"), QStringLiteral("narrow.ico")},
    };
    return table;
}

const std::vector<std::pair<QString, QString>> &ResControl::res_file_name() {
    // The carried test tool is an executable of this system, so it carries
    // this system's executable suffix.
    static const std::vector<std::pair<QString, QString>> table = {
        {QStringLiteral("cn_doc"), QStringLiteral("Quorvix用户指南.pdf")},
        {QStringLiteral("en_doc"), QStringLiteral("quorvix user's guide.pdf")},
        {QStringLiteral("set_usb_tool"),
         QStringLiteral("Tessaro") + QString::fromStdString(platform::executableSuffix())},
    };
    return table;
}

ResControl::ResControl()
    : root_(QString::fromStdString(
          platform::detectInstallForm(platform::ownExecutablePath(), quorvixInstallMarkers())
              .resource_root)) {}

ResControl::ResControl(const QString &resource_root) : root_(resource_root) {
    while (root_.size() > 1 && (root_.endsWith('/') || root_.endsWith('\\'))) {
        root_.chop(1);
    }
}

QString ResControl::getRealPath(const QString &rel_path) const {
    QString rel = rel_path;
    rel.replace('\\', '/');
    if (rel.startsWith('/')) {
        return root_ + rel;
    }
    if (rel.startsWith(QStringLiteral("./"))) {
        return root_ + rel.mid(1);
    }
    return root_ + '/' + rel;
}

QString ResControl::getImagePath(bool backslash) const {
    return backslash ? QStringLiteral("res/image") : QStringLiteral("res\\image");
}

QString ResControl::getFilePath(bool backslash) const {
    return backslash ? QStringLiteral("res/file") : QStringLiteral("res\\file");
}

std::optional<QString> ResControl::getIconName(const QString &key) const {
    return lookUp(res_icon_name(), key);
}

std::optional<QString> ResControl::getFileName(const QString &key) const {
    return lookUp(res_file_name(), key);
}

QString ResControl::getIconPath(const QString &key, bool backslash) const {
    auto name = getIconName(key);
    if (!name) {
        return QString();
    }
    return getImagePath(backslash) + (backslash ? '/' : '\\') + *name;
}

QString ResControl::getFile(const QString &key, bool backslash) const {
    auto name = getFileName(key);
    if (!name) {
        return QString();
    }
    return getFilePath(backslash) + (backslash ? '/' : '\\') + *name;
}

std::optional<QIcon> ResControl::getIcon(const QString &key) const {
    if (!getIconName(key)) {
        return std::nullopt;
    }
    const QString path = getRealPath(getIconPath(key, false));
    QIcon icon;
    if (QFileInfo(path).isFile()) {
        icon.addFile(path, QSize(), QIcon::Normal, QIcon::Off);
    }
    return icon;
}

std::optional<QPixmap> ResControl::getIconPixmap(const QString &key) const {
    if (!getIconName(key)) {
        return std::nullopt;
    }
    return QPixmap(getRealPath(getIconPath(key, false)));
}
