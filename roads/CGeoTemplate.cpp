#include "roads/CGeoTemplate.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "foundation/GeoConstants.h"
#include "geometry/CGeoLine.h"
#include "geometry/CGeoPoint.h"
#include "platform/Gdi.h"
#include "platform/TextCodec.h"

namespace {

constexpr uint16_t kFlags = 3;
// Below this (metres) a horizontal or vertical distance counts as none.
constexpr double kSmallDistance = 0.0005;

bool SameNameNoCase(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() && (a == b || platform::WideCompareNoCase(a, b) == 0);
}

// The feature names of two records are one, ignoring case (at once where the fields are the
// same unit for unit, as the names of sections coded alike are).
bool SameRecordName(const rwxdef_TemplateElement &a, const rwxdef_TemplateElement &b) {
  return std::equal(std::begin(a.name), std::end(a.name), std::begin(b.name)) || SameNameNoCase(a.Name(), b.Name());
}

// The room that pairing two templates and planning their blend take, kept by each thread from
// one plan to the next (an interpolation is planned for every section a corridor's road is
// checked at).
struct PlanRoom {
  std::vector<int> partner;
  std::vector<std::pair<int, size_t>> next;
  // The outlines of this and of the other template (Outline's vectors).
  struct Outline {
    std::vector<double> h, v, s, at;
    std::vector<bool> gap;
  } outline[2];
  std::vector<std::pair<size_t, size_t>> bounds;
  std::vector<bool> theirsPaired;
  std::vector<std::pair<size_t, double>> own, other;
  std::vector<CGeoTemplateBlendPlan::Step> steps;
};
PlanRoom &Room() {
  thread_local PlanRoom room;
  return room;
}

// The kind of element an element may be paired with by order: the elements that carry the
// outline on (slope and width, distances, steps) pair with one another, any other type (side
// slope, curb, named point, ...) only with its own type.
int PairingKind(const CGeoTemplateElement &e) {
  switch (e.Type()) {
  case geotemp_SlopeAndWidth:
  case geotemp_HorzVert:
  case geotemp_Step: return -1;
  default: return e.Type();
  }
}

bool OnOutline(const CGeoTemplateElement &e) { return PairingKind(e) == -1; }

// The road has no surface over a step's width (a gap), and has one over a slope's or a
// distance's; an element without width (a vertical face) is neither.
bool Gap(const CGeoTemplateElement &e) { return e.Type() == geotemp_Step; }
bool NoWidth(const CGeoTemplateElement &e) { return e.m_startH == e.m_endH; }

// Whether two elements of the outline can be one element of an interpolation without the
// surface changing its way (a gap becoming surface or the other way round) at either end: both
// surface, both gaps, or one a face without width, which widens into the other's way.
bool SameWay(const CGeoTemplateElement &a, const CGeoTemplateElement &b) {
  return Gap(a) == Gap(b) || NoWidth(a) || NoWidth(b);
}

bool Pairable(const CGeoTemplateElement &a, const CGeoTemplateElement &b) {
  return PairingKind(a) == PairingKind(b) && (!OnOutline(a) || SameWay(a, b));
}

// The element of `theirs` that each element of `mine` is interpolated with (-1: none), for
// templates given outward from the centre line:
// 1. By name, as roads have always been interpolated: each named element takes the first
//    element of `theirs` with the same name (ignoring case) that it pairs with (of a kind it
//    pairs with, as step 2 pairs kinds, and of the surface's way) after the last one so taken.
//    A name alone does not pair a curb with a slope: their values mean different things (a
//    position against an angle and a width); nor a step that leaves a gap with a slope or a
//    distance that carries the surface: the interpolation would have the one's way at both ends.
// 2. By order, for what the names leave: the name pairs split both templates into stretches
//    (before the first pair, between two consecutive pairs, after the last), and within each
//    stretch the elements of both are paired in their order outward from the centre line, each
//    with the next one of its kind. Where two elements of the outline meet that differ in the
//    surface's way, the step gives way: it is left over, and the next element of the other
//    template is tried. Pairing within the stretches keeps every pair in the order of both
//    templates, so that the interpolated outline never folds back across a named point;
//    sections that code a point at one station and not at the next (an index for a name) thus
//    still meet point for point, and unnamed elements pair as they come.
// 3. What then has no partner (more elements of a kind on one side of a stretch, a step that
//    gave way) gets a place on the other outline instead (BlendPlan).
void Partners(const CGeoTemplate::ElementList &mine, const CGeoTemplate::ElementList &theirs,
              PlanRoom &room) {
  std::vector<int> &partner = room.partner;
  partner.assign(mine.size(), -1);
  size_t cursor = 0;
  for (size_t i = 0; i < mine.size() && cursor < theirs.size(); ++i) {
    if (mine[i].m_record.name[0] == 0) continue; // no name
    for (size_t k = cursor; k < theirs.size(); ++k)
      if (Pairable(mine[i], theirs[k]) && SameRecordName(theirs[k].m_record, mine[i].m_record)) {
        partner[i] = static_cast<int>(k);
        cursor = k + 1;
        break;
      }
  }
  // The stretch [i0, i1) of mine faces [k0, k1) of theirs.
  size_t i0 = 0, k0 = 0;
  for (size_t i1 = 0; i1 <= mine.size(); ++i1) {
    if (i1 < mine.size() && partner[i1] < 0) continue;
    const size_t k1 = i1 < mine.size() ? static_cast<size_t>(partner[i1]) : theirs.size();
    // Per kind, the next element of theirs not yet taken.
    std::vector<std::pair<int, size_t>> &next = room.next;
    next.clear();
    for (size_t i = i0; i < i1; ++i) {
      const int kind = PairingKind(mine[i]);
      auto at = std::find_if(next.begin(), next.end(), [kind](const auto &n) { return n.first == kind; });
      if (at == next.end()) at = next.insert(next.end(), {kind, k0});
      size_t k = at->second;
      const auto nextOfKind = [&] {
        while (k < k1 && PairingKind(theirs[k]) != kind) ++k;
      };
      nextOfKind();
      // Of two that differ in the surface's way, the step gives way.
      while (k < k1 && !SameWay(mine[i], theirs[k]) && Gap(theirs[k])) {
        ++k;
        nextOfKind();
      }
      if (k < k1 && Pairable(mine[i], theirs[k])) partner[i] = static_cast<int>(k++);
      at->second = k;
    }
    i0 = i1 + 1;
    k0 = k1 + 1;
  }
}

// Whether the templates pair element for element in their order, as sections coded alike do: as
// many elements, each pairable with its counterpart (Pairable) and of its feature name (unit for
// unit). Partners then gives each element its counterpart (every name finds it first, and the
// unnamed ones meet it in their stretches, where no step gives way), and the blend is that
// pairing alone.
bool PairOneToOne(const CGeoTemplate::ElementList &mine, const CGeoTemplate::ElementList &theirs) {
  if (mine.size() != theirs.size()) return false;
  for (size_t i = 0; i < mine.size(); ++i)
    if (!Pairable(mine[i], theirs[i]) || !std::equal(std::begin(mine[i].m_record.name),
                                                     std::end(mine[i].m_record.name), std::begin(theirs[i].m_record.name)))
      return false;
  return true;
}

// A new record of a type with the typed values (zero values for null data and unknown types).
rwxdef_TemplateElement TypedRecord(geotemp_ElementType type, const void *data) {
  rwxdef_TemplateElement r;
  r.type = static_cast<uint16_t>(type);
  r.flags = kFlags;
  if (!data) return r;
  switch (type) {
  case geotemp_SlopeAndWidth:
  case geotemp_HorzVert:
  case geotemp_Step: {
    const auto *d = static_cast<const geotemp_TwoValues *>(data);
    r.value1 = d->value1;
    r.value2 = d->value2;
    break;
  }
  case geotemp_SideSlope:
  case geotemp_Curb: {
    const auto *d = static_cast<const geotemp_ThreeValues *>(data);
    r.value1 = d->value1;
    r.value2 = d->value2;
    r.value3 = d->value3;
    break;
  }
  case geotemp_NamedPoint: {
    const auto *d = static_cast<const geotemp_NamedPointData *>(data);
    r.value1 = d->h;
    r.value2 = d->v;
    break;
  }
  default: break;
  }
  return r;
}

// The typed values of a record into the caller's data (nothing for a feature name).
void TypedValues(const rwxdef_TemplateElement &r, void *data) {
  if (!data) return;
  switch (r.type) {
  case geotemp_SlopeAndWidth:
  case geotemp_HorzVert:
  case geotemp_Step: {
    auto *d = static_cast<geotemp_TwoValues *>(data);
    d->value1 = r.value1;
    d->value2 = r.value2;
    break;
  }
  case geotemp_SideSlope:
  case geotemp_Curb: {
    auto *d = static_cast<geotemp_ThreeValues *>(data);
    d->value1 = r.value1;
    d->value2 = r.value2;
    d->value3 = r.value3;
    break;
  }
  case geotemp_NamedPoint: {
    auto *d = static_cast<geotemp_NamedPointData *>(data);
    d->h = r.value1;
    d->v = r.value2;
    break;
  }
  default: break;
  }
}

double Lerp(double x, double y, double ratio) { return x + ratio * (y - x); }

bool Absolute(const CGeoTemplateElement &e) { return e.Type() == geotemp_Curb || e.Type() == geotemp_NamedPoint; }

// A template's outline in the (h, v) plane: the polyline from the centre-line point through the
// ends of its slope-and-width, distance and step elements, and how far along it (its length in
// the plane, so that vertical faces count) each element lies. Side slopes, feature names and
// other elements without an extent lie where the outline has got to; a curb or a named point
// is placed absolutely and lies off it.
class Outline {
public:
  // Kept in `room`'s vectors.
  Outline(const CGeoTemplate::ElementList &elements, PlanRoom::Outline &room)
      : m_h(room.h), m_v(room.v), m_s(room.s), m_gap(room.gap), m_at(room.at) {
    m_h.clear();
    m_v.clear();
    m_s.clear();
    m_gap.clear();
    m_at.assign(elements.size(), 0.0);
    m_h.push_back(0);
    m_v.push_back(0);
    m_s.push_back(0);
    for (size_t i = 0; i < elements.size(); ++i) {
      const CGeoTemplateElement &e = elements[i];
      switch (e.Type()) {
      case geotemp_SlopeAndWidth:
      case geotemp_HorzVert:
      case geotemp_Step:
        m_s.push_back(m_s.back() + std::hypot(e.m_endH - m_h.back(), e.m_endV - m_v.back()));
        m_h.push_back(e.m_endH);
        m_v.push_back(e.m_endV);
        m_gap.push_back(Gap(e));
        break;
      default: break;
      }
      m_at[i] = m_s.back();
    }
  }

