// Flat.cpp -- the flat fillers.
#include "engine/Fillers/Fillers.h"
