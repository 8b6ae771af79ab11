// wasm_compat.h -- seen first by every source of the virtual PC in the
// browser build (a forced include).
#pragma once
// libxmp's header includes emscripten.h inside extern "C", where its C++
// templates cannot be: included here first, its guard keeps it out of there.
#include <emscripten.h>
