// The design plane: a flat plane at one elevation, or a sloping plane through a reference
// point with a mainfall along an orientation and a crossfall across it, limited in plan by a
// perimeter polygon. The plane is kept as the coefficients of A*E + B*N + C*Z + D = 0 (E
// easting, N northing, Z elevation), from which the steepest fall and its direction are
// derived. It is stored in the plane file ("Varnel FLX"), a file of the block container.
//
// The plane file: the 428-byte header of the TIN family (version 1.04 written, the
// description read from 1.04 on), then these sections, each named by a directory entry whose
// size is the size of the record (or of one chunk) it names:
//   4  general parameters, 36 bytes: f64 grid interval, f64 cut/fill ratio, f64 extra import
//      volume, u32 flags, f64 grid interval across (at the unaligned offset 28)
//   2  flat plane, 24 bytes: f64 northing, easting, elevation of the reference point
//   3  sloping plane, 48 bytes: the reference point, then f64 orientation, mainfall, crossfall
//   5  perimeter: a chain of 2412-byte chunks, each a 12-byte chunk header {next, previous,
//      count} and 100 vertex slots of 24 bytes (northing, easting, elevation), unused zero
#pragma once

#include <cstdint>

#include "foundation/BlockFile.h"
#include "geometry/CGeoPolyLine.h"
#include "geometry/GeoTypes.h"
#include "surfaces/CGeoSurfaceImpl.h"

class CGeoPoint;
class CGeo7PTrans;

enum geoplane_Method : int32_t {
  geoplane_Flat = 0,
  geoplane_Sloping = 1,
  geoplane_NoPlane = 2, // after construction and Reset
};

enum geoplane_Error : int32_t {
  geoplane_NoError = 0,
  geoplane_BadFile = 2,      // the file cannot be opened or is not a readable plane file
  geoplane_CannotCreate = 3, // the file cannot be created or written
  geoplane_OutOfMemory = 4,  // memory exhausted while reading
};

// The header of a plane file.
using flxdef_FileHeader = blockfile::Header;
// Its layout: the TIN family's header with the magic "Varnel FLX".
const blockfile::HeaderLayout &geoplane_HeaderLayout();
// The file's version number, floor(major x 100 + minor + 0.1) / 100.
double geoplane_FileVersion(const flxdef_FileHeader &header);
// Reads and checks the header of an open plane file; 1 on success, else 0.
int geoplane_ReadHeader(blockfile::Reader &file, flxdef_FileHeader &header);
// The name (at most 32 units, into a buffer of at least 33) and description (at most 64, into
// a buffer of at least 65) stored in a plane file; 1 on success, 0 when the file cannot be
// opened or is no plane file. Either buffer may be null.
int geoplane_GetInternalName(const WCHAR *path, WCHAR *name, WCHAR *description);

class CGeoPlane : public CGeoSurfaceImpl {
public:
  // No plane (method 2), empty perimeter, equation unset.
  CGeoPlane();
  // A flat plane through the point's grid position.
  explicit CGeoPlane(CGeoPoint &point);
  CGeoPlane(const CGeoPlane &other);
  // Copies the plane, its parameters, identity and perimeter; the target is marked modified.
  CGeoPlane &operator=(const CGeoPlane &other);
  ~CGeoPlane() override;

  geosurf_SurfaceType GetSurfaceType() const override { return geosurf_Plane; }
  const WCHAR *GetFileExtension() const override { return u"FLX"; }
  // Back to no plane with the default parameters; the equation, the derived fall, the
  // perimeter and the identity are kept.
  void Reset() override;
  // Moves the reference point and the perimeter and turns the orientation by the rotation
  // about Z; the result is a sloping plane (a flat one gets zero slopes).
  void GridTransform(CGeo7PTrans &transformation) override;
  int IsAUsefulSurface() const override;

