// The windows' modules: the report box and the preview each in a shared object of its own beside
// the program (lib/glimvar next to its bin folder), which the program loads only to show that
// window, so that a press that shows nothing maps none of their libraries. Their entries, by
// these names, for both sides; plain C types pass between them.
#pragma once

#include <X11/Xlib.h>
#include <cstdint>

// Where the program finds them, from the folder of its own file (links resolved).
inline constexpr char kModuleFolder[] = "../lib/glimvar/";
inline constexpr char kReportBoxModule[] = "glimvar-report-box.so";
inline constexpr char kPreviewModule[] = "glimvar-preview.so";

extern "C" {
// What ShowReportWindow (report_window.h) does, in the report box's module.
[[gnu::visibility("default")]] void GlimvarShowReportWindow(const char *caption, const char *text);
// What ShowPreview (preview_window.h) does, in the preview's module.
[[gnu::visibility("default")]] bool GlimvarShowPreview(Display *display, const uint8_t *rows,
                                                       int32_t width, int32_t height,
                                                       const uint8_t *alphaRows);
}
