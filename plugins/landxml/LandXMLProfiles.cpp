// Profiles:
//     Profile/ProfAlign                vertical alignments "ProfAlign(Alignment)" of PVI,
//                                      ParaCurve, UnsymParaCurve and CircCurve (its radius
//                                      as given: negative for a crest)            (6)
// An alignment's profiles are read where its cross sections are asked for as well: the first of
// them tells how the cross sections give their heights (LandXMLCrossSections.cpp).
//
// A Profile may give one profile in pieces: ProfAligns of the same name, as an export of an
// alignment whose plan has a gap writes it (their stations apart), or as an exporter splits a
// profile (each piece starting where the one before ends, on its last point). Those are one
// profile, joined in station order, and a text names the pieces:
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
#include <memory>
#include <optional>
#include <string>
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
      if (!LengthAttr("length", &length) || !LengthAttr("radius", &radius) || !LengthAttr("lengthIn", &lengthIn) ||
          !LengthAttr("lengthOut", &lengthOut))
        return Child::Fail;
      if (!Text(&text) || !Numbers(text, "a profile point", 2, 0, &v)) return Child::Fail;
      e.station = v[0] * m_lengthFactor;
      e.elevation = v[1] * m_lengthFactor;
      e.radius = radius.value_or(0);
      e.lengthIn = lengthIn.value_or(0);
      e.lengthOut = lengthOut.value_or(0);
      e.length = e.type == CIEVerticalElement::eUnsymmetricParabola ? e.lengthIn + e.lengthOut : length.value_or(0);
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

// A profile's height and grade at a station, as the conversion lays its elements: straight grades
// between the PVIs, and a curve (a circular one too, as the road takes it) a parabola over its
// length between the grades either side of its PVI. An unsymmetric curve, which the conversion
// leaves out, counts as its PVI. Before the first PVI and after the last the end grades run on.
class ProfileShape {
public:
  explicit ProfileShape(const std::vector<RawVertical> &elements) : m_e(elements) {}

