// The report box: its layout from the font's measures, its window and properties, its drawing and
// its event loop, and the copy of its text that Ctrl+C offers. The report box's module: it alone
// brings Xft, fontconfig and FreeType into the process.
#include "x11/windows/report_window.h"

#include <X11/Xatom.h>
#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "x11/clipboard/serve_in_background.h"
#include "x11/clipboard/x_error_trap.h"
#include "x11/windows/pointer_monitor.h"
#include "x11/windows/window_modules.h"
#include "x11/windows/window_setup.h"

namespace {

// Fontconfig's sans family at the size of a desktop's dialog text; Xft.dpi scales it.
constexpr char kFontPattern[] = "sans-serif:size=10";
constexpr char kButtonLabel[] = "OK";
constexpr char kClassName[] = "gvReport";

struct TextLine {
  const char *start;
  int length;
};

struct BoxColors {
  XftColor text;
  XftColor panel;
  XftColor bar;
  XftColor button;
  XftColor buttonHeld;
  XftColor border;
  XftColor focus;
};

struct ReportBox {
  Display *display;
  int screen;
  Window window;
  XftFont *font;
  XftDraw *draw;
  BoxColors colors;
  std::vector<TextLine> lines;
  const char *text;
  int width;
  int height;
  int margin;
  int lineHeight;
  int barTop;
  XRectangle button;
  bool buttonHeld;
  bool focused;
  XAtoms atoms;
  // Ctrl+C's copy of the text, answered while the box is open.
  SelectionServer selection;
  Atom utf8String;
  Atom protocols;
  Atom deleteWindow;
};

int TextWidth(const ReportBox &box, const char *start, int length) {
  XGlyphInfo extents;
  XftTextExtents8(box.display, box.font, reinterpret_cast<const FcChar8 *>(start), length,
                  &extents);
  return extents.xOff;
}

// Splits the text at its line feeds and wraps each line wider than `maxWidth` as a message box
// does: at the last blank that keeps the piece within the width (the blanks at the break are
// dropped), or, for a word wider than the box, after as many characters as fit.
void LayOutLines(ReportBox *box, int maxWidth) {
  const char *start = box->text;
  for (;;) {
    const char *end = std::strchr(start, '\n');
    if (end == nullptr)
      end = start + std::strlen(start);
    const char *piece = start;
    for (;;) {
      const int rest = static_cast<int>(end - piece);
      if (TextWidth(*box, piece, rest) <= maxWidth) {
        box->lines.push_back(TextLine{piece, rest});
        break;
      }
      int fits = 0;
      for (int i = 1; i < rest; ++i)
        if (piece[i] == ' ' && piece[i - 1] != ' ' && TextWidth(*box, piece, i) <= maxWidth)
          fits = i;
      int next = fits;
      if (fits == 0) {
        fits = 1;
        while (fits + 1 < rest && TextWidth(*box, piece, fits + 1) <= maxWidth)
          ++fits;
        next = fits;
      }
      box->lines.push_back(TextLine{piece, fits});
      while (next < rest && piece[next] == ' ')
        ++next;
      piece += next;
    }
    if (*end == '\0')
      return;
    start = end + 1;
  }
}

void AllocateColor(ReportBox *box, unsigned short red, unsigned short green, unsigned short blue,
                   XftColor *color) {
  const XRenderColor value{red, green, blue, 0xffff};
  XftColorAllocValue(box->display, DefaultVisual(box->display, box->screen),
                     DefaultColormap(box->display, box->screen), &value, color);
}

void AllocateColors(ReportBox *box) {
  AllocateColor(box, 0, 0, 0, &box->colors.text);
  AllocateColor(box, 0xffff, 0xffff, 0xffff, &box->colors.panel);
  AllocateColor(box, 0xf0f0, 0xf0f0, 0xf0f0, &box->colors.bar);
  AllocateColor(box, 0xe1e1, 0xe1e1, 0xe1e1, &box->colors.button);
  AllocateColor(box, 0xcccc, 0xe4e4, 0xf7f7, &box->colors.buttonHeld);
  AllocateColor(box, 0xadad, 0xadad, 0xadad, &box->colors.border);
  AllocateColor(box, 0x0000, 0x7878, 0xd7d7, &box->colors.focus);
}

void FreeColors(ReportBox *box) {
  Visual *visual = DefaultVisual(box->display, box->screen);
  const Colormap colormap = DefaultColormap(box->display, box->screen);
  for (XftColor *color :
       {&box->colors.text, &box->colors.panel, &box->colors.bar, &box->colors.button,
        &box->colors.buttonHeld, &box->colors.border, &box->colors.focus})
    XftColorFree(box->display, visual, colormap, color);
}

// The box's size from the font: a margin and a line of text are both one line height; lines
// wrap at forty line heights (about seventy characters) or the monitor's width, whichever is less.
void SizeBox(ReportBox *box, const MonitorRect &monitor) {
  box->lineHeight = box->font->ascent + box->font->descent;
  box->margin = box->lineHeight;
  const int wrapWidth = std::max(10 * box->lineHeight,
                                 std::min(40 * box->lineHeight, monitor.width - 4 * box->margin));
  LayOutLines(box, wrapWidth);
  int textWidth = 0;
  for (const TextLine &line : box->lines)
    textWidth = std::max(textWidth, TextWidth(*box, line.start, line.length));
  const int labelWidth = TextWidth(*box, kButtonLabel, static_cast<int>(std::strlen(kButtonLabel)));
  const int buttonWidth = std::max(5 * box->lineHeight, labelWidth + 2 * box->lineHeight);
  const int buttonHeight = box->lineHeight * 3 / 2 + 2;
  box->width = std::max(textWidth, buttonWidth) + 2 * box->margin;
  box->barTop = 2 * box->margin + static_cast<int>(box->lines.size()) * box->lineHeight;
  box->height = box->barTop + buttonHeight + box->lineHeight;
  box->button.width = static_cast<unsigned short>(buttonWidth);
  box->button.height = static_cast<unsigned short>(buttonHeight);
  box->button.x = static_cast<short>(box->width - box->margin - buttonWidth);
  box->button.y = static_cast<short>(box->barTop + box->lineHeight / 2);
}

// A fixed-size dialog of its own class, above other windows, placed by its centre.
void DescribeWindow(ReportBox *box, const char *caption) {
  const WindowSetUp setUp{kClassName,
                          caption,
                          "_NET_WM_WINDOW_TYPE_DIALOG",
                          {"_NET_WM_STATE_ABOVE", nullptr},
                          box->width,
                          box->height,
                          false};
  SetUpTopLevelWindow(box->display, box->window, setUp);
}

bool CreateBoxWindow(ReportBox *box, const char *caption) {
  const MonitorRect monitor = PointerMonitor(box->display, box->screen);
  SizeBox(box, monitor);
  const int x = monitor.x + std::max(0, (monitor.width - box->width) / 2);
  const int y = monitor.y + std::max(0, (monitor.height - box->height) / 2);
  XSetWindowAttributes attributes{};
  attributes.background_pixel = box->colors.panel.pixel;
  attributes.event_mask = ExposureMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask |
                          StructureNotifyMask | FocusChangeMask;
  box->window = XCreateWindow(box->display, RootWindow(box->display, box->screen), x, y,
                              static_cast<unsigned>(box->width), static_cast<unsigned>(box->height),
                              0, CopyFromParent, InputOutput, CopyFromParent,
                              CWBackPixel | CWEventMask, &attributes);
  if (box->window == 0)
    return false;
  DescribeWindow(box, caption);
  box->draw = XftDrawCreate(box->display, box->window, DefaultVisual(box->display, box->screen),
                            DefaultColormap(box->display, box->screen));
  return box->draw != nullptr;
}

void DrawButton(const ReportBox &box) {
  const XRectangle &b = box.button;
  const int frame = box.focused ? 2 : 1;
  XftDrawRect(box.draw, box.focused ? &box.colors.focus : &box.colors.border, b.x, b.y, b.width,
              b.height);
  XftDrawRect(box.draw, box.buttonHeld ? &box.colors.buttonHeld : &box.colors.button, b.x + frame,
              b.y + frame, b.width - 2u * frame, b.height - 2u * frame);
  const int labelLength = static_cast<int>(std::strlen(kButtonLabel));
  const int labelX = b.x + (b.width - TextWidth(box, kButtonLabel, labelLength)) / 2;
  const int labelY = b.y + (b.height - box.lineHeight) / 2 + box.font->ascent;
  XftDrawString8(box.draw, &box.colors.text, box.font, labelX, labelY,
                 reinterpret_cast<const FcChar8 *>(kButtonLabel), labelLength);
}

void Paint(const ReportBox &box) {
  XftDrawRect(box.draw, &box.colors.panel, 0, 0, static_cast<unsigned>(box.width),
              static_cast<unsigned>(box.barTop));
  XftDrawRect(box.draw, &box.colors.bar, 0, box.barTop, static_cast<unsigned>(box.width),
              static_cast<unsigned>(box.height - box.barTop));
  int baseline = box.margin + box.font->ascent;
  for (const TextLine &line : box.lines) {
    XftDrawString8(box.draw, &box.colors.text, box.font, box.margin, baseline,
                   reinterpret_cast<const FcChar8 *>(line.start), line.length);
    baseline += box.lineHeight;
  }
  DrawButton(box);
}

bool OnButton(const ReportBox &box, int x, int y) {
  return x >= box.button.x && x < box.button.x + box.button.width && y >= box.button.y &&
         y < box.button.y + box.button.height;
}

// The text is 7-bit (all the program's reports are), so it is the same bytes as UTF8_STRING and
// as STRING; TEXT is answered as STRING (ICCCM 2.6.2).
std::vector<SelectionOffer> TextOffers(const XAtoms &atoms, const std::string &text) {
  const auto bytes = std::make_shared<const Bytes>(text.begin(), text.end());
  std::vector<SelectionOffer> offers(3);
  offers[0].target = atoms.utf8String;
  offers[1].target = XA_STRING;
  offers[2].target = atoms.text;
  offers[2].type = XA_STRING;
  for (SelectionOffer &offer : offers)
    offer.data = bytes;
  return offers;
}

void TakeClipboard(ReportBox *box, Time time) {
  TakeSelection(&box->selection, TextOffers(box->atoms, box->text), time);
}

// A copy still the clipboard's when the box closes stays pasteable: a background process takes
// it over, as the result is served, until something else is copied.
void HandOverCopy(const ReportBox &box) {
  if (!box.selection.owning)
    return;
  const std::string text = box.text;
  ServeInBackground(
      DisplayString(box.display), [text](const XAtoms &atoms) { return TextOffers(atoms, text); },
      box.selection.ownedAt);
}

// Handles one event; false once the box is to close.
bool HandleEvent(ReportBox *box, XEvent *event) {
  if (HandleSelectionEvent(&box->selection, *event))
    return true;
  switch (event->type) {
  case Expose:
    if (event->xexpose.count == 0)
      Paint(*box);
    return true;
  case MapNotify:
    // Without a window manager nothing else gives the box the keyboard.
    XSetInputFocus(box->display, box->window, RevertToParent, CurrentTime);
    return true;
  case FocusIn:
  case FocusOut:
    if (event->xfocus.detail != NotifyPointer) {
      box->focused = event->type == FocusIn;
      DrawButton(*box);
    }
    return true;
  case KeyPress: {
    const KeySym key = XLookupKeysym(&event->xkey, 0);
    if (key == XK_Return || key == XK_KP_Enter || key == XK_Escape || key == XK_space)
      return false;
    if ((event->xkey.state & ControlMask) != 0 && (key == XK_c || key == XK_Insert))
      TakeClipboard(box, event->xkey.time);
    return true;
  }
  case ButtonPress:
    if (event->xbutton.button == Button1 && OnButton(*box, event->xbutton.x, event->xbutton.y)) {
      box->buttonHeld = true;
      DrawButton(*box);
    }
    return true;
  case ButtonRelease:
    if (event->xbutton.button != Button1 || !box->buttonHeld)
      return true;
    // A click counts when the button is released where it was pressed, as a push button's does.
    if (OnButton(*box, event->xbutton.x, event->xbutton.y))
      return false;
    box->buttonHeld = false;
    DrawButton(*box);
    return true;
  case ClientMessage:
    return !(event->xclient.message_type == box->protocols &&
             static_cast<Atom>(event->xclient.data.l[0]) == box->deleteWindow);
  case MappingNotify:
    XRefreshKeyboardMapping(&event->xmapping);
    return true;
  default:
    return true;
  }
}

void RunBox(ReportBox *box) {
  XMapRaised(box->display, box->window);
  XEvent event;
  // XNextEvent sleeps until the server sends something: no time is spent while the box waits.
  do
    XNextEvent(box->display, &event);
  while (HandleEvent(box, &event));
}

void InternAtoms(ReportBox *box) {
  InternXAtoms(box->display, &box->atoms);
  box->utf8String = box->atoms.utf8String;
  box->protocols = box->atoms.wmProtocols;
  box->deleteWindow = box->atoms.wmDeleteWindow;
}

void WriteToStderr(const char *caption, const char *text) {
  std::fprintf(stderr, "%s\n%s\n", caption, text);
}

} // namespace

