// The fit of a mesh generator run's output to the rings it was given, and the judging of its hole
// seeds: the triangulation of a TIN within its hole and region rings (surfaces/CGeoTINTriangulate.cpp)
// hands each run's output here. The constraint set moves the rings' sides by up to a separation
// (surfaces/MeshConstraints.h); the fit puts back what that took from the surface, or added to
// it, along them. A hole's seed that empties surface beyond its ring (where the generator joined
// the hole to the surface round it) is left out of the run, which is made again without it; a
// hole that the generator ran together is named.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "surfaces/CGeoTIN.h"

namespace meshringfit {

// Frees what the generator allocated for a run's output and clears it; the hole and region
// lists, which the output shares with the input, stay with the input.
void FreeMeshOutput(geotin_MeshIO &out, const geotin_MeshIO &in);

// A copy of a run's output, its arrays in blocks of their own (FreeMeshOutput frees them); the hole
// and region lists are the input's, as the output's are. Throws std::bad_alloc, `to` then empty.
void CopyMeshOutput(const geotin_MeshIO &from, geotin_MeshIO &to, const geotin_MeshIO &in);

// A run's output of the generator's that frees itself (FreeMeshOutput) unless taken.
struct OwnedMeshOutput {
  geotin_MeshIO io{};
  const geotin_MeshIO &in;
  explicit OwnedMeshOutput(const geotin_MeshIO &input) : in(input) { io.numberofcorners = 3; }
  ~OwnedMeshOutput() { FreeMeshOutput(io, in); }
  OwnedMeshOutput(const OwnedMeshOutput &) = delete;
  OwnedMeshOutput &operator=(const OwnedMeshOutput &) = delete;
};

// Twice the plan area of triangle t of a run's output (positive anticlockwise), from its first
// corner so that far coordinates keep their digits.
double TwiceMeshTriangleArea(const geotin_MeshIO &out, int t);

// The length of the sides of a run's output that have no triangle beyond them (its boundary); with
// `sides`, their number.
double BoundaryLength(const geotin_MeshIO &out, size_t *sides = nullptr);

// How far from a ring's side the generator may run it: the constraint segments reach it as a
// set in which a point closer to a segment than the separation (1e-10 of the run's largest
// coordinate) becomes a vertex of it, in a chain that bends at most two separations from the
// segment (surfaces/MeshConstraints.h). A little more, for the rounding of the distances.
double ChainReach(const geotin_MeshIO &in);

// A side of a hole's or region's ring, as two of the run's input points, from the first to the
// second.
using RingSide = std::pair<int, int>;

// What fits a run's output to the rings it was given: the parts of holes it pinched off taken
// out (EmptyPinchedHoleParts), then the mesh fitted along the rings' `sides` within `reach`
// (FitMeshToRings).
struct RingFit {
  std::vector<RingSide> sides;
  double reach = 0;

