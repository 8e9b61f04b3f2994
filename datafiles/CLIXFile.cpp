// The line-work file in memory: construction, the remembered file, and the accessors.
#include "datafiles/CLIXFile.h"

#include <cfloat>
#include <cmath>
#include <limits>

#include "foundation/GeoConstants.h"
#include "foundation/RememberedValues.h"
#include "platform/TextCodec.h"

// ---------------------------------------------------------------------------------------------
// Arcs

float lixfile_ToFloat(double value) {
  // Converting a double beyond the float range is undefined in C++, so such values become
  // infinities before the cast. NaN fails both comparisons and reaches the cast.
  if (value > FLT_MAX) return std::numeric_limits<float>::infinity();
  if (value < -FLT_MAX) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(value); // NaN stays NaN
}

// Splits a signed bulge into a positive angle and a direction. For bulge 1 over distance 10, the
// angle is 4 x atan(1) = pi, the radius 10 / (2 x sin(pi / 2)) = 5 and the direction geodef_Left;
// bulge -1 differs only in giving geodef_Right.
void lixfile_ResolveBulge(double bulge, double distance, CLIXFile::lixfile_PLVertex &vertex) {
  vertex.pending = false;
  // Zero needs its own branch: the angle would be 0, and the radius formula below would divide by
  // sin(0).
  if (bulge == 0) {
    vertex.radius = lixfile_StraightRadius;
    vertex.angle = 0;
    vertex.direction = geodef_Right;
    return;
  }
  const float angle = lixfile_ToFloat(4.0 * std::atan(std::fabs(bulge)));
  vertex.angle = angle;
  vertex.direction = bulge < 0 ? geodef_Right : geodef_Left;
  // The radius comes from the angle already rounded to float, so that the stored pair agree with
  // each other.
  vertex.radius = lixfile_ToFloat(distance / (2.0 * std::sin(double(angle) / 2.0)));
}

// ---------------------------------------------------------------------------------------------
// Layers

void CLIXFile::lixfile_Layer::ResetExtents() {
  originAsRead = false;
  // The extents start inverted, maximum below minimum, so the first Widen replaces all four
  // values.
  maxEasting = maxNorthing = -1e308;
  minEasting = minNorthing = 1e308;
}

// A NaN coordinate leaves its extents unchanged, because std::max and std::min return their first
// argument when the comparison is false.
void CLIXFile::lixfile_Layer::Widen(const geo_nee &p) {
  // Cleared even when the point lies inside the current extents.
  originAsRead = false;
  maxEasting = std::max(maxEasting, p.easting);
  maxNorthing = std::max(maxNorthing, p.northing);
  minEasting = std::min(minEasting, p.easting);
  minNorthing = std::min(minNorthing, p.northing);
}

void CLIXFile::lixfile_Layer::RecomputeExtents() {
  ResetExtents();
  // Only vertex positions count: labels and the bow of an arc beyond its end points do not widen
  // the extents, while polylines merely flagged deleted still do.
  for (const lixfile_PLine &pl : plines)
    for (const lixfile_PLVertex &v : pl.vertices) Widen(v.position);
}

// ---------------------------------------------------------------------------------------------
// Construction

CLIXFile::CLIXFile() { m_layers.reserve(lixfile_MaxLayers); }

// Delegating to the default constructor reserves the layer storage before Read can add any layers.
CLIXFile::CLIXFile(const CString &key) : CLIXFile() {
  m_regKey = key;
  if (m_regKey.IsEmpty()) return;
  const CString path(_readLastUsedPath(m_regKey));
  if (path.IsEmpty()) return;
  lixfile_Error error = lixfile_NoError;
  if (!Read(path, &error)) Reset();
}

// The path is handed over as it stands at destruction, so a ResetFilePath beforehand means an
// empty one is passed.
CLIXFile::~CLIXFile() {
  if (!m_regKey.IsEmpty()) _storeLastUsedPath(m_regKey, m_path);
}

void CLIXFile::Reset() {
  // clear() keeps the vector's capacity, so the reservation for lixfile_MaxLayers survives a
  // reset.
  m_layers.clear();
  // The selection holds plain indices into the layers, which would point at nothing once those are
  // gone.
  m_selection = lixfile_Selection{};
  m_modified = 0;
}

