// Station and offset of positions near a road of lines, arcs and spirals (blocks of a 300 m line
// and a curve of radius 500 between two 80 m spirals, turning right and left in turn: 17 blocks
// make 10 km and 68 elements; 68 and 272 blocks make the larger roads) and near roads of lines
// and arcs alone (blocks of a 300 m line and a 150 m arc of radius 500: 34 and 136 blocks make
// 68 and 272 elements), and near a compact road that comes back beside itself (20 legs of 300 m,
// 24 m apart, joined by half circles of radius 12 m: 39 elements within 460 x 320 m, where the
// positions, up to 12 m across, lie between two legs and the walk's answer is seldom proven, so
// that a step searches too), measured in turn (bench/BenchRatios.h) with the worker threads
// capped at 1 and uncapped:
//   - the road iterator's full search from nothing (a fresh search for every position, through
//     the road's element index) against its step along a machine's path (a walk from the
//     element of the last position): goal <= 10;
//   - one iterator asked positions in random order along the whole road against a fresh search
//     for each: goal <= 1 (a position far from the last one costs no more than the search);
//   - a step along the path against a bare projection of the position onto the element it lies
//     along (the element's own station and offset, the least a step can cost): what the walk and
//     its proof add, comparable between builds where the elements' own code is the same;
//   - the full search on the larger roads against the road of 68 elements: goal at most the
//     ratio of the logarithms of the numbers of elements;
//   - the same full search against the look at every element in order (the search without its
//     index, which gives the same answers), and against a brute-force projection of the position
//     onto every element.
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <random>
#include <string>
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

  std::vector<int> pathElement; // the element each position of the path lies along
  std::string kind;

  // `spirals`: blocks of line, spiral, arc, spiral; otherwise of line and arc. `hairpins`: a
  // compact road of `blocks` legs of 300 m, 24 m apart, each turned back into the next by a half
  // circle of radius 12 m, to the right and the left in turn (20 legs lie within 460 x 320 m).
  Road(int blocks, bool spirals, bool hairpins = false)
      : kind(hairpins ? "hairpins" : spirals ? "spirals" : "lines and arcs") {
    road.SetPOBInfo(0, 10000, 20000, 20, false);
    for (int b = 0; hairpins && b < blocks; ++b) {
      auto end = [&]() { return road.NumberHorizontalElements() ? road.EndAzimuthHorizontal() : 0.4; };
      CGeoLine line(road.EndPtHorizontal(), end(), 300, 0);
      road.AddHorizontal(georoad_Line, &line);
      if (b + 1 == blocks) break;
      CGeoArc arc(road.EndPtHorizontal(), end(), 12, 12 * std::numbers::pi, b % 2 ? geodef_Left : geodef_Right, 0);
      road.AddHorizontal(georoad_Arc, &arc);
    }
    for (int b = 0; !hairpins && b < blocks; ++b) {
      const geodef_Direction d = b % 2 ? geodef_Left : geodef_Right;
      auto end = [&]() { return road.NumberHorizontalElements() ? road.EndAzimuthHorizontal() : 0.4; };
      CGeoLine line(road.EndPtHorizontal(), end(), 300, 0);
      road.AddHorizontal(georoad_Line, &line);
      if (!spirals) {
        CGeoArc arc(road.EndPtHorizontal(), end(), 500, 150, d, 0);
        road.AddHorizontal(georoad_Arc, &arc);
        continue;
      }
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
    // The path covers the first 10 km at a step of 2.4 m, the same for every road.
    const double stretch = std::min(length, 17 * 610.0);
    for (int i = 0; i < kQueries; ++i) {
      CGeoPoint p;
      double azimuth;
      it.CenterlinePoint(stretch * i / kQueries, across(rng), 0, p, azimuth, nullptr, nullptr);
      p.SetGrid(p.Northing(), p.Easting(), 0);
      path.push_back(p);
      it.CenterlinePoint(along(rng), across(rng), 0, p, azimuth, nullptr, nullptr);
      p.SetGrid(p.Northing(), p.Easting(), 0);
      random.push_back(p);
    }
    for (CGeoPoint &q : path) {
      double measure;
      int element = 0;
      road.FindStationWithClosestOffset(q, measure, 0.01, true, &element);
      pathElement.push_back(element);
    }
  }
};

// The projection onto every element, keeping the one with the smallest offset among those whose
// local station lies on the element.
double BruteForce(Road &r, CGeoPoint &position) {
  double best = 1e100, station = geo_null;
  for (const georoad_HorzItem &item : r.road.HorzItems()) {
    double s, o, a;
    const double length = item.element->Length();
    item.element->Deltas(position, 0.0001, s, o, a);
    if (geo_is_null(s) || s < 0 || s > length || std::fabs(o) >= best) continue;
    best = std::fabs(o);
    station = item.startStation + s;
  }
  return station;
}

