// glimvar-keeper.exe: keeps Wine's desktop process, and so Wine's start-up work, alive between
// runs of glimvar. Without a Windows process left, Wine ends its desktop process after every run,
// and the next run pays for starting it again and may meet the old one shutting down.
//
//   glimvar-keeper.exe STAMP_FILE IDLE_SECONDS
//
// Lives while STAMP_FILE was written within the last IDLE_SECONDS; one keeper per Wine prefix.
#include <windows.h>

#include <cstdlib>

int main(int argc, char **argv) {
  if (argc != 3)
    return 2;
  CreateMutexA(nullptr, TRUE, "GlimvarDesktopKeeper");
  if (GetLastError() == ERROR_ALREADY_EXISTS)
    return 0;
  // A process counts for the desktop once it uses its windows.
  GetDesktopWindow();
  ULONGLONG idle = static_cast<ULONGLONG>(std::atoi(argv[2])) * 10000000ULL;
  for (;;) {
    Sleep(2000);
    WIN32_FILE_ATTRIBUTE_DATA stamp;
    if (!GetFileAttributesExA(argv[1], GetFileExInfoStandard, &stamp))
      return 0;
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER written{};
    written.LowPart = stamp.ftLastWriteTime.dwLowDateTime;
    written.HighPart = stamp.ftLastWriteTime.dwHighDateTime;
    ULARGE_INTEGER current{};
    current.LowPart = now.dwLowDateTime;
    current.HighPart = now.dwHighDateTime;
    if (current.QuadPart > written.QuadPart + idle)
      return 0;
  }
}
