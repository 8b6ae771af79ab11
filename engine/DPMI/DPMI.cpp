// DPMI.cpp -- memory modules. A module's name decides where its memory lives:
// "-low" in the name asks for conventional memory (BIOS calls read and write
// it), anything else for extended memory. Deleting a module frees its whole
// subtree, deepest first.
#include "engine/DPMI/DPMI.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/dos.h"
#include "platform/dpmi_host.h"

// Keeps a tree of named memory modules rooted at DPMI_Core, whose nodes come from one fixed pool
// chained by NextFree/PrevFree, with DPMI_Free marking the first node not yet handed out.
// DPMI_Init_Core must run first and DPMI_Init_MB next, since the pool is allocated through the
// core node and module creation draws from DPMI_Free. A module is found by its Mem value, searched
// depth first from the core, so callers name a parent or a victim by the pointer they were given.
// Beside the tree sit a pool of 64 KB-aligned blocks and thin wrappers for real-mode interrupts
// and physical mappings. Every report goes into DPMI_LastReport and, if set, to DPMI_ReportHook.
Module_MB* DPMI_Core = nullptr;
uint32_t DPMI_Core_Handle = 0;
void* DPMI_MBPool = nullptr;
void* DPMI_Main = nullptr;
Module_MB* DPMI_Free = nullptr;
// Memory-less modules get Mem values counting up from here, so each has its own key for
// DPMI_Tree_SEEK; DPMI_Init_MB and DPMI_Deinit_Core set it back.
uintptr_t DPMI_Index = 0x80000000u;
int DPMI_InitFlag = 0;

uint8_t* DPMI_HeapSlack = nullptr;
uint8_t* DPMI_Aligned = nullptr;
Aligned_MB* DPMI_AMB = nullptr;
Aligned_MB* DPMI_AFree = nullptr;

char DPMI_LastReport[512];
void (*DPMI_ReportHook)(const char* text) = nullptr;

namespace {
void Report(const char* prefix, const char* fmt, va_list ap) {
  // The prefixes are short constants, so n stays well below the buffer size; the formatted message
  // is cut off at 512 bytes in all.
  int n = std::snprintf(DPMI_LastReport, sizeof DPMI_LastReport, "%s", prefix);
  std::vsnprintf(DPMI_LastReport + n, sizeof DPMI_LastReport - size_t(n), fmt, ap);
  if (DPMI_ReportHook) DPMI_ReportHook(DPMI_LastReport);
}

void Message(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  Report("<DPMI>: ", fmt, ap);
  va_end(ap);
}

void Warning(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  Report("<DPMI> Warning: ", fmt, ap);
  va_end(ap);
}

// Reports like the others, then leaves the program with -1; callers never see it return.
[[noreturn]] void Fatal(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  Report("<DPMI> Fatal Error: ", fmt, ap);
  va_end(ap);
  dos_exit(-1);
}

// A null name is never low, and the same test picks the free routine in DPMI_Destroy, so memory
// goes back the way it came.
bool IsLow(const char* name) { return name && std::strstr(name, "-low") != nullptr; }

char* CopyName(const char* name) {
  // A null name is stored as an empty string; the copy is nullptr if malloc fails.
  if (!name) name = "";
  size_t n = std::strlen(name) + 1;
  char* c = static_cast<char*>(std::malloc(n));
  if (c) std::memcpy(c, name, n);
  return c;
}

// Take the node out of the pool list and put it back just before DPMI_Free.
void PoolMoveBeforeFree(Module_MB* node) {
  // The pool list holds handed-out nodes ahead of DPMI_Free and unused ones from it on; this
  // splice keeps a node on the handed-out side.
  if (node->PrevFree) node->PrevFree->NextFree = node->NextFree;
  if (node->NextFree) node->NextFree->PrevFree = node->PrevFree;
  Module_MB* at = DPMI_Free;
  if (at) {
    node->NextFree = at;
    node->PrevFree = at->PrevFree;
    if (at->PrevFree) at->PrevFree->NextFree = node;
    at->PrevFree = node;
  } else {
    // Pool used up: the end of the list is "before the free part".
    Module_MB* last = static_cast<Module_MB*>(DPMI_MBPool);
    while (last && last->NextFree && last->NextFree != node) last = last->NextFree;
    if (last == node) last = nullptr;
    node->PrevFree = last;
    node->NextFree = nullptr;
    if (last) last->NextFree = node;
  }
}
}  // namespace

