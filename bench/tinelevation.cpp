// Elevations of TINs of 10,000, 100,000 and 1,000,000 random points (one a square metre)
// through the TIN iterator, beside CGAL's Delaunay triangulation of the same points (CGAL is a
// dependency of this benchmark only, never of the library), reported at the end as ratios:
//   - Elevation and RobustElevation at random positions (every query a jump) against CGAL's
//     Delaunay hierarchy locating the face and interpolating its plane (goal <= 2);
//   - Elevation along a track of small steps (up to 0.15 m, the machine-guidance pattern)
//     against CGAL's walk from the previous face (goal <= 1.5);
//   - on a TIN whose boundary ring has 10,000 vertices (points in a disc, the ring on its
//     circle), queries off the surface and queries just inside the ring against queries on the
//     surface of the same TIN, each along a track of small steps (goal <= 3, and not growing
//     with the ring: the 1,000,000-point TIN is also measured with a ring of 1,000 vertices),
//     and against the track on the square TIN of as many points;
//   - the cost per query at 1,000,000 points against 10,000.
#include <benchmark/benchmark.h>

#include <CGAL/Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Spatial_sort_traits_adapter_2.h>
#include <CGAL/Triangulation_hierarchy_2.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>
#include <CGAL/property_map.h>
#include <CGAL/spatial_sort.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bench/BenchRatios.h"
#include "bench/TinBench.h"
#include "foundation/GeoConstants.h"
#include "geometry/CGeoPoint.h"
#include "surfaces/CGeoTIN.h"
#include "surfaces/CGeoTINIterator.h"

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using VertexBase = CGAL::Triangulation_hierarchy_vertex_base_2<CGAL::Triangulation_vertex_base_with_info_2<double, Kernel>>;
using Delaunay = CGAL::Delaunay_triangulation_2<Kernel, CGAL::Triangulation_data_structure_2<VertexBase>>;
using Hierarchy = CGAL::Triangulation_hierarchy_2<Delaunay>;

constexpr int kQueries = 1 << 18;

// CGAL's hierarchy over the same points, with the elevations as vertex data; made once.
Hierarchy &Cgal(uint32_t n) {
  static std::map<uint32_t, std::unique_ptr<Hierarchy>> cache;
  std::unique_ptr<Hierarchy> &h = cache[n];
  if (!h) {
    h = std::make_unique<Hierarchy>();
    using Pair = std::pair<Kernel::Point_2, double>;
    std::vector<Pair> points;
    for (const geo_nee &p : bench::RandomPoints(n)) points.emplace_back(Kernel::Point_2(p.easting, p.northing), p.elevation);
    using Map = CGAL::First_of_pair_property_map<Pair>;
    CGAL::spatial_sort(points.begin(), points.end(), CGAL::Spatial_sort_traits_adapter_2<Kernel, Map>(Map()));
    Hierarchy::Vertex_handle hint;
    for (const Pair &p : points) {
      Hierarchy::Vertex_handle v = hint == Hierarchy::Vertex_handle() ? h->insert(p.first) : h->insert(p.first, hint->face());
      v->info() = p.second;
      hint = v;
    }
  }
  return *h;
}

// The plane of a face at a position.
double Interpolate(Delaunay::Face_handle f, const Kernel::Point_2 &p) {
  const auto a = f->vertex(0), b = f->vertex(1), c = f->vertex(2);
  const double ax = a->point().x(), ay = a->point().y();
  const double bx = b->point().x() - ax, by = b->point().y() - ay, cx = c->point().x() - ax, cy = c->point().y() - ay;
  const double px = p.x() - ax, py = p.y() - ay, d = bx * cy - cx * by;
  const double wb = (px * cy - cx * py) / d, wc = (bx * py - px * by) / d;
  return a->info() + wb * (b->info() - a->info()) + wc * (c->info() - a->info());
}

// Query positions inside the square of n points: random ones, or a track of small steps.
const std::vector<geo_nee> &Queries(uint32_t n, bool track) {
  static std::map<std::pair<uint32_t, bool>, std::vector<geo_nee>> cache;
  std::vector<geo_nee> &q = cache[{n, track}];
  if (q.empty()) {
    const double side = bench::Side(n), margin = side * 0.01;
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> u(margin, side - margin), step(-0.05, 0.15);
    double N = bench::kNorth + margin, E = bench::kEast + margin;
    for (int i = 0; i < kQueries; ++i) {
      if (track) {
        N += step(rng);
        E += step(rng);
        if (N > bench::kNorth + side - margin || E > bench::kEast + side - margin)
          N = bench::kNorth + margin, E = bench::kEast + margin;
        q.push_back(geo_nee{N, E, 0});
      } else {
        q.push_back(geo_nee{bench::kNorth + u(rng), bench::kEast + u(rng), 0});
      }
    }
  }
  return q;
}

