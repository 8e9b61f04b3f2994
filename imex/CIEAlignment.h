// Alignment parts: horizontal alignments made of line, curve and spiral segments, vertical
// alignments (profiles) and cross-section sets. A vertical alignment or cross-section set
// names the horizontal alignment it belongs to inside its own name: "prefix(alignment)", as
// in "Design(Main)". The same horizontal-alignment class holds the composite lines of a
// dataset (plan features: named chains of lines, curves and spirals, with elevations).
//
// Segments keep numbered positions and data values; a number a segment does not fill holds 0
// (a position: undefined). The tables, in the units of ImexTypes.h:
//
//   CIELine2D   positions 0 start, 1 end, 2 the start and end elevations as (north, east)
//                         (defined when either end has one; an end without one holds
//                         kIENoElevation)
//               values    0 azimuth, 1 length, 2 start station
//   CIECurve    positions 0 start, 1 centre, 2 end, 3 point of intersection of the tangents,
//                         4 the start and end elevations as (north, east) (defined when
//                         either end has one; an end without one holds kIENoElevation)
//               values    0 length, 1 radius (positive: turning clockwise), 2 chord,
//                         3 start azimuth, 4 start station, 5 end azimuth, 6 central angle (>= 0)
//   CIESpiral   positions 0 start, 1 end, 2 point of intersection of the tangents, 3 the start
//                         and end elevations as (north, east) (as a line's)
//               values    0 length, 1 start radius, 3 start direction counted counter-clockwise
//                         from north (360 degrees minus the start azimuth), 4 start station,
//                         5 end azimuth, 6 end radius, 7 spiral type (ESpiralType; 0 when
//                         both radii are infinite: the segment is straight), 2 the total
//                         change of direction (>= 0)
//               radii: 0 for an infinite radius; positive when turning clockwise
//
// A segment whose start direction the design does not give (no positions, no azimuth)
// continues the direction of the segment before it (IsAzToPrevEl).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "imex/CIEObjects.h"
#include "imex/CIEOwnedList.h"
#include "platform/LargeBlocks.h"

// The elevation of a segment's end that has none, in a segment's elevations (CIELine2D,
// CIECurve and CIESpiral): the machine-control library's unset value, a subnormal number that no design gives.
inline constexpr double kIENoElevation = 2e-308;

class IMEX_API CIESegment {
public:
  static constexpr int kPositions = 5;
  static constexpr int kDataValues = 8;

  explicit CIESegment(int kind) : m_kind(kind) {}
  virtual ~CIESegment();
  CIESegment(const CIESegment &) = delete;
  CIESegment &operator=(const CIESegment &) = delete;

  int GetKind() const { return m_kind; }
  // The position or data value of that number; undefined or 0 outside the table.
  CIEPosition2D GetPosition(int index) const;
  double GetDataValue(int index) const;
  void SetPosition(int index, const CIEPosition2D &position);
  void SetDataValue(int index, double value);
  bool IsAzToPrevEl() const { return m_azToPrevious; }
  void SetAzToPrevEl(bool continues) { m_azToPrevious = continues; }

private:
  int m_kind;
  CIEPosition2D m_positions[kPositions];
  double m_values[kDataValues] = {};
  bool m_azToPrevious = false;
};

class IMEX_API CIELine2D : public CIESegment {
public:
  enum Position { eStart = 0, eEnd = 1, eElevations = 2 };
  enum DataValue { eAzimuth = 0, eLength = 1, eStartStation = 2 };
  CIELine2D() : CIESegment(eIESegmentLine) {}
  ~CIELine2D() override;
};

class IMEX_API CIECurve : public CIESegment {
public:
  enum Position { eStart = 0, eCentre = 1, eEnd = 2, eIntersection = 3, eElevations = 4 };
  enum DataValue { eLength = 0, eRadius = 1, eChord = 2, eStartAzimuth = 3, eStartStation = 4, eEndAzimuth = 5, eCentralAngle = 6 };
  CIECurve() : CIESegment(eIESegmentCurve) {}
  ~CIECurve() override;
};

class IMEX_API CIESpiral : public CIESegment {
public:
  enum Position { eStart = 0, eEnd = 1, eIntersection = 2, eElevations = 3 };
  enum DataValue {
    eLength = 0, eStartRadius = 1, eTotalAngle = 2, eStartDirectionCCW = 3, eStartStation = 4,
    eEndAzimuth = 5, eEndRadius = 6, eSpiralType = 7
  };
  // The transition curve's kind.
  enum ESpiralType {
    eStraight = 0, eClothoid = 1, eBloss = 2, eBiquadratic = 3, eCosine = 4, eCubic = 5, eSinusoid = 6,
    eRevBiquadratic = 7, eRevBloss = 8, eRevCosine = 9, eRevSinusoid = 10, eSineHalfWave = 11,
    eCubicParabola = 12, eJapaneseCubic = 13, eRadioid = 14, eWeinerBogen = 15, eBiquadraticParabola = 16
  };
  // The kind's name as LandXML writes it in spiType ("biquadraticParabola"); null for the
  // straight and for a number that names no kind.
  static const char *KindName(int type);
  CIESpiral() : CIESegment(eIESegmentSpiral) {}
  ~CIESpiral() override;
};

