// host_sdl.cpp -- the real host. The process's main thread owns SDL: the
// window (4:3, resizable, Alt+Enter for fullscreen), the keyboard events that
// feed the keyboard controller, and the presentation of the display at every
// refresh. The program runs on the guest thread; finished frames wait for the
// next refresh, so the window shows whole frames only.
#include "platform/sdl/host_sdl.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/kbd.h"
#include "platform/pit.h"
#include "platform/sound_host.h"
#include "platform/vga.h"

namespace {
std::mutex g_frameLock;
std::condition_variable g_frameCv;
uint64_t g_retraces = 0;
std::atomic<bool> g_hostGone{false};

// A finished frame waits for the next refresh of the window.
void WaitRetrace() {
  Display_Capture();
  std::unique_lock<std::mutex> lk(g_frameLock);
  uint64_t seen = g_retraces;
  g_frameCv.wait_for(lk, std::chrono::milliseconds(100),
                     [&] { return g_retraces != seen || g_hostGone.load(); });
}

void SignalRetrace() {
  {
    std::lock_guard<std::mutex> lk(g_frameLock);
    ++g_retraces;
  }
  g_frameCv.notify_all();
}

struct Set1 {
  uint8_t code;
  bool ext;
};

Set1 ToSet1(SDL_Scancode sc) {
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) {
    static const uint8_t letters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                        0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                        0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    return {letters[sc - SDL_SCANCODE_A], false};
  }
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_0) return {uint8_t(0x02 + (sc - SDL_SCANCODE_1)), false};
  if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F10) return {uint8_t(0x3B + (sc - SDL_SCANCODE_F1)), false};
  switch (sc) {
    case SDL_SCANCODE_ESCAPE: return {0x01, false};
    case SDL_SCANCODE_MINUS: return {0x0C, false};
    case SDL_SCANCODE_EQUALS: return {0x0D, false};
    case SDL_SCANCODE_BACKSPACE: return {0x0E, false};
    case SDL_SCANCODE_TAB: return {0x0F, false};
    case SDL_SCANCODE_LEFTBRACKET: return {0x1A, false};
    case SDL_SCANCODE_RIGHTBRACKET: return {0x1B, false};
    case SDL_SCANCODE_RETURN: return {0x1C, false};
    case SDL_SCANCODE_LCTRL: return {0x1D, false};
    case SDL_SCANCODE_SEMICOLON: return {0x27, false};
    case SDL_SCANCODE_APOSTROPHE: return {0x28, false};
    case SDL_SCANCODE_GRAVE: return {0x29, false};
    case SDL_SCANCODE_LSHIFT: return {0x2A, false};
    case SDL_SCANCODE_BACKSLASH: return {0x2B, false};
    case SDL_SCANCODE_COMMA: return {0x33, false};
    case SDL_SCANCODE_PERIOD: return {0x34, false};
    case SDL_SCANCODE_SLASH: return {0x35, false};
    case SDL_SCANCODE_RSHIFT: return {0x36, false};
    case SDL_SCANCODE_KP_MULTIPLY: return {0x37, false};
    case SDL_SCANCODE_LALT: return {0x38, false};
    case SDL_SCANCODE_SPACE: return {0x39, false};
    case SDL_SCANCODE_CAPSLOCK: return {0x3A, false};
    case SDL_SCANCODE_F11: return {0x57, false};
    case SDL_SCANCODE_F12: return {0x58, false};
    case SDL_SCANCODE_KP_7: return {0x47, false};
    case SDL_SCANCODE_KP_8: return {0x48, false};
    case SDL_SCANCODE_KP_9: return {0x49, false};
    case SDL_SCANCODE_KP_MINUS: return {0x4A, false};
    case SDL_SCANCODE_KP_4: return {0x4B, false};
    case SDL_SCANCODE_KP_5: return {0x4C, false};
    case SDL_SCANCODE_KP_6: return {0x4D, false};
    case SDL_SCANCODE_KP_PLUS: return {0x4E, false};
    case SDL_SCANCODE_KP_1: return {0x4F, false};
    case SDL_SCANCODE_KP_2: return {0x50, false};
    case SDL_SCANCODE_KP_3: return {0x51, false};
    case SDL_SCANCODE_KP_0: return {0x52, false};
    case SDL_SCANCODE_KP_PERIOD: return {0x53, false};
    case SDL_SCANCODE_KP_ENTER: return {0x1C, true};
    case SDL_SCANCODE_RCTRL: return {0x1D, true};
    case SDL_SCANCODE_KP_DIVIDE: return {0x35, true};
    case SDL_SCANCODE_RALT: return {0x38, true};
    case SDL_SCANCODE_HOME: return {0x47, true};
    case SDL_SCANCODE_UP: return {0x48, true};
    case SDL_SCANCODE_PAGEUP: return {0x49, true};
    case SDL_SCANCODE_LEFT: return {0x4B, true};
    case SDL_SCANCODE_RIGHT: return {0x4D, true};
    case SDL_SCANCODE_END: return {0x4F, true};
    case SDL_SCANCODE_DOWN: return {0x50, true};
    case SDL_SCANCODE_PAGEDOWN: return {0x51, true};
    case SDL_SCANCODE_INSERT: return {0x52, true};
    case SDL_SCANCODE_DELETE: return {0x53, true};
    default: return {0, false};
  }
}

