// Elevations of TINs of 10,000, 100,000 and 1,000,000 random points (one a square metre)
// through the TIN iterator, beside CGAL's Delaunay triangulation of the same points (CGAL is a
// dependency of this benchmark only, never of the library), each pair of query loops measured in
// turn (bench/BenchRatios.h) with the worker threads capped at 1 and uncapped:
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

// One query after another through a list of positions, the TIN iterator's (Elevation or
// RobustElevation) or CGAL's (the hierarchy's locate for random positions, the walk from the
// previous face along a track).
struct TinQuery {
  CGeoTINIterator it;
  const std::vector<geo_nee> &q;
  bool robust = false;
  size_t i = 0;
  TinQuery(CGeoTIN &tin, const std::vector<geo_nee> &positions, bool robustly = false)
      : it(&tin, 0), q(positions), robust(robustly) {}
  void operator()() {
    CGeoPoint p(q[i]);
    benchmark::DoNotOptimize(robust ? it.RobustElevation(p) : it.Elevation(p));
    if (++i == q.size()) i = 0;
  }
};

struct CgalQuery {
  Hierarchy &h;
  const std::vector<geo_nee> &q;
  bool track;
  Delaunay::Face_handle face;
  size_t i = 0;
  CgalQuery(Hierarchy &hierarchy, const std::vector<geo_nee> &positions, bool walk)
      : h(hierarchy), q(positions), track(walk) {
    face = static_cast<Delaunay &>(h).locate(Kernel::Point_2(q[0].easting, q[0].northing));
  }
  void operator()() {
    const Kernel::Point_2 p(q[i].easting, q[i].northing);
    face = track ? static_cast<Delaunay &>(h).locate(p, face) : h.locate(p);
    benchmark::DoNotOptimize(Interpolate(face, p));
    if (++i == q.size()) i = 0;
  }
};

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

constexpr bench::Rounds kRounds{.runs = 15, .calls = 1 << 14};

} // namespace

int main() {
  bench::FixAllocatorThresholds();
  std::map<uint32_t, bench::RatioTable> tables;
  bench::RatioTable ring("1000000 points, ring of 1,000 vertices:");
  bench::RatioTable growth("Cost per query at 1,000,000 points / at 10,000 (each against itself at 10,000):");
  for (uint32_t n : bench::kSizes) tables.emplace(n, bench::RatioTable(std::to_string(n) + " points:"));
  bench::ForEachThreadCount([&](int column) {
    for (uint32_t n : bench::kSizes) {
      bench::RatioTable &t = tables.at(n);
      CGeoTIN &tin = bench::TriangulatedTIN(n);
      Hierarchy &h = Cgal(n);
      const std::vector<geo_nee> &random = Queries(n, false), &track = Queries(n, true);
      t.Add("Elevation, random / CGAL hierarchy (<= 2)", column,
            bench::Alternate(kRounds, TinQuery(tin, random), CgalQuery(h, random, false)));
      t.Add("RobustElevation, random / CGAL hierarchy (<= 2)", column,
            bench::Alternate(kRounds, TinQuery(tin, random, true), CgalQuery(h, random, false)));
      t.Add("Elevation, track / CGAL walk (<= 1.5)", column,
            bench::Alternate(kRounds, TinQuery(tin, track), CgalQuery(h, track, true)));
      RingSite &site = Ring(n, 10000);
      const auto onRing = [&](int kind) { return TinQuery(site.tin, site.queries[kind]); };
      t.Add("off the surface / on it, ring 10,000 (<= 3)", column, bench::Alternate(kRounds, onRing(1), onRing(0)));
      t.Add("inside the ring / on the surface (<= 3)", column, bench::Alternate(kRounds, onRing(2), onRing(0)));
      t.Add("off the surface / track of the square TIN (<= 3)", column,
            bench::Alternate(kRounds, onRing(1), TinQuery(tin, track)));
      t.Add("inside the ring / track of the square TIN (<= 3)", column,
            bench::Alternate(kRounds, onRing(2), TinQuery(tin, track)));
    }
    RingSite &small = Ring(1000000, 1000), &large = Ring(1000000, 10000);
    const auto on = [](RingSite &site, int kind) { return TinQuery(site.tin, site.queries[kind]); };
    ring.Add("off the surface / on it", column, bench::Alternate(kRounds, on(small, 1), on(small, 0)));
    ring.Add("inside the ring / on the surface", column, bench::Alternate(kRounds, on(small, 2), on(small, 0)));
    ring.Add("off the surface, ring 10,000 / ring 1,000", column, bench::Alternate(kRounds, on(large, 1), on(small, 1)));
    CGeoTIN &tinSmall = bench::TriangulatedTIN(10000), &tinLarge = bench::TriangulatedTIN(1000000);
    Hierarchy &hSmall = Cgal(10000), &hLarge = Cgal(1000000);
    for (bool track : {false, true}) {
      const std::vector<geo_nee> &qs = Queries(10000, track), &ql = Queries(1000000, track);
      growth.Add(track ? "Elevation, track" : "Elevation, random", column,
                 bench::Alternate(kRounds, TinQuery(tinLarge, ql), TinQuery(tinSmall, qs)));
      growth.Add(track ? "CGAL walk, track" : "CGAL hierarchy, random", column,
                 bench::Alternate(kRounds, CgalQuery(hLarge, ql, track), CgalQuery(hSmall, qs, track)));
    }
    growth.Add("RobustElevation, random", column,
               bench::Alternate(kRounds, TinQuery(tinLarge, Queries(1000000, false), true),
                                TinQuery(tinSmall, Queries(10000, false), true)));
  });
  for (uint32_t n : bench::kSizes) tables.at(n).Print();
  ring.Print();
  growth.Print();
  return 0;
}
