// Sort.cpp -- the depth sort of the draw list.
#include "engine/Render/Render.h"
