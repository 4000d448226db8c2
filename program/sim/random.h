// The process's one random source: a 32-bit linear congruential state.
#pragma once

#include "platform/win.h"

// 0..32767. Before any seeding the state is 1.
INT NextRandom();
void SeedRandom(DWORD seed);
// NextRandom() times the double nearest to 1/32767, so that 32767 gives exactly 1.0.
double UnitRandom();
