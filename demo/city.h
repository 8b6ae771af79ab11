// city.h -- the city part: the reflected, rippling city.
#pragma once

void Initialize_City();
void Run_City();
