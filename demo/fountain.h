// fountain.h -- the fountain part: particles, sparks, lightning and the vortex.
#pragma once

void Initialize_Fountain();
void Run_Fountain();
