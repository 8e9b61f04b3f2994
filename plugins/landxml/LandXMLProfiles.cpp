// Profiles:
//     Profile/ProfAlign                vertical alignments "ProfAlign(Alignment)" of PVI,
//                                      ParaCurve, UnsymParaCurve and CircCurve (its radius
//                                      as given: negative for a crest)            (6)
// A curve whose length (lengthIn or lengthOut of an UnsymParaCurve) is missing or not a number
// ("NaN", "abc", "") is given to the conversion with NaN for its lengths, which lays it as its PVI
// and names it; an infinite ("INF", "1e400") or negative length refuses the alignment.
// An alignment's profiles are read where its cross sections are asked for as well: the first of
// them tells how the cross sections give their heights (LandXMLCrossSections.cpp).
//
// A Profile may give one profile in pieces: ProfAligns of the same name, as an export of an
// alignment whose plan has a gap writes it (their stations apart), or as an exporter splits a
// profile (each piece starting where the one before ends, on its last point). Those are one
// profile, joined in station order, and a text names the pieces (the first five of them, and of
// each list of overlaps, steps and gaps; it counts the rest):
// - across a gap (more than 1 mm), the grade from the last point of a piece to the first of the
//   next, as a line joins a gap in plan;
// - where pieces meet (1 mm apart or less) at one height (within 1 mm), on one point: the later
//   piece's;
// - where they overlap, the later piece takes over from its first station, and the earlier one
//   resumes where the later one ends before it;
// - wherever the later piece starts at another height than the profile before it gives there, the
//   profile before holds to 1 mm before that station and steps to the later piece over that
//   millimetre, so that every station that one piece alone covers keeps that piece's height.
// Pieces that are named apart stay profiles of their own.

#include "LandXMLParse.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace landxml {

bool Parse::ReadProfile(std::vector<RawProfile> *profiles) {
  std::string profileName = AttributeOr("name");
  std::vector<RawProfile> pieces; // the ProfAligns of this Profile
  const bool read = Children([&](std::string_view name) {
    if (name != "ProfAlign") return Child::Skip;
    RawProfile p;
    p.name = AttributeOr("name", profileName.c_str());
    std::string text;
    std::vector<double> v;
    bool ok = Children([&](std::string_view kind) {
      RawVertical e;
      std::optional<double> length, radius, lengthIn, lengthOut;
      if (kind == "PVI") e.type = CIEVerticalElement::ePVI;
      else if (kind == "ParaCurve") e.type = CIEVerticalElement::eParabola;
      else if (kind == "CircCurve") e.type = CIEVerticalElement::eCircular;
      else if (kind == "UnsymParaCurve") e.type = CIEVerticalElement::eUnsymmetricParabola;
      else return Child::Skip;
      // A curve's length that is not a number (missing, "NaN", "abc", "") spoils only that curve:
      // it stays unset here, and the conversion lays the curve as its PVI with a text. An infinite
      // one ("INF", "1e400") refuses the alignment, as anywhere but a spiral's radius.
      const auto curveLength = [&](const char *name, std::optional<double> *out) {
        const std::optional<std::string> a = NumberText(name);
        double unused = 0;
        if (a && !LandXMLNumberIsInfinite(*a) && !ParseLandXMLNumber(*a, &unused)) return true;
        return LengthAttr(name, out);
      };
      const bool unsymmetric = e.type == CIEVerticalElement::eUnsymmetricParabola;
      if (unsymmetric ? !curveLength("lengthIn", &lengthIn) || !curveLength("lengthOut", &lengthOut)
                      : e.type != CIEVerticalElement::ePVI && !curveLength("length", &length))
        return Child::Fail;
      if (e.type == CIEVerticalElement::eCircular && !LengthAttr("radius", &radius)) return Child::Fail;
      if (!Text(&text) || !Numbers(text, "a profile point", 2, 0, &v)) return Child::Fail;
      e.station = v[0] * m_lengthFactor;
      e.elevation = v[1] * m_lengthFactor;
      e.radius = radius.value_or(0);
      e.lengthNotANumber = e.type != CIEVerticalElement::ePVI && (unsymmetric ? !lengthIn || !lengthOut : !length);
      if (!e.lengthNotANumber) {
        e.lengthIn = lengthIn.value_or(0);
        e.lengthOut = lengthOut.value_or(0);
        e.length = unsymmetric ? e.lengthIn + e.lengthOut : length.value_or(0);
      }
      // A circular curve's radius may carry a sign (negative for a crest); its length makes the
      // curve, and a negative length is none.
      if (e.length < 0 || e.lengthIn < 0 || e.lengthOut < 0) return Step(Malformed("a negative vertical curve length"));
      p.elements.push_back(e);
      return Child::Done;
    });
    if (!ok) return Child::Fail;
    pieces.push_back(std::move(p));
    return Child::Done;
  });
  if (!read) return false;
  JoinProfilePieces(&pieces);
  for (RawProfile &p : pieces) profiles->push_back(std::move(p));
  return true;
}

