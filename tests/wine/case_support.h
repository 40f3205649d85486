// What the cases share: where things are, how a run is set up, and the checks every run gets.
#pragma once

#include <string>
#include <vector>

#include "tests/wine/read_clipboard.h"
#include "tests/wine/rgb_image.h"
#include "tests/wine/run_glimvar.h"

struct SuitePaths {
  std::string glimvar; // Windows path of glimvar.exe
  std::string sample;  // Windows path of the bundled sample picture (24-bit BMP)
  std::string work;    // a directory the suite may write to
};
SuitePaths &Paths();

// The bundled sample picture, 320 × 240.
const RgbImage &SampleImage();

// A run of glimvar.exe from its own path in double quotes, then one blank and the command; with an
// empty command the line is the quoted path alone (a start without an argument).
GlimvarRun RunOf(const std::string &command);

// Every run ends by itself with exit code 0, and a preview it showed went as planned.
void CheckEndedWithZero(const GlimvarOutcome &outcome);

// The clipboard holds nothing but the published bitmap (and the formats the system derives from
// it), in the screen's colour format, with exactly these pixels as that format holds them.
void CheckClipboardHoldsResult(const ClipboardContents &after, const RgbImage &expected);

// Same formats, same bitmap pixels, same text.
void CheckClipboardUnchanged(const ClipboardContents &after, const ClipboardContents &before);

int ScreenBitsPerPixel();

// Registration of each group of cases.
void AddFormCases();
void AddDepthCases();
void AddReportCases();
void AddBusyCases();
void AddDibCases();
void AddInstanceCases();
void AddLargeBitmapCases();
void AddPreviewCases();
void AddCommandLineCases();
