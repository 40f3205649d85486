#pragma once

// Every area of the stand-in back to the state of a fresh process: no clipboard contents, GDI
// objects, windows, blocks, boxes, mutexes, trace entries, hooks or armed failures, the default
// screen, command line and code page.
void StandinResetAll();