// The largest 4:3 rectangle in the window; a picture of square 4:3 pixels is
// shown at a whole multiple of its size when the window allows it.
SDL_Rect PictureRect(int ww, int wh, int pw, int ph) {
  int aw = ww, ah = ww * 3 / 4;
  if (ah > wh) {
    ah = wh;
    aw = wh * 4 / 3;
  }
  if (pw * 3 == ph * 4 && aw >= pw) {
    int k = aw / pw;
    aw = pw * k;
    ah = ph * k;
  }
  return SDL_Rect{(ww - aw) / 2, (wh - ah) / 2, aw, ah};
}

// ---- the window
struct HostWindow {
  SDL_Window* win = nullptr;
  SDL_Renderer* ren = nullptr;
  SDL_Texture* tex = nullptr;
  int texW = 0, texH = 0;
  bool fullscreen = false;
  bool focusAsked = false;
  int hz = 0;  // the display's refresh, 0 when it does not say
};

// The window can vanish under the program: destroyed by another client with
// no window manager to ask first. Xlib then reports errors on it, and its
// default handler ends the process on the spot, with no clean-up. Errors
// about the window are taken as the window being closed instead.
std::atomic<bool> g_windowLost{false};
XErrorHandler g_prevXHandler = nullptr;
int OnXError(::Display* d, XErrorEvent* e) {
  if (e->error_code == BadWindow || e->error_code == BadDrawable) {
    g_windowLost = true;
    return 0;
  }
  return g_prevXHandler ? g_prevXHandler(d, e) : 0;
}

void WatchForLostWindow(SDL_Window* win) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(win, &info) && info.subsystem == SDL_SYSWM_X11) {
    g_windowLost = false;
    g_prevXHandler = XSetErrorHandler(OnXError);
  }
}

// Without a display it says so and returns 2; 0 when the window is up.
int OpenWindow(HostWindow* w) {
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    std::fprintf(stderr,
                 "orbit: cannot open a window, no display is available (%s).\n"
                 "Run it on a desktop, or run it headless with orbit-capture.\n",
                 SDL_GetError());
    return 2;
  }
  // SDL falls back to drivers that draw nowhere when there is no display;
  // a window there would wait for keys nobody can press.
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0 ||
      std::strcmp(driver, "evdev") == 0) {
    std::fprintf(stderr,
                 "orbit: cannot open a window, no display is available (only SDL's '%s' video driver works).\n"
                 "Run it on a desktop, or run it headless with orbit-capture.\n",
                 driver ? driver : "none");
    SDL_Quit();
    return 2;
  }
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
  w->win = SDL_CreateWindow("Orbit", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 960, 720,
                            SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!w->win) {
    std::fprintf(stderr, "orbit: cannot open a window (%s).\n", SDL_GetError());
    SDL_Quit();
    return 2;
  }
  SDL_SetWindowMinimumSize(w->win, 320, 240);
  // Without a window manager nobody hands the new window the keyboard, and
  // keys would go nowhere until it is clicked: ask for focus now that it is
  // mapped, and once more when the server reports it shown.
  SDL_RaiseWindow(w->win);
  SDL_SetWindowInputFocus(w->win);
  w->ren = SDL_CreateRenderer(w->win, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  if (!w->ren) w->ren = SDL_CreateRenderer(w->win, -1, SDL_RENDERER_SOFTWARE);
  if (!w->ren) {
    std::fprintf(stderr, "orbit: cannot draw into the window (%s).\n", SDL_GetError());
    SDL_DestroyWindow(w->win);
    SDL_Quit();
    return 2;
  }
  SDL_DisplayMode dm;
  if (SDL_GetCurrentDisplayMode(SDL_GetWindowDisplayIndex(w->win), &dm) == 0) w->hz = dm.refresh_rate;
  WatchForLostWindow(w->win);
  return 0;
}

void CloseWindow(HostWindow* w) {
  // A window destroyed by someone else cannot be destroyed again, and SDL's
  // clean-up would try, after putting Xlib's exiting error handler back:
  // with the program's own clean-up done, the process just ends.
  if (g_windowLost) return;
  if (w->tex) SDL_DestroyTexture(w->tex);
  SDL_DestroyRenderer(w->ren);
  SDL_DestroyWindow(w->win);
  SDL_Quit();
  if (g_prevXHandler) XSetErrorHandler(g_prevXHandler);
  g_prevXHandler = nullptr;
}