void DPMI_Init_Core() {
  void* mem;
  uint32_t handle;
  // The core node lives in its own host block, zeroed so Child, Next and Size start empty.
  if (!Dpmi_AllocMemoryBlock(sizeof(Module_MB), &mem, &handle)) Fatal("Failed to initialize DPMI core module!!");
  DPMI_Core = static_cast<Module_MB*>(mem);
  DPMI_Core_Handle = handle;
  std::memset(DPMI_Core, 0, sizeof(Module_MB));
  DPMI_Core->Name = CopyName("DPMI Core Module");
  std::printf("Varnel's Integrated DPMI memory Abstraction unit, Version 1.21.\n");
  DPMI_InitFlag = 1;
}

void DPMI_Init_MB(uint32_t n) {
  // Written before the n == 0 check, so DPMI_Core must already exist. Example: n = 4 gives pool[0]
  // to pool[3] chained both ways, pool[3].NextFree null and DPMI_Free at pool[0].
  DPMI_Core->Size = n * uint32_t(sizeof(Module_MB));
  void* mem;
  uint32_t handle;
  if (n == 0 || !Dpmi_AllocMemoryBlock(DPMI_Core->Size, &mem, &handle)) Fatal("Failed to allocate the module pool!!");
  // The core's Mem is the pool base, so DPMI_New(DPMI_Main, ...) finds the core as parent and
  // attaches a top-level module.
  DPMI_Core->Mem = mem;
  DPMI_Core->Handle = handle;
  DPMI_MBPool = DPMI_Main = mem;
  Module_MB* pool = static_cast<Module_MB*>(mem);
  std::memset(pool, 0, DPMI_Core->Size);
  for (uint32_t i = 0; i < n; ++i) {
    pool[i].NextFree = i + 1 < n ? &pool[i + 1] : nullptr;
    pool[i].PrevFree = i > 0 ? &pool[i - 1] : nullptr;
  }
  DPMI_Free = &pool[0];
  DPMI_Index = 0x80000000u;
}

// parent is a Mem value, not a node; without a core or a match nothing is created.
void* DPMI_New(void* parent, uint32_t size, const char* name) {
  Module_MB* node = DPMI_Core ? DPMI_Tree_SEEK(DPMI_Core, parent) : nullptr;
  if (!node) {
    Warning("No valid pointer specified as father module, aborting.");
    return nullptr;
  }
  return DPMI_NewModule(node, size, name);
}

void* DPMI_NewModule(Module_MB* node, uint32_t size, const char* name) {
  Module_MB* n = DPMI_Free;
  if (!n) {
    Warning("Module pool exhausted, returning NULL.");
    return nullptr;
  }
  // The name is copied first because IsLow reads it and the allocators put it in their reports.
  n->Name = CopyName(name);
  if (size > 0) {
    void* mem = IsLow(name) ? Low_Memory_Allocate(n, size) : Memory_Allocate(n, size);
    if (!mem) {
      // On failure the node stays at DPMI_Free, out of the tree, for the next request.
      std::free(n->Name);
      n->Name = nullptr;
      Warning("Unable to allocate memory. Returning NULL.");
      return nullptr;
    }
  } else {
    // A zero size takes an identifier instead of memory: the first such module gets 0x80000000,
    // the next 0x80000001.
    n->Mem = reinterpret_cast<void*>(DPMI_Index);
    ++DPMI_Index;
  }
  // New modules go to the front of the parent's child list; DPMI_Free moves on only once the node
  // is linked.
  n->Next = node->Child;
  node->Child = n;
  n->Parent = node;
  DPMI_Free = n->NextFree;
  return n->Mem;
}

