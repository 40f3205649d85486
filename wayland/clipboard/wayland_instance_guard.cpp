#include "wayland/clipboard/wayland_instance_guard.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace {

// Nobody else can plant, replace or hold a file in it: not a link, the user's, closed to others.
bool IsPrivateFolder(const char *path) {
  struct stat info;
  return path != nullptr && path[0] == '/' && lstat(path, &info) == 0 && S_ISDIR(info.st_mode) &&
         info.st_uid == getuid() && (info.st_mode & 077) == 0;
}

// The display's name as a file name: every byte that cannot go into one is replaced.
std::string FileNameOf(const char *waylandDisplay) {
  std::string name = waylandDisplay;
  for (char &c : name) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 c == '.' || c == '-' || c == '_';
    if (!plain)
      c = '_';
  }
  return name;
}

} // namespace

InstanceGuard TakeWaylandInstanceGuard(int *lockFd) {
  const char *runtime = std::getenv("XDG_RUNTIME_DIR");
  const char *waylandDisplay = std::getenv("WAYLAND_DISPLAY");
  if (!IsPrivateFolder(runtime) || waylandDisplay == nullptr)
    return InstanceGuard::kFailed;
  std::string path =
      std::string(runtime) + "/glimvar-wayland-" + FileNameOf(waylandDisplay) + ".lock";
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0)
    return InstanceGuard::kFailed;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int error = errno;
    close(fd);
    return error == EWOULDBLOCK ? InstanceGuard::kBusy : InstanceGuard::kFailed;
  }
  *lockFd = fd;
  return InstanceGuard::kHeld;
}
