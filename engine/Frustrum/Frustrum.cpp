// Frustrum.cpp -- triangle clipping against the view volume.
#include "engine/Frustrum/Frustrum.h"
