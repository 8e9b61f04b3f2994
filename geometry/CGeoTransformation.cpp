// The model and the single-position operations of the site calibration. The computation of
// the transformation from the points (Recompute and its steps) is in
// CGeoTransformationCompute.cpp.
#include "geometry/CGeoTransformation.h"

#include <algorithm>
#include <cmath>

#include "geometry/GeoFunctions.h"

namespace {

// A record's text field as a string, up to its terminator or the end of the field.
CString FieldText(const WCHAR *field, size_t capacity) {
  size_t n = 0;
  // The bound is tested before the character is read, so a field filled to its end without a
  // terminator yields capacity characters and nothing beyond it is touched.
  while (n < capacity && field[n] != 0)
    ++n;
  return CString(std::u16string(field, n));
}

} // namespace

// The initialiser list matters most for the members that Reset leaves alone: the WGS84-system and
// projection-used flags and the reference-frame rotation get their starting values only here.
// Reset then brings the rest into the same state as a later call would.
CGeoTransformation::CGeoTransformation()
    : m_wgs84SystemUsed(true), m_calibrated(0), m_minEasting(0.0), m_maxEasting(0.0), m_minNorthing(0.0),
      m_maxNorthing(0.0), m_defaultScale(1.0), m_defaultRotation(0.0), m_defaultGridGroundScaleFactor(1.0),
      m_defaultGridGroundElevation(0.0), m_projectionUsed(0), m_geoidUsed(0), m_referenceFrameRotation(0.0),
      m_gridCentroid{geo_null, geo_null, geo_null} {
  m_selection.reserve(10);
  // Inside a constructor a virtual call would not reach a derived override anyway; the qualified
  // name makes that plain. A derived class has to set up its own state itself.
  CGeoTransformation::Reset();
}

CGeoTransformation::~CGeoTransformation() { CGeoTransformation::Reset(); }

// ---------------------------------------------------------------------------------------------
// State.

int CGeoTransformation::IsCalibrated() { return m_calibrated; }

// Drops what was computed from the points but keeps the points, the selection and the settings.
// m_calibrated is not touched either, which is why the result getters test both the flag and the
// pointer they are about to use.
void CGeoTransformation::ReleaseMemory() {
  m_stereographic.reset();
  m_ellipsoid.reset();
  m_horizontal.reset();
  m_vertical.reset();
  m_transformed.clear();
  m_known.clear();
  m_horizontalList.clear();
  m_verticalList.clear();
  m_calibratedList.clear();
  m_gridCentroid = geo_nee{geo_null, geo_null, geo_null};
}

void CGeoTransformation::Reset() {
  ReleaseMemory();
  m_points.clear();
  m_defaultScale = 1.0;
  m_defaultRotation = 0.0;
  m_defaultGridGroundScaleFactor = 1.0;
  m_defaultGridGroundElevation = 0.0;
  m_seedName.Empty();
  m_projectionName.Empty();
  m_datumName.Empty();
  m_geoidFileName.Empty();
  // Cleared together with the computed parts, so that IsCalibrated does not go on reporting a
  // transformation that has just been released.
  m_calibrated = 0;
  m_geoidUsed = 0;
  m_minEasting = m_maxEasting = m_minNorthing = m_maxNorthing = 0.0;
  m_selection.clear();
}

// ---------------------------------------------------------------------------------------------
// Conversions.

int CGeoTransformation::Forward(const geo_llh &in, geo_nee &out) {
  // The steps run in place on out, each taking the previous one's result. When a part is absent
  // the function stops with 0, and out then holds the coordinates as far as the chain got, or its
  // old content if there is no projection. The return value tells only which steps ran; it does
  // not look at whether the coordinates are geo_null.
  if (!m_stereographic)
    return 0;
  m_stereographic->Forward(in, out);
  m_7p.Transform(out);
  if (!m_horizontal)
    return 0;
  m_horizontal->Forward(out);
  if (!m_vertical)
    return 0;
  m_vertical->Forward(out);
  return 1;
}

