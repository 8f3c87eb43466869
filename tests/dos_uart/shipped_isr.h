// The interrupt handlers as glimrd.com ships them (uart_isr.S, assembled for real mode and linked on
// their own), run on the PC model by a small 8086 interpreter of the instructions they use, so that the
// receive tests reach the shipped bytes and not only the host build's C++ copy of their steps.
#pragma once
#include <cstdint>

// False in a build without the real-mode toolchain: the shipped handlers are not there to run.
bool ShippedHandlersBuilt();
// After OpenPort(port): the port's IRQ vector leads to the shipped handler instead of the C++ one.
void HookShippedHandler(uint8_t port);
