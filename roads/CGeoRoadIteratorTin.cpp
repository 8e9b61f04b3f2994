// The road turned into a TIN: cross-sections where the road's shape changes (element ends,
// kinks, vertical curves, the applications), their centreline and feature points joined into
// chains (the centreline a breakline, the features held-back segments), triangulated over the
// convex hull, and the triangles off the road removed.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>
#include <vector>

#include "foundation/CriticalSectionWrapper.h"
#include "foundation/GeoConstants.h"
#include "geometry/CGeoLine.h"
#include "geometry/CGeoPoint.h"
#include "geometry/GeoFunctions.h"
#include "roads/CGeoRoad.h"
#include "roads/CGeoRoadIterator.h"
#include "roads/NameIndex.h"
#include "surfaces/CGeoTIN.h"

using vrx_util::AutoCriticalSection;

namespace {

// The most steps of one sampling loop (a station loop, the spacing of a vertical curve or of a
// spiral); a run that would take more ends there.
constexpr int kMaxSteps = 10000000;

// The progress of one GenerateTin run: a report continues only when the callback answers 1;
// the run's end reports 100 whatever the answer.
class ProgressReport {
public:
  ProgressReport(int (*callback)(void *, double), void *user) : m_callback(callback), m_user(user) {}
  ~ProgressReport() {
    if (m_callback) m_callback(m_user, 100);
  }
  bool Report(double percent) { return !m_callback || m_callback(m_user, percent) == 1; }

private:
  int (*m_callback)(void *, double);
  void *m_user;
};

// A TIN's build asks the road as a fresh search answers each position (the TIN does not depend
// on the order its points are asked in), through the walk from the last element where the
// element index proves the answer, not a search at every position: set for the build's run.
class FreshAnswers {
public:
  explicit FreshAnswers(bool &flag) : m_flag(flag) { flag = true; }
  ~FreshAnswers() { m_flag = false; }
  FreshAnswers(const FreshAnswers &) = delete;
  FreshAnswers &operator=(const FreshAnswers &) = delete;

private:
  bool &m_flag;
};

bool Known(const geo_nee &p) {
  return !geo_is_null(p.northing) && !geo_is_null(p.easting) && !geo_is_null(p.elevation);
}

// Sorts a working list by station (stable) and drops every application equal to the one kept
// before it.
void SortAndMerge(std::vector<CGeoTemplateApplication> &list) {
  std::stable_sort(list.begin(), list.end());
  std::vector<CGeoTemplateApplication> kept;
  for (const CGeoTemplateApplication &a : list)
    if (kept.empty() || !(kept.back() == a)) kept.push_back(a);
  list.swap(kept);
}

// Every working application's template in the working templates: the first of its name,
// ignoring case, as a search of TemplateIndex finds it (-1: none), through an index of the
// names rather than a search from the start for each application.
void FindTemplates(const std::vector<CGeoTemplate> &templates, std::vector<CGeoTemplateApplication> lists[3]) {
  NameIndex<NoCaseNameHash, NoCaseNameEqual> names;
  const auto nameOf = [&templates](int i) { return templates[static_cast<size_t>(i)].Name().view(); };
  names.Reserve(templates.size());
  for (size_t i = 0; i < templates.size(); ++i) names.Add(static_cast<int>(i), nameOf);
  for (int s = 0; s < 3; ++s)
    for (CGeoTemplateApplication &a : lists[s])
      a = CGeoTemplateApplication(a.Station(), a.Side(), a.TemplateName(), names.Find(a.TemplateName().view(), nameOf),
                                  a.CalcTolerance());
}

// The road's own applications of a side around a station and their templates: the last that
// starts no more than `tolerance` after the station and the one after it, as CalcTemplate
// interpolates between them there.
struct RoadInterval {
  const CGeoTemplate *first = nullptr, *second = nullptr;
  double firstStation = 0, secondStation = 0;
};

bool RoadApplicationsAround(CGeoRoad &road, geodef_RoadSide side, double station, double tolerance,
                            RoadInterval &around) {
  std::vector<CGeoTemplateApplication> &list = road.SideApplications(side);
  const auto after =
      std::upper_bound(list.begin(), list.end(), station,
                       [tolerance](double s, const CGeoTemplateApplication &a) { return a.Station() - tolerance > s; });
  if (after == list.begin() || after == list.end()) return false;
  CGeoTemplateApplication &a = *(after - 1), &b = *after;
  const int ai = a.TemplateIndex(&road), bi = b.TemplateIndex(&road);
  if (ai < 0 || bi < 0 || !(b.Station() > a.Station())) return false;
  around = RoadInterval{&road.Templates()[ai], &road.Templates()[bi], a.Station(), b.Station()};
  return true;
}

// Whether a template's outline starts with a face, a step or an element folding back behind
// the centre line, which a TIN's section draws as a strip beside the centre line, rather than
// with an element reaching outward from the profile's height there (no outline: no).
bool StartsWithAFace(const CGeoTemplate &t) {
  for (int n = 0; n < t.NumberElements(); ++n) {
    geotemp_ElementType type = geotemp_None;
    double h = 0, v = 0, dh = 0, dv = 0, angle = 0;
    if (!t.GetElement(n, type, h, v, dh, dv, angle, nullptr)) return false;
    if (type == geotemp_Step) return true;
    if (type == geotemp_SlopeAndWidth || type == geotemp_HorzVert) return !(dh > 0);
  }
  return false;
}

// Whether two sections (centreline point first, then the surface's points outward along one
// straight line) draw the same surface within `within`: their centreline points and their ends
// agree, and each point of either lies within `within` of the other's height at its offset. A
// point that lies on the other's outline (a ditch point that grows out of it) makes no
// difference.
bool SameRow(const std::vector<geo_nee> &a, const std::vector<geo_nee> &b, double within) {
  if (a.empty() || b.empty()) return a.empty() == b.empty();
  const auto offsets = [](const std::vector<geo_nee> &row) {
    std::vector<double> h(row.size());
    for (size_t i = 0; i < row.size(); ++i)
      h[i] = std::hypot(row[i].northing - row[0].northing, row[i].easting - row[0].easting);
    return h;
  };
  const std::vector<double> ha = offsets(a), hb = offsets(b);
  const auto close = [within](double x, double y) {
    return geo_is_null(x) || geo_is_null(y) ? geo_is_null(x) == geo_is_null(y) : std::fabs(x - y) <= within;
  };
  if (!close(a[0].northing, b[0].northing) || !close(a[0].easting, b[0].easting) ||
      !close(a[0].elevation, b[0].elevation) || std::fabs(ha.back() - hb.back()) > within)
    return false;
  // Each point of `p` against the outline of `q` at its offset.
  const auto within_ = [&](const std::vector<geo_nee> &p, const std::vector<double> &hp, const std::vector<geo_nee> &q,
                           const std::vector<double> &hq) {
    for (size_t i = 0; i < p.size(); ++i) {
      if (geo_is_null(p[i].elevation)) continue;
      bool near = false;
      for (size_t j = 0; j + 1 < q.size() && !near; ++j) {
        if (hp[i] < hq[j] - within || hp[i] > hq[j + 1] + within) continue;
        const double span = hq[j + 1] - hq[j];
        const double f = span > 0 ? std::clamp((hp[i] - hq[j]) / span, 0.0, 1.0) : 0.0;
        const auto at = [&](double z) { return !geo_is_null(z) && std::fabs(z - p[i].elevation) <= within; };
        near = at(q[j].elevation + f * (q[j + 1].elevation - q[j].elevation)) ||
               (std::fabs(hp[i] - hq[j]) <= within && at(q[j].elevation)) ||
               (std::fabs(hp[i] - hq[j + 1]) <= within && at(q[j + 1].elevation));
      }
      if (q.size() == 1) near = hp[i] <= within && close(p[i].elevation, q[0].elevation);
      if (!near) return false;
    }
    return true;
  };
  return within_(a, ha, b, hb) && within_(b, hb, a, ha);
}

// Polylines one after another: their points in one store, in pieces that grow without moving
// what they hold, and where each ends.
class Polylines {
public:
  template <class It> void Add(It begin, It end) {
    m_points.insert(m_points.end(), begin, end);
    m_ends.push_back(m_points.size());
  }
  size_t Count() const { return m_ends.size(); }
  size_t Points() const { return m_points.size(); }
  // Calls visit(point) for each point of polyline k in order.
  template <class Visit> void Each(size_t k, Visit &&visit) const {
    for (size_t i = k == 0 ? 0 : m_ends[k - 1]; i < m_ends[k]; ++i) visit(m_points[i]);
  }
  // Removes the last polyline and answers its points.
  std::vector<geo_nee> TakeLast() {
    const size_t from = m_ends.size() > 1 ? m_ends[m_ends.size() - 2] : 0;
    std::vector<geo_nee> last(m_points.begin() + static_cast<std::ptrdiff_t>(from), m_points.end());
    m_points.resize(from);
    m_ends.pop_back();
    return last;
  }

private:
  std::deque<geo_nee> m_points;
  std::vector<size_t> m_ends;
};

// TIN points by their exact plan position: an open-addressed table of point numbers, the
// positions read from the TIN.
class ExactPoints {
public:
  // Room for about `count` points.
  void Reserve(size_t count) {
    size_t size = 64;
    while (size < 2 * count) size *= 2;
    m_slots.assign(size, geo_no_index);
    m_used = 0;
  }
  void Add(const CGeoTIN &tin, uint32_t index) {
    if (m_slots.empty() || 2 * (m_used + 1) > m_slots.size()) return; // full: it is found by a search
    const geotin_Point &p = *tin.NthPoint(index);
    for (size_t i = Home(p.northing, p.easting);; i = (i + 1) & (m_slots.size() - 1))
      if (m_slots[i] == geo_no_index) {
        m_slots[i] = index;
        ++m_used;
        return;
      }
  }
  uint32_t Find(const CGeoTIN &tin, const geo_nee &p) const {
    if (m_slots.empty()) return geo_no_index;
    for (size_t i = Home(p.northing, p.easting);; i = (i + 1) & (m_slots.size() - 1)) {
      const uint32_t index = m_slots[i];
      if (index == geo_no_index) return geo_no_index;
      const geotin_Point &q = *tin.NthPoint(index);
      if (q.northing == p.northing && q.easting == p.easting) return index;
    }
  }

private:
  size_t Home(double northing, double easting) const {
    uint64_t n, e;
    std::memcpy(&n, &northing, sizeof n);
    std::memcpy(&e, &easting, sizeof e);
    const uint64_t h = (n * 0x9E3779B97F4A7C15ull) ^ (e * 0xC2B2AE3D27D4EB4Full);
    return static_cast<size_t>(h ^ (h >> 29)) & (m_slots.size() - 1);
  }
  std::vector<uint32_t> m_slots;
  size_t m_used = 0;
};

// Two sections at one station that draw the same surface (SameRow) as one: the centreline
// point, then each point of either outward, the first's where both have one at an offset.
std::vector<geo_nee> JoinedRow(const std::vector<geo_nee> &a, const std::vector<geo_nee> &b) {
  if (a.empty() || b.empty()) return a.empty() ? b : a;
  const geo_nee &c = a.front();
  const auto offset = [&c](const geo_nee &p) { return std::hypot(p.northing - c.northing, p.easting - c.easting); };
  std::vector<geo_nee> joined = {c};
  size_t i = 1, j = 1;
  while (i < a.size() || j < b.size()) {
    const double ha = i < a.size() ? offset(a[i]) : INFINITY, hb = j < b.size() ? offset(b[j]) : INFINITY;
    if (hb < ha) {
      joined.push_back(b[j++]);
    } else {
      if (hb == ha) ++j;
      joined.push_back(a[i++]);
    }
  }
  return joined;
}

} // namespace

