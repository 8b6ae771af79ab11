// ISR.cpp -- timer and keyboard interrupt handlers. They do the minimum: one
// increment, or one port read, one store and the acknowledgement.
#include "engine/ISR/ISR.h"

std::atomic<int32_t> Timer{0};
std::atomic<int32_t> Timer_Freq{18};
std::atomic<uint8_t> Keyboard[128];

InterruptHandler Prev_Int_8 = nullptr;
InterruptHandler Prev_Int_9 = nullptr;

void Timer_Rtn() {
  Timer.fetch_add(1, std::memory_order_relaxed);
  // The previous handler acknowledges the controller and keeps the BIOS
  // clock running (fast, while this one is installed).
  if (Prev_Int_8) Prev_Int_8();
}

void Install_8() {
  Prev_Int_8 = Int_GetVector(8);
  Int_SetVector(8, Timer_Rtn);
  Timer = 0;
}

void Restore_8() {
  Int_SetVector(8, Prev_Int_8);
  Timer_Freq = 18;
}

void Set_Rate(uint16_t divisor) {
  outp(0x43, 0x34);  // counter 0, low then high byte, mode 2, binary
  outp(0x40, uint8_t(divisor & 0xFF));
  outp(0x40, uint8_t(divisor >> 8));
  Timer_Freq = Rate_Div / divisor;
}

void Keyboard_handler() {
  uint8_t s = inp(0x60);
  if (s < 0x80) {
    Keyboard[s].store(1, std::memory_order_relaxed);
  } else {
    Keyboard[s - 0x80].store(0, std::memory_order_relaxed);
  }
  outp(0x20, 0x20);
}

void Install_9() {
  Prev_Int_9 = Int_GetVector(9);
  Int_SetVector(9, Keyboard_handler);
}

void Restore_9() { Int_SetVector(9, Prev_Int_9); }

int Keypressed() {
  for (int i = 0; i < 128; ++i) {
    if (Keyboard[i].load(std::memory_order_relaxed)) return 1;
  }
  return 0;
}

void _TimerCallback() { Timer.fetch_add(1, std::memory_order_relaxed); }
