#include "roads/CRoadElementIndex.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "foundation/GeoConstants.h"
#include "geometry/CGeoPoint.h"
#include "geometry/GeoFunctions.h"
#include "roads/CGeoRoad.h"

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
// The series tolerance of the points taken along a curve, and the room left for it.
constexpr double kSampleTolerance = 1e-5;
constexpr double kSampleRoom = 1e-4;
// The most points taken along one curve.
constexpr int kMostSamples = 4096;
// Factors below this are bounded one by one rather than in the tree.
constexpr double kTreeFactor = 0.5;
// The first and the last element: the larger of offset and distance along is at least half
// the distance to the element.
constexpr double kEndFactor = 0.5;

bool Finite(const geo_nee &p) { return std::isfinite(p.northing) && std::isfinite(p.easting); }

// The plan rectangle that holds the element; false when it has none (a point that is not
// finite, a length that is not positive).
bool ElementBox(georoad_HorzElement &e, yaqt::CRect &box) {
  const double length = e.Length();
  if (!(length > 0) || !std::isfinite(length)) return false;
  double left = kInfinity, right = -kInfinity, top = -kInfinity, bottom = kInfinity;
  const auto take = [&](const geo_nee &p) {
    left = std::min(left, p.easting);
    right = std::max(right, p.easting);
    bottom = std::min(bottom, p.northing);
    top = std::max(top, p.northing);
    return Finite(p);
  };
  double widen = 0;
  if (e.Type() == georoad_Line) {
    if (!take(e.StartPt().Grid()) || !take(e.EndPt().Grid())) return false;
  } else {
    // Points along the curve, close enough that the curve bows out between two of them by
    // less than a quarter of its radius.
    const double radius = std::min({std::fabs(e.Radius()), std::fabs(e.Radius2()), std::fabs(e.EndRadius())});
    if (!(radius > 0)) return false;
    const double curvature = 1 / radius;
    const int steps = static_cast<int>(std::clamp(std::ceil(4 * length * curvature), 8.0, double{kMostSamples}));
    const double step = length / steps;
    CGeoPoint p;
    for (int k = 0; k <= steps; ++k) {
      e.Point(k == steps ? length : step * k, kSampleTolerance, p);
      if (!p.Ok2DGrid() || !take(p.Grid())) return false;
    }
    widen = std::min(curvature * step * step / 8, step / 2) * 1.02 + kSampleRoom;
  }
  box = yaqt::CRect(left - widen, top + widen, right + widen, bottom - widen);
  return box.IsFinite();
}

// Below this the squares of the two legs of a distance do not overflow.
constexpr double kSquareable = 1e150;

// The distance from a position to a rectangle (0 inside). The square root of the sum of
// squares is within a unit in the last place of hypot's, which costs several times as much;
// hypot only where the squares would overflow.
double Distance(const yaqt::CRect &r, double east, double north) {
  double dx, dy;
  CRoadElementIndex::Outside(r, east, north, dx, dy);
  return dx < kSquareable && dy < kSquareable ? std::sqrt(dx * dx + dy * dy) : std::hypot(dx, dy);
}

// a (d - m), kept a lower bound where d - m is negative (a <= 1).
double Scaled(double factor, double x) { return x >= 0 ? factor * x : x; }

// A clearance need not be exact: a piece of an element is not divided further once what it can
// hold is within this of the least value met (metres, and a fraction of it), or shorter than
// kLeastPiece.
constexpr double kClearanceSlack = 0.25;
constexpr double kClearanceShare = 0.1;
constexpr double kLeastPiece = 0.05;
// The most points at which one element's clearance is worked out: pieces of some 40 m (what a
// clearance of the most needs) over an element of 160 km. Beyond, the pieces left whole keep the
// lower bound of their length (a lower clearance, never a wrong one), so that the work stays
// bounded whatever the element's length (a line of 1e15 m would be halved into some 1e13 pieces).
constexpr int kMostClearancePoints = 4096;
// The most elements a stretch takes on either side of its element.
constexpr int kMostInStretch = 32;

} // namespace