int CGeoRoadIterator::AddDummyTemplateApps(double station, double tolerance, std::vector<CGeoTemplate> &templates,
                                           std::vector<CGeoTemplateApplication> &left,
                                           std::vector<CGeoTemplateApplication> &right) {
  if (!m_road) return 0;
  AutoCriticalSection lock(m_road->GetLock());
  for (const geodef_RoadSide side : {geodef_LeftSide, geodef_RightSide}) {
    CGeoTemplate t;
    CalcTemplate(side, station, &t);
    if (t.NumberElements() == 0) continue;
    CString name;
    name.Format(side == geodef_LeftSide ? u"%s_%0.2f_left" : u"%s_%0.2f_right", t.Name(), station);
    t.SetName(name);
    templates.push_back(t);
    (side == geodef_LeftSide ? left : right).emplace_back(station, side, name, -1, tolerance);
  }
  return 1;
}

void CGeoRoadIterator::ElementEnds(double threshold, double probe, const std::function<bool(const ElementEnd &)> &visit) {
  const std::vector<georoad_HorzItem> &items = m_road->HorzItems();
  for (size_t i = 0; i < items.size(); ++i) {
    georoad_HorzElement &e = *items[i].element;
    ElementEnd end;
    end.start = items[i].startStation;
    end.station = end.start + e.Length();
    end.last = i + 1 == items.size();
    end.index = static_cast<int>(i);
    if (!end.last) {
      const double azimuth = e.EndAzimuth(), radius = e.EndRadius();
      const double angle = geo_grid_divergence(items[i + 1].startAzimuth, azimuth);
      const double turn = geo_normalised_bearing(items[i + 1].startAzimuth - azimuth);
      end.turn = turn > geo_pi ? turn - 2 * geo_pi : turn;
      // A junction of two elements of one kind that continue each other smoothly: no break.
      end.smooth = items[i + 1].type == items[i].type && angle < threshold &&
                   std::fabs(RadiusAtStation(end.station + probe) - radius) < threshold;
      end.kink = !end.smooth && angle > threshold;
    }
    if (!visit(end)) return;
  }
}

namespace {

// The station the road answers a plan position from: that of the element it lies along, of
// several the one it lies nearest to (of two as near, the earlier); in the wedge outside a
// bend the bend's (the road's own station search, without extrapolation).
double RoadAnswer(CGeoRoad &road, const geo_nee &p, double tol) {
  CGeoPoint q(p.northing, p.easting, 0.0);
  double offset = geo_null;
  const double station = road.FindStationWithClosestOffset(q, offset, tol, false, nullptr);
  return geo_is_null(station) ? std::numeric_limits<double>::quiet_NaN() : station;
}

// A set of a template's elements, one bit each: the first 64 in a word of their own, any beyond
// in words that a template of so many elements alone allocates (and a cleared set keeps).
class ElementSet {
 public:
  void Clear() {
    first_ = 0;
    std::fill(more_.begin(), more_.end(), uint64_t{0});
  }
  void Insert(int n) {
    if (n < 64) {
      first_ |= uint64_t{1} << n;
      return;
    }
    const size_t word = static_cast<size_t>(n / 64 - 1);
    if (word >= more_.size()) more_.resize(word + 1, 0);
    more_[word] |= uint64_t{1} << (n % 64);
  }
  void Erase(int n) {
    if (n < 64) {
      first_ &= ~(uint64_t{1} << n);
      return;
    }
    const size_t word = static_cast<size_t>(n / 64 - 1);
    if (word < more_.size()) more_[word] &= ~(uint64_t{1} << (n % 64));
  }
  bool Empty() const {
    return first_ == 0 && std::all_of(more_.begin(), more_.end(), [](uint64_t w) { return w == 0; });
  }
  // (Words past the other's count as empty.)
  bool operator==(const ElementSet &other) const {
    if (first_ != other.first_) return false;
    const size_t words = std::max(more_.size(), other.more_.size());
    for (size_t w = 0; w < words; ++w)
      if ((w < more_.size() ? more_[w] : 0) != (w < other.more_.size() ? other.more_[w] : 0)) return false;
    return true;
  }

