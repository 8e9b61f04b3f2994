// The triangulated irregular network surface: points, the triangles over them with their
// shared edges, constraint segments, and the holes and regions that bound the triangulated
// area; with its spatial indexes (a point quadtree and the triangle index) and the derived
// data (contours, grid points, sections) and isolation state that later operations fill.
//
// Records refer to each other by index only (0xFFFFFFFF = none), never by pointer, so that
// the three record arrays (points, edges, triangles) may move when they grow. The TIN takes no
// lock: one thread uses it at a time, or its owner serialises access.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "foundation/BlockFile.h"
#include "foundation/vlDynamicSegmentedBuffer.h"
#include "foundation/vlVector.h"
#include "geometry/CGeoPoint.h"
#include "geometry/CGeoQuadTree.h"
#include "geometry/GeoTypes.h"
#include "platform/Collections.h"
#include "platform/WinTypes.h"
#include "surfaces/CGeoSurfaceImpl.h"
#include "surfaces/TinQuadTree.h"
#include "surfaces/TinRingIndex.h"

namespace vrx_lib {
class vlVmBuffer;
}
class CGeo7PTrans;
class CGeoPolyLine;
class CGeoSection;
class CProgressCtrl;
class TinRing;
class TinMeshSource;

// ---------------------------------------------------------------------------------------------
// Records.

// Point flags.
inline constexpr uint16_t geotin_PointInUse = 0x1;      // a vertex of the TIN or added as in use
inline constexpr uint16_t geotin_PointDeleted = 0x2;    // removed by a point deletion
inline constexpr uint16_t geotin_PointSelected = 0x4;
inline constexpr uint16_t geotin_PointOnBoundary = 0x8; // lies on a hole or region ring

struct geotin_Point {
  double northing;
  double easting;
  double elevation;
  uint16_t flags;
};
// A point is read as a geo_nee.
static_assert(offsetof(geotin_Point, northing) == offsetof(geo_nee, northing) &&
              offsetof(geotin_Point, easting) == offsetof(geo_nee, easting) &&
              offsetof(geotin_Point, elevation) == offsetof(geo_nee, elevation));
// The point's position.
inline geo_nee geotin_Position(const geotin_Point &p) { return geo_nee{p.northing, p.easting, p.elevation}; }
// The normal of the plane through A, B and C (components along easting, northing and
// elevation), not normalised: a triangle's normal.
inline void geotin_PlaneNormal(const geotin_Point &A, const geotin_Point &B, const geotin_Point &C, float normal[3]) {
  const double uN = A.northing - B.northing, uE = A.easting - B.easting, uZ = A.elevation - B.elevation;
  const double vN = B.northing - C.northing, vE = B.easting - C.easting, vZ = B.elevation - C.elevation;
  normal[0] = static_cast<float>(uN * vZ - uZ * vN);
  normal[1] = static_cast<float>(uZ * vE - vZ * uE);
  normal[2] = static_cast<float>(vN * uE - uN * vE);
}

// Triangle flags.
inline constexpr uint16_t geotin_TriangleDeleted = 0x1; // removed by the next compaction
inline constexpr uint16_t geotin_TriangleSelected = 0x2;
inline constexpr uint16_t geotin_TriangleIsolated = 0x4; // belongs to the isolated region

// The indices of a TIN are checked once, where they come in: when a file is read and when a
// mesh is built (from triangles, index arrays, the mesh generator's answer or a join), and they
// stay sound through the edits. Sound means: a triangle's three vertices are points of the TIN,
// or its first vertex is 0xFFFFFFFF (an invalid triangle, skipped everywhere); its edges are
// edges of the TIN or 0xFFFFFFFF (not linked); an edge joins two points of the TIN and names
// triangles of the TIN or 0xFFFFFFFF; segments join points of the TIN; a hole or region ring
// runs through points of the TIN along edges of the TIN or 0xFFFFFFFF. Code that walks the mesh
// relies on it and checks only for 0xFFFFFFFF; indices a caller passes in are checked where
// they come in, and a caller that writes records through the Nth accessors keeps them sound.
// True when the three indices differ (a triangle with two equal corners has no area).
inline bool geotin_Distinct(const uint32_t v[3]) { return v[0] != v[1] && v[1] != v[2] && v[0] != v[2]; }
// The two end points of a side or an edge as one key, the same in either direction.
inline uint64_t geotin_PairKey(uint32_t a, uint32_t b) {
  return a < b ? (static_cast<uint64_t>(a) << 32 | b) : (static_cast<uint64_t>(b) << 32 | a);
}

struct geotin_Triangle {
  // Point indices; a first vertex of 0xFFFFFFFF marks an invalid triangle, skipped everywhere.
  uint32_t vertex[3];
  // Edge k joins vertex k and vertex (k + 1) mod 3.
  uint32_t edge[3];
  // The plane's normal: components along easting, northing and elevation.
  float normal[3];
  uint16_t flags;
};

// Edge flags.
inline constexpr uint16_t geotin_EdgeBoundary = 0x1;  // one triangle
inline constexpr uint16_t geotin_EdgeInterior = 0x2;  // two triangles
inline constexpr uint16_t geotin_EdgeBreakLine = 0x4; // lies on a breakline
inline constexpr uint16_t geotin_EdgeSelected = 0x8;
inline constexpr uint16_t geotin_EdgeHidden = 0x20;   // set only by callers
inline constexpr uint16_t geotin_EdgeIsolated = 0x40; // edge of the isolated region

struct geotin_Edge {
  // End points, in the direction of the triangle that created the edge.
  uint32_t firstPoint;
  uint32_t secondPoint;
  uint32_t firstTriangle;  // the triangle that created the edge
  uint32_t secondTriangle; // the triangle on the other side, 0xFFFFFFFF on the boundary
  uint16_t flags;
};

enum geotin_SegmentMarker : uint32_t {
  geotin_MarkerHole = 100,      // edge of a hole boundary ring
  geotin_MarkerRegion = 101,    // edge of a region boundary ring
  geotin_MarkerBreakLine = 102, // a constraint the triangulation must respect
  geotin_MarkerFree = 103,      // kept with the TIN, held back from the mesh generator
};

