// Drill patterns: the plan of blast holes that a drill rig works through. A pattern holds the
// layout parameters (origin, orientation, burden, spacing, default hole direction, angle,
// depth, extension and diameter, row and column labels) and the holes themselves, each a
// straight line from its collar (top) to its toe (bottom). The holes' tops and bottoms are
// indexed in two point quadtrees so that the rig finds the hole nearest to its bit.
//
// The drill-pattern file (.dhx) is a block-container file with a header of its own:
//   0    char[16]    magic "Varnel DHX"
//   16   u32, u32    major 1, minor 2
//   24   u32         flags word
//   28   u16         name size 33, then the name UTF-16[33] at 30
//   96   u16         description size 65, then the description UTF-16[65] at 98
//   228  u16         directory count 20, then 20 entries of 10 bytes at 230
//   430  u16         hole record size 122
//   432  u32         number of holes
//   436  f64 x 3     origin northing, easting, elevation
//   460  u16 x 4     row count, column count, row and column origin offsets (low 16 bits)
//   468  f64 x 7     burden, spacing, orientation, hole direction, hole angle, hole depth,
//                    hole extension
//   524  u16 x 2     alignment reference, elevation reference
//   528  UTF-16[33]  row start label; 594 column start label
//   660  f64         hole diameter
//   668  f64         hole RL (from version 1.02; a 1.01 header ends at 668)
// Section 1 holds the holes in blocks of at most 256 records after 12-byte chunk headers
// {next, previous, count}. A hole record (122 bytes) is the project file's:
//   0 UTF-16[33] name; 66/74/82 f64 start N/E/Z; 90/98/106 f64 end N/E/Z; 114 f32 diameter
//   (geo_float_none for an unset one); 118 u32 0.
//
// A pattern is used by one thread at a time; it takes no lock.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/BlockFile.h"
#include "geometry/CGeoLine.h"
#include "geometry/CGeoPoint.h"
#include "geometry/CGeoQuadTree.h"
#include "platform/CString.h"

class CGeo7PTrans;

inline constexpr uint32_t dhxdef_HeaderSize = 676;
inline constexpr uint32_t dhxdef_HeaderSizeV101 = 668;
inline constexpr uint16_t dhxdef_HoleRecordSize = 122;
inline constexpr uint32_t dhxdef_HolesPerBlock = 256;
inline constexpr uint16_t dhxdef_HoleSection = 1;

// The header layout of the drill-pattern file.
constexpr blockfile::HeaderLayout DhxHeaderLayout(const char *magic) {
  blockfile::HeaderLayout l;
  l.magic = magic;
  l.size = dhxdef_HeaderSize;
  l.countedTextUnits = blockfile::kDescriptionUnits; // the description, at 96/98
  l.directoryOffset = 228;
  l.directoryCapacity = 20;
  return l;
}
static_assert(DhxHeaderLayout("Varnel DHX").Fits());
static_assert(66 + 3 * 8 + 3 * 8 + 4 + 4 == dhxdef_HoleRecordSize);
static_assert(430 + 2 + 4 + 3 * 8 + 4 * 2 + 7 * 8 + 2 * 2 + 2 * 66 + 8 == dhxdef_HeaderSizeV101);

// The header of a drill-pattern file: the container's fields, and the pattern's parameters.
struct dhxdef_FileHeader {
  blockfile::Header header;
  uint16_t recordSize = 0;
  uint32_t holeCount = 0;
  geo_nee origin{};
  uint16_t rowCount = 0, colCount = 0, rowOriginOffset = 0, colOriginOffset = 0;
  double burden = 0, spacing = 0, orientation = 0, holeDirection = 0, holeAngle = 0, holeDepth = 0,
         holeExtension = 0;
  uint16_t alignmentReference = 0, elevationReference = 0;
  std::u16string rowStartLabel, colStartLabel;
  double holeDiameter = 0;
  double holeRL = geo_null; // unset below version 1.02
};

// Reads and checks the header of a drill-pattern file from the open file. False for a file
// that is not open, another magic, a name size other than 33, a description size other than
// 65, more than 20 directory entries, or a header that ends early.
bool dpattern_ReadHeader(blockfile::Reader &file, const char *magic, dhxdef_FileHeader *header);
// True when the file is a drill-pattern file; name (33 units) and description (65 units) then
// hold the header's, each terminated.
bool dpattern_GetInternalName(const WCHAR *path, WCHAR *name, WCHAR *description);

class CDrillHole {
public:
  CDrillHole();
  CDrillHole(const CString &name, CGeoPoint &start, CGeoPoint &end, double diameter);
  CDrillHole(const CDrillHole &) = default;
  CDrillHole &operator=(const CDrillHole &) = default;
  ~CDrillHole() = default;

  const CString &Name() const { return m_name; }
  CGeoPoint &StartPt() { return m_line.StartPt(); }
  CGeoPoint &EndPt() { return m_line.EndPt(); }
  double Diameter() const { return m_diameter; }
  // The slope length from collar to toe.
  double Depth();
  // The grid azimuth from collar to toe.
  double Direction();
  // 0 for a hole drilled straight down, pi/2 for a level one; geo_null when unknown.
  double DipAngle();

private:
  CString m_name;
  CGeoLine m_line;
  double m_diameter;
};

class CDrillPattern : public std::vector<CDrillHole> {
public:
  // Pattern type (bits 0-3) and the three type codes, kept in place (not shifted).
  static constexpr uint32_t kPatternTypeMask = 0x0000000F;
  static constexpr uint32_t kHoleDirectionTypeMask = 0x000F0000;
  static constexpr uint32_t kHoleDepthTypeMask = 0x01C00000;
  static constexpr uint32_t kHoleNumberingTypeMask = 0x3C000000;
  static constexpr uint32_t kDefaultFlags = 0x04440001;

