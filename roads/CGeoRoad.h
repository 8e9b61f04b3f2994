// The road (alignment) as a surface: kind 2 of the surface kinds, stored in the road file
// ("Varnel RWX"). The surface holder, the surface iterator and the project reach a road only
// through the operations declared here.
//
// The road model itself (horizontal and vertical elements, templates and their applications,
// the road file) is not part of the library yet: a road has no elements, cannot be read or
// written, and every operation fails cleanly (no road read, empty results). The signatures
// are final, so that the holder and iterator dispatch to the road now and the road can be
// filled in without changing them.
//
// Every operation holds the surface lock of the base for its whole duration.
#pragma once

#include <cstdint>

#include "geometry/CGeoPoint.h"
#include "geometry/GeoTypes.h"
#include "surfaces/CGeoSurfaceImpl.h"

class CGeo7PTrans;

enum georoad_Error : int32_t {
  georoad_NoError = 0,
  georoad_BadFile = 2,       // the file cannot be opened, is not a road file, or its chains cannot be read
  georoad_CannotCreate = 3,  // the file cannot be created
  georoad_BadVertical = 5,   // a vertical element out of order or of an unknown type
};

// The stored name (at most 32 units, into a buffer of at least 33) and description (at most
// 64, into a buffer of at least 65) of a road file; 1 on success, 0 when the file cannot be
// opened or is not a road file. No road file is recognised yet: the answer is always 0 and
// the buffers are left as they were.
int georoad_GetInternalName(const WCHAR *path, WCHAR *name, WCHAR *description);

class CGeoRoad : public CGeoSurfaceImpl {
public:
  // An empty road (no elements), ready for Read.
  CGeoRoad();
  CGeoRoad(const CGeoRoad &other);
  // Copies the whole road and its identity; the target keeps its own lock.
  CGeoRoad &operator=(const CGeoRoad &other);
  ~CGeoRoad() override;

  geosurf_SurfaceType GetSurfaceType() const override { return geosurf_Road; }
  const WCHAR *GetFileExtension() const override { return u"RWX"; }
  // Empties the road: no elements and no isolated region.
  void Reset() override;
  void GridTransform(CGeo7PTrans &transformation) override;
  // Non-zero when the road can be evaluated: never, while a road has no elements.
  int IsAUsefulSurface() const override;

  // Reads a road file into this road; 1 on success. No road file can be read yet: 0 with
  // error 2, and the road is left as it was. `error` may be null.
  int Read(const WCHAR *path, georoad_Error *error);
  // Writes the road file; 1 on success. No road file can be written yet: 0 with error 3, and
  // nothing is created or changed on disk. `error` may be null.
  int Write(const WCHAR *path, georoad_Error *error);

  void SetModifiedFlag(int modified);
  int IsModified() const;

  // Builds a TIN of the road around the point and isolates a region of it; true when a region
  // was isolated. A road without elements has no surface to isolate: false.
  bool IsolateSurfaceRegion(const geo_nee &point, double maxDeflection, double extensionWidth, double secondValue,
                            double extensionGrade);
  void StopSurfaceIsolation();
  bool SurfaceIsIsolated() const;

  int NumberHorizontalElements() const;
  // The start point of the horizontal alignment (unset while there are no elements).
  CGeoPoint &StartPtHorizontal();

private:
  int m_modified = 0;
  CGeoPoint m_startPtHorizontal;
};
