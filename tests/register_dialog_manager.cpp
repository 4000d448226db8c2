// Test programs with Qt also have the dialog manager answer the dialog calls, as the config mode
// installs it before it shows the dialog.
#include "platform/dialog/dialog.h"

namespace {
[[maybe_unused]] const bool installed = (InstallQtDialogManager(), true);
}  // namespace
