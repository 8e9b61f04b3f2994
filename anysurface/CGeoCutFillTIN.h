// The cut/fill TIN: a TIN whose elevations are the separations between two surfaces, the
// existing ground minus the design (positive: cut, material to remove; negative: fill,
// material to bring in), with the three earthwork volumes over it: cut, fill and the balanced
// (net) volume. It is built between any two surfaces (TIN, plane or road), limited to a
// perimeter (the partial builds), or used as the workspace of the best-fit and balancing
// operations that choose a design plane from the ground.
//
// It is stored like a TIN, in its own file kind (.cux, magic "Varnel CUX", the TIN file's
// layout); the volumes and the two source surfaces are not stored: reading through
// Read(path, error) computes the volumes again.
//
// The design and existing surfaces it remembers are borrowed: the caller keeps them alive for
// as long as it asks for them. The operations that build from temporary holders of their own
// (PartialTIN and the plane operations) forget them again before they return, so that nothing
// refers to a freed holder. No lock is taken: one thread uses a cut/fill TIN at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "geometry/CGeoLine.h"
#include "surfaces/CGeoTIN.h"

class CGeoPlane;
class CGeoPolyLine;
class CGeoSurface;
class CGeoTINIterator;
class CProgressCtrl;

// One hinge line of BestFitPlanes: the line along which two of the planes meet (its start and
// end points are used) and the indices of the two planes in the caller's array.
struct geocutfill_HingeLines {
  CGeoLine hingeLine;
  int32_t firstPlane;
  int32_t secondPlane;
};

// The name stored in a cut/fill TIN file (at most 32 units and a NUL: a buffer of 33); 1 when
// the file can be read and is a cut/fill TIN file, else 0 (the name is then left alone).
int geocutfill_GetInternalName(const WCHAR *path, WCHAR *name);

class CGeoCutFillTIN : public CGeoTIN {
public:
  // Empty, magic "Varnel CUX", no surfaces, all volumes 0.
  CGeoCutFillTIN();
  // The whole TIN, the surfaces, the progress control and the volumes; the boundary segment
  // list of a build is not copied.
  CGeoCutFillTIN(const CGeoCutFillTIN &other);
  CGeoCutFillTIN &operator=(const CGeoCutFillTIN &other);
  // Takes a plain TIN whose elevations are separations (the surfaces are left as they are)
  // and computes its volumes.
  CGeoCutFillTIN &operator=(const CGeoTIN &tin);
  ~CGeoCutFillTIN() override;

  geosurf_SurfaceType GetSurfaceType() const override { return geosurf_CutFillTIN; }
  const WCHAR *GetFileExtension() const override { return u"CUX"; }

  // The TIN's own reader (the volumes keep their values) and this one, which computes the
  // volumes of what was read.
  using CGeoTIN::Read;
  virtual int Read(const WCHAR *path, geotin_Error *error);

  CGeoSurface *DesignSurface() const { return m_design; }
  CGeoSurface *ExistingSurface() const { return m_existing; }
  // Cubic units of the coordinates; cut and fill are never negative, balanced = cut - fill.
  double CutVolume() const { return m_cutVolume; }
  double FillVolume() const { return m_fillVolume; }
  double BalancedVolume() const { return m_balancedVolume; }
  // The number of points, in use or not.
  uint32_t NumberOfValidCutFillPoints() const { return NumberOfPoints(); }
  // The separation of point n; geo_null for an index beyond the points or a point not in use.
  double NthPointSeparation(uint32_t n) const;

  // Builds the cut/fill TIN between any two surfaces (TIN, plane or road); the TIN is emptied
  // first. A plane without a perimeter (unbounded) on either side is subtracted point by point
  // from the other surface's TIN; with `quick` set the point index and the triangle planes are
  // not brought up to date on that path (the volumes are). The progress control (may be null)
  // gets the range 0..100 and the percentage. 0 for a null surface, two unbounded planes, a
  // side that gives no TIN, or a triangulation that fails.
  int SetSurfaces(CGeoSurface *design, CGeoSurface *existing, CProgressCtrl *progress, int quick);
  // The fast build for a design plane over an existing TIN, on the TIN's own triangles (the
  // plane's perimeter is not used). With copyExisting 0 this TIN is expected to hold the
  // existing heights already. 0 unless the design is a useful plane and the existing a useful
  // TIN, or with fewer than 3 points or a vertical plane.
  int SetCutFillSurfaces(CGeoSurface *design, CGeoSurface *existing, int copyExisting);
  // For tests: with `plain` set, the builds test every new triangle's centroid with the
  // surfaces' Elevation alone, as the shortcut through the triangles known near its corners
  // must answer (the setting is shared by all cut/fill TINs).
  static void UsePlainCentroidFilter(bool plain);

