// vga_ports.cpp -- the card's ports: the DAC's colour registers (3C7h-3C9h)
// and input status 1 (3DAh), whose retrace bit follows machine time at the
// display's refresh rate.
#include "platform/clock.h"
#include "platform/pc.h"
#include "platform/vga_card.h"

namespace {
void DacWrite(uint16_t port, uint8_t v) {
  std::lock_guard<std::recursive_mutex> lk(Vga.lock);
  if (port == 0x3C8) {
    Vga.dacWrite = v;
    Vga.dacPhase = 0;
  } else if (port == 0x3C7) {
    Vga.dacRead = v;
    Vga.dacReadPhase = 0;
  } else if (port == 0x3C9) {
    Vga.dac[Vga.dacWrite * 3 + Vga.dacPhase] = v & 0x3F;
    if (++Vga.dacPhase == 3) {
      Vga.dacPhase = 0;
      ++Vga.dacWrite;
    }
  }
}

uint8_t DacRead(uint16_t port) {
  std::lock_guard<std::recursive_mutex> lk(Vga.lock);
  if (port == 0x3C9) {
    uint8_t v = Vga.dac[Vga.dacRead * 3 + Vga.dacReadPhase];
    if (++Vga.dacReadPhase == 3) {
      Vga.dacReadPhase = 0;
      ++Vga.dacRead;
    }
    return v;
  }
  return port == 0x3C8 ? Vga.dacWrite : 0;
}

// Input status 1: bit 3 vertical retrace (the last 5% of each refresh
// period), bit 0 display disabled (during retrace and blanking).
uint8_t StatusRead(uint16_t) {
  uint32_t mhz = Display_RefreshMilliHz();
  double hz = mhz ? mhz / 1000.0 : 70.0;
  double phase = Clock_Now() * hz;
  phase -= double(uint64_t(phase));
  return phase >= 0.95 ? 0x09 : (phase >= 0.9 ? 0x01 : 0x00);
}
void StatusWrite(uint16_t, uint8_t) {}

}  // namespace

void VgaPorts_Register() {
  Port_Register(0x3C7, DacRead, DacWrite);
  Port_Register(0x3C8, DacRead, DacWrite);
  Port_Register(0x3C9, DacRead, DacWrite);
  Port_Register(0x3DA, StatusRead, StatusWrite);
}