struct geotin_LineSegment {
  uint32_t firstPoint;
  uint32_t secondPoint;
  uint32_t marker; // a geotin_SegmentMarker
};

// One hole or one region.
struct geotin_Polygon {
  geo_nee seed;        // a point strictly inside
  uint32_t ringSize;   // ring vertices; 0 for a polygon made from a seed alone
  uint32_t *ringPoints; // point indices of the closed ring in walking order (owned)
  uint32_t *ringEdges;  // edge index of each ring side, from ring point k to k + 1 (owned)
};

enum geotin_Error : int32_t {
  geotin_ErrorNone = 0,
  geotin_ErrorNothingToTriangulate = 1, // too few points, none given, or no triangles made
  geotin_ErrorBadFile = 2,              // cannot be opened, wrong kind, or a read failed
  geotin_ErrorCannotCreate = 3,         // the file cannot be created
  geotin_ErrorNoMemory = 4,
  geotin_ErrorCancelled = 5,            // the progress callback asked to stop
  geotin_ErrorPrecision = 6,            // the mesh generator ran out of precision
};

// A contour point: the position of a contour level on an edge (the elevation is the level).
struct geotin_contourPoint {
  double northing;
  double easting;
  double elevation;
};

// A contour segment across one triangle: two packed contour-point positions.
struct geotin_contourSegment {
  uint32_t firstPoint;
  uint32_t secondPoint;
  uint32_t triangle;
};

// One exchange record of the mesh generator, field for field the layout of its published
// triangulateio record (the bridge that calls the generator checks the layout).
struct geotin_MeshIO {
  double *pointlist;
  double *pointattributelist;
  int *pointmarkerlist;
  int numberofpoints;
  int numberofpointattributes;
  int *trianglelist;
  double *triangleattributelist;
  double *trianglearealist;
  int *neighborlist;
  int numberoftriangles;
  int numberofcorners;
  int numberoftriangleattributes;
  int *segmentlist;
  int *segmentmarkerlist;
  int numberofsegments;
  double *holelist;
  int numberofholes;
  double *regionlist;
  int numberofregions;
  int *edgelist;
  int *edgemarkerlist;
  double *normlist;
  int numberofedges;
};

// The progress callback of the builders: percent from 0 to 100; 0 asks to stop.
typedef int (*geotin_ProgressCallback)(void *user, double percent);

// The TIN file (.tix; the cut/fill TIN's .cux has the same layout with its own magic).
using tixdef_FileHeader = blockfile::Header;
// The header layout of the TIN family with the given magic ("Varnel TIX", "Varnel CUX").
blockfile::HeaderLayout geotin_HeaderLayout(const char *magic);
// floor(major x 100 + minor + 0.1) / 100.
double geotin_FileVersion(const tixdef_FileHeader &header);
// Reads and checks the header of an open file; 1 when it is a header of the TIN family with
// the given magic, else 0.
int geotin_ReadHeader(blockfile::Reader &file, const char *magic, tixdef_FileHeader *header);
// The name (at most 32 units and a NUL: a buffer of 33) and description (64 and a NUL: 65) of
// a TIN file; 0 when the file cannot be opened or is no TIN file. Either buffer may be null.
int geotin_GetInternalName(const WCHAR *path, WCHAR *name, WCHAR *description);

// ---------------------------------------------------------------------------------------------

class CGeoTIN : public CGeoSurfaceImpl {
  // The project file reader fills a TIN directly: it sizes the buffers, sets the point and
  // triangle counts (the triangle count before BuildTriangleEdges, which works only on
  // triangles inside the array), the active counts and the area, and fills the segment array
  // (m_segments with m_segmentCapacity records allocated with malloc) and its count.
  friend class CPJXFile;
  // The iterator reads the isolated region and the grade extension.
  friend class CGeoTINIterator;

public:
  // The working record of the neighbour search: the triangle opposite vertex 0, 1 and 2 (so
  // across edge 1, edge 2 and edge 0); 0xFFFFFFFF where there is none.
  struct geotin_TriNeighbours {
    uint32_t opposite[3];
  };
  // Side `side` of triangle `triangle`: the side from its corner `side` to the next.
  struct geotin_TriangleSide {
    uint32_t triangle;
    uint32_t side;
  };

  // Contour building's record per edge: the edge's run of contour-point positions.
  struct EdgeContours {
    uint32_t *points = nullptr;
    uint16_t count = 0xFFFF; // 0xFFFF: not yet computed
  };

  using ContourPointBuffer = vrx_lib::vlDynamicSegmentedBuffer<geotin_contourPoint>;
  using ContourSegmentBuffer = vrx_lib::vlDynamicSegmentedBuffer<geotin_contourSegment>;

  CGeoTIN();
  // An independent copy with the content that assignment produces.
  CGeoTIN(const CGeoTIN &other);
  ~CGeoTIN() override;
  // Replaces the content by a deep copy of other; a failed allocation leaves this TIN empty.
  void operator=(const CGeoTIN &other);

  // Surface slots.
  geosurf_SurfaceType GetSurfaceType() const override { return geosurf_TIN; }
  const WCHAR *GetFileExtension() const override { return u"TIX"; }
  // Empties the geometry and everything derived from it; identity, colours, contour settings
  // and the file magic stay.
  void Reset() override;
  void GridTransform(CGeo7PTrans &t) override;
  // 1 when the TIN has at least one region.
  int IsAUsefulSurface() const override { return m_numRegions > 0 ? 1 : 0; }

  // Counts.
  uint32_t NumberOfPoints() const { return m_numPoints; }
  uint32_t NumberOfTriangles() const { return m_numTriangles; }
  uint32_t NumberOfEdges() const { return m_numEdges; }
  uint32_t NumberOfLineSegments() const { return m_numSegments; }
  uint32_t NumberOfHoles() const { return m_numHoles; }
  uint32_t NumberOfRegions() const { return m_numRegions; }
  uint32_t NumberOfActivePoints() const { return m_numActivePoints; }
  uint32_t NumberOfActiveTriangles() const { return m_numActiveTriangles; }