 private:
  uint64_t first_ = 0;
  std::vector<uint64_t> more_;
};

// One cross-section of an application interval: the centreline point and the feature points,
// in the order of the interpolated template's elements (the same at every station of the
// interval); a point the section does not have is unset.
struct SampledSection {
  double station = 0;
  bool placed = false; // the centreline point is known in plan
  double azimuth = 0;  // the centre line's there
  double across = 0;   // the section line's
  geo_nee centre{geo_null, geo_null, geo_null};
  std::vector<geo_nee> points;
  // Inside a kink, where the section ends because the road answers from the other stretch
  // beyond it (unset: it does not end so).
  geo_nee cut{geo_null, geo_null, geo_null};
  // The elements that hold the road's surface in a TIN's section: reach out farther than every
  // element before them, within the outline's end.
  ElementSet holding;
  // A section added between two where the road departs from them only across some of their
  // cells: the runs of chains it keeps its points on (chain 0 the centreline, k its point
  // k - 1), each from one chain to another; empty: the whole section.
  std::vector<std::pair<size_t, size_t>> runs;
};

// Whether a run of chains (from, to) covers chains k to l.
bool Covered(const std::vector<std::pair<size_t, size_t>> &runs, size_t k, size_t l) {
  return std::any_of(runs.begin(), runs.end(), [&](const auto &r) { return r.first <= k && l <= r.second; });
}

// The elevations that the triangles over the quadrilateral a0 a1 b1 b0 (a0-b0 and a1-b1 along
// two neighbouring chains, a0-a1 and b0-b1 across them) give at the plan position of q, for
// either diagonal (of the two triangles of a diagonal, the one that holds q best), and how well
// q lies within the quadrilateral (the smallest barycentric coordinate of that triangle, the
// better of the two diagonals: 0 or more inside). False for a quadrilateral without plan area.
bool QuadElevations(const geo_nee &a0, const geo_nee &a1, const geo_nee &b1, const geo_nee &b0, const geo_nee &q,
                    double z[2], double &inside) {
  const auto plane = [&](const geo_nee &p, const geo_nee &r, const geo_nee &t, double &within, double &value) {
    const double e1 = r.easting - p.easting, n1 = r.northing - p.northing;
    const double e2 = t.easting - p.easting, n2 = t.northing - p.northing;
    const double det = e1 * n2 - e2 * n1;
    if (!(std::fabs(det) > 0)) return false;
    const double qe = q.easting - p.easting, qn = q.northing - p.northing;
    const double u = (qe * n2 - e2 * qn) / det, w = (e1 * qn - qe * n1) / det;
    within = std::min({u, w, 1 - u - w});
    value = p.elevation + u * (r.elevation - p.elevation) + w * (t.elevation - p.elevation);
    return true;
  };
  inside = -INFINITY;
  const geo_nee *split[2][2][3] = {{{&a0, &a1, &b1}, {&a0, &b1, &b0}}, {{&a0, &a1, &b0}, {&a1, &b1, &b0}}};
  for (int d = 0; d < 2; ++d) {
    double best = -INFINITY;
    for (const auto &tri : split[d]) {
      double within, value;
      if (!plane(*tri[0], *tri[1], *tri[2], within, value)) continue;
      if (within > best) {
        best = within;
        z[d] = value;
      }
    }
    if (best == -INFINITY) return false;
    inside = std::max(inside, best);
  }
  return true;
}

// Where the segment p-r crosses the segment x-y in plan: the fraction of the way from p to r, f,
// and from x to y, u (both strictly between the segments' ends); false where they do not cross
// so.
bool Crossing(const geo_nee &p, const geo_nee &r, const geo_nee &x, const geo_nee &y, double &f, double &u) {
  const double dn = r.northing - p.northing, de = r.easting - p.easting;
  const double en = y.northing - x.northing, ee = y.easting - x.easting;
  const double det = en * de - ee * dn;
  if (!(std::fabs(det) > 0)) return false;
  const double wn = x.northing - p.northing, we = x.easting - p.easting;
  f = (en * we - ee * wn) / det;
  u = (dn * we - de * wn) / det;
  return f > 0 && f < 1 && u > 0 && u < 1;
}

// The point of a section on chain k (0 the centreline).
const geo_nee &ChainPoint(const SampledSection &s, size_t k) { return k == 0 ? s.centre : s.points[k - 1]; }

// How far point p of section s lies from its centreline point, in plan.
double PlanOffset(const SampledSection &s, const geo_nee &p) {
  return std::hypot(p.northing - s.centre.northing, p.easting - s.centre.easting);
}

// A point of a section: its offset from the centreline point in plan and its element.
struct Corner {
  double h;
  size_t n;
};

// Into `corners` (emptied first), the points of the wider of two sections cut inside a kink that
// lie between the two cuts' offsets, more than `margin` in from each.
void CornersBetweenCuts(const SampledSection &a, const SampledSection &b, double margin, std::vector<Corner> &corners) {
  corners.clear();
  const double ra = PlanOffset(a, a.cut), rb = PlanOffset(b, b.cut);
  const double lo = std::min(ra, rb) + margin, hi = std::max(ra, rb) - margin;
  const SampledSection &wider = ra > rb ? a : b;
  for (size_t n = 0; hi > lo && n < wider.points.size(); ++n) {
    if (geo_is_null(wider.points[n].northing)) continue;
    const double h = PlanOffset(wider, wider.points[n]);
    if (h > lo && h < hi) corners.push_back(Corner{h, n});
  }
}

// The width across section s between chains k and l, in plan.
double ChainWidth(const SampledSection &s, size_t k, size_t l) {
  const geo_nee &p = ChainPoint(s, k), &q = ChainPoint(s, l);
  return std::hypot(q.northing - p.northing, q.easting - p.easting);
}

// The point the fraction f of the way from p to r.
geo_nee Between(const geo_nee &p, const geo_nee &r, double f) {
  return geo_nee{p.northing + f * (r.northing - p.northing), p.easting + f * (r.easting - p.easting),
                 p.elevation + f * (r.elevation - p.elevation)};
}

// The cells between sections a and b (each between two neighbouring chains with a point in a, b
// and m, as chain pairs (k, l)) where the road's section m lies farther than `departure` from
// the triangles that join a and b cell by cell, whichever diagonal the mesh takes in each cell:
// at each of m's points and half way between each two neighbouring ones (the section runs
// straight between its points), in the cell that holds the position. A cell narrower than two
// tolerances in all three sections and about as wide in each (the strip of a curb's face) is
// passed over: the mesh cannot follow a vertical face. One that is narrow in some of them only
// (a face that starts or ends between a and b, elements that change order) is measured, and so
// is one that is an element wider than a face in any of them, however narrow and steep: where
// it narrows into a face beyond a or b, the chains of its foot and top run to the strip's ends
// there, off the road's in plan, and on a steep element a fraction of a millimetre in plan is
// centimetres in height. Chains without a point in all three sections are passed over too. The
// cells found are added to `cells`, each once, in order across.
void Departing(const SampledSection &a, const SampledSection &b, const SampledSection &m, double tolerance,
               double departure, std::vector<std::pair<size_t, size_t>> &cells) {
  if (!a.placed || !b.placed || !m.placed) return;
  // Across the road: the centreline, then the features in order.
  const size_t n = m.points.size() + 1;
  const auto at = ChainPoint;
  std::vector<size_t> known; // the chains with a point in all three, across
  for (size_t k = 0; k < n; ++k)
    if (Known(at(a, k)) && Known(at(b, k)) && Known(at(m, k))) known.push_back(k);
  // Whether the cell between chains k and l is a face's strip: narrower than two tolerances in
  // all three sections and about as wide in each, and in none of them an element wider than a
  // face (more than one and a quarter tolerances wide, but a strip's width, up to the rounding
  // of positions far from the origin).
  const auto strip = [&](size_t k, size_t l) {
    const double wa = ChainWidth(a, k, l), wb = ChainWidth(b, k, l), wm = ChainWidth(m, k, l);
    const auto element = [tolerance](double w) {
      return w > 1.25 * tolerance && !(std::fabs(w - 1.5 * tolerance) < 0.01 * tolerance);
    };
    return std::max({wa, wb, wm}) < 2 * tolerance && std::max({wa, wb, wm}) - std::min({wa, wb, wm}) < 0.5 * tolerance &&
           !element(wa) && !element(wb) && !element(wm);
  };
  // Cell j (between known[j] and known[j + 1]) departs: found, unless it is a face's strip.
  const auto depart = [&](size_t cell) {
    if (strip(known[cell], known[cell + 1])) return;
    const std::pair<size_t, size_t> pair{known[cell], known[cell + 1]};
    const auto where = std::lower_bound(cells.begin(), cells.end(), pair);
    if (where == cells.end() || *where != pair) cells.insert(where, pair);
  };
  // Each cell's extent in plan, widened by far more than the rounding of a position: a
  // position outside it lies outside the cell's triangles, where it is held worse than by any
  // cell that holds it.
  struct Box {
    double n0, n1, e0, e1;
  };
  std::vector<Box> boxes;
  boxes.reserve(known.size());
  for (size_t j = 0; j + 1 < known.size(); ++j) {
    const geo_nee *c[4] = {&at(a, known[j]), &at(a, known[j + 1]), &at(b, known[j + 1]), &at(b, known[j])};
    Box box{INFINITY, -INFINITY, INFINITY, -INFINITY};
    for (const geo_nee *p : c) {
      box.n0 = std::min(box.n0, p->northing);
      box.n1 = std::max(box.n1, p->northing);
      box.e0 = std::min(box.e0, p->easting);
      box.e1 = std::max(box.e1, p->easting);
    }
    const double margin = 1e-9 * (std::fabs(box.n0) + std::fabs(box.e0) + (box.n1 - box.n0) + (box.e1 - box.e0) + 1);
    boxes.push_back(Box{box.n0 - margin, box.n1 + margin, box.e0 - margin, box.e1 + margin});
  }
  // The cell that holds q best (QuadElevations): among the cells whose extent holds q where one
  // holds it (the others hold it worse), else among all.
  const auto check = [&](const geo_nee &q) {
    double best = -INFINITY, z[2] = {0, 0};
    size_t cell = 0;
    for (int pass = 0; pass < 2 && !(best >= 0); ++pass) {
      best = -INFINITY;
      for (size_t j = 0; j + 1 < known.size(); ++j) {
        const Box &box = boxes[j];
        if (pass == 0 && !(q.northing >= box.n0 && q.northing <= box.n1 && q.easting >= box.e0 && q.easting <= box.e1))
          continue;
        const size_t k = known[j], l = known[j + 1];
        double zz[2], inside;
        if (!QuadElevations(at(a, k), at(a, l), at(b, l), at(b, k), q, zz, inside) || !(inside > best)) continue;
        best = inside;
        z[0] = zz[0];
        z[1] = zz[1];
        cell = j;
      }
    }
    if (best == -INFINITY) return;
    if (std::max(std::fabs(z[0] - q.elevation), std::fabs(z[1] - q.elevation)) > departure) depart(cell);
  };
  for (size_t j = 0; j < known.size(); ++j) {
    const geo_nee &q = at(m, known[j]);
    check(q);
    if (j + 1 == known.size()) continue;
    const geo_nee &o = at(m, known[j + 1]);
    check(Between(q, o, 0.5));
    // And where the cell's diagonals cross m, where m runs straight across the cell: along m the
    // road and the triangles of either diagonal run straight, and differ most at m's ends or
    // where it crosses that diagonal (far from the middle in a cell much wider at one end), where
    // the triangles' height is the diagonal's own.
    bool straight = true;
    for (size_t i = known[j] + 1; i < known[j + 1] && straight; ++i) straight = !Known(at(m, i));
    const size_t k = known[j], l = known[j + 1];
    if (!straight) continue;
    for (const auto &[x, y] : {std::pair{&at(a, k), &at(b, l)}, std::pair{&at(a, l), &at(b, k)}}) {
      double f, u;
      if (!Crossing(q, o, *x, *y, f, u)) continue;
      if (std::fabs(x->elevation + u * (y->elevation - x->elevation) - Between(q, o, f).elevation) > departure)
        depart(j);
    }
  }
  // A strip passed over above (a face) departs where it leaves the straight lines of its chains
  // in plan: beside it the TIN would have the face's other height.
  const auto off = [](const geo_nee &p, const geo_nee &r, const geo_nee &q) {
    const double dn = r.northing - p.northing, de = r.easting - p.easting, dd = dn * dn + de * de;
    const double t = dd > 0 ? std::clamp(((q.northing - p.northing) * dn + (q.easting - p.easting) * de) / dd, 0.0, 1.0) : 0.0;
    return std::hypot(q.northing - p.northing - t * dn, q.easting - p.easting - t * de);
  };
  for (size_t j = 0; j + 1 < known.size(); ++j) {
    const size_t k = known[j], l = known[j + 1];
    if (!strip(k, l)) continue;
    if (!(off(at(a, k), at(b, k), at(m, k)) > departure) && !(off(at(a, l), at(b, l), at(m, l)) > departure)) continue;
    const std::pair<size_t, size_t> pair{k, l};
    const auto where = std::lower_bound(cells.begin(), cells.end(), pair);
    if (where == cells.end() || *where != pair) cells.insert(where, pair);
  }
}

// A cell between sections a and b and chains k and l, with a point at its middle (half way
// between the points of the section half way along it), which the mesh joins to its four
// corners (the cell is convex about it, its sides are breaklines).
struct CellStar {
  geo_nee ak, al, bk, bl, c;
  double from, to; // the stations of a and b
};

// Whether section s has points on chains k and l and none between them (it runs straight from
// the one to the other).
bool Spans(const SampledSection &s, size_t k, size_t l) {
  if (!s.placed || !Known(ChainPoint(s, k)) || !Known(ChainPoint(s, l))) return false;
  for (size_t j = k + 1; j < l; ++j)
    if (Known(ChainPoint(s, j))) return false;
  return true;
}

// Whether s lies outside the circle through p, q and r in plan, by more than the rounding of
// the arithmetic (a point on the circle is not).
bool OutsideCircle(const geo_nee &p, const geo_nee &q, const geo_nee &r, const geo_nee &s) {
  const double ax = p.easting - s.easting, ay = p.northing - s.northing;
  const double bx = q.easting - s.easting, by = q.northing - s.northing;
  const double cx = r.easting - s.easting, cy = r.northing - s.northing;
  const double a2 = ax * ax + ay * ay, b2 = bx * bx + by * by, c2 = cx * cx + cy * cy;
  // Positive where s lies inside the circle of p, q, r taken anticlockwise.
  const double inside = a2 * (bx * cy - cx * by) + b2 * (cx * ay - ax * cy) + c2 * (ax * by - bx * ay);
  const double bound = a2 * (std::fabs(bx * cy) + std::fabs(cx * by)) + b2 * (std::fabs(cx * ay) + std::fabs(ax * cy)) +
                       c2 * (std::fabs(ax * by) + std::fabs(bx * ay));
  const double turn = (q.easting - p.easting) * (r.northing - p.northing) - (r.easting - p.easting) * (q.northing - p.northing);
  if (!(std::fabs(turn) > 0)) return false;
  return (turn > 0 ? inside : -inside) < -1e-10 * bound;
}

// The star of cell (k, l) between a and b, with m half way; false where a section does not
// run straight across the cell or the middle point does not lie inside it, and for a cell on the
// centre line: the line takes the other side's sections too, whose heights there may differ
// from this side's surface (a side that starts with a face), and a point of them on the
// cell's edge would turn its triangles.
bool MakeStar(const SampledSection &a, const SampledSection &b, const SampledSection &m,
              const std::pair<size_t, size_t> &cell, double tolerance, CellStar &star) {
  const size_t k = cell.first, l = cell.second;
  if (!Spans(a, k, l) || !Spans(b, k, l) || !Spans(m, k, l)) return false;
  const auto onCentre = [k](const SampledSection &s) {
    return k == 0 || PlanOffset(s, ChainPoint(s, k)) < 1e-6;
  };
  if (onCentre(a) || onCentre(b) || onCentre(m)) return false;
  // Nor in a cell a few tolerances wide or less (its star's triangles would be slivers).
  const auto wide = [&](const SampledSection &s) {
    const geo_nee &p = ChainPoint(s, k), &q = ChainPoint(s, l);
    return std::hypot(q.northing - p.northing, q.easting - p.easting) > 4 * tolerance;
  };
  if (!wide(a) || !wide(b) || !wide(m)) return false;
  const geo_nee &mk = ChainPoint(m, k), &ml = ChainPoint(m, l);
  star = CellStar{ChainPoint(a, k),
                  ChainPoint(a, l),
                  ChainPoint(b, k),
                  ChainPoint(b, l),
                  {(mk.northing + ml.northing) / 2, (mk.easting + ml.easting) / 2, (mk.elevation + ml.elevation) / 2},
                  a.station,
                  b.station};
  // Its four triangles turn one way round the middle point.
  const geo_nee *ring[4] = {&star.ak, &star.al, &star.bl, &star.bk};
  double sign = 0;
  for (int i = 0; i < 4; ++i) {
    const geo_nee &p = *ring[i], &q = *ring[(i + 1) % 4];
    const double area = (q.easting - p.easting) * (star.c.northing - p.northing) -
                        (star.c.easting - p.easting) * (q.northing - p.northing);
    if (!(std::fabs(area) > 0) || (sign != 0 && (area > 0) != (sign > 0))) return false;
    sign = area;
  }
  // And they are the ones the mesh makes: the cell's sides are breaklines, and of the
  // triangulations of its corners and the middle point the mesh takes the Delaunay one, which
  // may join two corners across the cell instead (a skewed cell, much wider at one end). Each
  // edge from the middle point is kept where the corner after it lies outside the circle
  // through the corner before it, its own and the middle point.
  for (int i = 0; i < 4; ++i)
    if (!OutsideCircle(*ring[(i + 3) % 4], *ring[i], star.c, *ring[(i + 1) % 4])) return false;
  return true;
}

// The elevation of the star's surface at the plan position of q (the triangle that holds it
// best); unset where it has none.
double StarElevation(const CellStar &star, const geo_nee &q) {
  const geo_nee *ring[4] = {&star.ak, &star.al, &star.bl, &star.bk};
  double best = -INFINITY, z = geo_null;
  for (int i = 0; i < 4; ++i) {
    const geo_nee &p = *ring[i], &r = *ring[(i + 1) % 4], &t = star.c;
    const double e1 = r.easting - p.easting, n1 = r.northing - p.northing;
    const double e2 = t.easting - p.easting, n2 = t.northing - p.northing;
    const double det = e1 * n2 - e2 * n1;
    if (!(std::fabs(det) > 0)) continue;
    const double qe = q.easting - p.easting, qn = q.northing - p.northing;
    const double u = (qe * n2 - e2 * qn) / det, w = (e1 * qn - qe * n1) / det;
    const double within = std::min({u, w, 1 - u - w});
    if (within > best) {
      best = within;
      z = p.elevation + u * (r.elevation - p.elevation) + w * (t.elevation - p.elevation);
    }
  }
  return z;
}

// Whether the star's surface lies within `departure` of the road across each of the sections
// given (which run straight across the cell): at its chains, a quarter, half and three quarters
// of the way between them, and where the star's edges from its corners to its middle point cross
// the section. Across the cell the road runs straight along a section, and so does each of the
// star's triangles: their difference is largest at the section's ends or where the section
// passes from one triangle to the next, over an edge to the middle point. (Where the cell's
// width changes much between its sections, the road's cross fall turns fast near its narrow
// end, and the star departs most on those edges, between the quarter marks.)
bool StarFits(const CellStar &star, std::initializer_list<const SampledSection *> sections,
              const std::pair<size_t, size_t> &cell, double departure) {
  const auto fits = [&](const geo_nee &q) {
    const double z = StarElevation(star, q);
    return !geo_is_null(z) && std::fabs(z - q.elevation) <= departure;
  };
  const geo_nee *corners[4] = {&star.ak, &star.al, &star.bl, &star.bk};
  for (const SampledSection *s : sections) {
    if (!Spans(*s, cell.first, cell.second)) return false;
    const geo_nee &p = ChainPoint(*s, cell.first), &r = ChainPoint(*s, cell.second);
    for (const double f : {0.0, 0.25, 0.5, 0.75, 1.0})
      if (!fits(Between(p, r, f))) return false;
    double f, u;
    for (const geo_nee *x : corners)
      if (Crossing(p, r, *x, star.c, f, u) && !fits(Between(p, r, f))) return false;
  }
  return true;
}

} // namespace