// Arguments: points, then 0 random positions, 1 a track.
void BM_Elevation(benchmark::State &state) {
  const uint32_t n = static_cast<uint32_t>(state.range(0));
  CGeoTINIterator it(&bench::TriangulatedTIN(n), 0);
  const std::vector<geo_nee> &q = Queries(n, state.range(1) == 1);
  size_t i = 0;
  for (auto _ : state) {
    CGeoPoint p(q[i]);
    benchmark::DoNotOptimize(it.Elevation(p));
    if (++i == q.size()) i = 0;
  }
}

void BM_RobustElevation(benchmark::State &state) {
  const uint32_t n = static_cast<uint32_t>(state.range(0));
  CGeoTINIterator it(&bench::TriangulatedTIN(n), 0);
  const std::vector<geo_nee> &q = Queries(n, false);
  size_t i = 0;
  for (auto _ : state) {
    CGeoPoint p(q[i]);
    benchmark::DoNotOptimize(it.RobustElevation(p));
    if (++i == q.size()) i = 0;
  }
}

// CGAL: the hierarchy's locate for random positions (1: the walk from the previous face).
void BM_Cgal(benchmark::State &state) {
  const uint32_t n = static_cast<uint32_t>(state.range(0));
  Hierarchy &h = Cgal(n);
  const bool track = state.range(1) == 1;
  const std::vector<geo_nee> &q = Queries(n, track);
  Delaunay &plain = h;
  Delaunay::Face_handle face = plain.locate(Kernel::Point_2(q[0].easting, q[0].northing));
  size_t i = 0;
  for (auto _ : state) {
    const Kernel::Point_2 p(q[i].easting, q[i].northing);
    face = track ? plain.locate(p, face) : h.locate(p);
    benchmark::DoNotOptimize(Interpolate(face, p));
    if (++i == q.size()) i = 0;
  }
}

// A TIN of n random points in a disc and `ring` points on its circle, which become its
// boundary ring; made once.
struct RingSite {
  CGeoTIN tin;
  double centreE, centreN, radius;
  std::vector<geo_nee> queries[3]; // on the surface, off it, just inside the ring
};

RingSite &Ring(uint32_t n, uint32_t ring) {
  static std::map<std::pair<uint32_t, uint32_t>, std::unique_ptr<RingSite>> cache;
  std::unique_ptr<RingSite> &site = cache[{n, ring}];
  if (!site) {
    site = std::make_unique<RingSite>();
    const double r = bench::Side(n) / 2;
    site->radius = r;
    site->centreE = bench::kEast + r;
    site->centreN = bench::kNorth + r;
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> unit(0, 1), z(100, 140);
    std::vector<geo_nee> points;
    const auto at = [&](double distance, double angle) {
      return geo_nee{site->centreN + distance * std::cos(angle), site->centreE + distance * std::sin(angle), z(rng)};
    };
    for (uint32_t k = 0; k < ring; ++k) points.push_back(at(r, 2 * geo_pi * k / ring));
    while (points.size() < ring + n) points.push_back(at(r * std::sqrt(unit(rng)) * 0.999, 2 * geo_pi * unit(rng)));
    site->tin.AddPoints(static_cast<uint32_t>(points.size()), points.data(), nullptr, geotin_PointInUse);
    site->tin.Triangulate(0x42, 0, 0, nullptr);
    // Tracks of steps up to 0.15 m: on the surface a random walk in the disc; off the surface
    // round a circle 0.5 m outside the ring; just inside the ring round a circle 0.2 m inside
    // its sides, which lie at most r (1 - cos(pi / ring)) inside the circle.
    const double sag = r * (1 - std::cos(geo_pi / ring));
    std::uniform_real_distribution<double> step(-0.05, 0.15);
    double N = site->centreN, E = site->centreE;
    for (int i = 0; i < kQueries; ++i) {
      N += step(rng);
      E += step(rng);
      if (std::hypot(N - site->centreN, E - site->centreE) > 0.9 * r) N = site->centreN, E = site->centreE;
      site->queries[0].push_back(geo_nee{N, E, 0});
      const double angle = 0.1 * i / r;
      site->queries[1].push_back(at(r + 0.5, angle));
      site->queries[2].push_back(at(r - sag - 0.2, angle));
    }
  }
  return *site;
}

