// city.cpp -- the city part: the reflected, rippling city.
#include "demo/city.h"

// Not built yet: loads nothing, plays nothing.
void Initialize_City() {}
void Run_City() {}
