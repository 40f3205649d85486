// The subset of the Win32 API that Glimvar uses, declared for the builds that are not Windows, so
// the product's sources build unchanged on Linux. Names, signatures, record layouts and constant
// values follow the public Win32 documentation. Two implementations exist, picked at link time: the
// stand-in in standin/ (native tests, benchmark, fuzzing), which tests steer through its
// *_control.h headers, and the Linux program's own few calls in x11/.
#pragma once

#include <cstddef>
#include <cstdint>

#define WINAPI
#define CALLBACK

// ---- Basic types -------------------------------------------------------------------------------
typedef int BOOL;
typedef unsigned char BYTE;
typedef uint16_t WORD;
// Fixed at 32 bits, because the unsigned long behind the Windows type is 64 bits wide on 64-bit
// Linux and would stretch every record below that holds a DWORD.
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef unsigned int UINT;
typedef void VOID;
typedef void *LPVOID;
typedef char *LPSTR;
typedef const char *LPCSTR;
typedef std::size_t SIZE_T;
// Pointer-wide, so WPARAM and LPARAM, built on this and LONG_PTR, can carry a pointer in a 64-bit
// build.
typedef uintptr_t UINT_PTR;
typedef uintptr_t ULONG_PTR;
typedef intptr_t LONG_PTR;
typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;
typedef WORD ATOM;
// Signed fixed point with 30 fraction bits: 1.0 is 1 << 30, or 0x40000000, and 0.5 is 0x20000000.
typedef LONG FXPT2DOT30;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// ---- Handles -----------------------------------------------------------------------------------
typedef void *HANDLE;
// Both are plain void pointers, so the compiler cannot tell a global block from any other HANDLE;
// callers must keep them apart.
typedef HANDLE HGLOBAL;
typedef HANDLE HGDIOBJ;
// Declared but not defined here: each such tag gives its handle a distinct pointer type, so
// passing an HDC for an HWND does not compile. Any of them still converts to HANDLE implicitly,
// while the way back needs a cast.
struct HWND__;
typedef HWND__ *HWND;
struct HDC__;
typedef HDC__ *HDC;
struct HBITMAP__;
typedef HBITMAP__ *HBITMAP;
struct HBRUSH__;
typedef HBRUSH__ *HBRUSH;
struct HICON__;
typedef HICON__ *HICON;
typedef HICON HCURSOR;
struct HINSTANCE__;
typedef HINSTANCE__ *HINSTANCE;
struct HMENU__;
typedef HMENU__ *HMENU;

// Carries a 16-bit number in a pointer. The WORD cast drops higher bits (0x17F00 would become
// 0x7F00), and ULONG_PTR widens the rest to pointer size before the reinterpretation. The result
// is an identifier and must not be dereferenced.
#define MAKEINTRESOURCEA(i) (reinterpret_cast<LPSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))
#define IDC_ARROW MAKEINTRESOURCEA(32512)

// ---- Records -----------------------------------------------------------------------------------
struct POINT {
  LONG x;
  LONG y;
};

// By Win32 convention right and bottom lie just outside the area, so the width is right - left:
// edges 10 and 30 span 20 pixels.
struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};
typedef RECT *LPRECT;

struct SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
};
typedef SECURITY_ATTRIBUTES *LPSECURITY_ATTRIBUTES;

// The pointer at the end makes the size depend on the build: its preceding fields take 20 bytes,
// padded to 24 where pointers are 8 bytes, for 32 in all. Pass sizeof to GetObjectA rather than a
// fixed number.
struct BITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;
  WORD bmPlanes;
  WORD bmBitsPixel;
  LPVOID bmBits;
};

// Width and height are 16-bit here, unlike the LONGs of the later headers, so code must read the
// leading size field before it interprets anything after it.
struct BITMAPCOREHEADER {
  DWORD bcSize;
  WORD bcWidth;
  WORD bcHeight;
  WORD bcPlanes;
  WORD bcBitCount;
};

// A positive biHeight means that the bottom row comes first in memory, a negative one that the top
// row does; take the absolute value before computing sizes.
struct BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};

struct RGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
};

// The one-element array marks where a colour table begins. sizeof is 44, the header plus one
// entry, so a larger table needs storage allocated beyond the struct.
struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
};
typedef BITMAPINFO *LPBITMAPINFO;

struct CIEXYZ {
  FXPT2DOT30 ciexyzX;
  FXPT2DOT30 ciexyzY;
  FXPT2DOT30 ciexyzZ;
};

struct CIEXYZTRIPLE {
  CIEXYZ ciexyzRed;
  CIEXYZ ciexyzGreen;
  CIEXYZ ciexyzBlue;
};

