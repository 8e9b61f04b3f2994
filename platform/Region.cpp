/*
 * Builds, combines and queries pixel regions by sweeping over edge coordinates. CreateFromRects
 * and CombineRgn collect the y edges of their inputs, sort them without repeats, and work out the
 * spans of each strip between two neighbouring edges; CombineSpans does the same along x. The
 * strips go from the top down through AppendBand, which drops those without spans and merges equal
 * neighbours. PtInRegion bisects over the resulting order and EqualRgn compares band by band, so
 * code that changes m_bands must keep that form.
 */
#include "platform/Region.h"

#include <algorithm>
#include <limits>

namespace {

using Span = std::pair<int32_t, int32_t>;
using Spans = std::vector<Span>;

// Decides for one piece of the plane whether it stays, given whether a and b cover it. CombineRgn
// handles RGN_COPY before any strip gets here.
bool Apply(int mode, bool a, bool b) {
  switch (mode) {
  case RGN_AND: return a && b;
  case RGN_OR: return a || b;
  case RGN_XOR: return a != b;
  case RGN_DIFF: return a && !b;
  default: return a;
  }
}

// Sorts spans and joins the ones that overlap or touch.
Spans Normalise(Spans spans) {
  std::sort(spans.begin(), spans.end());
  Spans out;
  for (const Span &s : spans) {
    if (s.first >= s.second) continue;
    // With <= touching spans join too: {0,5} and {5,9} become {0,9}. The maximum matters for a
    // span lying inside the previous one: {0,10} followed by {2,4} must keep 10.
    if (!out.empty() && s.first <= out.back().second)
      out.back().second = std::max(out.back().second, s.second);
    else
      out.push_back(s);
  }
  return out;
}

// Whether x lies in a span, walking `i` forward over sorted spans (x only grows).
bool Inside(const Spans &spans, size_t &i, int32_t x) {
  while (i < spans.size() && spans[i].second <= x) ++i;
  // Span i is now the first that ends right of x, so its left edge alone decides. The right edge
  // is exclusive.
  return i < spans.size() && spans[i].first <= x;
}

// Cuts the x axis at each edge of a and b and tests each piece. For a = {0,10} and b = {5,15} the
// cuts are 0, 5, 10, 15: RGN_XOR keeps [0,5) and [10,15), while RGN_OR keeps all three pieces,
// joined to {0,15}.
Spans CombineSpans(const Spans &a, const Spans &b, int mode) {
  std::vector<int32_t> xs;
  xs.reserve(2 * (a.size() + b.size()));
  for (const Span &s : a) { xs.push_back(s.first); xs.push_back(s.second); }
  for (const Span &s : b) { xs.push_back(s.first); xs.push_back(s.second); }
  std::sort(xs.begin(), xs.end());
  xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
  Spans out;
  size_t ia = 0, ib = 0;
  for (size_t k = 0; k + 1 < xs.size(); ++k) {
    const int32_t x0 = xs[k], x1 = xs[k + 1];
    // No edge lies between x0 and x1, so what holds at x0 holds for the whole piece.
    const bool inA = Inside(a, ia, x0), inB = Inside(b, ib, x0);
    if (!Apply(mode, inA, inB)) continue;
    if (!out.empty() && out.back().second == x0)
      out.back().second = x1;
    else
      out.emplace_back(x0, x1);
  }
  return out;
}

} // namespace

// Bands must arrive from the top down, with sorted and separate spans, since only the last band is
// looked at for a merge.
void CRgn::AppendBand(std::vector<Band> &bands, int32_t top, int32_t bottom, Spans &&spans) {
  if (spans.empty() || top >= bottom) return;
  // Equal spans are not enough for a merge: with a gap between the two bands, the rows in it would
  // be filled.
  if (!bands.empty() && bands.back().bottom == top && bands.back().spans == spans) {
    bands.back().bottom = bottom;
    return;
  }
  bands.push_back(Band{top, bottom, std::move(spans)});
}

BOOL CRgn::CreateRectRgn(int left, int top, int right, int bottom) {
  m_bands.clear();
  m_created = true;
  // A rectangle given with its corners swapped is the same rectangle.
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  AppendBand(m_bands, top, bottom, Spans{{left, right}});
  return TRUE;
}

BOOL CRgn::CreateFromRects(const RECT *rects, size_t count) {
  // A null list is accepted with a count of 0 and gives a created region without pixels.
  if (!rects && count) return FALSE;
  std::vector<RECT> list;
  list.reserve(count);
  std::vector<int32_t> ys;
  for (size_t i = 0; i < count; ++i) {
    const RECT &r = rects[i];
    // A rectangle with swapped corners counts as empty here, whereas CreateRectRgn swaps them
    // back.
    if (r.left >= r.right || r.top >= r.bottom) continue;
    list.push_back(r);
    ys.push_back(r.top);
    ys.push_back(r.bottom);
  }
  // Ordered by top, so that the sweep takes rectangles in from the front and never looks back.
  std::sort(list.begin(), list.end(), [](const RECT &a, const RECT &b) { return a.top < b.top; });
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());

  std::vector<Band> bands;
  std::vector<RECT> active;
  size_t next = 0;
  for (size_t k = 0; k + 1 < ys.size(); ++k) {
    const int32_t y0 = ys[k], y1 = ys[k + 1];
    while (next < list.size() && list[next].top <= y0) active.push_back(list[next++]);
    // Each top and bottom is in ys, so a rectangle left in the list covers the strip from y0 to y1
    // in full. A strip with none left yields no spans and becomes a gap.
    active.erase(std::remove_if(active.begin(), active.end(), [y0](const RECT &r) { return r.bottom <= y0; }), active.end());
    Spans spans;
    spans.reserve(active.size());
    for (const RECT &r : active) spans.emplace_back(r.left, r.right);
    AppendBand(bands, y0, y1, Normalise(std::move(spans)));
  }
  m_bands = std::move(bands);
  m_created = true;
  return TRUE;
}