// A part of the alignment parts dictionary; an object of type eIEObjAlignmentPart.
class IMEX_API CIEAlignmentPart : public CIEObject {
public:
  ~CIEAlignmentPart() override;
  int GetPartType() const { return m_partType; }
  const CVrxStringT &GetDescription() const { return m_description; }
  void SetDescription(const CVrxStringT &text) { m_description = text; }
  // A profile's or cross-section set's own name as the design gives it, without its alignment's
  // ("Layout (1)" where the part's name is "Layout [1](Alignment - (1))"): what texts to the user
  // call it. Empty when the importer gives none.
  const CVrxStringT &GetOwnName() const { return m_ownName; }
  void SetOwnName(const CVrxStringT &name) { m_ownName = name; }

protected:
  explicit CIEAlignmentPart(int partType) : CIEObject(eIEObjAlignmentPart), m_partType(partType) {}

private:
  int m_partType;
  CVrxStringT m_description;
  CVrxStringT m_ownName;
};

// A station equation: from the internal (continuous) station on, stations are counted from
// the ahead value; the back value is the station that ends there.
struct IMEX_API CIEStationEquation {
  double internalStation = 0;
  double backStation = 0;
  double aheadStation = 0;
  bool increasing = true;
};

class IMEX_API CIEHorizontalAlignment : public CIEAlignmentPart {
public:
  CIEHorizontalAlignment() : CIEAlignmentPart(eIEPartHorizontal) {}
  ~CIEHorizontalAlignment() override;

  // The design point where the alignment starts; null when the design gives none.
  const CIEDesignPoint *GetStartPoint() const { return m_start.get(); }
  void SetStartPoint(std::unique_ptr<CIEDesignPoint> point) { m_start = std::move(point); }
  double GetStartStation() const { return m_startStation; }
  void SetStartStation(double station) { m_startStation = station; }

  CIESegment *AddSegment(std::unique_ptr<CIESegment> segment) { return m_segments.Add(std::move(segment)); }
  int GetNumberOfSegments() const { return m_segments.Size(); }
  // The segment at the index; null outside the alignment.
  CIESegment *GetSegmentAt(int index) const { return m_segments.At(index); }

  void AddStationEquation(const CIEStationEquation &equation) { m_equations.push_back(equation); }
  int GetNumberOfStationEquations() const { return static_cast<int>(m_equations.size()); }
  // The equation at the index; null outside the list.
  const CIEStationEquation *GetStationEquationAt(int index) const;

private:
  std::unique_ptr<CIEDesignPoint> m_start;
  double m_startStation = 0;
  CIEOwnedList<CIESegment> m_segments;
  std::vector<CIEStationEquation> m_equations;
};

// An element of a profile as the library's long sections describe it. Types: 0 a symmetric
// parabola at the station and elevation of its intersection point, any other a plain vertical
// intersection point. Data values: 0 station, 1 elevation, 2 curve length.
class IMEX_API CIELongSection {
public:
  enum DataValue { eStation = 0, eElevation = 1, eCurveLength = 2 };
  CIELongSection(int type, double station, double elevation, double curveLength)
      : m_type(type), m_values{station, elevation, curveLength} {}
  virtual ~CIELongSection();
  int GetType() const { return m_type; }
  double GetDataValue(int index) const { return index >= 0 && index < 3 ? m_values[index] : 0; }

private:
  int m_type;
  double m_values[3];
};

// An element of a profile: a vertical intersection point with or without a vertical curve.
// Data values: 0 station, 4 elevation of the intersection point, 2 curve length (the whole
// length, for an unsymmetric parabola the sum of its two halves), 5 radius of a circular
// curve, 6 and 7 the lengths before and after the intersection point of an unsymmetric
// parabola; the others 0.
class IMEX_API CIEVerticalElement {
public:
  enum EType { ePVI = 0, eParabola = 1, eCircular = 2, eUnsymmetricParabola = 3 };
  enum DataValue { eStation = 0, eCurveLength = 2, eElevation = 4, eRadius = 5, eLengthIn = 6, eLengthOut = 7 };
  static constexpr int kDataValues = 8;

