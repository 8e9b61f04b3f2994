// The cut/fill TIN: construction and copies, the .cux file, the builds between two surfaces
// and the volumes.
#include "anysurface/CGeoCutFillTIN.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <new>
#include <unordered_map>
#include <utility>
#include <vector>

#include "anysurface/CGeoSurface.h"
#include "anysurface/CGeoSurfaceIterator.h"
#include "anysurface/SurfaceKinds.h"
#include "foundation/GeoConstants.h"
#include "foundation/ProgressReport.h"
#include "foundation/RadixSort.h"
#include "foundation/SetError.h"
#include "geometry/CGeoPoint.h"
#include "geometry/CGeoPolyLine.h"
#include "geometry/GeoFunctions.h"
#include "platform/Parallel.h"
#include "platform/Progress.h"
#include "platform/TextCodec.h"
#include "surfaces/CGeoPlane.h"
#include "surfaces/CGeoSection.h"
#include "surfaces/CGeoTINIterator.h"
#include "surfaces/PlanPointHash.h"
#include "surfaces/SurfaceRings.h"

namespace {

constexpr const char *kCuxMagic = "Varnel CUX";
constexpr uint32_t kNone = geo_no_index;
constexpr double kInsertTolerance = 1e-8;
// Points or triangles evaluated together by one thread of a build (a fixed number, so that the
// results do not depend on the number of processors).
constexpr size_t kChunk = 4096;
// What the evaluation of a point over the other surface found.
enum : char { kSkipped = 0, kFound = 1, kDeferred = 2 };
// How far ahead a loop over points in no spatial order fetches what it will need.
constexpr uint32_t kAhead = 16;
// Set by tests: the centroid filter takes no shortcut.
bool plainCentroidFilter = false;

bool InUse(const geotin_Point &p) { return (p.flags & geotin_PointInUse) && !(p.flags & geotin_PointDeleted); }

int NoProgress(void *, double) { return 1; }

// Reports step `step` of `steps` as the matching share of the range from..to.
class RangeReport {
public:
  RangeReport(CProgressCtrl *control, double from, double to, uint32_t steps)
      : m_report(control), m_from(from), m_span(to - from), m_steps(steps ? steps : 1) {}
  void At(uint32_t step) { m_report.Report(m_from + m_span * step / m_steps); }

private:
  CProgressReport m_report;
  double m_from, m_span;
  uint32_t m_steps;
};

// The TIN of a surface for a build: a TIN held by the holder, or a surface of another kind
// converted into `temporary` (a bounded plane, a road); null for an unbounded plane, a kind
// without one, or a conversion that fails.
CGeoTIN *SurfaceTIN(CGeoSurface *surface, std::unique_ptr<CGeoTIN> &temporary) {
  const geosurf_Kind *kind = geosurf_FindKind(surface->Type());
  return kind && kind->tin ? kind->tin(*surface->Child(), temporary) : nullptr;
}

// The indices of a TIN's points in the order of a space-filling curve over their extents, so
// that an iterator visiting them walks only a few triangles from one to the next.
std::vector<uint32_t> SpatialOrder(const CGeoTIN &tin) {
  const uint32_t n = tin.NumberOfPoints();
  double minN = HUGE_VAL, minE = HUGE_VAL, maxN = -HUGE_VAL, maxE = -HUGE_VAL;
  for (uint32_t i = 0; i < n; ++i) {
    const geotin_Point &p = *tin.NthPoint(i);
    if (!std::isfinite(p.northing) || !std::isfinite(p.easting)) continue;
    minN = std::min(minN, p.northing);
    maxN = std::max(maxN, p.northing);
    minE = std::min(minE, p.easting);
    maxE = std::max(maxE, p.easting);
  }
  const auto spread = [](uint32_t v) {
    v &= 0xFFFF;
    v = (v | (v << 8)) & 0x00FF00FF;
    v = (v | (v << 4)) & 0x0F0F0F0F;
    v = (v | (v << 2)) & 0x33333333;
    return (v | (v << 1)) & 0x55555555;
  };
  const auto cell = [](double v, double lo, double hi) {
    if (!(hi > lo) || !std::isfinite(v)) return 0u;
    return static_cast<uint32_t>(std::clamp((v - lo) / (hi - lo), 0.0, 1.0) * 65535.0);
  };
  // The indices sorted by key, equal keys in index order (a stable sort of the indices gives
  // the order of sorting the (key, index) pairs).
  std::vector<uint32_t> key(n), keySpare(n), order(n), spare(n);
  for (uint32_t i = 0; i < n; ++i) {
    const geotin_Point &p = *tin.NthPoint(i);
    key[i] = spread(cell(p.easting, minE, maxE)) | (spread(cell(p.northing, minN, maxN)) << 1);
    order[i] = i;
  }
  uint32_t *keys = key.data(), *keysTo = keySpare.data(), *sorted = order.data(), *sortedTo = spare.data();
  vrx_util::RadixSortByKey(n, keys, sorted, keysTo, sortedTo);
  return std::move(sorted == order.data() ? order : spare);
}

// The side k of triangle t (from vertex k to vertex k + 1; t a valid triangle) that the plan
// position p lies farthest beyond, measured against the triangle's own orientation.
int SideBeyond(const CGeoTIN &tin, uint32_t t, const geo_nee &p) {
  const geotin_Triangle &tri = *tin.NthTriangle(t);
  const geotin_Point *v[3] = {tin.NthPoint(tri.vertex[0]), tin.NthPoint(tri.vertex[1]), tin.NthPoint(tri.vertex[2])};
  const auto orientation = [](const geotin_Point &a, const geotin_Point &b, double n, double e) {
    return (b.easting - a.easting) * (n - a.northing) - (b.northing - a.northing) * (e - a.easting);
  };
  const double sign = orientation(*v[0], *v[1], v[2]->northing, v[2]->easting) < 0 ? -1 : 1;
  int side = 0;
  double lowest = HUGE_VAL;
  for (int k = 0; k < 3; ++k) {
    const double d = sign * orientation(*v[k], *v[(k + 1) % 3], p.northing, p.easting);
    if (d < lowest) {
      lowest = d;
      side = k;
    }
  }
  return side;
}

// A triangle of the design and one of the existing surface known at a point of a build.
struct NearTriangles {
  uint32_t design, existing;
};

// For each point of a TIN, one live triangle that has it as a corner (kNone for a point that is
// the corner of none).
std::vector<uint32_t> CornerTriangles(const CGeoTIN &tin) {
  std::vector<uint32_t> corner(tin.NumberOfPoints(), kNone);
  for (uint32_t t = 0, n = tin.NumberOfTriangles(); t < n; ++t) {
    const geotin_Triangle &tri = *tin.NthTriangle(t);
    if (tri.vertex[0] == kNone) continue;
    for (uint32_t v : tri.vertex)
      if (v < corner.size()) corner[v] = t;
  }
  return corner;
}

} // namespace

