// fountain_fx.cpp -- the fountain's lightning, sparks and vortex.
#include "demo/fountain.h"
