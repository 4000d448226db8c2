// The one module (resources.h): the record the program hands over at start.
//   RegisterSaverModule: keeps a copy; registering again replaces it. Before the first
//     registration every table is empty and every procedure null: LoadStringA finds nothing,
//     DialogBoxParamA no template, and the saver window runs without a procedure.
//   CurrentModule: the record registered last.
// Left out: several modules, and the instance handle's part in finding them (there is one).
#include "../resources.h"

namespace {
SaverModule registered{};
}  // namespace

void RegisterSaverModule(const SaverModule& module) { registered = module; }

const SaverModule& CurrentModule() { return registered; }
