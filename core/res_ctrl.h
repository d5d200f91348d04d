// The resource locator: turns short keys into the icons under "res/image"
// and the carried files under "res/file" of the resource root.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

#include <optional>
#include <string>
#include <utility>
#include <vector>

class ResControl {
public:
    // Finds the resource root from the running executable's install form.
    ResControl();
    // Uses the given folder as resource root (tests, tools).
    explicit ResControl(const QString &resource_root);

    const QString &resourceRoot() const { return root_; }

    // The root joined with a relative path. Backslashes are taken as folder
    // separators and written as "/", which every system here accepts.
    QString getRealPath(const QString &rel_path) const;

    // "res/image" / "res/file"; with backslash false "res\image" / "res\file"
    // (the flag's name is historical: false asks for backslashes).
    QString getImagePath(bool backslash = true) const;
    QString getFilePath(bool backslash = true) const;

    // File name of a key, nothing for a key the table lacks.
    std::optional<QString> getIconName(const QString &key) const;
    std::optional<QString> getFileName(const QString &key) const;

    // Relative path of a key's file; empty for a key the table lacks.
    QString getIconPath(const QString &key, bool backslash = true) const;
    QString getFile(const QString &key, bool backslash = true) const;

    // Nothing for a key the table lacks; an empty icon or pixmap when the
    // image file is missing.
    std::optional<QIcon> getIcon(const QString &key) const;
    std::optional<QPixmap> getIconPixmap(const QString &key) const;

    static const std::vector<std::pair<QString, QString>> &res_icon_name();
    static const std::vector<std::pair<QString, QString>> &res_file_name();

private:
    QString root_;
};