  // Records by index, without a range check.
  geotin_Point *NthPoint(uint32_t n) const { return m_points + n; }
  geotin_Triangle *NthTriangle(uint32_t n) const { return m_triangles + n; }
  geotin_Edge *NthEdge(uint32_t n) const { return m_edges + n; }
  geotin_LineSegment *NthSegment(uint32_t n) const { return m_segments + n; }
  geotin_Polygon *NthHole(uint32_t n) const { return m_holes + n; }
  geotin_Polygon *NthRegion(uint32_t n) const { return m_regions + n; }

  double MaxNorthing() const { return m_maxNorthing; }
  double MaxEasting() const { return m_maxEasting; }
  double MaxElevation() const { return m_maxElevation; }
  double MinNorthing() const { return m_minNorthing; }
  double MinEasting() const { return m_minEasting; }
  double MinElevation() const { return m_minElevation; }
  double Area() const { return m_area; }

  COLORREF TriangleColor() const { return m_triangleColor; }
  COLORREF ContourColor() const { return m_contourColor; }
  COLORREF SegmentColor() const { return m_segmentColor; }
  void SetTriangleColor(COLORREF c) { m_triangleColor = c; }
  void SetContourColor(COLORREF c) { m_contourColor = c; }
  void SetSegmentColor(COLORREF c) { m_segmentColor = c; }

  double ContourInterval() const { return m_contourInterval; }
  double ContourOffset() const { return m_contourOffset; }
  // Level i: i x interval + contour base.
  double GetContourIndexElevation(short i) const { return i * m_contourInterval + m_contourBase; }
  // ceil((maximum elevation - contour base) / interval).
  int GetContourIntervalCount() const;
  int ContoursNeedRebuilding() const { return m_contoursNeedRebuilding; }
  int IsContourBuildingAllowed() const { return m_contourBuildingAllowed; }
  void AllowContourBuilding(int allow) { m_contourBuildingAllowed = allow; }

  TinQuadTree *GetTinQuadTree() const { return m_tinQuadTree; }
  ContourPointBuffer *GetContourPoints() const { return m_contourPoints; }
  ContourSegmentBuffer *GetContourSegments() const { return m_contourSegments; }

  uint32_t NumberOfGridPoints() const { return m_numGridPoints; }
  geo_nee *GridPoint(uint32_t n) const { return m_gridPoints + n; }
  uint16_t NumberOfSections() const;
  CGeoSection &Section(uint16_t n);

  void SetModifiedFlag(int modified) { m_modified = modified; }
  int IsModified() const { return m_modified; }
  uint32_t GetIteratorSessionToken() const { return m_iteratorToken; }

  // Queries: 1, or 0 when the index is out of range or the arrays are missing.
  int GetNEE(uint32_t n, geo_nee &out) const;
  int GetEdge(uint32_t n, uint32_t &first, uint32_t &second, uint16_t &flags) const;
  int GetSegment(uint32_t n, uint32_t &first, uint32_t &second) const;
  // Edges first, then vertices; also 0 for a deleted triangle.
  int GetTriangle(uint32_t n, uint32_t &edge0, uint32_t &edge1, uint32_t &edge2, uint32_t &vertex0,
                  uint32_t &vertex1, uint32_t &vertex2) const;
  // The middle of the bounding box of the centroids of the triangles not deleted; cached until
  // the TIN is modified. (0, 0, 0) without triangles.
  geo_nee &Centroid();
  // The change of grade across edge n, in radians; geo_null for an out-of-range index or a
  // boundary edge.
  double EdgeDeflection(uint32_t n) const;
  // The grade angles of triangle n along a bearing and at right angles to it.
  int TriangleFastIntersection(uint32_t n, double bearing, double &along, double &across) const;

  // Record buffers: make or resize the buffer for n records and return the (possibly moved)
  // array; null when the memory cannot be had (the old array then stays).
  geotin_Point *CreatePointBuffer(uint32_t n);
  geotin_Edge *CreateEdgeBuffer(uint32_t n);
  geotin_Triangle *CreateTriangleBuffer(uint32_t n);
  geotin_Point *ReSizePointBuffer(uint32_t n);
  geotin_Edge *ReSizeEdgeBuffer(uint32_t n);
  geotin_Triangle *ReSizeTriangleBuffer(uint32_t n);

  // The project reader's rebuild operations.
  void ReplaceQuadTree(CGeoQuadTree *index);
  void BuildTriangleEdges(geotin_Triangle *triangle, geotin_Triangle *neighbour0, geotin_Triangle *neighbour1,
                          geotin_Triangle *neighbour2);
  // BuildTriangleEdges without the plane equation, for builders that compute the planes of
  // every triangle afterwards in one pass.
  void LinkTriangleEdges(geotin_Triangle *triangle, geotin_Triangle *neighbour0, geotin_Triangle *neighbour1,
                         geotin_Triangle *neighbour2);
  void CheckTriangleEdgeAssociations();
  // The edges of all triangles at once, from a neighbour list in the mesh generator's layout
  // (three a triangle, neighbour k opposite corner k; negative or out of range for none): the
  // same edges, numbers and triangle fields as BuildTriangleEdges called for each triangle in
  // turn with its neighbours across sides 0, 1, 2 (or none when the list is null), with the
  // planes, and the plan areas of the valid triangles added to the TIN's area in that order.
  // With a range [first, last), those triangles alone, the earlier ones linked already: the
  // ranges in turn make what one call makes (a triangle's later neighbours are not read).
  void BuildAllTriangleEdges(const int *neighbours, uint32_t first = 0, uint32_t last = UINT32_MAX);
  // The m_numTriangles triangles from the generator's answer, corners (three a triangle; a
  // triangle with a corner that is not one of the points is invalid as a whole; with
  // `pointOfCorner`, a corner c below `mapped` stands for point pointOfCorner[c]) and neighbour
  // list as BuildAllTriangleEdges takes it (null for none), with their edges, planes and area:
  // what setting the triangles and then BuildAllTriangleEdges(neighbours) makes, every field and
  // number the same. On several worker threads, a plain mesh (the generator's answer) of several
  // chunks is filled and linked at once, the chunks side by side (LinkTrianglesAtOnce); anything
  // else as before. The triangle
  // buffer must hold the triangles and the edge buffer 3 edges a triangle, with no edges yet;
  // the points' flags must be geotin_PointInUse alone (the linking at once sets them so).
  void BuildGeneratorTriangles(const int *corners, const int *neighbours, const uint32_t *pointOfCorner = nullptr,
                               uint32_t mapped = 0);
  // True when the indices are sound (see geotin_Triangle); the builders and the reader assert it.
  bool IndicesValid() const;
  void UpdatePlaneEquation(geotin_Triangle *triangle);
  void MaxMinNEE();
  void RebuildTinQuadTree();