void CGeoRoadIterator::SampleInterval(const CGeoTemplate &T, const CGeoTemplate &next, double startStation,
                                      double nextStation, double end, double direction, double tolerance,
                                      double interval, std::vector<geo_nee> &centre,
                                      std::vector<std::vector<geo_nee>> &features,
                                      const georoad_SampleOptions &options) {
  const double tol = m_tolerance;
  const bool hasNext = !geo_is_null(nextStation);
  const double departure = options.departure;
  // The stretch sampled: from `first` to `last` (geo_null: on to `end`).
  double first = geo_is_null(options.from) ? startStation : options.from;
  const double last = geo_is_null(options.to) ? nextStation : options.to;
  const bool bounded = !geo_is_null(last);
  const double spacing = options.spacing;
  double previous = options.previous ? *options.previous : geo_null;
  if (spacing > 0 && !geo_is_null(previous) && first > previous && first < previous + spacing)
    first = previous + spacing;
  const bool blend = hasNext && next.NumberElements() > 0;
  centre.clear();
  features.assign(static_cast<size_t>(T.NumberElements()), {});
  if (options.rows) options.rows->clear();
  // An interval that lies within the spacing of the section before it gives none.
  if (bounded && first > last) return;
  // The chain of each element of `next` that T has no partner for, after T's own: such an
  // element grows out of T's outline over the interval.
  constexpr size_t kNoChain = static_cast<size_t>(-1);
  std::vector<size_t> grown(static_cast<size_t>(next.NumberElements()), kNoChain);
  std::vector<size_t> chainOf; // per element of the interpolated template: its chain
  CGeoTemplate scratch, other;
  std::vector<int> sources;
  // The distinct points of a TIN's section (offset, rise; a rise drawn as a strip) and the
  // one each element's point takes.
  struct Slot {
    double h, v;
    bool rise;
  };
  std::vector<Slot> slots;
  std::vector<int> slotOf;

  // The section at station E.
  const auto sectionAt = [&](double E, SampledSection &section) {
    double ratio = 0;
    if (hasNext && E - startStation >= tol && nextStation > startStation)
      ratio = (E - startStation) / (nextStation - startStation);
    if (blend) {
      // At every ratio, 0 included, the same elements: T's and those only `next` has.
      T.Blend(next, ratio, scratch, &sources);
    } else {
      T.Interpolate(&next, ratio, &scratch);
      sources.resize(static_cast<size_t>(scratch.NumberElements()));
      for (size_t n = 0; n < sources.size(); ++n) sources[n] = static_cast<int>(n);
    }
    if (chainOf.size() != sources.size()) {
      chainOf.resize(sources.size());
      for (size_t n = 0; n < sources.size(); ++n) {
        const int source = sources[n];
        chainOf[n] = static_cast<size_t>(source);
        if (source < 0) {
          size_t &slot = grown[static_cast<size_t>(-source - 1)];
          if (slot == kNoChain) {
            slot = features.size();
            features.emplace_back();
          }
          chainOf[n] = slot;
        }
      }
    }
    section.station = E;
    section.points.assign(sources.size(), geo_nee{geo_null, geo_null, geo_null});
    CGeoPoint cp;
    double azimuth = geo_null, radius = geo_null;
    CenterlinePoint(E, 0, 0, cp, azimuth, &radius, nullptr);
    // A road without a profile still has its plan (the drawing's feature lines); the TIN takes
    // only points with elevations.
    section.placed = cp.Ok2DGrid();
    section.cut = geo_nee{geo_null, geo_null, geo_null};
    section.holding.Clear();
    if (!section.placed) return radius;
    section.centre = cp.Grid();
    section.azimuth = azimuth;
    section.across = geo_normalised_bearing(azimuth + direction);
    const bool level = !geo_is_null(cp.Elevation());
    CGeoLine across(cp, geo_normalised_bearing(azimuth + direction), 1000.0, 0.0);
    const auto place = [&](size_t n, double h, double v) {
      CGeoPoint fp;
      across.GridHorzPoint(h, fp);
      section.points[n] = geo_nee{fp.Northing(), fp.Easting(), level ? cp.Elevation() + v : geo_null};
    };
    // Feature points: each element of the interpolated template on the chain of the element
    // it comes from (for a TIN only the surface's: not a curb or a named point, which lie
    // where the template places them, off the surface).
    // The offsets of element n's feature point; false where it gives none.
    const auto featureAt = [&](int n, double &h, double &v) {
      const geotemp_ElementType type = scratch.GetElementType(n);
      if (options.surfaceOnly && (type == geotemp_Curb || type == geotemp_NamedPoint)) return false;
      h = v = geo_null;
      scratch.FeatureOffsets(n, h, v);
      return !geo_is_null(h) && !geo_is_null(v);
    };
    if (!options.separated) {
      // A point less than a tolerance outward of the one before it (the centreline point
      // first) but more than a quarter tolerance above or below it moves a tolerance outward,
      // and at least one and a half from that point, so that points above one another (a
      // curb's face, a drop at the centreline) stay apart.
      double reference = 0.0, rise = 0.0;
      for (int n = 0; n < scratch.NumberElements(); ++n) {
        double h, v;
        if (!featureAt(n, h, v)) continue;
        if (h - reference < tol && std::fabs(v - rise) > 0.25 * tol) h = std::max(h + tol, reference + 1.5 * tol);
        reference = h;
        rise = v;
        place(static_cast<size_t>(n), h, v);
      }
      return radius;
    }
    // For a TIN the section follows the road's surface as the road answers it: at an offset,
    // the line of the first element, in the template's order, that reaches that far out (a
    // step there: none). So each element that reaches farther out than every one before it
    // holds the surface from the farthest of those out to its own end; an element that does
    // not (folded back behind one before it) and one without width (a face) hold none, and
    // where the element that next holds the surface does not start at the height where the
    // last one ended (a face, several above one another, a fold), the surface steps there.
    // The section's distinct points lie more than a tolerance apart (a TIN merges points
    // within it), outward from the centreline point: an element's end less than one and a
    // quarter tolerances outward of the last distinct point takes that point's place where it
    // lies within a quarter tolerance of its height, which moves the surface by that much at
    // most. Otherwise, and where the surface steps, the TIN draws a strip one and a half
    // tolerances wide, from the last distinct point to one at the height the surface has
    // after it; an element holding no surface takes the place of the last distinct point. So
    // no place of the TIN lies farther than one and a half tolerances across from the road's
    // heights that make it.
    // The centreline point, which both sides share, lies on the road's surface: where a side
    // starts with a face (or several, or a step's gap), its surface beside the centre line is
    // not at the profile's height, and the face is drawn as a strip on that side, its first
    // element's point the strip's outer end. Where the right side's surface lies off the
    // profile there and the left side starts so too, the point has the right side's height
    // (the road's own at offset 0; the left's where the right has no surface there), and the
    // left side draws its strip from there; otherwise it has the profile's height. Which it is
    // follows from how the left side starts, not from its height: a face whose height passes
    // the profile's (one growing from below the road to above it, a step's gap whose end rises
    // through it) would give the point the profile's height at a section of the left side only,
    // between the right side's sections, which draw no strip beside their own face, and the
    // right side's triangles would reach down to that point from metres away.
    double centre = 0.0;
    {
      const auto surfaceAt0 = [&](geodef_RoadSide side) {
        double dz = geo_null, angle = geo_null;
        const CGeoTemplate *t = &scratch;
        if ((side == geodef_RightSide) != (direction > 0)) {
          CalcTemplate(side, E, &other);
          t = &other;
        }
        // (A template whose outline folds back behind the centre line before its side slope
        // has no surface there.)
        if (t->OnSideSlope(0.0)) return geo_null;
        t->TemplateDeltas(0.0, 0.0, dz, angle, tol);
        // A gap at the centre line narrower than a strip (a step of a few millimetres): the
        // surface where it ends, which the strip beside the centre line would draw anyway.
        if (geo_is_null(dz) && !t->OnSideSlope(1.5 * tol)) t->TemplateDeltas(1.5 * tol, 0.0, dz, angle, tol);
        return geo_is_null(dz) ? geo_null : -dz;
      };
      const double right = surfaceAt0(geodef_RightSide), left = surfaceAt0(geodef_LeftSide);
      // (The left side's template, whose height was read last: this side's, or the other's.)
      const CGeoTemplate &leftTemplate = direction > 0 ? other : scratch;
      if (geo_is_null(right))
        centre = geo_is_null(left) ? 0.0 : left;
      else if (geo_is_null(left) || (std::fabs(right) > 0.25 * tol && StartsWithAFace(leftTemplate)))
        centre = right;
    }
    if (level) section.centre.elevation += centre;
    slots.assign(1, Slot{0.0, centre, false});
    slotOf.assign(sources.size(), -1);
    // A point at (h, v) after the last distinct one: a new one, that one, or a strip's end.
    const auto take = [&](double h, double v) {
      Slot &last = slots.back();
      if (h - last.h > 1.25 * tol)
        slots.push_back(Slot{h, v, false});
      else if (last.rise)
        last.v = v;
      else if (std::fabs(v - last.v) > 0.25 * tol)
        slots.push_back(Slot{last.h + 1.5 * tol, v, true});
    };
    double reach = 0.0;                          // the farthest an element has reached out
    double startH = 0.0, startV = 0.0;           // where the outline's next element starts
    int carrier = -1;                            // the element before, where it holds no surface
    for (int n = 0; n < scratch.NumberElements(); ++n) {
      double h, v;
      if (!featureAt(n, h, v)) continue;
      const geotemp_ElementType type = scratch.GetElementType(n);
      const bool outline = type == geotemp_SlopeAndWidth || type == geotemp_HorzVert || type == geotemp_Step;
      if (outline && h != startH && h > reach) {
        if (type != geotemp_Step) {
          // Its line where it takes over the surface, against the height there before.
          const double entry = startV + (reach - startH) * (v - startV) / (h - startH);
          if (std::fabs(entry - slots.back().v) > 0.25 * tol) {
            take(slots.back().h, entry);
            if (carrier >= 0) slotOf[static_cast<size_t>(carrier)] = static_cast<int>(slots.size()) - 1;
          }
          // A strip's outer end that this element's line passes (it holds the surface there):
          // at the surface's height there, not at the face's foot, or a steep element beside
          // the face would be drawn from one and a half tolerances out at the foot's height
          // (a cell 0.3 m wide falling 0.9 m, 4 cm above the road beside the strip).
          Slot &end = slots.back();
          if (end.rise && end.h > reach && h - end.h > 1.25 * tol)
            end.v = startV + (end.h - startH) * (v - startV) / (h - startH);
        }
        take(h, v);
        reach = h;
        carrier = -1;
        section.holding.Insert(n);
      } else {
        carrier = n;
      }
      slotOf[static_cast<size_t>(n)] = static_cast<int>(slots.size()) - 1;
      if (outline) {
        startH = h;
        startV = v;
      }
    }
    // A template that ends in a side slope has its surface only out to the end of its outline
    // (farther out the side slope holds, which a TIN leaves out), even where an element before
    // that end reached farther (an outline that folds back): the section ends there, at the
    // surface's height at that offset.
    const int elements = scratch.NumberElements();
    if (elements > 0 && scratch.GetElementType(elements - 1) == geotemp_SideSlope) {
      const double limit = scratch.HOffsetShoulder();
      size_t k = 1;
      while (k < slots.size() && slots[k].h <= limit) ++k;
      if (k < slots.size()) {
        const Slot &a = slots[k - 1], &b = slots[k];
        const double f = b.h > a.h ? (limit - a.h) / (b.h - a.h) : 1.0;
        const Slot end{limit, a.v + f * (b.v - a.v), false};
        // (An element whose end lies beyond it holds no surface there.)
        for (int n = 0; n < elements; ++n)
          if (slotOf[static_cast<size_t>(n)] >= static_cast<int>(k)) section.holding.Erase(n);
        slots.resize(k);
        if (limit - slots.back().h > 1.25 * tol) slots.push_back(end);
        for (int &slot : slotOf)
          slot = std::min(slot, static_cast<int>(slots.size()) - 1);
      }
    }
    for (size_t n = 0; n < slotOf.size(); ++n)
      if (slotOf[n] >= 0) place(n, slots[static_cast<size_t>(slotOf[n])].h, slots[static_cast<size_t>(slotOf[n])].v);
    return radius;
  };

  // The sections where the road's shape asks for them: every step along the interval.
  std::vector<SampledSection> sections;
  double E = first;
  for (int steps = 0; steps < kMaxSteps; ++steps) {
    if (end < E) E = end;
    if (bounded && last < E) E = last;
    sections.emplace_back();
    const double radius = sectionAt(E, sections.back());

    if ((bounded && last == E) || end == E) break;
    double step;
    if (interval > 0) {
      step = interval;
    } else if (radius == geo_straight_radius) {
      step = (bounded ? last : end) - E + tol;
    } else {
      step = tol;
      const std::vector<georoad_HorzItem> &items = m_road->HorzItems();
      const int current = CurrentHorizontalElement();
      if (current >= 0 && current < static_cast<int>(items.size()) && items[current].type == georoad_EntrySpiral) {
        // The spacing that suits the spiral's sharpest part between E and its end.
        const double s1 = current + 1 < static_cast<int>(items.size()) ? items[current + 1].startStation
                                                                       : m_road->EndStationHorizontal();
        double q = s1 - tol;
        for (int k = 0; k < kMaxSteps && E + step < q; ++k) {
          q -= step;
          step = std::max(geo_arc_to_chord(std::fabs(RadiusAtStation(q)), tolerance), tol);
          if (!(step == step)) step = tol;
        }
      } else {
        step = geo_arc_to_chord(std::fabs(radius), tolerance);
      }
    }
    // A step that is not a positive number (an unset or vanishing radius) would never get
    // anywhere: the tolerance is the smallest step.
    if (!(step >= tol) || geo_is_null(step)) step = tol;
    E += step;
  }

  // An element that holds the road's surface at one of two neighbouring sections and not at the
  // other (an outline that folds back: an element overtaken by one before it, or one that comes
  // out from behind the centre line) stops or starts holding it between them, where the road's
  // surface beside it ends or begins on a line across the road that the triangles joining the two
  // sections do not follow: the wedge of road beyond it would lie in triangles the trimming takes
  // away. A section just past where that changes (found by halving the distance down to a
  // tolerance) ends or begins the wedge. Changes within the spacing of either section are left
  // to it (an element that grows from nothing there): the search runs between the sections one
  // spacing in from each, and again after each section it adds, at most 64 times an interval.
  const auto changes = [&] {
    for (size_t i = 1; i < sections.size(); ++i)
      if (sections[i - 1].holding != sections[i].holding) return true;
    return false;
  };
  if (departure > 0 && options.separated && sections.size() > 1 && changes()) {
    std::vector<SampledSection> split;
    split.reserve(sections.size());
    split.push_back(std::move(sections.front()));
    const double apart = std::max(spacing, 1.5 * tol);
    int added = 0;
    SampledSection from, to, probe, found, before;
    for (size_t i = 1; i < sections.size(); ++i) {
      SampledSection &b = sections[i];
      while (added < 64 && split.back().placed && b.placed && split.back().holding != b.holding &&
             b.station - split.back().station > 2 * apart) {
        sectionAt(split.back().station + apart, from);
        if (!from.placed || from.holding == b.holding) break;
        sectionAt(b.station - apart, to);
        if (!to.placed || from.holding == to.holding) break;
        double lo = from.station, hi = to.station;
        bool have = false, kept = false;
        for (int steps = 0; steps < 60 && hi - lo > tol; ++steps) {
          const double mid = 0.5 * (lo + hi);
          sectionAt(mid, probe);
          if (probe.placed && probe.holding == from.holding) {
            lo = mid;
            std::swap(before, probe);
            kept = true;
          } else {
            hi = mid;
            std::swap(found, probe);
            have = true;
          }
        }
        if (!have) std::swap(found, to);
        if (!kept) std::swap(before, from);
        // Where the side's surface ends there altogether, the section just before (the
        // centreline point of one without surface on this side has the other side's height).
        split.push_back(std::move(found.holding.Empty() && !before.holding.Empty() ? before : found));
        found = before = SampledSection{};
        ++added;
      }
      split.push_back(std::move(b));
    }
    sections.swap(split);
  }

  // More sections where the road between two of them departs from the triangles joining them
  // by more than `departure` (a ditch that grows between two sections is no plane): the middle
  // one, where the road half, a quarter or three quarters of the way departs, and so on in each
  // half, down to four tolerances apart. A section added so keeps its points only on the chains
  // of the cells where the road departs (and on the chains that start or end between them), so
  // that a ditch that grows refines the ditch, not the lanes beside it; the cells beside gain
  // its point on the chain they share. Where a kink's inside cuts the side's sections, they
  // keep all their points (the chain of their ends runs along their outer ends).
  std::vector<CellStar> stars;
  if (departure > 0 && sections.size() > 1) {
    using Runs = std::vector<std::pair<size_t, size_t>>;
    const auto byKink = [&](const SampledSection &s) {
      if (!options.kinks || !options.separated) return false;
      double reach = 0;
      for (const geo_nee &p : s.points)
        if (!geo_is_null(p.northing))
          reach = std::max(reach, PlanOffset(s, p));
      return std::any_of(options.kinks->begin(), options.kinks->end(), [&](const georoad_Kink &k) {
        return std::fabs(s.station - k.station) <= reach * (1 + 2 * std::tan(std::min(0.5 * std::fabs(k.turn), 1.5))) + tol;
      });
    };
    std::vector<SampledSection> refined;
    refined.reserve(sections.size());
    // The stars of cells between a and b (which fit across the sections at a quarter, half and
    // three quarters of the way) against the road near a and b: where a cell's width changes
    // much between them, the road's cross fall turns within about the cell's width at the
    // narrow end over the change (as a fraction of the way) of that end, and the star departs
    // most there. Where that fraction is below a quarter at an end (the cell five times as wide
    // at the other), sections an eighth of the way from it and on, halving the distance down to
    // that fraction (and no closer than a tolerance), each looked at as the three are; the three
    // alone see the departure of a cell up to five times as wide at one end as at the other.
    // So a departure is seen at nine tenths of its size or more wherever it lies.
    const auto starsFitNearEnds = [&](const SampledSection &a, const SampledSection &b, const Runs &cells,
                                      const std::vector<CellStar> &made) {
      const double length = b.station - a.station;
      double reach[2] = {1, 1}; // per end: the smallest fraction of the way to look at
      for (const auto &cell : cells) {
        const auto across = [&](const SampledSection &s) { return ChainWidth(s, cell.first, cell.second); };
        const double wa = across(a), wb = across(b), change = std::fabs(wb - wa);
        if (!(change > 0)) continue;
        reach[0] = std::min(reach[0], wa / change);
        reach[1] = std::min(reach[1], wb / change);
      }
      SampledSection s;
      for (int end = 0; end < 2; ++end)
        for (double t = 0.125; reach[end] < 0.25 && (t == 0.125 || t >= reach[end]); t *= 0.5) {
          if (!(t * length >= tol)) break;
          sectionAt(end == 0 ? a.station + t * length : b.station - t * length, s);
          for (size_t i = 0; i < made.size(); ++i)
            if (!StarFits(made[i], {&s}, cells[i], departure)) return false;
        }
      return true;
    };
    // Each node looks at every cell between a and b (whole sections); `needed` receives the
    // cells where the road departs there or in a node below, which every section around them
    // keeps.
    std::function<void(const SampledSection &, const SampledSection &, int, Runs &)> refine;
    refine = [&](const SampledSection &a, const SampledSection &b, int depth, Runs &needed) {
      needed.clear();
      const double length = b.station - a.station;
      if (depth >= 30 || !(length >= kFinestSections * tol) || refined.size() >= static_cast<size_t>(kMaxSteps)) return;
      SampledSection middle, early, late;
      sectionAt(a.station + 0.5 * length, middle);
      sectionAt(a.station + 0.25 * length, early);
      sectionAt(a.station + 0.75 * length, late);
      for (const SampledSection *m : {&middle, &early, &late}) Departing(a, b, *m, tol, departure, needed);
      if (needed.empty()) return;
      const bool whole = byKink(a) || byKink(middle) || byKink(b);
      // Whether the road has a surface at the centroid of each of the star's triangles (else the
      // trimming would take them, and the road's positions in them with them: a cell over a
      // step's gap).
      const auto onRoad = [&](const CellStar &star) {
        const geo_nee *ring[4] = {&star.ak, &star.al, &star.bl, &star.bk};
        for (int i = 0; i < 4; ++i) {
          const geo_nee &p = *ring[i], &r = *ring[(i + 1) % 4];
          CGeoPoint centroid((p.northing + r.northing + star.c.northing) / 3, (p.easting + r.easting + star.c.easting) / 3,
                             (p.elevation + r.elevation + star.c.elevation) / 3);
          if (geo_is_null(Elevation(centroid))) return false;
        }
        return true;
      };
      if (!whole) {
        // A point in the middle of each departing cell, which the mesh joins to its corners,
        // where that brings the cells within: a twisted cell (a ditch that grows) departs a quarter as far
        // so, where a section across it would halve the departure.
        std::vector<CellStar> made;
        for (const auto &cell : needed) {
          CellStar star;
          if (!MakeStar(a, b, middle, cell, tol, star) || !StarFits(star, {&early, &middle, &late}, cell, departure) ||
              !onRoad(star))
            break;
          made.push_back(star);
        }
        if (made.size() == needed.size() && starsFitNearEnds(a, b, needed, made)) {
          stars.insert(stars.end(), made.begin(), made.end());
          return;
        }
      }
      Runs below;
      refine(a, middle, depth + 1, below);
      needed.insert(needed.end(), below.begin(), below.end());
      const size_t at = refined.size();
      refined.push_back(middle);
      refine(middle, b, depth + 1, below);
      needed.insert(needed.end(), below.begin(), below.end());
      std::sort(needed.begin(), needed.end());
      needed.erase(std::unique(needed.begin(), needed.end()), needed.end());
      SampledSection &kept = refined[at];
      const size_t chains = kept.points.size() + 1;
      if (whole) {
        needed.assign(1, {0, chains - 1});
        return;
      }
      // The chains of the cells needed, overlapping or neighbouring cells in one run. A run
      // goes on over a strip narrower than two tolerances beside it (a face drawn as a strip):
      // a point on its one side only would join the other side's points metres away across the
      // face. It does not go on to the centre line so (whose point the other side's surface,
      // which may start with a face of its own, shares): that strip's triangles stay within it.
      const auto width = [&](size_t k, size_t l) { return ChainWidth(kept, k, l); };
      for (const auto &cell : needed)
        if (!kept.runs.empty() && kept.runs.back().second >= cell.first)
          kept.runs.back().second = std::max(kept.runs.back().second, cell.second);
        else
          kept.runs.push_back(cell);
      for (auto &[from, to] : kept.runs) {
        for (size_t l = to + 1; l < chains; ++l) {
          if (!Known(ChainPoint(kept, l))) continue;
          if (!(width(to, l) < 2 * tol)) break;
          to = l;
        }
        for (size_t k = from; k-- > 1;) {
          if (!Known(ChainPoint(kept, k))) continue;
          if (!(width(k, from) < 2 * tol)) break;
          from = k;
        }
      }
      // (Runs that came to meet are one.)
      Runs joined;
      for (const auto &run : kept.runs)
        if (!joined.empty() && joined.back().second >= run.first)
          joined.back().second = std::max(joined.back().second, run.second);
        else
          joined.push_back(run);
      kept.runs.swap(joined);
      for (size_t k = 0; k < kept.points.size(); ++k)
        if (!Covered(kept.runs, k + 1, k + 1)) kept.points[k] = geo_nee{geo_null, geo_null, geo_null};
    };
    refined.push_back(sections.front());
    Runs needed;
    for (size_t i = 1; i < sections.size(); ++i) {
      const SampledSection a = refined.back();
      refine(a, sections[i], 0, needed);
      refined.push_back(std::move(sections[i]));
    }
    sections.swap(refined);
  }

  // The alignment's kinks. Inside a kink the stretches before and after it overlap in plan, and
  // the road answers a point there from the stretch it lies nearer to (of two as near, the
  // earlier), so its surface steps where the two are as near. A section of either stretch
  // keeps the points that the road answers from its own station three quarters of a tolerance
  // towards the other stretch too, and ends with a point of its surface where that stops; the
  // ends of the sections near the kink form a chain. So the two stretches' surfaces end one
  // and a half tolerances apart across that line, and the TIN draws the road's step between
  // them as a strip. Outside a kink the road answers the wedge between the two stretches'
  // sections at the kink's station, by the distance from the bend point: the section at the
  // kink turns about it in steps whose chords keep within half a tolerance.
  if (options.kinks && !options.kinks->empty() && options.separated) {
    const auto along = [](const geo_nee &c, double azimuth, double h) {
      return geo_nee{c.northing + h * std::cos(azimuth), c.easting + h * std::sin(azimuth), geo_null};
    };
    const auto answered = [&](const geo_nee &p) { return RoadAnswer(*m_road, p, tol); };
    // The section's distinct positions outward (offset, elevation), the centreline point first.
    const auto profile = [](const SampledSection &s) {
      std::vector<std::pair<double, double>> hz{{0.0, s.centre.elevation}};
      for (const geo_nee &p : s.points)
        if (!geo_is_null(p.northing))
          hz.emplace_back(PlanOffset(s, p), p.elevation);
      std::stable_sort(hz.begin() + 1, hz.end(), [](const auto &x, const auto &y) { return x.first < y.first; });
      return hz;
    };
    const auto cutAt = [&](SampledSection &s, const georoad_Kink &k) {
      const std::vector<std::pair<double, double>> hz = profile(s);
      const double reach = hz.back().first;
      // (Sections farther from the kink than this do not reach the other stretch: beside a
      // curve before or after the kink the overlap is wider than beside a line.)
      if (!(reach > 0) ||
          std::fabs(s.station - k.station) > reach * (1 + 2 * std::tan(std::min(0.5 * std::fabs(k.turn), 1.5))) + tol)
        return;
      // Towards the other stretch along the section's own; a position is kept where the road
      // answers it from the section's stretch three quarters of a tolerance that way too.
      const double toward = k.station > s.station   ? 1.0
                            : k.station < s.station ? -1.0
                            : answered(along(s.centre, s.across, reach)) > s.station ? 1.0 : -1.0;
      const auto mine = [&](double h) {
        const geo_nee p = along(along(s.centre, s.across, h), s.azimuth, toward * 0.75 * tol);
        return std::fabs(answered(p) - s.station) <= 2 * tol;
      };
      // The last point kept ends the section on the chain of the ends (where the whole section
      // is the road's, the chain runs along its outer edge up to where the other stretch takes
      // over).
      const auto endAtLast = [&](double h) {
        s.cut = s.centre;
        for (const geo_nee &p : s.points)
          if (!geo_is_null(p.northing) && PlanOffset(s, p) == h)
            s.cut = p;
      };
      size_t j = 1;
      while (j < hz.size() && mine(hz[j].first)) ++j;
      if (j == hz.size()) {
        endAtLast(hz.back().first);
        return;
      }
      double lo = hz[j - 1].first, hi = hz[j].first;
      for (int n = 0; n < 60 && hi - lo > 0.01 * tol; ++n) (mine(0.5 * (lo + hi)) ? lo : hi) = 0.5 * (lo + hi);
      for (geo_nee &p : s.points)
        if (!geo_is_null(p.northing) && PlanOffset(s, p) > lo)
          p = geo_nee{geo_null, geo_null, geo_null};
      // An end within one and a quarter tolerances of the last point kept: that point ends it.
      if (lo - hz[j - 1].first < 1.25 * tol) {
        endAtLast(hz[j - 1].first);
        return;
      }
      const double f = hz[j].first > hz[j - 1].first ? (lo - hz[j - 1].first) / (hz[j].first - hz[j - 1].first) : 0.0;
      const double z0 = hz[j - 1].second, z1 = hz[j].second;
      s.cut = along(s.centre, s.across, lo);
      s.cut.elevation = geo_is_null(z0) || geo_is_null(z1) ? geo_null : z0 + f * (z1 - z0);
    };
    for (const georoad_Kink &k : *options.kinks) {
      const bool inside = (k.turn > 0) == (direction > 0);
      if (inside) {
        for (SampledSection &s : sections)
          if (s.placed) cutAt(s, k);
        // The chain of the ends runs straight from one end to the next, as the line where the
        // road changes stretch does, and the road along that line is straight between the
        // corners of its sections. Where a corner of the wider of two neighbouring cut
        // sections lies between their ends (a face whose top and bottom both meet the line at
        // one station, corners that meet it close together), sections are added half way
        // until the ends lie within a strip's width of each other across, or the sections
        // three tolerances apart (closer ones would not keep their spacing).
        std::vector<Corner> corners;
        const auto cornerBetween = [&](const SampledSection &a, const SampledSection &b) {
          const double ra = PlanOffset(a, a.cut), rb = PlanOffset(b, b.cut);
          if (!((std::max(ra, rb) - 0.01 * tol) - (std::min(ra, rb) + 0.01 * tol) > 1.5 * tol)) return false;
          CornersBetweenCuts(a, b, 0.01 * tol, corners);
          return !corners.empty();
        };
        std::vector<SampledSection> joined;
        std::function<void(const SampledSection &, const SampledSection &, int)> split;
        split = [&](const SampledSection &a, const SampledSection &b, int depth) {
          if (depth >= 30 || !(b.station - a.station > 3 * tol) || geo_is_null(a.cut.northing) ||
              geo_is_null(b.cut.northing) || !cornerBetween(a, b))
            return;
          SampledSection middle;
          sectionAt(0.5 * (a.station + b.station), middle);
          if (!middle.placed) return;
          cutAt(middle, k);
          split(a, middle, depth + 1);
          joined.push_back(middle);
          split(middle, b, depth + 1);
        };
        for (size_t i = 0; i < sections.size(); ++i) {
          if (i > 0 && sections[i - 1].placed && sections[i].placed) {
            const SampledSection a = joined.back();
            split(a, sections[i], 0);
          }
          joined.push_back(std::move(sections[i]));
        }
        sections.swap(joined);
        continue;
      }
      // The fan, after the interval's first section where that lies at the kink.
      if (!bounded || !(last > k.station) || sections.empty() || sections.front().station != k.station ||
          !sections.front().placed)
        continue;
      const SampledSection base = sections.front();
      const std::vector<std::pair<double, double>> hz = profile(base);
      const double reach = hz.back().first;
      if (!(reach > 0)) continue;
      double slope = 1.0;
      for (size_t j = 1; j < hz.size(); ++j)
        if (hz[j].first - hz[j - 1].first > 2 * tol && !geo_is_null(hz[j].second) && !geo_is_null(hz[j - 1].second))
          slope = std::max(slope, std::fabs(hz[j].second - hz[j - 1].second) / (hz[j].first - hz[j - 1].first));
      const double step = std::sqrt(4 * tol / (reach * slope));
      const int count = static_cast<int>(std::min(std::ceil(std::fabs(k.turn) / step), 10000.0));
      std::vector<SampledSection> fan;
      for (int m = 1; m < count; ++m) {
        const double phi = k.turn * m / count, c = std::cos(phi), sn = std::sin(phi);
        SampledSection turned = base;
        turned.azimuth = geo_normalised_bearing(base.azimuth + phi);
        turned.across = geo_normalised_bearing(base.across + phi);
        for (geo_nee &p : turned.points) {
          if (geo_is_null(p.northing)) continue;
          const double dn = p.northing - base.centre.northing, de = p.easting - base.centre.easting;
          p.northing = base.centre.northing + dn * c - de * sn;
          p.easting = base.centre.easting + dn * sn + de * c;
        }
        fan.push_back(std::move(turned));
      }
      sections.insert(sections.begin() + 1, fan.begin(), fan.end());
    }
  }

  std::vector<georoad_SampledRow> *const rows = options.rows;
  size_t cutChain = kNoChain;
  std::vector<bool> atCentre; // per chain: whether its last point lies on the centre line
  std::vector<double> kept;    // the stations of the sections kept (where there are stars)
  // Inside a kink the chain of the ends runs straight from one cut section's end to the next,
  // and the strip across the line joins it to the other stretch's. Over a slight bend two
  // neighbouring sections, at least three tolerances apart, end metres apart along that line, and
  // the road along it has the corners of the sections between them: the TIN would draw the
  // strip and its edge straight across a kerb's face there (0.33 m off on a bend of 0.28
  // degrees). So the chain of the ends takes a point where it crosses each corner of the wider
  // of the two sections, from the section at that station (the stretch's own surface, the line
  // lying three quarters of a tolerance farther on), and the corner's chain runs on to it.
  const SampledSection *lastCut = nullptr; // the section kept before, where it was cut
  SampledSection crossed;
  std::vector<Corner> crossings;
  for (const SampledSection &section : sections) {
    if (!section.placed) continue;
    if (spacing > 0 && !geo_is_null(previous) && section.station > previous &&
        section.station < previous + spacing)
      continue;
    previous = section.station;
    if (!stars.empty()) kept.push_back(section.station);
    if (section.runs.empty()) {
      centre.push_back(section.centre);
      if (rows) {
        rows->emplace_back();
        rows->back().station = section.station;
        rows->back().points.push_back(section.centre);
        for (const geo_nee &p : section.points)
          if (!geo_is_null(p.northing)) rows->back().points.push_back(p);
      }
    } else {
      // A section of some cells only: the run from the centre line is a section of the side,
      // each other run a polyline across the cells it covers. A run whose first point lies on
      // the centre line (a side that starts with a face or a fold, whose first cells have no
      // width) starts from the centre line too: the centre line's chain goes through the
      // section's centreline point, or it would run straight past it from the sections around
      // (metres away on a curve, where its height changes between them), and the run's first
      // point would lie beside that chord at its own height.
      for (size_t r = 0; r < section.runs.size(); ++r) {
        const auto [from, to] = section.runs[r];
        std::vector<geo_nee> run;
        const bool fromCentre =
            from == 0 || (r == 0 && options.separated && !geo_is_null(section.points[from - 1].northing) &&
                          PlanOffset(section, section.points[from - 1]) < 1e-6);
        if (fromCentre) run.push_back(section.centre);
        for (size_t k = std::max<size_t>(from, 1); k <= to; ++k)
          if (!geo_is_null(section.points[k - 1].northing)) run.push_back(section.points[k - 1]);
        if (fromCentre) {
          centre.push_back(section.centre);
          if (rows) rows->push_back(georoad_SampledRow{section.station, std::move(run)});
        } else if (rows && run.size() > 1) {
          features.push_back(std::move(run));
        }
      }
    }
    if (lastCut && !geo_is_null(section.cut.northing)) {
      const SampledSection &a = *lastCut;
      const double ra = PlanOffset(a, a.cut), rb = PlanOffset(section, section.cut);
      CornersBetweenCuts(a, section, tol, crossings);
      // From the end before towards this section's end, as the chain of the ends runs.
      std::stable_sort(crossings.begin(), crossings.end(),
                       [&](const Corner &x, const Corner &y) { return ra > rb ? x.h > y.h : x.h < y.h; });
      for (size_t i = 0; i < crossings.size(); ++i) {
        const Corner &c = crossings[i];
        // The corner's point where the chain of the ends crosses it (the section there once for
        // the corners at one offset, a face's foot and top).
        if (i == 0 || c.h != crossings[i - 1].h)
          sectionAt(a.station + (c.h - ra) / (rb - ra) * (section.station - a.station), crossed);
        if (!crossed.placed || c.n >= crossed.points.size() || geo_is_null(crossed.points[c.n].northing)) continue;
        const size_t chain = chainOf[c.n];
        features[chain].push_back(crossed.points[c.n]);
        if (atCentre.size() < features.size()) atCentre.resize(features.size(), false);
        atCentre[chain] = false;
        features[cutChain].push_back(crossed.points[c.n]);
      }
    }
    lastCut = geo_is_null(section.cut.northing) ? nullptr : &section;
    for (size_t n = 0; n < section.points.size(); ++n) {
      const geo_nee &p = section.points[n];
      if (geo_is_null(p.northing)) continue;
      // For a TIN, a point that takes the centreline point's place lies on the centre line,
      // whose chain joins the sections of both sides in station order. Where an element's
      // point does so at two neighbouring sections of the side, its chain leaves that stretch
      // to the centre line's: its own would cut across the other side's sections between them
      // where the line curves (and cross them at heights of its own). The chain breaks there.
      const bool onCentre = options.separated && PlanOffset(section, p) < 1e-6;
      if (atCentre.size() < features.size()) atCentre.resize(features.size(), false);
      const size_t c = chainOf[n];
      if (onCentre && atCentre[c] && !features[c].empty()) {
        std::vector<geo_nee> done;
        done.swap(features[c]);
        if (done.size() > 1) features.push_back(std::move(done));
      }
      atCentre[c] = onCentre;
      features[c].push_back(p);
    }
    if (!geo_is_null(section.cut.northing)) {
      // The ends of the sections cut inside a kink: a chain of their own.
      if (cutChain == kNoChain) {
        cutChain = features.size();
        features.emplace_back();
      }
      features[cutChain].push_back(section.cut);
      const geo_nee &end = rows ? rows->back().points.back() : section.cut;
      if (rows && (end.northing != section.cut.northing || end.easting != section.cut.easting))
        rows->back().points.push_back(section.cut);
    }
  }
  // The stars' middle points (each a polyline of one point), where the sections they lie
  // between were kept.
  if (rows)
    for (const CellStar &star : stars)
      if (std::binary_search(kept.begin(), kept.end(), star.from) && std::binary_search(kept.begin(), kept.end(), star.to))
        features.push_back({star.c});
  if (options.previous) *options.previous = previous;
}

