// Profiles:
//     Profile/ProfAlign                vertical alignments "ProfAlign(Alignment)" of PVI,
//                                      ParaCurve, UnsymParaCurve and CircCurve (its radius
//                                      as given: negative for a crest)            (6)
// An alignment's profiles are read where its cross sections are asked for as well: the first of
// them tells how the cross sections give their heights (LandXMLCrossSections.cpp).

#include "LandXMLParse.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace landxml {

bool Parse::ReadProfile(std::vector<RawProfile> *profiles) {
  std::string profileName = AttributeOr("name");
  return Children([&](std::string_view name) {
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
    profiles->push_back(std::move(p));
    return Child::Done;
  });
}

// The vertical alignments of the alignment's profiles, where they are asked for.
void Parse::BuildProfiles(const RawAlignment &a, std::vector<std::unique_ptr<CIEAlignmentPart>> *parts) {
  for (const auto &p : a.profiles) {
    if (!m_wantVertical) break; // read for the cross sections' heights only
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