struct CGeoCutFillTIN::BuildPoints {
  // The points by plan position, in cells of 0.1 mm (the insertion tolerance is far smaller).
  PlanPointHash table{1e-4, 0, 0};
  std::vector<geo_nee> added; // the new points; the first has index `base`
  // For each new point, a triangle of each surface that holds it or has it as a corner (kNone
  // where none is known): the centroid filter tests these and their neighbours first.
  std::vector<NearTriangles> near;
  uint32_t base = 0;

  uint32_t Add(const geo_nee &p) {
    if (added.size() >= static_cast<size_t>(kNone - 1 - base)) return kNone;
    const uint32_t index = base + static_cast<uint32_t>(added.size());
    Append(p, kNone, kNone);
    table.Add(index, p.northing, p.easting);
    return index;
  }
  // Adds the point unless one is filed at exactly its position (one look in the table), with
  // the triangles of the two surfaces known at it; false when there is no index left for it.
  bool AddUnlessExact(const geo_nee &p, uint32_t onDesign, uint32_t onExisting) {
    if (added.size() >= static_cast<size_t>(kNone - 1 - base)) return table.Exact(p.northing, p.easting) != kNone;
    const uint32_t index = base + static_cast<uint32_t>(added.size());
    if (table.AddUnlessExact(index, p.northing, p.easting) == kNone) Append(p, onDesign, onExisting);
    return true;
  }

private:
  void Append(const geo_nee &p, uint32_t onDesign, uint32_t onExisting) {
    added.push_back(p);
    near.push_back(NearTriangles{onDesign, onExisting});
  }
};

void CGeoCutFillTIN::UsePlainCentroidFilter(bool plain) { plainCentroidFilter = plain; }

// ---------------------------------------------------------------------------------------------
// The file's name.

int geocutfill_GetInternalName(const WCHAR *path, WCHAR *name) {
  blockfile::Reader in;
  tixdef_FileHeader header;
  if (!path || !in.Open(path) || !geotin_ReadHeader(in, kCuxMagic, &header)) return 0;
  if (name) platform::WideCopyTruncate(name, 33, header.name);
  return 1;
}

// ---------------------------------------------------------------------------------------------
// Lent holders.

CGeoCutFillTIN::LentSurface::LentSurface(CGeoSurfaceImpl *surface, geosurf_SurfaceType kind)
    : m_holder(new CGeoSurface(surface, kind)) {}

CGeoCutFillTIN::LentSurface::~LentSurface() { m_holder->Set(nullptr, geosurf_None); }

CGeoPlane *CGeoCutFillTIN::PlaneOf(CGeoSurface *surface) {
  return surface && surface->Type() == geosurf_Plane ? dynamic_cast<CGeoPlane *>(surface->Child()) : nullptr;
}

