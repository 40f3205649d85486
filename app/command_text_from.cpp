#include "app/command_text_from.h"

#include "platform/win32.h"

const char *CommandTextFrom(const char *commandLine) {
  // Bytes above 127 belong to the name, so compare them unsigned.
  const unsigned char *at = reinterpret_cast<const unsigned char *>(commandLine);
  if (*at == '"') {
    ++at;
    while (*at != '\0' && *at != '"') {
      // A trail byte may have the value of a quote; skip it with its lead byte, but never past
      // the end of the line.
      if (IsDBCSLeadByte(*at) && at[1] != '\0')
        ++at;
      ++at;
    }
    if (*at == '"')
      ++at;
  } else {
    while (*at > ' ')
      ++at;
  }
  while (*at != '\0' && *at <= ' ')
    ++at;
  return reinterpret_cast<const char *>(at);
}
