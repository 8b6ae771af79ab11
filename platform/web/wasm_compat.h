// wasm_compat.h -- seen first by every source of the virtual PC in the
// browser build (a forced include).
#pragma once
// libxmp's header includes emscripten.h inside extern "C", where its C++
// templates cannot be: included here first, its guard keeps it out of there.
#include <emscripten.h>

#if defined(__cplusplus) && defined(__SSE__)
#include <xmmintrin.h>
// WebAssembly's floating point has one environment (round to nearest, no
// flush to zero) and no control register to load: saving and restoring the
// SSE control word around the music is a no-op there.
inline void _mm_setcsr(unsigned) {}
#endif