CGeoTIN *CGeoCutFillTIN::PlainTINOf(CGeoSurface *surface) {
  return surface && surface->Type() == geosurf_TIN ? dynamic_cast<CGeoTIN *>(surface->Child()) : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Construction and copies.

CGeoCutFillTIN::CGeoCutFillTIN() { std::snprintf(m_fileMagic, sizeof m_fileMagic, "%s", kCuxMagic); }

CGeoCutFillTIN::CGeoCutFillTIN(const CGeoCutFillTIN &other)
    : CGeoTIN(other), m_design(other.m_design), m_existing(other.m_existing), m_progress(other.m_progress),
      m_cutVolume(other.m_cutVolume), m_fillVolume(other.m_fillVolume), m_balancedVolume(other.m_balancedVolume) {
  std::snprintf(m_fileMagic, sizeof m_fileMagic, "%s", kCuxMagic);
}

CGeoCutFillTIN &CGeoCutFillTIN::operator=(const CGeoCutFillTIN &other) {
  if (this == &other) return *this;
  CGeoTIN::operator=(other);
  m_design = other.m_design;
  m_existing = other.m_existing;
  m_progress = other.m_progress;
  m_cutVolume = other.m_cutVolume;
  m_fillVolume = other.m_fillVolume;
  m_balancedVolume = other.m_balancedVolume;
  m_boundarySegments.clear();
  return *this;
}

CGeoCutFillTIN &CGeoCutFillTIN::operator=(const CGeoTIN &tin) {
  if (this != &tin) CGeoTIN::operator=(tin);
  CalcVolumes();
  return *this;
}

CGeoCutFillTIN::~CGeoCutFillTIN() = default;

int CGeoCutFillTIN::Read(const WCHAR *path, geotin_Error *error) {
  const int result = CGeoTIN::Read(path, error, nullptr, nullptr);
  if (result) CalcVolumes();
  return result;
}

double CGeoCutFillTIN::NthPointSeparation(uint32_t n) const {
  if (n >= m_numPoints || !m_points || !(m_points[n].flags & geotin_PointInUse)) return geo_null;
  return m_points[n].elevation;
}

double CGeoCutFillTIN::SurfaceElevation(CGeoTINIterator &surface, const geo_nee &at, bool *deferred,
                                        uint32_t *triangle) {
  if (triangle) *triangle = kNone;
  const CGeoTIN *tin = surface.GetTIN();
  // Nothing farther than the tolerance of the robust elevation outside the extents lies on the
  // surface.
  if (!tin || !(at.northing >= tin->MinNorthing() - kInsertTolerance) ||
      !(at.northing <= tin->MaxNorthing() + kInsertTolerance) || !(at.easting >= tin->MinEasting() - kInsertTolerance) ||
      !(at.easting <= tin->MaxEasting() + kInsertTolerance))
    return geo_null;
  CGeoPoint point(at.northing, at.easting, 0.0);
  uint32_t t = kNone;
  const double z = surface.Elevation(point, &t);
  if (geo_is_null(z)) {
    if (!deferred) return surface.RobustElevation(point);
    *deferred = true;
    return geo_null;
  }
  if (triangle) *triangle = t;
  const geotin_Triangle &tri = *tin->NthTriangle(t);
  const geo_nee a = geotin_Position(*tin->NthPoint(tri.vertex[0])), b = geotin_Position(*tin->NthPoint(tri.vertex[1])),
                c = geotin_Position(*tin->NthPoint(tri.vertex[2]));
  const double bE = b.easting - a.easting, bN = b.northing - a.northing, cE = c.easting - a.easting,
               cN = c.northing - a.northing, pE = at.easting - a.easting, pN = at.northing - a.northing;
  const double d = bE * cN - cE * bN;
  if (d == 0) return z;
  const double wb = (pE * cN - cE * pN) / d, wc = (bE * pN - pE * bN) / d;
  return a.elevation + wb * (b.elevation - a.elevation) + wc * (c.elevation - a.elevation) +
         surface.AdditionalOffset();
}

uint32_t CGeoCutFillTIN::InsertPoint(const geo_nee &position) {
  if (!m_build) return AddUniquePoint(position, kInsertTolerance);
  const uint32_t found = m_build->table.Nearest(position.northing, position.easting, kInsertTolerance);
  return found != kNone ? found : m_build->Add(position);
}

void CGeoCutFillTIN::RebuildPointIndex() {
  DeferPointIndex();
  MaxMinNEE();
}

// ---------------------------------------------------------------------------------------------
// Builds.

int CGeoCutFillTIN::SetSurfaces(CGeoSurface *design, CGeoSurface *existing, CProgressCtrl *progress, int quick) {
  if (!design || !existing) return 0;
  m_progress = progress;
  if (progress) progress->SetRange(0, 100);
  m_design = design;
  m_existing = existing;
  Reset();

  CGeoPlane *designPlane = PlaneOf(design), *existingPlane = PlaneOf(existing);
  const bool designUnbounded = designPlane && designPlane->Perimeter().GetSize() == 0;
  const bool existingUnbounded = existingPlane && existingPlane->Perimeter().GetSize() == 0;
  if (designUnbounded && existingUnbounded) return 0;

  CGeoSurfaceIterator designIterator, existingIterator;
  designIterator.Set(design);
  existingIterator.Set(existing);
  if (progress) progress->SetPos(0);

  std::unique_ptr<CGeoTIN> designTemporary, existingTemporary;
  CGeoTIN *designTIN = designUnbounded ? nullptr : SurfaceTIN(design, designTemporary);
  CGeoTIN *existingTIN = existingUnbounded ? nullptr : SurfaceTIN(existing, existingTemporary);

  // One side an unbounded plane: the other side's TIN with the plane subtracted point by
  // point (the plane has an elevation everywhere).
  if (designUnbounded || existingUnbounded) {
    CGeoTIN *source = designUnbounded ? existingTIN : designTIN;
    CGeoSurfaceIterator &plane = designUnbounded ? designIterator : existingIterator;
    // A TIN without a triangle gives no surface to subtract the plane from.
    if (!source || source->NumberOfActiveTriangles() == 0) return 0;
    // The design plane's path honours `quick`; the existing plane's always completes the TIN.
    const bool complete = existingUnbounded || !quick;
    CGeoTIN::operator=(*source);
    RangeReport points(progress, 0, 50, m_numPoints);
    for (uint32_t i = 0; i < m_numPoints; ++i) {
      points.At(i);
      geotin_Point &p = m_points[i];
      if (!(p.flags & geotin_PointInUse)) continue;
      CGeoPoint at(p.northing, p.easting, p.elevation);
      const double z = plane.FastElevation(at);
      if (geo_is_null(z)) continue;
      p.elevation = designUnbounded ? p.elevation - z : z - p.elevation;
    }
    if (complete) RebuildPointIndex();
    if (progress) progress->SetPos(50);
    if (complete) {
      RangeReport triangles(progress, 50, 100, m_numTriangles);
      for (uint32_t t = 0; t < m_numTriangles; ++t) {
        triangles.At(t);
        UpdatePlaneEquation(&m_triangles[t]);
      }
    }
    SetRebuildFlags();
    CalcVolumes();
    if (progress) progress->SetPos(100);
    return 1;
  }

  if (!designTIN || !existingTIN) return 0;
  geotin_Error error = geotin_ErrorNone;
  CProgressReport report(progress);
  return SetTINs(designTIN, existingTIN, CProgressReport::Callback, &report, &error);
}

int CGeoCutFillTIN::SetTINs(CGeoTIN *design, CGeoTIN *existing, geotin_ProgressCallback progress, void *user,
                            geotin_Error *error) {
  if (!design || !existing) {
    SetError(error, geotin_ErrorNothingToTriangulate);
    return 0;
  }
  if (!progress) progress = NoProgress;
  // The points found and added while building go into a table of their own (the point index
  // would be searched once a point), and into the TIN in one batch before the triangulation.
  BuildPoints build;
  struct EndBuild {
    BuildPoints *&build;
    ~EndBuild() { build = nullptr; }
  } endBuild{m_build};
  CGeoTINIterator designIterator(design, 0.0), existingIterator(existing, 0.0);
  // The other surface's elevation under each point of a TIN that `position` takes (it gives
  // the plan position), into z, with the state of each and the triangle found under it (kNone
  // where the robust search found the elevation). The points are evaluated in spatial
  // order, in chunks spread over the processors, each chunk with an iterator of its own that
  // walks a few triangles from one point to the next; a point that needs the robust search is
  // evaluated afterwards on this thread, with `serial`.
  const auto evaluate = [&](const CGeoTIN &points, CGeoTINIterator &serial, std::vector<double> &z,
                            std::vector<char> &state, std::vector<uint32_t> &under, double from, double to,
                            auto &&position) {
    CGeoTIN *surface = serial.GetTIN();
    const std::vector<uint32_t> order = SpatialOrder(points);
    platform::ParallelChunks(
        order.size(), kChunk,
        [&](size_t begin, size_t end) {
          CGeoTINIterator it(surface, 0.0);
          for (size_t k = begin; k < end; ++k) {
            const uint32_t i = order[k];
            geo_nee at;
            if (!position(i, at)) continue;
            bool deferred = false;
            const double v = SurfaceElevation(it, at, &deferred, &under[i]);
            if (deferred) {
              state[i] = kDeferred;
            } else if (!geo_is_null(v)) {
              z[i] = v;
              state[i] = kFound;
            }
          }
        },
        [&](size_t done, size_t total) { progress(user, from + (to - from) * done / total); });
    for (const uint32_t i : order) {
      if (state[i] != kDeferred) continue;
      geo_nee at;
      position(i, at);
      z[i] = SurfaceElevation(serial, at);
      state[i] = geo_is_null(z[i]) ? kSkipped : kFound;
    }
  };
  try {
    build.base = m_numPoints;
    build.table.Reserve(size_t{m_numPoints} + existing->NumberOfPoints() + design->NumberOfPoints());
    for (uint32_t i = 0; i < m_numPoints; ++i)
      if (InUse(m_points[i])) build.table.Add(i, m_points[i].northing, m_points[i].easting);
    m_build = &build;

    // The existing points over the design, with their separations, added in the existing
    // TIN's order; one at exactly the position of a point in use is not added again.
    progress(user, 0);
    {
      const uint32_t count = existing->NumberOfPoints();
      std::vector<double> z(count, 0.0);
      std::vector<char> state(count, kSkipped);
      std::vector<uint32_t> under(count, kNone);
      const std::vector<uint32_t> corner = CornerTriangles(*existing);
      evaluate(*existing, designIterator, z, state, under, 0, 15, [&](uint32_t i, geo_nee &at) {
        const geotin_Point &p = *existing->NthPoint(i);
        at = geotin_Position(p);
        return InUse(p) && !geo_is_null(p.elevation);
      });
      for (uint32_t i = 0; i < count; ++i) {
        // The table's slots are reached in no useful order: those of the points ahead are
        // fetched early.
        if (i + kAhead < count && state[i + kAhead] == kFound)
          build.table.Prefetch(existing->NthPoint(i + kAhead)->northing, existing->NthPoint(i + kAhead)->easting);
        const geotin_Point &p = *existing->NthPoint(i);
        if (state[i] == kFound &&
            !build.AddUnlessExact(geo_nee{p.northing, p.easting, p.elevation - z[i]}, under[i], corner[i]))
          throw std::bad_alloc();
      }
    }
    progress(user, 15);

    // The boundary rings of both TINs draped over the other surface.
    uint64_t ringVertices = 0;
    for (CGeoTIN *tin : {design, existing}) {
      for (uint32_t h = 0; h < tin->NumberOfHoles(); ++h) ringVertices += tin->NthHole(h)->ringSize;
      for (uint32_t r = 0; r < tin->NumberOfRegions(); ++r) ringVertices += tin->NthRegion(r)->ringSize;
    }
    const double step = ringVertices ? (70.0 - 15.0) / static_cast<double>(ringVertices) : 0.0;
    double percent = 15;
    m_boundarySegments.clear();
    for (int side = 0; side < 2; ++side) {
      CGeoTIN *tin = side == 0 ? design : existing;
      CGeoTINIterator *own = side == 0 ? &designIterator : &existingIterator;
      CGeoTINIterator *other = side == 0 ? &existingIterator : &designIterator;
      for (int pass = 0; pass < 2; ++pass) {
        const bool holes = pass == 0;
        for (uint32_t r = 0, n = holes ? tin->NumberOfHoles() : tin->NumberOfRegions(); r < n; ++r) {
          CGeoPolyLine outline;
          if (!(holes ? tin->GetHole(r, outline, nullptr) : tin->GetRegion(r, outline, nullptr))) continue;
          if (!(outline.ClosedArea() > 0.001)) continue;
          DrapeTINBoundary(own, other, side, holes ? tin->NthHole(r) : tin->NthRegion(r), progress, user, percent,
                           step);
        }
      }
    }
    std::vector<std::pair<uint32_t, uint32_t>>().swap(m_boundarySegments);
    progress(user, 70);

    // The design points over the existing surface where this TIN has no point within the
    // tolerance yet; of the design points at exactly one position the first is added.
    {
      const uint32_t count = design->NumberOfPoints();
      std::vector<double> z(count, 0.0);
      std::vector<char> state(count, kSkipped);
      std::vector<uint32_t> under(count, kNone);
      const std::vector<uint32_t> corner = CornerTriangles(*design);
      evaluate(*design, existingIterator, z, state, under, 70, 85, [&](uint32_t i, geo_nee &at) {
        const geotin_Point &p = *design->NthPoint(i);
        at = geotin_Position(p);
        return InUse(p) && !geo_is_null(p.elevation) &&
               build.table.Nearest(p.northing, p.easting, kInsertTolerance) == kNone;
      });
      progress(user, 85);
      for (uint32_t i = 0; i < count; ++i) {
        // The table's slots are reached in no useful order: those of the points ahead are
        // fetched early.
        if (i + kAhead < count && state[i + kAhead] == kFound)
          build.table.Prefetch(design->NthPoint(i + kAhead)->northing, design->NthPoint(i + kAhead)->easting);
        const geotin_Point &p = *design->NthPoint(i);
        if (state[i] == kFound &&
            !build.AddUnlessExact(geo_nee{p.northing, p.easting, z[i] - p.elevation}, corner[i], under[i]))
          throw std::bad_alloc();
      }
    }
  } catch (const std::bad_alloc &) {
    std::vector<std::pair<uint32_t, uint32_t>>().swap(m_boundarySegments);
    SetError(error, geotin_ErrorNoMemory);
    return 0;
  }
  m_build = nullptr;
  // None of the new points lies at the position of another point in use: all are added, in
  // the order of their indices.
  if (!build.added.empty() &&
      !AddPoints(static_cast<uint32_t>(build.added.size()), build.added.data(), error, geotin_PointInUse))
    return 0;
  progress(user, 90);

  // The triangles known at each point by the index it has after the triangulation, which
  // numbers the points in use in order.
  std::vector<NearTriangles> near;
  try {
    if (!plainCentroidFilter) {
      near.reserve(m_numPoints);
      for (uint32_t i = 0; i < m_numPoints; ++i) {
        if (!(m_points[i].flags & geotin_PointInUse)) continue;
        const size_t k = i - size_t{build.base};
        near.push_back(i >= build.base && k < build.near.size() ? build.near[k] : NearTriangles{kNone, kNone});
      }
    }
  } catch (const std::bad_alloc &) {
    near.clear();
  }
  std::vector<NearTriangles>().swap(build.near);

  if (!Triangulate(0x42, 0, 0, error)) return 0;

  // Only the triangles over both surfaces stay: each triangle's centroid is tested on both, in
  // chunks spread over the processors, each with iterators of its own. A centroid strictly
  // inside a usable triangle of a surface is on it (ProvesOnSurface, which leaves the iterator
  // as Elevation would, so that the walks of the centroids after it are those of Elevation
  // alone): the triangles known at the corners and then a neighbour of each are tried first,
  // and a centroid that none of them holds strictly is evaluated by Elevation.
  ClearSelection();
  std::vector<char> off;
  try {
    off.assign(m_numTriangles, 0);
    platform::ParallelChunks(m_numTriangles, kChunk, [&](size_t begin, size_t end) {
      CGeoTINIterator onDesign(design, 0.0), onExisting(existing, 0.0);
      const uint32_t designTriangles = design->NumberOfTriangles(), existingTriangles = existing->NumberOfTriangles();
      // The known triangles of one surface at the corners of tri, each once (kNone for the rest).
      const auto candidates = [&](const geotin_Triangle &tri, bool onDesignSide, uint32_t (&known)[3]) {
        for (int k = 0; k < 3; ++k) {
          const uint32_t v = tri.vertex[k];
          known[k] = v < near.size() ? (onDesignSide ? near[v].design : near[v].existing) : kNone;
          if ((k > 0 && known[k] == known[0]) || (k > 1 && known[k] == known[1])) known[k] = kNone;
        }
      };
      const auto on = [&](CGeoTINIterator &surface, bool onDesignSide, const geotin_Triangle &tri, const geo_nee &p) {
        if (!near.empty()) {
          uint32_t known[3];
          const CGeoTIN &tin = *surface.GetTIN();
          candidates(tri, onDesignSide, known);
          for (const uint32_t t : known)
            if (t != kNone && surface.ProvesOnSurface(t, p)) return true;
          // Else the neighbour of each across the side that p lies beyond (farthest beyond).
          for (const uint32_t t : known) {
            if (t >= tin.NumberOfTriangles() || tin.NthTriangle(t)->vertex[0] == kNone) continue;
            const uint32_t e = tin.NthTriangle(t)->edge[SideBeyond(tin, t, p)];
            if (e >= tin.NumberOfEdges()) continue;
            const geotin_Edge &edge = *tin.NthEdge(e);
            const uint32_t n = edge.firstTriangle == t ? edge.secondTriangle : edge.firstTriangle;
            if (n != kNone && surface.ProvesOnSurface(n, p)) return true;
          }
        }
        CGeoPoint centroid(p);
        return !geo_is_null(surface.Elevation(centroid));
      };
      // The records a triangle's test reads lie in no useful order: they are fetched a few
      // triangles ahead, in three stages (each stage's addresses come from the last's).
      constexpr size_t kPoints = 12, kKnown = 8, kCorners = 4;
      const auto fetch = [&](size_t t, int stage) {
        if (t >= end) return;
        const geotin_Triangle &tri = m_triangles[t];
        if (tri.vertex[0] == kNone) return;
        if (stage == 0) {
          for (const uint32_t v : tri.vertex) {
            __builtin_prefetch(&m_points[v]);
            if (v < near.size()) __builtin_prefetch(&near[v]);
          }
          return;
        }
        for (int side = 0; side < 2; ++side) {
          const CGeoTIN &tin = side == 0 ? *design : *existing;
          const uint32_t count = side == 0 ? designTriangles : existingTriangles;
          uint32_t known[3];
          candidates(tri, side == 0, known);
          for (const uint32_t k : known) {
            if (k >= count) continue;
            if (stage == 1) {
              __builtin_prefetch(tin.NthTriangle(k));
            } else {
              for (const uint32_t v : tin.NthTriangle(k)->vertex)
                if (v < tin.NumberOfPoints()) __builtin_prefetch(tin.NthPoint(v));
            }
          }
        }
      };
      for (size_t t = begin; t < end; ++t) {
        if (!near.empty()) {
          fetch(t + kPoints, 0);
          fetch(t + kKnown, 1);
          fetch(t + kCorners, 2);
        }
        const geotin_Triangle &tri = m_triangles[t];
        if (tri.vertex[0] == kNone) continue;
        geo_nee c{0, 0, 0};
        for (uint32_t v : tri.vertex) {
          c.northing += m_points[v].northing;
          c.easting += m_points[v].easting;
          c.elevation += m_points[v].elevation;
        }
        const geo_nee centroid{c.northing / 3, c.easting / 3, c.elevation / 3};
        off[t] = !on(onDesign, true, tri, centroid) || !on(onExisting, false, tri, centroid);
      }
    });
  } catch (const std::bad_alloc &) {
    SetError(error, geotin_ErrorNoMemory);
    return 0;
  }
  for (uint32_t t = 0; t < m_numTriangles; ++t)
    if (off[t]) SelectTriangle(t);
  if (!m_selectedTriangles.empty()) DeleteSelectedTriangles();
  CalcVolumes();
  progress(user, 100);
  SetError(error, geotin_ErrorNone);
  return 1;
}

void CGeoCutFillTIN::DrapeTINBoundary(CGeoTINIterator *own, CGeoTINIterator *other, int ownIsExisting,
                                      geotin_Polygon *ring, geotin_ProgressCallback progress, void *user,
                                      double &percent, double step) {
  CGeoTIN *tin = own ? own->GetTIN() : nullptr;
  if (!tin || !other || !ring || !ring->ringPoints) return;
  const uint32_t n = ring->ringSize;
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t ia = ring->ringPoints[i], ib = ring->ringPoints[(i + 1) % n];
    const geo_nee A = geotin_Position(*tin->NthPoint(ia)), B = geotin_Position(*tin->NthPoint(ib));
    const double gradient = geo_gradient(A, B), bearing = geo_grid_bearing(A, B);
    CGeoSection section(A, B);
    other->RobustSection(section);
    // A section point inserted with its separation: the other surface's elevation there
    // against the edge's own, interpolated along the edge.
    const auto insert = [&](const geo_nee &at, double station) {
      if (geo_is_null(at.elevation)) return kNone;
      const double z = SurfaceElevation(*other, at);
      if (geo_is_null(z)) return kNone;
      geo_nee onEdge;
      geo_grid_follow(A, bearing, station, gradient, onEdge);
      const double separation = ownIsExisting ? onEdge.elevation - z : z - onEdge.elevation;
      return InsertPoint(geo_nee{at.northing, at.easting, separation});
    };
    // Every piece on the other surface gives its two ends and a boundary segment.
    for (int k = 0; k < section.NumberOfSegments(); ++k) {
      if (section.NthSegmentType(k) != geosect_OnSurface) continue;
      geo_nee first, second;
      double firstStation = 0;
      if (k == 0) {
        first = section.Start();
      } else {
        section.GetNthSegmentPoint(k - 1, first);
        firstStation = section.NthStation(k - 1);
      }
      section.GetNthSegmentPoint(k, second);
      const uint32_t p1 = insert(first, firstStation), p2 = insert(second, section.NthStation(k));
      if (p1 != kNone && p2 != kNone && p1 != p2) m_boundarySegments.emplace_back(p1, p2);
    }
    percent += step;
    if (progress) progress(user, percent);
  }
}

