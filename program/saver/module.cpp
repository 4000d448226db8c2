/*
 * Gathers the procedures, resource tables with their counts, and dialog and icon ids into one
 * record.
 */
#include "saver/module.h"

#include "res/resource.h"

SaverModule CosmoriaModule() {
    return SaverModule{SaverWindowProc, ConfigDialogProc, RegisterConfigDialogClasses,
                       ModuleStrings, ModuleStringCount, ModuleDialogs, ModuleDialogCount,
                       ModuleIcons, ModuleIconCount, SettingsDialogId, ProgramIconId};
}
