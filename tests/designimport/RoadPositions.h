// Whether a converted road finds positions beside it where they are: positions at random stations
// and offsets of a reference road (one built from the design's own geometry, element by element),
// each read back from the road under test through one iterator asked in rising, falling and random
// order, and through a fresh iterator for each.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "roads/CGeoRoad.h"
#include "roads/CGeoRoadIterator.h"

// The positions a road reads elsewhere than at their own station and offset.
struct Misreadings {
  int count = 0;          // positions read elsewhere by any of the iterators
  double worst = 0;       // the largest station error (m)
  std::string first;      // the first of them, in words
};

// `count` positions within `width` of the reference road (stations drawn evenly over it, offsets
// evenly across it), each of which `road` must find within `tolerance` of the reference's station
// and offset.
inline Misreadings ReadPositions(CGeoRoad &road, CGeoRoad &reference, int count = 2000, double width = 8,
                                 double tolerance = 0.01, unsigned seed = 86) {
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
  return m;
}
