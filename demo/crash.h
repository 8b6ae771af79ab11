// crash.h -- the crash part.
#pragma once

void Initialize_Crash();
void Run_Crash();