CRoadElementIndex::CRoadElementIndex(const std::vector<georoad_HorzItem> &items, uint32_t generation)
    : m_generation(generation), m_elements(items.size()), m_stretches(items.size()),
      m_clearances(items.size(), std::numeric_limits<double>::quiet_NaN()) {
  const int n = static_cast<int>(items.size());
  m_turns.reserve(items.empty() ? 0 : items.size() - 1);
  for (int k = 0; k + 1 < n; ++k) m_turns.push_back(JunctionTurn(items, k));
  std::vector<double> lengths(items.size());
  for (int i = 0; i < n; ++i) lengths[i] = items[i].element->Length();
  for (int i = 0; i < n; ++i) {
    // Further elements while they begin within kStretch of the element's ends (an element
    // without a finite length ends the stretch).
    int first = std::max(i - 1, 0), last = std::min(i + 1, n - 1);
    for (double along = 0; first > 0 && i - first < kMostInStretch; --first) {
      along += lengths[first];
      if (!(along < kStretch)) break;
    }
    for (double along = 0; last < n - 1 && last - i < kMostInStretch; ++last) {
      along += lengths[last];
      if (!(along < kStretch)) break;
    }
    m_stretches[i] = {first, last};
  }
  bool boxed = false;
  yaqt::CRect region;
  for (int i = 0; i < n; ++i) {
    Element &el = m_elements[i];
    if (!ElementBox(*items[i].element, el.box)) {
      el.factor = 0;
      continue;
    }
    el.boxed = true;
    if (i == 0 || i == n - 1) el.factor = kEndFactor;
    if (!boxed) region = el.box;
    region = yaqt::CRect(std::min(region.left, el.box.left), std::max(region.top, el.box.top),
                         std::max(region.right, el.box.right), std::min(region.bottom, el.box.bottom));
    boxed = true;
  }
  if (boxed) m_tree = std::make_unique<Tree>(region);
  for (int i = 0; i < n; ++i) {
    const Element &el = m_elements[i];
    if (el.factor < kTreeFactor || !m_tree || !m_tree->Insert(new Filed{i, el.box}, el.box)) {
      m_apart.push_back(i);
      continue;
    }
    m_treeFactor = std::min(m_treeFactor, el.factor);
  }
}

CRoadElementIndex::~CRoadElementIndex() = default;

// ---------------------------------------------------------------------------------------------

CRoadElementIndex::Walk::Walk(const CRoadElementIndex &index, const geo_nee &position, double margin)
    : m_index(index), m_east(position.easting), m_north(position.northing), m_margin(margin) {
  m_heap.reserve(32);
  for (int i : index.m_apart) Push(Bound(i), nullptr, i);
  if (index.m_tree && index.m_tree->GetRoot()) Push(-kInfinity, index.m_tree->GetRoot(), -1);
}

double CRoadElementIndex::Walk::Bound(int element) const {
  return m_index.Bound(element, geo_nee{m_north, m_east, 0.0}, m_margin);
}

void CRoadElementIndex::Walk::Push(double bound, const void *node, int element) {
  m_heap.push_back(Entry{bound, node, element});
  std::push_heap(m_heap.begin(), m_heap.end());
}

CRoadElementIndex::Walk::Entry CRoadElementIndex::Walk::Pop() {
  std::pop_heap(m_heap.begin(), m_heap.end());
  const Entry top = m_heap.back();
  m_heap.pop_back();
  return top;
}

void CRoadElementIndex::Walk::OpenNodes() {
  while (!m_heap.empty() && m_heap.front().node) {
    const auto *node = static_cast<const Tree::CNode *>(Pop().node);
    for (const Filed *f : node->Items()) Push(Bound(f->element), nullptr, f->element);
    for (int slot = 0; slot < node->ChildSlots(); ++slot)
      if (const Tree::CNode *child = node->Child(slot))
        Push(Scaled(m_index.m_treeFactor, Distance(child->Rect(), m_east, m_north) - m_margin), child, -1);
  }
}

