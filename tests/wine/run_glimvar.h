// Runs glimvar.exe with an exact command line and acts as its user: reads and closes every report
// box, checks and closes the preview, and collects the exit code. Every wait is bounded; a child
// that outlives its time is terminated and the run counts as not ended.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "tests/wine/rgb_image.h"

struct ReportBox {
  HWND window;
  std::string caption;
  std::string text; // the text of the box's static control
};

enum class CloseInput {
  Key,          // WM_KEYDOWN through the child's queue
  Character,    // WM_CHAR through the child's queue
  LeftClick,    // WM_LBUTTONDOWN through the child's queue
  TypedKey,     // a key press through the system's input (SendInput)
  ClickedMouse, // a left click through the system's input (SendInput)
};

struct GlimvarRun {
  std::string program;     // the executable, passed as CreateProcessA's application name
  std::string commandLine; // passed unchanged: the program part and the command
  // When set, the preview must show exactly this screen before it is closed.
  const RgbImage *expectedScreen = nullptr;
  CloseInput closeWith = CloseInput::Key;
  // Right and middle clicks, mouse movement and the wheel must leave the preview open.
  bool probeInputsThatKeepItOpen = false;
  std::function<void(HWND preview)> duringPreview;
  std::function<void(const ReportBox &box)> duringFirstBox; // before it is closed
  DWORD timeoutMs = 30000;
  // False when a person at the display answers the boxes and closes the preview: the run is only
  // watched; duringPreview still runs once the preview is up, but nothing is sent to it.
  bool actAsUser = true;
};

struct GlimvarOutcome {
  bool started = false;
  bool ended = false; // by itself, within the time
  DWORD exitCode = 0xFFFFFFFFu;
  std::vector<ReportBox> boxes; // in the order they appeared
  bool previewShown = false;
  bool screenMatched = false;
  std::string screenDifference; // the last mismatch when the screen never matched
  bool keptOpen = true;         // through the inputs that must not close it
  std::string previewNote;      // what went wrong with the preview, if anything
};

GlimvarOutcome RunGlimvar(const GlimvarRun &run);

// The messages of the boxes in order, each without the "** " prefix and the help text; a box whose
// text does not have that form appears whole, between angle brackets.
std::vector<std::string> BoxMessages(const GlimvarOutcome &outcome);

// The part of a command line that names the program: the path in double quotes.
std::string QuotedProgram(const std::string &program);