namespace {

bool IsSymmetricCurve(const RawVertical &e) {
  return (e.type == CIEVerticalElement::eParabola || e.type == CIEVerticalElement::eCircular) && e.length > 0;
}

bool IsUnsymmetricCurve(const RawVertical &e) {
  return e.type == CIEVerticalElement::eUnsymmetricParabola && e.lengthIn + e.lengthOut > 0;
}

// The stations from and to which an element runs: a curve over its length, a point at its station.
std::pair<double, double> ElementRange(const RawVertical &e) {
  if (e.type == CIEVerticalElement::eUnsymmetricParabola) return {e.station - e.lengthIn, e.station + e.lengthOut};
  return {e.station - e.length / 2, e.station + e.length / 2};
}

// The stations from and to which a profile's elements run, its curves over their lengths.
std::pair<double, double> StationRange(const RawProfile &p) {
  double from = INFINITY, to = -INFINITY;
  for (const RawVertical &e : p.elements) {
    const auto [a, b] = ElementRange(e);
    from = std::min(from, a);
    to = std::max(to, b);
  }
  return {from, to};
}

// A parabola from the station `from` (its height there `elevation`) over `length`, its grade
// turning evenly from g1 to g2.
struct Parabola {
  double from = 0, elevation = 0, g1 = 0, g2 = 0, length = 0;
  // The height (first) and grade (second) at the station.
  std::pair<double, double> At(double x) const {
    const double u = x - from, k = (g2 - g1) / (2 * length);
    return {elevation + g1 * u + k * u * u, g1 + 2 * k * u};
  }
};

// A profile's height and grade at a station, as the conversion lays its elements: straight grades
// between the PVIs, and a curve (a circular one too, as the road takes it) a parabola over its
// length between the grades either side of its PVI; an unsymmetric curve two parabolas, over its
// lengths in and out, with a common tangent at its PVI station (its halves' PVIs lengthIn / 2
// before it on the grade in and lengthOut / 2 after it on the grade out). Before the first PVI and
// after the last the end grades run on (so that a curve there is its PVI, as the conversion lays
// it).
class ProfileShape {
public:
  explicit ProfileShape(const std::vector<RawVertical> &elements) : m_e(elements) {}

  // The parabolas of element i, a curve: one for a symmetric curve, two (in and out, either
  // missing where its length is 0) for an unsymmetric one.
  std::vector<Parabola> Parabolas(size_t i) const {
    const RawVertical &e = m_e[i];
    const double g1 = GradeIn(i), g2 = GradeOut(i);
    if (IsSymmetricCurve(e)) return {{e.station - e.length / 2, e.elevation - g1 * e.length / 2, g1, g2, e.length}};
    std::vector<Parabola> halves;
    if (!IsUnsymmetricCurve(e)) return halves;
    const double in = e.elevation - g1 * e.lengthIn / 2, out = e.elevation + g2 * e.lengthOut / 2;
    const double common = (out - in) / ((e.lengthIn + e.lengthOut) / 2);
    if (e.lengthIn > 0) halves.push_back({e.station - e.lengthIn, e.elevation - g1 * e.lengthIn, g1, common, e.lengthIn});
    if (e.lengthOut > 0) halves.push_back({e.station, in + common * e.lengthIn / 2, common, g2, e.lengthOut});
    return halves;
  }