// ---------------------------------------------------------------------------------------------
// Layer accessors

void CLIXFile::SetLayerName(uint16_t l, const WCHAR *name) {
  platform::WideCopyTruncate(m_layers[l].name, lixfile_NameUnits, name ? std::u16string_view(name) : u"");
}

uint16_t CLIXFile::NumberOfVisibleLayers() const {
  uint16_t n = 0;
  for (const lixfile_Layer &layer : m_layers)
    if (layer.flags & lixfile_LayerVisible) ++n;
  return n;
}

uint16_t CLIXFile::NamedLayerIndex(const WCHAR *name) {
  CSingleLock lock(&m_lock, true);
  if (!name) return lixfile_NoLayer;
  // Stored names hold at most 64 units, so the wanted name is cut to the same length; a 70-unit
  // name finds the layer that stores its first 64. The null test must come first, as a string_view
  // cannot be built from null.
  const std::u16string_view wanted = std::u16string_view(name).substr(0, lixfile_NameUnits - 1);
  for (size_t l = 0; l < m_layers.size(); ++l)
    if (std::u16string_view(m_layers[l].name) == wanted) return static_cast<uint16_t>(l);
  return lixfile_NoLayer;
}

bool CLIXFile::IsLayerNameUnique(const CString &name, uint16_t &index) const {
  for (size_t l = 0; l < m_layers.size(); ++l)
    if (std::u16string_view(m_layers[l].name) == name.view()) {
      index = static_cast<uint16_t>(l);
      return false;
    }
  index = NumberOfLayers();
  return true;
}

// Without polylines the field may still hold its inverted start value, 1e308 for a minimum, so
// geo_null is returned in these four accessors instead.
double CLIXFile::MinEasting(uint16_t l) const { return m_layers[l].plines.empty() ? geo_null : m_layers[l].minEasting; }
double CLIXFile::MaxEasting(uint16_t l) const { return m_layers[l].plines.empty() ? geo_null : m_layers[l].maxEasting; }
double CLIXFile::MinNorthing(uint16_t l) const { return m_layers[l].plines.empty() ? geo_null : m_layers[l].minNorthing; }
double CLIXFile::MaxNorthing(uint16_t l) const { return m_layers[l].plines.empty() ? geo_null : m_layers[l].maxNorthing; }

// 32 bits are ample: 400 layers of 65534 polylines make 26,213,600.
uint32_t CLIXFile::TotalPLines32() const {
  uint32_t n = 0;
  for (const lixfile_Layer &layer : m_layers) n += static_cast<uint32_t>(layer.plines.size());
  return n;
}

uint32_t CLIXFile::TotalLabels32() const {
  uint32_t n = 0;
  for (const lixfile_Layer &layer : m_layers) n += static_cast<uint32_t>(layer.labels.size());
  return n;
}

uint32_t CLIXFile::TotalNumberOfVertices() const {
  uint32_t n = 0;
  for (const lixfile_Layer &layer : m_layers)
    for (const lixfile_PLine &pl : layer.plines) n += static_cast<uint32_t>(pl.vertices.size());
  return n;
}

// ---------------------------------------------------------------------------------------------
// Polyline accessors

uint16_t CLIXFile::NumberOfUndeletedPLines(uint16_t l) const {
  uint16_t n = 0;
  for (const lixfile_PLine &pl : m_layers[l].plines)
    if (!(pl.flags & lixfile_PLineDeleted)) ++n;
  return n;
}

// Counts the flag on each polyline and does not consult m_selection.
uint16_t CLIXFile::NumberOfSelectedPLines(uint16_t l) const {
  uint16_t n = 0;
  for (const lixfile_PLine &pl : m_layers[l].plines)
    if (pl.flags & lixfile_PLineSelected) ++n;
  return n;
}

// Changes the polyline's own flag only; the per-segment state in each vertex's clip is separate.
void CLIXFile::SetPLineInView(uint16_t l, uint16_t p, int inView) {
  if (inView)
    PL(l, p).flags |= lixfile_PLineInView;
  else
    PL(l, p).flags &= ~lixfile_PLineInView;
}

