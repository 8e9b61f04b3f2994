// Fuzz target of the TIN's triangulation by the mesh generator (CGeoTIN::Triangulate). An input
// decodes, whatever its bytes, to up to 24 points in one of six frames (near the origin, at
// national grid and at large false eastings, in metres or in US survey feet), some of them a few
// units in the last place from another, on a line through two others, at the same plan position
// as another, or with a coordinate exactly 0 or subnormal; break lines, hole and region rings and
// seeds over them; and the flags, minimum angle and area bound of the run. The run either fails
// with error 1, 4 or 6, leaving the TIN's points as they were and no triangle (error 4 may leave
// it empty), or makes a sound TIN: every triangle's corners are distinct points of it, every point
// is finite, every triangle turns anticlockwise with area (decided exactly), no side is run the
// same way by two triangles, every corner lies inside the convex hull of the input's points (to
// the reach of the constraints, 1e-9 of the largest coordinate and at least 1e-9 m), the
// triangles together cover no more than the hull, and every height lies within the input's.
//
//   fuzz_tin_triangulate --print INPUT...   runs the inputs and prints each as the calls it makes
#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/GeoConstants.h"
#include "fuzz/FuzzSupport.h"
#include "geometry/CGeoPoint.h"
#include "surfaces/CGeoTIN.h"
#include "surfaces/MeshSeeds.h"

using mcfuzz::Check;

