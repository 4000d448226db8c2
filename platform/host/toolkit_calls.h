// What the saver program (cosmoria) leaves to the toolkit program (cosmoria-qt): what needs Qt
// (the settings dialog, the saver in a Qt window on a platform chosen by hand, a message box),
// and the render, whose encoders need no Qt but libpng, giflib and zlib, which every drawing
// process would load for nothing (about 350 KB each). The saver program never loads any of them,
// so that a drawing process stays small; for these it hands its process over to the toolkit
// program (the same process id, the same arguments), or starts it for a box. The toolkit program
// runs them itself (platform/toolkit/); the saver program's stand-ins are platform/handover/.
// Both programs share everything else.
#pragma once

#include "command_line.h"

#include <functional>
#include <string>

// Kept from main, for the hand-over.
void KeepProgramArguments(int argc, char** argv);
// The toolkit program: beside this program (a build tree), else where it is installed relative to
// it, the first that is there; used only where it and the folders it is looked up through from
// this program's prefix on belong to root or the user and may be written by no one else, with no
// link on the way that another user could have planted. Else program is empty and why says why,
// as the end of "... needs cosmoria-qt, " ("which is not installed beside this program", "but
// /x/cosmoria-qt is a folder", "but /x, on the way to it, may be written by others ...").
struct ToolkitLookup {
    std::string program;
    std::string why;
};
ToolkitLookup FindToolkitProgram();
// The same as seen from a saver program in folder (a path without links).
ToolkitLookup FindToolkitProgram(const std::string& folder);
// Where the installed toolkit program lies, relative to the installed saver program's folder
// ("../libexec/cosmoria/cosmoria-qt"): its leading ".." lead to the prefix.
extern const char ToolkitFromBin[];
// Its path, or empty.
std::string ToolkitProgram();
// This process becomes the toolkit program, with the arguments main was given. Returns only when
// that failed, after one line saying so (needs: what asked for it), with status 2.
int HandOverToToolkit(const char* needs);
// A modal box of the toolkit program's, in a process of its own, waited for until its OK, or
// until stop() says to give up (the box is then closed). Where no box can be shown, the text
// goes to stderr in one line. Returns IDOK.
int ShowMessageBoxByToolkit(const char* text, const char* caption, bool (*stop)());

// Provided by the toolkit, or by the hand-over to it. opening runs once the dialog has a
// display, before it opens (so, only in the toolkit program).
int ToolkitConfig(bool owned, const std::function<void()>& opening);
// --render (platform/render/): no Qt, but run by the toolkit program, which alone loads the
// encoders' libraries.
int RenderInToolkitProgram(const RenderOptions& options);
// The saver full screen in a Qt window, on the platform Qt's own rules pick, once the
// full-screen mode was asked for it (--display-system qt).
int ToolkitFullScreen();
// The toolkit program's own command line that no user types (the box above): true when argv is
// one, with its status in status.
bool RunToolkitCommand(int argc, char** argv, int& status);
// The first argument of that command.
inline constexpr char MessageBoxCommand[] = "--message-box";