  void SetFlatPlane(const geo_nee &point);
  // A plane through `point` rising at `mainfall` along `orientation` and at `crossfall` a
  // quarter turn to its right. With an unset input the plane becomes a sloping plane that is
  // not useful and keeps its previous equation.
  void SetSlopingPlane(const geo_nee &point, double orientation, double mainfall, double crossfall);
  // A sloping plane only: turns the mainfall and crossfall directions to `orientation` and
  // takes the two slopes from the unchanged plane.
  void SetGridOrientation(double orientation);
  // `across` unset: both intervals are `along`.
  void SetGridInterval(double along, double across);
  void SetPerimeter(const CGeoPolyLine &perimeter);
  // The slope angle along an azimuth: 0 for a flat plane, unset when the plane is not useful.
  double SlopeAt(double azimuth) const;
  void GetPlaneParameters(double &A, double &B, double &C, double &D) const;
  // A diagnostic: writes A, B, C and D, one a line, to "planes.txt" in the temporary folder,
  // appending or replacing; a symbolic link there is not followed (nothing is written).
  void WritePlaneParameters(int append) const;

  geoplane_Method Method() const { return m_method; }
  geo_nee &PointOnSurface() { return m_point; }
  const geo_nee &PointOnSurface() const { return m_point; }
  double Elevation() const { return m_point.elevation; }
  double MainfallOrientation() const { return m_orientation; }
  double Mainfall() const { return m_mainfall; }
  double Crossfall() const { return m_crossfall; }
  double MaxFall() const { return m_maxFall; }
  double MaxFallDirection() const { return m_maxFallDirection; }
  double GridInterval() const { return m_gridInterval; }
  double GridIntervalCross() const { return m_gridIntervalCross; }
  double CutFillRatio() const { return m_cutFillRatio; }
  void SetCutFillRatio(double ratio) { m_cutFillRatio = ratio; }
  double ExtraImportVolume() const { return m_extraImportVolume; }
  void SetExtraImportVolume(double volume) { m_extraImportVolume = volume; }
  CGeoPolyLine &Perimeter() { return m_perimeter; }
  const CGeoPolyLine &Perimeter() const { return m_perimeter; }
  uint32_t GridColor() const { return m_gridColor; }
  void SetGridColor(uint32_t color) { m_gridColor = color; }
  uint32_t PerimeterColor() const { return m_perimeterColor; }
  void SetPerimeterColor(uint32_t color) { m_perimeterColor = color; }
  int IsModified() const { return m_modified; }
  void SetModifiedFlag(int modified) { m_modified = modified; }
  uint32_t IsActive() const { return m_flags & 1u; }
  void SetActive(int active);
  uint32_t IsValid() const { return m_flags & 2u; }
  void SetValid(int valid);
  uint32_t Flags() const { return m_flags; }

  // Reads a plane file; 1 on success. On failure the error is set (2 for a file that cannot
  // be opened or is damaged, 4 when memory runs out) and the plane is left reset (method 2)
  // with the file's identity and the perimeter as far as it was read. `error` may be null.
  int Read(const WCHAR *path, geoplane_Error *error);
  // Writes a plane file; 1 on success. On failure the error is 3 and the file that was there
  // is left as it was. `error` may be null.
  int Write(const WCHAR *path, geoplane_Error *error);

private:
  // The plane's elevation at a plan position: -(A*E + B*N + D) / C.
  double ElevationAt(double northing, double easting) const;
  void Clear();

  double m_A, m_B, m_C, m_D;
  geoplane_Method m_method;
  geo_nee m_point;
  double m_orientation;
  double m_mainfall;
  double m_crossfall;
  double m_maxFall;
  double m_maxFallDirection;
  double m_gridInterval;
  double m_gridIntervalCross;
  double m_cutFillRatio;
  double m_extraImportVolume;
  CGeoPolyLine m_perimeter;
  uint32_t m_flags;
  uint32_t m_gridColor;
  uint32_t m_perimeterColor;
  int m_modified;
};