// Arguments: points, ring vertices, then 0 on the surface, 1 off it, 2 just inside the ring.
void BM_RingQuery(benchmark::State &state) {
  RingSite &site = Ring(static_cast<uint32_t>(state.range(0)), static_cast<uint32_t>(state.range(1)));
  const std::vector<geo_nee> &q = site.queries[state.range(2)];
  CGeoTINIterator it(&site.tin, 0);
  size_t i = 0;
  for (auto _ : state) {
    CGeoPoint p(q[i]);
    benchmark::DoNotOptimize(it.Elevation(p));
    if (++i == q.size()) i = 0;
  }
}

BENCHMARK(BM_Elevation)->ArgsProduct({{10000, 100000, 1000000}, {0, 1}});
BENCHMARK(BM_RobustElevation)->Arg(10000)->Arg(100000)->Arg(1000000);
BENCHMARK(BM_Cgal)->ArgsProduct({{10000, 100000, 1000000}, {0, 1}});
BENCHMARK(BM_RingQuery)->ArgsProduct({{10000, 100000, 1000000}, {10000}, {0, 1, 2}});
BENCHMARK(BM_RingQuery)->ArgsProduct({{1000000}, {1000}, {0, 1, 2}});

void PrintRatios(const bench::RatioReporter &times) {
  const auto t = [&](const std::string &name) { return times.Time(name); };
  const auto row = [&](const char *what, const std::string &a, const std::string &b) {
    if (t(a) > 0 && t(b) > 0) std::printf("  %-46s %8.2f   (%.0f ns against %.0f ns)\n", what, t(a) / t(b), t(a), t(b));
  };
  for (uint32_t n : bench::kSizes) {
    const std::string s = std::to_string(n);
    std::printf("\n%u points:\n", n);
    row("Elevation, random / CGAL hierarchy (<= 2)", "BM_Elevation/" + s + "/0", "BM_Cgal/" + s + "/0");
    row("RobustElevation, random / CGAL hierarchy (<= 2)", "BM_RobustElevation/" + s, "BM_Cgal/" + s + "/0");
    row("Elevation, track / CGAL walk (<= 1.5)", "BM_Elevation/" + s + "/1", "BM_Cgal/" + s + "/1");
    row("off the surface / on it, ring 10,000 (<= 3)", "BM_RingQuery/" + s + "/10000/1", "BM_RingQuery/" + s + "/10000/0");
    row("inside the ring / on the surface (<= 3)", "BM_RingQuery/" + s + "/10000/2", "BM_RingQuery/" + s + "/10000/0");
    row("off the surface / track of the square TIN (<= 3)", "BM_RingQuery/" + s + "/10000/1", "BM_Elevation/" + s + "/1");
    row("inside the ring / track of the square TIN (<= 3)", "BM_RingQuery/" + s + "/10000/2", "BM_Elevation/" + s + "/1");
  }
  std::printf("\n1000000 points, ring of 1,000 vertices:\n");
  row("off the surface / on it", "BM_RingQuery/1000000/1000/1", "BM_RingQuery/1000000/1000/0");
  row("inside the ring / on the surface", "BM_RingQuery/1000000/1000/2", "BM_RingQuery/1000000/1000/0");
  row("off the surface, ring 10,000 / ring 1,000", "BM_RingQuery/1000000/10000/1", "BM_RingQuery/1000000/1000/1");

  std::printf("\nCost per query at 1,000,000 points / at 10,000:\n");
  for (const char *name : {"BM_Elevation/%u/0", "BM_Elevation/%u/1", "BM_RobustElevation/%u", "BM_Cgal/%u/0", "BM_Cgal/%u/1"}) {
    char small[64], large[64];
    std::snprintf(small, sizeof small, name, 10000u);
    std::snprintf(large, sizeof large, name, 1000000u);
    if (t(small) > 0 && t(large) > 0) std::printf("  %-24s %6.2f\n", small, t(large) / t(small));
  }
}

} // namespace

int main(int argc, char **argv) {
  bench::FixAllocatorThresholds();
  return bench::RunAndPrintRatios(argc, argv, PrintRatios);
}
