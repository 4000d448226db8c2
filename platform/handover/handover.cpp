// The saver program's stand-ins for what needs the toolkit (host/toolkit_calls.h): each hands the
// process over to the toolkit program, which runs the same command line itself.
#include "../host/toolkit_calls.h"

int ToolkitConfig(bool, const std::function<void()>&) { return HandOverToToolkit("the settings dialog"); }

int RenderInToolkitProgram(const RenderOptions&) { return HandOverToToolkit("--render"); }

int ToolkitFullScreen() { return HandOverToToolkit("--display-system qt"); }

bool RunToolkitCommand(int, char**, int&) { return false; }
