// pic.cpp -- interrupt vectors and the interrupt controller. Handlers run on
// the thread of the device that raised them, one at a time: the interrupt lock
// stands for the processor's interrupt flag, so Int_Disable() holds off
// delivery exactly as cli would.
#include <array>
#include <atomic>
#include <mutex>

#include "platform/pc.h"

namespace {
std::array<std::atomic<InterruptHandler>, 256> g_vectors{};
std::recursive_mutex g_intLock;
std::atomic<uint32_t> g_eoi{0};

void PicWrite(uint16_t, uint8_t v) {
  if (v == 0x20) g_eoi.fetch_add(1, std::memory_order_relaxed);
}
uint8_t PicRead(uint16_t) { return 0; }
}  // namespace

void Pic_Init() {
  Port_Register(0x20, PicRead, PicWrite);
  g_eoi = 0;
}

InterruptHandler Int_GetVector(int n) { return g_vectors[n & 0xFF].load(); }

void Int_SetVector(int n, InterruptHandler h) { g_vectors[n & 0xFF].store(h); }

void Int_Raise(int n) {
  std::lock_guard<std::recursive_mutex> lk(g_intLock);
  if (InterruptHandler h = g_vectors[n & 0xFF].load()) h();
}

void Irq_Raise(int irq) { Int_Raise(8 + irq); }

void Int_Disable() { g_intLock.lock(); }
void Int_Enable() { g_intLock.unlock(); }

uint32_t Pic_EoiCount() { return g_eoi.load(); }