Module_MB* DPMI_Tree_SEEK(Module_MB* node, void* mem) {
  // Siblings iteratively, children recursively: a long list of modules at one
  // level must not cost stack depth.
  for (; node; node = node->Next) {
    // The first match in depth-first order wins, so Mem values are expected to be unique.
    if (node->Mem == mem) return node;
    if (node->Child) {
      if (Module_MB* hit = DPMI_Tree_SEEK(node->Child, mem)) return hit;
    }
  }
  return nullptr;
}

void* Memory_Allocate(Module_MB* node, uint32_t size) {
  // A node that already has memory keeps it; that memory is returned with a warning and nothing
  // new is allocated.
  if (node->Mem) {
    Warning("Module %s already allocated, ignoring request.", node->Name);
    return node->Mem;
  }
  void* mem;
  uint32_t handle;
  if (!Dpmi_AllocMemoryBlock(size, &mem, &handle)) {
    Warning("Failed while attempting to allocate %d Bytes for module %s,returning NULL.", int(size), node->Name);
    return nullptr;
  }
  node->Mem = mem;
  node->Handle = handle;
  node->Size = size;
  Message("Allocated %d Bytes for Module %s.", int(size), node->Name);
  return mem;
}

void* Low_Memory_Allocate(Module_MB* node, uint32_t size) {
  uint16_t seg = 0, sel = 0, err = 0, largest = 0;
  // Bytes become 16-byte paragraphs rounded down: 1000 bytes give 62 paragraphs, and Size below
  // records 992.
  uint32_t paras = size / 16;
  if (paras > 0xFFFF || !Dpmi_AllocDosMemory(uint16_t(paras), &seg, &sel, &err, &largest)) {
    Warning("Failed to allocate LOW Memory block of %d Paragraphs.\n DOS -- ERROR code = %d,Largest block = %d.",
            int(size), int(err), int(largest));
    return nullptr;
  }
  void* base;
  if (!Dpmi_GetSegmentBase(sel, &base)) {
    Warning("Could not convert Segmented memory Selector to Linear address.");
    return nullptr;
  }
  node->Size = size & ~15u;
  // Selector in the high half, segment in the low half; Low_Memory_Free shifts the selector back
  // out.
  node->Handle = uint32_t(sel) << 16 | seg;
  node->Mem = base;
  Message("Allocated %d Bytes for Module %s.", int(node->Size), node->Name);
  return base;
}

void Memory_Free(Module_MB* node) {
  // On failure the node keeps Mem, Handle and Size, so a later free can try again.
  if (!Dpmi_FreeMemoryBlock(node->Handle)) {
    Warning("Failed while attempting to free %d Bytes at module %s,aborting.", int(node->Size), node->Name);
    return;
  }
  Message("Freed %d Bytes at module %s", int(node->Size), node->Name);
  node->Mem = nullptr;
  node->Handle = 0;
  node->Size = 0;
}

void Low_Memory_Free(Module_MB* node) {
  uint16_t err = 0;
  if (!Dpmi_FreeDosMemory(uint16_t(node->Handle >> 16), &err)) {
    Warning("Failed while attempting to free %d Bytes at LOW module %s,aborting.\n  DOS -- Error code - %d",
            int(node->Size), node->Name, int(err));
    return;
  }
  Message("Freed %d Bytes at module %s", int(node->Size), node->Name);
  node->Mem = nullptr;
  node->Handle = 0;
  node->Size = 0;
}

void DPMI_Delete(void* mem) {
  Module_MB* node = DPMI_Core ? DPMI_Tree_SEEK(DPMI_Core, mem) : nullptr;
  if (!node) {
    Warning("No valid pointer specified for deletion, aborting.");
    return;
  }
  // Children go first, then the module itself is unlinked from its parent and freed.
  if (node->Child) DPMI_RecDestroy(node->Child);
  DPMI_Destroy(node);
}

