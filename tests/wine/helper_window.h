// Hidden windows of the suite's own processes. Under Wine the clipboard needs one: it lives as long
// as a process with a window keeps Wine's desktop running, and only an opener with a window locks
// other openers out.
#pragma once

#include "platform/win32.h"

// A hidden top-level window of a class registered for it; null window procedure means
// DefWindowProcA.
HWND CreateHelperWindow(const char *className, WNDPROC procedure);

// The driver's own window, made on first use; it owns what the driver puts on the clipboard.
HWND DriverWindow();

// Dispatches every waiting message of this thread.
void PumpMessages();

// Sleeps while dispatching messages: a program that stops answering its windows' messages stalls
// every other program that sends it one (under Wine, for seconds at a time).
void SleepPumping(DWORD ms);

// Waits for the event while dispatching messages; false when the time runs out first.
bool WaitPumping(HANDLE event, DWORD timeoutMs);

// Waits for any of the handles while dispatching messages: the index of the first one signalled,
// or -1 when the time runs out first.
int WaitAnyPumping(int count, const HANDLE *handles, DWORD timeoutMs);