  // The height (first) and grade (second) at the station.
  std::pair<double, double> At(double x) const {
    if (m_e.empty()) return {0, 0};
    for (size_t i = 0; i < m_e.size(); ++i) {
      const RawVertical &e = m_e[i];
      if (!IsSymmetricCurve(e) && !IsUnsymmetricCurve(e)) continue;
      const auto [a, b] = ElementRange(e);
      if (x < a || x > b) continue;
      for (const Parabola &h : Parabolas(i))
        if (x <= h.from + h.length) return h.At(x);
    }
    size_t i = 0; // the last PVI at or before x (else the first)
    while (i + 1 < m_e.size() && m_e[i + 1].station <= x) ++i;
    const double g = GradeOut(i);
    return {m_e[i].elevation + g * (x - m_e[i].station), g};
  }

private:
  // The grade from element i - 1's PVI to element i's; 0 where there is none.
  double Between(size_t i) const {
    if (i == 0 || i >= m_e.size()) return 0;
    const double ds = m_e[i].station - m_e[i - 1].station;
    return ds > 0 ? (m_e[i].elevation - m_e[i - 1].elevation) / ds : 0;
  }
  // The grade into element i, else the one out of it.
  double GradeIn(size_t i) const { return i > 0 ? Between(i) : Between(i + 1); }
  // The grade out of element i, else the one into it.
  double GradeOut(size_t i) const { return i + 1 < m_e.size() ? Between(i + 1) : Between(i); }

  const std::vector<RawVertical> &m_e;
};

// Appends the part of a profile between the stations `from` and `to` (within its range): its
// elements between them, a curve across either station cut to its part between them (a part of a
// parabola is the parabola between the tangents at its ends, whose PVI lies half way between
// them; an unsymmetric curve is cut as its two parabolas), and a PVI at either station where it
// is not the profile's own end.
void AppendPart(const RawProfile &p, double from, double to, double tolerance, std::vector<RawVertical> *out) {
  const ProfileShape shape(p.elements);
  const auto [start, end] = StationRange(p);
  const bool cutFrom = from > start + tolerance, cutTo = to < end - tolerance;
  auto point = [&](double x) {
    RawVertical v;
    v.station = x;
    v.elevation = shape.At(x).first;
    out->push_back(v);
  };
  if (cutFrom) point(from);
  for (size_t i = 0; i < p.elements.size(); ++i) {
    const RawVertical &e = p.elements[i];
    const auto [a, b] = ElementRange(e);
    if (b < from - tolerance || a > to + tolerance) continue;
    if (e.type == CIEVerticalElement::ePVI || !(b > a)) {
      // A point at a cut station: the cut's own point stands for it.
      if ((cutFrom && e.station <= from + tolerance) || (cutTo && e.station >= to - tolerance)) continue;
      out->push_back(e);
    } else if (a >= from - tolerance && b <= to + tolerance) {
      out->push_back(e);
    } else {
      for (const Parabola &h : shape.Parabolas(i)) {
        const double x0 = std::max(h.from, from), x1 = std::min(h.from + h.length, to);
        if (!(x1 - x0 > tolerance)) continue;
        const auto [height, grade] = shape.At(x0);
        RawVertical part;
        part.type = IsSymmetricCurve(e) ? e.type : int(CIEVerticalElement::eParabola);
        part.radius = IsSymmetricCurve(e) ? e.radius : 0;
        part.station = (x0 + x1) / 2;
        part.elevation = height + grade * (x1 - x0) / 2;
        part.length = x1 - x0;
        out->push_back(part);
      }
    }
  }
  if (cutTo) point(to);
}

// How many of a list a text names one by one; it counts the rest.
constexpr size_t kNamedInText = 5;

// The first kNamedInText items of the list in words (`words` of an item), each after "; ", then
// `more` with the count of the rest in place of its %zu: only the items named are put in words.
template <class Item, class Words>
std::string NamedThenCounted(const std::vector<Item> &items, const Words &words, const char *more) {
  std::string text;
  for (size_t k = 0; k < items.size() && k < kNamedInText; ++k) text += "; " + words(items[k]);
  if (items.size() > kNamedInText) {
    char count[96];
    std::snprintf(count, sizeof count, more, items.size() - kNamedInText);
    text += std::string("; ") + count;
  }
  return text;
}

} // namespace

