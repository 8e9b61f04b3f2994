// The road's TIN judged as it is made: each triangle of the triangulation against the road
// across it, the road's point going in where one departs, and the triangles off the road
// removed.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "geometry/CGeoPoint.h"
#include "roads/CGeoRoad.h"
#include "roads/CGeoRoadIterator.h"
#include "roads/RoadTinMesh.h"
#include "surfaces/CGeoTIN.h"

namespace {

// The calculation tolerance the road is judged at (the iterator's own by default).
constexpr double kRoadTolerance = 0.0001;

// The most rounds of judging a TIN against its road (each adds points where they fall).
constexpr int kJudgeRounds = 12;

// A point of the judging helps only where the triangles on it depart by less than this share of
// the departure it was added for: it took a real share of it away (a quarter at least).
constexpr double kKept = 0.75;

// Where a triangle is looked at against the road, as weights of its corners: its centroid, the
// centroids of the three corner triangles of its midpoint subdivision, and three positions near
// the middle of each edge, a sixth of the way in (an edge that is no breakline is the diagonal
// of a twisted cell, where the road departs most).
constexpr double kSampleWeights[7][3] = {{1.0 / 3, 1.0 / 3, 1.0 / 3}, {2.0 / 3, 1.0 / 6, 1.0 / 6},
                                         {1.0 / 6, 2.0 / 3, 1.0 / 6}, {1.0 / 6, 1.0 / 6, 2.0 / 3},
                                         {5.0 / 12, 5.0 / 12, 1.0 / 6}, {1.0 / 6, 5.0 / 12, 5.0 / 12},
                                         {5.0 / 12, 1.0 / 6, 5.0 / 12}};

// A triangle's smallest height in plan: twice its area over its longest edge (NaN where its
// corners lie at one position).
double SmallestHeight(const geo_nee v[3]) {
  double longest = 0;
  for (int k = 0; k < 3; ++k) {
    const geo_nee &a = v[k], &b = v[(k + 1) % 3];
    longest = std::max(longest, std::hypot(b.northing - a.northing, b.easting - a.easting));
  }
  const double area2 = std::fabs((v[1].easting - v[0].easting) * (v[2].northing - v[0].northing) -
                                 (v[2].easting - v[0].easting) * (v[1].northing - v[0].northing));
  return longest > 0 ? area2 / longest : std::numeric_limits<double>::quiet_NaN();
}

geo_nee Weighted(const geo_nee v[3], const double w[3]) {
  return geo_nee{w[0] * v[0].northing + w[1] * v[1].northing + w[2] * v[2].northing,
                 w[0] * v[0].easting + w[1] * v[1].easting + w[2] * v[2].easting,
                 w[0] * v[0].elevation + w[1] * v[1].elevation + w[2] * v[2].elevation};
}

double PlanDistance(const geo_nee &a, const geo_nee &b) {
  return std::hypot(a.northing - b.northing, a.easting - b.easting);
}

// The corners of TIN triangle t (false for an invalid or deleted one).
bool TinCorners(const CGeoTIN &tin, uint32_t t, geo_nee v[3]) {
  const geotin_Triangle *triangle = tin.NthTriangle(t);
  if (triangle->vertex[0] == geo_no_index || (triangle->flags & geotin_TriangleDeleted)) return false;
  for (int k = 0; k < 3; ++k) v[k] = geotin_Position(*tin.NthPoint(triangle->vertex[k]));
  return true;
}

// The direction of a triangle's longest side in plan (northing, easting).
void LongestSide(const geo_nee v[3], double &dn, double &de) {
  double longest = -1;
  for (int k = 0; k < 3; ++k) {
    const geo_nee &a = v[k], &b = v[(k + 1) % 3];
    const double n = b.northing - a.northing, e = b.easting - a.easting, l = std::hypot(n, e);
    if (l > longest) {
      longest = l;
      dn = n;
      de = e;
    }
  }
}

} // namespace

