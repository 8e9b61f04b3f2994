// What the surface benchmarks share: random points at a density of one a square metre, TINs
// of them made once per size, and the mesh generator (the Triangle library) called directly on
// the same input and switches, the peer that the TIN's own triangulation is measured against.
#pragma once

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "surfaces/CGeoTIN.h"
#include "surfaces/TriangleBridge.h"

// The generator's entry point, declared here so that its header stays with the bridge; the
// TIN's exchange record has the generator's layout.
struct triangulateio;
extern "C" void triangulate(char *, struct triangulateio *, struct triangulateio *, struct triangulateio *);

namespace bench {

// The south-west corner of every site.
constexpr double kEast = 500000, kNorth = 5000000;

// The side of the square that holds n points at one a square metre.
inline double Side(uint32_t n) { return std::sqrt(static_cast<double>(n)); }

// n random points in the square of Side(n) from the corner, elevations 100 to 140 m.
inline std::vector<geo_nee> RandomPoints(uint32_t n, uint64_t seed = 42) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(0, Side(n)), z(100, 140);
  std::vector<geo_nee> p(n);
  for (geo_nee &q : p) {
    const double e = kEast + u(rng), north = kNorth + u(rng);
    q = geo_nee{north, e, z(rng)};
  }
  return p;
}

// The generator's input as its caller holds it: positions, elevations and markers; and any
// constraints: segments (pairs of point numbers) with their markers, hole seeds (easting,
// northing) and regions (easting, northing, attribute, area bound).
struct DirectInput {
  std::vector<double> xy, z;
  std::vector<int> markers;
  std::vector<int> segments, segmentMarkers;
  std::vector<double> holes, regions;

  explicit DirectInput(const std::vector<geo_nee> &points) : xy(2 * points.size()), z(points.size()), markers(points.size(), 1) {
    for (size_t i = 0; i < points.size(); ++i) {
      xy[2 * i] = points[i].easting;
      xy[2 * i + 1] = points[i].northing;
      z[i] = points[i].elevation;
    }
  }
};

// The output of one direct run; its arrays are freed by Free.
struct DirectOutput {
  geotin_MeshIO out{};
  void Free() {
    for (void *p : {static_cast<void *>(out.pointlist), static_cast<void *>(out.pointattributelist),
                    static_cast<void *>(out.pointmarkerlist), static_cast<void *>(out.trianglelist),
                    static_cast<void *>(out.neighborlist), static_cast<void *>(out.segmentlist),
                    static_cast<void *>(out.segmentmarkerlist)})
      geotin_FreeMeshArray(p);
    out = geotin_MeshIO{};
  }
};

// The switches the TIN gives the generator for flags 0x42 and no constraint: its points and
// hull not handed back.
constexpr char kPlainSwitches[] = "pnzQcSYNP";

// One run of the generator on the input with `given` switches (by default the TIN's for flags
// 0x42), called directly (the floating-point environment is kept around it, as any caller
// must). The caller frees the output (whose hole and region lists are the input's).
inline void TriangulateDirectly(DirectInput &input, DirectOutput &result, const char *given = kPlainSwitches) {
  std::vector<char> switches(given, given + std::strlen(given) + 1);
  geotin_MeshIO in{};
  result.out = geotin_MeshIO{};
  in.pointlist = input.xy.data();
  in.pointattributelist = input.z.data();
  in.pointmarkerlist = input.markers.data();
  in.numberofpoints = static_cast<int>(input.z.size());
  in.numberofpointattributes = 1;
  in.numberofcorners = result.out.numberofcorners = 3;
  if (!input.segments.empty()) {
    in.segmentlist = input.segments.data();
    in.segmentmarkerlist = input.segmentMarkers.data();
    in.numberofsegments = static_cast<int>(input.segmentMarkers.size());
  }
  if (!input.holes.empty()) {
    in.holelist = input.holes.data();
    in.numberofholes = static_cast<int>(input.holes.size() / 2);
  }
  if (!input.regions.empty()) {
    in.regionlist = input.regions.data();
    in.numberofregions = static_cast<int>(input.regions.size() / 4);
  }
  std::fenv_t env;
  std::fegetenv(&env);
  triangulate(switches.data(), reinterpret_cast<triangulateio *>(&in), reinterpret_cast<triangulateio *>(&result.out),
              nullptr);
  std::fesetenv(&env);
}

// The TIN of RandomPoints(n), triangulated with flags 0x42, made once.
inline CGeoTIN &TriangulatedTIN(uint32_t n) {
  static std::map<uint32_t, std::unique_ptr<CGeoTIN>> cache;
  std::unique_ptr<CGeoTIN> &tin = cache[n];
  if (!tin) {
    const std::vector<geo_nee> points = RandomPoints(n);
    tin = std::make_unique<CGeoTIN>();
    tin->AddPoints(n, points.data(), nullptr, geotin_PointInUse);
    tin->Triangulate(0x42, 0, 0, nullptr);
  }
  return *tin;
}

// The sizes every surface benchmark runs at.
constexpr uint32_t kSizes[] = {10000, 100000, 1000000};

} // namespace bench
