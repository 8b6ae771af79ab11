// console.h -- host side of the DOS console.
#pragma once
#include <string>

void Console_Uninstall();
#if defined(__EMSCRIPTEN__)
#include <cstddef>
// What the program wrote to standard output, for a host that cannot replace
// the C library's stream (the browser's).
void Console_Write(const char* buf, size_t size);
#endif
// Keep a copy of everything the program prints (tests read it back).
void Console_KeepTranscript(bool on);
std::string Console_TakeTranscript();
