// pit.h -- host side of the interval timer.
#pragma once
#include <cstdint>
#include <vector>

double Pit_RateHz();  // current IRQ0 rate
void Pit_StartThread();
void Pit_StopThread();
void Pit_LogWrite(uint8_t v);
std::vector<uint8_t> Pit_TakeWrites();  // bytes written to port 40h since last call
