// fuzz_main.cpp -- the libFuzzer entry of one target, chosen at compile time
// (ORBIT_FUZZ_TARGET names an entry of Fuzz_Targets).
#include <cstdlib>

#include "fuzz/fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (Fuzz_Run(ORBIT_FUZZ_TARGET, data, size) < 0) std::abort();  // an unknown target name
  return 0;
}