void DPMI_RecDestroy(Module_MB* node) {
  // Descends into Child and along Next, so the whole sibling chain after this node is destroyed
  // too, last and deepest first; DPMI_Delete hands it only the first child. Stack depth grows with
  // each sibling here.
  if (node->Child) DPMI_RecDestroy(node->Child);
  if (node->Next) DPMI_RecDestroy(node->Next);
  DPMI_Destroy(node);
}

void DPMI_Destroy(Module_MB* node) {
  Message("Destroying Module at %s", node->Name);
  if (Module_MB* p = node->Parent) {
    // The node is unlinked from its parent's child list, at the head or after the sibling that
    // points to it.
    if (p->Child == node) {
      p->Child = node->Next;
    } else {
      for (Module_MB* s = p->Child; s; s = s->Next) {
        if (s->Next == node) {
          s->Next = node->Next;
          break;
        }
      }
    }
  }
  // Memory-less modules have Size 0, so their identifier is never passed to a free routine.
  if (node->Size > 0) {
    if (IsLow(node->Name)) {
      Low_Memory_Free(node);
    } else {
      Memory_Free(node);
    }
  }
  node->Parent = node->Next = node->Child = nullptr;
  // The core keeps its name and is never put back in the pool.
  if (node != DPMI_Core) {
    std::free(node->Name);
    node->Name = nullptr;
    PoolMoveBeforeFree(node);
  }
}

void DPMI_Deinit_Core() {
  if (!DPMI_Core) return;
  if (DPMI_Core->Child) DPMI_RecDestroy(DPMI_Core->Child);
  DPMI_Core->Child = nullptr;
  // After DPMI_Init_MB the core's Size is the pool's, so this frees the pool block; the core's own
  // block goes last, and failing that is fatal.
  if (DPMI_Core->Size > 0) Dpmi_FreeMemoryBlock(DPMI_Core->Handle);
  std::free(DPMI_Core->Name);
  if (!Dpmi_FreeMemoryBlock(DPMI_Core_Handle)) Fatal("Failed to De-initialize DPMI core module!!");
  Message("Unit De-initialized.");
  DPMI_Core = nullptr;
  DPMI_Core_Handle = 0;
  DPMI_MBPool = DPMI_Main = nullptr;
  DPMI_Free = nullptr;
  DPMI_Index = 0x80000000u;
  DPMI_InitFlag = 0;
}

uint32_t DPMI_Get_Handle(void* mem) {
  Module_MB* node = DPMI_Core ? DPMI_Tree_SEEK(DPMI_Core, mem) : nullptr;
  // 0 when no module has this Mem value.
  return node ? node->Handle : 0;
}

uint32_t DPMI_Free_Memory() {
  uint32_t info[12];
  // The first word of the host's free-memory record, or 0 when the query fails.
  if (!Dpmi_GetFreeMemoryInfo(info)) return 0;
  return info[0];
}

void* D_New(uint32_t size) {
  void* mem;
  uint32_t handle;
  // Four extra bytes hold the host handle in front of the returned pointer: asking for 100
  // allocates 104.
  if (!Dpmi_AllocMemoryBlock(size + 4, &mem, &handle)) {
    Warning("Failed to allocate %d Bytes, returning NULL.", int(size));
    return nullptr;
  }
  std::memcpy(mem, &handle, 4);
  return static_cast<uint8_t*>(mem) + 4;
}