int CGeoTransformation::Reverse(const geo_nee &in, geo_llh &out) {
  // Works on a copy because each inverse step overwrites its argument. The vertical step is undone
  // first: the inclined plane was applied to plan coordinates that had already been adjusted
  // horizontally, so its height must be taken at those same coordinates. Unlike in Forward, an
  // absent adjustment is skipped and counts as no change; only the projection is indispensable.
  geo_nee p = in;
  if (m_vertical)
    m_vertical->Reverse(p);
  if (m_horizontal)
    m_horizontal->Reverse(p);
  if (!m_stereographic)
    return 0;
  m_7p.Untransform(p);
  m_stereographic->Reverse(p, out);
  return 1;
}

// Forward without the vertical step, so the elevation is not fitted to the site. There is no
// result code: without a projection out keeps whatever the caller put into it.
void CGeoTransformation::HorzForward(const geo_llh &in, geo_nee &out) {
  if (!m_stereographic)
    return;
  m_stereographic->Forward(in, out);
  m_7p.Transform(out);
  if (m_horizontal)
    m_horizontal->Forward(out);
}

// For coordinates that are already projected: it joins the chain after the stereographic step and
// therefore needs no projection object.
void CGeoTransformation::HorzForward(geo_nee &p) {
  m_7p.Transform(p);
  if (m_horizontal)
    m_horizontal->Forward(p);
}

void CGeoTransformation::HorzInverse(const geo_nee &in, geo_llh &out) {
  geo_nee p = in;
  if (m_horizontal)
    m_horizontal->Reverse(p);
  // Without a projection the partly reversed copy is discarded and out is left unwritten, so a
  // caller should give out a defined value beforehand.
  if (m_stereographic) {
    m_7p.Untransform(p);
    m_stereographic->Reverse(p, out);
  }
}

// Exact counterpart of the in-place HorzForward: the adjustment was applied last and is undone
// first, which leaves coordinates on the plane of the projection.
void CGeoTransformation::HorzInverse(geo_nee &p) {
  if (m_horizontal)
    m_horizontal->Reverse(p);
  m_7p.Untransform(p);
}

// The northing and easting of p must be site grid coordinates, as they come out of the horizontal
// step, since they decide the height of the inclined plane at that spot. Without a vertical
// adjustment the elevation is returned unchanged.
double CGeoTransformation::VertForward(const geo_nee &p) {
  geo_nee q = p;
  if (m_vertical)
    m_vertical->Forward(q);
  return q.elevation;
}

double CGeoTransformation::VertInverse(const geo_nee &p) {
  geo_nee q = p;
  if (m_vertical)
    m_vertical->Reverse(q);
  return q.elevation;
}

// ---------------------------------------------------------------------------------------------
// Results.

double CGeoTransformation::OriginEast() const {
  return m_calibrated && m_stereographic ? m_stereographic->OriginEast() : geo_null;
}

double CGeoTransformation::OriginNorth() const {
  return m_calibrated && m_stereographic ? m_stereographic->OriginNorth() : geo_null;
}

double CGeoTransformation::OriginLat() const {
  return m_calibrated && m_stereographic ? m_stereographic->OriginLat() : geo_null;
}

double CGeoTransformation::OriginLon() const {
  return m_calibrated && m_stereographic ? m_stereographic->OriginLon() : geo_null;
}

// The position arguments are ignored, because a plane similarity has one scale everywhere.
// Uncalibrated gives a neutral 1.0, whereas HorizontalScale gives geo_null in that case.
double CGeoTransformation::GetAvgGridScale(double, double, double) {
  return m_calibrated ? HorizontalScale() : 1.0;
}

double CGeoTransformation::GetAvgBLHScale(double, double, double) { return 1.0; }

double CGeoTransformation::HorizontalScale() const {
  return m_calibrated && m_horizontal ? m_horizontal->Scale() : geo_null;
}

double CGeoTransformation::HorizontalRotation() const {
  return m_calibrated && m_horizontal ? m_horizontal->Rotation() : geo_null;
}

double CGeoTransformation::VerticalHeightAdjustment() const {
  return m_calibrated && m_vertical ? m_vertical->VerticalShift() : geo_null;
}

double CGeoTransformation::VerticalSlopeNorth() const {
  return m_calibrated && m_vertical ? m_vertical->SlopeNorth() : geo_null;
}

double CGeoTransformation::VerticalSlopeEast() const {
  return m_calibrated && m_vertical ? m_vertical->SlopeEast() : geo_null;
}

