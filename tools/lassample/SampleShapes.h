#pragma once
// Small point-cloud shapes (a plane, a sphere, a grid, a scanned room, a dense floor) as point
// generators.

#include <cstdint>

#include "LasSampleWriter.h"

namespace vxsample {

struct Vec3 {
  double x = 0;
  double y = 0;
  double z = 0;
};

// The record integers of a position, by the options' scale and offset.
SamplePoint toSamplePoint(const LasSampleOptions& options, const Vec3& position);

// count points on a square lattice over width x depth at height corner.z,
// coloured by position, intensity rising along x.
PointGenerator planeGenerator(const LasSampleOptions& options, uint64_t count, const Vec3& corner,
                              double width, double depth);

// count points spread evenly over a sphere's surface, coloured by the outward normal,
// intensity rising with height.
PointGenerator sphereGenerator(const LasSampleOptions& options, uint64_t count, const Vec3& centre,
                               double radius);

// nx*ny*nz points spaced evenly from origin, x fastest; colour and intensity
// follow the lattice indices.
PointGenerator gridGenerator(const LasSampleOptions& options, uint32_t nx, uint32_t ny, uint32_t nz,
                             const Vec3& origin, double spacing);

// The first firstCount points from first, the rest from second (re-indexed from 0).
PointGenerator concatenate(PointGenerator first, uint64_t firstCount, PointGenerator second);

// A sphere resting over a square: the first onSphere of count points on the sphere, the rest on
// a side x side plane from the origin.
PointGenerator sphereOverPlane(const LasSampleOptions& options, uint64_t count, uint64_t onSphere, const Vec3& centre,
                               double radius, double side);

// A well-mixed 64-bit value of x: the same x gives the same value on every run.
uint64_t mixBits(uint64_t x);

// A terrestrial-style scan: count points returned from the floor and walls of a 60 m x 40 m room
// (walls 4 m high, no ceiling) to three scanners 1.6 m above the floor, in directions spread
// evenly over the sphere, so the density falls with the square of the distance from each
// scanner; of them, the last 20 are far-off returns 200 m to 800 m away.
PointGenerator terrestrialScan(const LasSampleOptions& options, uint64_t count);

// A dense floor: all but two of count points scattered over a 0.6 m x 0.6 m square at one height, and two
// points at opposite corners of a 600 m square around it, so the floor lies inside large voxels.
PointGenerator denseFloor(const LasSampleOptions& options, uint64_t count);

// A sparse cloud of tiny voxels: count points on a 2.25 m grid (the side of the voxels the writer
// makes of a cloud this size) over a cube of about count / 1.2 cells, none to three points to a
// cell, each within 0.4 m of its grid point, cells in order, x fastest; the last two points pin
// the corners, so that the voxels' faces fall midway between grid points.
PointGenerator sparseCells(const LasSampleOptions& options, uint64_t count);

}  // namespace vxsample