  double Length() const { return m_s.back(); }
  // How far along the outline element i lies; for an absolute point, the nearest place of the
  // outline between `from` and `to`.
  double At(const CGeoTemplate::ElementList &elements, size_t i, double from, double to) const {
    const CGeoTemplateElement &e = elements[i];
    if (!Absolute(e)) return m_at[i];
    double best = from, bestDistance = std::numeric_limits<double>::infinity();
    for (size_t j = 0; j + 1 < m_s.size(); ++j) {
      const double s0 = std::max(m_s[j], from), s1 = std::min(m_s[j + 1], to);
      if (s1 < s0) continue;
      // The segment's part within the range, and the point of it nearest to the element's.
      double h0, v0, h1, v1;
      Point(s0, j, h0, v0);
      Point(s1, j, h1, v1);
      const double dh = h1 - h0, dv = v1 - v0, d2 = dh * dh + dv * dv;
      const double u = d2 > 0 ? std::clamp(((e.m_endH - h0) * dh + (e.m_endV - v0) * dv) / d2, 0.0, 1.0) : 0.0;
      const double distance = std::hypot(h0 + u * dh - e.m_endH, v0 + u * dv - e.m_endV);
      if (distance < bestDistance) {
        bestDistance = distance;
        best = s0 + u * (s1 - s0);
      }
    }
    return best;
  }
  // The point `s` along the outline (clamped to its ends).
  void Point(double s, double &h, double &v) const {
    size_t j = 0;
    while (j + 2 < m_s.size() && m_s[j + 1] < s) ++j;
    Point(s, j, h, v);
  }
  // Whether the outline `s` along it is a step's (a gap in the surface).
  bool GapAt(double s) const {
    size_t j = 0;
    while (j + 2 < m_s.size() && m_s[j + 1] < s) ++j;
    return j < m_gap.size() && m_gap[j];
  }

private:
  // The point `s` along segment j (clamped to the segment).
  void Point(double s, size_t j, double &h, double &v) const {
    if (j + 1 >= m_s.size()) {
      h = m_h[j];
      v = m_v[j];
      return;
    }
    const double length = m_s[j + 1] - m_s[j];
    const double u = length > 0 ? std::clamp((s - m_s[j]) / length, 0.0, 1.0) : 1.0;
    h = m_h[j] + u * (m_h[j + 1] - m_h[j]);
    v = m_v[j] + u * (m_v[j + 1] - m_v[j]);
  }

