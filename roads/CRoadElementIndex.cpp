#include "roads/CRoadElementIndex.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "foundation/GeoConstants.h"
#include "geometry/CGeoPoint.h"
#include "roads/CGeoRoad.h"

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
// The series tolerance of the points taken along a curve, and the room left for it.
constexpr double kSampleTolerance = 1e-5;
constexpr double kSampleRoom = 1e-4;
// The most points taken along one curve.
constexpr int kMostSamples = 4096;
// Factors below this are bounded one by one rather than in the tree; bends whose cosine is
// below kLeastCosine give no bound.
constexpr double kTreeFactor = 0.5;
constexpr double kLeastCosine = 0.2;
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

// The distance from a position to a rectangle (0 inside).
double Distance(const yaqt::CRect &r, double east, double north) {
  const double dx = std::max({r.left - east, 0.0, east - r.right});
  const double dy = std::max({r.bottom - north, 0.0, north - r.top});
  return std::hypot(dx, dy);
}

// a (d - m), kept a lower bound where d - m is negative (a <= 1).
double Scaled(double factor, double x) { return x >= 0 ? factor * x : x; }

} // namespace

CRoadElementIndex::CRoadElementIndex(const std::vector<georoad_HorzItem> &items, uint32_t generation)
    : m_generation(generation), m_elements(items.size()) {
  const int n = static_cast<int>(items.size());
  bool boxed = false;
  yaqt::CRect region;
  for (int i = 0; i < n; ++i) {
    Element &el = m_elements[i];
    if (!ElementBox(*items[i].element, el.box)) {
      el.factor = 0;
      continue;
    }
    if (i == 0 || i == n - 1) el.factor = kEndFactor;
    // The wedge outside the bend to a following line.
    if (items[i].type == georoad_Line && i + 1 < n && items[i + 1].type == georoad_Line) {
      georoad_HorzElement &a = *items[i].element, &b = *items[i + 1].element;
      const geo_nee &end = a.EndPt().Grid(), &next = b.StartPt().Grid();
      const double cosine = std::cos(b.StartAzimuth() - a.EndAzimuth());
      const double gap = std::hypot(next.northing - end.northing, next.easting - end.easting);
      if (!(cosine >= kLeastCosine) || !std::isfinite(gap)) {
        el.factor = 0;
      } else {
        el.factor = std::min(el.factor, cosine);
        el.metres = gap * (1 + cosine) / (cosine * cosine);
      }
    }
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
    m_treeMetres = std::max(m_treeMetres, el.metres);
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
  const Element &el = m_index.m_elements[element];
  if (el.factor <= 0) return -kInfinity;
  return Scaled(el.factor, Distance(el.box, m_east, m_north) - el.metres - m_margin);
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
        Push(Scaled(m_index.m_treeFactor, Distance(child->Rect(), m_east, m_north) - m_index.m_treeMetres - m_margin),
             child, -1);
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
