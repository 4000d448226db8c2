// Paths looked up without following a link that another user could have planted (planted_link.h).
//   CouldBePlanted: the kernel's fs.protected_symlinks rule, on two stat records.
//   WalkPath: a name at a time, each opened O_PATH|O_NOFOLLOW from the folder before it, so that
//     what was checked is what is used; at most 40 links, as the kernel follows.
// Left out: bind mounts and the other protected_* rules (FIFOs, regular files in sticky folders);
//   ".." is the folder's true parent, as for the kernel, but its path is only cut textually.
#include "planted_link.h"

#include <cerrno>
#include <deque>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int MostLinks = 40;

std::string Join(const std::string& folder, const std::string& name) {
    if (folder == ".") return name;
    if (!folder.empty() && folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

std::string Parent(const std::string& folder) {
    if (folder == "/") return folder;
    if (folder == "." || folder == ".." || (folder.size() >= 3 && folder.compare(folder.size() - 3, 3, "/..") == 0))
        return Join(folder, "..");
    const size_t slash = folder.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : folder.substr(0, slash);
}

// The names of a path, without empty ones and "."; a trailing slash makes the last one ".", so
// that what precedes it must be a folder.
void Prepend(const std::string& path, std::deque<std::string>& names) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(start, end - start);
        if (!part.empty() && part != ".") parts.push_back(part);
        start = end + 1;
    }
    if (!parts.empty() && path.back() == '/') parts.push_back(".");
    names.insert(names.begin(), parts.begin(), parts.end());
}

}  // namespace

bool CouldBePlanted(const struct stat& folder, const struct stat& link, uid_t user) {
    if (!S_ISLNK(link.st_mode)) return false;
    const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
    return shared && link.st_uid != folder.st_uid && link.st_uid != user;
}

PathWalk::PathWalk(PathWalk&& other) noexcept
    : folder(other.folder),
      folderPath(std::move(other.folderPath)),
      name(std::move(other.name)),
      planted(std::move(other.planted)),
      refused(std::move(other.refused)),
      error(other.error) {
    other.folder = -1;
}

PathWalk::~PathWalk() {
    if (folder >= 0) ::close(folder);
}

PathWalk WalkPath(const std::string& from, const std::string& rest, uid_t user, bool followLast,
                  const FolderCheck& check) {
    PathWalk walk;
    int fd = -1;
    std::string at;
    // Into a folder (the walk's own descriptor for it), checked before anything is looked up in it.
    auto enter = [&](int folder, std::string path) {
        if (fd >= 0) ::close(fd);
        fd = folder;
        at = std::move(path);
        if (check) walk.refused = check(fd, at);
        return walk.refused.empty();
    };
    auto fail = [&](int error) {
        walk.error = error;
        if (fd >= 0) ::close(fd);
        return std::move(walk);
    };
    std::deque<std::string> names;
    Prepend(rest, names);
    const std::string start = !rest.empty() && rest[0] == '/' ? "/" : from;
    int opened = ::open(start.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (opened < 0) return fail(errno);
    if (!enter(opened, start)) return fail(0);
    int links = 0;
    std::string last = ".";
    while (!names.empty()) {
        const std::string name = names.front();
        names.pop_front();
        const bool final = names.empty();
        if (name == "..") {
            opened = ::openat(fd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (opened < 0) return fail(errno);
            if (!enter(opened, Parent(at))) return fail(0);
            last = ".";
            continue;
        }
        opened = ::openat(fd, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (opened < 0) {
            // The last name need not exist: it may be about to be made.
            if (final && errno == ENOENT) {
                last = name;
                break;
            }
            return fail(errno);
        }
        struct stat self {}, folder {};
        if (::fstat(opened, &self) != 0 || ::fstat(fd, &folder) != 0) {
            const int error = errno;
            ::close(opened);
            return fail(error);
        }
        if (S_ISLNK(self.st_mode)) {
            if (CouldBePlanted(folder, self, user)) {
                ::close(opened);
                walk.planted = Join(at, name);
                return fail(0);
            }
            if (final && !followLast) {
                ::close(opened);
                last = name;
                break;
            }
            std::vector<char> target(static_cast<size_t>(self.st_size > 0 ? self.st_size : 4095) + 2);
            const ssize_t n = ::readlinkat(opened, "", target.data(), target.size());
            ::close(opened);
            if (n < 0) return fail(errno);
            if (static_cast<size_t>(n) >= target.size()) return fail(ENAMETOOLONG);
            if (++links > MostLinks) return fail(ELOOP);
            const std::string to(target.data(), static_cast<size_t>(n));
            Prepend(to, names);
            if (!to.empty() && to[0] == '/') {
                opened = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
                if (opened < 0) return fail(errno);
                if (!enter(opened, "/")) return fail(0);
            }
            // A link to "." or "/" names the folder it reaches.
            last = ".";
            continue;
        }
        if (final) {
            ::close(opened);
            last = name;
            break;
        }
        if (!S_ISDIR(self.st_mode)) {
            ::close(opened);
            return fail(ENOTDIR);
        }
        if (!enter(opened, Join(at, name))) return fail(0);
        last = ".";
    }
    walk.folder = fd;
    walk.folderPath = at;
    walk.name = last;
    return walk;
}

PathWalk WalkPath(const std::string& path, uid_t user, bool followLast) {
    return WalkPath(".", path, user, followLast);
}
