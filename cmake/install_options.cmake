# Choices of the installed layout, shared by the install rules (cmake/install.cmake) and the
# tests of the installed tree (tests/install.cmake), which CMake reads first.
include(GNUInstallDirs)

option(COSMORIA_INSTALL_SAVER_LINK
  "Install a symbolic link to the program in COSMORIA_SAVER_DIR, where X11 saver daemons look" ON)
set(COSMORIA_SAVER_DIR "libexec/xscreensaver" CACHE STRING
  "Folder of the saver link, relative to the installation prefix or absolute")
# Sizes of the icon theme's PNG files, enlarged from the 32x32 icon without smoothing.
set(COSMORIA_ICON_SIZES 16 32 48 64 128 256)
# Where the user's service manager looks under /usr and /usr/local: not the library folder,
# which may hold an architecture's triplet.
set(COSMORIA_USER_UNIT_DIR "lib/systemd/user" CACHE STRING
  "Folder of the systemd user unit cosmoria-idle.service, relative to the installation prefix or absolute")
