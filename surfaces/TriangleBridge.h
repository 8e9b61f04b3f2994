// The bridge to the mesh generator (the Triangle library). Only the bridge's source includes
// the generator's header; the TIN hands it exchange records of the generator's layout
// (geotin_MeshIO) and a switch string.
//
// Every run is serialised by one process-wide lock, because the generator keeps global
// state. Around a run the floating-point environment (the x87 control word and the SSE
// control and status register) is saved and restored: the generator sets the x87 control
// word for its exact arithmetic and would otherwise leave floating-point traps unmasked in
// the calling thread. The generator's fatal exit, its internal-error and out-of-memory paths
// come back to the bridge as a result instead of ending the process, and the memory the
// generator had taken on such a path is freed. Its standard-output text is kept off the
// host's standard output while it runs: text written to standard output during a successful
// run (by other threads; the generator itself runs quietly) is passed on afterwards, and the
// text of a failed run is handed to the caller instead. Constraint segments reach the
// generator only as a set it can insert safely (surfaces/MeshConstraints.h): segments that
// overlap, touch or cross within rounding are split at the vertices on them, merged or left
// out first, because the generator's own way out of them is a null read. Hole and region seeds
// outside the convex hull of the points are left out of the run (surfaces/MeshSeeds.h): the
// generator's search for such a seed may start outside its mesh and read through null vertices,
// and it gives such a seed no effect. A run that splits segments (s) is made without splitting
// where a point lies within the separation of a segment's end at another position: the generator
// would halve the segment towards it into rounding, where a midpoint lands outside its mesh (a
// null read again) or the halving never ends; a refinement (q, a) beside such a point, which
// halves a segment that a point it would add encroaches on, is made again without splitting any
// segment (YY) where it fails. A refinement that comes to a triangle with a side of no length
// (two corners a rounding apart) ends as out of precision, where the generator would write far
// past its queues of poor triangles. A refinement that asks for at most so many added points (S
// and a number) is bounded: one that spends them (those it deletes again counted) or queues poor
// triangles 64 times as often as its points, segments and those added make (TriangleBridge.cpp)
// has not ended (Unended), and so has any run whose search for where a point goes walks round
// the mesh without end. A run that adds a point that is not finite ran out of precision, and so
// did one whose stack grows by 256 KiB (its halving of a segment, by recursion, went on beside
// points it cannot place off the segment), and one whose split of a segment between two triangles
// at a point off them broke the links of the triangles round that point (the rounding of the point
// took it past a corner beside the segment, and the generator's quality test turned round a point
// without end). Region
// seeds go in only where the switches ask for regional attributes (A) or area bounds (a without
// a number), the generator's only use of them.
// And a run that inserts segments gets its input vertices in zeroed memory: of vertices at one
// position the generator keeps one, and a segment ending at another made it follow that vertex's
// unwritten link to a triangle. The caller's input record is given back as it was, and the seed
// lists that the generator copies to the output are the caller's.
#pragma once

#include <cfloat>
#include <string>

#include "surfaces/CGeoTIN.h"

enum class geotin_MeshResult : int32_t {
  Ok = 0,
  Precision = 1, // the generator ran out of arithmetic precision
  Failed = 2,    // its fatal exit or an internal error
  NoMemory = 3,  // it ran out of memory
  Unended = 4,   // it came to a bound on its work without ending (TriangleBridge.cpp)
};

// The least magnitude of a coordinate other than zero that the generator is given. Its exact
// arithmetic multiplies up to four differences of coordinates and their rounding errors, and is
// exact only where no such product comes below about 1e-290: a coordinate nearer zero (a
// subnormal number, the library's unset value among them) beside one at zero, or two of them,
// make products that underflow, and then its orientation and circle tests lose their sign and it
// builds a broken mesh (it wrote through null pointers, freed blocks twice and recursed without
// end). With every coordinate zero or at least 1e-30 in magnitude, every difference of two that
// is not zero is at least 1e-46, and its products lie far above that limit.
inline constexpr double geotin_kLeastCoordinate = 1e-30;

// Whether the generator can take a coordinate: finite, and zero or at least geotin_kLeastCoordinate
// in magnitude.
inline bool geotin_GeneratorTakes(double coordinate) {
  const double magnitude = coordinate < 0 ? -coordinate : coordinate;
  return ((magnitude >= geotin_kLeastCoordinate) & (magnitude <= DBL_MAX)) | (magnitude == 0);
}

// Runs the generator on `in` into `out` (no Voronoi output). A point, or a hole or region seed,
// with a coordinate the generator cannot take (geotin_GeneratorTakes; a seed that is not finite
// is left out, see below) makes no run: Failed. An answer whose triangles, neighbours or segments
// name a point or triangle it does not hold is no answer: Failed. On any result but Ok, `out` is
// zeroed and whatever the generator had allocated is freed; its text (if any), or for a run that
// did not end the bound it came to, goes to `messages` when given.
geotin_MeshResult geotin_RunMeshGenerator(const char *switches, geotin_MeshIO *in, geotin_MeshIO *out,
                                          std::string *messages = nullptr);

// Whether every index of a run's output lies in range: each triangle's corners and each segment's
// ends name one of its points, each neighbour one of its triangles or none (-1).
bool geotin_MeshIndicesInRange(const geotin_MeshIO &out);

// Frees an array that the generator allocated (null is allowed).
void geotin_FreeMeshArray(void *array);
