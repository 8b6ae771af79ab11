// console.h -- host side of the DOS console.
#pragma once
#include <string>

void Console_Uninstall();
// Keep a copy of everything the program prints (tests read it back).
void Console_KeepTranscript(bool on);
std::string Console_TakeTranscript();
