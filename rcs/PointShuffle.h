#pragma once
// Random order of a voxel's points: Fisher-Yates over an MT19937 engine that is
// seeded afresh from the operating system's random source for every shuffle.

#include <random>
#include <utility>

#include "OdArray.h"
#include "OdTypes.h"

// One 32-bit value from the operating system's nondeterministic random source.
OdUInt32 odrcsRandomSeed();

// A uniformly distributed integer in [0, bound], by rejection of the engine's 32-bit outputs.
OdUInt32 odrcsUniformIndex(std::mt19937& engine, OdUInt32 bound);

// Fisher-Yates: for i = 1 to m - 1, swaps element i with a uniform j in [0, i].
template <class T>
void odrcsShuffle(OdArray<T>& records, std::mt19937& engine) {
  const OdUInt32 m = static_cast<OdUInt32>(records.size());
  for (OdUInt32 i = 1; i < m; ++i) {
    const OdUInt32 j = odrcsUniformIndex(engine, i);
    if (j != i) std::swap(records[i], records[j]);
  }
}

// Shuffles with a new engine seeded by odrcsRandomSeed. Fewer than two records draw nothing, so
// they need no engine: a cloud of one-point voxels asks the system for no seed at all.
template <class T>
void odrcsShuffleFreshlySeeded(OdArray<T>& records) {
  if (records.size() < 2) return;
  std::mt19937 engine(odrcsRandomSeed());
  odrcsShuffle(records, engine);
}
