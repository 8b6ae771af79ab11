// Animate.cpp -- key tracks evaluated at CurFrame, the camera, the hierarchy.
#include "engine/Render/Render.h"
