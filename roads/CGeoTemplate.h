// A cross-section template: one half of a road's cross-section, from the centreline point
// outward, as a sequence of typed elements (a slope and a width, a horizontal and a vertical
// distance, a step, a curb, a named point) that may end with a side slope reaching the ground.
// The template derives for every element its start and end offsets relative to the centreline
// point, its slope and its angle; the road iterator, the TIN generation and the interpolation
// between two template applications work on these.
//
// Offsets: h horizontal, outward from the centreline point (positive on the side the template is
// applied to), v vertical, upward from the centreline elevation, both in metres. Angles in
// radians: an angle a rises by tan(a) per metre outward. geo_null marks an unset value.
//
// A template has no lock of its own: it is reached through its road, whose operations hold
// the road's lock, or guarded by the caller that holds it.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/ByteIO.h"
#include "platform/CString.h"
#include "platform/WinTypes.h"
#include "roads/TemplateElementPool.h"

class CBitmap;
class CDC;
class CGeoLine;
class CGeoPoint;
class CRect;

// The element types; the numbers are also record types of the road file.
enum geotemp_ElementType : int32_t {
  geotemp_SlopeAndWidth = 22, // value 1 angle, value 2 width
  geotemp_HorzVert = 23,      // value 1 dh, value 2 dv
  geotemp_SideSlope = 24,     // value 1 cut angle (rising outward), value 2 fill angle (falling
                              // outward), value 3 cut ditch width; meaningful only as the last
  geotemp_FeatureName = 25,   // names the last element; never stored by the typed operations
  geotemp_Step = 26,          // value 1 dh, value 2 dv
  geotemp_Curb = 27,          // value 1 h, value 2 v (absolute), value 3 angle
  geotemp_NamedPoint = 28,    // value 1 h, value 2 v (absolute)
  geotemp_None = 29,          // no element
};

// The typed data of the operations that take `void *`: two values for 22, 23 and 26; three for
// 24 and 27; a NUL-terminated WCHAR text for 25; a named point for 28 (its name is neither read
// nor filled by the typed operations).
struct geotemp_TwoValues {
  double value1;
  double value2;
};
struct geotemp_ThreeValues {
  double value1;
  double value2;
  double value3;
};
struct geotemp_NamedPointData {
  WCHAR name[33];
  double h;
  double v;
};

// The stored element record: 102 bytes in the road file and the project's template library.
//   0   UTF-16[33]  feature name, at most 32 units and a NUL
//   66  u16         element type
//   68  u16         flags: 3 for every element built here; carried, never interpreted
//   70  f64 x 4     values 1 to 4 (value 4 is only carried and interpolated)
struct rwxdef_TemplateElement {
  static constexpr size_t kNameUnits = 33;
  static constexpr size_t kSize = 102;

  WCHAR name[kNameUnits] = {};
  uint16_t type = 0;
  uint16_t flags = 3;
  double value1 = 0;
  double value2 = 0;
  double value3 = 0;
  double value4 = 0;

  // The name up to its first NUL (all 33 units when there is none).
  std::u16string_view Name() const;
  // At most 32 units of the text and NULs after it.
  void SetName(std::u16string_view text);

  void Encode(platform::ByteWriter &w) const;
  // Reads 102 bytes as they are (the reader's Ok() tells whether they were there).
  static rwxdef_TemplateElement Decode(platform::ByteReader &r);
};
static_assert(rwxdef_TemplateElement::kSize == 2 * rwxdef_TemplateElement::kNameUnits + 2 + 2 + 4 * 8);

// An element: the record and what the template derives from it.
class CGeoTemplateElement {
public:
  CGeoTemplateElement() = default;
  explicit CGeoTemplateElement(const rwxdef_TemplateElement &record) : m_record(record) {}

  rwxdef_TemplateElement m_record;
  double m_startH = 0;
  double m_startV = 0;
  double m_endH = 0;
  double m_endV = 0;
  double m_slope = 0; // tan(angle); geo_null where the element has none
  double m_angle = 0; // geo_null where the element has none

