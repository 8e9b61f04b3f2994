// Profiles:
//     Profile/ProfAlign                vertical alignments "ProfAlign(Alignment)" of PVI,
//                                      ParaCurve, UnsymParaCurve and CircCurve (its radius
//                                      as given: negative for a crest)            (6)
// An alignment's profiles are read where its cross sections are asked for as well: the first of
// them tells how the cross sections give their heights (LandXMLCrossSections.cpp).
//
// A Profile may give one profile in pieces, as an export of an alignment whose plan has a gap
// writes it: ProfAligns of the same name whose stations lie apart. Those are one profile, joined
// in station order (the grade from the last point of a piece to the first of the next runs across
// the gap, as a line joins a gap in plan); pieces whose stations overlap, or that are named apart,
// stay profiles of their own.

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

// The stations from and to which a profile's elements run, its curves over their lengths.
std::pair<double, double> StationRange(const RawProfile &p) {
  double from = INFINITY, to = -INFINITY;
  for (const RawVertical &e : p.elements) {
    const bool unsymmetric = e.type == CIEVerticalElement::eUnsymmetricParabola;
    from = std::min(from, e.station - (unsymmetric ? e.lengthIn : e.length / 2));
    to = std::max(to, e.station + (unsymmetric ? e.lengthOut : e.length / 2));
  }
  return {from, to};
}

} // namespace

// Joins the profiles of one Profile that share a name and whose stations lie more than 1 mm
// apart into one, in station order, where it takes the first piece's place; pieces that
// overlap (or meet) are left as they are, as are profiles without elements.
void Parse::JoinProfilePieces(std::vector<RawProfile> *profiles) const {
  const double apart = 0.001 / m_jobMetres;
  enum : char { kOpen, kJoined, kAlone };
  std::vector<char> state(profiles->size(), kOpen);
  std::vector<RawProfile> out;
  for (size_t i = 0; i < profiles->size(); ++i) {
    if (state[i] == kJoined) continue;
    RawProfile &first = (*profiles)[i];
    if (state[i] == kOpen && !first.elements.empty()) {
      // The pieces of this name, by the station they start at.
      std::vector<std::pair<std::pair<double, double>, size_t>> ranges;
      for (size_t j = i; j < profiles->size(); ++j)
        if ((*profiles)[j].name == first.name && !(*profiles)[j].elements.empty())
          ranges.push_back({StationRange((*profiles)[j]), j});
      std::stable_sort(ranges.begin(), ranges.end(),
                       [](const auto &l, const auto &r) { return l.first.first < r.first.first; });
      bool disjoint = ranges.size() > 1;
      for (size_t k = 1; k < ranges.size() && disjoint; ++k)
        disjoint = ranges[k].first.first - ranges[k - 1].first.second > apart;
      if (disjoint) {
        RawProfile joined;
        joined.name = first.name;
        for (const auto &[range, j] : ranges) {
          state[j] = kJoined;
          joined.pieces.push_back(range);
          const std::vector<RawVertical> &elements = (*profiles)[j].elements;
          joined.elements.insert(joined.elements.end(), elements.begin(), elements.end());
        }
        out.push_back(std::move(joined));
        continue;
      }
      // Overlapping pieces: each stays a profile of its own.
      for (const auto &range : ranges) state[range.second] = kAlone;
    }
    out.push_back(std::move(first));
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
                           ": the road takes them as one profile, a straight grade across the " +
                           (p.pieces.size() == 2 ? "gap" : "gaps") + " between them");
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
