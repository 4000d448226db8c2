// The module's icons as Qt icons (icons.cpp): for the dialog's icon controls and the windows.
#pragma once

#include "../win.h"

#include <QIcon>

// An icon of the program's resources; a null icon for an unknown id.
QIcon ResourceIcon(WORD id);
// The program's own icon: the one its module names.
QIcon ProgramIcon();
