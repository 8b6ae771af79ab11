// Render.cpp -- the draw dispatch: each entry to its filler or the clipper.
#include "engine/Render/Render.h"