// Closing the window is Escape; a program in a wait loop that does not look
// at Escape is ended a second later.
struct Closing {
  double deadline = -1, nextRepeat = 0;
  void Begin() {
    if (deadline >= 0) return;
    Kbd_Key(0x01, false, true);
    deadline = Clock_Now() + 1.0;
    nextRepeat = Clock_Now() + 0.1;
  }
  // Escape is held as a keyboard holds a key: repeating its make code, so
  // whatever reads the keyboard next (the program's handler or the BIOS)
  // sees it too.
  void Hold(const std::atomic<bool>& guestDone) {
    if (deadline < 0) return;
    if (Clock_Now() > nextRepeat) {
      Kbd_Key(0x01, false, true);
      nextRepeat = Clock_Now() + 0.1;
    }
    if (Clock_Now() > deadline && !guestDone.load()) {
      std::fprintf(stderr, "orbit: window closed while the program was busy; ending it.\n");
      std::fflush(nullptr);
      SDL_Quit();  // closes the audio too
      std::_Exit(255);
    }
  }
};

void HandleEvents(HostWindow& w, Closing& closing) {
  SDL_Event ev;
  while (SDL_PollEvent(&ev)) {
    if (ev.type == SDL_QUIT) {
      closing.Begin();
    } else if (ev.type == SDL_WINDOWEVENT) {
      if (!w.focusAsked && (ev.window.event == SDL_WINDOWEVENT_SHOWN || ev.window.event == SDL_WINDOWEVENT_EXPOSED)) {
        w.focusAsked = true;
        SDL_RaiseWindow(w.win);
        SDL_SetWindowInputFocus(w.win);
      }
    } else if (ev.type == SDL_KEYDOWN || ev.type == SDL_KEYUP) {
      bool down = ev.type == SDL_KEYDOWN;
      SDL_Scancode sc = ev.key.keysym.scancode;
      if (down && (sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER) && (ev.key.keysym.mod & KMOD_ALT)) {
        if (!ev.key.repeat) {
          w.fullscreen = !w.fullscreen;
          SDL_SetWindowFullscreen(w.win, w.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
        }
        continue;
      }
      Set1 k = ToSet1(sc);
      if (k.code) Kbd_Key(k.code, k.ext, down);
    }
  }
  if (g_windowLost) closing.Begin();
}

// One refresh: the display's latest picture, scaled into the window.
void Present(HostWindow& w, DisplayPicture& pic, uint64_t* shown) {
  uint64_t serial = Display_Serial();
  if (serial != *shown) {
    *shown = Display_Render(pic);
    if (pic.width > 0 && pic.height > 0) {
      if (!w.tex || w.texW != pic.width || w.texH != pic.height) {
        if (w.tex) SDL_DestroyTexture(w.tex);
        w.tex = SDL_CreateTexture(w.ren, SDL_PIXELFORMAT_XRGB8888, SDL_TEXTUREACCESS_STREAMING, pic.width, pic.height);
        w.texW = pic.width;
        w.texH = pic.height;
      }
      SDL_UpdateTexture(w.tex, nullptr, pic.pixels.data(), pic.width * 4);
    }
  }
  if (g_windowLost) return;  // nothing to draw into
  int ww, wh;
  SDL_GetRendererOutputSize(w.ren, &ww, &wh);
  SDL_SetRenderDrawColor(w.ren, 0, 0, 0, 255);
  SDL_RenderClear(w.ren);
  if (w.tex) {
    SDL_Rect dst = PictureRect(ww, wh, w.texW, w.texH);
    SDL_RenderCopy(w.ren, w.tex, nullptr, &dst);
  }
  SDL_RenderPresent(w.ren);
}
}  // namespace

int SdlHost_Run(int (*guest)(), MachineConfig cfg) {
  HostWindow w;
  if (int failed = OpenWindow(&w)) return failed;
  cfg.headless = false;
  cfg.refreshMilliHz = uint32_t(w.hz) * 1000;
  Machine_Init(cfg);
  std::string whyNoSound;
  std::vector<AudioOutput> outputs = SdlAudio_Outputs(&whyNoSound);
  Sound_SetOutputs(outputs, whyNoSound);
  Display_SetPacer(WaitRetrace);
  Console_Install();
  Pit_StartThread();

  std::atomic<bool> guestDone{false};
  int exitCode = 0;
  std::thread guestThread([&] {
    exitCode = Machine_RunGuest(guest);
    guestDone = true;
    SDL_Event ev{};
    ev.type = SDL_USEREVENT;
    SDL_PushEvent(&ev);
  });

  DisplayPicture pic;
  uint64_t shown = 0;
  Closing closing;
  const double period = 1.0 / (w.hz > 0 ? w.hz : 60);
  double frameStart = Clock_Now();
  while (!guestDone.load()) {
    HandleEvents(w, closing);
    closing.Hold(guestDone);
    double before = Clock_Now();
    Present(w, pic, &shown);
    SignalRetrace();
    // Keep the refresh pace where the renderer does not wait for the display.
    if (Clock_Now() - before < period * 0.5) Clock_SleepUntil(frameStart + period);
    frameStart = Clock_Now();
  }
  g_hostGone = true;
  SignalRetrace();
  guestThread.join();
  Sound_HostShutdown();
  Pit_StopThread();
  if (stdout) std::fflush(stdout);
  Console_Uninstall();
  CloseWindow(&w);
  return exitCode;
}