int CGeoCutFillTIN::SetCutFillSurfaces(CGeoSurface *design, CGeoSurface *existing, int copyExisting) {
  if (!design || !existing) return 0;
  CGeoPlane *plane = PlaneOf(design);
  CGeoTIN *tin = PlainTINOf(existing);
  if (!plane || !tin || !plane->IsAUsefulSurface() || !tin->IsAUsefulSurface()) return 0;
  if (copyExisting && tin != this) CGeoTIN::operator=(*tin);
  if (m_numPoints < 3) return 0;
  m_design = design;
  m_existing = existing;
  double a, b, c, d;
  plane->GetPlaneParameters(a, b, c, d);
  // A vertical plane (c = 0) has no elevation to subtract.
  if (geo_is_null(a) || geo_is_null(b) || geo_is_null(c) || geo_is_null(d) || c == 0) return 0;
  for (uint32_t i = 0; i < m_numPoints; ++i) {
    geotin_Point &p = m_points[i];
    if (p.flags & geotin_PointInUse) p.elevation -= -(a * p.easting + b * p.northing + d) / c;
  }
  CalcVolumes();
  RebuildPointIndex();
  SetRebuildFlags();
  return 1;
}

// ---------------------------------------------------------------------------------------------
// Volumes.

double CGeoCutFillTIN::CornerPiece(const geo_nee corner[3]) {
  const bool s0 = corner[0].elevation >= 0, s1 = corner[1].elevation >= 0, s2 = corner[2].elevation >= 0;
  // The corner whose side of zero differs from the other two.
  const int k = s0 == s1 ? 2 : s0 == s2 ? 1 : 0;
  const geo_nee &K = corner[k];
  geo_nee crossing[2];
  for (int m = 0; m < 2; ++m) {
    const geo_nee &J = corner[(k + 1 + m) % 3];
    const double d = geo_horz_dist(K, J);
    geo_grid_follow(K, geo_grid_bearing(K, J), d * K.elevation / (K.elevation - J.elevation), 0.0, crossing[m]);
    crossing[m].elevation = 0;
  }
  return geo_triangle_area(K, crossing[0], crossing[1]) * K.elevation / 3;
}

