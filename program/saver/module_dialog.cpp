// Apart from module.cpp: naming ConfigDialogProc links the dialog manager (platform/dialog/), which
// a build without Qt does not have.
#include "saver/module.h"

SaverModule CosmoriaModule() {
    SaverModule module = CosmoriaModuleWithoutDialog();
    module.configDialogProc = ConfigDialogProc;
    return module;
}
