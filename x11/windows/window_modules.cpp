// The program's side of the windows: each window's module loaded on its first use. A module is
// never unloaded: the libraries it brought hook into Xlib's displays (Xft's and RandR's
// close-display hooks), which must stay valid until the process ends.
#include "x11/windows/window_modules.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "x11/windows/preview_window.h"
#include "x11/windows/report_window.h"

namespace {

// The module's path: the module folder taken from the folder of the program's file, as the kernel
// names it. Not dlopen's $ORIGIN, which names the folder of whoever calls dlopen: a sanitizer's
// runtime, where one stands between.
bool ModulePath(const char *module, char (&path)[PATH_MAX]) {
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0)
    return false;
  path[length] = '\0';
  char *slash = std::strrchr(path, '/');
  if (slash == nullptr)
    return false;
  const size_t room = sizeof path - static_cast<size_t>(slash + 1 - path);
  const int written = std::snprintf(slash + 1, room, "%s%s", kModuleFolder, module);
  return written > 0 && static_cast<size_t>(written) < room;
}

// The entry `name` of the module, or null, with why on stderr, when the module is missing or
// broken.
void *ModuleEntry(const char *module, const char *name) {
  char path[PATH_MAX];
  if (!ModulePath(module, path)) {
    std::fprintf(stderr, "glimvar: the program's own folder is unknown\n");
    return nullptr;
  }
  void *handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  void *entry = handle != nullptr ? dlsym(handle, name) : nullptr;
  if (entry == nullptr)
    std::fprintf(stderr, "glimvar: %s\n", dlerror());
  return entry;
}

} // namespace

void ShowReportWindow(const char *caption, const char *text) {
  auto *show = reinterpret_cast<decltype(&GlimvarShowReportWindow)>(
      ModuleEntry(kReportBoxModule, "GlimvarShowReportWindow"));
  if (show == nullptr) {
    // The report still reaches whoever reads the program's output.
    std::fprintf(stderr, "%s\n%s\n", caption, text);
    return;
  }
  show(caption, text);
}

bool ShowPreview(Display *display, const uint8_t *rows, int32_t width, int32_t height,
                 const uint8_t *alphaRows) {
  auto *show = reinterpret_cast<decltype(&GlimvarShowPreview)>(
      ModuleEntry(kPreviewModule, "GlimvarShowPreview"));
  return show != nullptr && show(display, rows, width, height, alphaRows);
}
