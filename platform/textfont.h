// textfont.h -- the text screen's 8 x 16 character set in code page 437
// order (generated at build time from a console font of the host system).
#pragma once
#include <cstdint>

extern const uint8_t TextFont8x16[256][16];