void CLIXFile::PLineSetColorIdx(uint16_t l, uint16_t p, uint8_t index) {
  PL(l, p).colorIndex = index;
  PL(l, p).flags |= lixfile_ColorSet;
}

COLORREF CLIXFile::PLineColor(uint16_t l, uint16_t p) const {
  return PLineIsColorSet(l, p) ? m_palette[PL(l, p).colorIndex] : LayerColor(l);
}

// The pointer goes straight into the vector's storage, so adding or removing vertices can
// invalidate it.
CLIXFile::lixfile_PLVertex *CLIXFile::PLineVertex(uint16_t l, uint16_t p) {
  std::vector<lixfile_PLVertex> &v = PL(l, p).vertices;
  return v.empty() ? nullptr : v.data();
}

int CLIXFile::PLineSegInView(uint16_t l, uint16_t p, uint16_t v) const {
  const std::vector<lixfile_PLVertex> &vs = PL(l, p).vertices;
  // Only the value 1 counts as in view; any other nonzero value reads as 0.
  return v < vs.size() && vs[v].clip.inView == 1 ? 1 : 0;
}

void CLIXFile::SetPLineSegInView(uint16_t l, uint16_t p, uint16_t v, int inView) {
  // ValidPLine has to be tested first, since PL indexes both vectors unchecked.
  if (!ValidPLine(l, p) || v >= PL(l, p).vertices.size()) return;
  PL(l, p).vertices[v].clip.inView = inView ? 1 : 0;
}

double CLIXFile::PLineBulgeAngle(uint16_t l, uint16_t p, uint16_t v) const {
  if (!ValidPLine(l, p) || v >= PL(l, p).vertices.size()) return 0;
  return PL(l, p).vertices[v].angle;
}

// 0 means a bad index here; a straight segment reports its huge or infinite radius.
double CLIXFile::PLineBulgeRadius(uint16_t l, uint16_t p, uint16_t v) const {
  if (!ValidPLine(l, p) || v >= PL(l, p).vertices.size()) return 0;
  return PL(l, p).vertices[v].radius;
}

int32_t CLIXFile::PLineBulgeDirection(uint16_t l, uint16_t p, uint16_t v) const {
  const std::vector<lixfile_PLVertex> &vs = PL(l, p).vertices;
  return v < vs.size() ? vs[v].direction : 0;
}

uint16_t CLIXFile::PLineBulgeFlags(uint16_t l, uint16_t p, uint16_t v) const {
  const std::vector<lixfile_PLVertex> &vs = PL(l, p).vertices;
  return v < vs.size() ? vs[v].flags : 0;
}

double CLIXFile::PLineBulge(uint16_t l, uint16_t p, uint16_t v) const {
  const std::vector<lixfile_PLVertex> &vs = PL(l, p).vertices;
  if (v >= vs.size()) return 0;
  const lixfile_PLVertex &x = vs[v];
  // The angle field still holds the bulge itself, so taking the tangent would distort it.
  if (x.pending) return x.angle;
  // The angle test also catches straight segments whose radius is infinite and not
  // lixfile_StraightRadius.
  if (x.radius == lixfile_StraightRadius || x.angle == 0) return 0;
  // Inverts lixfile_ResolveBulge: angle pi gives tan(pi / 4) = 1, negated for geodef_Right. The
  // angle was rounded to float, so the bulge returns only to about that precision.
  const double b = std::tan(x.angle / 4.0);
  return x.direction == geodef_Right ? -b : b;
}

// ---------------------------------------------------------------------------------------------
// Label accessors

const textlabel_Segment *CLIXFile::LabelSegments(uint16_t l, uint16_t b) const {
  const std::vector<textlabel_Segment> &s = LB(l, b).segments;
  return s.empty() ? nullptr : s.data();
}

void CLIXFile::LabelSetColorIdx(uint16_t l, uint16_t b, uint8_t index) {
  LB(l, b).colorIndex = index;
  // Without this flag LabelColor ignores the index and uses the layer's colour.
  LB(l, b).flags |= lixfile_ColorSet;
}

COLORREF CLIXFile::LabelColor(uint16_t l, uint16_t b) const {
  return LabelIsColorSet(l, b) ? m_palette[LB(l, b).colorIndex] : LayerColor(l);
}
