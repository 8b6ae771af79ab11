// Sprites_sse2.cpp -- a sprite row four pixels per packed unsigned-saturating
// add. Without byte 3 the texel's fourth byte is masked to 0, and a saturating
// add of 0 leaves the page byte as it was, so both rows match the portable
// loop byte for byte.
#include <cstring>

#include "engine/Fillers/Spans.h"
#include "engine/MISC/Targets.h"

namespace {
template <bool All4>
ORBIT_SSE2 void Add_Row(uint8_t* dst, const uint8_t* trow, const uint32_t* cols, int32_t w) {
  const __m128i mask = _mm_set1_epi32(All4 ? -1 : 0x00FFFFFF);
  int32_t i = 0;
  for (; i + 4 <= w; i += 4, dst += 16) {
    uint32_t t0, t1, t2, t3;
    std::memcpy(&t0, trow + cols[i], 4);
    std::memcpy(&t1, trow + cols[i + 1], 4);
    std::memcpy(&t2, trow + cols[i + 2], 4);
    std::memcpy(&t3, trow + cols[i + 3], 4);
    __m128i tx = _mm_and_si128(_mm_set_epi32(int(t3), int(t2), int(t1), int(t0)), mask);
    __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_adds_epu8(d, tx));
  }
  for (; i < w; ++i, dst += 4) Sprite_Add<All4>(dst, trow + cols[i]);
}
}  // namespace

ORBIT_SSE2 void Sprite_Row_SSE2(uint8_t* dst, const uint8_t* trow, const uint32_t* cols, int32_t w) {
  Add_Row<false>(dst, trow, cols, w);
}
ORBIT_SSE2 void Sprite_Row4_SSE2(uint8_t* dst, const uint8_t* trow, const uint32_t* cols, int32_t w) {
  Add_Row<true>(dst, trow, cols, w);
}
