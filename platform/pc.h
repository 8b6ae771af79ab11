// pc.h -- the virtual PC as the program sees it: port I/O, interrupt vectors,
// IRQ delivery, the processor probe, the FPU control word and the 1 MB real-mode
// address space. Each device lives in its own file and registers what it answers.
#pragma once
#include <cstdint>

// ---------------------------------------------------------------- port I/O
using PortReadFn = uint8_t (*)(uint16_t port);
using PortWriteFn = void (*)(uint16_t port, uint8_t value);

void Port_Register(uint16_t port, PortReadFn rd, PortWriteFn wr);
void outp(uint16_t port, uint8_t value);
uint8_t inp(uint16_t port);

// ---------------------------------------------------------------- interrupts
// A protected-mode interrupt handler: called like an IRQ, on the thread of the
// device that raised it, one at a time (the interrupt lock serialises them).
using InterruptHandler = void (*)();

InterruptHandler Int_GetVector(int n);
void Int_SetVector(int n, InterruptHandler h);
// Deliver interrupt n now (calls its vector under the interrupt lock).
void Int_Raise(int n);
// Hardware IRQ line: IRQ0 -> vector 8, IRQ1 -> vector 9.
void Irq_Raise(int irq);
// cli / sti: while disabled no IRQ handler runs (delivery waits).
void Int_Disable();
void Int_Enable();
// Number of end-of-interrupt bytes (20h) written to port 20h so far.
uint32_t Pic_EoiCount();

// ---------------------------------------------------------------- processor
bool Cpu_HasMMX();               // the CPUID feature flag (or the override)
void Cpu_SetMMXOverride(int v);  // -1 real CPUID, 0 no MMX, 1 MMX
// Execute EMMS: on a processor without MMX this raises the invalid-opcode
// exception (vector 6) like the real instruction would.
void Cpu_ExecuteEMMS();

// x87 control word; loading it also sets the SSE rounding mode to match
// (bits 10-11 of the x87 word), since this machine computes floats with SSE.
uint16_t Fpu_GetControlWord();
void Fpu_SetControlWord(uint16_t cw);

// ---------------------------------------------------------------- memory map
constexpr uint32_t RealMem_Size = 0x110000;  // 1 MB + the high memory area
// Pointer to the byte at a 20-bit real-mode linear address.
uint8_t* RealMem(uint32_t linear);
inline uint8_t* RealMemSeg(uint16_t seg, uint16_t off) { return RealMem((uint32_t(seg) << 4) + off); }
// The reverse: real-mode linear address of a pointer inside the 1 MB space, or
// 0xFFFFFFFF when the pointer lies elsewhere.
uint32_t RealMem_Linear(const void* p);

// ---------------------------------------------------------------- display
// The program has finished a frame in video memory: the display shows it
// whole at its next refresh, and the call returns once the frame has been
// taken (like waiting for the vertical retrace). Refresh rate in millihertz,
// 0 when the display does not say.
void Display_FrameDone();
uint32_t Display_RefreshRate();
