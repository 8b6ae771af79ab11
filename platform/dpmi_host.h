// dpmi_host.h -- the protected-mode host services the memory unit and the
// video unit call: memory blocks, conventional memory, selector bases, free
// memory information, simulated real-mode interrupts and physical mapping.
// Each call is named after the host function it stands for.
#pragma once
#include <cstdint>

// Register image passed to a simulated real-mode interrupt (function 0300h).
struct DpmiRealModeRegs {
  uint32_t edi, esi, ebp, reserved, ebx, edx, ecx, eax;
  uint16_t flags, es, ds, fs, gs, ip, cs, sp, ss;
};
constexpr uint16_t Dpmi_CarryFlag = 0x0001;

// 0501h / 0502h: extended memory blocks.
bool Dpmi_AllocMemoryBlock(uint32_t size, void** linear, uint32_t* handle);
bool Dpmi_FreeMemoryBlock(uint32_t handle);
// 0500h: free memory information; info[0] = largest available block in bytes.
bool Dpmi_GetFreeMemoryInfo(uint32_t info[12]);
// 0100h / 0101h: conventional memory below 1 MB, in paragraphs.
bool Dpmi_AllocDosMemory(uint16_t paragraphs, uint16_t* segment, uint16_t* selector,
                         uint16_t* error, uint16_t* largest);
bool Dpmi_FreeDosMemory(uint16_t selector, uint16_t* error);
// 0006h: linear base address of a selector.
bool Dpmi_GetSegmentBase(uint16_t selector, void** base);
// 0300h: simulate a real-mode interrupt; false when nothing answers it.
bool Dpmi_SimulateRealModeInterrupt(uint8_t intno, DpmiRealModeRegs* regs);
// 0800h / 0801h: physical address mapping.
bool Dpmi_MapPhysical(uint32_t physical, uint32_t size, void** linear);
bool Dpmi_UnmapPhysical(void* linear);

// ---- host side: what devices plug in
using RealModeService = void (*)(DpmiRealModeRegs& r);
void Dpmi_RegisterRealModeService(uint8_t intno, RealModeService fn);
// A device that owns a physical range (the linear frame buffer).
void Dpmi_RegisterPhysicalRange(uint32_t physical, uint32_t size, uint8_t* memory);
// Extended memory the host pretends to have (the free-memory figure follows it).
void Dpmi_SetMemorySize(uint64_t bytes);
void Dpmi_ResetHost();
