// ISR.h -- the 100 Hz tick counter and the keyboard state, with the timer and
// keyboard interrupt handlers that maintain them.
#pragma once
#include <atomic>
#include <cstdint>

#include "platform/pc.h"

// Written from interrupt context (the timer handler or the sound library's
// timer callback, and the keyboard handler) and polled by the main flow:
// atomics, so every poll is a real memory read.
extern std::atomic<int32_t> Timer;
extern std::atomic<int32_t> Timer_Freq;
extern std::atomic<uint8_t> Keyboard[128];

extern InterruptHandler Prev_Int_8;
extern InterruptHandler Prev_Int_9;

constexpr int32_t Rate_Div = 1193180;
constexpr int32_t Basic_Rate = 65535;

// Scan codes the engine tests.
constexpr int Key_Escape = 0x01;
constexpr int Key_Tab = 0x0F;
constexpr int Key_Enter = 0x1C;
constexpr int Key_Up = 0x48;
constexpr int Key_Down = 0x50;

void Install_8();
void Restore_8();
void Set_Rate(uint16_t divisor);
void Timer_Rtn();
void Install_9();
void Restore_9();
void Keyboard_handler();
int Keypressed();
void _TimerCallback();
