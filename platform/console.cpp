// console.cpp -- the DOS console: standard output becomes a stream whose
// every character goes through the video BIOS teletype onto the text screen
// at once (so cursor calls and prints stay in order), echoed to the terminal.
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

#include "platform/console.h"
#include "platform/dos.h"
#include "platform/vga.h"

namespace {
std::atomic<bool> g_echo{true};
int g_termFd = -1;
#if !defined(__EMSCRIPTEN__)
FILE* g_hostStdout = nullptr;
#endif
FILE* g_console = nullptr;
std::mutex g_transcriptLock;
std::string g_transcript;
bool g_keepTranscript = false;
bool g_routed = false;  // standard output reaches ConsoleWrite through the host

ssize_t ConsoleWrite(void*, const char* buf, size_t size) {
  // A C stream in DOS text mode writes a line feed as CR LF.
  for (size_t i = 0; i < size; ++i) {
    if (buf[i] == '\n') Vga_Teletype(13);
    Vga_Teletype(uint8_t(buf[i]));
  }
  if (g_echo.load() && g_termFd >= 0) {
    size_t done = 0;
    while (done < size) {
      ssize_t n = write(g_termFd, buf + done, size - done);
      if (n <= 0) break;
      done += size_t(n);
    }
  }
  if (g_keepTranscript) {
    std::lock_guard<std::mutex> lk(g_transcriptLock);
    g_transcript.append(buf, size);
  }
  return ssize_t(size);
}
}  // namespace

#if defined(__EMSCRIPTEN__)
// The browser's C library keeps standard output constant: its host sends
// what the program writes to file descriptor 1 through Console_Write instead.
void Console_Install() { g_routed = true; }
void Console_Uninstall() { g_routed = false; }
void Console_Write(const char* buf, size_t size) { ConsoleWrite(nullptr, buf, size); }
#else
void Console_Install() {
  if (g_console) return;
  g_hostStdout = stdout;
  fflush(stdout);
  g_termFd = dup(fileno(stdout));
  cookie_io_functions_t io{};
  io.write = ConsoleWrite;
  g_console = fopencookie(nullptr, "w", io);
  if (!g_console) return;
  setvbuf(g_console, nullptr, _IOLBF, 0);
  stdout = g_console;
}

void Console_Uninstall() {
  if (!g_console) return;
  fflush(g_console);
  stdout = g_hostStdout;
  fclose(g_console);
  g_console = nullptr;
  if (g_termFd >= 0) close(g_termFd);
  g_termFd = -1;
}
#endif

void Console_WriteChar(uint8_t ch) {
  if (!g_console && !g_routed) {  // no console hook (a tool): the host's standard output
    std::fputc(ch, stdout);
    Vga_Teletype(ch);
    return;
  }
  fflush(stdout);
  char c = char(ch);
  ConsoleWrite(nullptr, &c, 1);
}

void Console_SetEcho(bool toTerminal) { g_echo = toTerminal; }

void Console_KeepTranscript(bool on) {
  std::lock_guard<std::mutex> lk(g_transcriptLock);
  g_keepTranscript = on;
  g_transcript.clear();
}

std::string Console_TakeTranscript() {
  if (stdout) fflush(stdout);
  std::lock_guard<std::mutex> lk(g_transcriptLock);
  std::string out;
  out.swap(g_transcript);
  return out;
}
