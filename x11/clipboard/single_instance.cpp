#include "x11/clipboard/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace {

// A folder only this user can write to: a real folder, not a link, owned by the user and closed
// to others, so nobody else can plant or hold the lock file.
bool IsPrivateFolder(const std::string &path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == getuid() &&
         (info.st_mode & 077) == 0;
}

std::string LockFolder() {
  const char *runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/' && IsPrivateFolder(runtime))
    return runtime;
  std::string folder = "/tmp/glimvar-" + std::to_string(getuid());
  mkdir(folder.c_str(), 0700);
  return IsPrivateFolder(folder) ? folder : "";
}

// ":0", ":0.0" and "unix:0" name one display; the screen number after the dot is left out, and
// every byte that cannot go into a file name is replaced.
std::string DisplayKey(const char *displayName) {
  std::string name = displayName;
  size_t colon = name.rfind(':');
  if (colon != std::string::npos) {
    size_t dot = name.find('.', colon);
    if (dot != std::string::npos)
      name.erase(dot);
    if (name.compare(0, colon, "unix") == 0)
      name.erase(0, colon);
  }
  for (char &c : name) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 c == '.' || c == '-' || c == '_' || c == ':';
    if (!plain)
      c = '_';
  }
  return name;
}

} // namespace

InstanceGuard TakeInstanceGuard(const char *displayName, int *lockFd) {
  std::string folder = LockFolder();
  if (folder.empty())
    return InstanceGuard::kFailed;
  std::string path = folder + "/glimvar-" + DisplayKey(displayName) + ".lock";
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