CGeoStereographic::stereo_Region CGeoTransformation::ProjectionType() {
  if (m_calibrated && m_stereographic)
    return m_stereographic->Region();
  // The value 4 lies outside the named regions 0 to 3 and means that there is no projection. The
  // enum has a fixed underlying type, so the cast is well defined, but a switch over the regions
  // needs a default branch.
  return static_cast<CGeoStereographic::stereo_Region>(4);
}

int CGeoTransformation::OrthoHt(const geo_llh &position, double &height) {
  height = position.height;
  return 1;
}

void CGeoTransformation::SetReferenceFrameRotation(double rotation) {
  // Conversions read m_7p directly, so a new rotation acts on them at once. The horizontal and
  // vertical adjustments are not refitted here.
  m_referenceFrameRotation = rotation;
  // The rotation turns about the vertical through the grid centroid of the last computation,
  // which is the stereographic projection's origin; it stays valid when an outside projection
  // is used. Recompute sets it up again about the new centroid.
  geo_nee origin{m_gridCentroid.northing, m_gridCentroid.easting, 0.0};
  m_7p.Set(origin, 0.0, 0.0, rotation, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0);
}

// ---------------------------------------------------------------------------------------------
// Settings that are only stored (for derived classes and the host).

int CGeoTransformation::IsWGS84SystemUsed() { return m_wgs84SystemUsed ? 1 : 0; }
void CGeoTransformation::SetUseWGS84System(bool used) { m_wgs84SystemUsed = used; }
int CGeoTransformation::IsProjectionUsed() { return m_projectionUsed; }

int CGeoTransformation::SetUseProjection(int used) {
  m_projectionUsed = used;
  return 1;
}

// The name and the used flag are independent: IsGeoidSet looks only at the name and IsGeoidUsed
// only at the flag. Storing them starts no recomputation.
int CGeoTransformation::SetGeoidFile(const CString &name, int used) {
  m_geoidFileName = name;
  m_geoidUsed = used;
  return 1;
}

int CGeoTransformation::IsGeoidSet() const { return m_geoidFileName.IsEmpty() ? 0 : 1; }
int CGeoTransformation::IsGeoidUsed() const { return m_geoidUsed; }

int CGeoTransformation::SetProjection(const CString &projection, const CString &datum) {
  m_projectionName = projection;
  m_datumName = datum;
  return 1;
}

int CGeoTransformation::GetProjectionName(CString &projection, CString &datum) {
  projection = m_projectionName;
  datum = m_datumName;
  return 1;
}

void CGeoTransformation::ResetGeoid(int) {}
int CGeoTransformation::IsProjectionSet() const { return m_projectionName.IsEmpty() ? 0 : 1; }
CString CGeoTransformation::GetGeoidFileName() { return m_geoidFileName; }
CString CGeoTransformation::GetGeoidFilePath() { return CString(); }
CString CGeoTransformation::GetGeoidFolder() { return CString(); }
CString CGeoTransformation::GetSnakeGridDataFileName() { return m_snakeGridFileName; }
void CGeoTransformation::SetSnakeGridDataFileName(const CString &name) { m_snakeGridFileName = name; }

void CGeoTransformation::SetDefaultGridGroundValues(double scaleFactor, double elevation) {
  m_defaultGridGroundScaleFactor = scaleFactor;
  m_defaultGridGroundElevation = elevation;
}

double CGeoTransformation::GridGroundScaleFactor(const geo_nee *) { return m_defaultGridGroundScaleFactor; }

// ---------------------------------------------------------------------------------------------
// Points.

int CGeoTransformation::NumberOfPoints() const { return static_cast<int>(m_points.size()); }

int CGeoTransformation::NumberOfCalibratedPoints() { return static_cast<int>(m_calibratedList.size()); }

const geotrans_CalibrationPoint *CGeoTransformation::NthPoint(int n) {
  if (n < 0 || n >= NumberOfPoints())
    return nullptr;
  // The pointer leads into the vector itself, so adding or deleting points can invalidate it. Use
  // GetNthPoint for a copy that has to last.
  return &m_points[static_cast<size_t>(n)];
}

