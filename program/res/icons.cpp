// The program's icons. Icon 100 is the one the settings dialog shows, and the window icon.
#include "platform/resources.h"

#include "res/icon100.xpm"

const IconResource ModuleIcons[] = {
    {100, icon100_xpm},
};

const size_t ModuleIconCount = sizeof ModuleIcons / sizeof ModuleIcons[0];