namespace {

bool gPrint = false;

// With --print, the calls an input makes, as C++.
[[gnu::format(printf, 1, 2)]] void Say(const char *format, ...) {
  if (!gPrint) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
}

// ---------------------------------------------------------------------------------------------
// Decoding. Every byte string decodes: past its end, every byte reads as 0.

class Bytes {
public:
  Bytes(const uint8_t *data, size_t size) : m_data(data), m_size(size) {}
  uint8_t Next() { return m_at < m_size ? m_data[m_at++] : 0; }
  int Signed() { return static_cast<int8_t>(Next()); }
  int Signed16() { return static_cast<int16_t>(static_cast<uint16_t>(Next() << 8 | Next())); }

private:
  const uint8_t *m_data;
  size_t m_size;
  size_t m_at = 0;
};

constexpr int kFrames = 6;
constexpr uint32_t kMostPoints = 24;
constexpr double kSteps[4] = {1.0, 0.01, 1e-4, 1e-7};
constexpr double kSurveyFoot = 1200.0 / 3937.0;

struct Frame {
  double northing, easting; // the frame's origin
  double scale;             // 1, or a US survey foot in metres
  double step;              // the unit of the offsets
  double N(double offset) const { return (northing + step * offset) * scale; }
  double E(double offset) const { return (easting + step * offset) * scale; }
};

Frame DecodeFrame(uint8_t b) {
  static constexpr double origins[3][2] = {{0, 0}, {6.4e6, 1.5e5}, {7e6, 24.5e6}};
  const int f = b % kFrames;
  return Frame{origins[f % 3][0], origins[f % 3][1], f >= 3 ? kSurveyFoot : 1.0, kSteps[b / kFrames % 4]};
}

// A coordinate that is exactly 0 or subnormal: +-0, +-geo_null, or a small multiple of the
// smallest subnormal.
double Special(uint8_t b) {
  const double tiny = std::numeric_limits<double>::denorm_min() * (1 + b / 6 % 8);
  switch (b % 6) {
  case 0: return 0.0;
  case 1: return -0.0;
  case 2: return geo_null;
  case 3: return -geo_null;
  case 4: return tiny;
  default: return -tiny;
  }
}

// A height: anything a TIN file holds (within 1e12 m), subnormal ones and the unset value among
// them. (Between heights near the largest double, the generator's own interpolation overflows,
// where crossing break lines meet.)
double Height(Bytes &in) {
  const uint8_t b = in.Next();
  const double sign = b & 0x80 ? -1.0 : 1.0;
  switch (b % 8) {
  case 0: return 0.0;
  case 1: return b / 8 % 16 - 8.0;
  case 2: return 100.0 + 0.25 * in.Signed();
  case 3: return sign * 1e12;
  case 4: return sign * 9.99e11;
  case 5: return sign * std::numeric_limits<double>::denorm_min() * (1 + b / 8 % 8);
  case 6: return geo_null;
  default: return 1e6 * in.Signed() + 0.001 * in.Signed();
  }
}

// `value` moved `steps` units in the last place.
double Ulps(double value, int steps) {
  for (; steps > 0; --steps) value = std::nextafter(value, HUGE_VAL);
  for (; steps < 0; ++steps) value = std::nextafter(value, -HUGE_VAL);
  return value;
}

// A point, from the frame or from the points before it (`earlier`).
geo_nee DecodePoint(Bytes &in, const Frame &frame, const std::vector<geo_nee> &earlier) {
  const uint8_t k = in.Next();
  const size_t n = earlier.size();
  geo_nee p{};
  switch (n == 0 && k % 8 >= 4 ? 0 : n < 2 && k % 8 == 6 ? 0 : k % 8) {
  case 3: { // a wide offset
    const int dN = in.Signed16();
    p = geo_nee{frame.N(dN), frame.E(in.Signed16()), 0};
    break;
  }
  case 4: { // a few units in the last place from an earlier point
    const geo_nee &q = earlier[in.Next() % n];
    const int sN = k / 8 % 9 - 4;
    p = geo_nee{Ulps(q.northing, sN), Ulps(q.easting, in.Next() % 9 - 4), 0};
    break;
  }
  case 5: { // a coordinate (or both) exactly 0 or subnormal
    const int which = k / 8 % 3;
    const double special = Special(in.Next());
    const int dN = in.Signed();
    p = geo_nee{which == 1 ? frame.N(dN) : special, which == 0 ? frame.E(in.Signed()) : which == 2 ? Special(in.Next()) : special, 0};
    break;
  }
  case 6: { // on the line through two earlier points, within or beyond them
    const geo_nee &a = earlier[in.Next() % n], &b = earlier[in.Next() % n];
    const double t = (in.Next() - 64) / 64.0;
    p = geo_nee{a.northing + t * (b.northing - a.northing), a.easting + t * (b.easting - a.easting), 0};
    break;
  }
  case 7: // at the plan position of an earlier point
    p = earlier[in.Next() % n];
    break;
  default: { // a small offset
    const int dN = in.Signed();
    p = geo_nee{frame.N(dN), frame.E(in.Signed()), 0};
    break;
  }
  }
  p.elevation = Height(in);
  return p;
}

geo_nee PointOf(const CGeoTIN &tin, uint32_t i) { return geotin_Position(*tin.NthPoint(i)); }

// A hole or region seed: on a point, a few units in the last place from one, a little off one,
// or at the centroid of three.
CGeoPoint DecodeSeed(Bytes &in, const Frame &frame, const CGeoTIN &tin) {
  const uint32_t P = tin.NumberOfPoints();
  const uint8_t s = in.Next();
  const geo_nee a = PointOf(tin, in.Next() % P);
  switch (s % 4) {
  case 0: return CGeoPoint(a.northing, a.easting, 0);
  case 1: {
    const double n = Ulps(a.northing, s / 4 % 9 - 4);
    return CGeoPoint(n, Ulps(a.easting, in.Next() % 9 - 4), 0);
  }
  case 2: {
    const double n = a.northing + frame.step * frame.scale * in.Signed() / 8;
    return CGeoPoint(n, a.easting + frame.step * frame.scale * in.Signed() / 8, 0);
  }
  default: {
    const geo_nee b = PointOf(tin, in.Next() % P), c = PointOf(tin, in.Next() % P);
    return CGeoPoint((a.northing + b.northing + c.northing) / 3, (a.easting + b.easting + c.easting) / 3, 0);
  }
  }
}

void SayPoint(const geo_nee &p) { Say("{%.17g, %.17g, %.17g}", p.northing, p.easting, p.elevation); }

// The constraints: break lines, rings and seeds over the TIN's points.
void DecodeConstraints(Bytes &in, const Frame &frame, CGeoTIN &tin) {
  const int count = in.Next() % 9;
  for (int c = 0; c < count; ++c) {
    const uint8_t q = in.Next();
    const uint32_t P = tin.NumberOfPoints();
    switch (q % 6) {
    case 0: {
      const uint32_t a = in.Next() % P, b = in.Next() % P;
      Say("tin.AddSegment(%u, %u, geotin_MarkerBreakLine);\n", a, b);
      tin.AddSegment(a, b, geotin_MarkerBreakLine);
      break;
    }
    case 1: {
      std::vector<geo_nee> vertices, points;
      for (uint32_t i = 0; i < P; ++i) points.push_back(PointOf(tin, i));
      const uint32_t m = 2 + q / 6 % 3;
      for (uint32_t k = 0; k < m; ++k) {
        const uint8_t b = in.Next();
        vertices.push_back(b < 192 ? points[b % P] : DecodePoint(in, frame, points));
      }
      Say("{\n  const geo_nee line[] = {");
      for (uint32_t k = 0; k < m; ++k) Say(k ? ", " : ""), SayPoint(vertices[k]);
      Say("};\n  tin.AddBreakLine(%u, line);\n}\n", m);
      tin.AddBreakLine(m, vertices.data());
      break;
    }
    case 2:
    case 3: {
      const uint32_t m = 3 + q / 6 % 4;
      uint32_t ring[6];
      for (uint32_t k = 0; k < m; ++k) ring[k] = in.Next() % P;
      Say("{\n  uint32_t ring[] = {");
      for (uint32_t k = 0; k < m; ++k) Say(k ? ", %u" : "%u", ring[k]);
      Say("};\n  tin.Create%s(%u, ring);\n}\n", q % 6 == 2 ? "Hole" : "Region", m);
      if (q % 6 == 2)
        tin.CreateHole(m, ring);
      else
        tin.CreateRegion(m, ring);
      break;
    }
    default: {
      CGeoPoint seed = DecodeSeed(in, frame, tin);
      const geo_nee g = seed.Grid();
      Say("{\n  CGeoPoint seed(%.17g, %.17g, 0);\n  tin.Create%s(seed);\n}\n", g.northing, g.easting,
          q % 6 == 4 ? "Hole" : "Region");
      if (q % 6 == 4)
        tin.CreateHole(seed);
      else
        tin.CreateRegion(seed);
      break;
    }
    }
  }
}

// The area bound: a power of two below the area of the points' rectangle, so that a run adds a
// few thousand points at most for it; at least the least the TIN takes (0.0005). 0 (refused)
// for the top bytes.
double AreaBound(uint8_t b, const CGeoTIN &tin) {
  if (b >= 250) return 0;
  double minN = HUGE_VAL, maxN = -HUGE_VAL, minE = HUGE_VAL, maxE = -HUGE_VAL;
  for (uint32_t i = 0; i < tin.NumberOfPoints(); ++i) {
    const geotin_Point &p = *tin.NthPoint(i);
    minN = std::min(minN, p.northing), maxN = std::max(maxN, p.northing);
    minE = std::min(minE, p.easting), maxE = std::max(maxE, p.easting);
  }
  return std::max((maxN - minN) * (maxE - minE) * std::ldexp(1.0, -(b % 10)), 0.0005);
}

// ---------------------------------------------------------------------------------------------
// Exact turns.

// A number of 2304 bits in two's complement, in units of the smallest subnormal (2^-1074): every
// double below 2^60 in magnitude is such an integer, and products of differences of two of them
// fit.
using Wide = std::array<uint32_t, 72>;

Wide ToWide(double v) {
  Wide w{};
  int exponent = 0;
  const double m = std::frexp(std::fabs(v), &exponent); // |v| = m 2^exponent, m in [0.5, 1)
  uint64_t bits = static_cast<uint64_t>(std::ldexp(m, 53));
  int shift = exponent - 53 + 1074; // |v| = bits 2^(shift - 1074)
  if (shift < 0) bits >>= -shift, shift = 0; // (a subnormal: the bits shifted out are zero)
  for (int k = 0; k < 64; ++k)
    if (bits >> k & 1) w[static_cast<size_t>((k + shift) / 32)] |= uint32_t{1} << ((k + shift) % 32);
  if (v < 0) {
    uint64_t carry = 1;
    for (uint32_t &limb : w) {
      const uint64_t sum = uint64_t{static_cast<uint32_t>(~limb)} + carry;
      limb = static_cast<uint32_t>(sum);
      carry = sum >> 32;
    }
  }
  return w;
}

Wide Minus(const Wide &a, const Wide &b) {
  Wide d{};
  int64_t borrow = 0;
  for (size_t k = 0; k < a.size(); ++k) {
    const int64_t diff = int64_t{a[k]} - int64_t{b[k]} - borrow;
    d[k] = static_cast<uint32_t>(diff);
    borrow = diff < 0;
  }
  return d;
}

Wide Times(const Wide &a, const Wide &b) {
  Wide p{};
  for (size_t i = 0; i < a.size(); ++i) {
    uint64_t carry = 0;
    for (size_t j = 0; i + j < p.size(); ++j) {
      const uint64_t t = uint64_t{a[i]} * b[j] + p[i + j] + carry;
      p[i + j] = static_cast<uint32_t>(t);
      carry = t >> 32;
    }
  }
  return p;
}

int Sign(const Wide &w) {
  if (w.back() >> 31) return -1;
  return std::any_of(w.begin(), w.end(), [](uint32_t limb) { return limb != 0; }) ? 1 : 0;
}

// The sign of the turn a -> b -> c (x easting, y northing), exactly, for coordinates below 2^60.
// meshseeds::Turn is exact where every coordinate is 0 or at least 2^-400 (every difference and
// its rounding error is then a multiple of 2^-452, and their products and the products' errors
// are doubles without underflow); a subnormal or tiny coordinate is worked out in integers.
int ExactTurn(const geo_nee &a, const geo_nee &b, const geo_nee &c) {
  const double v[6] = {a.easting, a.northing, b.easting, b.northing, c.easting, c.northing};
  if (std::all_of(v, v + 6, [](double x) { return x == 0 || std::fabs(x) >= 0x1p-400; }))
    return meshseeds::Turn(v[0], v[1], v[2], v[3], v[4], v[5]);
  Wide w[6];
  for (int k = 0; k < 6; ++k) w[k] = ToWide(v[k]);
  return Sign(Minus(Times(Minus(w[2], w[0]), Minus(w[5], w[1])), Times(Minus(w[3], w[1]), Minus(w[4], w[0]))));
}

// ---------------------------------------------------------------------------------------------
// The checks.

// The convex hull of the points in plan (exactly, anticlockwise, no three on a line): Andrew's
// monotone chains.
std::vector<geo_nee> ConvexHull(std::vector<geo_nee> points) {
  std::sort(points.begin(), points.end(), [](const geo_nee &p, const geo_nee &q) {
    return p.easting < q.easting || (p.easting == q.easting && p.northing < q.northing);
  });
  points.erase(std::unique(points.begin(), points.end(),
                           [](const geo_nee &p, const geo_nee &q) { return p.easting == q.easting && p.northing == q.northing; }),
               points.end());
  if (points.size() < 3) return points;
  std::vector<geo_nee> hull;
  for (int pass = 0; pass < 2; ++pass) {
    const size_t start = hull.size();
    for (const geo_nee &p : points) {
      while (hull.size() >= start + 2 && ExactTurn(hull[hull.size() - 2], hull.back(), p) <= 0) hull.pop_back();
      hull.push_back(p);
    }
    hull.pop_back();
    std::reverse(points.begin(), points.end());
  }
  return hull;
}

// How far p lies outside the hull, by the side it lies farthest beyond (0 inside); for a hull of
// one or two points, the distance to them.
double Outside(const std::vector<geo_nee> &hull, const geo_nee &p) {
  if (hull.size() < 3) {
    const geo_nee &a = hull.front(), &b = hull.back();
    const double dE = b.easting - a.easting, dN = b.northing - a.northing, length2 = dE * dE + dN * dN;
    const double t = length2 > 0 ? std::clamp(((p.easting - a.easting) * dE + (p.northing - a.northing) * dN) / length2, 0.0, 1.0) : 0;
    return std::hypot(p.easting - (a.easting + t * dE), p.northing - (a.northing + t * dN));
  }
  double outside = 0;
  for (size_t k = 0; k < hull.size(); ++k) {
    const geo_nee &a = hull[k], &b = hull[(k + 1) % hull.size()];
    const double dE = b.easting - a.easting, dN = b.northing - a.northing;
    const double cross = dE * (p.northing - a.northing) - dN * (p.easting - a.easting);
    if (cross < 0) outside = std::max(outside, -cross / std::hypot(dE, dN));
  }
  return outside;
}

// Twice the area of the triangle a, b, c (anticlockwise positive).
double TwiceArea(const geo_nee &a, const geo_nee &b, const geo_nee &c) {
  return (b.easting - a.easting) * (c.northing - a.northing) - (b.northing - a.northing) * (c.easting - a.easting);
}

// The TIN the run made, against the input's points (`input`, all in use).
void CheckSound(const CGeoTIN &tin, const std::vector<geo_nee> &input) {
  const uint32_t P = tin.NumberOfPoints(), T = tin.NumberOfTriangles();
  Check(T > 0, "a triangulation that succeeded has no triangle");
  Check(tin.IndicesValid(), "the triangulated TIN has unsound indices");
  // The constraints' reach: 1e-9 of the largest coordinate, at least 1e-9 m. (The constraint set
  // runs a segment through points within 1e-10 of the largest coordinate of it, and a chain bends
  // two of those from it.)
  double largest = 0, low = HUGE_VAL, high = -HUGE_VAL;
  for (const geo_nee &p : input) {
    largest = std::max({largest, std::fabs(p.northing), std::fabs(p.easting)});
    low = std::min(low, p.elevation);
    high = std::max(high, p.elevation);
  }
  const double reach = std::max(1e-9, 1e-9 * largest);
  // An added point's height is a convex combination of input heights (or lies between two on a
  // side): within their range but for the rounding of the weights' sums, a few units in the last
  // place of the largest height, and a few subnormal steps among subnormal heights.
  const double rounding = 16 * DBL_EPSILON * std::max(std::fabs(low), std::fabs(high)) +
                          64 * std::numeric_limits<double>::denorm_min();
  for (uint32_t i = 0; i < P; ++i) {
    const geo_nee p = PointOf(tin, i);
    Check(std::isfinite(p.northing) && std::isfinite(p.easting) && std::isfinite(p.elevation),
          "a point of the TIN is not finite");
    Check(p.elevation >= low - rounding && p.elevation <= high + rounding,
          "a point's height lies beyond the input's heights");
  }
  const std::vector<geo_nee> hull = ConvexHull(input);
  double perimeter = 0, twiceHull = 0;
  if (hull.size() >= 3)
    for (size_t k = 0; k < hull.size(); ++k) {
      const geo_nee &a = hull[k], &b = hull[(k + 1) % hull.size()];
      perimeter += std::hypot(b.easting - a.easting, b.northing - a.northing);
      twiceHull += TwiceArea(hull[0], a, b);
    }
  std::vector<uint64_t> sides;
  sides.reserve(3 * size_t{T});
  double twiceTriangles = 0;
  for (uint32_t t = 0; t < T; ++t) {
    const geotin_Triangle &tri = *tin.NthTriangle(t);
    Check(tri.vertex[0] < P && tri.vertex[1] < P && tri.vertex[2] < P && geotin_Distinct(tri.vertex),
          "a triangle's corners are not three points of the TIN");
    const geo_nee a = PointOf(tin, tri.vertex[0]), b = PointOf(tin, tri.vertex[1]), c = PointOf(tin, tri.vertex[2]);
    for (const geo_nee *p : {&a, &b, &c})
      Check(Outside(hull, *p) <= reach, "a triangle's corner lies outside the convex hull of the input");
    Check(ExactTurn(a, b, c) > 0, "a triangle does not turn anticlockwise with area");
    twiceTriangles += TwiceArea(a, b, c);
    for (int k = 0; k < 3; ++k) sides.push_back(uint64_t{tri.vertex[k]} << 32 | tri.vertex[(k + 1) % 3]);
  }
  std::sort(sides.begin(), sides.end());
  Check(std::adjacent_find(sides.begin(), sides.end()) == sides.end(), "two triangles run one side the same way");
  Check(twiceTriangles / 2 <= twiceHull / 2 + reach * perimeter, "the triangles cover more than the input's hull");
}

// ---------------------------------------------------------------------------------------------
// Seeds: inputs in the decoder's layout.

class SeedInput {
public:
  SeedInput(uint8_t frame, uint8_t flags, double degrees, uint8_t area, uint32_t points)
      : m_bytes{static_cast<char>(frame), static_cast<char>(flags),
                static_cast<char>(std::lround(degrees * 255 / 34)), static_cast<char>(area),
                static_cast<char>(points - 3)} {}
  // Points, each with a height of 100 m and `quarters` of a metre: at an offset of the frame; a
  // few units in the last place from point j; on the line through points j and l, at t (of 64,
  // from -64); at the plan position of point j.
  SeedInput &Offset(int dN, int dE, int quarters) { return Add({0, dN, dE, 2, quarters}); }
  SeedInput &Ulps(int j, int sN, int sE, int quarters) { return Add({4 + 8 * (sN + 4), j, sE + 4, 2, quarters}); }
  SeedInput &OnLine(int j, int l, int t, int quarters) { return Add({6, j, l, t + 64, 2, quarters}); }
  SeedInput &Same(int j, int quarters) { return Add({7, j, 2, quarters}); }
  // The constraints, after their count: a break line between points a and b; a hole or region
  // ring; a hole or region seed on point j, or at the centroid of three points.
  SeedInput &Constraints(int count) { return Add({count}); }
  SeedInput &BreakLine(int a, int b) { return Add({0, a, b}); }
  SeedInput &Ring(bool hole, std::initializer_list<int> ring) {
    Add({(hole ? 2 : 3) + 6 * static_cast<int>(ring.size() - 3)});
    return Add(ring);
  }
  SeedInput &SeedOn(bool hole, int j) { return Add({hole ? 4 : 5, 0, j}); }
  SeedInput &SeedAtCentroid(bool hole, int a, int b, int c) { return Add({hole ? 4 : 5, 3, a, b, c}); }
  void Write(const std::string &folder, const std::string &name) const { mcfuzz::WriteSeed(folder, name, m_bytes); }

private:
  SeedInput &Add(std::initializer_list<int> values) {
    for (int v : values) m_bytes.push_back(static_cast<char>(v));
    return *this;
  }
  std::string m_bytes;
};

void WriteSeeds(const std::string &folder) {
  // A square of nine points near the origin in metres, its hull triangulated plainly.
  SeedInput grid(0, 0x02, 0, 0, 9);
  for (int i = 0; i < 9; ++i) grid.Offset(10 * (i / 3), 10 * (i % 3), i * 3 - 12);
  grid.Constraints(0).Write(folder, "grid-plain");

  // At national grid in centimetres, over the hull: a break line, and a hole ring of three inner
  // points.
  SeedInput hole(1 + kFrames * 1, 0x02, 0, 0, 11);
  for (int i = 0; i < 8; ++i) hole.Offset(i < 4 ? -100 : 100, 40 * (i % 4) - 60, i);
  hole.Offset(5, -5, 20).Offset(-5, 5, -20).Offset(5, 10, 0);
  hole.Constraints(2).BreakLine(1, 5).Ring(true, {8, 9, 10}).Write(folder, "national-grid-hole");

  // At a large false easting in US survey feet: a quality mesh of 25 degrees with an area bound
  // of an eighth of the points' rectangle, segments split, points added on the boundary; a point
  // a unit in the last place from another, one on a line beyond two; a region ring and a region
  // seed on a point.
  SeedInput quality(2 + 3, 0x1 | 0x4 | 0x8 | 0x10 | 0x20, 25, 3, 8);
  for (int i = 0; i < 6; ++i) quality.Offset(i % 2 ? 90 : -90, 30 * i - 75, 3 * i);
  quality.Ulps(3, 0, 1, 5).OnLine(1, 4, 32, 7);
  quality.Constraints(2).Ring(false, {0, 2, 4, 5, 3}).SeedOn(false, 1).Write(folder, "feet-quality-region");

  // Near the origin in tenths of a micrometre: a point a unit in the last place from another, one
  // at the plan position of another (left out); a region seed at a centroid; over the hull,
  // incremental, a minimum angle of 20 degrees with added points.
  SeedInput close(0 + kFrames * 3, 0x1 | 0x2 | 0x10 | 0x80, 20, 0, 7);
  for (int i = 0; i < 5; ++i) close.Offset(i * 37 % 11 - 5, i * 23 % 13 - 6, i);
  close.Ulps(2, 1, -1, 9).Same(4, 40);
  close.Constraints(1).SeedAtCentroid(false, 0, 1, 2).Write(folder, "tenth-micrometres-close");
}

// Whether the TIN's points are the given ones, in order.
bool SamePoints(const CGeoTIN &tin, const std::vector<geo_nee> &points) {
  if (tin.NumberOfPoints() != points.size()) return false;
  for (uint32_t i = 0; i < tin.NumberOfPoints(); ++i) {
    const geo_nee p = PointOf(tin, i);
    if (std::memcmp(&p, &points[i], sizeof p) != 0) return false;
  }
  return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  mcfuzz::HandleSeedOption(argc, argv, WriteSeeds);
  for (int i = 1; i < *argc; ++i) gPrint = gPrint || std::string_view((*argv)[i]) == "--print";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Bytes in(data, size);
  const Frame frame = DecodeFrame(in.Next());
  const uint16_t flags = in.Next();
  const double degrees = in.Next() * 34.0 / 255.0;
  const uint8_t areaByte = in.Next();
  const uint32_t count = 3 + in.Next() % (kMostPoints - 2);
  std::vector<geo_nee> points;
  for (uint32_t i = 0; i < count; ++i) points.push_back(DecodePoint(in, frame, points));

  Say("CGeoTIN tin;\ngeotin_Error error = geotin_ErrorNone;\nconst geo_nee points[] = {\n");
  for (const geo_nee &p : points) Say("  "), SayPoint(p), Say(",\n");
  Say("};\ntin.AddPoints(%u, points, &error, geotin_PointInUse);\n", count);
  CGeoTIN tin;
  geotin_Error error = geotin_ErrorNone;
  Check(tin.AddPoints(count, points.data(), &error, geotin_PointInUse) == 1, "the points are not added");
  DecodeConstraints(in, frame, tin);
  const double maxArea = AreaBound(areaByte, tin);
  const double minAngle = degrees * geo_pi / 180.0;
  Say("tin.Triangulate(0x%02x, %.17g * geo_pi / 180.0, %.17g, &error);\n", flags, degrees, maxArea);

  std::vector<geo_nee> input;
  for (uint32_t i = 0; i < tin.NumberOfPoints(); ++i) input.push_back(PointOf(tin, i));
  error = geotin_ErrorNone;
  const int made = tin.Triangulate(flags, minAngle, maxArea, &error);
  Say("// %s, error %d, %u points, %u triangles\n", made ? "made" : "failed", static_cast<int>(error),
      tin.NumberOfPoints(), tin.NumberOfTriangles());
  if (!made) {
    Check(error == geotin_ErrorNothingToTriangulate || error == geotin_ErrorNoMemory || error == geotin_ErrorPrecision,
          "a triangulation failed with another error");
    Check(tin.NumberOfTriangles() == 0, "a triangulation that failed left triangles");
    Check(SamePoints(tin, input) || (error == geotin_ErrorNoMemory && tin.NumberOfPoints() == 0),
          "a triangulation that failed changed the points");
    return 0;
  }
  Check(error == geotin_ErrorNone, "a triangulation that succeeded set an error");
  for (uint32_t i = static_cast<uint32_t>(input.size()); i < tin.NumberOfPoints(); ++i)
    Say("// point %u: ", i), SayPoint(PointOf(tin, i)), Say("\n");
  for (uint32_t t = 0; t < tin.NumberOfTriangles(); ++t) {
    const uint32_t *v = tin.NthTriangle(t)->vertex;
    Say("// triangle %u: %u %u %u\n", t, v[0], v[1], v[2]);
  }
  CheckSound(tin, input);
  return 0;
}
