#pragma once

// "job GLIMVAR OUT_DIR COMMAND": the main job on a private display. Waits for the bitmap that was
// put on the X clipboard to reach Wine's, writes it to OUT_DIR\before.bmp, runs glimvar.exe with
// COMMAND as its user would (report boxes are printed and closed; a preview is saved as
// OUT_DIR\preview.bmp and closed by a key), and writes the clipboard bitmap afterwards to
// OUT_DIR\after.bmp. Returns 0 when glimvar ended by itself.
// "user-job GLIMVAR OUT_DIR COMMAND" does the same on a user's display, where the user answers the
// boxes and closes the preview: glimvar is only started and waited for (up to an hour).
int RunMainJob(int argc, char **argv);