bool CGeoRoadIterator::AlongTheRoad(const geo_nee v[3], const geo_nee &centroid) {
  // A face's strip runs along the road between its foot's and its top's chains; a cell between
  // two sections a strip's width apart (after an element's end, at a vertical curve) runs across.
  CGeoPoint p(centroid);
  double station = geo_null, offset = geo_null, dz = geo_null, azimuth = geo_null, grade = geo_null;
  CenterlineDeltas(p, station, offset, dz, azimuth, grade, nullptr);
  if (geo_is_null(azimuth)) return true;
  double dn = 0, de = 0;
  LongestSide(v, dn, de);
  const double across = std::fabs(de * std::cos(azimuth) - dn * std::sin(azimuth));
  const double along = std::fabs(dn * std::cos(azimuth) + de * std::sin(azimuth));
  return along >= across;
}

bool CGeoRoadIterator::InCentreStrip(const geo_nee v[3], CGeoPoint &centroid) {
  // Where both sides start with a step a few millimetres wide the road has no surface at the
  // centre line, and the strip that joins the centreline points to the sides' first points
  // (one and a half tolerances out) is a row of slivers whose centroids lie in that gap. Such
  // a sliver is the road's: the gap is narrower than the strip that draws it.
  const double tol = m_tolerance, strip = 1.5 * tol;
  if (!(SmallestHeight(v) <= 2 * tol)) return false;
  double station = geo_null, offset = geo_null, dz = geo_null, azimuth = geo_null, grade = geo_null;
  CenterlineDeltas(centroid, station, offset, dz, azimuth, grade, nullptr);
  if (geo_is_null(station) || geo_is_null(offset) || !(std::fabs(offset) < strip)) return false;
  // The surface within the strip's width of the centroid, on both sides of it across the road.
  const auto surfaceWithin = [&](double way) {
    for (int k = 1; k <= 6; ++k) {
      CGeoPoint at;
      double a = geo_null, radius = geo_null;
      CenterlinePoint(station, offset + way * k * 0.25 * tol, 0, at, a, &radius, nullptr);
      if (at.Ok2DGrid() && !geo_is_null(Elevation(at))) return true;
    }
    return false;
  };
  return surfaceWithin(-1.0) && surfaceWithin(1.0);
}

double CGeoRoadIterator::ElevationAsIs(const geo_nee &q) {
  const double tol = m_tolerance;
  CGeoPoint p(q);
  m_tolerance = std::min(tol, kRoadTolerance);
  const double height = Elevation(p);
  m_tolerance = tol;
  return height;
}

bool CGeoRoadIterator::OffRoad(const geo_nee v[3], double asIs) {
  // Where the road as it is has a surface at the centroid, so has the road as this iterator
  // answers it, but within a calculation tolerance of a section or of the road's ends.
  if (!geo_is_null(asIs)) return false;
  CGeoPoint centroid(Weighted(v, kSampleWeights[0]));
  return geo_is_null(Elevation(centroid)) && !InCentreStrip(v, centroid);
}

bool CGeoRoadIterator::TrimTriangles(CGeoTIN &tin, bool apply, double departure) {
  // A triangle whose centroid has no design elevation does not lie on the road (OffRoad). (The
  // judging finds them as it goes.)
  std::vector<uint32_t> off;
  bool changed = true;
  if (departure > 0 && !JudgeTriangles(tin, departure, off, changed)) return false;
  if (changed) {
    off.clear();
    for (uint32_t t = 0; t < tin.NumberOfTriangles(); ++t) {
      geo_nee v[3];
      if (TinCorners(tin, t, v) && OffRoad(v, ElevationAsIs(Weighted(v, kSampleWeights[0])))) off.push_back(t);
    }
  }
  for (const uint32_t t : off) tin.SelectTriangle(t);
  tin.DeleteSelectedTriangles();
  if (apply) tin.ApplyTriangleDeletions();
  return true;
}