// The first 40 bytes have the layout of BITMAPINFOHEADER, so the shared fields sit at the same
// offsets. The masks bring it to 56 bytes, the colour space type to 60, the endpoints to 96 and
// the gammas to 108.
struct BITMAPV4HEADER {
  DWORD bV4Size;
  LONG bV4Width;
  LONG bV4Height;
  WORD bV4Planes;
  WORD bV4BitCount;
  DWORD bV4V4Compression;
  DWORD bV4SizeImage;
  LONG bV4XPelsPerMeter;
  LONG bV4YPelsPerMeter;
  DWORD bV4ClrUsed;
  DWORD bV4ClrImportant;
  DWORD bV4RedMask;
  DWORD bV4GreenMask;
  DWORD bV4BlueMask;
  DWORD bV4AlphaMask;
  DWORD bV4CSType;
  CIEXYZTRIPLE bV4Endpoints;
  DWORD bV4GammaRed;
  DWORD bV4GammaGreen;
  DWORD bV4GammaBlue;
};
// These sizes are also the values that tell the headers apart in their first field. A LONG or
// DWORD of another width, or unexpected padding, stops the build here instead of misreading image
// data.
static_assert(sizeof(BITMAPCOREHEADER) == 12);
static_assert(sizeof(BITMAPINFOHEADER) == 40);
static_assert(sizeof(BITMAPV4HEADER) == 108);

typedef LRESULT(CALLBACK *WNDPROC)(HWND, UINT, WPARAM, LPARAM);

struct WNDCLASSA {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCSTR lpszMenuName;
  LPCSTR lpszClassName;
};

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};
typedef MSG *LPMSG;

// BeginPaint fills this in, and the same record must go back to EndPaint; its hdc is for use only
// between the two calls.
struct PAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[32];
};
typedef PAINTSTRUCT *LPPAINTSTRUCT;

// ---- Constants ---------------------------------------------------------------------------------
#define MB_OK 0x00000000u
#define IDOK 1

// With this flag the handle is not the data's address: the bytes are reached through GlobalLock.
// Flags combine by OR, so movable and zeroed is 0x0042.
#define GMEM_MOVEABLE 0x0002u
#define GMEM_ZEROINIT 0x0040u

// Zero is left out of the formats because EnumClipboardFormats takes it as the start of a listing
// and returns it at the end.
#define CF_TEXT 1u
#define CF_BITMAP 2u
#define CF_DIB 8u
#define CF_DIBV5 17u

#define BI_RGB 0u
#define BI_RLE8 1u
// With a 40-byte header, three DWORD colour masks follow it, and the pixels start 12 bytes later
// than they would with BI_RGB.
#define BI_BITFIELDS 3u
#define BI_PNG 5u
#define DIB_RGB_COLORS 0u

#define ERROR_SUCCESS 0u
#define ERROR_ACCESS_DENIED 5u
#define ERROR_INVALID_HANDLE 6u
#define ERROR_NOT_ENOUGH_MEMORY 8u
// CreateMutexA still returns a usable handle in this case, so only GetLastError, read straight
// after the call, reveals that the name was taken.
#define ERROR_ALREADY_EXISTS 183u

#define CS_VREDRAW 0x0001u
#define CS_HREDRAW 0x0002u
#define CS_SAVEBITS 0x0800u

#define WS_POPUP 0x80000000u
#define WS_VISIBLE 0x10000000u

#define SW_HIDE 0
#define SW_SHOWNORMAL 1

#define PM_REMOVE 0x0001u

#define WM_CREATE 0x0001u
#define WM_DESTROY 0x0002u
#define WM_PAINT 0x000Fu
#define WM_CLOSE 0x0010u
#define WM_QUIT 0x0012u
#define WM_ERASEBKGND 0x0014u
#define WM_SHOWWINDOW 0x0018u
#define WM_NCCREATE 0x0081u
#define WM_NCDESTROY 0x0082u
#define WM_KEYDOWN 0x0100u
#define WM_KEYUP 0x0101u
#define WM_CHAR 0x0102u
#define WM_SYSKEYDOWN 0x0104u
#define WM_MOUSEMOVE 0x0200u
#define WM_LBUTTONDOWN 0x0201u
#define WM_LBUTTONUP 0x0202u
#define WM_RBUTTONDOWN 0x0204u
#define WM_MBUTTONDOWN 0x0207u
#define WM_MOUSEWHEEL 0x020Au

#define BLACK_BRUSH 4