bool CGeoRoadIterator::GenerateTin(CGeoTIN *tin, double startStation, double endStation, double tolerance,
                                   int (*callback)(void *, double), void *user) {
  ProgressReport progress(callback, user);
  if (!progress.Report(0)) return false;
  if (!m_road || !tin) return false;
  tin->Reset();
  AutoCriticalSection lock(m_road->GetLock());
  if (!m_road->HasTemplatedStretch()) return false;
  // Every sampling step and the merging of points need a positive tolerance.
  if (!(tolerance > 0) || geo_is_null(tolerance)) return false;
  m_extrapolate = false;
  m_excludeSideSlopes = true;
  m_tolerance = tolerance;
  ForceStationReassessment(0);
  const FreshAnswers fresh(m_freshAnswers);

  // The stations of each side; a side without applications has none and is not built.
  double first[3] = {geo_null, geo_null, geo_null}, last[3] = {geo_null, geo_null, geo_null};
  bool any = false;
  double from = geo_null, to = geo_null;
  for (const geodef_RoadSide s : {geodef_LeftSide, geodef_RightSide}) {
    const double m = m_road->Min3DStationing(s), M = m_road->Max3DStationing(s);
    if (geo_is_null(m) || geo_is_null(M)) continue;
    first[s] = geo_is_null(startStation) ? m : std::max(startStation, m);
    last[s] = geo_is_null(endStation) ? M : std::min(endStation, M);
    from = any ? std::min(from, first[s]) : first[s];
    to = any ? std::max(to, last[s]) : last[s];
    any = true;
  }
  if (!any) return false;

  // The working applications: each side's within [from, to], their templates copied (each
  // once: an application finds the first working template of its name).
  std::vector<CGeoTemplate> templates;
  std::vector<CGeoTemplateApplication> lists[3];
  std::vector<bool> copied(m_road->Templates().size(), false);
  for (const geodef_RoadSide s : {geodef_LeftSide, geodef_RightSide}) {
    if (geo_is_null(first[s])) continue;
    for (const CGeoTemplateApplication &a : m_road->SideApplications(s)) {
      if (a.Station() < from || a.Station() > to) continue;
      CGeoTemplateApplication copy = a;
      copy.SetCalcTolerance(tolerance);
      const int ti = copy.TemplateIndex(m_road);
      if (ti >= 0 && !copied[static_cast<size_t>(ti)]) {
        templates.push_back(m_road->Templates()[static_cast<size_t>(ti)]);
        copied[static_cast<size_t>(ti)] = true;
      }
      lists[s].push_back(copy);
    }
  }
  auto dummies = [&](double station) {
    AddDummyTemplateApps(station, tolerance, templates, lists[geodef_LeftSide], lists[geodef_RightSide]);
  };

  // Sections where the alignment breaks: at kinks, just after every element's end, and inside
  // each kink.
  const std::vector<georoad_Kink> kinks = AlignmentBreaks(from, to, tolerance, dummies);

  // Sections along the vertical curves, and at the PVIs between them.
  for (int j = 0; j < m_road->NumberVerticalElements(); ++j) {
    const georoad_VertItem &v = m_road->VertItems()[j];
    if (v.type == georoad_VertPoint) {
      if (v.pviStation < from) continue;
      if (v.pviStation > to) break;
      dummies(v.pviStation);
      continue;
    }
    if (to < v.startStation) break;
    if (geo_is_null(v.endStation)) {
      // A curve that ends the profile without an element after it has no formula: the profile
      // ends at its start (and has its PVI's elevation at the PVI), and so does the TIN.
      if (from <= v.startStation) dummies(v.startStation);
      continue;
    }
    if (from > v.endStation) continue;
    const double R = CGeoRoad::VerticalCurveRadius(v.type, v.gradeIn, v.gradeOut, v.element->Length());
    if (geo_is_null(R) || R == geo_straight_radius) {
      dummies(v.pviStation);
      continue;
    }
    const double c = geo_arc_to_chord(std::fabs(R), tolerance);
    dummies(v.startStation);
    for (int k = 1; c > 0 && !geo_is_null(c) && k < kMaxSteps && v.startStation + k * c < v.endStation; ++k)
      dummies(v.startStation + k * c);
    dummies(v.endStation);
  }
  dummies(from);
  dummies(to);
  // Where one side starts after the other or ends before it, the centreline point changes from
  // the one side's surface to the other's (a side that starts with a face has its surface
  // beside the centre line off the profile): the other side has a section there and two
  // tolerances outside it, so that the centre line changes over those two tolerances only.
  for (const geodef_RoadSide s : {geodef_LeftSide, geodef_RightSide}) {
    const geodef_RoadSide o = s == geodef_LeftSide ? geodef_RightSide : geodef_LeftSide;
    if (geo_is_null(first[s]) || geo_is_null(first[o])) continue;
    if (first[s] > first[o]) {
      dummies(first[s]);
      dummies(first[s] - 2 * tolerance);
    }
    if (last[s] < last[o]) {
      dummies(last[s]);
      dummies(last[s] + 2 * tolerance);
    }
  }
  if (!progress.Report(5)) return false;

  for (auto &list : lists) SortAndMerge(list);
  FindTemplates(templates, lists);
  const size_t count = lists[geodef_LeftSide].size() + lists[geodef_RightSide].size();
  const double step = count ? 70.0 / static_cast<double>(count) : 0.0;
  double percent = 5;
  // The road departs from a straight run between two sections most where a point's path
  // bends (a ditch point that comes to a corner of the outline it runs along) or half way (the
  // twist of a warped strip); a look at a quarter, a half and three quarters of the way finds at
  // least three quarters of that departure, so sections are added where it exceeds three
  // quarters of the tolerance.
  if (!AddSections(*tin, templates, lists, last, tolerance, 0.0, 0.75 * tolerance,
                   [&] { return progress.Report(percent += step); }, &kinks))
    return false;

  if (!progress.Report(75)) return false;
  geotin_Error error = geotin_ErrorNone;
  const bool triangulated = tin->Triangulate(0x42, 0, 0, &error) != 0;
  if (!progress.Report(80)) return false;
  return TrimTriangles(*tin, true, triangulated ? 0.75 * tolerance : 0.0) && triangulated;
}