double CRoadElementIndex::Walk::Remaining() {
  OpenNodes();
  return m_heap.empty() ? kInfinity : m_heap.front().bound;
}

bool CRoadElementIndex::Walk::Next(int &element) {
  OpenNodes();
  if (m_heap.empty()) return false;
  element = Pop().element;
  return true;
}

// ---------------------------------------------------------------------------------------------

void CRoadElementIndex::Stretch(int i, int &first, int &last) const {
  first = m_stretches[i].first;
  last = m_stretches[i].second;
}

double CRoadElementIndex::Bound(int i, const geo_nee &position, double margin) const {
  const Element &el = m_elements[i];
  if (el.factor <= 0) return -kInfinity;
  return Scaled(el.factor, Distance(el.box, position.easting, position.northing) - margin);
}

bool CRoadElementIndex::Within(int i, const geo_nee &position, double distance) const {
  const Element &el = m_elements[static_cast<size_t>(i)];
  if (!el.boxed) return true;
  double dx, dy;
  Outside(el.box, position.easting, position.northing, dx, dy);
  return dx <= distance && dy <= distance && dx * dx + dy * dy <= distance * distance;
}

double CRoadElementIndex::JunctionTurn(const std::vector<georoad_HorzItem> &items, int k) {
  const double from = items[k].element->EndAzimuth(), to = items[k + 1].element->StartAzimuth();
  if (geo_is_null(from) || geo_is_null(to)) return 0;
  const double t = geo_normalised_bearing(to - from);
  return t > geo_pi ? t - 2 * geo_pi : t;
}

double CRoadElementIndex::Clearance(int i, const std::vector<georoad_HorzItem> &items) {
  double &clearance = m_clearances[i];
  if (!std::isnan(clearance)) return clearance;
  const int first = m_stretches[i].first, last = m_stretches[i].second;
  georoad_HorzElement &e = *items[i].element;
  const double length = e.Length();
  clearance = -kInfinity;
  if (!(length >= 0) || !std::isfinite(length)) return clearance;

  // The least bound outside the stretch at the point of station s (margin 0), at most
  // kMostClearance.
  const auto at = [&](double s) {
    CGeoPoint p;
    e.Point(s, kSampleTolerance, p);
    if (!p.Ok2DGrid() || !Finite(p.Grid())) return -kInfinity;
    Walk walk(*this, p.Grid(), 0.0);
    for (;;) {
      const double least = walk.Remaining();
      int j;
      if (least >= kMostClearance || !walk.Next(j)) return kMostClearance;
      if (j < first || j > last) return least;
    }
  };
  // The bound moves by at most the distance moved, and no further than along the element: over
  // a piece of length l with the values fa and fb at its ends it is at least (fa + fb - l) / 2.
  // Pieces are halved until that is close to the least value met, or they are short, the longest
  // first: where kMostClearancePoints runs out, the pieces left are all of about one length.
  struct Piece {
    double a, b, fa, fb;
  };
  std::vector<Piece> pieces{{0.0, length, at(0.0), at(length)}};
  double least = std::min(pieces[0].fa, pieces[0].fb);
  double result = kMostClearance;
  int points = 2;
  for (size_t next = 0; next < pieces.size(); ++next) {
    const Piece c = pieces[next];
    const double lower = (c.fa + c.fb - (c.b - c.a)) / 2;
    const double enough = std::min(kMostClearance, least - kClearanceSlack - kClearanceShare * std::fabs(least));
    if (!(lower < enough) || c.b - c.a <= kLeastPiece || points >= kMostClearancePoints) {
      result = std::min(result, lower);
      continue;
    }
    ++points;
    const double m = (c.a + c.b) / 2, fm = at(m);
    least = std::min(least, fm);
    pieces.push_back({c.a, m, c.fa, fm});
    pieces.push_back({m, c.b, fm, c.fb});
  }
  return clearance = result;
}
