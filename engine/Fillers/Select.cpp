// Select.cpp -- the filler and clip set of every face.
#include "engine/Fillers/Fillers.h"
