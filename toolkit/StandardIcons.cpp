#include "toolkit/StandardIcons.h"

#include <QApplication>
#include <QIcon>
#include <QStyle>

namespace tarnwick {

namespace {
QIcon ThemeIcon(const char* name, QStyle::StandardPixmap fallback)
{
    return QIcon::fromTheme(QString::fromLatin1(name), QApplication::style()->standardIcon(fallback));
}
} // namespace

const QIcon& DriveIcon()
{
    static const QIcon icon = ThemeIcon("drive-harddisk", QStyle::SP_DriveHDIcon);
    return icon;
}

const QIcon& FolderIcon()
{
    static const QIcon icon = ThemeIcon("folder", QStyle::SP_DirIcon);
    return icon;
}

const QIcon& FileIcon()
{
    static const QIcon icon = ThemeIcon("text-x-generic", QStyle::SP_FileIcon);
    return icon;
}

} // namespace tarnwick