  // Partial builds. A perimeter is a closed ring of vertices read in order (in plan; a vertex
  // whose elevation is exactly 2e300 or -2e300 is marked as following the ground).
  // This TIN becomes the existing TIN's own surface cut to the perimeter, whatever its regions,
  // holes and faces, and wherever the perimeter's vertices lie: every triangle lies in one of
  // the existing triangles, on its plane, and inside the perimeter; the area is the existing
  // surface's inside the perimeter. The perimeter's edges are cut where they cross the existing
  // triangles' sides, so every edge follows the ground whether its vertices are marked or not,
  // and their own elevations are not used. A vertex within four roundings of the coordinates (4e-14
  // of the largest, at least 4 nanometres: 0.26 micrometres at national grid coordinates) of an
  // existing point is that point, one within one rounding (1e-14 of them) of a triangle side lies
  // on it. The existing break
  // lines stay break lines, cut where the perimeter crosses them (whatever insertBreakLines
  // says), and so do its held-back segments between points the cut keeps. 0 where nothing is
  // left, for a perimeter of fewer than three vertices not on one line (a vertex with an unset
  // position is passed over), or with a vertex that is not finite or lies beyond 1e12 m. The
  // elevations stay heights.
  int PartialCutFillTIN(CGeoTIN *existing, CGeoPolyLine *perimeter, int insertBreakLines);
  // The existing TIN clipped to the design plane's perimeter; with applyPlane, then turned
  // into separations from the plane (SetCutFillSurfaces), else the volumes of the heights
  // above 0.
  int PartialCutFillTIN(CGeoSurface *design, CGeoSurface *existing, int applyPlane, int insertBreakLines);
  // The existing TIN cut to the perimeter as PartialCutFillTIN cuts it, as separations from a
  // design at elevation 0 (the existing heights), with their volumes; no surfaces are
  // remembered. The progress control (may be null) gets the range 0..100, 0 at the start and
  // 100 at the end. 0 when the cut fails or leaves no area.
  int PartialTIN(CGeoTIN *existing, CGeoPolyLine *perimeter, CProgressCtrl *progress);
  // Splits every break line (marker 102) that the line crosses at the crossing point; a break
  // line that the line meets within 0.0005 of one of its ends is not split. Returns the
  // number of splits.
  int BreakLineInsertions(CGeoLine &line);

  // Best-fit and balancing. A state is balanced within the tolerance when
  // |cut - ratio x fill + extraVolume| < tolerance; extraVolume is material to import (> 0)
  // or export (< 0) beyond the balance. The existing surface must hold a TIN (kind 0). Each
  // returns 1 on success, 0 on failure: bad arguments, a build that fails, a cut/fill TIN
  // without area (the surfaces do not overlap), a singular fit, or no balance within the
  // passes. This cut/fill TIN is the workspace: it is left built for the last trial.
  //
  // A free plane (through the fitted centroid, both slopes chosen) that follows the ground,
  // balanced with the least weighted earthwork (cut + ratio x fill). The plane ends unbounded.
  int BestFitPlane(CGeoPlane *plane, CGeoSurface *existing, double ratio, double tolerance, double extraVolume,
                   CProgressCtrl *progress);
  // A plane through the hinge line, tilted about it until cut and fill balance (the double
  // argument has no effect). The cut/fill TIN describes the last trial.
  int BestFitPlaneThruLine(CGeoPlane *plane, CGeoSurface *existing, double ignored, CGeoLine *hinge,
                           CProgressCtrl *progress);
  // n planes, plane i fitted to TIN i, meeting along the n - 1 hinge lines, then raised or
  // lowered together until the total cut and fill balance (FixedPlanes).
  int BestFitPlanes(int n, CGeoPlane *planes, CGeoTIN *tins, geocutfill_HingeLines *hinges, double ratio,
                    double tolerance, double extraVolume, CProgressCtrl *progress);
  // Moves the plane vertically (its slopes kept) until the cut balances the fill: at most 52
  // passes and a final half step. The plane's perimeter is ignored meanwhile and restored.
  int FixedPlane(CGeoPlane *plane, CGeoSurface *existing, double ratio, double tolerance, double extraVolume,
                 CProgressCtrl *progress, int quick);
  // The same for a design TIN, moved in place; at most 52 passes and a final half step.
  int FixedTIN(CGeoTIN *design, CGeoSurface *existing, double ratio, double tolerance, double extraVolume,
               CProgressCtrl *progress);
  // Moves the n planes together, plane i over TIN i, until the total cut balances the total
  // fill (at most 26 passes); each plane then carries the ratio and its share of the extra
  // volume by area. The progress control is not used.
  int FixedPlanes(int n, CGeoPlane *planes, CGeoTIN *tins, double ratio, double tolerance, double extraVolume,
                  CProgressCtrl *progress);

protected:
  // The core build between two TINs, added to what this TIN holds: the existing points with
  // their separations, the boundary rings of both TINs draped over the other, the design
  // points, a triangulation of the convex hull, and the triangles off either surface deleted.
  // The progress callback gets 0..100 (its answer is not looked at).
  int SetTINs(CGeoTIN *design, CGeoTIN *existing, geotin_ProgressCallback progress, void *user,
              geotin_Error *error);
  // Inserts the separations along one boundary ring of the TIN behind `own` where its edges
  // lie on the other surface, and collects those pieces in the boundary segment list.
  void DrapeTINBoundary(CGeoTINIterator *own, CGeoTINIterator *other, int ownIsExisting, geotin_Polygon *ring,
                        geotin_ProgressCallback progress, void *user, double &percent, double step);
  // Recomputes the three volumes from the triangles not deleted whose vertices are in use.
  void CalcVolumes();
  // Chains the boundary segment list into rings round what is not surface; a ring that runs
  // clockwise (round a gap the surface closes in) becomes a hole, the others regions.
  void BuildCutFillHolesAndRegions();
  // The cut share of the absolute volume of one triangle of separations; -1 when its volume
  // is exactly 0; 1 when no corner is below 0, 0 when all are.
  double CutVolRatio(geo_nee triangle[3]);
  // The corner piece of a triangle that crosses zero (see CalcVolumes): its signed volume.
  static double CornerPiece(const geo_nee corner[3]);