  // Points.
  int AddPoints(uint32_t count, const geo_nee *points, geotin_Error *error, uint16_t flags);
  uint32_t AddUniquePoint(const geo_nee &position, double tolerance);

  // Builders from triangles. All but AddTriangulatedRegions replace the whole content. They
  // leave out a triangle on fewer than three points, and one on the same three points as an
  // earlier one (in any order): a face given again is kept once, where it first comes, and the
  // triangles after it move up.
  int CreateTriangles(uint32_t count, const geo_nee *corners, int (*progress)(void *user, double percent),
                      void *user, geotin_Error *error, double tolerance);
  int CreateTriangles(uint32_t count, const geo_nee *corners, double tolerance, CProgressCtrl *bar);
  // The TIN that CreateTriangles builds with tolerance 0 from the corner positions of the
  // mesh's triangles, built from its points and indices: points at one plan position are one
  // point, made where the first corner on them comes, and triangles on fewer than three points
  // are left out. 0 and error 1, with an empty TIN, when a corner is not a point of the mesh;
  // 0 and error 4 when memory runs out (as CreateTriangles leaves it).
  int CreateIndexedTriangles(const TinMeshSource &mesh, geotin_Error *error);
  int CreateTINFromSelectedTriangles(CGeoTIN *source);
  int SetBasicTINData(const double *xyz, int pointCount, const int *corners, int triangleCount,
                      geotin_Error *error);
  int SetTINData(const double *xyz, int pointCount, const int *corners, int triangleCount, const int *segments,
                 int segmentCount, int (*progress)(void *user, double percent), void *user, geotin_Error *error);
  bool AddTriangulatedRegions(CGeoTIN *other);
  // A side is shared by two triangles at most, so that the file a built TIN writes reads back
  // to the same mesh: the first two on a side (in triangle order; for SetBasicTINData the first
  // that runs it the other way) are each other's neighbours across it, and a later one is left
  // out of the links there, with a boundary edge of its own on that side. The sides that the
  // last of the builders above left out so, in triangle order, after a build that succeeded
  // (the triangles that the linking found invalid not among them); empty after Reset.
  const std::vector<geotin_TriangleSide> &SidesLeftUnlinked() const { return m_sidesLeftUnlinked; }

  // Boundaries.
  // Holes and regions anew from the hole and region segments (markers 100 and 101), given in
  // any order and either way round: a region round the outside of each piece of surface (pieces
  // that touch at their corners together) and a hole in each gap the surface closes in, each
  // with a seed 1 mm inside its ring and no ring. Which marker a segment has does not decide.
  int CreateHolesAndRegions();
  // The ring of region (hole) n as a closed polyline, its vertices taken from the given point
  // array or, when null, from the TIN's own; 0 when n is out of range (the polyline is emptied
  // first in any case).
  int GetRegion(uint32_t n, CGeoPolyLine &out, geotin_Point *points) const;
  int GetHole(uint32_t n, CGeoPolyLine &out, geotin_Point *points) const;

  // Segments, holes and regions.
  int AddSegment(uint32_t first, uint32_t second, geotin_SegmentMarker marker);
  int AddUniqueSegment(uint32_t first, uint32_t second, geotin_SegmentMarker marker);
  int CreateHole(CGeoPoint &seed);
  int CreateRegion(CGeoPoint &seed);
  int CreateHole(uint32_t count, uint32_t *ring);
  int CreateRegion(uint32_t count, uint32_t *ring);
  // From a closed polyline of at least three vertices (each becomes a point through
  // AddUniquePoint with tolerance 1e-8); 0 otherwise.
  int CreateHole(CGeoPolyLine &outline);
  int CreateRegion(CGeoPolyLine &outline);
  int DeleteNthHole(uint32_t n);
  int DeleteNthRegion(uint32_t n);
  int DeleteNthSegment(uint32_t n);

  // Selection: the selected points, edges and triangles are index lists mirrored by the
  // selected bits of the records (points 0x4, edges 0x8, triangles 0x2). Selecting a triangle
  // also marks its three edges (0x8) without listing them.
  // Clears every selected bit (and the edge bits of the selected triangles) and empties the lists.
  void ClearSelection();
  // Selects triangle n; 0 when n is out of range, or the triangle is invalid, deleted or
  // already selected.
  int SelectTriangle(uint32_t n);
  const vrx_lib::vlVector<uint32_t> &SelectedPoints() const { return m_selectedPoints; }
  const vrx_lib::vlVector<uint32_t> &SelectedEdges() const { return m_selectedEdges; }
  const vrx_lib::vlVector<uint32_t> &SelectedTriangles() const { return m_selectedTriangles; }
  // Selects the triangles of the index selection's result that are visible (not deleted,
  // invalid or with all three edges hidden) and have a vertex inside the polygon or a side
  // crossing one of its sides; with firstOnly non-zero, at most one.
  void SelectVisibleTrisWithinPoly(const TinQuadTree::Selection &selection, const geo_nee *polygon, int count,
                                   int firstOnly);
  // Marks the selected triangles deleted, rebuilds the boundaries and empties the list.
  void DeleteSelectedTriangles();
  // The selected triangles (edges) become the isolated triangles (edges).
  void SelectIsolatedRegionTriangles();
  void SelectIsolatedRegionEdges();
  // With exactly two selected triangles, finds the edge they share; changes nothing.
  void SwapEdgeBetweenSelectedTriangles();
  // After point n was moved: the normal of every valid triangle on it, and the rebuild flags.
  void UpdatePointReferences(uint32_t n);

