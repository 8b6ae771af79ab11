// dpmi_host.cpp -- the protected-mode host: extended memory blocks from the
// host heap, conventional memory carved out of the 1 MB real-mode space,
// selectors, real-mode interrupt dispatch to the BIOS devices, and mapping of
// device memory that has a physical address.
#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/dpmi_host.h"
#include "platform/pc.h"

namespace {
// The real-mode address space (conventional memory, video windows, BIOS):
// an anonymous mapping, so a reset hands its pages back to the kernel instead
// of writing 1.1 MB of zeros; pages read as zero until they are written again,
// and a short program never touches most of them.
bool g_realMapped = false;
uint8_t* MapRealMem() {
  void* m = mmap(nullptr, RealMem_Size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  g_realMapped = m != MAP_FAILED;
  if (!g_realMapped) {
    m = std::aligned_alloc(4096, RealMem_Size);
    if (!m) std::abort();
    std::memset(m, 0, RealMem_Size);
  }
  return static_cast<uint8_t*>(m);
}
// Built on first use: devices may reach real-mode memory from their own
// start-up, before this unit's globals would be.
uint8_t* RealBase() {
  static uint8_t* const base = MapRealMem();
  return base;
}

// Conventional memory free for programs: paragraphs 1000h ... 9FFFh.
constexpr uint16_t kDosFirst = 0x1000, kDosEnd = 0xA000;
struct DosBlock {
  uint16_t seg, paras, selector;
};

std::mutex g_lock;
std::vector<DosBlock> g_dosBlocks;  // allocated, sorted by segment
std::map<uint16_t, uint32_t> g_selectors;  // selector -> linear base (real-mode)
uint16_t g_nextSelector = 0x00A7;

struct Block {
  void* mem;
  uint32_t size;
};
std::map<uint32_t, Block> g_blocks;
uint32_t g_nextHandle = 0x00010000;
uint64_t g_memSize = 64u << 20;
uint64_t g_used = 0;

RealModeService g_services[256] = {};

struct PhysRange {
  uint32_t phys, size;
  uint8_t* mem;
};
std::vector<PhysRange> g_ranges;
std::vector<std::pair<void*, uint32_t>> g_mappings;  // linear, size

uint16_t LargestDosFree() {
  uint16_t largest = 0, at = kDosFirst;
  for (const DosBlock& b : g_dosBlocks) {
    if (b.seg > at && b.seg - at > largest) largest = uint16_t(b.seg - at);
    at = uint16_t(b.seg + b.paras);
  }
  if (kDosEnd > at && kDosEnd - at > largest) largest = uint16_t(kDosEnd - at);
  return largest;
}
}  // namespace

uint8_t* RealMem(uint32_t linear) { return RealBase() + (linear % RealMem_Size); }

uint32_t RealMem_Linear(const void* p) {
  auto* b = static_cast<const uint8_t*>(p);
  const uint8_t* base = RealBase();
  if (b >= base && b < base + RealMem_Size) return uint32_t(b - base);
  return 0xFFFFFFFFu;
}

bool Dpmi_AllocMemoryBlock(uint32_t size, void** linear, uint32_t* handle) {
  std::lock_guard<std::mutex> lk(g_lock);
  if (size == 0 || g_used + size > g_memSize) return false;
  void* p = std::aligned_alloc(16, (size + 15) & ~15u);
  if (!p) return false;
  g_used += size;
  *handle = g_nextHandle++;
  *linear = p;
  g_blocks[*handle] = Block{p, size};
  return true;
}

bool Dpmi_FreeMemoryBlock(uint32_t handle) {
  std::lock_guard<std::mutex> lk(g_lock);
  auto it = g_blocks.find(handle);
  if (it == g_blocks.end()) return false;
  std::free(it->second.mem);
  g_used -= it->second.size;
  g_blocks.erase(it);
  return true;
}

bool Dpmi_GetFreeMemoryInfo(uint32_t info[12]) {
  std::lock_guard<std::mutex> lk(g_lock);
  uint64_t free = g_memSize > g_used ? g_memSize - g_used : 0;
  for (int i = 0; i < 12; ++i) info[i] = 0xFFFFFFFFu;  // fields not reported
  info[0] = uint32_t(free > 0xFFFFFFF0u ? 0xFFFFFFF0u : free);
  info[1] = uint32_t(free / 4096);
  info[2] = uint32_t(free / 4096);
  return true;
}

bool Dpmi_AllocDosMemory(uint16_t paragraphs, uint16_t* segment, uint16_t* selector, uint16_t* error,
                         uint16_t* largest) {
  std::lock_guard<std::mutex> lk(g_lock);
  uint16_t at = kDosFirst;
  size_t pos = 0;
  for (; pos <= g_dosBlocks.size(); ++pos) {
    uint16_t end = pos < g_dosBlocks.size() ? g_dosBlocks[pos].seg : kDosEnd;
    if (paragraphs > 0 && end - at >= paragraphs) break;
    if (pos < g_dosBlocks.size()) at = uint16_t(g_dosBlocks[pos].seg + g_dosBlocks[pos].paras);
  }
  if (paragraphs == 0 || pos > g_dosBlocks.size()) {
    *error = 8;  // insufficient memory
    *largest = LargestDosFree();
    return false;
  }
  uint16_t sel = g_nextSelector;
  g_nextSelector = uint16_t(g_nextSelector + 8);
  g_dosBlocks.insert(g_dosBlocks.begin() + long(pos), DosBlock{at, paragraphs, sel});
  g_selectors[sel] = uint32_t(at) << 4;
  std::memset(RealBase() + (uint32_t(at) << 4), 0, uint32_t(paragraphs) << 4);
  *segment = at;
  *selector = sel;
  return true;
}

bool Dpmi_FreeDosMemory(uint16_t selector, uint16_t* error) {
  std::lock_guard<std::mutex> lk(g_lock);
  for (size_t i = 0; i < g_dosBlocks.size(); ++i) {
    if (g_dosBlocks[i].selector == selector) {
      g_dosBlocks.erase(g_dosBlocks.begin() + long(i));
      g_selectors.erase(selector);
      return true;
    }
  }
  *error = 9;  // invalid memory block
  return false;
}

bool Dpmi_GetSegmentBase(uint16_t selector, void** base) {
  std::lock_guard<std::mutex> lk(g_lock);
  auto it = g_selectors.find(selector);
  if (it == g_selectors.end()) return false;
  *base = RealBase() + it->second;
  return true;
}

bool Dpmi_SimulateRealModeInterrupt(uint8_t intno, DpmiRealModeRegs* regs) {
  RealModeService fn = g_services[intno];
  if (!fn) return false;
  fn(*regs);
  return true;
}

bool Dpmi_MapPhysical(uint32_t physical, uint32_t size, void** linear) {
  std::lock_guard<std::mutex> lk(g_lock);
  for (const PhysRange& r : g_ranges) {
    if (physical >= r.phys && uint64_t(physical) + size <= uint64_t(r.phys) + r.size) {
      *linear = r.mem + (physical - r.phys);
      g_mappings.emplace_back(*linear, size);
      return true;
    }
  }
  return false;
}

bool Dpmi_UnmapPhysical(void* linear) {
  std::lock_guard<std::mutex> lk(g_lock);
  for (size_t i = 0; i < g_mappings.size(); ++i) {
    if (g_mappings[i].first == linear) {
      g_mappings.erase(g_mappings.begin() + long(i));
      return true;
    }
  }
  return false;
}

void Dpmi_RegisterRealModeService(uint8_t intno, RealModeService fn) { g_services[intno] = fn; }

void Dpmi_RegisterPhysicalRange(uint32_t physical, uint32_t size, uint8_t* memory) {
  std::lock_guard<std::mutex> lk(g_lock);
  for (PhysRange& r : g_ranges) {
    if (r.phys == physical) {
      r = PhysRange{physical, size, memory};
      return;
    }
  }
  g_ranges.push_back(PhysRange{physical, size, memory});
}

void Dpmi_SetMemorySize(uint64_t bytes) {
  std::lock_guard<std::mutex> lk(g_lock);
  g_memSize = bytes;
}

void Dpmi_ResetHost() {
  std::lock_guard<std::mutex> lk(g_lock);
  for (auto& [h, b] : g_blocks) std::free(b.mem);
  g_blocks.clear();
  g_used = 0;
  g_dosBlocks.clear();
  g_selectors.clear();
  g_mappings.clear();
  // Dropping the pages zeroes them (a fresh anonymous page reads as zero);
  // memory from the fallback allocator is cleared by hand.
  uint8_t* base = RealBase();
  if (!g_realMapped || madvise(base, RealMem_Size, MADV_DONTNEED) != 0) std::memset(base, 0, RealMem_Size);
}
