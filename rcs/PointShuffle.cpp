#include "PointShuffle.h"

#include "OsServices.h"

OdUInt32 odrcsRandomSeed() {
  OdUInt32 seed = 0;
  odos::fillRandom(&seed, sizeof(seed));
  return seed;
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
