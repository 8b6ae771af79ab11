// part.cpp -- the one frame loop.
#include "demo/part.h"

#include "engine/ISR/ISR.h"
#include "engine/MDSPLAY/MDSPLAY.h"
#include "engine/Render/Orbit.h"
#include "platform/dos.h"

void Run_Part(const Part& p) {
  p.setup();
  const int32_t length = *p.length;
  for (;;) {
    // One reading of the clock per frame: the frame shown and the loop's end
    // agree, so a scene's last frame is never reached.
    const int32_t t = Timer.load();
    if (Keyboard[Key_Escape].load() || t >= length) break;
    // On the virtual machine only presented frames and waits move the
    // clock: a frame with nothing to show must give its time slice away.
    if (!p.frame(t)) dos_idle();
  }
  if (p.rebase) Timer -= length;
  if (p.escapeEnds && Keyboard[Key_Escape].load()) {
    ShutDown();
    Orbit_End();
    dos_exit(-1);
  }
  p.end();
}
