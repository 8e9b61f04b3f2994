// Whether a converted road finds positions beside it where they are: positions at random stations
// and offsets of a reference road (one built from the design's own geometry, element by element),
// each read back from the road under test through one iterator asked in rising, falling and random
// order, and through a fresh iterator for each. And how far one road's centre line strays from
// another's.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "roads/CGeoRoad.h"
#include "roads/CGeoRoadIterator.h"

// The positions a road reads elsewhere than at their own station and offset.
struct Misreadings {
  int count = 0;          // positions read elsewhere by any of the iterators
  double worst = 0;       // the largest station error (m)
  std::string first;      // the first of them, in words
  std::vector<bool> wrong; // which of the positions (in the order drawn) were read elsewhere
};

// `count` positions within `width` of the reference road (stations drawn evenly over it, offsets
// evenly across it), each of which `road` must find within `tolerance` of the reference's station
// and offset: those it was drawn at, or where `asReferenceReads`, those the reference itself reads
// for it (beside a sharp bend a position drawn on one element may lie nearer the other); or at
// another station of `road` whose centre line lies at least as near it, at that distance.
inline Misreadings ReadPositions(CGeoRoad &road, CGeoRoad &reference, int count = 2000, double width = 8,
                                 double tolerance = 0.01, unsigned seed = 86, bool asReferenceReads = false) {
  struct Position {
    CGeoPoint at;
    double station, offset;
  };
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> along(reference.StartStationHorizontal(), reference.EndStationHorizontal());
  std::uniform_real_distribution<double> across(-width, width);
  CGeoRoadIterator made(&reference);
  std::vector<Position> positions;
  while (static_cast<int>(positions.size()) < count) {
    Position p{CGeoPoint(), along(random), across(random)};
    double azimuth = geo_null;
    made.CenterlinePoint(p.station, p.offset, 0, p.at, azimuth, nullptr, nullptr);
    if (!p.at.Ok2DGrid()) continue;
    p.at.SetGrid(p.at.Northing(), p.at.Easting(), 0); // the reference has no profile
    if (asReferenceReads) {
      CGeoRoadIterator fresh(&reference);
      double dz = geo_null, grade = geo_null;
      fresh.CenterlineDeltas(p.at, p.station, p.offset, dz, azimuth, grade, nullptr);
      if (geo_is_null(p.station) || geo_is_null(p.offset)) continue;
    }
    positions.push_back(p);
  }
  std::vector<size_t> rising(positions.size());
  std::iota(rising.begin(), rising.end(), size_t{0});
  std::sort(rising.begin(), rising.end(),
            [&](size_t a, size_t b) { return positions[a].station < positions[b].station; });
  std::vector<size_t> falling(rising.rbegin(), rising.rend()), shuffled = rising;
  std::shuffle(shuffled.begin(), shuffled.end(), random);

  std::vector<bool> wrong(positions.size(), false);
  Misreadings m;
  const auto read = [&](CGeoRoadIterator &iterator, size_t k, const char *how) {
    Position &p = positions[k];
    double station = geo_null, offset = geo_null, dz = geo_null, azimuth = geo_null, grade = geo_null;
    iterator.CenterlineDeltas(p.at, station, offset, dz, azimuth, grade, nullptr);
    const double off = std::fabs(station - p.station);
    if (off <= tolerance && std::fabs(offset - p.offset) <= tolerance) return;
    // Read at another station where the road's centre line lies at least as near it (a circle's
    // start and end at one point, a position as far from two stretches, the bend point of a
    // wedge outside a bend, measured by the distance to it): right too.
    if (!geo_is_null(station) && !geo_is_null(offset) && std::fabs(offset) <= std::fabs(p.offset) + tolerance) {
      CGeoRoadIterator there(&road);
      CGeoPoint q, c;
      double heading = geo_null;
      there.CenterlinePoint(station, offset, 0, q, heading, nullptr, nullptr);
      if (q.Ok2DGrid() && std::hypot(q.Northing() - p.at.Northing(), q.Easting() - p.at.Easting()) <= tolerance) return;
      there.CenterlinePoint(station, 0, 0, c, heading, nullptr, nullptr);
      if (c.Ok2DGrid() && std::fabs(std::hypot(c.Northing() - p.at.Northing(), c.Easting() - p.at.Easting()) -
                                    std::fabs(offset)) <= tolerance)
        return;
    }
    m.worst = std::max(m.worst, geo_is_null(station) ? HUGE_VAL : off);
    if (!wrong[k] && m.first.empty()) {
      std::ostringstream words;
      words.precision(10);
      words << "N " << p.at.Northing() << " E " << p.at.Easting() << " (station " << p.station << ", offset "
            << p.offset << ") reads station " << station << ", offset " << offset << " (" << how << ")";
      m.first = words.str();
    }
    wrong[k] = true;
  };
  for (const auto &[order, how] : {std::pair(&rising, "rising"), std::pair(&falling, "falling"),
                                   std::pair(&shuffled, "random order")}) {
    CGeoRoadIterator one(&road);
    for (size_t k : *order) read(one, k, how);
  }
  for (size_t k = 0; k < positions.size(); ++k) {
    CGeoRoadIterator fresh(&road);
    read(fresh, k, "a fresh iterator");
  }
  m.count = static_cast<int>(std::count(wrong.begin(), wrong.end(), true));
  m.wrong = std::move(wrong);
  return m;
}

