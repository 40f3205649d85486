#pragma once

// The command text inside the process command line: what follows the program's own name and the
// blanks and control bytes after it. A name that begins with a double quote runs to the next
// double quote (or the end of the line); inside it the second byte of a double-byte character of
// the ANSI code page never closes it. Otherwise the name is the run of bytes above 0x20. Returns
// a pointer into the line; nothing is copied, split or unquoted.
const char *CommandTextFrom(const char *commandLine);