std::vector<georoad_Kink> CGeoRoadIterator::AlignmentBreaks(double from, double to, double tolerance,
                                                            const std::function<void(double)> &section) {
  std::vector<georoad_Kink> kinks;
  ElementEnds(0.0005, m_tolerance, [&](const ElementEnd &e) {
    if (to < e.start) return false;
    if (from > e.station) return true;
    if (to < e.station) return false;
    if (e.smooth) return true;
    if (e.kink) {
      section(e.station);
      kinks.push_back(georoad_Kink{e.station, e.turn, e.index});
    }
    section(e.station + m_tolerance);
    return true;
  });
  // Inside a kink, sections of both stretches where the line between them (where the road
  // changes from one stretch to the other) crosses the points of the section at the kink: the
  // two stretches' surfaces end along that line.
  // (A section lies a little short of where its corner meets that line, found by halving
  // steps: its corner, and the strip drawn outward of a corner at a face, stay on its own
  // stretch.)
  for (const georoad_Kink &k : kinks) {
    const geodef_RoadSide inside = k.turn > 0 ? geodef_RightSide : geodef_LeftSide;
    const double slant = std::tan(std::min(0.5 * std::fabs(k.turn), 1.5));
    for (const double way : {-1.0, 1.0}) {
      // The corners of the section at the kink and of the side's applications that the
      // overlap may reach (a road 50 m wide).
      std::vector<CGeoTemplate> sections(1);
      CalcTemplate(inside, k.station, &sections[0]);
      for (const CGeoTemplateApplication &a : m_road->SideApplications(inside)) {
        const double d = way * (a.Station() - k.station);
        if (d > 0 && d < 100 * slant + 1) {
          sections.emplace_back();
          CalcTemplate(inside, a.Station(), &sections.back());
        }
      }
      // Outermost first; one of two closer than two tolerances (the sections of a side keep
      // one and a half apart, and the outermost, where the surface's edge meets the line,
      // matters most).
      std::vector<double> distances, taken;
      for (const CGeoTemplate &t : sections) {
        for (int n = 0; n < t.NumberElements(); ++n) {
          const double h0 = std::fabs(t.ElementHOffsetCL(n));
          if (geo_is_null(h0) || !(h0 * slant > 1.5 * tolerance)) continue;
          // Whether the corner at station K + way d (two tolerances outward, three quarters of
          // one towards the kink) is the stretch's own.
          const auto own = [&](double d) {
            const double station = k.station + way * d;
            CGeoTemplate there;
            CalcTemplate(inside, station, &there);
            const double h = there.NumberElements() == t.NumberElements() ? std::fabs(there.ElementHOffsetCL(n)) : h0;
            CGeoPoint at;
            double azimuth = geo_null, radius = geo_null;
            CenterlinePoint(station, (inside == geodef_RightSide ? 1 : -1) * (h + 2 * tolerance), 0, at, azimuth,
                            &radius, nullptr);
            if (!at.Ok2DGrid() || geo_is_null(azimuth)) return true;
            const double back = -way * 0.75 * tolerance;
            const geo_nee p{at.Northing() + back * std::cos(azimuth), at.Easting() + back * std::sin(azimuth), 0.0};
            return std::fabs(RoadAnswer(*m_road, p, tolerance) - station) <= 2 * tolerance;
          };
          double lo = 0, hi = 2 * (h0 + 2 * tolerance) * slant + 10 * tolerance;
          if (!own(hi)) continue;
          for (int step = 0; step < 40 && hi - lo > 0.1 * tolerance; ++step)
            (own(0.5 * (lo + hi)) ? hi : lo) = 0.5 * (lo + hi);
          distances.push_back(hi + 0.25 * tolerance);
        }
      }
      std::sort(distances.rbegin(), distances.rend());
      for (const double d : distances) {
        if (std::any_of(taken.begin(), taken.end(), [&](double e) { return std::fabs(e - d) < 2 * tolerance; }))
          continue;
        taken.push_back(d);
        const double station = k.station + way * d;
        if (station > from && station < to) section(station);
      }
    }
  }
  return kinks;
}