// Joins the profiles of one Profile that share a name into one, in station order, where it takes
// the first piece's place (see the opening comment); profiles without elements are left as they
// are. In one pass over the pieces: each piece changes only the stretches its own stations cover.
void Parse::JoinProfilePieces(std::vector<RawProfile> *profiles) const {
  const double apart = 0.001 / m_jobMetres;        // pieces nearer than this meet, at one height within it
  const double tolerance = 1e-6 / m_jobMetres;     // a station this near to an element's is the element's
  std::vector<bool> taken(profiles->size(), false); // joined into an earlier profile
  // The profiles with elements of each name, in the order they come.
  std::unordered_map<std::string, std::vector<size_t>> byName;
  for (size_t j = 0; j < profiles->size(); ++j)
    if (!(*profiles)[j].elements.empty()) byName[(*profiles)[j].name].push_back(j);
  std::vector<RawProfile> out;
  for (size_t i = 0; i < profiles->size(); ++i) {
    if (taken[i]) continue;
    // The pieces of this name, by the station they start at.
    std::vector<std::pair<std::pair<double, double>, size_t>> ranges;
    if (!(*profiles)[i].elements.empty())
      for (size_t j : byName[(*profiles)[i].name]) ranges.push_back({StationRange((*profiles)[j]), j});
    if (ranges.size() < 2) {
      out.push_back(std::move((*profiles)[i]));
      continue;
    }
    std::stable_sort(ranges.begin(), ranges.end(),
                     [](const auto &l, const auto &r) { return l.first.first < r.first.first; });
    RawProfile joined;
    joined.name = (*profiles)[i].name;
    // Which piece gives the profile over which stations, by the station they start at (where two
    // start alike, in the order they were laid).
    struct Stretch {
      size_t piece;
      double to;
    };
    std::multimap<double, Stretch> stretches;
    // Where a piece overlaps the profile before it: from its first station to `to`, the profile
    // before resuming at `resumes` where it does (else NaN). Put in words only where named.
    struct Overlap {
      double from, to, resumes;
    };
    std::vector<Overlap> overlaps;
    for (const auto &[range, j] : ranges) {
      taken[j] = true;
      joined.pieces.push_back(range);
      const auto [s, e] = range;
      if (stretches.empty() || s - std::prev(stretches.end())->second.to > apart) {
        stretches.emplace_hint(stretches.end(), s, Stretch{j, e});
        continue;
      }
      // It meets or overlaps the profile so far: it takes over from its first station, and
      // the profile so far resumes after it where it ends before that.
      const double reach = std::prev(stretches.end())->second.to;
      if (s < reach - apart)
        overlaps.push_back({s, std::min(e, reach), e < reach - apart ? e : NAN});
      std::vector<std::pair<double, Stretch>> resumed;
      auto it = stretches.lower_bound(s - tolerance);
      // The stretch that starts before it (the only one that may reach past its start): cut there.
      if (it != stretches.begin()) {
        Stretch &before = std::prev(it)->second;
        if (before.to > e + tolerance) resumed.push_back({e, before});
        before.to = std::min(before.to, s);
      }
      // Those that start within it: gone, but for their part after it.
      while (it != stretches.end()) {
        if (it->second.to > e + tolerance) {
          if (it->first < e) {
            resumed.push_back({e, it->second});
            stretches.erase(it);
          }
          break;
        }
        it = stretches.erase(it);
      }
      stretches.emplace(s, Stretch{j, e});
      for (const auto &[from, t] : resumed) stretches.emplace(from, t);
    }
    struct Gap {
      double from, to;
    };
    struct Step {
      double at, from, to; // the station, and the heights before and after it
    };
    std::vector<Gap> gaps;
    std::vector<Step> steps;
    for (auto k = stretches.begin(); k != stretches.end(); ++k) {
      const double from = k->first;
      const Stretch &t = k->second;
      const RawProfile &piece = (*profiles)[t.piece];
      double to = t.to;
      bool onePoint = false; // the next stretch starts on this one's last point
      if (const auto n = std::next(k); n != stretches.end()) {
        if (n->first - t.to > apart) {
          gaps.push_back({t.to, n->first});
        } else {
          const double here = ProfileShape(piece.elements).At(t.to).first;
          const double there = ProfileShape((*profiles)[n->second.piece].elements).At(n->first).first;
          onePoint = std::fabs(there - here) <= apart;
          if (!onePoint) {
            to = n->first - apart;
            steps.push_back({n->first, here, there});
          }
        }
      }
      if (to < t.to && !(to - from > tolerance)) continue; // nothing left before the step
      const size_t before = joined.elements.size();
      AppendPart(piece, from, to, tolerance, &joined.elements);
      if (onePoint && joined.elements.size() > before && joined.elements.back().type == CIEVerticalElement::ePVI &&
          joined.elements.back().station >= t.to - apart)
        joined.elements.pop_back();
    }
    if (overlaps.empty() && steps.empty()) {
      if (!gaps.empty())
        joined.joined = std::string(", a straight grade across the ") + (gaps.size() == 1 ? "gap" : "gaps") +
                        " between them";
    } else {
      joined.joined += NamedThenCounted(
          overlaps,
          [&](const Overlap &o) {
            return "the piece from " + StationText(o.from) + " overlaps the profile before it from " +
                   StationText(o.from) + " to " + StationText(o.to) + ": it takes over from its first station" +
                   (std::isnan(o.resumes) ? "" : ", and the profile before it resumes at " + StationText(o.resumes));
          },
          "%zu more pieces overlap the profile before them");
      joined.joined += NamedThenCounted(
          steps,
          [&](const Step &t) {
            return "at " + StationText(t.at) + " the profile steps from " + LengthText(t.from) + " to " +
                   LengthText(t.to);
          },
          "the profile steps at %zu more stations");
      joined.joined += NamedThenCounted(
          gaps,
          [&](const Gap &g) {
            return "a straight grade across the gap from " + StationText(g.from) + " to " + StationText(g.to);
          },
          "a straight grade across %zu more gaps");
    }
    out.push_back(std::move(joined));
  }
  *profiles = std::move(out);
}

