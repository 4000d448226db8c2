// The program's icons. Icon 100 is the one the settings dialog shows, and the window icon.
#include "platform/resources.h"
#include "res/resource.h"

#include "res/icon100.xpm"

const IconResource ModuleIcons[] = {
    {ProgramIconId, icon100_xpm},
};

const size_t ModuleIconCount = sizeof ModuleIcons / sizeof ModuleIcons[0];
