/*
 * Implements bounds-checked access to alignment segments and station equations, and a compact
 * store for cross sections. The store keeps the texts and points of its sections in shared flat
 * arrays, where a section refers to its texts by index and to its points by offset and count.
 * Texts are therefore added first, and the indices returned are passed on with the section that
 * uses them.
 */
#include "imex/CIEAlignment.h"

#include <iterator>

CIESegment::~CIESegment() = default;
CIELine2D::~CIELine2D() = default;
CIECurve::~CIECurve() = default;
CIESpiral::~CIESpiral() = default;
CIEAlignmentPart::~CIEAlignmentPart() = default;
CIEHorizontalAlignment::~CIEHorizontalAlignment() = default;
CIELongSection::~CIELongSection() = default;
CIEVerticalElement::~CIEVerticalElement() = default;
CIEVerticalAlignment::~CIEVerticalAlignment() = default;
CIECrossSectionSet::~CIECrossSectionSet() = default;

const char *CIESpiral::KindName(int type) {
  static const char *const kNames[] = {nullptr, "clothoid", "bloss", "biquadratic", "cosine", "cubic",
                                       "sinusoid", "revBiquadratic", "revBloss", "revCosine", "revSinusoid",
                                       "sineHalfWave", "cubicParabola", "japaneseCubic", "radioid",
                                       "weinerBogen", "biquadraticParabola"};
  // Ties the table's length to the last enumerator but cannot check the order, so a new kind needs
  // its name at its own value. Type 16 gives the last name; 0, 17 and negative types give nullptr.
  static_assert(std::size(kNames) == eBiquadraticParabola + 1);
  return type >= 0 && type < static_cast<int>(std::size(kNames)) ? kNames[type] : nullptr;
}

CIEPosition2D CIESegment::GetPosition(int index) const {
  if (index < 0 || index >= kPositions) return {};
  return m_positions[index];
}

// An index out of range reads as 0, which a caller cannot tell from a stored 0.
double CIESegment::GetDataValue(int index) const {
  if (index < 0 || index >= kDataValues) return 0;
  return m_values[index];
}

void CIESegment::SetPosition(int index, const CIEPosition2D &position) {
  if (index >= 0 && index < kPositions) m_positions[index] = position;
}

void CIESegment::SetDataValue(int index, double value) {
  if (index >= 0 && index < kDataValues) m_values[index] = value;
}

const CIEStationEquation *CIEHorizontalAlignment::GetStationEquationAt(int index) const {
  if (index < 0 || index >= GetNumberOfStationEquations()) return nullptr;
  return &m_equations[static_cast<size_t>(index)];
}

int32_t CIECrossSectionSet::AddText(std::u16string_view text) {
  // The offset is taken before the text is appended: adding "AB" and then "C" records {0, 2} and
  // {2, 1} and returns 0 and 1.
  m_textSpans.push_back({static_cast<uint32_t>(m_texts.size()), static_cast<uint32_t>(text.size())});
  m_texts.insert(m_texts.end(), text.begin(), text.end());
  return static_cast<int32_t>(m_textSpans.size() - 1);
}

// The view points into the shared buffer, so a later AddText that reallocates it, or
// ReleaseSections, leaves the view dangling. A negative index gives an empty text.
std::u16string_view CIECrossSectionSet::GetText(int32_t text) const {
  if (text < 0 || static_cast<size_t>(text) >= m_textSpans.size()) return {};
  const Text &t = m_textSpans[static_cast<size_t>(text)];
  return std::u16string_view(m_texts.data() + t.at, t.length);
}

void CIECrossSectionSet::AddCrossSection(double station, bool rightSide, int32_t name, int32_t templateName,
                                         std::span<const CIECrossSectionPoint> points) {
  // Must precede the insertion below, since the current size of m_points is the offset of this
  // section's first point.
  m_sections.push_back({station, rightSide, name, templateName, static_cast<uint32_t>(m_points.size()),
                        static_cast<uint32_t>(points.size())});
  m_points.insert(m_points.end(), points.begin(), points.end());
}

void CIECrossSectionSet::Reserve(size_t sections, size_t points, size_t textUnits) {
  m_sections.reserve(sections);
  m_points.reserve(points);
  m_texts.reserve(textUnits);
}

CIECrossSection CIECrossSectionSet::GetCrossSectionAt(int index) const {
  if (index < 0 || index >= GetNumberOfCrossSections()) return {};
  const Section &s = m_sections[static_cast<size_t>(index)];
  return {s.station, s.right, GetText(s.name), GetText(s.templateName),
          std::span<const CIECrossSectionPoint>(m_points.data() + s.first, s.count)};
}

// Swapping with empty temporaries gives the memory back, where clear() would keep the capacity.
// Text indices handed out earlier become invalid.
void CIECrossSectionSet::ReleaseSections() {
  decltype(m_sections)().swap(m_sections);
  decltype(m_points)().swap(m_points);
  decltype(m_texts)().swap(m_texts);
  decltype(m_textSpans)().swap(m_textSpans);
}
