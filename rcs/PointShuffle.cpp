#include "PointShuffle.h"

#include <sys/random.h>

#include <cerrno>

OdUInt32 odrcsRandomSeed() {
  OdUInt32 seed = 0;
  for (;;) {
    const ssize_t got = ::getrandom(&seed, sizeof(seed), 0);
    if (got == static_cast<ssize_t>(sizeof(seed))) return seed;
    if (got < 0 && errno != EINTR) break;
  }
  // A kernel without getrandom still has the C++ library's device source.
  std::random_device device;
  return static_cast<OdUInt32>(device());
}

OdUInt32 odrcsUniformIndex(std::mt19937& engine, OdUInt32 bound) {
  if (bound == 0xFFFFFFFFu) return static_cast<OdUInt32>(engine());
  const OdUInt64 range = OdUInt64(bound) + 1;
  // Draws at or above the largest multiple of range would favour the low values.
  const OdUInt64 limit = (OdUInt64(1) << 32) - ((OdUInt64(1) << 32) % range);
  for (;;) {
    const OdUInt64 draw = engine();
    if (draw < limit) return static_cast<OdUInt32>(draw % range);
  }
}
