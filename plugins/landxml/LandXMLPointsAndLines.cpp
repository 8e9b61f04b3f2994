// Points and line-work: the design's CgPoints and PlanFeatures.
//   CgPoints/CgPoint "N E [Z]"        design points (notes: desc, else code)     points (2)
//   PlanFeatures/PlanFeature/CoordGeom composite lines named after the feature    lines (1)
// A point given by reference (pntRef) is taken from the CgPoint of that name; a reference to a
// point the design does not have spoils its part. A CgPoint whose position cannot be read is left
// out (the CgPoints in one text with their count), and a reference to it finds no point.
// A plan feature's CoordGeom is read and placed as an alignment's (LandXMLAlignments.cpp); its
// segment keeps the elevation of each end's own point (kIENoElevation for an end given in plan
// only).

#include "LandXMLParse.h"

#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/LargeBlocks.h"

namespace landxml {

// The fewest bytes a CgPoint takes in a document ("<CgPoint>0 0</CgPoint>"), by which the room
// for the CgPoints is reserved: no more than the rest of the document can hold.
constexpr uint64_t kLeastCgPointBytes = 22;

// CgPoints are kept as read, without a copy of each text of its own: named ones for the
// references to them, all of them as design points when points are wanted.
bool Parse::ReadCgPoints() {
  if (m_cgPoints.empty()) {
    const uint64_t room = BytesAhead() / kLeastCgPointBytes;
    if (room < (uint64_t{1} << 31)) platform::ReserveLarge(m_cgPoints, static_cast<size_t>(room));
  }
  std::string copy;
  return Children([&](std::string_view name) {
    if (name == "CgPoints") return Step(ReadCgPoints());
    if (name != "CgPoint") return Child::Skip;
    RawCgPoint p;
    p.texts = m_cgTexts.size();
    const auto take = [&](const char *attribute, uint32_t &length) {
      const std::string_view text = AttributeView(attribute, {}, &copy);
      if (text.size() > UINT32_MAX) throw std::bad_alloc();
      m_cgTexts += text;
      length = static_cast<uint32_t>(text.size());
    };
    take("name", p.name);
    // The texts of a point that is not wanted serve no reference.
    if (m_wantPoints) {
      take("desc", p.desc);
      take("code", p.code);
    }
    RawPoint &point = m_cgPoint;
    point.ref.clear();
    std::optional<Failure> refused;
    if (!Part([&] { return ReadPoint(&point); }, &refused)) return Child::Fail;
    if (refused) {
      // A point whose position cannot be read is left out (when points are asked for, with a
      // word); a reference to it finds no point.
      if (m_wantPoints && m_refusedCgPoints++ == 0) {
        m_firstRefusedCgPoint = *refused;
        m_firstRefusedCgPointName = "point \"" + Excerpt(CgText(p, 0, p.name)) + "\"";
      }
      m_cgTexts.resize(p.texts);
      return Child::Done;
    }
    if (!point.ref.empty() || (!m_wantPoints && p.name == 0)) {
      // A point that only refers to another one, or that nothing can use.
      m_cgTexts.resize(p.texts);
      return Child::Done;
    }
    p.north = point.north;
    p.east = point.east;
    p.elevation = point.elevation;
    p.hasElevation = point.hasElevation;
    m_cgPoints.push_back(p);
    return Child::Done;
  });
}

std::string_view Parse::CgText(const RawCgPoint &p, size_t offset, uint32_t length) const {
  return std::string_view(m_cgTexts).substr(p.texts + offset, length);
}

bool Parse::ReadPlanFeatures() {
  return Children([&](std::string_view name) {
    if (name != "PlanFeature") return Child::Skip;
    RawPlanFeature f;
    f.name = AttributeOr("name");
    f.desc = AttributeOr("desc");
    std::optional<Failure> refused;
    bool ok = Part([&] {
      return Children([&](std::string_view part) {
        if (part != "CoordGeom") return Child::Skip;
        return Step(ReadCoordGeom(&f.segments));
      });
    }, &refused);
    if (!ok) return Child::Fail;
    if (refused) {
      f.segments.clear();
      f.refusal = std::move(refused);
    }
    m_planFeatures.push_back(std::move(f));
    return Child::Done;
  });
}

// A point given by reference (pntRef) takes the position of the first CgPoint of that name.
bool Parse::Resolve(RawPoint *p) {
  if (!p->given || p->ref.empty()) return true;
  // The CgPoints by name (the first of a name), made when the first reference is resolved.
  if (!m_cgPointsByName) {
    m_cgPointsByName = true;
    for (uint32_t i = 0; i < m_cgPoints.size(); ++i)
      if (m_cgPoints[i].name) m_cgPointByName.emplace(CgText(m_cgPoints[i], 0, m_cgPoints[i].name), i);
  }
  auto it = m_cgPointByName.find(p->ref);
  if (it == m_cgPointByName.end()) return Malformed("a reference to the missing point \"" + Excerpt(p->ref) + "\"");
  const RawCgPoint &c = m_cgPoints[it->second];
  *p = RawPoint{true, c.north, c.east, c.elevation, c.hasElevation, {}};
  return true;
}

bool Parse::ResolveSegments(std::vector<RawSegment> &segments) {
  for (auto &s : segments)
    if (!Resolve(&s.start) || !Resolve(&s.end) || !Resolve(&s.centre) || !Resolve(&s.pi)) return false;
  // A piece of a point list between two points at one place (a point given twice) is none.
  std::erase_if(segments, [](const RawSegment &s) { return s.piece && Distance(s.start, s.end) == 0; });
  return true;
}

// Notes the CgPoints refused, in one text with their count.
void Parse::NoteRefusedCgPoints() {
  if (m_refusedCgPoints > 0) {
    const Failure &why = m_firstRefusedCgPoint;
    const std::string text =
        m_refusedCgPoints == 1
            ? m_firstRefusedCgPointName + " is not converted: " + why.text
            : std::to_string(m_refusedCgPoints) + " points are not converted (the first, " + m_firstRefusedCgPointName +
                  ": " + why.text + ")";
    m_refusals.push_back(Failure{why.result, text});
    m_messages.push_back(text);
  }
}

// The design points, where points are asked for.
void Parse::BuildDesignPoints(CIEDataset *dataset) {
  for (const RawCgPoint &p : m_cgPoints) {
    if (!m_wantPoints) break;
    const std::string_view name = CgText(p, 0, p.name), desc = CgText(p, p.name, p.desc),
                           code = CgText(p, size_t{p.name} + p.desc, p.code);
    CIEStation station(p.north, p.east, p.elevation, p.hasElevation);
    station.SetNotes(CVrxStringT::FromUtf8(desc.empty() ? code : desc));
    auto point = std::make_unique<CIEDesignPoint>(station);
    point->SetName(CVrxStringT::FromUtf8(name));
    point->SetCode(CVrxStringT::FromUtf8(code));
    dataset->AddObject(std::move(point));
  }
}

// The composite lines of the plan features. A feature without a name is named in the texts by
// its description, and one with neither by the design file's name without its folder and
// extension ("DEFAULT" where there is none), as the conversion names its layer; one that holds no
// line (only a Location, or an empty CoordGeom) is no line: it is named in a text and not
// converted.
void Parse::BuildLines(CIEDataset *dataset) {
  std::string designName = dataset->GetName().ToUtf8();
  designName.erase(0, designName.find_last_of("/\\") + 1); // (npos + 1: nothing)
  if (const size_t dot = designName.rfind('.'); dot != std::string::npos) designName.erase(dot);
  if (designName.empty()) designName = "DEFAULT";
  for (auto &f : m_planFeatures) {
    const std::string &label = !f.name.empty() ? f.name : !f.desc.empty() ? f.desc : designName;
    const std::string part = "line \"" + Excerpt(label) + "\"";
    if (f.refusal) {
      Refuse(part, *f.refusal);
      continue;
    }
    if (f.segments.empty()) {
      m_messages.push_back("plan feature \"" + Excerpt(label) + "\" holds no line and is not converted");
      continue;
    }
    if (const std::string unjoined = PlaceElements(&f.segments); !unjoined.empty()) {
      Refuse(part, Failure{eIEMalformed, unjoined});
      continue;
    }
    auto line = std::make_unique<CIEHorizontalAlignment>();
    line->SetName(Wide(f.name));
    line->SetDescription(Wide(f.desc));
    if (!BuildSegments(f.segments, 0, line.get())) {
      Refuse(part, TakeFailure());
      continue;
    }
    if (const std::string gaps = PIEndGapText(f.segments); !gaps.empty()) m_messages.push_back(part + ": " + gaps);
    dataset->AddCompositeLine(std::move(line));
  }
}

} // namespace landxml
