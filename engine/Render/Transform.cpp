// Transform.cpp -- sphere culling, projection, outcodes and the draw list.
#include "engine/Render/Render.h"