  // Isolation: the region around a position reached across edges whose change of grade
  // (EdgeDeflection) stays below a limit, optionally with a band around it (the grade
  // extension) that continues the surface's grade outwards. maxDeflection and extensionGrade
  // are radians (extensionGrade unset: the grade at each outline point), extensionWidth
  // metres; secondValue has no effect. True when a region was isolated.
  bool IsolateSurfaceRegion(const geo_nee &start, double maxDeflection, double extensionWidth, double secondValue,
                            double extensionGrade);
  void StopSurfaceIsolation();
  bool SurfaceIsIsolated() const { return m_isolatedRegion != nullptr; }
  // The first region ring of the isolated region as a closed polyline of this TIN's points.
  bool GetIsolatedRegionPolygon(CGeoPolyLine &out) const;
  CGeoTIN *GetIsolatedRegion() const { return m_isolatedRegion; }
  CGeoTIN *GetGradeExtensionFromIsolatedRegion() const { return m_gradeExtension; }
  TinQuadTree::Selection *GetGradeExtensionFromIsolatedRegionQtSel() const { return m_gradeExtensionSelection; }
  const vrx_lib::vlVector<uint32_t> &IsolatedTriangles() const { return m_isolatedTriangles; }
  const std::set<uint32_t> &IsolatedEdges() const { return m_isolatedEdges; }

  // Proximity and region tests.
  uint32_t ClosestPointWithinTolerance(CGeoPoint &position, double tolerance, uint16_t mode);
  uint32_t ClosestPoint(CGeoPoint &position);
  void PointsWithinPoly(const geo_nee *polygon, int count, CArray<uint32_t> &result, uint16_t mode);
  uint32_t ClosestLineWithinTolerance(CGeoPoint &position, double tolerance, geotin_SegmentMarker marker);
  uint32_t ClosestBdyWithinTolerance(CGeoPoint &position, double tolerance);
  int InTriangulatedRegion(const geo_nee &position, geotin_Point *points) const;

  // Triangulation by the mesh generator. Flags: 0x2 triangulate the whole convex hull, 0x1 or
  // 0x4 allow added points (0x4 splits segments, unless a point lies within the separation of a
  // segment's end: surfaces/TriangleBridge.h), 0x8 allow added points on the boundary,
  // 0x10 quality mesh with the minimum angle (radians), 0x20 maximum triangle area, 0x80
  // incremental algorithm; 0x40 changes nothing. 1 on success; 0 with the error set (1 too
  // few points in use or no triangles made, 4 out of memory, 6 out of precision (a point added
  // that is not finite among it), or a refinement that came to a bound on its work without
  // ending: the most points it may add, those it deleted again counted, 100 for each point in
  // use and 10,000, with an area bound four more for each largest area in the rectangle of the
  // points; 64 queueings of poor triangles for each of those, each point in use and each
  // segment; a search for where a point goes that went round; surfaces/TriangleBridge.h), the
  // TIN then unchanged unless memory ran out after the generator's run (the TIN then empty). Error 1 also, before the
  // generator runs, for a point in use or a hole or region seed whose northing or easting is
  // beyond 1e12 m (or not finite) or, but for 0, nearer zero than 1e-30 m (a subnormal number, the
  // unset value geo_null among them: surfaces/TriangleBridge.h), and for a quality mesh asking for
  // more than 34 degrees. A run with holes that leaves a region's seed off the mesh, or less area
  // than the regions less the holes where all have rings, is made again without the seeds of the
  // holes that emptied surface (each named in the debug output). A seed outside the convex hull of
  // the points in use lies on no triangle and has no effect (surfaces/MeshSeeds.h). A refinement
  // keeps the surface that the same input triangulated without refinement keeps (the same holes
  // left out, the same area to the constraint set's reach), or is error 6, never error 1 where
  // that triangulation makes one; its added points take that triangulation's heights (linear on
  // its triangles; within a rounding of its boundary where slivers lie along it, the boundary
  // side's).
  int Triangulate(uint16_t flags, double minAngle, double maxArea, geotin_Error *error);
  // A triangulation of the TIN's points made elsewhere (every point in use) replaces the
  // TIN's geometry as Triangulate puts the generator's answer in: `count` triangles of three
  // corners each (point numbers), the neighbours as the generator gives them (neighbour k
  // opposite corner k, -1 on the hull), the breaklines as pairs of point numbers; the holes
  // and regions derived from the triangles. 1 on success; 0 with error 1 (nothing changed)
  // for a corner that is no point, 4 when memory runs out (the TIN then empty).
  int SetTriangulation(uint32_t count, const int *corners, const int *neighbours, const uint32_t *breaklines,
                       uint32_t breaklineCount, geotin_Error *error);
  // Adds the vertices as points in use (exact duplicates are shared) and a breakline segment
  // (marker 102) between consecutive ones; 0 for fewer than 2 vertices or when the points or
  // the segments cannot be added for want of memory (nothing is added then).
  int AddBreakLine(uint32_t count, const geo_nee *vertices);

  // The TIN file. Read replaces the whole content (an empty TIN on failure, error 2 for a
  // file that cannot be opened, is of another kind, is damaged or has a point in use that is
  // not finite or lies beyond geo_max_coordinate, 4 out of memory); the progress callback's
  // answer is not looked at. Write applies the pending triangle deletions, writes through a
  // temporary file beside the target (error 3 when anything fails or a point in use lies
  // beyond the range the reader takes, 4 out of memory) and on success takes the path and
  // clears the modified flag.
  virtual int Read(const WCHAR *path, geotin_Error *error, geotin_ProgressCallback progress, void *user);
  // Read links a file's triangles all at once, spread over the processors, and one by one in
  // order wherever the file's neighbours are not a plain mesh; with `inOrder` set it always
  // links one by one (the two give the same TIN). For checks and comparisons.
  static void SetReadLinksInOrder(bool inOrder);
  // The triangles that one thread links together when a mesh is linked all at once.
  static constexpr uint32_t kLinkChunk = 16384;
  int Write(const WCHAR *path, geotin_Error *error, geotin_ProgressCallback progress, void *user);
  // The writer's check: every point in use (flagged so, or a corner of a triangle not deleted)
  // is finite and within geo_max_coordinate, as the reader takes it. Write refuses a TIN without
  // it (error 3).
  bool PointsInUsePlaceable() const;