int CGeoTransformation::GetNthPoint(int n, geotrans_CalibrationPoint *out) const {
  if (n < 0 || n >= NumberOfPoints() || !out)
    return 0;
  *out = m_points[static_cast<size_t>(n)];
  return 1;
}

int CGeoTransformation::AddPoint(const geotrans_CalibrationPoint *point, geotrans_Error *error) {
  if (!point)
    return 0;
  // The point is stored before the computation, and stays stored if that fails. A result of 0 with
  // a valid pointer therefore does not mean that the point was refused.
  m_points.push_back(*point);
  geotrans_CalibrationPoint &p = m_points.back();
  // The caller's record is copied whole, so its text may lack a terminator. Forcing the last
  // element of each array to zero (33 and 65 long) keeps the rule that stored texts end inside
  // their fields.
  p.name[32] = 0;
  p.description[64] = 0;
  if (p.flags & geotrans_Selected)
    m_selection.push_back(NumberOfPoints() - 1);
  return Recompute(error);
}

int CGeoTransformation::SetNthPoint(int n, const geotrans_CalibrationPoint *point, geotrans_Error *error) {
  if (n < 0 || n >= NumberOfPoints() || !point)
    return 0;
  bool wasSelected = IsPointSelected(n);
  geotrans_CalibrationPoint &p = m_points[static_cast<size_t>(n)];
  p = *point;
  p.name[32] = 0;
  p.description[64] = 0;
  // The selection follows the record's selected flag.
  bool selected = (p.flags & geotrans_Selected) != 0;
  // Only a change of state touches the list. A point that stays selected keeps its place in the
  // selection order, and an index never enters twice, which is what lets the other branch erase a
  // single entry found by std::find.
  if (selected && !wasSelected)
    m_selection.push_back(n);
  else if (!selected && wasSelected)
    m_selection.erase(std::find(m_selection.begin(), m_selection.end(), n));
  return Recompute(error);
}

int CGeoTransformation::DeleteNthPoint(int n, geotrans_Error *error) {
  if (n < 0 || n >= NumberOfPoints())
    return 0;
  const geotrans_CalibrationPoint &p = m_points[static_cast<size_t>(n)];
  // The seed is remembered by name, not by index, so it needs no renumbering, but deleting a point
  // that bears the name must forget it. This has to happen while p still refers to the point,
  // before the vector is erased below.
  if (!m_seedName.IsEmpty() && FieldText(p.name, 33) == m_seedName)
    m_seedName.Empty();
  // The selection holds indices: the deleted point leaves it and the later ones move down.
  m_selection.erase(std::remove(m_selection.begin(), m_selection.end(), n), m_selection.end());
  // For example, with the selection {4, 1, 2} and n = 2, the removal leaves {4, 1} and this loop
  // makes it {3, 1}: the same points at their new indices, still in the order of selection.
  for (int &i : m_selection)
    if (i > n)
      --i;
  m_points.erase(m_points.begin() + n);
  if (m_points.empty())
    m_seedName.Empty();
  return Recompute(error);
}

int CGeoTransformation::AddPoints(CGeoTransformation *other) {
  if (!other)
    return 1;
  // A snapshot, so that adding a calibration to itself adds each of its points once.
  const std::vector<geotrans_CalibrationPoint> points = other->m_points;
  int result = 1;
  // A failure does not end the loop: the remaining points are still added, and the result only
  // records that at least one call returned 0. Each AddPoint recomputes the whole transformation.
  for (const geotrans_CalibrationPoint &p : points)
    if (AddPoint(&p, nullptr) == 0)
      result = 0;
  return result;
}

void CGeoTransformation::RemoveLocalizationflagsOnPoints() {
  for (int i = 0; i < NumberOfPoints(); ++i) {
    // Edits a copy and hands it to SetNthPoint, so every point goes through the usual update and a
    // recomputation. The copy is taken afresh in each turn and so includes what earlier
    // recomputations wrote into the record.
    geotrans_CalibrationPoint p = m_points[static_cast<size_t>(i)];
    p.flags &= ~(geotrans_Horizontal | geotrans_Vertical);
    SetNthPoint(i, &p, nullptr);
  }
}

// ---------------------------------------------------------------------------------------------
// Seed point.