  geotemp_ElementType Type() const { return static_cast<geotemp_ElementType>(m_record.type); }
};

// How an interpolation between two templates takes their elements, worked out from the two
// templates alone (CGeoTemplate::PlanBlend): the elements of the result in order, each an
// element of the first template with its partner in the second, or an element that one of them
// has without a partner and the place on the other's outline that it runs from or to. The road
// keeps one with each interval between two template applications, so that its queries there
// interpolate without pairing the two templates' elements again.
class CGeoTemplateBlendPlan {
public:
  struct Step {
    int mine = -1;       // the first template's element; -1 for one that the second has alone
    int theirs = -1;     // its partner in the second, or the second's element; -1: none
    double h = 0, v = 0; // an element without a partner: its place on the other outline
  };
  const std::vector<Step> &Steps() const { return m_steps; }

private:
  friend class CGeoTemplate;
  std::vector<Step> m_steps;
  size_t m_mine = 0, m_theirs = 0; // the elements of the two templates it was made for
};

class CGeoTemplate {
public:
  // The elements, on the heap or in the pool of the road that holds the template.
  using ElementList = std::vector<CGeoTemplateElement, TemplateElementAllocator<CGeoTemplateElement>>;

  // Empty: no name, no elements, extents 0.
  CGeoTemplate();
  // The same, its elements to be kept in the pool.
  explicit CGeoTemplate(TemplateElementPool *pool);
  CGeoTemplate(const CGeoTemplate &other);
  // The elements and the name.
  CGeoTemplate &operator=(const CGeoTemplate &other);
  // Everything, the cached drawing included; `other` is left empty.
  CGeoTemplate(CGeoTemplate &&other) noexcept;
  CGeoTemplate &operator=(CGeoTemplate &&other) noexcept;
  virtual ~CGeoTemplate();

  // Removes every element; the name stays.
  void Reset();

  const CString &Name() const { return m_name; }
  void SetName(CString name) { m_name = std::move(name); }
  int NumberElements() const { return static_cast<int>(m_elements.size()); }
  // The running offsets after the last element.
  double HOffsetShoulder() const { return m_hExtent; }
  double VOffsetShoulder() const { return m_vExtent; }

  // Same number of elements and, element by element, the same type, feature name (ignoring
  // case) and flags, value 1 within 1e-10 and value 2 within 0.001.
  bool operator==(const CGeoTemplate &other) const;
  // 1 when both have the same number of elements with the same types and feature names
  // (ignoring case).
  int Similar(const CGeoTemplate *other) const;

  // Typed editing (the data as in geotemp_ElementType's table; null data gives zero values).
  // Type 25 names the last element (the first for InsertElement) instead, 0 when there is none.
  int AddElement(geotemp_ElementType type, const void *data);
  int InsertElement(geotemp_ElementType type, const void *data);
  // 0 when n names no element; else the element becomes a new one of the type, unnamed.
  int SetNthElement(int n, geotemp_ElementType type, const void *data);
  // 0 when n names no element or it is not of `type`; else its typed values (when data is
  // given), its start offsets, its extents (end minus start) and its angle.
  int GetNthElement(int n, geotemp_ElementType type, double &startH, double &startV, double &dH, double &dV,
                    double &angle, void *data) const;
  geotemp_ElementType NthElementType(int n) const { return GetElementType(n); }
  geotemp_ElementType GetElementType(int n) const;