  // Fits `out`, a run of `in`: the number of triangles it added, which follow the others. Throws
  // std::bad_alloc, `out` then as it was.
  int operator()(geotin_MeshIO &out, const geotin_MeshIO &in) const;
};

// Seeds (easting, northing pairs) in the parts of holes that a run without refinement, `mesh`
// of `in`, pinched off (RingFit takes them out; see EmptyPinchedHoleParts): one inside each of
// their triangles. A refinement of `in` given them as hole seeds empties those parts before it
// refines, where it would fill them with points and the fit could no longer find them. Throws
// std::bad_alloc.
std::vector<double> PinchedHolePartSeeds(const geotin_MeshIO &mesh, const geotin_MeshIO &in, double reach);

// Takes out of a run's output the points from `from` on that no triangle has as a corner, and the
// segments that end at one; the points after them move down. Throws std::bad_alloc, the output
// then as it was.
void DropPointsOfNoTriangle(geotin_MeshIO &out, int from);

// What makes a refinement's answer `out` (after the fit to the rings) no sound TIN of what was
// asked; empty where it is one. Each triangle has three of its points as corners, each finite,
// turned anticlockwise (exactly: no triangle turned the other way or without area); and,
// where `input` (the input's own triangulation, fitted as the answer was) is given, the answer's
// triangles cover the area that it covers, to `reach` along its boundary and 1e-9 of the area
// (folded or overlapping triangles add to the sum of their areas what their signed sum hides), and
// no point the refinement added lies farther than `reach` from it (`off`: the farthest one does,
// as the search for the added points' heights found; outside the input's hull over the hull,
// outside its rings within them); `inputArea`, the area `input` covers where the caller knows it
// (below 0: worked out here). Without `input`, the triangles before `from` are taken as they are (the
// generator's own mesh of its input's points, which its exact arithmetic turns right). Throws
// std::bad_alloc.
std::string UnsoundMesh(const geotin_MeshIO &out, const geotin_MeshIO *input, double off, double reach,
                        double inputArea = -1, int from = 0);

// What makes a run's output a mesh with a side that two triangles run the same way (they overlap):
// the two named; empty where none does. Only the sides of the triangles from `from` on are looked
// for among all (those the fit to the rings added: the generator's own mesh runs none twice).
// Throws std::bad_alloc.
std::string SideRunTwice(const geotin_MeshIO &out, int from = 0);

// Whether a run kept the surface that its rings and seeds tell: every region's seed lies on a
// triangle, and where every hole and region has a ring, the triangles cover the area of the
// regions less the holes (to 1e-7 of the rings' areas, and 1e-6 m2).
bool KeepsSurface(const geotin_MeshIO &out, const geotin_MeshIO &in, const geotin_Point *points,
                  const geotin_Polygon *holes, uint32_t numHoles, const geotin_Polygon *regions, uint32_t numRegions);

// Makes the run `in` -> `out` (of `switches`) again without the seeds of the holes that empty
// surface (HolesEmptyingSurface, from a run of `bareSwitches` without any hole seeds: the pieces
// its segments bound are those of the run, so that it need not refine), naming each, and fits
// that run to the rings (`fit`); `out` is left as it was where none does or a run fails. The
// first `numHoles` seeds in `in` are those of `holes`; seeds after them (PinchedHolePartSeeds)
// stay. True where holes were left out. Where the run made again comes to a bound on its work
// (geotin_MeshResult::Unended), false with what it came to in `unended`. Throws std::bad_alloc
// when memory runs out (here or in a run), `in` and `out` then as they were. `fitted`, where given
// and holes were left out: the number of triangles the fit added to `out` (at its end).
bool MendHoleSeeds(const char *switches, const char *bareSwitches, geotin_MeshIO &in, geotin_MeshIO &out,
                   const geotin_Point *points, const geotin_Polygon *holes, uint32_t numHoles, const RingFit &fit,
                   std::string *unended = nullptr, int *fitted = nullptr);

// Leaves out of the runs the seeds of the holes (of the first `numHoles` of `in`) that lie exactly
// on a constraint segment of `in` (a side of a ring or a break line, its ends included) or at one of
// its points where the
// piece they would empty is the generator's choice: on more than one of the pieces of a run of
// `bareSwitches` without hole seeds that no segment parts, or on the boundary of that run. (Left in
// where the other seeds empty those pieces all the same, such a seed would become the generator's
// choice again where one of them is left out.) (The generator empties whichever triangle at
// such a seed its search comes to first, or none: with the incremental algorithm a hole's seed on
// a point of an outline emptied all of it, without it a piece of slivers beside it.) Each is named
// and made not a number, which the bridge passes over. Looked at only where some seed lies so.
// True where a seed was left out. Throws std::bad_alloc.
bool LeaveOutSeedsOnSegments(const char *bareSwitches, geotin_MeshIO &in, uint32_t numHoles);

// Names the sides of holes that a run's output (fitted to its rings) covers on both hands: the
// hole is filled along such a side, where the generator ran another side or a corner of the hole
// onto it, closer than it tells apart. Named by their ends, as a host's hole is sides and a seed.
// Throws std::bad_alloc.
void NameHolesRunTogether(const geotin_MeshIO &out, const geotin_MeshIO &in);

} // namespace meshringfit
