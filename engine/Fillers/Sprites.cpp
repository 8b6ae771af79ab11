// Sprites.cpp -- flare and particle scalers.
#include "engine/Fillers/Fillers.h"