  // Record editing.
  int AddElement(const rwxdef_TemplateElement &record);
  // Appends the records in order and recomputes once.
  int AddElements(const std::vector<rwxdef_TemplateElement> &records);
  // Before position n; n at or beyond the count appends, n <= 0 inserts at the front.
  int InsertElement(int n, const rwxdef_TemplateElement &record);
  int SetElement(int n, const rwxdef_TemplateElement &record);
  int GetElement(int n, rwxdef_TemplateElement &record) const;
  int GetElement(int n, geotemp_ElementType &type, double &startH, double &startV, double &dH, double &dV,
                 double &angle, rwxdef_TemplateElement *record) const;
  int DeleteElement(int n);
  int DeleteNthElement(int n) { return DeleteElement(n); }
  // The feature name, cut to 32 units.
  int GetElementFeatureName(int n, CString &name) const;
  int GetFeatureAtIndex(int n, CString &name) const { return GetElementFeatureName(n, name); }
  int SetElementFeatureName(int n, const WCHAR *name);
  unsigned short GetElementFlags(int n) const;
  int SetElementFlags(int n, unsigned short flags);

  // Queries; geo_null where the element or value does not exist.
  double ElementHExtents(int n) const;
  double ElementVExtents(int n) const;
  double ElementHOffsetCL(int n) const;
  double ElementVOffsetCL(int n) const;
  // n = -1: the centreline point (0, 0); else the end offsets of element n.
  void FeatureOffsets(int n, double &h, double &v) const;
  // The end offsets (and index) of the first element named `name` (cut to 32 units, ignoring case).
  void FeatureOffsets(const WCHAR *name, double &h, double &v, int *index) const;
  double FillSlope() const;
  double CutSlope() const;
  int OnSideSlope(double offset) const;
  int GetElementIndexAtHOffset(double h) const;
  double GetVertXSectionOffset() const;
  // A suggestion for the element an editor adds next.
  void NextLikelyElement(geotemp_ElementType &type, double &a, double &b, double &c, double &d) const;

  // The vertical distance dz of a point (offset outward, elevation relative to the centreline)
  // above the template surface, and the angle of the element under it.
  void TemplateDeltas(double offset, double elevation, double &dz, double &angle, double tolerance) const;
  // TemplateDeltas of the blend towards `other` by `plan` at `ratio` (Blend's result), the same
  // to the last bit, worked out only as far as the offset and without making the template.
  // False, with nothing worked out, where the blend is not made by the plan (a ratio of 0 or
  // below, a plan for other templates) or ends in a side slope, whose place the whole outline
  // decides: make the template then.
  bool BlendDeltas(const CGeoTemplate &other, const CGeoTemplateBlendPlan &plan, double ratio, double offset,
                   double elevation, double &dz, double &angle, double tolerance) const;
  // The horizontal distance of a point from the template surface at the point's height.
  void TemplateDeltasHorizontal(double offset, double elevation, double &dOffset, double &angle,
                                double tolerance) const;
  // The position of a point beyond the template's end relative to its side slope (cut when
  // `cut` is non-zero): inside the cut ditch, or the vertical distance above the slope, the
  // slope's angle, the angle from the template end to the point and where the slope meets the
  // point's height.
  void SlopeDeltas(double offset, double elevation, int cut, int &inDitch, double &dz, double &slopeAngle,
                   double &angle, double &catchOffset) const;
  // This template (ratio 0) interpolated towards `other` (ratio 1), into `result` (which keeps
  // its name; ratio 0 or below copies this template, above it the result is empty when either
  // template is). Elements are paired by name where the names pair (an element of the outline,
  // a slope, distance or step, only with another such; a curb, named point or side slope only
  // with one of its own type) and by their order outward from the centre line where they do
  // not; a step, over whose width the road has no surface, pairs only with a step or with an
  // element without width (a vertical face), and a face paired with an element of the other
  // way takes its partner's type. An element left without a partner, of either template, runs
  // between its own place and a place on the other template's outline (the outline's point so
  // far, where its way, surface or gap, is not the other's there), so that the result has this
  // template's outline and surface at ratio 0 and the other's at ratio 1, each in its own
  // order (see BlendPlan in the source). A slope-and-width element that comes out vertical, or
  // narrower than 0.0005 m, is given as a distance element (dh, dv), which keeps its rise.
  void Interpolate(const CGeoTemplate *other, double ratio, CGeoTemplate *result) const;
  // The interpolation for any ratio, 0 included (at 0 this template's outline with the other's
  // unpaired elements on it; the same elements at every ratio; empty when either template is),
  // and, when asked, where each element of the result comes from: i for element i of this
  // template, -(k + 1) for element k of the other.
  void Blend(const CGeoTemplate &other, double ratio, CGeoTemplate &result, std::vector<int> *sources = nullptr) const;
  // The part of the interpolation towards `other` that does not depend on the ratio, and the
  // interpolation and blend by such a plan (one made for templates of other sizes is made again).
  CGeoTemplateBlendPlan PlanBlend(const CGeoTemplate &other) const;
  void Interpolate(const CGeoTemplate *other, const CGeoTemplateBlendPlan &plan, double ratio,
                   CGeoTemplate *result) const;
  void Blend(const CGeoTemplate &other, const CGeoTemplateBlendPlan &plan, double ratio, CGeoTemplate &result,
             std::vector<int> *sources = nullptr) const;
  // Whether Interpolate(&other, ratio) gives a template that equals `expected` (operator==) and
  // has its extents within `extentTolerance`; the interpolation is compared element by element
  // as it is made, without being kept.
  bool InterpolatesTo(const CGeoTemplate &other, double ratio, const CGeoTemplate &expected,
                      double extentTolerance) const;
  // CGeoLine::Intersection of `line` (in the (h, v) frame: h as northing, v as easting) with
  // element n; 0 when n names no element.
  unsigned short IntersectNthElementWithLine(int n, CGeoLine line, CGeoPoint &point) const;

