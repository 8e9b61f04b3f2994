// The TIN model: buffers, copy and reset, accessors, triangle edges and planes, extents,
// centroid, transformation, and adding points.
#include "surfaces/CGeoTIN.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "foundation/GeoConstants.h"
#include "foundation/SetError.h"
#include "foundation/vlVmBuffer.h"
#include "geometry/CGeo7PTrans.h"
#include "geometry/CGeoQuadTree.h"
#include "geometry/GeoFunctions.h"
#include "platform/LargeBlocks.h"
#include "platform/Parallel.h"
#include "surfaces/CGeoSection.h"
#include "surfaces/TinRing.h"

namespace {

constexpr uint32_t kNone = geo_no_index;
constexpr uint32_t kReserve = 0x200000;
constexpr uint32_t kGranule = 0x100000;
constexpr uint32_t kPointsPerNode = 256;
constexpr int kTriangleIndexCapacity = 512;

// The records to give a buffer that holds `used` and must take `needed`: half as many again at
// least, so that records added a few at a time move the buffer only a logarithmic number of
// times; only what is needed when that much would not fit the buffer's 32-bit size.
uint32_t GrownRecords(uint32_t used, uint32_t needed, size_t recordSize) {
  const uint64_t grown = std::max<uint64_t>(needed, used + uint64_t{used} / 2);
  return grown > UINT32_MAX / recordSize ? needed : static_cast<uint32_t>(grown);
}

// The elevation change over one metre along bearing b on a plane with the given normal.
double GradeAlong(const float normal[3], double b) {
  const double t = -(static_cast<double>(normal[0]) * std::sin(b) + static_cast<double>(normal[1]) * std::cos(b)) /
                   static_cast<double>(normal[2]);
  return std::atan(t);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Point index callbacks.

int CGeoTIN::PointCallback(uint32_t index, geo_nee &out, void *data) {
  const auto *tin = static_cast<const CGeoTIN *>(data);
  if (!tin || !tin->m_points || index >= tin->m_numPoints) return 0;
  const geotin_Point &p = tin->m_points[index];
  out = geo_nee{p.northing, p.easting, p.elevation};
  return 1;
}

int CGeoTIN::InUseFilter(uint32_t index, void *data) {
  const auto *tin = static_cast<const CGeoTIN *>(data);
  if (!tin || !tin->m_points || index >= tin->m_numPoints) return 0;
  const uint16_t f = tin->m_points[index].flags;
  return (f & geotin_PointInUse) && !(f & geotin_PointDeleted);
}

int CGeoTIN::ModeAnyFilter(uint32_t index, void *data) {
  const auto *tin = static_cast<const CGeoTIN *>(data);
  if (!tin || !tin->m_points || index >= tin->m_numPoints) return 0;
  const uint16_t f = tin->m_points[index].flags;
  return f != 0 && !(f & geotin_PointDeleted);
}

// ---------------------------------------------------------------------------------------------
// Construction, copy, reset.

CGeoTIN::CGeoTIN() { Construct(); }

CGeoTIN::CGeoTIN(const CGeoTIN &other) : CGeoSurfaceImpl() {
  Construct();
  Assign(other);
}

CGeoTIN::~CGeoTIN() { ReleaseAll(); }

void CGeoTIN::Construct() {
  // A constructor that throws has no destructor run: what was made is freed here.
  try {
    m_tinQuadTree = new TinQuadTree(kTriangleIndexCapacity);
    m_ringIndex = new TinRingIndex;
    CGeoTIN::Reset();
    DeferPointIndex();
    InitDelmesh();
  } catch (...) {
    ReleaseAll();
    throw;
  }
}

void CGeoTIN::ReleaseAll() {
  if (m_tinQuadTree && m_ringIndex) Clear();
  delete m_tinQuadTree;
  delete m_ringIndex;
  delete m_pointBuffer;
  delete m_edgeBuffer;
  delete m_triangleBuffer;
  m_tinQuadTree = nullptr;
  m_ringIndex = nullptr;
  m_pointBuffer = m_edgeBuffer = m_triangleBuffer = nullptr;
}

void CGeoTIN::operator=(const CGeoTIN &other) {
  if (this == &other) return;
  Assign(other);
}

void CGeoTIN::InitDelmesh() {
  m_delmeshIn = geotin_MeshIO{};
  m_delmeshOut = geotin_MeshIO{};
  m_delmeshIn.numberofcorners = 3;
  m_delmeshOut.numberofcorners = 3;
}

void CGeoTIN::FreeIsolation() {
  // The selection refers to the grade extension's index: it goes first.
  delete m_gradeExtensionSelection;
  m_gradeExtensionSelection = nullptr;
  delete m_gradeExtension;
  m_gradeExtension = nullptr;
  delete m_isolatedRegion;
  m_isolatedRegion = nullptr;
  m_isolatedTriangles.clear();
  m_isolatedEdges.clear();
  m_outlinePoints.clear();
  m_outlineTriangles.clear();
}

void CGeoTIN::FreePolygons() {
  m_ringIndex->Invalidate();
  for (uint32_t i = 0; i < m_numHoles; ++i) TinRing::Free(m_holes[i]);
  for (uint32_t i = 0; i < m_numRegions; ++i) TinRing::Free(m_regions[i]);
  std::free(m_holes);
  std::free(m_regions);
  m_holes = m_regions = nullptr;
  m_numHoles = m_numRegions = 0;
  m_holeCapacity = m_regionCapacity = 0;
}

void CGeoTIN::Reset() {
  // The buffers are let go, not made again empty: a reset follows a failed allocation as often
  // as not, and a TIN is emptied before it is deleted. They are made again as they are needed.
  for (vrx_lib::vlVmBuffer **buffer : {&m_pointBuffer, &m_edgeBuffer, &m_triangleBuffer}) {
    delete *buffer;
    *buffer = nullptr;
  }
  m_points = nullptr;
  m_edges = nullptr;
  m_triangles = nullptr;
  UpdateIteratorSessionToken();
  Clear();
}

void CGeoTIN::Clear() {
  DropPointIndex();
  std::free(m_segments);
  m_segments = nullptr;
  m_segmentCapacity = 0;
  m_tinQuadTree->Reset(this);
  delete m_contourPoints;
  delete m_contourSegments;
  m_contourPoints = nullptr;
  m_contourSegments = nullptr;
  FreePolygons();
  delete[] m_gridPoints;
  m_gridPoints = nullptr;
  m_numGridPoints = 0;
  m_numPoints = m_numTriangles = m_numEdges = m_numSegments = 0;
  m_numActivePoints = m_numActiveTriangles = 0;
  std::vector<geotin_TriangleSide>().swap(m_sidesLeftUnlinked);
  m_maxNorthing = m_maxEasting = m_maxElevation = -1e308;
  m_minNorthing = m_minEasting = m_minElevation = 1e308;
  SetRebuildFlags();
  FreeIsolation();
  m_selectedPoints.clear();
  m_selectedEdges.clear();
  m_selectedTriangles.clear();
  m_area = 0;
  m_centroid = geo_nee{geo_null, geo_null, geo_null};
  m_modified = 0;
}

bool CGeoTIN::Assign(const CGeoTIN &other) {
  Reset();
  try {
    const auto copyRecords = [](auto *(CGeoTIN::*resize)(uint32_t), CGeoTIN &self, const auto *from,
                                uint32_t n) {
      if (n == 0) return true;
      auto *to = (self.*resize)(n);
      if (!to || !from) return false;
      std::memcpy(static_cast<void *>(to), from, n * sizeof(*from));
      return true;
    };
    if (!copyRecords(&CGeoTIN::ReSizePointBuffer, *this, other.m_points, other.m_numPoints) ||
        !copyRecords(&CGeoTIN::ReSizeEdgeBuffer, *this, other.m_edges, other.m_numEdges) ||
        !copyRecords(&CGeoTIN::ReSizeTriangleBuffer, *this, other.m_triangles, other.m_numTriangles))
      throw std::bad_alloc();
    m_numPoints = other.m_numPoints;
    m_numEdges = other.m_numEdges;
    m_numTriangles = other.m_numTriangles;
    m_numActivePoints = other.m_numActivePoints;
    m_numActiveTriangles = other.m_numActiveTriangles;

    if (other.m_numSegments) {
      if (!ReserveSegments(other.m_numSegments)) throw std::bad_alloc();
      std::memcpy(m_segments, other.m_segments, other.m_numSegments * sizeof(geotin_LineSegment));
      m_numSegments = other.m_numSegments;
    }
    for (int pass = 0; pass < 2; ++pass) {
      const bool hole = pass == 1;
      const uint32_t n = hole ? other.m_numHoles : other.m_numRegions;
      const geotin_Polygon *from = hole ? other.m_holes : other.m_regions;
      for (uint32_t i = 0; i < n; ++i) {
        const geotin_Polygon &p = from[i];
        TinRing ring;
        if (!ring.Assign(p.ringSize, p.ringPoints, p.ringEdges) || !AppendPolygon(hole, p.seed, ring))
          throw std::bad_alloc();
      }
    }
    if (other.m_numGridPoints && other.m_gridPoints) {
      m_gridPoints = new geo_nee[other.m_numGridPoints];
      std::copy(other.m_gridPoints, other.m_gridPoints + other.m_numGridPoints, m_gridPoints);
      m_numGridPoints = other.m_numGridPoints;
    }
    if (other.m_contourPoints && other.m_contourSegments) {
      m_contourPoints = new ContourPointBuffer(other.m_contourPoints->SegmentBytes(), vrx_lib::vlAllocatorPtr());
      m_contourSegments =
          new ContourSegmentBuffer(other.m_contourSegments->SegmentBytes(), vrx_lib::vlAllocatorPtr());
      if (!m_contourPoints->Copy(*other.m_contourPoints, vrx_lib::vlAllocatorPtr()) ||
          !m_contourSegments->Copy(*other.m_contourSegments, vrx_lib::vlAllocatorPtr()))
        throw std::bad_alloc();
    }
    if (!m_tinQuadTree->Clone(this, *other.m_tinQuadTree)) throw std::bad_alloc();
    if (other.m_pendingIndex.pending) {
      m_pendingIndex = other.m_pendingIndex;
    } else if (other.m_pointIndex) {
      m_pointIndex = new CGeoQuadTree(kPointsPerNode, PointCallback, this, nullptr);
      *m_pointIndex = *other.m_pointIndex;
    }
    m_contourInterval = other.m_contourInterval;
    m_contourOffset = other.m_contourOffset;
    MaxMinNEE();
    m_area = other.m_area;
    m_contourBase = other.m_contourBase;
    m_contoursNeedRebuilding = other.m_contoursNeedRebuilding;
    m_gridPointsNeedRebuilding = other.m_gridPointsNeedRebuilding;
    m_gridSpacing = other.m_gridSpacing;
    m_triangleColor = other.m_triangleColor;
    m_contourColor = other.m_contourColor;
    m_segmentColor = other.m_segmentColor;
    m_isolatedTriangles = other.m_isolatedTriangles;
    m_isolatedEdges = other.m_isolatedEdges;
    m_outlinePoints = other.m_outlinePoints;
    m_outlineTriangles = other.m_outlineTriangles;
    m_isolationStart = other.m_isolationStart;
    m_maxDeflection = other.m_maxDeflection;
    m_sectionsNeedRebuilding = 1;
    if (other.m_isolatedRegion) m_isolatedRegion = new CGeoTIN(*other.m_isolatedRegion);
    if (other.m_gradeExtension) {
      m_gradeExtension = new CGeoTIN(*other.m_gradeExtension);
      m_gradeExtensionSelection = new TinQuadTree::Selection(*m_gradeExtension->m_tinQuadTree);
    }
    CGeoSurfaceImpl::operator=(other);
    m_modified = 1;
    return true;
  } catch (const std::bad_alloc &) {
    Reset();
    return false;
  }
}

// ---------------------------------------------------------------------------------------------
// Record buffers.

void *CGeoTIN::ResizeBuffer(vrx_lib::vlVmBuffer *&buffer, uint32_t records, size_t recordSize) {
  if (records > UINT32_MAX / recordSize) return nullptr;
  if (!buffer && !(buffer = MakeBuffer(0, recordSize))) return nullptr;
  return buffer->ReSize(static_cast<uint32_t>(records * recordSize));
}

vrx_lib::vlVmBuffer *CGeoTIN::MakeBuffer(uint32_t records, size_t recordSize) {
  if (records > UINT32_MAX / recordSize) return nullptr;
  auto *b = new (std::nothrow) vrx_lib::vlVmBuffer(static_cast<uint32_t>(records * recordSize), kReserve, kGranule);
  if (b && !b->GetData()) {
    delete b;
    b = nullptr;
  }
  return b;
}

geotin_Point *CGeoTIN::CreatePointBuffer(uint32_t n) {
  delete m_pointBuffer;
  m_pointBuffer = MakeBuffer(n, sizeof(geotin_Point));
  m_points = m_pointBuffer ? static_cast<geotin_Point *>(m_pointBuffer->GetData()) : nullptr;
  return m_points;
}

geotin_Edge *CGeoTIN::CreateEdgeBuffer(uint32_t n) {
  delete m_edgeBuffer;
  m_edgeBuffer = MakeBuffer(n, sizeof(geotin_Edge));
  m_edges = m_edgeBuffer ? static_cast<geotin_Edge *>(m_edgeBuffer->GetData()) : nullptr;
  return m_edges;
}

geotin_Triangle *CGeoTIN::CreateTriangleBuffer(uint32_t n) {
  delete m_triangleBuffer;
  m_triangleBuffer = MakeBuffer(n, sizeof(geotin_Triangle));
  m_triangles = m_triangleBuffer ? static_cast<geotin_Triangle *>(m_triangleBuffer->GetData()) : nullptr;
  UpdateIteratorSessionToken();
  return m_triangles;
}

geotin_Point *CGeoTIN::ReSizePointBuffer(uint32_t n) {
  auto *p = static_cast<geotin_Point *>(ResizeBuffer(m_pointBuffer, n, sizeof(geotin_Point)));
  if (p || n == 0) m_points = p;
  return p;
}

geotin_Edge *CGeoTIN::ReSizeEdgeBuffer(uint32_t n) {
  auto *p = static_cast<geotin_Edge *>(ResizeBuffer(m_edgeBuffer, n, sizeof(geotin_Edge)));
  if (p || n == 0) m_edges = p;
  return p;
}

geotin_Triangle *CGeoTIN::ReSizeTriangleBuffer(uint32_t n) {
  auto *p = static_cast<geotin_Triangle *>(ResizeBuffer(m_triangleBuffer, n, sizeof(geotin_Triangle)));
  if (p || n == 0) m_triangles = p;
  UpdateIteratorSessionToken();
  return p;
}

void CGeoTIN::DropPointIndex() {
  delete m_pointIndex;
  m_pointIndex = nullptr;
  m_pendingIndex.pending = false;
}

void CGeoTIN::DeferPointIndex() {
  DropPointIndex();
  PendingPointIndex &p = m_pendingIndex;
  p.pending = true;
  p.batch = m_numPoints;
  p.scans = 0;
  p.minE = p.minN = p.minZ = geo_extent_min_seed;
  p.maxE = p.maxN = p.maxZ = geo_extent_max_seed;
  // The extents as the index widens them, and the corner of its root square (the least finite
  // easting and northing of the first batch): taken a chunk of points at a time side by side,
  // then the chunks' in order, so that of equal values (0 and -0) the first is kept.
  struct Extents {
    double minE = geo_extent_min_seed, maxE = geo_extent_max_seed, minN = geo_extent_min_seed,
           maxN = geo_extent_max_seed, minZ = geo_extent_min_seed, maxZ = geo_extent_max_seed;
    double rootE = std::numeric_limits<double>::infinity(), rootN = std::numeric_limits<double>::infinity();
    void Take(const Extents &q) {
      geo_take_extents(*this, q);
      if (q.rootE < rootE) rootE = q.rootE;
      if (q.rootN < rootN) rootN = q.rootN;
    }
  };
  std::array<Extents, 64> chunks;
  const size_t chunk = std::max<size_t>(65536, (size_t{m_numPoints} + chunks.size() - 1) / chunks.size());
  platform::ParallelChunks(m_numPoints, chunk, [&](size_t begin, size_t end) {
    Extents &x = chunks[begin / chunk];
    for (size_t i = begin; i < end; ++i) {
      const geotin_Point &q = m_points[i];
      geo_widen_extents(x, q);
      if (std::isfinite(q.easting)) x.rootE = std::min(x.rootE, q.easting);
      if (std::isfinite(q.northing)) x.rootN = std::min(x.rootN, q.northing);
    }
  });
  Extents all;
  for (const Extents &x : chunks) all.Take(x); // (the chunks not used are empty)
  p.minE = all.minE;
  p.maxE = all.maxE;
  p.minN = all.minN;
  p.maxN = all.maxN;
  p.minZ = all.minZ;
  p.maxZ = all.maxZ;
  p.rootE = std::isfinite(all.rootE) ? all.rootE : -1e11;
  p.rootN = std::isfinite(all.rootN) ? all.rootN : -1e11;
}

bool CGeoTIN::IndexNewPoint(uint32_t n) {
  if (m_pendingIndex.pending) {
    PendingPointIndex &p = m_pendingIndex;
    geo_widen_extents(p, m_points[n]);
    return true;
  }
  return m_pointIndex && m_pointIndex->NumberOfPoints() == n && m_pointIndex->AddPoints(n, 1);
}

bool CGeoTIN::HasPointIndex() const {
  return m_pendingIndex.pending || (m_pointIndex && m_pointIndex->NumberOfPoints() >= m_numPoints);
}

CGeoQuadTree *CGeoTIN::PointIndex() {
  if (m_pendingIndex.pending) {
    // Where memory runs out, the index stays pending (the next call tries again) and the
    // callers look at every point instead.
    const uint32_t batch = std::min(m_pendingIndex.batch, m_numPoints);
    std::unique_ptr<CGeoQuadTree> index;
    try {
      index.reset(new CGeoQuadTree(kPointsPerNode, PointCallback, this, nullptr));
      if (!index->AddPoints(0, batch) || !index->AddPoints(batch, m_numPoints - batch)) return nullptr;
    } catch (const std::bad_alloc &) {
      return nullptr;
    }
    m_pendingIndex.pending = false;
    m_pointIndex = index.release();
  }
  return m_pointIndex && m_pointIndex->NumberOfPoints() >= m_numPoints ? m_pointIndex : nullptr;
}

void CGeoTIN::ReplaceQuadTree(CGeoQuadTree *index) {
  m_pendingIndex.pending = false;
  if (index == m_pointIndex) return;
  delete m_pointIndex;
  m_pointIndex = index;
}

// ---------------------------------------------------------------------------------------------
// Accessors and queries.

int CGeoTIN::GetContourIntervalCount() const {
  const double n = std::ceil((m_maxElevation - m_contourBase) / m_contourInterval);
  if (!(n > INT_MIN)) return INT_MIN; // also NaN
  if (n >= static_cast<double>(INT_MAX)) return INT_MAX;
  return static_cast<int>(n);
}

uint16_t CGeoTIN::NumberOfSections() const { return static_cast<uint16_t>(m_sections.size()); }

CGeoSection &CGeoTIN::Section(uint16_t n) { return m_sections[n]; }

int CGeoTIN::GetNEE(uint32_t n, geo_nee &out) const {
  if (!m_points || n >= m_numPoints) return 0;
  out = geo_nee{m_points[n].northing, m_points[n].easting, m_points[n].elevation};
  return 1;
}

int CGeoTIN::GetEdge(uint32_t n, uint32_t &first, uint32_t &second, uint16_t &flags) const {
  if (!m_edges || n >= m_numEdges) return 0;
  first = m_edges[n].firstPoint;
  second = m_edges[n].secondPoint;
  flags = m_edges[n].flags;
  return 1;
}

int CGeoTIN::GetSegment(uint32_t n, uint32_t &first, uint32_t &second) const {
  if (!m_segments || n >= m_numSegments) return 0;
  first = m_segments[n].firstPoint;
  second = m_segments[n].secondPoint;
  return 1;
}

int CGeoTIN::GetTriangle(uint32_t n, uint32_t &edge0, uint32_t &edge1, uint32_t &edge2, uint32_t &vertex0,
                         uint32_t &vertex1, uint32_t &vertex2) const {
  if (!m_triangles || n >= m_numTriangles) return 0;
  const geotin_Triangle &t = m_triangles[n];
  if (t.flags & geotin_TriangleDeleted) return 0;
  edge0 = t.edge[0];
  edge1 = t.edge[1];
  edge2 = t.edge[2];
  vertex0 = t.vertex[0];
  vertex1 = t.vertex[1];
  vertex2 = t.vertex[2];
  return 1;
}

geo_nee &CGeoTIN::Centroid() {
  if (!geo_is_null(m_centroid.northing) && !geo_is_null(m_centroid.easting) &&
      !geo_is_null(m_centroid.elevation) && !m_modified)
    return m_centroid;
  double lo[3], hi[3];
  std::fill(lo, lo + 3, std::numeric_limits<double>::max());
  std::fill(hi, hi + 3, std::numeric_limits<double>::lowest());
  bool any = false;
  if (m_triangles && m_points) {
    for (uint32_t i = 0; i < m_numTriangles; ++i) {
      const geotin_Triangle &t = m_triangles[i];
      if ((t.flags & geotin_TriangleDeleted) || t.vertex[0] == kNone) continue;
      double c[3] = {0, 0, 0};
      for (uint32_t v : t.vertex) {
        c[0] += m_points[v].northing;
        c[1] += m_points[v].easting;
        c[2] += m_points[v].elevation;
      }
      for (int k = 0; k < 3; ++k) {
        c[k] /= 3.0;
        lo[k] = std::min(lo[k], c[k]);
        hi[k] = std::max(hi[k], c[k]);
      }
      any = true;
    }
  }
  if (!any)
    m_centroid = geo_nee{0, 0, 0};
  else
    m_centroid = geo_nee{(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2};
  return m_centroid;
}

double CGeoTIN::EdgeDeflection(uint32_t n) const {
  if (!m_edges || !m_triangles || !m_points || n >= m_numEdges) return geo_null;
  const geotin_Edge &e = m_edges[n];
  if (e.firstTriangle == kNone || e.secondTriangle == kNone) return geo_null;
  const geo_nee a{m_points[e.firstPoint].northing, m_points[e.firstPoint].easting, 0};
  const geo_nee b{m_points[e.secondPoint].northing, m_points[e.secondPoint].easting, 0};
  const double bearing = geo_grid_bearing(a, b) + geo_pi / 2;
  const double g1 = GradeAlong(m_triangles[e.firstTriangle].normal, bearing);
  const double g2 = GradeAlong(m_triangles[e.secondTriangle].normal, bearing);
  return std::fabs(g1 - g2);
}

int CGeoTIN::TriangleFastIntersection(uint32_t n, double bearing, double &along, double &across) const {
  if (!m_triangles || !m_points || n >= m_numTriangles || geo_is_null(bearing)) return 0;
  const geotin_Triangle &t = m_triangles[n];
  if ((t.flags & geotin_TriangleDeleted) || t.vertex[0] == kNone) return 0;
  along = GradeAlong(t.normal, bearing);
  across = GradeAlong(t.normal, bearing + geo_pi / 2);
  return 1;
}

// ---------------------------------------------------------------------------------------------
// Triangle edges and planes.

void CGeoTIN::UpdatePlaneEquation(geotin_Triangle *t) {
  if (!t || !m_points || t->vertex[0] == kNone) return;
  geotin_PlaneNormal(m_points[t->vertex[0]], m_points[t->vertex[1]], m_points[t->vertex[2]], t->normal);
}

void CGeoTIN::BuildTriangleEdges(geotin_Triangle *t, geotin_Triangle *n0, geotin_Triangle *n1,
                                 geotin_Triangle *n2) {
  if (!t || !m_triangles || t < m_triangles || t >= m_triangles + m_numTriangles) return;
  LinkTriangleEdges(t, n0, n1, n2);
  UpdatePlaneEquation(t);
}

void CGeoTIN::LinkTriangleEdges(geotin_Triangle *t, geotin_Triangle *n0, geotin_Triangle *n1,
                                geotin_Triangle *n2) {
  if (!t || !m_triangles || t < m_triangles || t >= m_triangles + m_numTriangles) return;
  const uint32_t self = static_cast<uint32_t>(t - m_triangles);
  t->edge[0] = t->edge[1] = t->edge[2] = kNone;
  uint32_t *v = t->vertex;
  if (!geotin_Distinct(v) || (n0 && (n0 == n1 || n0 == n2)) || (n1 && n1 == n2)) {
    v[0] = kNone;
    return;
  }
  geotin_Triangle *nb[3] = {n0, n1, n2};
  const uint64_t side[3] = {geotin_PairKey(v[0], v[1]), geotin_PairKey(v[1], v[2]), geotin_PairKey(v[2], v[0])};
  for (int k = 0; k < 3; ++k) {
    if (t->edge[k] != kNone) continue; // already linked through an earlier neighbour
    geotin_Triangle *m = nb[k];
    const bool usable = m && m >= m_triangles && m < t && m->vertex[0] != kNone && geotin_Distinct(m->vertex);
    if (usable) {
      // A neighbour on the same three corners (a triangle repeated over this one) has an edge
      // on each of its sides: the one on side k is linked, the side it is the neighbour across.
      const auto has = [m](uint32_t p) { return m->vertex[0] == p || m->vertex[1] == p || m->vertex[2] == p; };
      const bool repeated = has(v[0]) && has(v[1]) && has(v[2]);
      for (uint32_t e : m->edge) {
        if (e == kNone || !m_edges) {
          v[0] = kNone;
          return;
        }
        geotin_Edge &edge = m_edges[e];
        // The slot of this triangle whose side joins the edge's two points.
        const uint64_t joins = geotin_PairKey(edge.firstPoint, edge.secondPoint);
        const int slot = joins == side[0] ? 0 : joins == side[1] ? 1 : joins == side[2] ? 2 : -1;
        if (slot < 0 || (repeated && slot != k)) continue;
        edge.secondTriangle = self;
        edge.flags = geotin_EdgeInterior;
        t->edge[slot] = e;
        break;
      }
      continue; // a neighbour that shares no side leaves the slot for the repair
    }
    // A new boundary edge; the buffer grows when a caller sized it too small.
    if (!m_edges || m_edgeBuffer->GetSize() / sizeof(geotin_Edge) <= m_numEdges) {
      if (m_numEdges == UINT32_MAX || !ReSizeEdgeBuffer(GrownRecords(m_numEdges, m_numEdges + 1, sizeof(geotin_Edge))))
        continue;
    }
    m_edges[m_numEdges] = geotin_Edge{v[k], v[(k + 1) % 3], self, kNone, geotin_EdgeBoundary};
    t->edge[k] = m_numEdges++;
  }
}

void CGeoTIN::BuildAllTriangleEdges(const int *neighbours, uint32_t first, uint32_t last) {
  const uint32_t T = m_numTriangles, P = m_numPoints;
  geotin_Triangle *const triangles = m_triangles;
  const geotin_Point *const points = m_points;
  if (!triangles) return;
  const auto neighbour = [neighbours, T](uint32_t t, int k) {
    if (!neighbours) return kNone;
    const int n = neighbours[3 * size_t{t} + k];
    return n >= 0 && static_cast<uint32_t>(n) < T ? static_cast<uint32_t>(n) : kNone;
  };
  const auto next = [](int k) { return k == 2 ? 0 : k + 1; };
  const auto previous = [](int k) { return k == 0 ? 2 : k - 1; };
  geotin_Edge *edges = m_edges;
  uint32_t numEdges = m_numEdges, capacity = edges ? m_edgeBuffer->GetSize() / sizeof(geotin_Edge) : 0;
  double area = m_area;
  // The corners of a triangle a few places ahead are fetched early: they are points in any
  // order, and the walk would otherwise wait for each of them. (Its neighbours are mostly near
  // it in the list and need no such help.)
  constexpr uint32_t kAhead = 8;
  const uint32_t end = std::min(last, T);
  for (uint32_t t = first; t < end; ++t) {
    if (t + kAhead < end) {
      const geotin_Triangle &ahead = triangles[t + kAhead];
      for (int k = 0; k < 3; ++k)
        if (ahead.vertex[k] < P) __builtin_prefetch(&points[ahead.vertex[k]]);
    }
    geotin_Triangle &tri = triangles[t];
    uint32_t *v = tri.vertex;
    // Side k joins corners k and k + 1 and faces the neighbour opposite corner k + 2.
    const uint32_t nb[3] = {neighbour(t, 2), neighbour(t, 0), neighbour(t, 1)};
    const auto usable = [&](uint32_t n) {
      return n < t && triangles[n].vertex[0] != kNone && geotin_Distinct(triangles[n].vertex);
    };
    // The edge of a sound earlier neighbour n that side k shares, else kNone. Its edge j joins
    // its corners j and j + 1; in a sound mesh it runs from corner k + 1 to corner k of this
    // triangle, and its third corner is none of this one's: then no other edge of it is a side
    // of this one, and the side is k, which is what the linking of one triangle finds.
    const auto shared = [&](uint32_t n, int k) {
      const geotin_Triangle &m = triangles[n];
      const uint32_t a = v[k], b = v[next(k)];
      const int j = m.vertex[0] == b ? 0 : m.vertex[1] == b ? 1 : 2;
      const bool sound = m.vertex[j] == b && m.vertex[next(j)] == a && m.vertex[previous(j)] != v[previous(k)] &&
                         m.edge[0] != kNone && m.edge[1] != kNone && m.edge[2] != kNone && edges;
      return sound ? m.edge[j] : kNone;
    };
    bool simple = geotin_Distinct(v) && !(nb[0] != kNone && (nb[0] == nb[1] || nb[0] == nb[2])) &&
                  !(nb[1] != kNone && nb[1] == nb[2]);
    // Side k's edge from a sound earlier neighbour (kNone: the side has none to take); looked up
    // once, as nothing the linking of this triangle writes changes it.
    uint32_t from[3] = {kNone, kNone, kNone};
    bool linked[3] = {false, false, false};
    for (int k = 0; k < 3 && simple; ++k) {
      linked[k] = usable(nb[k]);
      if (linked[k]) from[k] = shared(nb[k], k);
      simple = !linked[k] || from[k] != kNone;
    }
    bool invalid = false;
    if (!simple) {
      // Anything else (a damaged triangle or neighbour, a side shared otherwise) is linked as
      // one triangle is.
      m_numEdges = numEdges;
      geotin_Triangle *pointers[3];
      for (int k = 0; k < 3; ++k) pointers[k] = nb[k] == kNone ? nullptr : &triangles[nb[k]];
      LinkTriangleEdges(&tri, pointers[0], pointers[1], pointers[2]);
      edges = m_edges;
      numEdges = m_numEdges;
      capacity = edges ? m_edgeBuffer->GetSize() / sizeof(geotin_Edge) : 0;
      invalid = v[0] == kNone;
    } else {
      for (int k = 0; k < 3; ++k) {
        if (linked[k]) {
          const uint32_t e = from[k];
          edges[e].secondTriangle = t;
          edges[e].flags = geotin_EdgeInterior;
          tri.edge[k] = e;
          continue;
        }
        tri.edge[k] = kNone;
        // A new boundary edge; the buffer grows when a caller sized it too small.
        if (!edges || capacity <= numEdges) {
          if (numEdges == UINT32_MAX || !ReSizeEdgeBuffer(GrownRecords(numEdges, numEdges + 1, sizeof(geotin_Edge))))
            continue;
          edges = m_edges;
          capacity = m_edgeBuffer->GetSize() / sizeof(geotin_Edge);
        }
        edges[numEdges] = geotin_Edge{v[k], v[next(k)], t, kNone, geotin_EdgeBoundary};
        tri.edge[k] = numEdges++;
      }
    }
    if (invalid || !points) continue;
    const geotin_Point &A = points[v[0]], &B = points[v[1]], &C = points[v[2]];
    geotin_PlaneNormal(A, B, C, tri.normal);
    area += geo_triangle_area(geo_nee{A.northing, A.easting, 0}, geo_nee{B.northing, B.easting, 0},
                              geo_nee{C.northing, C.easting, 0});
  }
  m_numEdges = numEdges;
  m_area = area;
}

bool CGeoTIN::IndicesValid() const {
  const auto point = [this](uint32_t p) { return p < m_numPoints && m_points; };
  const auto edge = [this](uint32_t e) { return e == kNone || (e < m_numEdges && m_edges); };
  const auto triangle = [this](uint32_t t) { return t == kNone || (t < m_numTriangles && m_triangles); };
  for (uint32_t i = 0; i < m_numTriangles; ++i) {
    const geotin_Triangle &t = m_triangles[i];
    if (t.vertex[0] == kNone) continue;
    for (int k = 0; k < 3; ++k)
      if (!point(t.vertex[k]) || !edge(t.edge[k])) return false;
  }
  for (uint32_t i = 0; i < m_numEdges; ++i) {
    const geotin_Edge &e = m_edges[i];
    if (!point(e.firstPoint) || !point(e.secondPoint) || !triangle(e.firstTriangle) || !triangle(e.secondTriangle))
      return false;
  }
  for (uint32_t i = 0; i < m_numSegments; ++i)
    if (!point(m_segments[i].firstPoint) || !point(m_segments[i].secondPoint)) return false;
  for (int pass = 0; pass < 2; ++pass)
    for (uint32_t i = 0, n = pass ? m_numRegions : m_numHoles; i < n; ++i) {
      const geotin_Polygon &g = pass ? m_regions[i] : m_holes[i];
      for (uint32_t k = 0; k < g.ringSize; ++k)
        if (!g.ringPoints || !point(g.ringPoints[k]) || !edge(g.ringEdges[k])) return false;
    }
  return true;
}

void CGeoTIN::CheckTriangleEdgeAssociations() {
  if (!m_triangles || !m_edges || !m_points) return;
  const auto key = geotin_PairKey;
  uint64_t missing = 0;
  for (uint32_t i = 0; i < m_numTriangles; ++i) {
    const geotin_Triangle &t = m_triangles[i];
    if (t.vertex[0] == kNone) continue;
    for (uint32_t e : t.edge) missing += e == kNone;
  }
  if (missing == 0) return;
  // The first edge (in edge order) joining two points, in either direction. Few missing
  // slots are searched for directly; many through a table of the first edges.
  std::unordered_map<uint64_t, uint32_t> first;
  const bool useTable = missing > 16;
  if (useTable) {
    try {
      first.reserve(m_numEdges);
      for (uint32_t e = 0; e < m_numEdges; ++e) first.emplace(key(m_edges[e].firstPoint, m_edges[e].secondPoint), e);
    } catch (const std::bad_alloc &) {
      return;
    }
  }
  for (uint32_t i = 0; i < m_numTriangles; ++i) {
    geotin_Triangle &t = m_triangles[i];
    if (t.vertex[0] == kNone) continue;
    for (int k = 0; k < 3; ++k) {
      if (t.edge[k] != kNone) continue;
      const uint32_t a = t.vertex[k], b = t.vertex[(k + 1) % 3];
      uint32_t found = kNone;
      if (useTable) {
        auto it = first.find(key(a, b));
        if (it != first.end()) found = it->second;
      } else {
        for (uint32_t e = 0; e < m_numEdges; ++e)
          if (key(m_edges[e].firstPoint, m_edges[e].secondPoint) == key(a, b)) {
            found = e;
            break;
          }
      }
      if (found == kNone) continue;
      t.edge[k] = found;
      geotin_Edge &edge = m_edges[found];
      // An edge names a triangle once: the first free side takes this one.
      if (edge.firstTriangle == kNone)
        edge.firstTriangle = i;
      else if (edge.secondTriangle == kNone && edge.firstTriangle != i)
        edge.secondTriangle = i;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Extents and transformation.

void CGeoTIN::MaxMinNEE() {
  m_maxNorthing = m_maxEasting = m_maxElevation = -1e308;
  m_minNorthing = m_minEasting = m_minElevation = 1e308;
  if (m_numPoints && m_points && m_pendingIndex.pending) {
    const PendingPointIndex &p = m_pendingIndex;
    m_maxNorthing = p.maxN;
    m_maxEasting = p.maxE;
    m_maxElevation = p.maxZ;
    m_minNorthing = p.minN;
    m_minEasting = p.minE;
    m_minElevation = p.minZ;
  } else if (m_numPoints && m_points) {
    if (m_pointIndex && m_pointIndex->NumberOfPoints() >= m_numPoints) {
      m_maxNorthing = m_pointIndex->MaxNorthing();
      m_maxEasting = m_pointIndex->MaxEasting();
      m_maxElevation = m_pointIndex->MaxElevation();
      m_minNorthing = m_pointIndex->MinNorthing();
      m_minEasting = m_pointIndex->MinEasting();
      m_minElevation = m_pointIndex->MinElevation();
    } else {
      // A TIN without a point index over all its points (SetBasicTINData) takes its extents
      // from the points themselves.
      for (uint32_t i = 0; i < m_numPoints; ++i) {
        const geotin_Point &p = m_points[i];
        m_maxNorthing = std::max(m_maxNorthing, p.northing);
        m_maxEasting = std::max(m_maxEasting, p.easting);
        m_maxElevation = std::max(m_maxElevation, p.elevation);
        m_minNorthing = std::min(m_minNorthing, p.northing);
        m_minEasting = std::min(m_minEasting, p.easting);
        m_minElevation = std::min(m_minElevation, p.elevation);
      }
    }
  }
  m_contourBase = std::floor(m_minElevation / m_contourInterval) * m_contourInterval + m_contourOffset;
}

void CGeoTIN::GridTransform(CGeo7PTrans &t) {
  if (!m_numPoints || !m_points) return;
  for (uint32_t i = 0; i < m_numPoints; ++i) {
    geo_nee p{m_points[i].northing, m_points[i].easting, m_points[i].elevation};
    t.Transform(p);
    m_points[i].northing = p.northing;
    m_points[i].easting = p.easting;
    m_points[i].elevation = p.elevation;
  }
  DeferPointIndex();
  MaxMinNEE();
  RebuildTinQuadTree();
  for (uint32_t i = 0; i < m_numRegions; ++i) t.Transform(m_regions[i].seed);
  for (uint32_t i = 0; i < m_numHoles; ++i) t.Transform(m_holes[i].seed);
  if (m_triangles)
    for (uint32_t i = 0; i < m_numTriangles; ++i) UpdatePlaneEquation(&m_triangles[i]);
  SetRebuildFlags();
  m_modified = 1;
  m_centroid = geo_nee{geo_null, geo_null, geo_null};
}

void CGeoTIN::RebuildTinQuadTree() {
  // The root is laid over the extents: they are brought up to date first, so that no triangle
  // falls outside a stale root and is lost when it splits.
  MaxMinNEE();
  m_tinQuadTree->Rebuild(this);
  m_ringIndex->Invalidate();
}

// ---------------------------------------------------------------------------------------------
// Points.

uint32_t CGeoTIN::FindPoint(const geo_nee &position, double tolerance, geoquad_FilterCallback filter) {
  if (!m_numPoints || !m_points) return kNone;
  // (Where memory runs out in the index's search, the same answer by looking.)
  if (CGeoQuadTree *index = HasPointIndex() ? PointIndex() : nullptr) {
    try {
      return index->FindClosest(position, tolerance, filter, this, 0);
    } catch (const std::bad_alloc &) {
    }
  }
  return FindPointByLooking(position, tolerance, filter);
}

uint32_t CGeoTIN::FindPointByLooking(const geo_nee &position, double tolerance, geoquad_FilterCallback filter) {
  if (!m_numPoints || !m_points) return kNone;
  // Without an index over every point: the same answer by looking at each point (tolerance 0:
  // the first point at exactly the position; otherwise the closest, the last of equals).
  uint32_t best = kNone;
  if (tolerance == 0) {
    for (uint32_t i = 0; i < m_numPoints; ++i)
      if (m_points[i].northing == position.northing && m_points[i].easting == position.easting &&
          (!filter || filter(i, this)))
        return i;
    return kNone;
  }
  if (!(tolerance > 0)) return kNone;
  double threshold = tolerance;
  for (uint32_t i = 0; i < m_numPoints; ++i) {
    const double dN = m_points[i].northing - position.northing, dE = m_points[i].easting - position.easting;
    if (std::fabs(dN) > tolerance || std::fabs(dE) > tolerance) continue;
    const double d = std::sqrt(dN * dN + dE * dE);
    if (d <= threshold && (!filter || filter(i, this))) {
      best = i;
      threshold = d;
    }
  }
  return best;
}

uint32_t CGeoTIN::FindPointInUseSparingly(const geo_nee &position, double tolerance) {
  // A look at every point costs about what filing a tenth of them in the index costs.
  constexpr uint32_t kScans = 8;
  if (m_pendingIndex.pending && m_pendingIndex.scans < kScans && m_numPoints && m_points) {
    ++m_pendingIndex.scans;
    return FindPointByLooking(position, tolerance, InUseFilter);
  }
  return FindPoint(position, tolerance, InUseFilter);
}

namespace {

// Marks the points that lie at exactly the plan position of an earlier point of the array (+0
// and -0 are one position; a coordinate that is no number matches nothing). The points are
// grouped by a hash of their position (a counting sort on its top bits, which keeps them in
// order within a group), and each is compared with the earlier ones of its group.
std::vector<char> LaterDuplicates(const geo_nee *points, uint32_t count) {
  std::vector<char> later(count, 0);
  if (count < 2) return later;
  int bits = 1;
  while (bits < 30 && (uint64_t{1} << bits) < count) ++bits;
  const auto bitsOf = [](double v) {
    uint64_t b;
    const double w = v == 0 ? 0.0 : v;
    std::memcpy(&b, &w, sizeof b);
    return b;
  };
  // The keys, the groups' starts and fill positions and the grouped points in one block, which
  // a large batch fills at once (every entry is written below before it is read).
  const size_t groups = size_t{1} << bits;
  const std::unique_ptr<void, decltype(&std::free)> block(
      platform::AllocateLargeBlock(sizeof(uint64_t) * count + sizeof(uint32_t) * (2 * groups + 1 + count)), &std::free);
  if (!block) throw std::bad_alloc();
  uint64_t *const key = static_cast<uint64_t *>(block.get());
  const std::span<uint32_t> start(reinterpret_cast<uint32_t *>(key + count), groups + 1);
  uint32_t *const fill = start.data() + groups + 1, *const grouped = fill + groups;
  std::fill(start.begin(), start.end(), 0u);
  for (uint32_t i = 0; i < count; ++i) {
    uint64_t x = bitsOf(points[i].northing) * 0x9E3779B97F4A7C15ull ^ bitsOf(points[i].easting);
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    key[i] = x ^ (x >> 31);
    ++start[(key[i] >> (64 - bits)) + 1];
  }
  for (size_t g = 1; g < start.size(); ++g) start[g] += start[g - 1];
  std::copy(start.begin(), start.end() - 1, fill);
  for (uint32_t i = 0; i < count; ++i) grouped[fill[key[i] >> (64 - bits)]++] = i;
  for (size_t g = 0; g + 1 < start.size(); ++g)
    for (uint32_t a = start[g] + 1; a < start[g + 1]; ++a) {
      const uint32_t j = grouped[a];
      for (uint32_t b = start[g]; b < a && !later[j]; ++b) {
        const uint32_t i = grouped[b];
        later[j] = key[i] == key[j] && points[i].northing == points[j].northing && points[i].easting == points[j].easting;
      }
    }
  return later;
}

} // namespace

int CGeoTIN::AddPoints(uint32_t count, const geo_nee *points, geotin_Error *error, uint16_t flags) {
  return AppendPoints(count, points, error, flags, flags == geotin_PointInUse);
}

// Appends the points; with `skipDuplicates`, a point at the plan position of a point in use
// (and not deleted), or of an earlier point of the array, is left out. The point buffer grows
// by half its points at least and keeps no more room than that, so that points added one at a
// time move it only a logarithmic number of times.
int CGeoTIN::AppendPoints(uint32_t count, const geo_nee *points, geotin_Error *error, uint16_t flags,
                          bool skipDuplicates) {
  if (count == 0 || !points) {
    SetError(error, geotin_ErrorNothingToTriangulate);
    return 0;
  }
  // (An empty TIN takes a new buffer: nothing in the old one is to be kept.)
  const uint32_t room = m_pointBuffer ? m_pointBuffer->GetSize() / sizeof(geotin_Point) : 0;
  const auto grow = [&](uint32_t records) {
    return m_numPoints == 0 ? CreatePointBuffer(records) : ReSizePointBuffer(records);
  };
  if (count > UINT32_MAX - 1 - m_numPoints ||
      (m_numPoints + count > room && !grow(GrownRecords(m_numPoints, m_numPoints + count, sizeof(geotin_Point))))) {
    SetError(error, geotin_ErrorNoMemory);
    return 0;
  }
  int result = 1;
  if (m_numPoints == 0) {
    // Into an empty TIN the points go into the point index in one batch, so that the index is
    // laid out over all of them. Duplicates within the batch are found by exact position.
    try {
      const std::vector<char> later = skipDuplicates ? LaterDuplicates(points, count) : std::vector<char>();
      for (uint32_t i = 0; i < count; ++i) {
        if (skipDuplicates && later[i]) continue;
        const geo_nee &p = points[i];
        m_points[m_numPoints++] = geotin_Point{p.northing, p.easting, p.elevation, flags};
      }
      m_numActivePoints += m_numPoints;
    } catch (const std::bad_alloc &) {
      result = 0;
    }
    DeferPointIndex();
  } else {
    // A TIN without a point index over all its points gets one first; the points are looked up
    // in it (where it cannot be made for want of memory, nothing is added: error 4).
    const uint32_t given = m_numPoints, active = m_numActivePoints;
    if (!HasPointIndex()) DeferPointIndex();
    try {
      if (skipDuplicates && !PointIndex()) result = 0;
      for (uint32_t i = 0; i < count && result; ++i) {
        const geo_nee &p = points[i];
        if (skipDuplicates && FindPoint(p, 0, InUseFilter) != kNone) continue;
        m_points[m_numPoints] = geotin_Point{p.northing, p.easting, p.elevation, flags};
        ++m_numPoints;
        if (!IndexNewPoint(m_numPoints - 1)) {
          --m_numPoints;
          result = 0;
        } else {
          ++m_numActivePoints;
        }
      }
    } catch (const std::bad_alloc &) {
      result = 0;
    }
    if (!result) {
      // The points appended so far go, and the index that holds them or their extents.
      const bool appended = m_numPoints != given;
      m_numPoints = given;
      m_numActivePoints = active;
      if (appended) DeferPointIndex();
    }
  }
  // More room than the growth above leaves (half the points, and the rest of a granule) goes.
  if (m_pointBuffer && m_pointBuffer->GetSize() / sizeof(geotin_Point) - m_numPoints >
                          m_numPoints / 2 + kGranule / sizeof(geotin_Point))
    ReSizePointBuffer(m_numPoints);
  MaxMinNEE();
  if (result) m_modified = 1;
  SetError(error, result ? geotin_ErrorNone : geotin_ErrorNoMemory);
  return result;
}

uint32_t CGeoTIN::AddUniquePoint(const geo_nee &position, double tolerance) {
  const uint32_t found = FindPoint(position, tolerance, InUseFilter);
  if (found != kNone) return found;
  const uint32_t before = m_numPoints;
  // With a tolerance of 0 or more, no point in use lies at the position either: the point is
  // appended without a second search.
  if (!AppendPoints(1, &position, nullptr, geotin_PointInUse, !(tolerance >= 0)) || m_numPoints == before)
    return kNone;
  return m_numPoints - 1;
}