// A fresh search at each of the positions in turn.
struct Searcher {
  Road &road;
  CGeoRoadIterator it;
  int i = 0;
  explicit Searcher(Road &r) : road(r), it(&r.road) { it.ForceStationReassessment(0); }
  void operator()() {
    benchmark::DoNotOptimize(it.Station(road.random[i]));
    i = (i + 1) & (kQueries - 1);
  }
};

struct Ratios {
  bench::PairTimes searchToStep, searchToEvery, searchToBrute, growth, randomToSearch, stepToProjection;
};

// Every ratio of one road; `smallest` is the road of 68 elements, for the growth.
Ratios Measure(Road &r, Road &smallest) {
  const bench::Rounds rounds{.runs = 15, .calls = kQueries};
  Searcher search(r);
  CGeoRoadIterator walking(&r.road);
  int j = 0;
  Ratios out;
  out.searchToStep = bench::Alternate(rounds, search, [&] {
    benchmark::DoNotOptimize(walking.Station(r.path[j]));
    j = (j + 1) & (kQueries - 1);
  });
  CGeoRoadIterator one(&r.road);
  int k = 0;
  out.randomToSearch = bench::Alternate(rounds, [&] {
    benchmark::DoNotOptimize(one.Station(r.random[k]));
    k = (k + 1) & (kQueries - 1);
  }, search);
  int m = 0;
  out.stepToProjection = bench::Alternate(rounds, [&] {
    benchmark::DoNotOptimize(walking.Station(r.path[j]));
    j = (j + 1) & (kQueries - 1);
  }, [&] {
    double s, o, a;
    r.road.HorzItems()[static_cast<size_t>(r.pathElement[m])].element->Deltas(r.path[m], 0.0001, s, o, a);
    benchmark::DoNotOptimize(s);
    benchmark::DoNotOptimize(o);
    m = (m + 1) & (kQueries - 1);
  });
  if (&r != &smallest && r.kind == smallest.kind) {
    Searcher small(smallest);
    out.growth = bench::Alternate(rounds, search, small);
  }
  const bench::Rounds few{.runs = 5, .calls = kQueries / 8};
  out.searchToEvery = bench::Alternate(few, search, [&] {
    double measure;
    benchmark::DoNotOptimize(r.road.FindStationWithClosestOffsetExhaustively(r.random[j], measure, 0.01, true, nullptr));
    j = (j + 1) & (kQueries - 1);
  });
  out.searchToBrute = bench::Alternate(few, search, [&] {
    benchmark::DoNotOptimize(BruteForce(r, r.random[j]));
    j = (j + 1) & (kQueries - 1);
  });
  return out;
}

} // namespace

int main() {
  bench::RatioTable toStep("Full search from nothing / a step along a path (goal <= 10):");
  bench::RatioTable growth("Full search at N elements / at 68 elements (goal: at most log N / log 68):");
  bench::RatioTable toEvery("Full search / the same search looking at every element (same answers):");
  bench::RatioTable toBrute("Full search / a brute-force projection onto every element:");
  bench::RatioTable randomToSearch("Random positions through one iterator / a fresh search for each (goal <= 1):");
  bench::RatioTable stepToProjection("A step along a path / a bare projection onto the element it lies along:");
  std::vector<std::unique_ptr<Road>> roads;
  for (int blocks : {17, 68, 272}) roads.push_back(std::make_unique<Road>(blocks, true));
  for (int blocks : {34, 136}) roads.push_back(std::make_unique<Road>(blocks, false));
  roads.push_back(std::make_unique<Road>(20, false, true));
  bench::ForEachThreadCount([&](int column) {
    for (const std::unique_ptr<Road> &road : roads) {
      const int n = road->road.NumberHorizontalElements();
      const std::string row = std::to_string(n) + " elements, " + road->kind;
      const Ratios r = Measure(*road, *roads.front());
      toStep.Add(row, column, r.searchToStep);
      char logRatio[96];
      std::snprintf(logRatio, sizeof logRatio, "%s (log ratio %.2f)", row.c_str(), std::log(n) / std::log(68.0));
      if (r.growth.lib > 0) growth.Add(logRatio, column, r.growth);
      toEvery.Add(row, column, r.searchToEvery);
      toBrute.Add(row, column, r.searchToBrute);
      randomToSearch.Add(row, column, r.randomToSearch);
      stepToProjection.Add(row, column, r.stepToProjection);
    }
  });
  toStep.Print();
  growth.Print();
  toEvery.Print();
  toBrute.Print();
  randomToSearch.Print();
  stepToProjection.Print();
  return 0;
}
