// crash.cpp -- the crash part.
#include "demo/crash.h"

// Not built yet: loads nothing, plays nothing.
void Initialize_Crash() {}
void Run_Crash() {}
