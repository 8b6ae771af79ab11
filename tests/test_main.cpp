// test_main.cpp -- unit tests run on a headless machine (virtual time, no
// console hook): each test may re-initialise it.
#include <gtest/gtest.h>

#include "platform/dos.h"
#include "platform/machine.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  MachineConfig cfg;
  cfg.headless = true;
  Machine_Init(cfg);
  // Program output goes through the DOS console, so tests can read it back.
  Console_Install();
  return RUN_ALL_TESTS();
}
