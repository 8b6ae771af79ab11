// Lighting.cpp -- ambient plus omni lights per vertex.
#include "engine/Render/Render.h"