// ---- KERNEL32 ----------------------------------------------------------------------------------
HGLOBAL WINAPI GlobalAlloc(UINT uFlags, SIZE_T dwBytes);
LPVOID WINAPI GlobalLock(HGLOBAL hMem);
// A FALSE result is not by itself a failure: Win32 also returns it when the lock count drops to
// zero, with the last error left at success.
BOOL WINAPI GlobalUnlock(HGLOBAL hMem);
// The block may move to a new handle. On failure null is returned and the old block stays
// allocated, so keep the old handle until the result is checked.
HGLOBAL WINAPI GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags);
// Success is null; a failure returns the handle that was passed in.
HGLOBAL WINAPI GlobalFree(HGLOBAL hMem);
SIZE_T WINAPI GlobalSize(HGLOBAL hMem);

HANDLE WINAPI CreateMutexA(LPSECURITY_ATTRIBUTES lpMutexAttributes, BOOL bInitialOwner,
                           LPCSTR lpName);
DWORD WINAPI GetLastError();
void WINAPI SetLastError(DWORD dwErrCode);
LPSTR WINAPI GetCommandLineA();
BOOL WINAPI IsDBCSLeadByte(BYTE TestChar);

// ---- USER32: message box -----------------------------------------------------------------------
int WINAPI MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType);

// ---- USER32: clipboard -------------------------------------------------------------------------
BOOL WINAPI OpenClipboard(HWND hWndNewOwner);
BOOL WINAPI CloseClipboard();
BOOL WINAPI EmptyClipboard();
HANDLE WINAPI GetClipboardData(UINT uFormat);
// On success the system owns the handle, and the caller must not free it; on failure it still
// belongs to the caller.
HANDLE WINAPI SetClipboardData(UINT uFormat, HANDLE hMem);
UINT WINAPI EnumClipboardFormats(UINT format);
DWORD WINAPI GetClipboardSequenceNumber();

// ---- USER32 and GDI32: device contexts and bitmaps ---------------------------------------------
HDC WINAPI GetDC(HWND hWnd);
// Pairs with GetDC, while DeleteDC pairs with CreateCompatibleDC; the two releases are not
// interchangeable.
int WINAPI ReleaseDC(HWND hWnd, HDC hDC);
HDC WINAPI CreateCompatibleDC(HDC hdc);
BOOL WINAPI DeleteDC(HDC hdc);
HBITMAP WINAPI CreateCompatibleBitmap(HDC hdc, int cx, int cy);
// Returns the object that was selected before. Keep it and select it back before deleting the new
// one, since a bitmap still selected into a DC should not be deleted.
HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ h);
BOOL WINAPI DeleteObject(HGDIOBJ ho);
HGDIOBJ WINAPI GetStockObject(int i);
int WINAPI GetObjectA(HANDLE h, int c, LPVOID pv);
int WINAPI GetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT cLines, LPVOID lpvBits,
                     LPBITMAPINFO lpbmi, UINT usage);
int WINAPI SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD w, DWORD h, int xSrc, int ySrc,
                             UINT StartScan, UINT cLines, const VOID *lpvBits,
                             const BITMAPINFO *lpbmi, UINT ColorUse);
int WINAPI FillRect(HDC hDC, const RECT *lprc, HBRUSH hbr);

// ---- USER32: windows and messages --------------------------------------------------------------
ATOM WINAPI RegisterClassA(const WNDCLASSA *lpWndClass);
HICON WINAPI LoadIconA(HINSTANCE hInstance, LPCSTR lpIconName);
HCURSOR WINAPI LoadCursorA(HINSTANCE hInstance, LPCSTR lpCursorName);
HWND WINAPI GetDesktopWindow();
BOOL WINAPI GetWindowRect(HWND hWnd, LPRECT lpRect);
BOOL WINAPI GetClientRect(HWND hWnd, LPRECT lpRect);
HWND WINAPI CreateWindowExA(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle,
                            int X, int Y, int nWidth, int nHeight, HWND hWndParent, HMENU hMenu,
                            HINSTANCE hInstance, LPVOID lpParam);
BOOL WINAPI ShowWindow(HWND hWnd, int nCmdShow);
BOOL WINAPI UpdateWindow(HWND hWnd);
BOOL WINAPI DestroyWindow(HWND hWnd);
BOOL WINAPI PeekMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax,
                         UINT wRemoveMsg);
BOOL WINAPI WaitMessage();
BOOL WINAPI TranslateMessage(const MSG *lpMsg);
LRESULT WINAPI DispatchMessageA(const MSG *lpMsg);
BOOL WINAPI PostMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
void WINAPI PostQuitMessage(int nExitCode);
LRESULT WINAPI DefWindowProcA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
HDC WINAPI BeginPaint(HWND hWnd, LPPAINTSTRUCT lpPaint);
BOOL WINAPI EndPaint(HWND hWnd, const PAINTSTRUCT *lpPaint);
