// The surface kinds in one table. Each row says, for one kind: its type number and file
// extension, how a file of the kind is recognised, how a surface of the kind is made, copied,
// read, written, evaluated and measured, which TIN stands for it in a cut/fill build, and the
// few operations only some kinds have (colours, editing state, selection, isolation, a
// starting position). The surface holder (CGeoSurface), the surface iterator
// (CGeoSurfaceIterator) and the cut/fill TIN reach a surface of any kind through its row, so
// that a kind is added by adding its row, and nothing else switches over the kinds.
//
// A row works on the kind's own class: a surface that gives the kind's type number but is not
// of that class (a plain CGeoGrid gives the z-grid's) is treated as one without the operation
// (nothing is done, geo_null or 0 is answered, a write fails with error 3).
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "geometry/GeoTypes.h"
#include "platform/WinTypes.h"
#include "surfaces/CGeoSurfaceImpl.h"

class CGeoPoint;
class CGeoSection;
class CGeoSurfaceIterator;
class CGeoTIN;

// The kind's own evaluator, as the surface iterator drives it. Operations that a kind's
// evaluator does not have do nothing (or answer false).
class CGeoSurfaceEvaluator {
public:
  virtual ~CGeoSurfaceEvaluator() = default;
  // The kind's own iterator (CGeoTINIterator, CGeoPlaneIterator, ...).
  virtual void *Child() = 0;
  virtual void SetAdditionalOffset(double offset) = 0;
  virtual void SetReassessmentInterval(uint32_t) {}
  virtual void SetCalculationTolerance(double) {}
  virtual void EnableExtrapolation(bool) {}
  virtual void EnableIsolatedRegionOnly(bool) {}
  virtual double Elevation(CGeoPoint &point) = 0;
  virtual double FastElevation(CGeoPoint &point) { return Elevation(point); }
  // The vertical intersection under the point.
  virtual void Intersection(CGeoPoint &point, double azimuth, CGeoPoint &result, double &slopeAlong,
                            double &slopeAcross) = 0;
  virtual void Section(CGeoSection &section) = 0;
  virtual bool IntersectionHorizontal(CGeoPoint &, CGeoPoint &, CGeoPoint &, bool, double *) { return false; }
  virtual void SelectEntity(geo_nee &, double) {}
};

// The holder's four drawing colours.
enum geosurf_Colour : int32_t {
  geosurf_PlanColour = 0,
  geosurf_ProfileColour = 1,
  geosurf_ContourColour = 2,
  geosurf_PerimeterColour = 3,
};

// Plan and height extents; geo_null where the kind has none.
struct geosurf_Extents {
  double minEasting, minNorthing, minElevation;
  double maxEasting, maxNorthing, maxElevation;
};

struct geosurf_Kind {
  geosurf_SurfaceType type;
  const WCHAR *extension; // as the kind's GetFileExtension
  // The stored name (into 33 units) and description (into 65) of a file of the kind; 1 when
  // the file is one. Kinds whose files hold no description leave it as it was.
  int (*internalName)(const WCHAR *path, WCHAR *name, WCHAR *description);
  bool hasDescription = true;
  // A new, empty surface of the kind.
  CGeoSurfaceImpl *(*create)();
  // A deep copy.
  CGeoSurfaceImpl *(*copy)(CGeoSurfaceImpl &surface);
  // The kind's reader and writer; `error` holds the holder's error code on the way in and the
  // reader's or writer's on the way out. 1 on success.
  int (*read)(CGeoSurfaceImpl &surface, const WCHAR *path, int32_t &error);
  int (*write)(CGeoSurfaceImpl &surface, const WCHAR *path, int32_t &error);
  // A new evaluator of the surface, bound to it, with the kind's default settings.
  CGeoSurfaceEvaluator *(*iterator)(CGeoSurfaceImpl &surface);
  // Fills the extents the kind has (the others are left alone).
  void (*extents)(CGeoSurfaceImpl &surface, geosurf_Extents &out);
  // False for a kind whose content outlives its holder's reset (the cut/fill TIN): the holder
  // deletes it without emptying it first.
  bool emptiedBeforeDelete = true;

  // Operations only some kinds have: null where a kind has not.
  // The TIN that stands for the surface in a cut/fill build: the surface itself, or one made
  // into `temporary`; null when there is none.
  CGeoTIN *(*tin)(CGeoSurfaceImpl &surface, std::unique_ptr<CGeoTIN> &temporary) = nullptr;
  // The colours a holder takes from the surface when it is attached; false when it has none.
  bool (*colours)(CGeoSurfaceImpl &surface, uint32_t out[4]) = nullptr;
  void (*setColour)(CGeoSurfaceImpl &surface, geosurf_Colour which, uint32_t colour) = nullptr;
  int (*isModified)(CGeoSurfaceImpl &surface) = nullptr;
  void (*setModified)(CGeoSurfaceImpl &surface, int modified) = nullptr;
  void (*clearSelection)(CGeoSurfaceImpl &surface) = nullptr;
  bool (*isolate)(CGeoSurfaceImpl &surface, const geo_nee &point, double maxDeflection, double extensionWidth,
                  double secondValue, double extensionGrade) = nullptr;
  void (*stopIsolation)(CGeoSurfaceImpl &surface) = nullptr;
  bool (*isIsolated)(CGeoSurfaceImpl &surface) = nullptr;
  // A starting position on the surface; `iterator` (may be null) evaluates the holder's surface.
  void (*defaultPosition)(CGeoSurfaceImpl &surface, CGeoPoint &position, CGeoSurfaceIterator *iterator) = nullptr;
};

// Every kind, in the order in which a file is probed: TIN, plane, road, cut/fill TIN, grid.
std::span<const geosurf_Kind> geosurf_Kinds();
// The row of a type; null for geosurf_None and numbers that are no kind.
const geosurf_Kind *geosurf_FindKind(geosurf_SurfaceType type);
