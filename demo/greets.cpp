// greets.cpp -- the greets part.
#include "demo/greets.h"

// Not built yet: loads nothing, plays nothing.
void Initialize_Greets() {}
void Run_Greets() {}
