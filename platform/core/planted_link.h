// Links that another user could have planted, and paths looked up without following them: the
// rule the kernel applies with fs.protected_symlinks, applied by the program itself, since that
// switch may be off and root's writes are the ones that matter most. Used where a file is written
// or run for a user who named it (the render's picture, ~/.xscreensaver, the toolkit program).
#pragma once

#include <functional>
#include <string>

#include <sys/stat.h>
#include <sys/types.h>

// Whether link, found in folder, could have been planted there by another user than user: a
// link in a sticky folder that everyone may write into, owned neither by the folder's owner nor
// by user. False for anything that is not a link.
bool CouldBePlanted(const struct stat& folder, const struct stat& link, uid_t user);

// Called for each folder a name is looked up in, the walk's start first, with that folder open
// and its path as the walk reached it; a non-empty answer stops the walk with that reason.
using FolderCheck = std::function<std::string(int folder, const std::string& path)>;

// The end of a walk. Owns the open folder.
struct PathWalk {
    PathWalk() = default;
    PathWalk(PathWalk&& other) noexcept;
    PathWalk& operator=(PathWalk&&) = delete;
    PathWalk(const PathWalk&) = delete;
    ~PathWalk();

    bool Ok() const { return folder >= 0; }
    // The folder's descriptor, now the caller's to close.
    int TakeFolder() {
        const int taken = folder;
        folder = -1;
        return taken;
    }
    int folder = -1;          // O_PATH: the folder that holds the last name, when Ok
    std::string folderPath;   // that folder as the walk reached it (the links on the way followed)
    std::string name;         // the last name in it: "." when the path names the folder itself;
                              // it may not exist, and it is a link only when not followed
    std::string planted;      // else: the first link that could have been planted, as reached
    std::string refused;      // else: the reason a FolderCheck gave
    int error = 0;            // else: the errno of the lookup that failed (ENOENT, ENOTDIR, ELOOP)
};

// Looks up rest a name at a time from the folder from (absolute, or relative to the working
// folder), following the links on the way as the kernel does (the last name's only when
// followLast), with every folder opened by itself (O_NOFOLLOW), so that a link put in after a
// name was looked at is never followed; a link that CouldBePlanted stops the walk. An absolute
// rest (or link target) starts again at "/".
PathWalk WalkPath(const std::string& from, const std::string& rest, uid_t user, bool followLast,
                  const FolderCheck& check = {});
// The same from the working folder, or "/" for an absolute path.
PathWalk WalkPath(const std::string& path, uid_t user, bool followLast);
