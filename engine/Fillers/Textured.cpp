// Textured.cpp -- perspective-correct textured fillers.
#include "engine/Fillers/Fillers.h"
