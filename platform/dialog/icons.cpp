// Icon resources on Linux.
//   ResourceIcon: the module's icon with that id, read from its XPM text; a null icon for an
//     unknown id, or while no QGuiApplication exists (a pixmap needs one).
//   ProgramIcon: the icon the module names as its own (icon 100): the dialog's and the
//     windows' icon.
// Left out: icons in several sizes or colour depths, cursors.
#include "icons.h"

#include "../resources.h"

#include <QGuiApplication>
#include <QPixmap>

QIcon ResourceIcon(WORD id) {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return QIcon();
    const SaverModule& module = CurrentModule();
    for (size_t i = 0; i < module.iconCount; ++i)
        if (module.icons[i].id == id) return QIcon(QPixmap(module.icons[i].xpm));
    return QIcon();
}

QIcon ProgramIcon() { return ResourceIcon(CurrentModule().programIcon); }
