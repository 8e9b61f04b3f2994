// The seeds a mesh generator run may look for: the exact turn of three points, and whether a seed
// lies outside the convex hull of the run's points, both against integer arithmetic (every double
// of the coordinates used is a whole number of 2^-k, whose products a 128-bit integer holds).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "surfaces/MeshSeeds.h"

namespace {

// The finest step of the doubles among the values (2^-k; the values not finite left out).
int FinestStep(const double *v, size_t n) {
  int k = -1074;
  for (size_t i = 0; i < n; ++i)
    if (std::isfinite(v[i]) && v[i] != 0) k = std::max(k, 52 - std::ilogb(v[i]));
  return k;
}

// v as a whole number of 2^-k; false where it is none or too large for the products below.
bool Fixed(double v, int k, int64_t &out) {
  const double scaled = std::ldexp(v, k);
  if (!(std::fabs(scaled) < 0x1p61) || std::trunc(scaled) != scaled) return false;
  out = static_cast<int64_t>(scaled);
  return true;
}

// The exact sign of the turn a -> b -> c, in 128-bit integers: every coordinate a whole number
// of 2^-k.
int ExactTurn(const double *a, const double *b, const double *c, int k) {
  int64_t v[6];
  const double in[6] = {a[0], a[1], b[0], b[1], c[0], c[1]};
  for (int i = 0; i < 6; ++i)
    if (!Fixed(in[i], k, v[i])) {
      ADD_FAILURE() << "coordinate " << in[i] << " is no whole number of 2^-" << k << " below 2^61";
      return 0;
    }
  const __int128 det = static_cast<__int128>(v[2] - v[0]) * (v[5] - v[1]) - static_cast<__int128>(v[3] - v[1]) * (v[4] - v[0]);
  return det > 0 ? 1 : det < 0 ? -1 : 0;
}

int RoundedTurn(const double *a, const double *b, const double *c) {
  const double t = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
  return t > 0 ? 1 : t < 0 ? -1 : 0;
}

// v moved by n steps of the doubles (n < 0: down).
double Ulps(double v, int n) {
  for (; n > 0; --n) v = std::nextafter(v, INFINITY);
  for (; n < 0; ++n) v = std::nextafter(v, -INFINITY);
  return v;
}

// Where the points lie: their offset and spread.
struct Place {
  const char *name;
  double east, north, spread;
};
const Place kPlaces[] = {{"small coordinates", 64, 64, 60}, {"national grid", 150000, 6400000, 60}};

// Points on a line through two random points, each rounded to the doubles and moved a few steps
// off it, are told left, right or on by the exact turn; rounded arithmetic misjudges many of them
// near the origin (the points lie as far apart as from it; at national grid coordinates it
// misjudges only points exactly on the line, if any).
TEST(MeshSeeds, TurnsOfNearlyCollinearPointsAreExact) {
  std::mt19937_64 rng(41);
  std::uniform_real_distribution<double> U(0, 1);
  int misjudged = 0;
  for (const Place &place : kPlaces) {
    SCOPED_TRACE(place.name);
    for (int i = 0; i < 20000; ++i) {
      const double a[2] = {place.east + place.spread * U(rng), place.north + place.spread * U(rng)};
      const double b[2] = {place.east + place.spread * U(rng), place.north + place.spread * U(rng)};
      const double t = 2 * U(rng) - 0.5;
      double c[2] = {a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1])};
      c[i % 2] = Ulps(c[i % 2], static_cast<int>(U(rng) * 5) - 2);
      const double all[6] = {a[0], a[1], b[0], b[1], c[0], c[1]};
      const int exact = ExactTurn(a, b, c, FinestStep(all, 6));
      ASSERT_EQ(meshseeds::Turn(a[0], a[1], b[0], b[1], c[0], c[1]), exact) << i;
      // The same three points in another order turn the same way or the other.
      ASSERT_EQ(meshseeds::Turn(b[0], b[1], a[0], a[1], c[0], c[1]), -exact) << i;
      ASSERT_EQ(meshseeds::Turn(c[0], c[1], a[0], a[1], b[0], b[1]), exact) << i;
      misjudged += RoundedTurn(a, b, c) != exact;
    }
  }
  // The exact arithmetic was needed (where the points lie as far apart as from the origin).
  EXPECT_GT(misjudged, 100);
  // Exactly on one line, at the origin and at the largest coordinates a TIN takes.
  EXPECT_EQ(meshseeds::Turn(0, 0, 1, 1, 3, 3), 0);
  EXPECT_EQ(meshseeds::Turn(1e12, 1e12, -1e12, -1e12, 0, 0), 0);
  EXPECT_EQ(meshseeds::Turn(0, 0, 1, 0, 0.5, 1e-300), 1);
  EXPECT_EQ(meshseeds::Turn(0, 0, 1, 0, 0.5, -1e-300), -1);
}

