// fountain.cpp -- the fountain part: particles, sparks, lightning and the vortex.
#include "demo/fountain.h"

// Not built yet: loads nothing, plays nothing.
void Initialize_Fountain() {}
void Run_Fountain() {}
