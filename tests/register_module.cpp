// Test programs with the dialog manager run the program as the entry point does (app/main.cpp):
// with its whole module registered before the first test.
#include "saver/module.h"

namespace {
[[maybe_unused]] const bool registered = (RegisterSaverModule(CosmoriaModule()), true);
}  // namespace