  explicit CIEVerticalElement(int type) : m_type(type) {}
  virtual ~CIEVerticalElement();
  int GetType() const { return m_type; }
  double GetDataValue(int index) const { return index >= 0 && index < kDataValues ? m_values[index] : 0; }
  void SetDataValue(int index, double value) {
    if (index >= 0 && index < kDataValues) m_values[index] = value;
  }

private:
  int m_type;
  double m_values[kDataValues] = {};
};

// A profile: either long sections or vertical elements, in station order.
class IMEX_API CIEVerticalAlignment : public CIEAlignmentPart {
public:
  CIEVerticalAlignment() : CIEAlignmentPart(eIEPartVertical) {}
  ~CIEVerticalAlignment() override;

  CIELongSection *AddLongSection(std::unique_ptr<CIELongSection> section) { return m_sections.Add(std::move(section)); }
  int GetNumberOfLongSections() const { return m_sections.Size(); }
  CIELongSection *GetLongSectionAt(int index) const { return m_sections.At(index); }

  CIEVerticalElement *AddVerticalElement(std::unique_ptr<CIEVerticalElement> element) { return m_elements.Add(std::move(element)); }
  int GetNumberOfVerticalElements() const { return m_elements.Size(); }
  CIEVerticalElement *GetVerticalElementAt(int index) const { return m_elements.At(index); }

private:
  CIEOwnedList<CIELongSection> m_sections;
  CIEOwnedList<CIEVerticalElement> m_elements;
};

// A point of one side of a cross section, counted outward from the centre line: its horizontal
// distance from the centre line (>= 0) and its elevation; its code (what the point is) is a text
// of its set, kIENoText where it has none.
inline constexpr int32_t kIENoText = -1;
struct IMEX_API CIECrossSectionPoint {
  double offset = 0;
  double elevation = 0;
  int32_t code = kIENoText;
};

// One side of the road at one station, as its set holds it: a view that stays valid while the
// set is not changed.
struct IMEX_API CIECrossSection {
  double station = 0;
  bool rightSide = false;
  std::u16string_view name;         // the design surface's name
  std::u16string_view templateName; // the name of the side's template ("R150.000")
  std::span<const CIECrossSectionPoint> points;
};

// The cross sections of one design surface along an alignment, in station order (at each
// station the left side before the right side). A corridor gives a set a section every few
// metres: the sides are kept in one list, their points in another and their texts in one
// buffer, not as an object each.
//
// Heights: the elevations of the template points are absolute heights, unless the set is
// marked relative to the profile: then each is the height above (or below) the alignment's
// profile at the cross section's station, as some design packages write them.
class IMEX_API CIECrossSectionSet : public CIEAlignmentPart {
public:
  CIECrossSectionSet() : CIEAlignmentPart(eIEPartCrossSection) {}
  ~CIECrossSectionSet() override;

  // The sections' names and codes are texts of the set, kept one after the other in one
  // buffer: AddText gives the number of the text added (a text given twice is kept twice).
  int32_t AddText(std::u16string_view text);
  // The text of that number; empty for kIENoText and outside the set's texts.
  std::u16string_view GetText(int32_t text) const;

  // Adds one side of a cross section: `name` and `templateName` are numbers of texts of the set
  // (the design surface's and the side's template's), the points run outward from the centre
  // line, their codes texts of the set.
  void AddCrossSection(double station, bool rightSide, int32_t name, int32_t templateName,
                       std::span<const CIECrossSectionPoint> points);
  // Room for that many sections, points and units of text in all.
  void Reserve(size_t sections, size_t points, size_t textUnits);
  int GetNumberOfCrossSections() const { return static_cast<int>(m_sections.size()); }
  // The points of all its sections.
  size_t GetNumberOfPoints() const { return m_points.size(); }
  // The side at the index; outside the set, one without names or points.
  CIECrossSection GetCrossSectionAt(int index) const;
  // Lets go of the sections, their points and texts (for a set that has been converted, so that
  // the conversion's next steps take the memory).
  void ReleaseSections();

  bool IsRelativeToProfile() const { return m_relativeToProfile; }
  void SetRelativeToProfile(bool relative) { m_relativeToProfile = relative; }

private:
  struct Text {
    uint32_t at = 0, length = 0; // in m_texts
  };
  struct Section {
    double station = 0;
    bool right = false;
    int32_t name = kIENoText, templateName = kIENoText;
    uint32_t first = 0, count = 0; // in m_points
  };
  platform::LargeVector<Section> m_sections;
  platform::LargeVector<CIECrossSectionPoint> m_points;
  platform::LargeVector<char16_t> m_texts;
  platform::LargeVector<Text> m_textSpans;
  bool m_relativeToProfile = false;
};
