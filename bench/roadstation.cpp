// Station and offset of positions near a 10 km road of lines, arcs and spirals: the road
// iterator (walking from its current element along a machine's path, and searching the whole
// road for every position) beside a brute-force projection of each position onto every element,
// in the same run, reported as queries per second and as ratios at the end.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "bench/BenchRatios.h"
#include "geometry/CGeoArc.h"
#include "geometry/CGeoLine.h"
#include "geometry/CGeoPoint.h"
#include "geometry/CGeoSpiral.h"
#include "roads/CGeoRoad.h"
#include "roads/CGeoRoadIterator.h"
#include "roads/RoadElements.h"

namespace {

constexpr int kQueries = 4096;

struct Road {
  CGeoRoad road;
  std::vector<CGeoPoint> path;   // a machine's positions along the road, in order
  std::vector<CGeoPoint> random; // positions anywhere along the road

  Road() {
    road.SetPOBInfo(0, 10000, 20000, 20, false);
    // Blocks of a 300 m line and a curve of radius 500 between two 80 m spirals, turning right
    // and left in turn: 610 m a block, 17 blocks.
    for (int b = 0; b < 17; ++b) {
      const geodef_Direction d = b % 2 ? geodef_Left : geodef_Right;
      auto end = [&]() { return road.NumberHorizontalElements() ? road.EndAzimuthHorizontal() : 0.4; };
      CGeoLine line(road.EndPtHorizontal(), end(), 300, 0);
      road.AddHorizontal(georoad_Line, &line);
      CGeoEntrySpiral in(road.EndPtHorizontal(), end(), d, 500, 80, geo_straight_radius);
      road.AddHorizontal(georoad_EntrySpiral, &in);
      CGeoArc arc(road.EndPtHorizontal(), end(), 500, 150, d, 0);
      road.AddHorizontal(georoad_Arc, &arc);
      CGeoExitSpiral out(road.EndPtHorizontal(), end(), d, 500, 80, geo_straight_radius);
      road.AddHorizontal(georoad_ExitSpiral, &out);
    }
    CGeoRoadIterator it(&road);
    const double length = road.EndStationHorizontal() - road.StartStationHorizontal();
    std::mt19937_64 rng(10);
    std::uniform_real_distribution<double> along(0, length), across(-12, 12);
    for (int i = 0; i < kQueries; ++i) {
      CGeoPoint p;
      double azimuth;
      it.CenterlinePoint(length * i / kQueries, across(rng), 0, p, azimuth, nullptr, nullptr);
      p.SetGrid(p.Northing(), p.Easting(), 0);
      path.push_back(p);
      it.CenterlinePoint(along(rng), across(rng), 0, p, azimuth, nullptr, nullptr);
      p.SetGrid(p.Northing(), p.Easting(), 0);
      random.push_back(p);
    }
  }
};

Road &TheRoad() {
  static Road road;
  return road;
}

void BM_IteratorAlongPath(benchmark::State &state) {
  Road &r = TheRoad();
  CGeoRoadIterator it(&r.road);
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(it.Station(r.path[i]));
    i = (i + 1) & (kQueries - 1);
  }
}

void BM_IteratorSearch(benchmark::State &state) {
  Road &r = TheRoad();
  CGeoRoadIterator it(&r.road);
  it.ForceStationReassessment(0);
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(it.Station(r.random[i]));
    i = (i + 1) & (kQueries - 1);
  }
}

// The projection onto every element, keeping the one with the smallest offset among those whose
// local station lies on the element.
void BM_BruteForce(benchmark::State &state) {
  Road &r = TheRoad();
  const std::vector<georoad_HorzItem> &items = r.road.HorzItems();
  int i = 0;
  for (auto _ : state) {
    double best = 1e100, station = geo_null;
    for (const georoad_HorzItem &item : items) {
      double s, o, a;
      const double length = item.element->Length();
      item.element->Deltas(r.random[i], length / 2, 0.0001, s, o, a);
      if (geo_is_null(s) || s < 0 || s > length || std::fabs(o) >= best) continue;
      best = std::fabs(o);
      station = item.startStation + s;
    }
    benchmark::DoNotOptimize(station);
    i = (i + 1) & (kQueries - 1);
  }
}

BENCHMARK(BM_IteratorAlongPath);
BENCHMARK(BM_IteratorSearch);
BENCHMARK(BM_BruteForce);

void PrintRatios(const bench::RatioReporter &times) {
  const double path = times.Time("BM_IteratorAlongPath"), search = times.Time("BM_IteratorSearch"),
               brute = times.Time("BM_BruteForce");
  std::printf("\nStation and offset on a 10 km road of %d elements (queries per second):\n",
              TheRoad().road.NumberHorizontalElements());
  for (auto [name, t] : {std::pair{"iterator along a path", path}, {"iterator, full search", search},
                         {"brute-force projection", brute}})
    if (t > 0) std::printf("  %-24s %12.0f\n", name, 1e9 / t);
  if (path > 0 && brute > 0) std::printf("Brute force / iterator along a path: %.1f\n", brute / path);
  if (search > 0 && brute > 0) std::printf("Brute force / iterator with a full search: %.2f\n", brute / search);
}

} // namespace

int main(int argc, char **argv) { return bench::RunAndPrintRatios(argc, argv, PrintRatios); }