int CGeoTransformation::FindSeed() const {
  // An empty seed name means that there is no seed. Without this test it would match the first
  // point whose own name is empty.
  if (m_seedName.IsEmpty())
    return -1;
  for (size_t i = 0; i < m_points.size(); ++i)
    if (FieldText(m_points[i].name, 33) == m_seedName)
      return static_cast<int>(i);
  return -1;
}

void CGeoTransformation::SetSeedPoint(int index, const geo_llh &position) {
  if (index == -1) {
    m_seedName.Empty();
    return;
  }
  if (index < 0 || index >= NumberOfPoints())
    return;
  geotrans_CalibrationPoint p = m_points[static_cast<size_t>(index)];
  p.wgs84 = position;
  p.flags |= geotrans_WGS84Valid;
  // The result is ignored, so the point becomes the seed even when the recomputation fails. If
  // several points share its name, FindSeed reports the first of them, so names should be unique.
  SetNthPoint(index, &p, nullptr);
  m_seedName = FieldText(p.name, 33);
}

int CGeoTransformation::GetSeedPoint(geotrans_CalibrationPoint *out) {
  if (m_seedName.IsEmpty())
    return -1;
  int i = FindSeed();
  if (i < 0) {
    // The name can outlive its point, for instance when SetNthPoint renames the seed. A name that
    // no longer matches is dropped here, so that a later point with that name does not become the
    // seed by accident.
    m_seedName.Empty();
    return -1;
  }
  if (out)
    *out = m_points[static_cast<size_t>(i)];
  return i;
}

// ---------------------------------------------------------------------------------------------
// Residuals.

void CGeoTransformation::GetMaxHResidual(int *index, double *value) const {
  // Three outcomes need telling apart: not calibrated or no points gives index -1 and geo_null;
  // calibrated without a residual above zero gives -1 and 0.0; otherwise the index and its
  // residual. The strict comparison keeps the first of equal values.
  int bestIndex = -1;
  double best = geo_null;
  if (m_calibrated && !m_points.empty()) {
    best = 0.0;
    for (size_t i = 0; i < m_points.size(); ++i) {
      const geotrans_CalibrationPoint &p = m_points[i];
      // An unknown residual is no residual (its unset value would beat a zero one).
      if ((p.flags & geotrans_Horizontal) && !geo_is_null(p.hResidual) && p.hResidual > best) {
        best = p.hResidual;
        bestIndex = static_cast<int>(i);
      }
    }
  }
  if (index)
    *index = bestIndex;
  if (value)
    *value = best;
}

void CGeoTransformation::GetMaxVResidual(int *index, double *value) const {
  int bestIndex = -1;
  double best = geo_null;
  if (m_calibrated && !m_points.empty()) {
    best = 0.0;
    for (size_t i = 0; i < m_points.size(); ++i) {
      const geotrans_CalibrationPoint &p = m_points[i];
      if ((p.flags & geotrans_Vertical) && !geo_is_null(p.vResidual) && std::fabs(p.vResidual) > best) {
        // Vertical residuals carry a sign, so magnitudes are compared and a magnitude is returned.
        // With 0.02 and -0.05 the result is 0.05 at the second point; NthVResidual gives the sign.
        best = std::fabs(p.vResidual);
        bestIndex = static_cast<int>(i);
      }
    }
  }
  if (index)
    *index = bestIndex;
  if (value)
    *value = best;
}

double CGeoTransformation::MaxHResidual() const {
  double v;
  GetMaxHResidual(nullptr, &v);
  return v;
}

double CGeoTransformation::MaxVResidual() const {
  double v;
  GetMaxVResidual(nullptr, &v);
  return v;
}

// Only the point's flag is checked here, not m_calibrated, so the value is whatever the record
// holds at the moment. An index out of range gives geo_null through NthPoint's null pointer.
double CGeoTransformation::NthHResidual(int n) {
  const geotrans_CalibrationPoint *p = NthPoint(n);
  return p && (p->flags & geotrans_Horizontal) ? p->hResidual : geo_null;
}

double CGeoTransformation::NthVResidual(int n) {
  const geotrans_CalibrationPoint *p = NthPoint(n);
  return p && (p->flags & geotrans_Vertical) ? p->vResidual : geo_null;
}

// ---------------------------------------------------------------------------------------------
// Selection.

