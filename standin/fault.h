// The stand-in areas' side of the fault injector (tests use fault_control.h).
#pragma once

#include "standin/fault_control.h"

// Called first by every fallible stand-in function: true when this call is to fail.
bool StandinCallFails(StandinCall call);