  CDrillPattern();
  CDrillPattern(const CDrillPattern &other);
  virtual ~CDrillPattern();
  // Copies the holes, every parameter, name and description and the indexes; the file path
  // stays.
  CDrillPattern &operator=(const CDrillPattern &other);

  // Empties name, description and holes and sets every parameter to its default; the file
  // path stays.
  virtual void Reset();
  // Reads the file; false when it is not a drill-pattern file or its holes do not add up to
  // the header's number (the parameters taken from the header then stay, the holes do not
  // change). The file path is not changed.
  virtual bool Read(const WCHAR *path);
  // Writes through a temporary file that replaces the target only when everything was
  // written. The file path is not changed.
  virtual bool Write(const WCHAR *path);
  virtual const CString &FilePath() const { return m_filePath; }
  virtual void ResetFilePath() { m_filePath.Empty(); }
  virtual void SetFilePath(const CString &path) { m_filePath = path; }
  virtual const CString &Name() const { return m_name; }
  virtual void SetName(const CString &name) { m_name = name; }
  virtual void ResetName() { m_name.Empty(); }
  virtual const CString &Description() const { return m_description; }
  virtual void SetDescription(const CString &description) { m_description = description; }
  virtual void ResetDescription() { m_description.Empty(); }
  // Appends the hole and indexes its top and bottom.
  virtual void push_back(const CDrillHole &hole);

  // The index of the hole whose collar (toe) is nearest to the position (radius 0: exactly at
  // it), or 0xFFFFFFFF.
  uint32_t FindClosestTopOfHole(const geo_nee &position, double radius, geoquad_FilterCallback filter, void *user,
                                int flag);
  uint32_t FindClosestBottomOfHole(const geo_nee &position, double radius, geoquad_FilterCallback filter, void *user,
                                   int flag);
  double TotalHoleLength();
  double TotalVolume() const { return 0.0; }
  // Has no effect: neither the origin nor the holes move.
  void GridTransform(CGeo7PTrans &) {}

  CGeoPoint &Origin() { return m_origin; }
  double &Orientation() { return m_orientation; }
  int &RowCount() { return m_rowCount; }
  int &ColCount() { return m_colCount; }
  int &RowOriginOffset() { return m_rowOriginOffset; }
  int &ColOriginOffset() { return m_colOriginOffset; }
  double &HoleBurden() { return m_burden; }
  double &HoleSpacing() { return m_spacing; }
  double &HoleDirection() { return m_holeDirection; }
  double &HoleAngle() { return m_holeAngle; }
  double &HoleDepth() { return m_holeDepth; }
  double &HoleRL() { return m_holeRL; }
  double &HoleExtension() { return m_holeExtension; }
  double &HoleDiameter() { return m_holeDiameter; }
  unsigned short &AlignmentReference() { return m_alignmentReference; }
  unsigned short &ElevationReference() { return m_elevationReference; }
  CString &RowStartLabel() { return m_rowStartLabel; }
  CString &ColStartLabel() { return m_colStartLabel; }
  uint32_t Flags() const { return m_flags; }
  void SetFlags(uint32_t flags) { m_flags = flags; }
  uint32_t PatternType() const { return m_flags & kPatternTypeMask; }
  void SetPatternType(uint32_t type) { SetField(kPatternTypeMask, type); }
  bool IsRectangularGrid() const { return (m_flags & 0x1) != 0; }
  bool IsLinear() const { return (m_flags & 0x2) != 0; }
  bool IsStaggered() const { return (m_flags & 0x4) != 0; }
  uint32_t HoleDirectionType() const { return m_flags & kHoleDirectionTypeMask; }
  void SetHoleDirectionType(uint32_t type) { SetField(kHoleDirectionTypeMask, type); }
  uint32_t HoleDepthType() const { return m_flags & kHoleDepthTypeMask; }
  void SetHoleDepthType(uint32_t type) { SetField(kHoleDepthTypeMask, type); }
  uint32_t HoleNumberingType() const { return m_flags & kHoleNumberingTypeMask; }
  void SetHoleNumberingType(uint32_t type) { SetField(kHoleNumberingTypeMask, type); }

private:
  void SetField(uint32_t mask, uint32_t value) { m_flags = (m_flags & ~mask) | value; }
  void NewIndexes();
  static int TopOfHole(uint32_t index, geo_nee &out, void *pattern);
  static int BottomOfHole(uint32_t index, geo_nee &out, void *pattern);

  CString m_filePath;
  CString m_description;
  CString m_name;
  std::unique_ptr<CGeoQuadTree> m_top;
  std::unique_ptr<CGeoQuadTree> m_bottom;
  uint32_t m_flags = kDefaultFlags;
  CGeoPoint m_origin;
  double m_burden = geo_null;
  double m_spacing = geo_null;
  int m_rowCount = geo_unset_int;
  int m_colCount = geo_unset_int;
  int m_rowOriginOffset = 1;
  int m_colOriginOffset = 1;
  double m_orientation = geo_null;
  double m_holeDirection = geo_null;
  double m_holeAngle = geo_null;
  double m_holeDepth = geo_null;
  double m_holeRL = geo_null;
  double m_holeExtension = geo_null;
  unsigned short m_alignmentReference = 0xFFFF;
  unsigned short m_elevationReference = 0xFFFF;
  CString m_rowStartLabel;
  CString m_colStartLabel;
  double m_holeDiameter = geo_null;
};
