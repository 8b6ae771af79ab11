// Memory modules: the tree, the "-low" rule, deletion order, aligned blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/DPMI/DPMI.h"
#include "platform/dpmi_host.h"
#include "platform/pc.h"
#include "tests/engine_state.h"
#include "tests/guest.h"

namespace {
// Each report text sent through DPMI_ReportHook is kept here, in order, so a test can check which
// messages came and in what sequence.
std::vector<std::string> g_reports;
void Collect(const char* text) { g_reports.emplace_back(text); }

class DpmiTest : public testing::Test {
 protected:
  // The engine globals are cleared before FreshMachine frees the old machine's memory, and the
  // hook is installed before DPMI_Init_Core so that the core's own reports are collected too.
  void SetUp() override {
    ResetEngineState();
    FreshMachine();
    g_reports.clear();
    DPMI_ReportHook = Collect;
    DPMI_Init_Core();
    DPMI_Init_MB(64);
  }
  // The hook is removed with the core, so later tests' reports do not land in g_reports.
  void TearDown() override {
    DPMI_Deinit_Core();
    DPMI_ReportHook = nullptr;
  }
};
}  // namespace

// A zero-size module gets no memory, only an identifier counting up from 0x80000000, yet it can
// still be a parent in the tree.
TEST_F(DpmiTest, ModuleWithoutMemoryIsAnIdentifierAndAParent) {
  void* a = DPMI_New(DPMI_Main, 0, "VESA unit Module");
  void* b = DPMI_New(DPMI_Main, 0, "second");
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a), 0x80000000u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(b), 0x80000001u);
  void* child = DPMI_New(a, 100, "child");
  ASSERT_NE(child, nullptr);
  Module_MB* node = DPMI_Tree_SEEK(DPMI_Core, child);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->Parent, DPMI_Tree_SEEK(DPMI_Core, a));
  EXPECT_STREQ(node->Name, "child");
  EXPECT_EQ(node->Size, 100u);
}

// "-low" in the name puts the block in conventional memory: the handle's low 16 bits are its
// segment, and the block must end below 0xA0000. A request of 1000 bytes becomes 992, that is 62
// whole 16-byte paragraphs (1000 / 16 = 62.5, rounded down), and the report states that size.
TEST_F(DpmiTest, LowModulesUseWholeParagraphsOfConventionalMemory) {
  void* parent = DPMI_New(DPMI_Main, 0, "VESA unit Module");
  void* buf = DPMI_New(parent, 1024, "VESA Information buffer -low");
  ASSERT_NE(buf, nullptr);
  Module_MB* n = DPMI_Tree_SEEK(DPMI_Core, buf);
  EXPECT_EQ(n->Size, 1024u);
  uint16_t seg = uint16_t(n->Handle & 0xFFFF);
  EXPECT_EQ(RealMemSeg(seg, 0), static_cast<uint8_t*>(buf));  // below 1 MB, at its segment
  EXPECT_LT((uint32_t(seg) << 4) + 1024u, 0xA0000u);
  void* odd = DPMI_New(parent, 1000, "odd -low");
  EXPECT_EQ(DPMI_Tree_SEEK(DPMI_Core, odd)->Size, 992u);
  EXPECT_NE(std::string(DPMI_LastReport).find("Allocated 992 Bytes"), std::string::npos);
}

TEST_F(DpmiTest, DeletingAParentFreesItsSubtreeDeepestFirst) {
  void* a = DPMI_New(DPMI_Main, 0, "A");
  void* b = DPMI_New(a, 16, "B");
  DPMI_New(b, 16, "C");
  DPMI_New(a, 16, "D");
  g_reports.clear();
  DPMI_Delete(a);
  std::vector<std::string> destroyed;
  for (const std::string& r : g_reports) {
    // The prefix "<DPMI>: Destroying Module at " is 29 characters long, so substr(29) leaves only
    // the module's name.
    if (r.rfind("<DPMI>: Destroying Module at ", 0) == 0) destroyed.push_back(r.substr(29));
  }
  // D is A's newest and so first child, followed by B; every node's children
  // go before it and its following siblings before it too: C, B, D, then A.
  EXPECT_EQ(destroyed, (std::vector<std::string>{"C", "B", "D", "A"}));
  // After the subtree is gone, the core has no children left, and a search for B finds nothing.
  EXPECT_EQ(DPMI_Core->Child, nullptr);
  EXPECT_EQ(DPMI_Tree_SEEK(DPMI_Core, b), nullptr);
}