void Init_Aligned(uint32_t n) {
  // One spare 64 KB block lets the start be rounded up and still leave n whole blocks. Example:
  // slack at 0x12344 gives 0x12344 - 0x2344 + 0x10000 = 0x20000.
  DPMI_HeapSlack = static_cast<uint8_t*>(D_New((n + 1) * 65536));
  if (!DPMI_HeapSlack) {
    Warning("Failed to Initialize Aligned Buffer! [H.Slack allocation error]");
    return;
  }
  uintptr_t slack = reinterpret_cast<uintptr_t>(DPMI_HeapSlack);
  DPMI_Aligned = reinterpret_cast<uint8_t*>(slack - (slack % 65536) + 65536);
  // D_New's blocks sit 4 bytes past the host's alignment; the table holds
  // pointers, so it starts at the next 8-byte boundary of its block.
  uint8_t* table = static_cast<uint8_t*>(D_New((n + 1) * uint32_t(sizeof(Aligned_MB)) + 8));
  if (!table) {
    Warning("Failed to Initialize Aligned Buffer! [AMB table allocation error]");
    return;
  }
  // Rounds up to a multiple of 8; the extra 8 bytes requested cover that shift.
  DPMI_AMB = reinterpret_cast<Aligned_MB*>((reinterpret_cast<uintptr_t>(table) + 7) & ~uintptr_t(7));
  for (uint32_t k = 0; k <= n; ++k) {
    // Entry 0 has no block; entry k holds block k - 1, so with n = 0 nothing is free.
    DPMI_AMB[k].Addr = k ? DPMI_Aligned + size_t(k - 1) * 65536 : nullptr;
    DPMI_AMB[k].Prev = k ? &DPMI_AMB[k - 1] : nullptr;
    DPMI_AMB[k].Next = k < n ? &DPMI_AMB[k + 1] : nullptr;
  }
  DPMI_AFree = n ? &DPMI_AMB[1] : nullptr;
  Message("Aligned Buffer initialized. (%dKB)", int(n * 64 + 64));
}

uint8_t* Get_Aligned_Block() {
  // Blocks are handed out in address order; nullptr also when Init_Aligned failed or never ran.
  if (!DPMI_AFree) return nullptr;  // more blocks taken than reserved
  uint8_t* addr = DPMI_AFree->Addr;
  DPMI_AFree = DPMI_AFree->Next;
  return addr;
}

uint16_t DPMI_int86(uint8_t intno, const DPMI_Regs* in, DPMI_Regs* out) {
  // Without segment registers given, ES and DS go in as 0.
  DPMI_SRegs segs{0, 0, 0, 0};
  return DPMI_int86x(intno, in, out, &segs);
}

uint16_t DPMI_int86x(uint8_t intno, const DPMI_Regs* in, DPMI_Regs* out, DPMI_SRegs* segs) {
  DpmiRealModeRegs r{};
  r.eax = in->AX;
  r.ebx = in->BX;
  r.ecx = in->CX;
  r.edx = in->DX;
  r.esi = in->SI;
  r.edi = in->DI;
  // Only ES and DS are passed; CS and SS in segs are neither read nor written.
  r.es = segs->ES;
  r.ds = segs->DS;
  r.flags = 0;
  // A failed host call shows up as carry set, so CFlag covers both an interrupt error and a host
  // failure.
  if (!Dpmi_SimulateRealModeInterrupt(intno, &r)) r.flags |= Dpmi_CarryFlag;
  out->AX = uint16_t(r.eax);
  out->BX = uint16_t(r.ebx);
  out->CX = uint16_t(r.ecx);
  out->DX = uint16_t(r.edx);
  out->SI = uint16_t(r.esi);
  out->DI = uint16_t(r.edi);
  out->CFlag = (r.flags & Dpmi_CarryFlag) ? 1 : 0;
  segs->ES = r.es;
  segs->DS = r.ds;
  return out->AX;
}

void* DPMI_Map_P2L(uint32_t phys, uint32_t limit) {
  void* linear = nullptr;
  // limit is the last byte's offset, so 0xFFFF maps 64 KB.
  if (!Dpmi_MapPhysical(phys, limit + 1, &linear)) {
    Warning("Failed to map a VCPI block [%xH] to DPMI Linear address (Block Limit=%xH)!", phys, limit);
    return nullptr;
  }
  return linear;
}

void DPMI_Del_P2L(void* linear) {
  if (!Dpmi_UnmapPhysical(linear)) {
    Warning("Failed to free a VCPI=>DPMI mapped block at %xH!", unsigned(reinterpret_cast<uintptr_t>(linear)));
  }
}
