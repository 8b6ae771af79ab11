// test_main.cpp -- unit tests run on a headless machine (virtual time, no
// console hook): each test may re-initialise it.
#include <gtest/gtest.h>

#include "platform/dos.h"
#include "platform/machine.h"
#include "tests/guest.h"

namespace {
// What a test handed to the engine's records goes back when it ends, so the
// leak check sees only what the code under test lost.
class FreeBlocksAfterEachTest : public testing::EmptyTestEventListener {
  void OnTestEnd(const testing::TestInfo&) override { FreeTestBlocks(); }
};
}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  testing::UnitTest::GetInstance()->listeners().Append(new FreeBlocksAfterEachTest);
  MachineConfig cfg;
  cfg.headless = true;
  Machine_Init(cfg);
  // Program output goes through the DOS console, so tests can read it back.
  Console_Install();
  return RUN_ALL_TESTS();
}