void CGeoCutFillTIN::CalcVolumes() {
  // Each triangle's shares of cut, fill and the balance are worked out in chunks spread over
  // the processors, then added up on this thread in the triangles' order, so that the sums do
  // not depend on the number of processors. A triangle adds +0 where it has no share (adding
  // +0 changes no sum: a sum that starts at +0 is never -0).
  struct Share {
    double cut, fill, balanced;
  };
  const auto share = [this](uint32_t t) {
    uint32_t e[3], v[3];
    if (!GetTriangle(t, e[0], e[1], e[2], v[0], v[1], v[2]) || v[0] == kNone) return Share{0, 0, 0};
    geo_nee c[3];
    for (int k = 0; k < 3; ++k) {
      if (!(m_points[v[k]].flags & geotin_PointInUse) || geo_is_null(m_points[v[k]].elevation)) return Share{0, 0, 0};
      c[k] = geotin_Position(m_points[v[k]]);
    }
    const double area = geo_triangle_area(c[0], c[1], c[2]);
    const double V = area * (c[0].elevation + c[1].elevation + c[2].elevation) / 3;
    const int positive = (c[0].elevation >= 0) + (c[1].elevation >= 0) + (c[2].elevation >= 0);
    if (positive == 3) return Share{V, 0, V};
    if (positive == 0) return Share{0, V, V};
    const double piece = CornerPiece(c);
    return piece < 0 ? Share{V - piece, piece, V} : Share{piece, V - piece, V};
  };
  double cut = 0, fill = 0, balanced = 0;
  const auto add = [&](const Share &s) {
    cut += s.cut;
    fill += s.fill;
    balanced += s.balanced;
  };
  // The shares of a block of triangles at a time, in a buffer used again for each block; on
  // one thread, or without the memory for the buffer, each share is added as it is worked out.
  constexpr uint32_t kBlock = 16 * kChunk;
  const std::unique_ptr<Share[]> shares(
      m_numTriangles > kChunk && platform::WorkerThreads() > 1 ? new (std::nothrow) Share[kBlock] : nullptr);
  for (uint64_t block = 0; block < m_numTriangles; block += kBlock) {
    const uint32_t first = static_cast<uint32_t>(block), count = std::min(kBlock, m_numTriangles - first);
    if (!shares) {
      for (uint32_t t = first; t < first + count; ++t) add(share(t));
      continue;
    }
    platform::ParallelChunks(count, kChunk, [&](size_t begin, size_t end) {
      for (size_t k = begin; k < end; ++k) shares[k] = share(first + static_cast<uint32_t>(k));
    });
    for (uint32_t k = 0; k < count; ++k) add(shares[k]);
  }
  m_cutVolume = cut;
  m_fillVolume = std::fabs(fill);
  m_balancedVolume = balanced;
}

