// ports.cpp -- the I/O port bus: one read and one write handler per port.
#include <array>
#include <atomic>

#include "platform/pc.h"

namespace {
struct PortSlot {
  std::atomic<PortReadFn> rd{nullptr};
  std::atomic<PortWriteFn> wr{nullptr};
};
std::array<PortSlot, 0x10000> g_ports;
}  // namespace

void Port_Register(uint16_t port, PortReadFn rd, PortWriteFn wr) {
  g_ports[port].rd.store(rd);
  g_ports[port].wr.store(wr);
}

void outp(uint16_t port, uint8_t value) {
  if (PortWriteFn fn = g_ports[port].wr.load()) fn(port, value);
}

uint8_t inp(uint16_t port) {
  if (PortReadFn fn = g_ports[port].rd.load()) return fn(port);
  return 0xFF;  // nothing on the bus
}