  // The boundary pieces collected while draping (pairs of point indices of this TIN).
  std::vector<std::pair<uint32_t, uint32_t>> m_boundarySegments;

private:
  // A temporary holder lent a surface for the builds of one operation; the surface is
  // detached again (not deleted) when the holder goes.
  class LentSurface {
  public:
    LentSurface(CGeoSurfaceImpl *surface, geosurf_SurfaceType kind);
    ~LentSurface();
    LentSurface(const LentSurface &) = delete;
    LentSurface &operator=(const LentSurface &) = delete;
    CGeoSurface *Holder() const { return m_holder.get(); }

  private:
    std::unique_ptr<CGeoSurface> m_holder;
  };

  // While SetTINs runs: the points it adds, found by position in a table of their own rather
  // than through the point index, and added to the TIN in one batch at the end.
  struct BuildPoints;
  // Inserts a point of a build: the nearest point in use within 1e-8 is reused. Through the
  // build's table inside SetTINs, else AddUniquePoint.
  uint32_t InsertPoint(const geo_nee &position);

  // The plane or the plain TIN (kind 0) that a holder holds; null for other kinds.
  static CGeoPlane *PlaneOf(CGeoSurface *surface);
  static CGeoTIN *PlainTINOf(CGeoSurface *surface);
  // Forgets the surfaces when the holders that were lent to a build go away.
  void ForgetSurfaces() { m_design = m_existing = nullptr; }
  // True when the cut/fill TIN has triangles with a plan area to divide by.
  bool HasArea() const { return NumberOfActiveTriangles() > 0 && Area() > 0; }
  // The elevation of the iterator's TIN at a plan position: the RobustElevation, but inside a
  // triangle interpolated from its corners in double precision (the triangle's stored normal
  // is single precision, which would limit the separations to about 1e-7 of the slope).
  // With `deferred`, a position the walk finds on no triangle is left to the caller (the robust
  // search builds the TIN's point index, which one thread at a time may do): geo_null, and
  // `deferred` set.
  // With `triangle`, the triangle whose corners were interpolated (kNone where there is none).
  static double SurfaceElevation(CGeoTINIterator &surface, const geo_nee &at, bool *deferred = nullptr,
                                 uint32_t *triangle = nullptr);
  // Moves a design up or down until cut and fill balance (FixedPlane, FixedTIN): `build` makes
  // this TIN anew for the design where it stands (false when that fails or leaves no area), and
  // `raise` moves the design by dz. Each pass moves it by the imbalance over the area; the
  // last of 52 passes steps half back. With `plane`, a step is halved as PlaneStep says. 1 when
  // balanced within the tolerance.
  int BalanceVertically(const std::function<bool()> &build, const std::function<void(double)> &raise, double ratio,
                        double tolerance, double extraVolume, bool plane);
  // A plane's step towards the balance: halved when it goes further into a side that has no
  // volume at all while the extra volume asks for more of that side.
  double PlaneStep(double step, double extraVolume) const;
  // A new point index over every point, then the extents.
  void RebuildPointIndex();

  BuildPoints *m_build = nullptr; // only inside SetTINs
  CGeoSurface *m_design = nullptr;
  CGeoSurface *m_existing = nullptr;
  CProgressCtrl *m_progress = nullptr;
  double m_cutVolume = 0;
  double m_fillVolume = 0;
  double m_balancedVolume = 0;
};