bool CGeoRoadIterator::AddSections(CGeoTIN &tin, const std::vector<CGeoTemplate> &templates,
                                   std::vector<CGeoTemplateApplication> lists[3], const double ends[3],
                                   double tolerance, double interval, double departure,
                                   const std::function<bool()> &advance, const std::vector<georoad_Kink> *kinks) {
  std::vector<geo_nee> centre;
  std::vector<std::vector<geo_nee>> features;
  std::vector<georoad_SampledRow> rows;
  // A polyline's points into the TIN (merged within the tolerance), joined by breakline
  // segments; a pair that merged into one point gets none (the mesh generator would be given a
  // segment without length).
  uint32_t previous = geo_no_index; // the polyline's last point in the TIN
  // The points the polylines made, by their exact plan position: a section's point is mostly a
  // chain's again, and a point at the very position of one is that one (it lies nearest), found
  // here without a search of the TIN.
  ExactPoints made;
  const auto polyline = [&](const geo_nee &p) {
    if (!Known(p)) return;
    uint32_t index = made.Find(tin, p);
    if (index == geo_no_index) {
      const uint32_t before = tin.NumberOfPoints();
      index = tin.AddUniquePoint(p, tolerance);
      if (index == geo_no_index) return;
      if (tin.NumberOfPoints() > before) made.Add(tin, index);
    }
    if (previous != geo_no_index && previous != index) tin.AddSegment(previous, index, geotin_MarkerBreakLine);
    previous = index;
  };
  // Every chain along the road and every section across it is a breakline, so that each
  // triangle lies in one cell between two neighbouring chains and two neighbouring sections,
  // where the road between them is what the sampling measured. The centreline goes in once,
  // from the sections of both sides in station order (two chains of it with different points
  // would overlap), and first, so that a feature point on it takes its place; then the feature
  // chains, then the sections. A cancelled run leaves what the intervals done gave.
  // (The polylines kept one after another, each a run of points; in pieces, which grow without
  // moving what they hold.)
  std::vector<std::pair<double, geo_nee>> line[3]; // per side, by station
  Polylines chains, across;
  const auto addAll = [&] {
    made.Reserve(line[geodef_LeftSide].size() + line[geodef_RightSide].size() + chains.Points());
    // The two sides' centreline points by station, the left's first where both have a station.
    std::vector<std::pair<double, geo_nee>> &left = line[geodef_LeftSide], &right = line[geodef_RightSide];
    for (auto *side : {&left, &right})
      if (!std::is_sorted(side->begin(), side->end(), [](const auto &a, const auto &b) { return a.first < b.first; }))
        std::stable_sort(side->begin(), side->end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    previous = geo_no_index;
    double station = geo_null;
    for (size_t i = 0, j = 0; i < left.size() || j < right.size();) {
      const std::pair<double, geo_nee> &next =
          j == right.size() || (i < left.size() && !(right[j].first < left[i].first)) ? left[i++] : right[j++];
      if (next.first == station) continue;
      station = next.first;
      polyline(next.second);
    }
    for (size_t k = 0; k < chains.Count(); ++k) {
      previous = geo_no_index;
      chains.Each(k, polyline);
    }
    // A section's centreline point that merged into another section's of the other side, within
    // the merging distance, of another height (the centre line's height changes between the two,
    // where a side's surface at the centre line ends) keeps its own height one and a half
    // tolerances out along the section, so that the section's surface is drawn from there and not
    // from the other side's height: a strip beside the centre line, as where a side starts with a
    // face (2.8 m off across a lane 2.8 m wide on a random road).
    for (size_t k = 0; k < across.Count(); ++k) {
      previous = geo_no_index;
      const geo_nee *merged = nullptr; // the section's centreline point, where it merged so
      size_t n = 0;
      across.Each(k, [&](const geo_nee &p) {
        // (At the section's next point apart from it: the elements' points on the centre line
        // lie where it lies.)
        const double d = merged ? std::hypot(p.northing - merged->northing, p.easting - merged->easting) : 0.0;
        if (d > 0) {
          if (d > 2.5 * tolerance) {
            const double f = 1.5 * tolerance / d;
            polyline(geo_nee{merged->northing + f * (p.northing - merged->northing),
                             merged->easting + f * (p.easting - merged->easting),
                             merged->elevation + f * (p.elevation - merged->elevation)});
          }
          merged = nullptr;
        }
        polyline(p);
        if (n++ == 0 && previous != geo_no_index &&
            std::fabs(tin.NthPoint(previous)->elevation - p.elevation) > 0.25 * tolerance)
          merged = &p;
      });
    }
  };
  for (const geodef_RoadSide s : {geodef_LeftSide, geodef_RightSide}) {
    std::vector<CGeoTemplateApplication> &list = lists[s];
    if (geo_is_null(ends[s])) continue;
    const double direction = s == geodef_LeftSide ? -geo_half_pi : geo_half_pi;
    double previous = geo_null;  // the station of the side's last section
    std::vector<geo_nee> last;   // and its points
    bool lastAcross = false;     // which are the last polyline of `across`
    for (size_t q = 0; q < list.size(); ++q) {
      const int ti = list[q].TemplateIndex(templates, false);
      if (ti < 0) continue; // no progress for an application without template
      const CGeoTemplate *T = &templates[ti], *T2 = T;
      double startStation = list[q].Station(), nextStation = geo_null;
      georoad_SampleOptions options;
      options.departure = departure;
      options.rows = &rows;
      options.surfaceOnly = true;
      options.separated = true;
      options.spacing = 1.5 * tolerance;
      options.previous = &previous;
      options.kinks = kinks;
      if (q + 1 < list.size()) {
        nextStation = list[q + 1].Station();
        const int ni = list[q + 1].TemplateIndex(templates, false);
        if (ni >= 0) T2 = &templates[ni];
        // Between the sections of two working applications the road is the interpolation of
        // the road's own applications around them, not of the working ones (the template of an
        // extra station is the road's at that station only).
        if (nextStation - startStation >= m_tolerance) {
          RoadInterval around;
          if (RoadApplicationsAround(*m_road, s, 0.5 * (startStation + nextStation), m_tolerance, around)) {
            options.from = startStation;
            options.to = nextStation;
            T = around.first;
            T2 = around.second;
            startStation = around.firstStation;
            nextStation = around.secondStation;
          }
        }
      }
      const double before = previous;
      SampleInterval(*T, *T2, startStation, nextStation, ends[s], direction, tolerance, interval, centre, features,
                     options);
      if (!rows.empty() && !last.empty() && rows.front().station == before &&
          !SameRow(rows.front().points, last, 0.25 * tolerance)) {
        // The interval starts where the section before it lies but differs from it: the road
        // steps there (an application less than a tolerance ahead holds from there on). It
        // starts the spacing later instead.
        previous = before;
        options.from = before + options.spacing;
        SampleInterval(*T, *T2, startStation, nextStation, ends[s], direction, tolerance, interval, centre, features,
                       options);
      }
      if (!rows.empty()) last = rows.back().points;
      for (size_t r = 0; r < rows.size(); ++r) {
        georoad_SampledRow &row = rows[r];
        line[s].emplace_back(row.station, row.points.front());
        if (r == 0 && row.station == before && lastAcross) {
          // The interval's first section lies where the last one before it lies and draws the
          // same surface: one section there, with the points of both (its segments again would
          // overlap the first's).
          const std::vector<geo_nee> joined = JoinedRow(across.TakeLast(), row.points);
          across.Add(joined.begin(), joined.end());
          continue;
        }
        lastAcross = row.points.size() > 1;
        if (lastAcross) across.Add(row.points.begin(), row.points.end());
      }
      for (const std::vector<geo_nee> &f : features)
        if (!f.empty()) chains.Add(f.begin(), f.end());
      if (!advance()) {
        addAll();
        return false;
      }
    }
  }
  addAll();
  return true;
}

void CGeoRoadIterator::GenerateTinFixedInterval(CGeoTIN *tin, double interval, int (*callback)(void *, double),
                                                void *user) {
  if (!m_road || !tin) return;
  AutoCriticalSection lock(m_road->GetLock());
  if (!m_road->HasTemplatedStretch()) return;
  // A step that is not positive would never advance.
  if (!(interval > 0) || geo_is_null(interval)) return;
  tin->Reset();
  if (callback) callback(user, 0);
  const double tolerance = 0.001;
  m_extrapolate = false;
  m_excludeSideSlopes = true;
  m_tolerance = tolerance;
  ForceStationReassessment(0);
  const FreshAnswers fresh(m_freshAnswers);

  std::vector<CGeoTemplate> templates = m_road->Templates();
  std::vector<CGeoTemplateApplication> lists[3] = {{}, m_road->LeftApplications(), m_road->RightApplications()};
  // The alignment's breaks as GenerateTin takes them, over the whole road.
  const double everywhere = std::numeric_limits<double>::infinity();
  const std::vector<georoad_Kink> kinks = AlignmentBreaks(-everywhere, everywhere, tolerance, [&](double station) {
    AddDummyTemplateApps(station, 0.0001, templates, lists[geodef_LeftSide], lists[geodef_RightSide]);
  });
  for (auto &list : lists) SortAndMerge(list);
  FindTemplates(templates, lists);
  const size_t count = lists[geodef_LeftSide].size() + lists[geodef_RightSide].size();
  const double step = count ? 70.0 / static_cast<double>(count) : 0.0;
  double percent = 5;
  if (callback) callback(user, percent);
  const double ends[3] = {geo_null, m_road->Max3DStationing(geodef_LeftSide), m_road->Max3DStationing(geodef_RightSide)};
  AddSections(
      *tin, templates, lists, ends, tolerance, interval, 0.0,
      [&] {
        if (callback) callback(user, percent += step);
        return true;
      },
      &kinks);
  if (callback) callback(user, 75);
  geotin_Error error = geotin_ErrorNone;
  tin->Triangulate(0x42, 0, 0, &error);
  if (callback) callback(user, 80);
  TrimTriangles(*tin, false);
  if (callback) callback(user, 100);
}