void GlimvarShowReportWindow(const char *caption, const char *text) {
  ReportBox box{};
  box.text = text;
  box.display = XOpenDisplay(nullptr);
  if (box.display == nullptr) {
    WriteToStderr(caption, text);
    return;
  }
  box.screen = DefaultScreen(box.display);
  // Errors on the box's own connection are expected and harmless (focus given to a window the
  // window manager has just unmapped, a requestor gone before its answer): they are dropped.
  XErrorTrap trap;
  BeginXErrorTrap(&trap, box.display);
  InternAtoms(&box);
  box.font = XftFontOpenName(box.display, box.screen, kFontPattern);
  if (box.font == nullptr) {
    WriteToStderr(caption, text);
  } else {
    AllocateColors(&box);
    if (CreateBoxWindow(&box, caption)) {
      StartSelectionServer(&box.selection, box.display, &box.atoms, box.window,
                           box.atoms.clipboard);
      RunBox(&box);
      HandOverCopy(box);
    } else
      WriteToStderr(caption, text);
    if (box.draw != nullptr)
      XftDrawDestroy(box.draw);
    if (box.window != 0)
      XDestroyWindow(box.display, box.window);
    FreeColors(&box);
    XftFontClose(box.display, box.font);
  }
  EndXErrorTrap(&trap);
  XCloseDisplay(box.display);
}
