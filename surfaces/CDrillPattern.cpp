/*
 * Keeps a list of drill holes in step with two point quadtrees, one over the tops and one over the
 * bottoms, and moves the pattern to and from its file. The trees get coordinates by calling back
 * with a hole's number, so a hole's place in the vector must match its number in both trees. Write
 * puts out the parameters and then the holes in chained blocks. Read takes the fields back in the
 * same order and stages the records until their number matches the header, and then rebuilds holes
 * and trees.
 */
#include "surfaces/CDrillPattern.h"

#include <cfloat>
#include <cmath>

#include "foundation/CMemoryMap.h"
#include "foundation/GeoConstants.h"
#include "geometry/GeoFunctions.h"
#include "platform/TextCodec.h"

namespace {

const char *const kDhxMagic = "Varnel DHX";
constexpr uint32_t kQuadTreeCapacity = 64;
constexpr size_t kParametersOffset = 430;
// The fields add up as 2 + 4 + 24 + 8 + 56 + 4 + 132 + 8 = 238 bytes, from the record size to the
// hole diameter.
constexpr size_t kParametersSize = 238; // 430 .. 668
constexpr size_t kHoleRLOffset = 668;

// Diameters are single precision in the file: an unset one is stored as "none".
float DiameterToFile(double d) {
  if (geo_is_null(d) || std::isnan(d)) return geo_float_none;
  // A double outside the float range is clamped first, because converting it directly is undefined
  // in C++. An infinite value ends at the same limits.
  if (d > FLT_MAX) return FLT_MAX;
  if (d < -FLT_MAX) return -FLT_MAX;
  return static_cast<float>(d);
}
// The comparison is made in single precision, before widening, so that the stored marker matches
// exactly.
double DiameterFromFile(float f) { return f == geo_float_none ? geo_null : double(f); }

} // namespace

// ---------------------------------------------------------------------------------------------
// Header

bool dpattern_ReadHeader(blockfile::Reader &file, const char *magic, dhxdef_FileHeader *header) {
  if (!file.IsOpen() || !magic || !header) return false;
  const blockfile::HeaderLayout layout = DhxHeaderLayout(magic);
  if (!layout.Fits()) return false;
  // The fields are gathered in a local header and moved out at the end, so a failed read leaves
  // the caller's header as it was.
  dhxdef_FileHeader h;
  if (!file.ReadHeader(layout, h.header)) return false;
  // The reads below run through the bytes in sequence, so their order and widths must stay the
  // same as in CDrillPattern::Write. A field added or moved on one side alone shifts all that
  // follow it.
  platform::ByteReader r = h.header.Fields(kParametersOffset, kParametersSize);
  h.recordSize = r.U16();
  h.holeCount = r.U32();
  h.origin.northing = r.F64();
  h.origin.easting = r.F64();
  h.origin.elevation = r.F64();
  h.rowCount = r.U16();
  h.colCount = r.U16();
  h.rowOriginOffset = r.U16();
  h.colOriginOffset = r.U16();
  h.burden = r.F64();
  h.spacing = r.F64();
  h.orientation = r.F64();
  h.holeDirection = r.F64();
  h.holeAngle = r.F64();
  h.holeDepth = r.F64();
  h.holeExtension = r.F64();
  h.alignmentReference = r.U16();
  h.elevationReference = r.U16();
  h.rowStartLabel = r.WideField(33);
  h.colStartLabel = r.WideField(33);
  h.holeDiameter = r.F64();
  if (!r.Ok()) return false;
  // The labels hold at most 32 characters whatever the file says.
  for (std::u16string *label : {&h.rowStartLabel, &h.colStartLabel})
    if (label->size() > 32) label->resize(32);
  h.holeRL = geo_null;
  // A 1.01 header ends where this field would begin, so for such a file the eight bytes there are
  // not a hole RL and the value stays null. Version 1.02 passes the test by its minor number.
  if (h.header.major > 1 || h.header.minor > 1) {
    platform::ByteReader rl = h.header.Fields(kHoleRLOffset, 8);
    h.holeRL = rl.F64();
    if (!rl.Ok()) return false;
  }
  *header = std::move(h);
  return true;
}

