// DPMI.h -- named memory modules in a parent/child tree over the DPMI host,
// the 64 KB-aligned block pool, and the host calls the video unit needs
// (real-mode interrupts, physical mapping).
#pragma once
#include <cstdint>

struct Module_MB {
  void* Mem;        // memory, or for a module without memory its identifier
  uint32_t Handle;  // host handle; conventional memory: selector << 16 + segment
  uint32_t Size;
  Module_MB* NextFree;
  Module_MB* PrevFree;
  Module_MB* Parent;
  Module_MB* Child;
  Module_MB* Next;
  char* Name;
};

struct Aligned_MB {
  uint8_t* Addr;
  Aligned_MB* Prev;
  Aligned_MB* Next;
};

// Register records of the real-mode interrupt calls.
struct DPMI_Regs {
  uint16_t AX, BX, CX, DX, SI, DI;
  uint16_t CFlag;  // output only: carry flag, 0 or 1
};
struct DPMI_SRegs {
  uint16_t ES, CS, SS, DS;
};

extern Module_MB* DPMI_Core;
extern uint32_t DPMI_Core_Handle;
extern void* DPMI_MBPool;
extern void* DPMI_Main;
extern Module_MB* DPMI_Free;
extern uintptr_t DPMI_Index;
extern int DPMI_InitFlag;

extern uint8_t* DPMI_HeapSlack;
extern uint8_t* DPMI_Aligned;
extern Aligned_MB* DPMI_AMB;
extern Aligned_MB* DPMI_AFree;

void DPMI_Init_Core();
void DPMI_Init_MB(uint32_t n);
void* DPMI_New(void* parent, uint32_t size, const char* name);
void* DPMI_NewModule(Module_MB* node, uint32_t size, const char* name);
Module_MB* DPMI_Tree_SEEK(Module_MB* node, void* mem);
void DPMI_Delete(void* mem);
void DPMI_Destroy(Module_MB* node);
void DPMI_RecDestroy(Module_MB* node);
void DPMI_Deinit_Core();
uint32_t DPMI_Get_Handle(void* mem);
void* Memory_Allocate(Module_MB* node, uint32_t size);
void* Low_Memory_Allocate(Module_MB* node, uint32_t size);
void Memory_Free(Module_MB* node);
void Low_Memory_Free(Module_MB* node);
uint32_t DPMI_Free_Memory();
void* D_New(uint32_t size);
void Init_Aligned(uint32_t n);
uint8_t* Get_Aligned_Block();
uint16_t DPMI_int86(uint8_t intno, const DPMI_Regs* in, DPMI_Regs* out);
uint16_t DPMI_int86x(uint8_t intno, const DPMI_Regs* in, DPMI_Regs* out, DPMI_SRegs* segs);
void* DPMI_Map_P2L(uint32_t phys, uint32_t limit);
void DPMI_Del_P2L(void* linear);

// The unit's reports ("<DPMI>: ", "<DPMI> Warning: ", "<DPMI> Fatal Error: ")
// are composed but not shown; the last one is kept here, and a hook may
// collect them.
extern char DPMI_LastReport[512];
extern void (*DPMI_ReportHook)(const char* text);