bool CGeoRoadIterator::JudgeTriangles(CGeoTIN &tin, double departure, std::vector<uint32_t> &off, bool &changed) {
  const double tol = m_tolerance;
  const uint32_t made = tin.NumberOfPoints(); // the points from here on are the judging's own
  changed = false;
  const auto road = [this](const geo_nee &q) { return ElevationAsIs(q); };
  // Whether the TIN draws the road at q as a strip one and a half tolerances wide, within which
  // it may lie anywhere between the heights the road spans: q lies within three tolerances of a
  // face (two neighbouring points of the outline less than one and a quarter tolerances apart
  // across and more than a quarter tolerance apart in height, or an element folded back behind
  // one before it), of the centre line (where the sides' surfaces meet), of a change along the
  // road between two applications of a side closer than kFinestSections where q lies (which no
  // section between them follows: the TIN draws it as one ramp between their sections, or over
  // the one and a half tolerances after the first where they are closer than that; inside a
  // tight curve two applications farther apart at the centre line come that close), of where
  // the road changes stretch inside a kink (a position beside it that the road answers from a
  // station farther off), or of an edge of the road's surface across. There the road's own
  // answer cannot be followed, and the judging spends nothing.
  CGeoTemplate there;
  const auto drawnAsStrip = [&](const geo_nee &q) {
    CGeoPoint p(q);
    double station = geo_null, offset = geo_null, dz = geo_null, azimuth = geo_null, grade = geo_null;
    double curve = geo_null; // the signed radius there
    CenterlineDeltas(p, station, offset, dz, azimuth, grade, &curve);
    if (geo_is_null(station) || geo_is_null(offset) || std::fabs(offset) < 3 * tol) return true;
    // Sections a station apart lie (R - o) / R of it apart at offset o inside a curve of radius
    // R (farther outside it): on the inside of a tight curve two applications that lie farther
    // apart than the closest sections at the centre line draw together where q lies.
    const double apart = geo_is_null(curve) || curve == geo_straight_radius ? 1.0 : 1.0 - offset / curve;
    if (!(apart > 0)) return true; // past the curve's centre
    const double window = 3 * tol / std::min(apart, 1.0), finest = kFinestSections * tol / std::min(apart, 1.0);
    // (The looks in the order of their cost: the applications ask the road nothing.)
    const geodef_RoadSide side = offset >= 0 ? geodef_RightSide : geodef_LeftSide;
    const std::vector<CGeoTemplateApplication> &list = m_road->SideApplications(side);
    // (The applications in station order: from the first that lies more than three tolerances
    // before the station's end of such a pair, while the one before lies before its other end.)
    const auto from = std::upper_bound(list.begin(), list.end(), station - window,
                                       [](double s, const CGeoTemplateApplication &a) { return s < a.Station(); });
    for (auto k = from == list.begin() ? from + 1 : from; k < list.end() && (k - 1)->Station() < station + window; ++k)
      if (k->Station() - (k - 1)->Station() < finest && station > (k - 1)->Station() - window) return true;
    constexpr double ways[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    for (const auto &way : ways) {
      CGeoPoint beside(q.northing + 1.5 * tol * way[0], q.easting + 1.5 * tol * way[1], 0.0);
      double s = geo_null, o = geo_null, d = geo_null, a = geo_null, g = geo_null;
      CenterlineDeltas(beside, s, o, d, a, g, nullptr);
      if (!geo_is_null(s) && std::fabs(s - station) > 3 * tol) return true;
    }
    for (const double way : {-1.0, 1.0}) {
      CGeoPoint beside;
      double a = geo_null, radius = geo_null;
      CenterlinePoint(station, offset + way * 1.5 * tol, 0, beside, a, &radius, nullptr);
      if (!beside.Ok2DGrid() || geo_is_null(road(beside.Grid()))) return true;
    }
    m_tolerance = std::min(tol, kRoadTolerance);
    CalcTemplate(side, station, &there);
    m_tolerance = tol;
    const double out = std::fabs(offset);
    double lastH = 0, lastV = 0, reach = 0;
    for (int n = 0; n < there.NumberElements(); ++n) {
      const geotemp_ElementType type = there.GetElementType(n);
      if (type != geotemp_SlopeAndWidth && type != geotemp_HorzVert && type != geotemp_Step) continue;
      double h = geo_null, v = geo_null;
      there.FeatureOffsets(n, h, v);
      if (geo_is_null(h) || geo_is_null(v)) continue;
      const bool face = (h - lastH < 1.25 * tol && std::fabs(v - lastV) > 0.25 * tol) || h < reach;
      if (face && out > std::min(h, lastH) - 3 * tol && out < std::max({h, lastH, reach}) + 3 * tol)
        return true;
      reach = std::max(reach, h);
      lastH = h;
      lastV = v;
    }
    return false;
  };

  // The triangulation, held beside the TIN (RoadTinMesh): each round's points go in where
  // they fall, and the mesh becomes the TIN's triangulation at the end. A point the mesh cannot
  // take where it falls (on an edge or at a breakline) is passed over. Where the TIN is no such
  // mesh, or the flips of an insertion do not end, the TIN takes the round's points and is
  // triangulated again, and the mesh is taken from it anew.
  // (The mesh is loaded only once a round has points to add: most roads need none.)
  RoadTinMesh mesh;
  bool held = false;     // the mesh holds the TIN's triangulation and more
  bool loaded = false;   // the mesh was loaded (or tried) from the TIN as first triangulated
  bool stale = false;    // the mesh has points that the TIN's triangles do not
  bool offHolds = true;  // `off` holds for every triangle of the TIN, or of the mesh, not Changed
  const auto cornersOf = [&](uint32_t t, uint32_t c[3], geo_nee v[3]) {
    if (held) {
      const uint32_t *m = mesh.Corners(t);
      for (int k = 0; k < 3; ++k) v[k] = mesh.Point(c[k] = m[k]);
      return true;
    }
    if (!TinCorners(tin, t, v)) return false;
    for (int k = 0; k < 3; ++k) c[k] = tin.NthTriangle(t)->vertex[k];
    return true;
  };
  // What each point of the judging was added for: the departure found there and how far the
  // triangle it was found in reached from it.
  struct Judged {
    double worst, reach;
  };
  std::vector<Judged> judged;
  // The road at the centroid of each triangle of the mesh judged after the first round (the
  // triangles an insertion changed) and the insertion that changed it last, so that the last
  // look at the changed triangles (OffRoad) does not ask the road again where a round asked it
  // and no insertion changed the triangle since: the answer depends on the position alone (a
  // fresh search's).
  struct Asked {
    uint32_t triangle, by;
    double height;
  };
  std::vector<Asked> asked;
  // Each round judges the triangles not judged before (at first all, then those with a point
  // of the round before: an insertion changes only triangles on its point): where the road at
  // a triangle's centroid lies more than a third of the departure off it, at the positions of
  // kSampleWeights too, and where one of those lies more than the departure off (and the TIN
  // does not draw the road there as a strip), the road's point at the farthest goes into the
  // TIN, unless it lies within a tolerance of a point there (AddUniquePoint). A sliver of the
  // sections' own points no wider than a strip is not judged where it runs along the road (a
  // face's strip) or is narrower than a tolerance; one that runs across the road (the cell
  // between two sections a strip's width apart, as after an element's end) is. A spot is given
  // up where its point took no real share of the departure away: a triangle on a point of the
  // judging that departs, within three tolerances of it and the reach of the triangle the point
  // was added for, by kKept of what the point was added for or more adds no point (the road
  // bends or steps there more sharply than points a tolerance apart can follow). The rounds end
  // where one adds no point, and after kJudgeRounds.
  uint32_t fresh = 0; // the triangles' points from here on are the round before's
  struct Candidate {
    geo_nee at;
    uint32_t triangle;
    Judged why;
  };
  std::vector<Candidate> more;
  for (int round = 0; round < kJudgeRounds; ++round) {
    more.clear();
    const uint32_t triangles = held ? mesh.Triangles() : tin.NumberOfTriangles();
    for (uint32_t t = 0; t < triangles; ++t) {
      uint32_t c[3];
      geo_nee v[3];
      if (!cornersOf(t, c, v)) continue;
      const auto since = [&c](uint32_t from) { return c[0] >= from || c[1] >= from || c[2] >= from; };
      if (round > 0 && !since(fresh)) continue;
      const geo_nee centroid = Weighted(v, kSampleWeights[0]);
      const double zc = road(centroid);
      if (round == 0 && OffRoad(v, zc)) off.push_back(t); // (the trimming's, found here)
      if (round > 0 && held) asked.push_back({t, mesh.ChangedBy(t), zc});
      if (geo_is_null(zc) || !(std::fabs(zc - centroid.elevation) > departure / 3)) continue;
      if (!since(made)) {
        const double height = SmallestHeight(v);
        if (!(height > 1.5 * tol * (1 + 1e-9)) && (!(height >= tol) || AlongTheRoad(v, centroid))) continue;
      }
      double worst = 0;
      geo_nee at{};
      for (const auto &w : kSampleWeights) {
        const geo_nee q = Weighted(v, w);
        const double height = &w == &kSampleWeights[0] ? zc : road(q);
        if (geo_is_null(height) || !(std::fabs(height - q.elevation) > worst)) continue;
        worst = std::fabs(height - q.elevation);
        at = geo_nee{q.northing, q.easting, height};
      }
      if (!(worst > departure)) continue;
      bool helped = true;
      for (int k = 0; k < 3 && helped; ++k)
        if (c[k] >= made && c[k] - made < judged.size()) {
          const Judged &j = judged[c[k] - made];
          helped = worst < kKept * j.worst || PlanDistance(at, v[k]) > std::min(j.reach, 3 * tol);
        }
      if (!helped || drawnAsStrip(at)) continue;
      double reach = 0;
      for (int k = 0; k < 3; ++k) reach = std::max(reach, PlanDistance(at, v[k]));
      more.push_back({at, t, {worst, reach}});
    }
    fresh = tin.NumberOfPoints();
    if (!more.empty() && !loaded) {
      held = mesh.Load(tin);
      loaded = true;
      offHolds = held;
    }
    bool again = !held; // the TIN is triangulated again
    for (const Candidate &m : more) {
      // A point that the mesh cannot take where it falls (on an edge, at a breakline: it lies in
      // a triangle whose corners run along one line) is passed over, rather than the whole TIN
      // triangulated again for it.
      if (!again && mesh.Holder(m.at, m.triangle) == RoadTinMesh::kNone) continue;
      const uint32_t before = tin.NumberOfPoints(), n = tin.AddUniquePoint(m.at, tol);
      if (n == geo_no_index || tin.NumberOfPoints() == before) continue; // within a tolerance of a point
      if (judged.size() <= n - made) judged.resize(n - made + 1, Judged{0, 0});
      judged[n - made] = m.why;
      if (!again && mesh.Points() == n && mesh.Insert(m.at, m.triangle))
        stale = true;
      else
        again = true;
    }
    if (tin.NumberOfPoints() == fresh) break;
    changed = true;
    if (again) {
      geotin_Error error = geotin_ErrorNone;
      if (!tin.Triangulate(0x42, 0, 0, &error)) return false;
      held = mesh.Load(tin);
      stale = offHolds = false;
      asked.clear(); // (the triangles of another mesh)
    }
  }
  if (changed && offHolds) {
    // The TIN's triangles are the mesh's, in its order (Store, below): the triangles off the road
    // that the first round found and no insertion changed, and those changed that lie off the
    // road.
    std::erase_if(off, [&](uint32_t t) { return mesh.Changed(t); });
    const auto before = [](const Asked &a, const Asked &b) {
      return a.triangle < b.triangle || (a.triangle == b.triangle && a.by < b.by);
    };
    std::sort(asked.begin(), asked.end(), before);
    for (uint32_t t = 0; t < mesh.Triangles(); ++t) {
      uint32_t c[3];
      geo_nee v[3];
      if (!mesh.Changed(t) || !cornersOf(t, c, v)) continue;
      const Asked now{t, mesh.ChangedBy(t), 0};
      const auto k = std::lower_bound(asked.cbegin(), asked.cend(), now, before);
      const bool known = k != asked.cend() && k->triangle == t && k->by == now.by;
      if (OffRoad(v, known ? k->height : road(Weighted(v, kSampleWeights[0])))) off.push_back(t);
    }
    std::sort(off.begin(), off.end());
    changed = false;
  }
  asked = std::vector<Asked>();
  if (stale && !mesh.Store(tin)) {
    geotin_Error error = geotin_ErrorNone;
    if (!tin.Triangulate(0x42, 0, 0, &error)) return false;
    changed = true; // (`off` no longer holds)
  }
  return true;
}
