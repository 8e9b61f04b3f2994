// The design plane and its file.
#include "surfaces/CGeoPlane.h"

#include <cmath>
#include <new>
#include <string>
#include <vector>

#include "foundation/GeoConstants.h"
#include "foundation/SetError.h"
#include "foundation/SystemQueries.h"
#include "geometry/CGeo7PTrans.h"
#include "geometry/CGeoPoint.h"
#include "geometry/GeoFunctions.h"
#include "platform/File.h"
#include "platform/Format.h"
#include "platform/TextCodec.h"

namespace {

constexpr uint32_t kWhite = 0x00FFFFFF;
constexpr double kDefaultGridInterval = 30.48; // 100 feet

// Section types of the plane file.
constexpr uint16_t kFlatSection = 2;
constexpr uint16_t kSlopingSection = 3;
constexpr uint16_t kGeneralSection = 4;
constexpr uint16_t kPerimeterSection = 5;
// Record sizes.
constexpr uint32_t kGeneralSize = 36;
constexpr uint32_t kFlatSize = 24;
constexpr uint32_t kSlopingSize = 48;
constexpr uint32_t kVertexSize = 24;
constexpr uint32_t kVerticesPerChunk = 100;
// A chunk is 12 bytes plus 100 vertices of 24 bytes, 12 + 2400 = 2412. The assertion below stops
// the build if a changed constant would alter the chunk size on disk.
constexpr uint32_t kChunkSize = 12 + kVerticesPerChunk * kVertexSize;
static_assert(kChunkSize == 2412);
// The sizes follow the fields one by one without alignment padding: the general record is three
// doubles, a 32-bit flag word and one more double, 24 + 4 + 8 = 36. A field added in Write or Read
// has to be counted here too.
static_assert(kGeneralSize == 3 * 8 + 4 + 8 && kFlatSize == 3 * 8 && kSlopingSize == 6 * 8);

constexpr uint32_t kWriteMajor = 1;
constexpr uint32_t kWriteMinor = 4;

const blockfile::HeaderLayout kLayout = blockfile::TinFamilyHeader("Varnel FLX", 1, 4);
// Read and Write both use this one description for the perimeter chain, so a change to it alters
// what is written and what can be read back together.
const blockfile::SectionSpec kPerimeterSpec{.type = kPerimeterSection,
                                            .itemSize = kVertexSize,
                                            .perBlock = kVerticesPerChunk,
                                            .entrySize = kChunkSize,
                                            .padded = true};

bool Known(const geo_nee &p) {
  return !geo_is_null(p.northing) && !geo_is_null(p.easting) && !geo_is_null(p.elevation);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The file's header

const blockfile::HeaderLayout &geoplane_HeaderLayout() { return kLayout; }

double geoplane_FileVersion(const flxdef_FileHeader &header) { return blockfile::Version(header.major, header.minor); }

int geoplane_ReadHeader(blockfile::Reader &file, flxdef_FileHeader &header) {
  if (!file.IsOpen()) return 0;
  return file.ReadHeader(kLayout, header) ? 1 : 0;
}

// Returns 1 on success, and 0 with both buffers untouched when the file cannot be opened or its
// header read. Either buffer may be null if that text is not wanted. A buffer that is passed must
// hold 33 units for the name or 65 for the description, which is the 32 or 64 units that Write
// stores plus the terminator.
int geoplane_GetInternalName(const WCHAR *path, WCHAR *name, WCHAR *description) {
  blockfile::Reader in;
  flxdef_FileHeader header;
  if (!in.Open(path) || !geoplane_ReadHeader(in, header)) return 0;
  if (name) platform::WideCopyTruncate(name, 33, header.name);
  if (description) platform::WideCopyTruncate(description, 65, header.description);
  return 1;
}

// ---------------------------------------------------------------------------------------------
// Construction

CGeoPlane::CGeoPlane()
    : m_A(geo_null), m_B(geo_null), m_C(geo_null), m_D(geo_null), m_maxFall(geo_null), m_maxFallDirection(geo_null) {
  // Reset leaves the four coefficients and the maximum fall alone, so the initialiser list has to
  // set those to null. The remaining plain members get their first values here.
  Reset();
}

CGeoPlane::CGeoPlane(CGeoPoint &point) : CGeoPlane() { SetFlatPlane(point.Grid()); }

// A copy takes over the modified mark of its source, whereas assignment marks the target as
// modified.
CGeoPlane::CGeoPlane(const CGeoPlane &other)
    : CGeoSurfaceImpl(other), m_A(other.m_A), m_B(other.m_B), m_C(other.m_C), m_D(other.m_D),
      m_method(other.m_method), m_point(other.m_point), m_orientation(other.m_orientation),
      m_mainfall(other.m_mainfall), m_crossfall(other.m_crossfall), m_maxFall(other.m_maxFall),
      m_maxFallDirection(other.m_maxFallDirection), m_gridInterval(other.m_gridInterval),
      m_gridIntervalCross(other.m_gridIntervalCross), m_cutFillRatio(other.m_cutFillRatio),
      m_extraImportVolume(other.m_extraImportVolume), m_perimeter(other.m_perimeter), m_flags(other.m_flags),
      m_gridColor(other.m_gridColor), m_perimeterColor(other.m_perimeterColor), m_modified(other.m_modified) {}

// The self-assignment test must come before Reset, which would otherwise wipe the values about to
// be copied. Name, description and file path go through their setters, so the target afterwards
// refers to the same file as the source.
CGeoPlane &CGeoPlane::operator=(const CGeoPlane &other) {
  if (this == &other) return *this;
  Reset();
  m_method = other.m_method;
  m_A = other.m_A;
  m_B = other.m_B;
  m_C = other.m_C;
  m_D = other.m_D;
  m_point = other.m_point;
  m_orientation = other.m_orientation;
  m_mainfall = other.m_mainfall;
  m_crossfall = other.m_crossfall;
  m_gridInterval = other.m_gridInterval;
  m_gridIntervalCross = other.m_gridIntervalCross;
  m_cutFillRatio = other.m_cutFillRatio;
  m_extraImportVolume = other.m_extraImportVolume;
  m_maxFall = other.m_maxFall;
  m_maxFallDirection = other.m_maxFallDirection;
  SetName(other.Name());
  SetDescription(other.Description());
  SetFilePath(other.FilePath());
  m_perimeter = other.m_perimeter;
  m_flags = other.m_flags;
  m_gridColor = other.m_gridColor;
  m_perimeterColor = other.m_perimeterColor;
  m_modified = 1;
  return *this;
}

CGeoPlane::~CGeoPlane() { CGeoPlane::Reset(); }

// Puts the defining values, factors, flags and colours back to their defaults. The coefficients,
// the maximum fall and the perimeter stay as they are; Clear empties those, so a full wipe needs
// both calls, as at the start of Read.
void CGeoPlane::Reset() {
  m_point = {geo_null, geo_null, geo_null};
  m_orientation = geo_null;
  m_mainfall = geo_null;
  m_crossfall = geo_null;
  m_gridInterval = geo_null;
  m_gridIntervalCross = geo_null;
  m_cutFillRatio = 1.0;
  m_extraImportVolume = 0.0;
  m_method = geoplane_NoPlane;
  m_modified = 0;
  // Bits 1 and 2 together: the plane starts both active and valid, in the terms of SetActive and
  // SetValid.
  m_flags = 3;
  m_gridColor = kWhite;
  m_perimeterColor = kWhite;
}

void CGeoPlane::Clear() {
  m_A = m_B = m_C = m_D = geo_null;
  m_maxFall = m_maxFallDirection = geo_null;
  m_perimeter.Reset();
}

// A flat plane needs just its elevation, since it is the same height everywhere. A sloping one
// needs a complete point, the orientation and both falls. With no method set the answer is 0.
int CGeoPlane::IsAUsefulSurface() const {
  switch (m_method) {
  case geoplane_Flat: return geo_is_null(m_point.elevation) ? 0 : 1;
  case geoplane_Sloping:
    return Known(m_point) && !geo_is_null(m_orientation) && !geo_is_null(m_mainfall) && !geo_is_null(m_crossfall)
               ? 1
               : 0;
  default: return 0;
  }
}

void CGeoPlane::SetActive(int active) {
  if (active)
    m_flags |= 1u;
  else
    m_flags &= ~1u;
}

void CGeoPlane::SetValid(int valid) {
  if (valid)
    m_flags |= 2u;
  else
    m_flags &= ~2u;
}

// ---------------------------------------------------------------------------------------------
// Geometry

double CGeoPlane::ElevationAt(double northing, double easting) const {
  // Solves A*E + B*N + C*Z + D = 0 for Z. A null coefficient means no plane has been computed, and
  // C = 0 means a vertical plane without a single height, so both give null instead of a
  // meaningless number or a division by zero.
  if (geo_is_null(m_A) || geo_is_null(m_B) || geo_is_null(m_C) || geo_is_null(m_D) || m_C == 0.0) return geo_null;
  return -(m_A * easting + m_B * northing + m_D) / m_C;
}

// With A = B = 0, C = -1 and D = elevation, ElevationAt returns the elevation at any position: for
// 12 it computes -(12) / -1 = 12. A null elevation ends up in D and makes ElevationAt return null.
void CGeoPlane::SetFlatPlane(const geo_nee &point) {
  m_point = point;
  m_method = geoplane_Flat;
  m_A = 0.0;
  m_B = 0.0;
  m_C = -1.0;
  m_D = point.elevation;
  m_orientation = m_mainfall = m_crossfall = 0.0;
  m_maxFall = m_maxFallDirection = 0.0;
  m_modified = 1;
}

// The inputs are stored before they are checked, so a plane with a null among them keeps what it
// was given and IsAUsefulSurface reports 0 for it.
void CGeoPlane::SetSlopingPlane(const geo_nee &point, double orientation, double mainfall, double crossfall) {
  m_point = point;
  m_orientation = orientation;
  m_mainfall = mainfall;
  m_crossfall = crossfall;
  m_method = geoplane_Sloping;
  m_modified = 1;
  if (!Known(point) || geo_is_null(orientation) || geo_is_null(mainfall) || geo_is_null(crossfall)) return;

  // Two more points of the plane, 100 m along the orientation and 100 m across it.
  geo_nee p1, p2;
  geo_grid_follow(point, orientation, 100.0, mainfall, p1);
  geo_grid_follow(point, geo_normalised_bearing(orientation + geo_half_pi), 100.0, crossfall, p2);
  // The normal is u x w with u = P - P1 and w = P1 - P2, in the order (E, N, Z).
  const double uE = point.easting - p1.easting, uN = point.northing - p1.northing, uZ = point.elevation - p1.elevation;
  const double wE = p1.easting - p2.easting, wN = p1.northing - p2.northing, wZ = p1.elevation - p2.elevation;
  // For P at zero, P1 100 north and 1 up, and P2 100 east and level, u = (0, -100, -1) and w =
  // (-100, 100, 1). That gives A = 0, B = 100, C = -10000 and D = 0, so Z = N / 100, which is 1 at
  // P1 as it should be.
  m_A = uN * wZ - uZ * wN;
  m_B = uZ * wE - uE * wZ;
  m_C = uE * wN - uN * wE;
  m_D = -(m_A * point.easting + m_B * point.northing + m_C * point.elevation);

  // A level plane has no steepest direction. Without this exit the probe below would still pick a
  // bearing, and an arbitrary one would be stored.
  if (m_A == 0.0 && m_B == 0.0) {
    m_maxFall = 0.0;
    m_maxFallDirection = 0.0;
    return;
  }
  // The steepest direction lies along (A, B) in (E, N): alpha = atan(-A / B) and t = pi - alpha
  // are its two senses (due east or west when B is 0). Probe 1000 m along t.
  const double alpha = m_B == 0.0 ? geo_half_pi : std::atan(-m_A / m_B);
  const double t = geo_normalised_bearing(geo_pi - alpha);
  geo_nee q;
  // The slope of 0 is irrelevant here because the call just supplies the position; the elevation
  // is then taken from the plane. With A = 0, B = 100 and C = -10000, alpha is 0 and t is pi, due
  // south. The probe lies 10 lower, so v = -10 and t is kept as the downhill direction.
  geo_grid_follow(point, t, 1000.0, 0.0, q);
  q.elevation = ElevationAt(q.northing, q.easting);
  const double v = q.elevation - point.elevation;
  const double angle = geo_gradient(point, q);
  if (v < 0.0) {
    m_maxFallDirection = t;
    m_maxFall = angle;
  } else {
    // The probe went uphill or stayed level, so the fall runs the opposite way. The bearing -alpha
    // is t turned by pi, and the same line seen from the other end has the opposite gradient,
    // hence the changed sign.
    m_maxFallDirection = geo_normalised_bearing(-alpha);
    m_maxFall = -angle;
  }
}

void CGeoPlane::SetGridOrientation(double orientation) {
  // Describes the same plane along a different grid direction: the coefficients stay, and the two
  // falls are measured again from them. For a plane rising 1 in 100 to the north, turning the
  // orientation from 0 to pi/2 makes the main fall 0 (east is level) and the cross fall a drop of
  // 1 over 100 (across is now south). Members change after both elevations are known, so an early
  // return leaves the plane intact.
  if (m_method != geoplane_Sloping || !IsAUsefulSurface() || geo_is_null(orientation)) return;
  geo_nee along, across;
  geo_grid_follow(m_point, orientation, 100.0, 0.0, along);
  geo_grid_follow(m_point, geo_normalised_bearing(orientation + geo_half_pi), 100.0, 0.0, across);
  along.elevation = ElevationAt(along.northing, along.easting);
  across.elevation = ElevationAt(across.northing, across.easting);
  if (geo_is_null(along.elevation) || geo_is_null(across.elevation)) return;
  m_orientation = orientation;
  m_mainfall = geo_gradient(m_point, along);
  m_crossfall = geo_gradient(m_point, across);
  m_modified = 1;
}

void CGeoPlane::SetGridInterval(double along, double across) {
  m_gridInterval = along;
  // A null cross interval asks for a square grid.
  m_gridIntervalCross = geo_is_null(across) ? along : across;
}

void CGeoPlane::SetPerimeter(const CGeoPolyLine &perimeter) { m_perimeter = perimeter; }

double CGeoPlane::SlopeAt(double azimuth) const {
  if (!IsAUsefulSurface()) return geo_null;
  if (m_method == geoplane_Flat) return 0.0;
  // Steps one unit along the azimuth, counted from north towards east. Over a distance of 1 the
  // height difference is itself the tangent of the slope: a rise of 0.01 gives atan(0.01).
  double z = ElevationAt(m_point.northing + std::cos(azimuth), m_point.easting + std::sin(azimuth));
  if (geo_is_null(z)) return geo_null;
  return std::atan(z - m_point.elevation);
}

void CGeoPlane::GetPlaneParameters(double &A, double &B, double &C, double &D) const {
  A = m_A;
  B = m_B;
  C = m_C;
  D = m_D;
}

void CGeoPlane::GridTransform(CGeo7PTrans &transformation) {
  if (m_method == geoplane_Flat && !Known(m_point)) {
    m_modified = 1;
    return;
  }
  if (m_method != geoplane_NoPlane) {
    CGeoPoint p(m_point);
    p.GridTransform(transformation);
    const double orientation =
        geo_is_null(m_orientation) ? geo_null : geo_normalised_bearing(transformation.RotZ() + m_orientation);
    // Moving the point and turning the orientation is enough, because the coefficients and the
    // maximum fall are recomputed from them. A flat plane takes this path too: its orientation and
    // falls are 0, so it stays level but comes out with the method geoplane_Sloping.
    SetSlopingPlane(p.Grid(), orientation, m_mainfall, m_crossfall);
  }
  m_perimeter.GridTransform(transformation);
  m_modified = 1;
}

void CGeoPlane::WritePlaneParameters(int append) const {
  const CString path = _tempFilePath() + u"planes.txt";
  platform::File file;
  if (!file.Open(path, platform::FileAccess::Write,
                 append ? platform::FileDisposition::OpenAlways : platform::FileDisposition::CreateAlways,
                 platform::FileOpenNoFollow))
    return;
  // Opening for append keeps the existing content, and writing would start over it without this
  // seek. Each call adds four lines, A to D.
  if (append) file.Seek(0, platform::SeekOrigin::End);
  std::string text;
  for (double v : {m_A, m_B, m_C, m_D}) text += platform::FormatNarrow("%10.6lf\n", v);
  file.Write(text.data(), text.size());
}

// ---------------------------------------------------------------------------------------------
// The file

int CGeoPlane::Read(const WCHAR *path, geoplane_Error *error) {
  Reset();
  // The file's content replaces the plane's: nothing of the previous plane survives.
  Clear();
  blockfile::Reader in;
  flxdef_FileHeader header;
  if (!in.Open(path)) {
    SetError(error, geoplane_BadFile);
    return 0;
  }
  if (!geoplane_ReadHeader(in, header)) {
    SetError(error, geoplane_BadFile);
    return 0;
  }
  SetFilePath(CString(path));
  SetName(CString(std::u16string_view(platform::TruncateUnits(header.name, 32))));
  SetDescription(CString(std::u16string_view(platform::TruncateUnits(header.description, 64))));

  int result = 1;
  // A failure does not end the loop over the directory: later sections are still read, and a later
  // failure replaces the error code reported. The result stays 0 once set.
  auto fail = [&](geoplane_Error e) {
    SetError(error, e);
    result = 0;
  };
  std::vector<uint8_t> record;
  for (size_t i = 0; i < header.directory.Count(); ++i) {
    const blockfile::DirectoryEntry &entry = header.directory[i];
    switch (entry.type) {
    case kFlatSection: {
      if (!in.ReadRecord(entry, kFlatSize, record)) {
        fail(geoplane_BadFile);
        break;
      }
      platform::ByteReader r(record);
      geo_nee p;
      p.northing = r.F64();
      p.easting = r.F64();
      p.elevation = r.F64();
      SetFlatPlane(p);
      break;
    }
    case kSlopingSection: {
      if (!in.ReadRecord(entry, kSlopingSize, record)) {
        fail(geoplane_BadFile);
        break;
      }
      platform::ByteReader r(record);
      geo_nee p;
      p.northing = r.F64();
      p.easting = r.F64();
      p.elevation = r.F64();
      double orientation = r.F64();
      double mainfall = r.F64();
      double crossfall = r.F64();
      SetSlopingPlane(p, orientation, mainfall, crossfall);
      break;
    }
    case kGeneralSection: {
      if (!in.ReadRecord(entry, kGeneralSize, record)) {
        fail(geoplane_BadFile);
        break;
      }
      platform::ByteReader r(record);
      m_gridInterval = r.F64();
      double ratio = r.F64();
      double extra = r.F64();
      uint32_t flags = r.U32();
      double cross = r.F64();
      // Fields added by later versions: the ratio and volume from 1.01, the flags from 1.02,
      // the cross interval from 1.03.
      if (header.major > 1 || header.minor > 0) {
        // In a 1.00 file these two keep the values from Reset, a ratio of 1 and a volume of 0.
        m_cutFillRatio = ratio;
        m_extraImportVolume = extra;
      }
      if (header.major > 1 || header.minor > 1) m_flags = flags;
      if (header.major > 1 || header.minor > 2) m_gridIntervalCross = cross;
      // Files before 1.03 leave the cross interval null from Reset, so it follows the main one: an
      // interval of 10 in a 1.02 file gives a 10 by 10 grid.
      if (geo_is_null(m_gridIntervalCross)) m_gridIntervalCross = m_gridInterval;
      break;
    }
    case kPerimeterSection: {
      std::vector<geo_nee> vertices;
      // The number of vertices comes from the file, so the vector may outgrow memory; the
      // exception is turned into an error code here and does not reach the caller.
      try {
        blockfile::ChainReader chain(in, blockfile::kSurfaceChunk, kPerimeterSpec, entry);
        while (chain.Next()) {
          platform::ByteReader items = chain.Items();
          for (uint32_t k = 0; k < chain.Count(); ++k) {
            geo_nee v;
            v.northing = items.F64();
            v.easting = items.F64();
            v.elevation = items.F64();
            if (!items.Ok()) break;
            vertices.push_back(v);
          }
        }
        if (chain.Failed()) fail(geoplane_BadFile);
      } catch (const std::bad_alloc &) {
        fail(geoplane_OutOfMemory);
      }
      m_perimeter.Set(vertices.data(), static_cast<int>(vertices.size()), 1);
      break;
    }
    default: break; // a section this version does not know
    }
  }
  // Reached with a null when the file has no general section or stores a null interval. A cross
  // interval that was read is kept.
  if (geo_is_null(m_gridInterval)) m_gridInterval = kDefaultGridInterval;
  if (geo_is_null(m_gridIntervalCross)) m_gridIntervalCross = kDefaultGridInterval;
  // SetFlatPlane and SetSlopingPlane have marked the plane as modified while loading, so the mark
  // has to be cleared after the loop.
  m_modified = 0;
  if (!result) Reset();
  return result;
}

// Results of the single writes are not checked here; success is decided by Commit. The file path
// and the modified mark change after it succeeds, so a failed save leaves the plane still marked
// as unsaved.
int CGeoPlane::Write(const WCHAR *path, geoplane_Error *error) {
  blockfile::Writer out(kLayout);
  if (!out.Create(path)) {
    SetError(error, geoplane_CannotCreate);
    return 0;
  }
  blockfile::Header &header = out.GetHeader();
  header.major = kWriteMajor;
  header.minor = kWriteMinor;
  header.name = std::u16string(platform::TruncateUnits(Name().view(), 32));
  header.description = std::u16string(platform::TruncateUnits(Description().view(), 64));
  out.WriteHeader();

  platform::ByteWriter general(kGeneralSize);
  // The order must match the general section in Read, which takes the fields by position. This
  // record is written even when no plane is set.
  general.F64(m_gridInterval);
  general.F64(m_cutFillRatio);
  general.F64(m_extraImportVolume);
  general.U32(m_flags);
  general.F64(geo_is_null(m_gridIntervalCross) ? m_gridInterval : m_gridIntervalCross);
  out.WriteRecord(kGeneralSection, general);

  if (m_method == geoplane_Flat || m_method == geoplane_Sloping) {
    // Sized for the larger record. A flat plane puts in just the three coordinates, 24 bytes,
    // which is kFlatSize.
    platform::ByteWriter plane(kSlopingSize);
    plane.F64(m_point.northing);
    plane.F64(m_point.easting);
    plane.F64(m_point.elevation);
    if (m_method == geoplane_Sloping) {
      plane.F64(m_orientation);
      plane.F64(m_mainfall);
      plane.F64(m_crossfall);
    }
    out.WriteRecord(m_method == geoplane_Flat ? kFlatSection : kSlopingSection, plane);
  }

  const int n = m_perimeter.GetSize();
  // An empty perimeter gets no section, and Read then leaves it empty because Clear has already
  // reset it. With 250 vertices the chain holds blocks of 100, 100 and 50.
  if (n > 0) {
    blockfile::ChainWriter chunks(out, blockfile::kSurfaceChunk, kPerimeterSpec);
    for (int i = 0; i < n && !out.Failed(); ++i) {
      geo_nee v;
      m_perimeter.GetAt(i).GetGrid(v);
      platform::ByteWriter item(kVertexSize);
      item.F64(v.northing);
      item.F64(v.easting);
      item.F64(v.elevation);
      chunks.Add(item);
    }
    chunks.Finish();
  }

  if (!out.Commit()) {
    SetError(error, geoplane_CannotCreate);
    return 0;
  }
  SetFilePath(CString(path));
  m_modified = 0;
  return 1;
}