  // Contours at a level interval and offset (nothing below an interval of 0.001).
  void BuildContours(double interval, double offset);
  // 0 below the contour base, else the index of the next level above the elevation.
  short GetNextContourIndex(double elevation) const;
  uint32_t NumberOfContourPoints() const;
  uint32_t NumberOfContourSegments() const;
  // Surface points on a north-aligned grid over the extents.
  void BuildGrid(double spacing, CProgressCtrl *progress);
  // North-south profiles at a spacing over the extents.
  void BuildSections(double spacing, CProgressCtrl *progress);
  // Appends to `out` the surface points of a grid rotated by `rotation` about `origin` (a
  // grid node), in this TIN's frame.
  void CalcPointsOnGrid(CGeoPoint &origin, double rotation, double spacing, std::vector<geo_nee> &out,
                        CProgressCtrl *progress);

  // Deletions. DeletePoints flags the points; a TIN without triangles loses them at once (the
  // segments, rings and selections are renumbered). Indices beyond the arrays are skipped.
  void DeletePoints(CArray<uint32_t, uint32_t &> &indices);
  // Marks the triangles deleted; they stay in the arrays until ApplyTriangleDeletions.
  void DeleteTriangles(vrx_lib::vlVector<uint32_t> &indices);
  void DeleteTrianglesWithLongSides(double maximum);
  // Derives the hole and region rings and their segments anew from the boundary edges.
  void UpdateAllBoundaries();
  // Removes the deleted triangles and the points and edges no longer used, renumbering
  // everything that refers to them.
  void ApplyTriangleDeletions();

protected:
  void UpdateIteratorSessionToken() { ++m_iteratorToken; }
  // The point index as the TIN has it: a pending one over every point from now on (as if made
  // and given every point), one point more, or the index itself (made when pending; null when
  // there is none over every point, or it cannot be made).
  void DeferPointIndex();
  bool IndexNewPoint(uint32_t n);
  CGeoQuadTree *PointIndex();
  // True when there is an index, made or pending, over every point.
  bool HasPointIndex() const;
  void DropPointIndex();

  // Mesh generator exchange records: zeroed, 3 corners in both.
  void InitDelmesh();
  // Frees every array of both records (the shared hole and region lists once) and zeroes
  // them, 3 corners in both.
  void ResetDelmesh();
  // Frees the input record's own arrays and zeroes its counts.
  void ResetDelmeshInput();
  // Resets the TIN but for its point buffer, whose memory is in use already (a new block of
  // that size would first have to be faulted in): a triangulation's answer overwrites it.
  void ResetKeepingPointBuffer();

  // The contour points of one edge into the contour-point buffer and their positions into
  // `positions`; false when a buffer cannot grow.
  bool ExtractContourPoints(geotin_Edge &edge, EdgeContours &contours,
                            vrx_lib::vlDynamicSegmentedBuffer<uint32_t, 16, 16> *positions);

  // Neighbour search for triangle n: the plain pairwise scan of the later triangles, which pairs
  // n and a later triangle across each side they share where neither has a neighbour there yet.
  void AssignTriangleNeighbours(geotin_TriNeighbours *table, uint32_t n);
  // The same table for all n triangles at once, in linear time: the triangles of each edge
  // are grouped by its two points (two stable counting sorts), and each triangle's scan visits
  // only the later triangles that share one of its edges, in the order the pairwise scan meets
  // them, so the table is the pairwise scan's. report(j) is called before triangle j and may
  // return false to stop (*cancelled is then set). False when stopped or out of memory. With
  // `leftOut`, it receives the sides that a third or later triangle on them has, in triangle
  // order: those the table leaves without a neighbour. With `mayRepeat`, it is set when a
  // triangle may lie on the same three points as another (a later triangle shares two sides of
  // one, or a side has three triangles or more), and left false only when none does.
  bool AssignAllTriangleNeighbours(geotin_TriNeighbours *table, uint32_t n,
                                   const std::function<bool(uint32_t)> &report, bool *cancelled,
                                   std::vector<geotin_TriangleSide> *leftOut = nullptr, bool *mayRepeat = nullptr);
  // Leaves out every triangle on the same three points as an earlier one, in whichever order
  // it gives them, as if it had not been given: the later triangles move up into its place.
  // The number left out; std::bad_alloc when the search cannot have its table.
  uint32_t DropRepeatedTriangles();
  // The neighbour table of the builders that pair triangles side by side (table: one record a
  // triangle), made by AssignAllTriangleNeighbours with the sides left out into
  // m_sidesLeftUnlinked; where it finds that a triangle may repeat another, the repeats are left
  // out (DropRepeatedTriangles) and the table is made again for the triangles that stay, its
  // reports all at the place where the first search ended. False when stopped (*cancelled set)
  // or out of memory.
  bool AssignNeighboursOfDistinctTriangles(std::vector<geotin_TriNeighbours> &table,
                                           const std::function<bool(uint32_t)> &report, bool *cancelled);

  // The holes and regions from the boundary edges; a hole without room for a seed 2 mm inside
  // (a sliver the mesh generator cannot keep apart from the surface) is left out.
  int BuildHolesAndRegions(geotin_Error *error);
  // How far the centroid of triangle `tri` lies from its sides, and in `needed` how far it must
  // to be told apart from them, and the triangle's turn to be told: 1e-12 of the coordinates,
  // thousands of times the rounding of their differences (a sliver 0.05 mm wide at national grid
  // coordinates turns as its corners tell).
  double TriangleClearance(uint32_t tri, double &needed) const;
  // The sides of a surface's rings directed for the ring walk: side s is edge edges[s], with
  // triangles[s] (geo_no_index: none) the triangle of the surface beside it. Its link runs the
  // way that triangle runs along it, the other way where the triangle clearly turns against most
  // of them; `directions` gets each link's run in plan (easting, northing). True when the
  // surface lies on the links' left. Throws std::bad_alloc when memory runs out.
  bool DirectRingSides(const std::vector<uint32_t> &edges, const std::vector<uint32_t> &triangles,
                       std::vector<std::pair<uint32_t, uint32_t>> &links,
                       std::vector<std::pair<double, double>> &directions) const;
  // Appends one segment per ring side (holes: marker 100, then regions: marker 101); 0 when
  // the segment array cannot grow.
  int BuildHoleAndRegionSegments();
  void UpdateEdgeMarkers();

