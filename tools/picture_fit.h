// picture_fit.h -- the enlargement the capture tool applies to every picture
// it writes: nearest neighbour by a whole factor, centred on black in a box.
#pragma once
#include <cstdint>
#include <vector>

// Nearest-neighbour enlargement by an integer factor, then, when boxW > 0,
// centred on black in a boxW x boxH picture. A picture that does not fit the
// box at that factor takes the largest factor that fits (or is shrunk to fit).
// Offsets are even, so 2 x 2 chroma blocks never straddle an edge of the
// picture at an even factor.
void Picture_Fit(int w, int h, const std::vector<uint32_t>& src, int scale, int boxW, int boxH, int* outW,
                 int* outH, std::vector<uint32_t>* out);

// Where Picture_Fit puts the picture: dw x dh at (x0, y0) in outW x outH.
struct FitGeometry {
  int outW = 0, outH = 0;
  int dw = 0, dh = 0, x0 = 0, y0 = 0;
  int factor = 0;              // the whole factor, 0 when the picture is shrunk
  bool exactInYuv420 = false;  // an even factor: each chroma sample within one source pixel
};
FitGeometry Picture_FitGeometry(int w, int h, int scale, int boxW, int boxH);

// The frame Picture_Fit would make, straight into BT.709 limited-range
// yuv420p planes (Y, Cb, Cr with their line sizes): the picture converted at
// its own size, each sample repeated. Only for geometries exact in yuv420.
void Picture_FitYuv420(int w, int h, const std::vector<uint32_t>& src, const FitGeometry& g, uint8_t* const planes[3],
                       const int lineSizes[3]);
