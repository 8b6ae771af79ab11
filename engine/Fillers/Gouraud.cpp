// Gouraud.cpp -- the shared edge walker and the Gouraud fillers.
#include "engine/Fillers/Fillers.h"
