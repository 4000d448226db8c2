#include "saver/module.h"

#include "res/resource.h"

SaverModule CosmoriaModuleWithoutDialog() {
    return SaverModule{SaverWindowProc, nullptr, RegisterConfigDialogClasses,
                       ModuleStrings, ModuleStringCount, ModuleDialogs, ModuleDialogCount,
                       ModuleIcons, ModuleIconCount, SettingsDialogId, ProgramIconId};
}