bool CGeoTransformation::IsPointSelected(int n) const {
  return std::find(m_selection.begin(), m_selection.end(), n) != m_selection.end();
}

void CGeoTransformation::SelectPoint(int n) {
  if (n < 0 || n >= NumberOfPoints())
    return;
  // The selection is held twice, as a flag in the record and as an index in the list, and both
  // must change together: Selection reads the list, GetSelectedPointIndex the flags.
  m_points[static_cast<size_t>(n)].flags |= geotrans_Selected;
  if (!IsPointSelected(n))
    m_selection.push_back(n);
}

void CGeoTransformation::DeselectPoint(int n) {
  if (n < 0 || n >= NumberOfPoints())
    return;
  m_points[static_cast<size_t>(n)].flags &= ~geotrans_Selected;
  m_selection.erase(std::remove(m_selection.begin(), m_selection.end(), n), m_selection.end());
}

void CGeoTransformation::ClearSelection() {
  // The list says which flags to clear, so it can be emptied only afterwards. The indices are used
  // unchecked and rely on DeleteNthPoint having kept them in range.
  for (int i : m_selection)
    m_points[static_cast<size_t>(i)].flags &= ~geotrans_Selected;
  m_selection.clear();
}

int CGeoTransformation::NumberOfSelectedPoints() { return static_cast<int>(m_selection.size()); }

const geotrans_CalibrationPoint *CGeoTransformation::Selection(int i) {
  if (i < 0 || i >= NumberOfSelectedPoints())
    return nullptr;
  return &m_points[static_cast<size_t>(m_selection[static_cast<size_t>(i)])];
}

int CGeoTransformation::GetSelectedPointIndex(int k) {
  if (k <= 0 || k > NumberOfPoints())
    return -1;
  // Counts in point order, not selection order. If point 4 was selected before point 1,
  // GetSelectedPointIndex(1) returns 1, while Selection(0) is point 4.
  int count = 0;
  for (int i = 0; i < NumberOfPoints(); ++i)
    if ((m_points[static_cast<size_t>(i)].flags & geotrans_Selected) && ++count == k)
      return i;
  return -1;
}

// Rebuilds the list from the flags alone. The flags hold no order, so the result runs by ascending
// index and the order in which points were selected is lost.
void CGeoTransformation::UpdateSelection() {
  m_selection.clear();
  for (int i = 0; i < NumberOfPoints(); ++i)
    if (m_points[static_cast<size_t>(i)].flags & geotrans_Selected)
      m_selection.push_back(i);
}

// ---------------------------------------------------------------------------------------------
// Assignment.

void CGeoTransformation::operator=(const CGeoTransformation &other) {
  if (this == &other)
    return;
  // The other's settings are read through its own (possibly overridden) accessors.
  CGeoTransformation &source = const_cast<CGeoTransformation &>(other);
  // Emptying this object first is why the self-assignment test above is essential: assigning an
  // object to itself would otherwise erase the points that are about to be copied.
  Reset();
  m_points = other.m_points;
  // Copied rather than rebuilt from the flags, because only the list knows the selection order.
  // Its indices fit, since the points were copied in the same order.
  m_selection = other.m_selection;
  SetGeoidFile(source.GetGeoidFileName(), source.IsGeoidUsed());
  m_defaultRotation = other.m_defaultRotation;
  m_defaultScale = other.m_defaultScale;
  m_defaultGridGroundScaleFactor = other.m_defaultGridGroundScaleFactor;
  m_defaultGridGroundElevation = other.m_defaultGridGroundElevation;
  m_seedName = other.m_seedName;
  m_wgs84SystemUsed = other.m_wgs84SystemUsed;
  m_projectionUsed = other.m_projectionUsed;
  // The names and the reference-frame rotation belong to the calibration as much as its
  // points: a copy without them would be written without them and convert differently.
  m_projectionName = other.m_projectionName;
  m_datumName = other.m_datumName;
  m_snakeGridFileName = other.m_snakeGridFileName;
  m_referenceFrameRotation = other.m_referenceFrameRotation;
  m_7p = other.m_7p;
  // The projection and the adjustments are owned through unique_ptr and are not copied; they are
  // built anew from the copied points. This comes last so that it works with all the settings in
  // place.
  Recompute(nullptr);
}