// The closed convex hull by brute force: the lines through two of the points that have every
// finite point on their left or on them; none where fewer than three finite points lie off one
// line. A seed lies outside where it lies strictly right of one of them (or is not finite).
struct BruteHull {
  std::vector<std::array<const double *, 2>> lines;
  int k;

  BruteHull(const std::vector<double> &xy, int step) : k(step) {
    std::vector<const double *> p;
    for (size_t i = 0; i + 1 < xy.size(); i += 2)
      if (std::isfinite(xy[i]) && std::isfinite(xy[i + 1])) p.push_back(&xy[i]);
    bool area = false;
    for (size_t i = 0; i < p.size() && !area; ++i)
      for (size_t j = 0; j < p.size() && !area; ++j)
        for (size_t m = 0; m < p.size() && !area; ++m) area = ExactTurn(p[i], p[j], p[m], k) != 0;
    for (size_t i = 0; i < p.size() && area; ++i)
      for (size_t j = 0; j < p.size(); ++j) {
        if (p[i][0] == p[j][0] && p[i][1] == p[j][1]) continue;
        bool supporting = true;
        for (size_t m = 0; m < p.size() && supporting; ++m) supporting = ExactTurn(p[i], p[j], p[m], k) >= 0;
        if (supporting) lines.push_back({p[i], p[j]});
      }
  }
  bool Outside(const double *s) const {
    if (!std::isfinite(s[0]) || !std::isfinite(s[1]) || lines.empty()) return true;
    for (const auto &line : lines)
      if (ExactTurn(line[0], line[1], s, k) < 0) return true;
    return false;
  }
};

// A triangle with a corner near the origin (at small coordinates: at E 2, N 2), relative to the
// place (E, N).
const double kWide[3][2] = {{-62, -62}, {436, -27}, {147, 313}};