  std::vector<double> &m_h, &m_v, &m_s; // the vertices and how far along each lies
  std::vector<bool> &m_gap;             // per segment: a step's
  std::vector<double> &m_at;            // per element
};

using BlendStep = CGeoTemplateBlendPlan::Step;

// The elements of an interpolation in outline order, for elements paired as Partners pairs
// them. An element without a partner (of either template) gets a place on the other outline, as
// a corridor grows a ditch out of the neighbouring section's outline:
// - The pairs that bound it are the nearest pairs before and after it that both lie on their
//   outlines (not curbs or named points), taken in the order of both templates; before the
//   first such pair the centre-line point of both bounds it, after the last the outlines' ends.
// - Its fraction is how far along its own outline it lies from the lower bound towards the
//   upper (0 when the two coincide); a curb or named point lies where the outline between the
//   bounds comes nearest to it. Its place on the other outline is the point at the same
//   fraction between the bounds' counterparts.
// - An element of the outline takes, at its far end, the stretch of the other outline from the
//   place of the element before it to its own place, with its own way (a step's gap, or
//   surface). Where the other outline there has the other way, its place is that of the
//   element before it instead: it has no length there, and opens or closes its gap, or its
//   surface, between the two sections.
// Every element of this template appears in its own order, and the other's unpaired elements
// join it within the stretch between the same bounds, ordered by fraction (this template's
// first where they tie), so that at either end the outline runs along that end's template in
// its order, also where it folds back. A side slope that ends its template stays after
// everything else, so that it still ends the result.
void BlendPlan(const CGeoTemplate::ElementList &mine, const CGeoTemplate::ElementList &theirs,
               PlanRoom &room, std::vector<BlendStep> &plan) {
  const std::vector<int> &partner = room.partner;
  plan.clear();
  plan.reserve(mine.size() + theirs.size());
  // Where every element of both has a partner (the common case: sections that code their
  // points alike), the plan is this template's elements with their partners, and no outline
  // is needed.
  const size_t paired = static_cast<size_t>(std::count_if(partner.begin(), partner.end(), [](int k) { return k >= 0; }));
  if (paired == mine.size() && paired == theirs.size()) {
    for (size_t i = 0; i < mine.size(); ++i) plan.push_back({static_cast<int>(i), partner[i]});
    return;
  }
  const Outline mineOutline(mine, room.outline[0]), theirOutline(theirs, room.outline[1]);
  // The bounding pairs, each after the one before it in both templates.
  std::vector<std::pair<size_t, size_t>> &bounds = room.bounds;
  bounds.clear();
  std::vector<bool> &theirsPaired = room.theirsPaired;
  theirsPaired.assign(theirs.size(), false);
  for (size_t i = 0; i < mine.size(); ++i) {
    if (partner[i] < 0) continue;
    const size_t k = static_cast<size_t>(partner[i]);
    theirsPaired[k] = true;
    if (Absolute(mine[i]) || Absolute(theirs[k])) continue;
    if (!bounds.empty() && k <= bounds.back().second) continue;
    bounds.emplace_back(i, k);
  }
  // Where along each outline the stretch between bounds j - 1 and j begins and ends.
  auto range = [&](size_t j, bool own, double &from, double &to) {
    const Outline &o = own ? mineOutline : theirOutline;
    const CGeoTemplate::ElementList &elements = own ? mine : theirs;
    from = j == 0 ? 0.0 : o.At(elements, own ? bounds[j - 1].first : bounds[j - 1].second, 0, 0);
    to = j == bounds.size() ? o.Length() : o.At(elements, own ? bounds[j].first : bounds[j].second, 0, 0);
  };
  auto fraction = [&](size_t j, bool own, size_t index) {
    const CGeoTemplate::ElementList &elements = own ? mine : theirs;
    if (elements[index].Type() == geotemp_SideSlope && index + 1 == elements.size()) return 2.0;
    double from, to;
    range(j, own, from, to);
    const double at = (own ? mineOutline : theirOutline).At(elements, index, from, to);
    return to > from ? std::clamp((at - from) / (to - from), 0.0, 1.0) : 0.0;
  };
  // How far along the outline of one template the place at a fraction of stretch j lies.
  auto along = [&](size_t j, bool own, double f) {
    double from, to;
    range(j, own, from, to);
    return from + std::min(f, 1.0) * (to - from);
  };

  size_t i = 0, k = 0;
  for (size_t j = 0; j <= bounds.size(); ++j) {
    const size_t iEnd = j < bounds.size() ? bounds[j].first : mine.size();
    const size_t kEnd = j < bounds.size() ? bounds[j].second : theirs.size();
    // The elements of the stretch, each with its fraction.
    std::vector<std::pair<size_t, double>> &own = room.own, &other = room.other;
    own.clear();
    other.clear();
    for (; i < iEnd; ++i) own.push_back({i, fraction(j, true, i)});
    for (; k < kEnd; ++k)
      if (!theirsPaired[k]) other.push_back({k, fraction(j, false, k)});
    // The two lists merged by fraction, so that the outline runs on along both; a curb or
    // named point lies off the outline and neither waits for nor holds back the others (each
    // list keeps its own order).
    auto absolute = [&](const std::vector<std::pair<size_t, double>> &list, size_t n, bool isOwn) {
      return n < list.size() && Absolute(isOwn ? mine[list[n].first] : theirs[list[n].first]);
    };
    // How far along its outline each end has got (this template's at ratio 0, the other's at
    // ratio 1), and an unpaired element's place at its far end: there, or farther where the
    // outline between has the element's way.
    double reachedMine = along(j, true, 0), reachedTheirs = along(j, false, 0);
    auto reach = [](const Outline &o, double &reached, bool gap, double s, BlendStep &step) {
      if (s > reached && o.GapAt(0.5 * (reached + s)) != gap) s = reached;
      o.Point(s, step.h, step.v);
      reached = s;
    };
    size_t a = 0, b = 0;
    while (a < own.size() || b < other.size()) {
      BlendStep step;
      const bool otherFirst = b < other.size() && (a == own.size() || absolute(other, b, false) ||
                                                   (!absolute(own, a, true) && other[b].second < own[a].second));
      if (otherFirst) {
        const size_t n = other[b].first;
        step.theirs = static_cast<int>(n);
        const double s = along(j, true, other[b].second);
        if (OnOutline(theirs[n])) {
          reach(mineOutline, reachedMine, Gap(theirs[n]), s, step);
          reachedTheirs = theirOutline.At(theirs, n, 0, 0);
        } else {
          mineOutline.Point(s, step.h, step.v);
        }
        ++b;
      } else {
        const size_t n = own[a].first;
        step.mine = static_cast<int>(n);
        step.theirs = partner[n];
        if (step.theirs < 0) {
          const double s = along(j, false, own[a].second);
          if (OnOutline(mine[n]))
            reach(theirOutline, reachedTheirs, Gap(mine[n]), s, step);
          else
            theirOutline.Point(s, step.h, step.v);
        }
        if (OnOutline(mine[n])) reachedMine = mineOutline.At(mine, n, 0, 0);
        ++a;
      }
      plan.push_back(step);
    }
    if (j < bounds.size()) {
      BlendStep step;
      step.mine = static_cast<int>(bounds[j].first);
      step.theirs = static_cast<int>(bounds[j].second);
      plan.push_back(step);
      i = bounds[j].first + 1;
      k = bounds[j].second + 1;
    }
  }
}

// The plan of the blend of two templates that have elements, into `plan`.
void MakePlan(const CGeoTemplate::ElementList &mine, const CGeoTemplate::ElementList &theirs, PlanRoom &room,
              std::vector<CGeoTemplateBlendPlan::Step> &plan) {
  if (PairOneToOne(mine, theirs)) {
    plan.resize(mine.size());
    for (size_t i = 0; i < mine.size(); ++i) plan[i] = {static_cast<int>(i), static_cast<int>(i)};
    return;
  }
  Partners(mine, theirs, room);
  BlendPlan(mine, theirs, room, plan);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The record

std::u16string_view rwxdef_TemplateElement::Name() const {
  size_t n = 0;
  while (n < kNameUnits && name[n]) ++n;
  return std::u16string_view(name, n);
}

void rwxdef_TemplateElement::SetName(std::u16string_view text) {
  std::fill(std::begin(name), std::end(name), u'\0');
  platform::WideCopyTruncate(name, kNameUnits, text);
}

void rwxdef_TemplateElement::Encode(platform::ByteWriter &w) const {
  // The fields in their order, as the writer's U16 and F64 put them (in the machine's byte
  // order, the files' little-endian), made apart and added at once.
  uint8_t bytes[kSize];
  uint8_t *at = bytes;
  const auto put = [&at](const void *field, size_t size) {
    memcpy(at, field, size);
    at += size;
  };
  put(name, sizeof name);
  put(&type, sizeof type);
  put(&flags, sizeof flags);
  for (const double *v : {&value1, &value2, &value3, &value4}) put(v, sizeof *v);
  w.Bytes(bytes, kSize);
}

rwxdef_TemplateElement rwxdef_TemplateElement::Decode(platform::ByteReader &r) {
  rwxdef_TemplateElement e;
  for (WCHAR &c : e.name) c = r.U16();
  e.type = r.U16();
  e.flags = r.U16();
  e.value1 = r.F64();
  e.value2 = r.F64();
  e.value3 = r.F64();
  e.value4 = r.F64();
  return e;
}

// ---------------------------------------------------------------------------------------------
// Construction and comparison

CGeoTemplate::CGeoTemplate() = default;

CGeoTemplate::CGeoTemplate(TemplateElementPool *pool) : m_elements(TemplateElementAllocator<CGeoTemplateElement>(pool)) {}

CGeoTemplate::CGeoTemplate(const CGeoTemplate &other) { *this = other; }

CGeoTemplate::CGeoTemplate(CGeoTemplate &&other) noexcept
    : m_elements(std::move(other.m_elements)), m_name(std::move(other.m_name)), m_hExtent(other.m_hExtent),
      m_vExtent(other.m_vExtent), m_picture(std::move(other.m_picture)), m_previousBitmap(other.m_previousBitmap) {
  other.m_elements.clear();
  other.m_hExtent = other.m_vExtent = 0;
  other.m_previousBitmap = nullptr;
}

void CGeoTemplate::KeepElementsIn(TemplateElementPool *pool) {
  if (m_elements.get_allocator().Pool() == pool) return;
  ElementList moved(m_elements.begin(), m_elements.end(), TemplateElementAllocator<CGeoTemplateElement>(pool));
  m_elements = std::move(moved);
}

CGeoTemplate &CGeoTemplate::operator=(CGeoTemplate &&other) noexcept {
  if (this == &other) return *this;
  m_elements = std::move(other.m_elements);
  m_name = std::move(other.m_name);
  m_hExtent = other.m_hExtent;
  m_vExtent = other.m_vExtent;
  m_picture = std::move(other.m_picture);
  m_previousBitmap = other.m_previousBitmap;
  other.m_elements.clear();
  other.m_hExtent = other.m_vExtent = 0;
  other.m_previousBitmap = nullptr;
  return *this;
}

CGeoTemplate &CGeoTemplate::operator=(const CGeoTemplate &other) {
  if (this == &other) return *this;
  // The derived values with the records: they are always those the records give.
  m_elements = other.m_elements;
  m_hExtent = other.m_hExtent;
  m_vExtent = other.m_vExtent;
  m_name = other.m_name;
  return *this;
}

CGeoTemplate::~CGeoTemplate() { Reset(); }

void CGeoTemplate::Reset() {
  m_elements.clear();
  m_hExtent = m_vExtent = 0;
  m_picture.reset();
  m_previousBitmap = nullptr;
}

bool CGeoTemplate::SameElement(const rwxdef_TemplateElement &a, const rwxdef_TemplateElement &b) {
  if (a.type != b.type || a.flags != b.flags || !SameRecordName(a, b)) return false;
  return !(std::fabs(a.value1 - b.value1) > 1e-10 || std::fabs(a.value2 - b.value2) > 0.001);
}

bool CGeoTemplate::operator==(const CGeoTemplate &other) const {
  if (m_elements.size() != other.m_elements.size()) return false;
  for (size_t i = 0; i < m_elements.size(); ++i)
    if (!SameElement(m_elements[i].m_record, other.m_elements[i].m_record)) return false;
  return true;
}

int CGeoTemplate::Similar(const CGeoTemplate *other) const {
  if (!other || m_elements.size() != other->m_elements.size()) return 0;
  for (size_t i = 0; i < m_elements.size(); ++i) {
    const rwxdef_TemplateElement &a = m_elements[i].m_record;
    const rwxdef_TemplateElement &b = other->m_elements[i].m_record;
    if (a.type != b.type || !SameNameNoCase(a.Name(), b.Name())) return 0;
  }
  return 1;
}

// ---------------------------------------------------------------------------------------------
// Editing

int CGeoTemplate::AddElement(geotemp_ElementType type, const void *data) {
  if (type == geotemp_FeatureName) {
    if (m_elements.empty()) return 0;
    m_elements.back().m_record.SetName(data ? static_cast<const WCHAR *>(data) : u"");
    return 1;
  }
  m_elements.emplace_back(TypedRecord(type, data));
  UpdateAllElements();
  return 1;
}

int CGeoTemplate::InsertElement(geotemp_ElementType type, const void *data) {
  if (type == geotemp_FeatureName) {
    if (m_elements.empty()) return 0;
    m_elements.front().m_record.SetName(data ? static_cast<const WCHAR *>(data) : u"");
    return 1;
  }
  m_elements.emplace(m_elements.begin(), TypedRecord(type, data));
  UpdateAllElements();
  return 1;
}

int CGeoTemplate::SetNthElement(int n, geotemp_ElementType type, const void *data) {
  if (!Valid(n)) return 0;
  rwxdef_TemplateElement &r = m_elements[n].m_record;
  r.type = static_cast<uint16_t>(type);
  r.name[0] = 0;
  r.flags = kFlags;
  if (data && type != geotemp_FeatureName) {
    const rwxdef_TemplateElement typed = TypedRecord(type, data);
    r.value1 = typed.value1;
    r.value2 = typed.value2;
    if (type != geotemp_NamedPoint) r.value3 = typed.value3;
  }
  UpdateAllElements();
  return 1;
}

int CGeoTemplate::GetNthElement(int n, geotemp_ElementType type, double &startH, double &startV, double &dH,
                                double &dV, double &angle, void *data) const {
  if (!Valid(n) || m_elements[n].Type() != type) return 0;
  const CGeoTemplateElement &e = m_elements[n];
  TypedValues(e.m_record, data);
  startH = e.m_startH;
  startV = e.m_startV;
  dH = e.m_endH - e.m_startH;
  dV = e.m_endV - e.m_startV;
  angle = e.m_angle;
  return 1;
}

geotemp_ElementType CGeoTemplate::GetElementType(int n) const {
  return Valid(n) ? m_elements[n].Type() : geotemp_None;
}

int CGeoTemplate::AddElement(const rwxdef_TemplateElement &record) {
  m_elements.emplace_back(record);
  UpdateAllElements();
  return 1;
}

int CGeoTemplate::AddElements(const std::vector<rwxdef_TemplateElement> &records) {
  // Elements appended batch by batch still grow by a factor.
  const size_t needed = m_elements.size() + records.size();
  if (needed > m_elements.capacity()) m_elements.reserve(std::max(needed, 2 * m_elements.capacity()));
  for (const rwxdef_TemplateElement &r : records) m_elements.emplace_back(r);
  UpdateAllElements();
  return 1;
}

int CGeoTemplate::InsertElement(int n, const rwxdef_TemplateElement &record) {
  const int at = std::clamp(n, 0, NumberElements());
  m_elements.emplace(m_elements.begin() + at, record);
  UpdateAllElements();
  return 1;
}

int CGeoTemplate::SetElement(int n, const rwxdef_TemplateElement &record) {
  if (!Valid(n)) return 0;
  m_elements[n].m_record = record;
  UpdateAllElements();
  return 1;
}

int CGeoTemplate::GetElement(int n, rwxdef_TemplateElement &record) const {
  if (!Valid(n)) return 0;
  record = m_elements[n].m_record;
  return 1;
}

int CGeoTemplate::GetElement(int n, geotemp_ElementType &type, double &startH, double &startV, double &dH,
                             double &dV, double &angle, rwxdef_TemplateElement *record) const {
  if (!Valid(n)) return 0;
  const CGeoTemplateElement &e = m_elements[n];
  type = e.Type();
  startH = e.m_startH;
  startV = e.m_startV;
  dH = e.m_endH - e.m_startH;
  dV = e.m_endV - e.m_startV;
  angle = e.m_angle;
  if (record) *record = e.m_record;
  return 1;
}

int CGeoTemplate::DeleteElement(int n) {
  if (!Valid(n)) return 0;
  m_elements.erase(m_elements.begin() + n);
  UpdateAllElements();
  return 1;
}

int CGeoTemplate::GetElementFeatureName(int n, CString &name) const {
  if (!Valid(n)) return 0;
  name = CString(std::u16string(platform::TruncateUnits(m_elements[n].m_record.Name(), 32)));
  return 1;
}

int CGeoTemplate::SetElementFeatureName(int n, const WCHAR *name) {
  if (!Valid(n)) return 0;
  m_elements[n].m_record.SetName(name ? name : u"");
  return 1;
}

unsigned short CGeoTemplate::GetElementFlags(int n) const { return Valid(n) ? m_elements[n].m_record.flags : 0; }

int CGeoTemplate::SetElementFlags(int n, unsigned short flags) {
  if (!Valid(n)) return 0;
  m_elements[n].m_record.flags = flags;
  return 1;
}

// ---------------------------------------------------------------------------------------------
// The derived values

void CGeoTemplate::Derive(CGeoTemplateElement &e, double &h, double &v) {
  const rwxdef_TemplateElement &r = e.m_record;
  e.m_startH = h;
  e.m_startV = v;
  e.m_angle = geo_null;
  e.m_slope = geo_null;
  switch (r.type) {
  case geotemp_SlopeAndWidth:
    e.m_angle = r.value1;
    e.m_slope = std::tan(r.value1);
    h += r.value2;
    v += r.value2 * e.m_slope;
    break;
  case geotemp_HorzVert:
    if (std::fabs(r.value1) < kSmallDistance) {
      if (std::fabs(r.value2) < kSmallDistance) {
        e.m_angle = 0;
        e.m_slope = 0;
      } else {
        // A vertical element: an angle, but no finite slope.
        e.m_angle = r.value2 > 0 ? geo_half_pi : -geo_half_pi;
      }
    } else {
      e.m_angle = std::atan(r.value2 / r.value1);
      e.m_slope = std::tan(e.m_angle);
    }
    h += r.value1;
    v += r.value2;
    break;
  case geotemp_Step:
    h += r.value1;
    v += r.value2;
    break;
  case geotemp_Curb:
    // Placed absolutely: the elements after it continue from the running offsets.
    e.m_startH = e.m_endH = r.value1;
    e.m_startV = e.m_endV = r.value2;
    e.m_angle = r.value3;
    e.m_slope = std::tan(r.value3);
    return;
  case geotemp_NamedPoint:
    e.m_startH = e.m_endH = r.value1;
    e.m_startV = e.m_endV = r.value2;
    return;
  default: break; // side slopes, feature names and unknown types end where they start
  }
  e.m_endH = h;
  e.m_endV = v;
}

void CGeoTemplate::Advance(const rwxdef_TemplateElement &r, double &h, double &v) {
  switch (r.type) {
  case geotemp_SlopeAndWidth: {
    const double slope = std::tan(r.value1);
    h += r.value2;
    v += r.value2 * slope;
    break;
  }
  case geotemp_HorzVert:
  case geotemp_Step:
    h += r.value1;
    v += r.value2;
    break;
  default: break; // curbs and named points are placed absolutely; the others end where they start
  }
}

void CGeoTemplate::UpdateAllElements() {
  double h = 0, v = 0;
  for (CGeoTemplateElement &e : m_elements) Derive(e, h, v);
  m_hExtent = h;
  m_vExtent = v;
}

double CGeoTemplate::ElementHExtents(int n) const {
  return Valid(n) ? m_elements[n].m_endH - m_elements[n].m_startH : geo_null;
}

double CGeoTemplate::ElementVExtents(int n) const {
  return Valid(n) ? m_elements[n].m_endV - m_elements[n].m_startV : geo_null;
}

double CGeoTemplate::ElementHOffsetCL(int n) const { return Valid(n) ? m_elements[n].m_endH : geo_null; }

double CGeoTemplate::ElementVOffsetCL(int n) const { return Valid(n) ? m_elements[n].m_endV : geo_null; }

void CGeoTemplate::FeatureOffsets(int n, double &h, double &v) const {
  h = v = geo_null;
  if (n == -1) {
    h = v = 0;
  } else if (Valid(n)) {
    h = m_elements[n].m_endH;
    v = m_elements[n].m_endV;
  }
}

void CGeoTemplate::FeatureOffsets(const WCHAR *name, double &h, double &v, int *index) const {
  h = v = geo_null;
  if (index) *index = -1;
  const std::u16string_view wanted = platform::TruncateUnits(name ? name : u"", 32);
  for (int i = 0; i < NumberElements(); ++i) {
    if (!SameNameNoCase(m_elements[i].m_record.Name(), wanted)) continue;
    h = m_elements[i].m_endH;
    v = m_elements[i].m_endV;
    if (index) *index = i;
    return;
  }
}

double CGeoTemplate::FillSlope() const {
  return !m_elements.empty() && m_elements.back().Type() == geotemp_SideSlope ? m_elements.back().m_record.value2
                                                                              : geo_null;
}

double CGeoTemplate::CutSlope() const {
  return !m_elements.empty() && m_elements.back().Type() == geotemp_SideSlope ? m_elements.back().m_record.value1
                                                                              : geo_null;
}

int CGeoTemplate::OnSideSlope(double offset) const {
  return !m_elements.empty() && m_elements.back().Type() == geotemp_SideSlope && std::fabs(offset) > m_hExtent ? 1
                                                                                                                : 0;
}

int CGeoTemplate::GetElementIndexAtHOffset(double h) const {
  for (int i = 0; i < NumberElements(); ++i) {
    const CGeoTemplateElement &e = m_elements[i];
    if (e.m_startH <= h && h <= e.m_startH + (e.m_endH - e.m_startH)) return i;
  }
  return -1;
}

double CGeoTemplate::GetVertXSectionOffset() const {
  if (m_elements.empty()) return 0;
  const CGeoTemplateElement &e = m_elements.front();
  if (e.Type() == geotemp_Step && e.m_startH >= -0.001 && e.m_startH <= 0.001) return e.m_endV - e.m_startV;
  return 0;
}

void CGeoTemplate::NextLikelyElement(geotemp_ElementType &type, double &a, double &b, double &c, double &d) const {
  b = c = d = geo_null;
  if (m_elements.empty()) {
    type = geotemp_SlopeAndWidth;
    a = 0;
    return;
  }
  a = m_hExtent;
  switch (m_elements.back().Type()) {
  case geotemp_SlopeAndWidth:
  case geotemp_Step:
  case geotemp_Curb:
  case geotemp_NamedPoint: type = geotemp_SlopeAndWidth; break;
  case geotemp_HorzVert: type = geotemp_HorzVert; break;
  default:
    type = geotemp_None;
    a = geo_null;
    break;
  }
}

// ---------------------------------------------------------------------------------------------
// Points against the template

namespace {

// What the surface at an offset makes of an element, the elements before it passed over: the
// surface there is the element's, the offset falls on a step (no surface), or the next element
// decides. Only the element's type and running offsets count, not its slope.
enum class AtOffset { Next, Surface, Gap };

AtOffset ElementAtOffset(uint16_t type, double startH, double endH, double offset, double tolerance) {
  if (startH == endH) return AtOffset::Next; // no width: side slopes, names, curbs, points, vertical steps
  if (type == geotemp_Step) return endH >= offset ? AtOffset::Gap : AtOffset::Next;
  if (type != geotemp_SlopeAndWidth && type != geotemp_HorzVert) return AtOffset::Next;
  return endH + tolerance < offset ? AtOffset::Next : AtOffset::Surface;
}

void SurfaceDeltas(const CGeoTemplateElement &e, double offset, double elevation, double &dz, double &angle) {
  dz = elevation - (e.m_startV + (offset - e.m_startH) * e.m_slope);
  angle = e.m_angle;
}

} // namespace

void CGeoTemplate::TemplateDeltas(double offset, double elevation, double &dz, double &angle, double tolerance) const {
  dz = angle = geo_null;
  for (const CGeoTemplateElement &e : m_elements) {
    const AtOffset at = ElementAtOffset(e.m_record.type, e.m_startH, e.m_endH, offset, tolerance);
    if (at == AtOffset::Next) continue;
    if (at == AtOffset::Surface) SurfaceDeltas(e, offset, elevation, dz, angle);
    return;
  }
}

bool CGeoTemplate::BlendDeltas(const CGeoTemplate &other, const CGeoTemplateBlendPlan &plan, double ratio, double offset,
                               double elevation, double &dz, double &angle, double tolerance) const {
  dz = angle = geo_null;
  // Interpolate's copy of this template, and a plan made for other templates, are no blend by
  // the plan; a side slope at the end (which no blend makes of another type, nor another type
  // of it) depends on the whole outline's extent.
  if (ratio <= 0 || plan.m_mine != m_elements.size() || plan.m_theirs != other.m_elements.size()) return false;
  if (!plan.m_steps.empty()) {
    const BlendStep &last = plan.m_steps.back();
    const CGeoTemplateElement &e = last.mine >= 0 ? m_elements[static_cast<size_t>(last.mine)]
                                                  : other.m_elements[static_cast<size_t>(last.theirs)];
    if (e.Type() == geotemp_SideSlope) return false;
  }
  // Blend's elements in turn, each with the running offsets Derive gives it (Advance), until
  // one decides; only that one's slope is worked out (Derive), as Blend works it out.
  double hx = 0, vx = 0;
  for (const BlendStep &step : plan.m_steps) {
    const rwxdef_TemplateElement r = BlendRecord(other, step, ratio, hx, vx);
    const double h = hx, v = vx;
    Advance(r, hx, vx);
    const AtOffset at = ElementAtOffset(r.type, h, hx, offset, tolerance);
    if (at == AtOffset::Next) continue;
    if (at == AtOffset::Surface) {
      CGeoTemplateElement e(r);
      double eh = h, ev = v;
      Derive(e, eh, ev);
      SurfaceDeltas(e, offset, elevation, dz, angle);
    }
    break;
  }
  return true;
}

void CGeoTemplate::TemplateDeltasHorizontal(double offset, double elevation, double &dOffset, double &angle,
                                            double tolerance) const {
  dOffset = angle = geo_null;
  for (const CGeoTemplateElement &e : m_elements) {
    const geotemp_ElementType type = e.Type();
    if (type != geotemp_SlopeAndWidth && type != geotemp_HorzVert) continue;
    if (e.m_startV == e.m_endV) continue;
    const bool rising = e.m_startV - tolerance < elevation && elevation < e.m_endV + tolerance;
    const bool falling = e.m_endV - tolerance < elevation && elevation < e.m_startV + tolerance;
    if (!rising && !falling) continue;
    if (geo_is_null(e.m_slope) || geo_is_null(e.m_angle) || std::fabs(e.m_angle) < 0.00001) continue;
    const double position = e.m_startH + std::fabs((elevation - e.m_startV) / e.m_slope);
    dOffset = offset - position;
    angle = e.m_angle;
    return;
  }
}

void CGeoTemplate::SlopeDeltas(double offset, double elevation, int cut, int &inDitch, double &dz, double &slopeAngle,
                               double &angle, double &catchOffset) const {
  dz = angle = catchOffset = geo_null;
  inDitch = 0;
  if (!OnSideSlope(offset)) return;
  const rwxdef_TemplateElement &slope = m_elements.back().m_record;
  slopeAngle = cut ? slope.value1 : slope.value2;
  if (cut && offset - m_hExtent < slope.value3) {
    inDitch = 1;
    return;
  }
  const double dv = elevation - m_vExtent;
  const double dh = offset - m_hExtent - (cut ? slope.value3 : 0.0);
  const double t = std::tan(cut ? slope.value1 : slope.value2);
  if (cut) {
    dz = dv - t * dh;
    // A level slope never meets the point's height: no catch point.
    if (t != 0) catchOffset = offset + dz / t;
  } else {
    dz = dv + t * dh;
    if (t != 0) catchOffset = offset - dz / t;
  }
  if (dh < 0.001)
    angle = dv > 0 ? geo_half_pi : -geo_half_pi;
  else
    angle = std::atan(dv / dh);
}

void CGeoTemplate::Interpolate(const CGeoTemplate *other, double ratio, CGeoTemplate *result) const {
  Interpolate(other, other && ratio > 0 ? PlanBlend(*other) : CGeoTemplateBlendPlan(), ratio, result);
}

void CGeoTemplate::Interpolate(const CGeoTemplate *other, const CGeoTemplateBlendPlan &plan, double ratio,
                               CGeoTemplate *result) const {
  if (!result) return;
  if (ratio <= 0 || !other) {
    if (result != this) *result = *this;
    return;
  }
  Blend(*other, plan, ratio, *result);
}

CGeoTemplateBlendPlan CGeoTemplate::PlanBlend(const CGeoTemplate &other) const {
  CGeoTemplateBlendPlan plan;
  plan.m_mine = m_elements.size();
  plan.m_theirs = other.m_elements.size();
  // A template without elements is no outline to run to or from: nothing in between.
  if (m_elements.empty() || other.m_elements.empty()) return plan;
  MakePlan(m_elements, other.m_elements, Room(), plan.m_steps);
  return plan;
}

void CGeoTemplate::Blend(const CGeoTemplate &other, double ratio, CGeoTemplate &result,
                         std::vector<int> *sources) const {
  Blend(other, PlanBlend(other), ratio, result, sources);
}

void CGeoTemplate::Blend(const CGeoTemplate &other, const CGeoTemplateBlendPlan &plan, double ratio,
                         CGeoTemplate &result, std::vector<int> *sources) const {
  // A plan made for other templates (other numbers of elements) is made again for these.
  if (plan.m_mine != m_elements.size() || plan.m_theirs != other.m_elements.size()) {
    Blend(other, PlanBlend(other), ratio, result, sources);
    return;
  }
  if (sources) sources->clear();
  // Built apart, so that the result may be this template or the other one; each element is
  // derived as it is appended (the elements before it do not change).
  ElementList out;
  out.reserve(plan.m_steps.size());
  double hx = 0, vx = 0; // the outline so far
  for (const BlendStep &step : plan.m_steps) {
    if (sources) sources->push_back(step.mine >= 0 ? step.mine : -(step.theirs + 1));
    out.emplace_back(BlendRecord(other, step, ratio, hx, vx));
    Derive(out.back(), hx, vx);
  }
  result.m_elements = std::move(out);
  result.m_hExtent = hx;
  result.m_vExtent = vx;
}

rwxdef_TemplateElement CGeoTemplate::BlendRecord(const CGeoTemplate &other, const CGeoTemplateBlendPlan::Step &step,
                                                 double ratio, double hx, double vx) const {
  const CGeoTemplate::ElementList &theirs = other.m_elements;
  const bool own = step.mine >= 0;
  const CGeoTemplateElement &e = own ? m_elements[static_cast<size_t>(step.mine)]
                                     : theirs[static_cast<size_t>(step.theirs)];
  rwxdef_TemplateElement r = e.m_record;
  double H, V;
  if (own && step.theirs >= 0) {
    // A pair: every value and the end point meet at the ratio.
    const CGeoTemplateElement &m = theirs[static_cast<size_t>(step.theirs)];
    // A face without width paired with an element of the other way (Partners) widens into
    // that way: the element is of the partner's type, so that the surface or gap it opens is
    // the partner's at ratio 1.
    if (OnOutline(e) && Gap(e) != Gap(m) && NoWidth(e)) r.type = m.m_record.type;
    r.value1 = Lerp(e.m_record.value1, m.m_record.value1, ratio);
    r.value2 = Lerp(e.m_record.value2, m.m_record.value2, ratio);
    r.value3 = Lerp(e.m_record.value3, m.m_record.value3, ratio);
    r.value4 = Lerp(e.m_record.value4, m.m_record.value4, ratio);
    H = Lerp(e.m_endH, m.m_endH, ratio);
    V = Lerp(e.m_endV, m.m_endV, ratio);
  } else {
    // Without a partner: the element's own values, its end running between its own place and
    // its place on the other outline; an absolute point moves with it.
    H = own ? Lerp(e.m_endH, step.h, ratio) : Lerp(step.h, e.m_endH, ratio);
    V = own ? Lerp(e.m_endV, step.v, ratio) : Lerp(step.v, e.m_endV, ratio);
    if (Absolute(e)) {
      r.value1 = H;
      r.value2 = V;
    }
  }
  switch (r.type) {
  case geotemp_SlopeAndWidth: {
    const double width = H - hx;
    const double dv = V - vx;
    if (std::fabs(width) >= kSmallDistance) {
      r.value1 = std::atan(dv / width);
      r.value2 = width;
    } else {
      // Vertical, or narrower than a distance that counts: an angle and a width cannot carry
      // the rise (the tangent of a right angle times a width of 0 is no rise, and near it
      // anything up to the rise), so for this interpolation the element is a distance
      // element, which ends exactly at its end point.
      r.type = geotemp_HorzVert;
      r.value1 = width;
      r.value2 = dv;
    }
    break;
  }
  case geotemp_HorzVert:
  case geotemp_Step:
    r.value1 = H - hx;
    r.value2 = V - vx;
    break;
  default: break;
  }
  return r;
}

bool CGeoTemplate::InterpolatesTo(const CGeoTemplate &other, double ratio, const CGeoTemplate &expected,
                                  double extentTolerance) const {
  const auto extents = [&](double h, double v) {
    return std::fabs(v - expected.m_vExtent) <= extentTolerance && std::fabs(h - expected.m_hExtent) <= extentTolerance;
  };
  // Interpolate's cases: at ratio 0 or below this template; the blend by the plan otherwise,
  // empty where either template is.
  if (ratio <= 0) return *this == expected && extents(m_hExtent, m_vExtent);
  if (m_elements.empty() || other.m_elements.empty()) return expected.m_elements.empty() && extents(0, 0);
  PlanRoom &room = Room();
  std::vector<BlendStep> &steps = room.steps;
  if (PairOneToOne(m_elements, other.m_elements)) {
    if (m_elements.size() != expected.m_elements.size()) return false;
    MakePlan(m_elements, other.m_elements, room, steps);
  } else {
    // The blend has every element of this template and those of the other without a partner:
    // another count than the expected template's tells before the plan is made.
    Partners(m_elements, other.m_elements, room);
    const auto paired =
        static_cast<size_t>(std::count_if(room.partner.begin(), room.partner.end(), [](int k) { return k >= 0; }));
    if (m_elements.size() + other.m_elements.size() - paired != expected.m_elements.size()) return false;
    BlendPlan(m_elements, other.m_elements, room, steps);
  }
  if (steps.size() != expected.m_elements.size()) return false;
  double hx = 0, vx = 0;
  for (size_t i = 0; i < steps.size(); ++i) {
    const rwxdef_TemplateElement r = BlendRecord(other, steps[i], ratio, hx, vx);
    if (!SameElement(r, expected.m_elements[i].m_record)) return false;
    Advance(r, hx, vx);
  }
  return extents(hx, vx);
}

unsigned short CGeoTemplate::IntersectNthElementWithLine(int n, CGeoLine line, CGeoPoint &point) const {
  if (!Valid(n)) return 0;
  const CGeoTemplateElement &e = m_elements[n];
  CGeoPoint start, end;
  start.SetGrid(e.m_startH, e.m_startV, 0);
  end.SetGrid(e.m_endH, e.m_endV, 0);
  CGeoLine element(start, end);
  double distance = 0;
  return line.Intersection(element, distance, point, 1e-10);
}
