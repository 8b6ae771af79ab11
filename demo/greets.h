// greets.h -- the greets part.
#pragma once

void Initialize_Greets();
void Run_Greets();
