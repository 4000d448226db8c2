// Test programs without the dialog manager (no Qt) register the program's module less the
// settings dialog's procedure before the first test: the saver window's procedure and the
// resource tables are there, as the entry point registers them.
#include "saver/module.h"

namespace {
[[maybe_unused]] const bool registered = (RegisterSaverModule(CosmoriaModuleWithoutDialog()), true);
}  // namespace