  // Sets the contour, grid point and section rebuild flags.
  void SetRebuildFlags() { m_contoursNeedRebuilding = m_gridPointsNeedRebuilding = m_sectionsNeedRebuilding = 1; }

  // Isolation steps: find the start triangle and grow the region from it; the growth
  // (iterative, so that its extent is not bound by a call stack); the outline rings.
  void IsolateTrianglesWithContinuity(const geo_nee &start, double maxDeflection, double secondValue);
  void SearchAndIsolateNeighborsWithContinuity(uint32_t triangle);
  void BuildIsolatedRegionData();

  // Selections (indices; mirrored by the selected bits of the records).
  vrx_lib::vlVector<uint32_t> m_selectedPoints;
  vrx_lib::vlVector<uint32_t> m_selectedEdges;
  vrx_lib::vlVector<uint32_t> m_selectedTriangles;

  // Used lengths of the six arrays.
  uint32_t m_numPoints = 0;
  uint32_t m_numTriangles = 0;
  uint32_t m_numEdges = 0;
  uint32_t m_numSegments = 0;
  uint32_t m_numHoles = 0;
  uint32_t m_numRegions = 0;
  // Points flagged in use and triangles not deleted.
  uint32_t m_numActivePoints = 0;
  uint32_t m_numActiveTriangles = 0;
  // The sides the last build from triangles left out of the links (SidesLeftUnlinked).
  std::vector<geotin_TriangleSide> m_sidesLeftUnlinked;

  double m_area = 0; // sum of the triangles' plan areas
  geo_nee m_centroid{geo_null, geo_null, geo_null};

  // The arrays, valid until the next resize of their buffer.
  geotin_Point *m_points = nullptr;
  geotin_Edge *m_edges = nullptr;
  geotin_Triangle *m_triangles = nullptr;
  geotin_LineSegment *m_segments = nullptr; // heap array
  uint32_t m_segmentCapacity = 0;

  vrx_lib::vlVmBuffer *m_pointBuffer = nullptr;
  vrx_lib::vlVmBuffer *m_edgeBuffer = nullptr;
  vrx_lib::vlVmBuffer *m_triangleBuffer = nullptr;

  geotin_Polygon *m_holes = nullptr; // heap arrays
  geotin_Polygon *m_regions = nullptr;
  uint32_t m_holeCapacity = 0;
  uint32_t m_regionCapacity = 0;

  // The point index (256 points a node, coordinates read from m_points) is made when it is first
  // searched. Until then it is pending: the TIN keeps what the index would know, which is every
  // point of the TIN, laid out from the first `batch` points and given the later ones one at a
  // time, with the extents of the points as they were given to it.
  CGeoQuadTree *m_pointIndex = nullptr;
  struct PendingPointIndex {
    bool pending = false;
    uint32_t batch = 0;
    uint32_t scans = 0; // searches answered by looking at every point while pending
    double rootE = 0, rootN = 0; // the corner the index is laid out from (finite only)
    double minE, minN, maxE, maxN, maxZ, minZ;
  } m_pendingIndex;
  TinQuadTree *m_tinQuadTree = nullptr; // capacity 512
  TinRingIndex *m_ringIndex = nullptr;  // bands over the rings, for InTriangulatedRegion

  ContourPointBuffer *m_contourPoints = nullptr;
  ContourSegmentBuffer *m_contourSegments = nullptr;

  // Maxima start at -1e308, minima at +1e308.
  double m_maxNorthing = -1e308;
  double m_maxEasting = -1e308;
  double m_maxElevation = -1e308;
  double m_minNorthing = 1e308;
  double m_minEasting = 1e308;
  double m_minElevation = 1e308;

  geotin_MeshIO m_delmeshIn{};
  geotin_MeshIO m_delmeshOut{};

  // Contours.
  int m_contoursNeedRebuilding = 1;
  int m_contourBuildingAllowed = 1;
  double m_contourInterval = 1.7976931348623157e308; // no contours
  double m_contourOffset = 0;
  double m_contourBase = 0;

  // Grid points.
  int m_gridPointsNeedRebuilding = 1;
  double m_gridSpacing = 0;
  geo_nee *m_gridPoints = nullptr;
  uint32_t m_numGridPoints = 0;

  COLORREF m_triangleColor = 0x00FF00;
  COLORREF m_contourColor = 0x00FFFF;
  COLORREF m_segmentColor = 0x0000FF;

  // Sections.
  int m_sectionsNeedRebuilding = 1;
  double m_sectionSpacing = 0;
  std::vector<CGeoSection> m_sections;

  // Isolation.
  CGeoPoint m_isolationStart;
  double m_maxDeflection = 0;
  vrx_lib::vlVector<uint32_t> m_isolatedTriangles;
  std::set<uint32_t> m_isolatedEdges;
  CGeoTIN *m_isolatedRegion = nullptr;
  vrx_lib::vlVector<uint32_t> m_outlinePoints;
  std::map<uint32_t, uint32_t> m_outlineTriangles; // outline point -> isolated triangle
  CGeoTIN *m_gradeExtension = nullptr;
  TinQuadTree::Selection *m_gradeExtensionSelection = nullptr;

  char m_fileMagic[16] = "Varnel TIX";
  int m_modified = 0;
  // Incremented whenever triangle storage may move.
  uint32_t m_iteratorToken = 0;

private:
  // The point index's callbacks.
  static int PointCallback(uint32_t index, geo_nee &out, void *tin);
  static int InUseFilter(uint32_t index, void *tin);
  static int ModeAnyFilter(uint32_t index, void *tin);

