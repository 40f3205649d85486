/*
 * Defines the globals that the preview's paint handler draws from.
 */
#include "app/display_state.h"

HGLOBAL displayBlock = nullptr;
int32_t displayWidth = 0;
int32_t displayHeight = 0;