double CGeoCutFillTIN::CutVolRatio(geo_nee triangle[3]) {
  const double V =
      geo_triangle_area(triangle[0], triangle[1], triangle[2]) *
      (triangle[0].elevation + triangle[1].elevation + triangle[2].elevation) / 3;
  if (V == 0) return -1;
  const int positive = (triangle[0].elevation >= 0) + (triangle[1].elevation >= 0) + (triangle[2].elevation >= 0);
  // A triangle on one side of zero has no zero line to split at.
  if (positive == 3) return 1;
  if (positive == 0) return 0;
  const double t = CornerPiece(triangle);
  const double rest = std::fabs(V - t), piece = std::fabs(t);
  return t < 0 ? rest / (rest + piece) : piece / (piece + rest);
}

// ---------------------------------------------------------------------------------------------
// Holes and regions from the boundary pieces.

void CGeoCutFillTIN::BuildCutFillHolesAndRegions() {
  // The pieces, each given once, walked into rings round what is not surface (a chain that does
  // not close kept as a ring closed from its end to its start), each a region or a hole by the
  // way it runs round. Told by the rings' nesting instead, a hole whose corners all lay on the
  // ring round it had no point to tell it by and became a region.
  std::vector<SurfaceRing> rings;
  try {
    rings = SurfaceRings(m_boundarySegments, m_points, m_numPoints, 0.0001, true);
  } catch (const std::bad_alloc &) {
    return;
  }
  for (SurfaceRing &ring : rings) {
    const uint32_t n = static_cast<uint32_t>(ring.points.size());
    if (ring.hole)
      CreateHole(n, ring.points.data());
    else
      CreateRegion(n, ring.points.data());
  }
}