// The positions a converted road reads elsewhere where the reference (the design's own geometry) reads
// them right (drawn alike on the reference: a full circle's start and end lie at one point, where the
// road's search reads some positions on the other pass, a little less near, on the design's geometry
// as on the road).
inline int MisreadBeyondDesign(CGeoRoad &road, CGeoRoad &reference, int count, double tolerance = 0.01) {
  const Misreadings m = ReadPositions(road, reference, count, 8, tolerance, 86, true);
  const Misreadings own = ReadPositions(reference, reference, count, 8, tolerance, 86, true);
  int beyond = 0;
  for (size_t k = 0; k < m.wrong.size(); ++k) beyond += m.wrong[k] && !own.wrong[k];
  return beyond;
}

// The points of a road's centre line every `step` metres along it, and its end.
inline std::vector<geo_nee> CentreLinePoints(CGeoRoad &road, double step) {
  std::vector<geo_nee> points;
  CGeoRoadIterator iterator(&road);
  const double from = road.StartStationHorizontal(), to = road.EndStationHorizontal();
  points.reserve(static_cast<size_t>((to - from) / step) + 2);
  CGeoPoint p;
  for (double s = from;; s = std::min(s + step, to)) {
    double azimuth = geo_null;
    iterator.CenterlinePoint(s, 0, 0, p, azimuth, nullptr, nullptr);
    points.push_back({p.Northing(), p.Easting(), 0});
    if (!(s < to)) break;
  }
  return points;
}

// The largest distance from a point of road `a`'s centre line (every `step` metres) to road `b`'s
// (the chords between its points every `step` metres, which lie within step^2 / (8 R) of it on a
// radius R): up to `radius`, infinite beyond.
inline double FarthestFrom(CGeoRoad &a, CGeoRoad &b, double radius, double step = 0.01) {
  const std::vector<geo_nee> chords = CentreLinePoints(b, step);
  const double cell = radius + step;
  const auto key = [&](double n, double e) {
    return std::pair<long, long>(static_cast<long>(std::floor(n / cell)), static_cast<long>(std::floor(e / cell)));
  };
  struct Hash {
    size_t operator()(const std::pair<long, long> &k) const { return std::hash<long>()(k.first * 1000003L ^ k.second); }
  };
  std::unordered_map<std::pair<long, long>, std::vector<size_t>, Hash> cells;
  for (size_t i = 0; i < chords.size(); ++i)
    cells[key(chords[i].northing, chords[i].easting)].push_back(i);
  const auto toChord = [&](size_t i, double n, double e) {
    const double an = chords[i].northing, ae = chords[i].easting;
    const double dn = chords[i + 1].northing - an, de = chords[i + 1].easting - ae;
    const double squared = dn * dn + de * de;
    const double along = squared > 0 ? std::clamp(((n - an) * dn + (e - ae) * de) / squared, 0.0, 1.0) : 0;
    return std::hypot(n - (an + along * dn), e - (ae + along * de));
  };
  double worst = 0;
  for (const geo_nee &p : CentreLinePoints(a, step)) {
    const auto [cn, ce] = key(p.northing, p.easting);
    double nearest = std::numeric_limits<double>::infinity();
    for (long n = cn - 1; n <= cn + 1; ++n)
      for (long e = ce - 1; e <= ce + 1; ++e) {
        const auto it = cells.find({n, e});
        if (it == cells.end()) continue;
        for (const size_t i : it->second) {
          if (i + 1 < chords.size()) nearest = std::min(nearest, toChord(i, p.northing, p.easting));
          if (i > 0) nearest = std::min(nearest, toChord(i - 1, p.northing, p.easting));
        }
      }
    worst = std::max(worst, nearest <= radius ? nearest : std::numeric_limits<double>::infinity());
  }
  return worst;
}