  // The elements, for the road's own readers and writers.
  const ElementList &Elements() const { return m_elements; }
  // Takes the elements into the pool (null: the heap), where they are not there already.
  void KeepElementsIn(TemplateElementPool *pool);

  // Draws the template as a cross-section picture of the rectangle's size into a new bitmap
  // (compatible with dc) selected into memoryDC: scaled to fit, the centreline labelled "CL" in
  // the background's complementary colour, the outline in lineColour, the side slope with its
  // ditch, the first curb, and on request a mark at every element end and the element names.
  // rightSide false mirrors the picture (a left template). The bitmap stays selected and is the
  // template's until the next drawing, Reset or the template's end; the next drawing first puts
  // back the bitmap that memoryDC held before.
  void DrawSection(CRect &rect, CDC *dc, CDC *memoryDC, COLORREF lineColour, COLORREF background, bool rightSide,
                   bool showNames, bool showMarks, int penWidth);
  // The picture of the last DrawSection; null when there is none.
  const CBitmap *CachedDrawing() const { return m_picture.get(); }

protected:
  void UpdateAllElements();
  // Derives element e from the running offsets (h, v) before it, and moves them on past it.
  static void Derive(CGeoTemplateElement &e, double &h, double &v);

private:
  bool Valid(int n) const { return n >= 0 && n < NumberElements(); }
  // The elements are the same for operator==.
  static bool SameElement(const rwxdef_TemplateElement &a, const rwxdef_TemplateElement &b);
  // The record of the element of a blend with `other` that the plan's step gives, after the
  // outline (hx, vx) so far.
  rwxdef_TemplateElement BlendRecord(const CGeoTemplate &other, const CGeoTemplateBlendPlan::Step &step, double ratio,
                                     double hx, double vx) const;
  // Moves the running offsets (h, v) past the record's element, as Derive does.
  static void Advance(const rwxdef_TemplateElement &r, double &h, double &v);

  ElementList m_elements;
  CString m_name;
  double m_hExtent = 0;
  double m_vExtent = 0;
  // The cached drawing and the bitmap memoryDC held before it (not owned).
  std::unique_ptr<CBitmap> m_picture;
  CBitmap *m_previousBitmap = nullptr;
};