  vrx_lib::vlVmBuffer *MakeBuffer(uint32_t records, size_t recordSize);
  void *ResizeBuffer(vrx_lib::vlVmBuffer *&buffer, uint32_t records, size_t recordSize);
  // Reset without new buffers: everything but the three record buffers.
  void Clear();
  // The common part of the constructors, and what the destructor frees (also for a constructor
  // that runs out of memory half-way).
  void Construct();
  void ReleaseAll();
  void FreePolygons();
  void FreeIsolation();
  bool Assign(const CGeoTIN &other);
  bool ReserveSegments(uint32_t total);
  // Appends a hole or region with the seed and the ring's arrays, which the polygon takes (the
  // ring is left empty); false, the ring keeping its arrays, when memory ran out. Without a
  // ring the polygon has the seed alone.
  bool AppendPolygon(bool hole, const geo_nee &seed, TinRing &ring);
  bool AppendPolygon(bool hole, const geo_nee &seed);
  int CreatePolygon(bool hole, uint32_t count, const uint32_t *ring);
  int CreatePolygon(bool hole, CGeoPolyLine &outline);
  int GetPolygon(bool hole, uint32_t n, CGeoPolyLine &out, const geotin_Point *points) const;
  uint32_t FindPoint(const geo_nee &position, double tolerance, geoquad_FilterCallback filter);
  // FindPoint's answer found by looking at every point (no index).
  uint32_t FindPointByLooking(const geo_nee &position, double tolerance, geoquad_FilterCallback filter);
  // ClosestPointWithinTolerance(position, tolerance, 1) for the iterator's robust searches,
  // which a TIN may be asked only a few times (draping its boundary over another surface): while
  // the point index is still to be made, the first few look at every point instead of making it.
  uint32_t FindPointInUseSparingly(const geo_nee &position, double tolerance);
  int AppendPoints(uint32_t count, const geo_nee *points, geotin_Error *error, uint16_t flags, bool skipDuplicates);
  // The reader's checks of a file's triangles (CGeoTINFile.cpp): one triangle before its
  // edges are linked, and the linked mesh against the neighbours the file names.
  bool ValidateTriangle(const geotin_Triangle &triangle, uint32_t n, const uint32_t named[3]) const;
  bool MeshMatchesFile(const uint32_t *named) const;
  // Read and Write up to a memory failure, which Read and Write turn into error 4.
  int ReadContent(const WCHAR *path, geotin_Error *error, geotin_ProgressCallback progress, void *user);
  int WriteContent(const WCHAR *path, geotin_Error *error, geotin_ProgressCallback progress, void *user);
  // Linking a whole mesh at once (CGeoTINLink.cpp), for a mesh whose triangles name their
  // neighbours (a file read; a mesh handed over with its neighbours). Each triangle names the
  // triangle across each of its sides, and the linking makes what BuildTriangleEdges called for
  // each triangle in turn with those neighbours makes (a neighbour earlier in the array that is
  // deleted counting as none), spread over the processors. It applies where the names describe
  // a plain mesh: every triangle not deleted has three distinct corners and names distinct
  // neighbours other than itself, and every neighbour named that is not deleted names the
  // triangle back across the side that joins the same two corners, its third corner none of the
  // triangle's. Then it gives kLinked, and the TIN has every triangle's edges, the edges (all
  // its edges, numbered as the linking in order numbers them), the planes, the corners of the
  // triangles not deleted flagged exactly in use, the count of those triangles, and their plan
  // areas added to the area in triangle order. Otherwise it gives kNotPlain, and what it made
  // of edges, planes, flags and area is not to be used: the caller links the triangles one by
  // one in order (and checks the mesh against the neighbours named). kFailed when `fill` fails.
  //
  // fill(begin, end) sets triangles [begin, end) of the m_numTriangles: their corners (a first
  // corner of 0xFFFFFFFF for a deleted triangle), their flags and the neighbours they name
  // (SetNamedNeighbours); false when it cannot (the linking then stops). It is called once for
  // each chunk of kLinkChunk triangles, each chunk before it is linked, on any of the threads
  // and in any order. progress(done), from 0 to 1, is called on the caller's thread. The
  // points must be in place, and the edge buffer must hold 3 edges a triangle (else kNotPlain).
  enum class LinkResult { kLinked, kNotPlain, kFailed };
  LinkResult LinkTrianglesAtOnce(const std::function<bool(uint32_t begin, uint32_t end)> &fill,
                                 const std::function<void(double done)> &progress);
  // The neighbours a triangle names across its sides 0, 1 and 2 (side k joins corners k and
  // k + 1; 0xFFFFFFFF for none), kept in the place of its normal until it is linked.
  static void SetNamedNeighbours(geotin_Triangle &triangle, const uint32_t across[3]) {
    static_assert(sizeof triangle.normal == 3 * sizeof(uint32_t));
    std::memcpy(triangle.normal, across, sizeof triangle.normal);
  }
  static uint32_t NamedNeighbour(const geotin_Triangle &triangle, int side) {
    uint32_t m;
    std::memcpy(&m, &triangle.normal[side], sizeof m);
    return m;
  }
  // The same linking for triangles whose corners are set (distinct, none deleted), from the
  // neighbours across their sides (`across`: three a triangle, 0xFFFFFFFF for none; it may lie
  // in the edge buffer, as it is taken whole into the triangles before the first edge is made).
  // The edge buffer must hold 3 edges a triangle.
  LinkResult LinkNamedNeighboursAtOnce(const uint32_t *across);
  // CreateIndexedTriangles's steps: the points and triangles, with the number of corners at
  // each point p in (*cornersAt)[p + 1] (1, or 0 with the error set, or with *byCorners set
  // where the mesh's points are beyond what points merged by index can stand for); the build
  // from the list of corner positions.
  int MakeIndexedPointsAndTriangles(const TinMeshSource &mesh, bool *byCorners, std::vector<uint32_t> *cornersAt,
                                    geotin_Error *error);
  int CreateTrianglesFromCorners(const TinMeshSource &mesh, geotin_Error *error);
  // The pointers BuildTriangleEdges takes for triangle t: the neighbours across edges 0, 1, 2.
  void NeighbourPointers(const geotin_TriNeighbours &nb, geotin_Triangle *out[3]);
  // Builds the edges of every triangle from a neighbour table (opposite-vertex layout). report(j)
  // is asked before triangle j and may stop the build (error 5). 0 with the error set on
  // failure. A triangle that the linking finds invalid (two of its neighbours one triangle: it
  // lies over another) no longer counts as active: the file has it as deleted.
  int BuildEdgesFromTable(const geotin_TriNeighbours *table, const std::function<bool(uint32_t)> &report,
                          bool addArea, geotin_Error *error);
  // The boundary rings and their segments; 0 with error 4 when memory ran out.
  int FinishBoundaries(geotin_Error *error);
};