// An unknown parent pointer, an allocation too large to succeed and an unknown pointer to delete
// each give null or abort, with a warning left in DPMI_LastReport.
TEST_F(DpmiTest, MissingParentAndFailedAllocationAreWarnings) {
  int dummy;
  EXPECT_EQ(DPMI_New(&dummy, 10, "x"), nullptr);
  EXPECT_STREQ(DPMI_LastReport, "<DPMI> Warning: No valid pointer specified as father module, aborting.");
  EXPECT_EQ(DPMI_New(DPMI_Main, 0x7FFFFFFF, "huge"), nullptr);
  EXPECT_STREQ(DPMI_LastReport, "<DPMI> Warning: Unable to allocate memory. Returning NULL.");
  DPMI_Delete(&dummy);
  EXPECT_STREQ(DPMI_LastReport, "<DPMI> Warning: No valid pointer specified for deletion, aborting.");
}

// The node freed by a deletion is not handed to the next module, so a stale Module_MB pointer
// never matches a live module.
TEST_F(DpmiTest, DestroyedNodesAreNotHandedOutAgain) {
  void* a = DPMI_New(DPMI_Main, 0, "A");
  Module_MB* na = DPMI_Tree_SEEK(DPMI_Core, a);
  DPMI_Delete(a);
  void* b = DPMI_New(DPMI_Main, 0, "B");
  EXPECT_NE(DPMI_Tree_SEEK(DPMI_Core, b), na);
}

// Init_Aligned(4) hands out four 64 KB blocks that are each aligned to 65536 and lie back to back.
// The reported 320 KB is five blocks' worth of space for those four.
TEST_F(DpmiTest, AlignedPool) {
  Init_Aligned(4);
  EXPECT_STREQ(DPMI_LastReport, "<DPMI>: Aligned Buffer initialized. (320KB)");
  uintptr_t prev = 0;
  for (int i = 0; i < 4; ++i) {
    uintptr_t p = reinterpret_cast<uintptr_t>(Get_Aligned_Block());
    EXPECT_EQ(p % 65536, 0u);
    if (i) {
      EXPECT_EQ(p - prev, 65536u);
    }
    prev = p;
    std::memset(reinterpret_cast<void*>(p), 0xAB, 65536);  // the whole block is ours
  }
  EXPECT_EQ(Get_Aligned_Block(), nullptr);  // no fifth block
}

// The free memory must exceed 2 MB. Video BIOS function 0x0F returns the mode in AL, and 3 is
// expected here; the carry flag is clear on success and set when no handler answers vector 0x77.
TEST_F(DpmiTest, RealModeInterruptAndFreeMemory) {
  EXPECT_GT(DPMI_Free_Memory(), 2000000u);
  DPMI_Regs in{}, out{};
  in.AX = 0x0F00;  // video BIOS: get mode
  DPMI_int86(0x10, &in, &out);
  EXPECT_EQ(out.AX & 0xFF, 3);
  EXPECT_EQ(out.CFlag, 0);
  DPMI_int86(0x77, &in, &out);  // nothing answers
  EXPECT_EQ(out.CFlag, 1);
}

// A reset gives the program zeroed real-mode memory at the same addresses
// (devices keep pointers into it), whatever was written before, and again on
// a second reset.
TEST(DpmiHost, ResetZeroesRealModeMemoryInPlace) {
  // FreshMachine is called both before and after, so nothing written here is left for other tests.
  FreshMachine();
  uint8_t* base = RealMem(0);
  for (int round = 0; round < 2; ++round) {
    // The marked bytes cover the start of memory, the BIOS tick count at 0x46C, both video areas,
    // and the last byte of real-mode memory.
    for (uint32_t at : {0u, 0x46Cu, 0x10000u, 0xA0000u, 0xB8000u, RealMem_Size - 4096, RealMem_Size - 1}) {
      *RealMem(at) = uint8_t(0x5A + round);
    }
    std::memset(RealMem(0x20000), 0xC3, 0x30000);
    Dpmi_ResetHost();
    ASSERT_EQ(RealMem(0), base);
    // RealMem_Linear maps a host pointer back to its linear real-mode address, the inverse of
    // RealMem.
    EXPECT_EQ(RealMem_Linear(base + 0x12345), 0x12345u);
    // find_if returns the end when every byte is zero, so the distance equals RealMem_Size only
    // for fully zeroed memory.
    const uint8_t* first = std::find_if(base, base + RealMem_Size, [](uint8_t b) { return b != 0; });
    EXPECT_EQ(first - base, ptrdiff_t(RealMem_Size)) << "round " << round;
  }
  FreshMachine();
}