  // The height (first) and grade (second) at the station.
  std::pair<double, double> At(double x) const {
    if (m_e.empty()) return {0, 0};
    for (size_t i = 0; i < m_e.size(); ++i) {
      const RawVertical &e = m_e[i];
      if (!IsSymmetricCurve(e) || x < e.station - e.length / 2 || x > e.station + e.length / 2) continue;
      const double g1 = GradeIn(i), g2 = GradeOut(i), u = x - (e.station - e.length / 2);
      const double k = (g2 - g1) / (2 * e.length);
      return {e.elevation - g1 * e.length / 2 + g1 * u + k * u * u, g1 + 2 * k * u};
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
// them), and a PVI at either station where it is not the profile's own end. An unsymmetric curve
// across either station is left out (the conversion leaves it out anyway).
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
  for (const RawVertical &e : p.elements) {
    const auto [a, b] = ElementRange(e);
    if (b < from - tolerance || a > to + tolerance) continue;
    if (e.type == CIEVerticalElement::ePVI || !(b > a)) {
      // A point at a cut station: the cut's own point stands for it.
      if ((cutFrom && e.station <= from + tolerance) || (cutTo && e.station >= to - tolerance)) continue;
      out->push_back(e);
    } else if (a >= from - tolerance && b <= to + tolerance) {
      out->push_back(e);
    } else if (IsSymmetricCurve(e)) {
      const double x0 = std::max(a, from), x1 = std::min(b, to);
      if (!(x1 - x0 > tolerance)) continue;
      const auto [height, grade] = shape.At(x0);
      RawVertical part = e;
      part.station = (x0 + x1) / 2;
      part.elevation = height + grade * (x1 - x0) / 2;
      part.length = x1 - x0;
      out->push_back(part);
    }
  }
  if (cutTo) point(to);
}

} // namespace

// Joins the profiles of one Profile that share a name into one, in station order, where it takes
// the first piece's place (see the opening comment); profiles without elements are left as they
// are.
void Parse::JoinProfilePieces(std::vector<RawProfile> *profiles) const {
  const double apart = 0.001 / m_jobMetres;        // pieces nearer than this meet, at one height within it
  const double tolerance = 1e-6 / m_jobMetres;     // a station this near to an element's is the element's
  std::vector<bool> taken(profiles->size(), false); // joined into an earlier profile
  std::vector<RawProfile> out;
  for (size_t i = 0; i < profiles->size(); ++i) {
    if (taken[i]) continue;
    // The pieces of this name, by the station they start at.
    std::vector<std::pair<std::pair<double, double>, size_t>> ranges;
    if (!(*profiles)[i].elements.empty())
      for (size_t j = i; j < profiles->size(); ++j)
        if ((*profiles)[j].name == (*profiles)[i].name && !(*profiles)[j].elements.empty())
          ranges.push_back({StationRange((*profiles)[j]), j});
    if (ranges.size() < 2) {
      out.push_back(std::move((*profiles)[i]));
      continue;
    }
    std::stable_sort(ranges.begin(), ranges.end(),
                     [](const auto &l, const auto &r) { return l.first.first < r.first.first; });
    RawProfile joined;
    joined.name = (*profiles)[i].name;
    // Which piece gives the profile over which stations, in station order.
    struct Stretch {
      size_t piece;
      double from, to;
    };
    std::vector<Stretch> stretches;
    std::vector<std::string> overlaps;
    for (const auto &[range, j] : ranges) {
      taken[j] = true;
      joined.pieces.push_back(range);
      const auto [s, e] = range;
      if (stretches.empty() || s - stretches.back().to > apart) {
        stretches.push_back({j, s, e});
        continue;
      }
      // It meets or overlaps the profile so far: it takes over from its first station, and
      // the profile so far resumes after it where it ends before that.
      const double reach = stretches.back().to;
      if (s < reach - apart)
        overlaps.push_back("the piece from " + StationText(s) + " overlaps the profile before it from " +
                           StationText(s) + " to " + StationText(std::min(e, reach)) +
                           ": it takes over from its first station" +
                           (e < reach - apart ? ", and the profile before it resumes at " + StationText(e) : ""));
      std::vector<Stretch> next;
      for (const Stretch &t : stretches)
        if (t.from < s - tolerance) next.push_back({t.piece, t.from, std::min(t.to, s)});
      next.push_back({j, s, e});
      for (const Stretch &t : stretches)
        if (t.to > e + tolerance) next.push_back({t.piece, std::max(t.from, e), t.to});
      stretches = std::move(next);
    }
    std::vector<std::string> gaps, steps;
    for (size_t k = 0; k < stretches.size(); ++k) {
      const Stretch &t = stretches[k];
      const RawProfile &piece = (*profiles)[t.piece];
      double to = t.to;
      bool onePoint = false; // the next stretch starts on this one's last point
      if (k + 1 < stretches.size()) {
        const Stretch &n = stretches[k + 1];
        if (n.from - t.to > apart) {
          gaps.push_back("from " + StationText(t.to) + " to " + StationText(n.from));
        } else {
          const double here = ProfileShape(piece.elements).At(t.to).first;
          const double there = ProfileShape((*profiles)[n.piece].elements).At(n.from).first;
          onePoint = std::fabs(there - here) <= apart;
          if (!onePoint) {
            to = n.from - apart;
            steps.push_back("at " + StationText(n.from) + " the profile steps from " + LengthText(here) + " to " +
                            LengthText(there));
          }
        }
      }
      if (to < t.to && !(to - t.from > tolerance)) continue; // nothing left before the step
      const size_t before = joined.elements.size();
      AppendPart(piece, t.from, to, tolerance, &joined.elements);
      if (onePoint && joined.elements.size() > before && joined.elements.back().type == CIEVerticalElement::ePVI &&
          joined.elements.back().station >= t.to - apart)
        joined.elements.pop_back();
    }
    if (overlaps.empty() && steps.empty()) {
      if (!gaps.empty())
        joined.joined = std::string(", a straight grade across the ") + (gaps.size() == 1 ? "gap" : "gaps") +
                        " between them";
    } else {
      for (const std::string &o : overlaps) joined.joined += "; " + o;
      for (const std::string &s : steps) joined.joined += "; " + s;
      for (const std::string &g : gaps) joined.joined += "; a straight grade across the gap " + g;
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
      std::string list;
      for (size_t k = 0; k < p.pieces.size(); ++k)
        list += std::string(k == 0 ? "" : k + 1 < p.pieces.size() ? ", " : " and ") + "from " +
                StationText(p.pieces[k].first) + " to " + StationText(p.pieces[k].second);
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
      element->SetDataValue(CIEVerticalElement::eCurveLength, e.length);
      element->SetDataValue(CIEVerticalElement::eRadius, e.radius);
      element->SetDataValue(CIEVerticalElement::eLengthIn, e.lengthIn);
      element->SetDataValue(CIEVerticalElement::eLengthOut, e.lengthOut);
      v->AddVerticalElement(std::move(element));
    }
    parts->push_back(std::move(v));
  }
}

} // namespace landxml
