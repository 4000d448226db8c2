// Test programs run the program as the entry point does (app/main.cpp): with its whole module
// registered before the first test. Without a dialog manager (the Qt-free tests) the dialog
// calls fail as for a window that is no dialog; none of those tests shows the dialog.
#include "saver/module.h"

namespace {
[[maybe_unused]] const bool registered = (RegisterSaverModule(CosmoriaModule()), true);
}  // namespace