// Either output may be null when the caller does not want it. Neither buffer is written unless the
// header was read successfully.
bool dpattern_GetInternalName(const WCHAR *path, WCHAR *name, WCHAR *description) {
  blockfile::Reader in;
  dhxdef_FileHeader h;
  if (!path || !in.Open(path) || !dpattern_ReadHeader(in, kDhxMagic, &h)) return false;
  if (name) platform::WideCopyTruncate(name, 33, h.header.name);
  if (description) platform::WideCopyTruncate(description, 65, h.header.countedText);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Holes

CDrillHole::CDrillHole() : m_diameter(geo_null) {}

CDrillHole::CDrillHole(const CString &name, CGeoPoint &start, CGeoPoint &end, double diameter)
    : m_name(name), m_line(start, end), m_diameter(diameter) {}

double CDrillHole::Depth() { return m_line.GridSlopeDistance(); }

double CDrillHole::Direction() { return m_line.GridAzimuth(); }

// The grade is an angle from the horizontal, negative downwards, and adding a quarter turn
// measures it from straight down instead. A grade of -pi/2 gives 0, a level hole gives pi/2, and
// one rising at pi/4 gives 3 pi/4.
double CDrillHole::DipAngle() {
  double grade = m_line.GeoidGrade();
  return geo_is_null(grade) ? geo_null : geo_normalised_bearing(grade + geo_half_pi);
}

// ---------------------------------------------------------------------------------------------
// Pattern

CDrillPattern::CDrillPattern() { CDrillPattern::Reset(); }

// The base starts empty and Reset runs first because operator= assigns through m_top and m_bottom,
// which must already point to trees. Those trees must also be tied to this pattern, not to the one
// copied from.
CDrillPattern::CDrillPattern(const CDrillPattern &other) : std::vector<CDrillHole>() {
  CDrillPattern::Reset();
  operator=(other);
}

CDrillPattern::~CDrillPattern() = default;

// Callback through which the top index asks for a hole's position; `pattern` is the address given
// in NewIndexes. A number past the end returns 0 and leaves `out` untouched.
int CDrillPattern::TopOfHole(uint32_t index, geo_nee &out, void *pattern) {
  CDrillPattern *p = static_cast<CDrillPattern *>(pattern);
  if (!p || index >= p->size()) return 0;
  out = (*p)[index].StartPt().Grid();
  return 1;
}

int CDrillPattern::BottomOfHole(uint32_t index, geo_nee &out, void *pattern) {
  CDrillPattern *p = static_cast<CDrillPattern *>(pattern);
  if (!p || index >= p->size()) return 0;
  out = (*p)[index].EndPt().Grid();
  return 1;
}

// Both trees keep this object's address for their callbacks, so they belong to this pattern alone
// and must not be handed to another one. The new trees are empty: whoever calls this must also
// clear the holes or add them again.
void CDrillPattern::NewIndexes() {
  m_top = std::make_unique<CGeoQuadTree>(kQuadTreeCapacity, TopOfHole, this, nullptr);
  m_bottom = std::make_unique<CGeoQuadTree>(kQuadTreeCapacity, BottomOfHole, this, nullptr);
}

CDrillPattern &CDrillPattern::operator=(const CDrillPattern &other) {
  if (&other == this) return *this;
  // The holes are copied before the trees, so the numbers in the copied trees refer to holes that
  // are already here.
  std::vector<CDrillHole>::operator=(other);
  m_name = other.m_name;
  m_description = other.m_description;
  m_origin = other.m_origin;
  m_rowCount = other.m_rowCount;
  m_colCount = other.m_colCount;
  m_rowOriginOffset = other.m_rowOriginOffset;
  m_colOriginOffset = other.m_colOriginOffset;
  m_alignmentReference = other.m_alignmentReference;
  m_elevationReference = other.m_elevationReference;
  m_burden = other.m_burden;
  m_spacing = other.m_spacing;
  m_holeAngle = other.m_holeAngle;
  m_holeDirection = other.m_holeDirection;
  m_holeDepth = other.m_holeDepth;
  m_holeExtension = other.m_holeExtension;
  m_orientation = other.m_orientation;
  m_flags = other.m_flags;
  m_rowStartLabel = other.m_rowStartLabel;
  m_colStartLabel = other.m_colStartLabel;
  m_holeDiameter = other.m_holeDiameter;
  m_holeRL = other.m_holeRL;
  // The indexes keep their callbacks, which read this pattern's holes.
  *m_top = *other.m_top;
  *m_bottom = *other.m_bottom;
  return *this;
}

// The trees are replaced and the holes cleared together, since a number left in a tree would
// otherwise name a hole that is gone. The constructors rely on this to create the trees in the
// first place.
void CDrillPattern::Reset() {
  m_name.Empty();
  m_description.Empty();
  NewIndexes();
  m_flags = kDefaultFlags;
  m_origin = CGeoPoint();
  m_burden = m_spacing = geo_null;
  m_rowCount = m_colCount = geo_unset_int;
  m_rowOriginOffset = m_colOriginOffset = 1;
  m_orientation = m_holeDirection = m_holeAngle = m_holeDepth = m_holeRL = m_holeExtension = geo_null;
  m_alignmentReference = m_elevationReference = 0xFFFF;
  m_rowStartLabel.Empty();
  m_colStartLabel.Empty();
  m_holeDiameter = geo_null;
  clear();
}

// Holes must be added through this method: the vector's other ways of adding, such as emplace_back
// or insert, would leave both trees without the new hole.
void CDrillPattern::push_back(const CDrillHole &hole) {
  std::vector<CDrillHole>::push_back(hole);
  // The hole is already in the vector here, as the callbacks need in order to read its position.
  // The third hole, for example, goes into both trees as number 2.
  uint32_t last = static_cast<uint32_t>(size() - 1);
  m_top->AddPoints(last, 1);
  m_bottom->AddPoints(last, 1);
}

uint32_t CDrillPattern::FindClosestTopOfHole(const geo_nee &position, double radius, geoquad_FilterCallback filter,
                                             void *user, int flag) {
  return m_top->FindClosest(position, radius, filter, user, flag);
}

uint32_t CDrillPattern::FindClosestBottomOfHole(const geo_nee &position, double radius, geoquad_FilterCallback filter,
                                                void *user, int flag) {
  return m_bottom->FindClosest(position, radius, filter, user, flag);
}

// Adds lengths along the holes, not vertical depths: a toe 3 aside and 4 below its collar adds 5.
// An empty pattern gives 0.
double CDrillPattern::TotalHoleLength() {
  double total = 0.0;
  for (CDrillHole &h : *this) total += h.Depth();
  return total;
}

// ---------------------------------------------------------------------------------------------
// File

bool CDrillPattern::Write(const WCHAR *path) {
  // The header stores the number of holes in 32 bits, so a larger pattern is refused before a file
  // is created.
  if (!path || size() > 0xFFFFFFFFull) return false;
  blockfile::Writer out(DhxHeaderLayout(kDhxMagic));
  if (!out.Create(path)) return false;
  blockfile::Header &h = out.GetHeader();
  h.major = 1;
  h.minor = 2;
  h.formatWord = m_flags;
  h.name = m_name.str();
  h.countedText = m_description.str();

  // The room is 676 - 430 = 246 bytes: the 238 that dpattern_ReadHeader takes in one run, and 8
  // more for the hole RL at 668.
  platform::ByteWriter p(dhxdef_HeaderSize - kParametersOffset);
  p.U16(dhxdef_HoleRecordSize);
  p.U32(static_cast<uint32_t>(size()));
  p.F64(m_origin.Northing());
  p.F64(m_origin.Easting());
  p.F64(m_origin.Elevation());
  // Counts and offsets are ints in memory and their low 16 bits in the file.
  p.U16(static_cast<uint16_t>(m_rowCount));
  p.U16(static_cast<uint16_t>(m_colCount));
  p.U16(static_cast<uint16_t>(m_rowOriginOffset));
  p.U16(static_cast<uint16_t>(m_colOriginOffset));
  p.F64(m_burden);
  p.F64(m_spacing);
  p.F64(m_orientation);
  p.F64(m_holeDirection);
  p.F64(m_holeAngle);
  p.F64(m_holeDepth);
  p.F64(m_holeExtension);
  p.U16(m_alignmentReference);
  p.U16(m_elevationReference);
  p.WideField(m_rowStartLabel.str(), 33);
  p.WideField(m_colStartLabel.str(), 33);
  p.F64(m_holeDiameter);
  p.F64(m_holeRL);
  if (!h.SetFields(kParametersOffset, p)) return false;
  out.WriteHeader();

  // With 256 records to a block, 300 holes make one block of 256 and one of 44.
  blockfile::ChainWriter holes(out, blockfile::kSurfaceChunk,
                               {.type = dhxdef_HoleSection, .itemSize = dhxdef_HoleRecordSize,
                                .perBlock = dhxdef_HolesPerBlock, .entrySize = 12});
  for (CDrillHole &hole : *this) {
    // A record is 66 bytes of name, two points of 24 bytes each, 4 of diameter and a zero word of
    // 4, which makes 122. Read relies on this order.
    platform::ByteWriter rec(dhxdef_HoleRecordSize);
    rec.WideField(hole.Name().str(), 33);
    for (CGeoPoint *pt : {&hole.StartPt(), &hole.EndPt()}) {
      rec.F64(pt->Northing());
      rec.F64(pt->Easting());
      rec.F64(pt->Elevation());
    }
    rec.F32(DiameterToFile(hole.Diameter()));
    rec.U32(0);
    // A failed add just ends the loop; the caller learns the outcome from Commit.
    if (!holes.Add(rec)) break;
  }
  holes.Finish();
  return out.Commit();
}

bool CDrillPattern::Read(const WCHAR *path) {
  if (!path) return false;
  blockfile::Reader in;
  dhxdef_FileHeader h;
  if (!in.Open(path) || !dpattern_ReadHeader(in, kDhxMagic, &h)) return false;

  // The fields have 33 and 65 units including the terminator, which leaves 32 and 64 for text.
  SetName(CString(platform::TruncateUnits(h.header.name, 32)));
  SetDescription(CString(platform::TruncateUnits(h.header.countedText, 64)));
  m_flags = h.header.formatWord;
  m_origin.SetGrid(h.origin);
  m_rowCount = h.rowCount;
  m_colCount = h.colCount;
  m_rowOriginOffset = h.rowOriginOffset;
  m_colOriginOffset = h.colOriginOffset;
  m_alignmentReference = h.alignmentReference;
  m_elevationReference = h.elevationReference;
  m_orientation = h.orientation;
  m_holeAngle = h.holeAngle;
  m_holeDirection = h.holeDirection;
  m_holeDepth = h.holeDepth;
  m_holeExtension = h.holeExtension;
  m_spacing = h.spacing;
  m_burden = h.burden;
  m_rowStartLabel = CString(h.rowStartLabel);
  m_colStartLabel = CString(h.colStartLabel);
  m_holeDiameter = h.holeDiameter;
  m_holeRL = h.holeRL;

  // The holes must be records of the known layout, and all of them must be in the file
  // before anything is staged for them.
  if (h.recordSize != dhxdef_HoleRecordSize) return false;
  const uint64_t bytes = uint64_t(h.holeCount) * dhxdef_HoleRecordSize;
  if (bytes > in.Size()) return false;
  vrx_util::CMemoryMap staging;
  uint8_t *records = nullptr;
  // A pattern without holes needs no staging memory, and `records` then stays null.
  if (bytes) {
    if (!staging.Create(static_cast<uint32_t>(bytes))) return false;
    records = static_cast<uint8_t *>(staging.GetData());
  }
  // Counts the records copied so far and so also gives the place of the next block: after a first
  // block of 256 it starts at byte 256 * 122 = 31232.
  uint64_t staged = 0;
  for (size_t i = 0; i < h.header.directory.Count(); ++i) {
    const blockfile::DirectoryEntry &entry = h.header.directory[i];
    if (entry.type != dhxdef_HoleSection) continue;
    // No block may hold more than the room left for the header's number of holes.
    blockfile::ChainReader chain(in, blockfile::kSurfaceChunk,
                                 {.type = dhxdef_HoleSection, .itemSize = dhxdef_HoleRecordSize,
                                  .entrySize = 12, .maxItems = h.holeCount - staged},
                                 entry);
    while (chain.Next()) {
      platform::ByteReader items = chain.Items();
      size_t n = static_cast<size_t>(chain.Count()) * dhxdef_HoleRecordSize;
      if (!items.Bytes(records + staged * dhxdef_HoleRecordSize, n)) return false;
      staged += chain.Count();
    }
    // The count is checked after each hole section, so the first one must already bring all the
    // holes; a later one has no room left to add more.
    if (chain.Failed() || staged != h.holeCount) return false;
  }
  // Decides for a file whose directory has no hole section: it is accepted just when the header's
  // number is 0.
  if (staged != h.holeCount) return false;

  // The old holes are given up only now, with the full number staged. Both the vector and the
  // trees must be empty before push_back numbers the new holes from 0.
  clear();
  NewIndexes();
  for (uint64_t k = 0; k < staged; ++k) {
    // Each record gets a reader of its own, so the unread zero word at its end does not shift the
    // next record.
    platform::ByteReader r(records + k * dhxdef_HoleRecordSize, dhxdef_HoleRecordSize);
    std::u16string name = r.WideField(33);
    if (name.size() > 32) name.resize(32);
    geo_nee ends[2];
    for (geo_nee &e : ends) {
      e.northing = r.F64();
      e.easting = r.F64();
      e.elevation = r.F64();
    }
    double diameter = DiameterFromFile(r.F32());
    // The points are named variables because the CDrillHole constructor takes them by non-const
    // reference, to which a temporary cannot bind.
    CGeoPoint start(ends[0]), end(ends[1]);
    push_back(CDrillHole(CString(name), start, end, diameter));
  }
  return true;
}