// The vertical alignments of the alignment's profiles, where they are asked for.
void Parse::BuildProfiles(const RawAlignment &a, std::vector<std::unique_ptr<CIEAlignmentPart>> *parts) {
  for (const auto &p : a.profiles) {
    if (!m_wantVertical) break; // read for the cross sections' heights only
    if (p.pieces.size() > 1) {
      // The first few pieces by their stations, the rest counted.
      const size_t named = p.pieces.size() > kNamedInText ? kNamedInText : p.pieces.size();
      std::string list;
      for (size_t k = 0; k < named; ++k)
        list += std::string(k == 0 ? "" : k + 1 < p.pieces.size() ? ", " : " and ") + "from " +
                StationText(p.pieces[k].first) + " to " + StationText(p.pieces[k].second);
      if (named < p.pieces.size()) list += " and " + std::to_string(p.pieces.size() - named) + " more";
      m_messages.push_back("alignment \"" + Excerpt(a.name) + "\": profile \"" + Excerpt(p.name) +
                           "\" is given in " + std::to_string(p.pieces.size()) + " pieces, " + list +
                           ": the road takes them as one profile" + p.joined);
    }
    auto v = std::make_unique<CIEVerticalAlignment>();
    v->SetName(Wide(WithoutRoundBrackets(p.name) + "(" + a.name + ")"));
    v->SetOwnName(Wide(p.name));
    for (const auto &e : p.elements) {
      auto element = std::make_unique<CIEVerticalElement>(e.type);
      element->SetDataValue(CIEVerticalElement::eStation, e.station);
      element->SetDataValue(CIEVerticalElement::eElevation, e.elevation);
      const double nan = std::numeric_limits<double>::quiet_NaN();
      element->SetDataValue(CIEVerticalElement::eCurveLength, e.lengthNotANumber ? nan : e.length);
      element->SetDataValue(CIEVerticalElement::eRadius, e.radius);
      element->SetDataValue(CIEVerticalElement::eLengthIn, e.lengthNotANumber ? nan : e.lengthIn);
      element->SetDataValue(CIEVerticalElement::eLengthOut, e.lengthNotANumber ? nan : e.lengthOut);
      v->AddVerticalElement(std::move(element));
    }
    parts->push_back(std::move(v));
  }
}

} // namespace landxml