int CRgn::CombineRgn(const CRgn *a, const CRgn *b, int mode) {
  if (mode < RGN_AND || mode > RGN_COPY || !a || !a->m_created) return RGN_ERROR;
  if (mode == RGN_COPY) {
    if (a != this) m_bands = a->m_bands;
    m_created = true;
    return Kind();
  }
  if (!b || !b->m_created) return RGN_ERROR;
  std::vector<int32_t> ys;
  for (const Band &band : a->m_bands) { ys.push_back(band.top); ys.push_back(band.bottom); }
  for (const Band &band : b->m_bands) { ys.push_back(band.top); ys.push_back(band.bottom); }
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());

  static const Spans kNone;
  std::vector<Band> out;
  size_t ia = 0, ib = 0;
  for (size_t k = 0; k + 1 < ys.size(); ++k) {
    const int32_t y0 = ys[k], y1 = ys[k + 1];
    while (ia < a->m_bands.size() && a->m_bands[ia].bottom <= y0) ++ia;
    while (ib < b->m_bands.size() && b->m_bands[ib].bottom <= y0) ++ib;
    // The band at ia is the first to end below y0, but it may also start below it; the strip then
    // lies in a gap of a and counts as having no spans.
    const Spans &sa = ia < a->m_bands.size() && a->m_bands[ia].top <= y0 ? a->m_bands[ia].spans : kNone;
    const Spans &sb = ib < b->m_bands.size() && b->m_bands[ib].top <= y0 ? b->m_bands[ib].spans : kNone;
    AppendBand(out, y0, y1, CombineSpans(sa, sb, mode));
  }
  m_bands = std::move(out); // a or b may be this region: they are not read any more
  m_created = true;
  return Kind();
}

int CRgn::OffsetRgn(int dx, int dy) {
  if (!m_created) return RGN_ERROR;
  // The sums are made in 64 bits, as a 32-bit sum could overflow before it is tested.
  auto fits = [](int64_t v) { return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max(); };
  // Spans are sorted, so the first left and the last right edge bound the others. Everything is
  // tested before anything moves, or a failure would leave the region half shifted.
  for (const Band &band : m_bands) {
    if (!fits(int64_t{band.top} + dy) || !fits(int64_t{band.bottom} + dy) || !fits(int64_t{band.spans.front().first} + dx) ||
        !fits(int64_t{band.spans.back().second} + dx))
      return RGN_ERROR;
  }
  for (Band &band : m_bands) {
    band.top += dy;
    band.bottom += dy;
    for (Span &s : band.spans) { s.first += dx; s.second += dx; }
  }
  return Kind();
}

// The object itself stays usable and can be created again; a second call in a row returns FALSE.
BOOL CRgn::DeleteObject() {
  if (!m_created) return FALSE;
  m_bands.clear();
  m_created = false;
  return TRUE;
}

BOOL CRgn::PtInRegion(int x, int y) const {
  // Finds the first band that ends below y. With bands [0,10) and [20,30), y = 10 finds the
  // second, whose top of 20 shows that y is in the gap.
  auto band = std::upper_bound(m_bands.begin(), m_bands.end(), y, [](int32_t v, const Band &b) { return v < b.bottom; });
  if (band == m_bands.end() || band->top > y) return FALSE;
  auto span = std::upper_bound(band->spans.begin(), band->spans.end(), x, [](int32_t v, const Span &s) { return v < s.second; });
  return span != band->spans.end() && span->first <= x;
}

BOOL CRgn::EqualRgn(const CRgn *other) const {
  // Two regions that were not created are not equal, but two created ones without pixels are.
  if (!other || !m_created || !other->m_created) return FALSE;
  if (m_bands.size() != other->m_bands.size()) return FALSE;
  for (size_t i = 0; i < m_bands.size(); ++i) {
    const Band &a = m_bands[i], &b = other->m_bands[i];
    if (a.top != b.top || a.bottom != b.bottom || a.spans != b.spans) return FALSE;
  }
  return TRUE;
}

int CRgn::Kind() const {
  if (!m_created) return RGN_ERROR;
  if (m_bands.empty()) return NULLREGION;
  return m_bands.size() == 1 && m_bands.front().spans.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

int CRgn::GetRgnBox(LPRECT box) const {
  // On an error the box keeps its contents; a created region without bands sets it to zeros and
  // returns NULLREGION.
  if (!m_created || !box) return RGN_ERROR;
  *box = RECT{0, 0, 0, 0};
  if (!m_bands.empty()) {
    // Top and bottom come from the first and last band, but any band may reach furthest left or
    // right, so all are scanned.
    int32_t left = m_bands.front().spans.front().first, right = m_bands.front().spans.back().second;
    for (const Band &band : m_bands) {
      left = std::min(left, band.spans.front().first);
      right = std::max(right, band.spans.back().second);
    }
    *box = RECT{left, m_bands.front().top, right, m_bands.back().bottom};
  }
  return Kind();
}

std::vector<CRect> CRgn::GetRects() const {
  std::vector<CRect> rects;
  for (const Band &band : m_bands)
    for (const Span &s : band.spans) rects.emplace_back(s.first, band.top, s.second, band.bottom);
  return rects;
}