// Point sets of several shapes, and seeds on and about their hulls: on every point, on the line
// through two points (rounded, then moved a step or two), micrometres from a point, far off, and
// not finite. Each seed is told outside as by brute force, asked of one hull in random order and
// of a fresh hull alone.
TEST(MeshSeeds, SeedsOutsideTheHullAreToldExactly) {
  // The eleven points of a run that crashed (E, N), seeds 3.6 micrometres off their hull.
  const std::vector<double> crashed = {21.5, 6, 20.949211829432141, 5.5593694635457132, 25.5, 6, 27.5, 6,
                                       21.871218400856581, 6.2969747206852649, 26.99999823782737, 7.1999985902618953,
                                       26.999977810892197, 7.1999923923058962, 26.999997807073889, 7.1999992481396182,
                                       27.687498458098947, 6.1499987664791584, 27.36666461993563, 6.6399992982636444,
                                       27.733331432797371, 6.0799993483876698};
  std::mt19937_64 rng(42);
  std::uniform_real_distribution<double> U(0, 1);
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  int misjudged = 0; // seeds outside that rounded arithmetic finds inside a side of the hull
  for (const Place &place : kPlaces)
    for (int shape = 0; shape < 9; ++shape) {
      SCOPED_TRACE(std::string(place.name) + " shape " + std::to_string(shape));
      std::vector<double> xy;
      const auto add = [&](double x, double y) {
        xy.push_back(place.east + x);
        xy.push_back(place.north + y);
      };
      if (shape == 0) {
        for (size_t i = 0; i < crashed.size(); i += 2) add(crashed[i], crashed[i + 1]);
      } else if (shape == 1 || shape == 2) { // random, with clusters micrometres across
        for (int i = 0; i < 30; ++i) {
          if (i > 3 && U(rng) < 0.4) {
            const size_t j = 2 * static_cast<size_t>(U(rng) * (xy.size() / 2));
            const double d = std::pow(10.0, -9 + 6 * U(rng));
            xy.push_back(xy[j] + d * (U(rng) - 0.5));
            xy.push_back(xy[j + 1] + d * (U(rng) - 0.5));
          } else {
            add(50 * U(rng), 50 * U(rng));
          }
        }
      } else if (shape == 3) { // an upright rectangle with points along its sides (its upright sides downwards)
        for (int i = 0; i <= 4; ++i) {
          add(5 * i, 0), add(5 * i, 7), add(0, 7 - 7 * i / 4.0), add(20, 7 - 7 * i / 4.0);
        }
        add(8, 3);
      } else if (shape == 4) { // on one line: no hull with area
        for (int i = 0; i < 6; ++i) add(3 * i, 2 * i);
      } else if (shape == 5) { // one position
        for (int i = 0; i < 4; ++i) add(2.5, 2.5);
      } else if (shape == 6) { // a triangle, with points that are not finite
        add(0, 0), add(10, 0), add(4, 9);
        xy.insert(xy.end(), {nan, place.north, place.east, inf});
      } else if (shape == 8) { // a row of points and one just off it: every extreme on the row
        for (int i = 0; i <= 10; ++i) add(10 * i, 0.1 * i);
        add(50, 0.6);
      } else { // a triangle with a corner near the origin, points along its sides rounded
        for (int c = 0; c < 3; ++c)
          for (int i = 0; i < 5; ++i) {
            const double t = i == 0 ? 0 : i / 5.0 + 0.01 * U(rng);
            const double *a = kWide[c], *b = kWide[(c + 1) % 3];
            add(a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]));
          }
      }
      std::vector<std::array<double, 2>> seeds;
      if (shape == 0) seeds.push_back({place.east + 27.000053069514234, place.north + 7.1999245367619222});
      for (int c = 0; c < 3 && shape == 7; ++c) // on the triangle's sides, a step or two off
        for (int i = 0; i < 200; ++i) {
          const double t = U(rng), *a = kWide[c], *b = kWide[(c + 1) % 3];
          std::array<double, 2> s = {place.east + a[0] + t * (b[0] - a[0]), place.north + a[1] + t * (b[1] - a[1])};
          s[i % 2] = Ulps(s[i % 2], static_cast<int>(U(rng) * 5) - 2);
          seeds.push_back(s);
        }
      const size_t n = xy.size() / 2;
      const auto finite = [&](size_t i) { return std::isfinite(xy[2 * i]) && std::isfinite(xy[2 * i + 1]); };
      for (size_t i = 0; i < n; ++i) {
        if (!finite(i)) continue;
        seeds.push_back({xy[2 * i], xy[2 * i + 1]});
        for (int r = 0; r < 3; ++r) {
          const double d = std::pow(10.0, -7 + 3 * U(rng)), angle = 6.283 * U(rng);
          seeds.push_back({xy[2 * i] + d * std::cos(angle), xy[2 * i + 1] + d * std::sin(angle)});
        }
        for (size_t j = 0; j < n; ++j) {
          if (!finite(j)) continue;
          const double t = U(rng) < 0.3 ? 0.5 : shape == 7 ? U(rng) : 2 * U(rng) - 0.5; // (7: not across the origin)
          std::array<double, 2> s = {xy[2 * i] + t * (xy[2 * j] - xy[2 * i]), xy[2 * i + 1] + t * (xy[2 * j + 1] - xy[2 * i + 1])};
          s[j % 2] = Ulps(s[j % 2], static_cast<int>(U(rng) * 5) - 2);
          seeds.push_back(s);
        }
      }
      seeds.push_back({nan, place.north});
      seeds.push_back({place.east, inf});
      std::vector<size_t> order(seeds.size());
      for (size_t i = 0; i < order.size(); ++i) order[i] = i;
      std::shuffle(order.begin(), order.end(), rng);
      std::vector<double> all = xy;
      for (const auto &seed : seeds) all.insert(all.end(), seed.begin(), seed.end());
      const int k = FinestStep(all.data(), all.size());
      const BruteHull brute(xy, k);
      meshseeds::PointHull shared(xy.data(), static_cast<int>(n));
      int outside = 0, inside = 0;
      for (size_t i : order) {
        const double *s = seeds[i].data();
        const bool truth = brute.Outside(s);
        if (truth && std::isfinite(s[0]) && std::isfinite(s[1]))
          for (const auto &line : brute.lines)
            misjudged += ExactTurn(line[0], line[1], s, k) < 0 && RoundedTurn(line[0], line[1], s) > 0;
        ASSERT_EQ(shared.Outside(s[0], s[1]), truth) << "seed " << i << " E " << s[0] << " N " << s[1];
        meshseeds::PointHull fresh(xy.data(), static_cast<int>(n));
        ASSERT_EQ(fresh.Outside(s[0], s[1]), truth) << "seed " << i;
        (truth ? outside : inside)++;
      }
      // Far seeds lie outside; each shape with area has seeds on both sides.
      EXPECT_TRUE(shared.Outside(place.east - 1000, place.north + 10));
      EXPECT_TRUE(shared.Outside(place.east + 25, place.north + 1e6));
      if (shape != 4 && shape != 5) {
        EXPECT_GT(inside, 0);
        EXPECT_GT(outside, 0);
      } else {
        EXPECT_EQ(inside, 0);
      }
    }
  EXPECT_GT(misjudged, 0); // the exact arithmetic was needed
}

} // namespace
