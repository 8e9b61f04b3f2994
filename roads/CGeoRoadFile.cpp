// The road file ("Varnel RWX", written at version 2.02) and the road's record chains, which the
// project file embeds byte for byte.
//
// The file is a block container (foundation/BlockFile.h) with this header (348 bytes):
//   0   char[16]    "Varnel RWX"
//   16  u32, u32    major 2, minor 2 (version 2.02)
//   24  u32         0
//   28  u16         33
//   30  UTF-16[33]  the road's name, at most 32 units
//   96  u16         20: the directory's entries
//   98  20 x {u16 section type, u32 offset of the section's first record}; unused {0, 0}
//   218 UTF-16[65]  the description, at most 64 units (read from version 2.02 on)
// Each section is a chain of records, one record to a block: an 18-byte header {u16 record
// type, u32 header size 18, u32 data size, u32 next, u32 previous} (0xFFFFFFFE: none), the
// record's fixed part (data size bytes), and for records 21 and 31 a variable part. The records
// of a section follow one another, so next points just behind its record.
//
// Sections, written in this order when the road has what they hold:
//   1 horizontal: record 1, then 2 (line), 4 (arc) or 3 (spiral) per element
//   2 vertical: record 10, then 11 (PVI), 12 (parabola) or 13 (circular curve) per element
//   5 templates: per template record 21 and its elements (count x 102 bytes)
//   3 applications: record 31 and all applications (count x 78 bytes)
// The reader also takes the records of older files (20, 22 to 29) and skips types it does not
// know. Record layouts (offsets within the fixed part):
//   1  (48)  POB northing, easting, elevation; start azimuth; start station; station interval
//   2  (16)  azimuth; length
//   3  (40)  u32 kind (1 entry, 0 exit); u32 direction (1 clockwise); radius; length; entry
//            azimuth @24; second radius @32 (shorter records: the running azimuth, 2e100)
//   4  (28)  u32 direction; radius @4; length @12; entry azimuth @20 (shorter: the running azimuth)
//   10 (8)   0.0
//   11 (16)  station; elevation           12, 13 (24)  station; elevation; curve length
//   20 (78)  template name UTF-16[33]; station @66; u32 side @74
//   21 (70)  template name UTF-16[33]; u16 element count @66; u16 102 @68
//   22, 23, 26 (16) values 1, 2      24 (24), 27 (40) values 1 to 3      25 (82) feature name
//   29 (102) one element record      31 (4) u16 application count; u16 78
//
// Worked example: a road "R1" from (N 1000, E 2000) at station 0, interval 15.24, with one line
// of azimuth 0 and length 100, is 448 bytes: the header with entry {1, 348}; at 348 record 1
// {1, 18, 48, next 414, previous -2} with 1000, 2000, geo_null, 0, 0, 15.24; at 414 record 2
// {2, 18, 16, next -2, previous 348} with 0 and 100.
//
// The reader checks what the container checks (the header, every record within the file, a
// chain that loops), reads no more of a record than its type's layout holds, and reads a
// variable part only where the file has it.
#include <algorithm>
#include <new>
#include <vector>

#include "foundation/CriticalSectionWrapper.h"
#include "foundation/SetError.h"
#include "geometry/CGeoArc.h"
#include "geometry/CGeoLine.h"
#include "geometry/CGeoSpiral.h"
#include "platform/TextCodec.h"
#include "roads/CGeoRoad.h"

using vrx_util::AutoCriticalSection;

namespace {

constexpr uint32_t kWriteMajor = 2;
constexpr uint32_t kWriteMinor = 2;

constexpr blockfile::HeaderLayout RoadHeader() {
  blockfile::HeaderLayout l;
  l.magic = "Varnel RWX";
  l.size = 348;
  l.directoryOffset = 96;
  l.directoryCapacity = 20;
  l.entryForm = blockfile::EntryForm::TypeOffset;
  l.descriptionOffset = 218;
  // The description is written at 2.02 and read back from that version on.
  l.descriptionSinceMajor = 2;
  l.descriptionSinceMinor = 2;
  return l;
}
constexpr blockfile::HeaderLayout kLayout = RoadHeader();
static_assert(kLayout.Fits() && kLayout.size == 98 + 20 * 6 + 130);

// Section types.
constexpr uint16_t kHorizontalSection = 1;
constexpr uint16_t kVerticalSection = 2;
constexpr uint16_t kApplicationSection = 3;
constexpr uint16_t kTemplateSection = 5;

// Record types and the sizes of their fixed parts.
enum RecordType : uint16_t {
  kStart = 1,
  kLine = 2,
  kSpiral = 3,
  kArc = 4,
  kProfile = 10,
  kPvi = 11,
  kParabola = 12,
  kCircular = 13,
  kApplication = 20,
  kTemplate = 21,
  kFeatureName = 25,
  kElement = 29,
  kApplications = 31,
};
constexpr uint32_t kApplicationSize = 78;
constexpr uint32_t kElementSize = static_cast<uint32_t>(rwxdef_TemplateElement::kSize);

// The fixed part of each record type the reader knows; 0 for the types it skips.
constexpr uint32_t DataSize(uint16_t type) {
  switch (type) {
  case kStart: return 48;
  case kLine: return 16;
  case kSpiral: return 40;
  case kArc: return 28;
  case kProfile: return 8;
  case kPvi: return 16;
  case kParabola:
  case kCircular: return 24;
  case kApplication: return kApplicationSize;
  case kTemplate: return 70;
  case geotemp_SlopeAndWidth:
  case geotemp_HorzVert:
  case geotemp_Step: return 16;
  case geotemp_SideSlope: return 24;
  case kFeatureName: return 82;
  case geotemp_Curb: return 40;
  case kElement: return kElementSize;
  case kApplications: return 4;
  default: return 0;
  }
}
static_assert(DataSize(kStart) == 6 * 8 && DataSize(kSpiral) == 4 + 4 + 4 * 8 && DataSize(kArc) == 4 + 3 * 8);
static_assert(DataSize(kApplication) == 66 + 8 + 4 && DataSize(kTemplate) == 66 + 2 + 2);
static_assert(DataSize(kFeatureName) == 66 + 16 && DataSize(geotemp_Curb) == 3 * 8 + 16);

// One section's chain of records.
class SectionWriter {
public:
  SectionWriter(blockfile::Writer &out, uint16_t section, blockfile::Directory &directory)
      : m_out(out), m_chain(out, blockfile::kRoadRecord, {.type = section}, &directory) {}
  // A record of the type: its fixed part, then the variable part that follows it.
  bool Put(uint16_t type, const platform::ByteWriter &data, const platform::ByteWriter *extra = nullptr) {
    if (data.Size() != DataSize(type)) return m_out.Fail(blockfile::Error::Invalid);
    return m_chain.WriteBlock(type, 1, static_cast<uint32_t>(data.Size()), data.Data(), data.Size(),
                              extra ? extra->Data() : nullptr, extra ? extra->Size() : 0);
  }

private:
  blockfile::Writer &m_out;
  blockfile::ChainWriter m_chain;
};

void PutName(platform::ByteWriter &w, std::u16string_view name) {
  w.WideField(platform::TruncateUnits(name, 32), rwxdef_TemplateElement::kNameUnits);
}

std::u16string Name32(platform::ByteReader &r) {
  return std::u16string(platform::TruncateUnits(r.WideField(rwxdef_TemplateElement::kNameUnits), 32));
}

// The road's object of a plan element; std::bad_alloc where the library's heap has no room for
// it, so that the read ends as memory that ran out and not as an error of the file.
georoad_Owned<georoad_HorzElement> PlanElement(georoad_HorzElementType type, const void *element) {
  georoad_Owned<georoad_HorzElement> made(georoad_HorzElement::New(type, element));
  if (!made) throw std::bad_alloc();
  return made;
}

// An application of a type-20 record or of a type-31 record's variable part.
CGeoTemplateApplication ReadApplication(platform::ByteReader &r) {
  const std::u16string name = Name32(r);
  const double station = r.F64();
  const auto side = static_cast<geodef_RoadSide>(static_cast<int32_t>(r.U32()));
  return CGeoTemplateApplication(station, side, name.c_str(), -1, 0.0001);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The header

const blockfile::HeaderLayout &georoad_HeaderLayout() { return kLayout; }

int georoad_ReadHeader(blockfile::Reader &file, rwxdef_FileHeader &header) {
  return file.IsOpen() && file.ReadHeader(kLayout, header) ? 1 : 0;
}

double georoad_Version(const rwxdef_FileHeader &header) { return blockfile::Version(header.major, header.minor); }

int georoad_GetInternalName(const WCHAR *path, WCHAR *name, WCHAR *description) {
  blockfile::Reader in;
  rwxdef_FileHeader header;
  if (!in.Open(path) || !georoad_ReadHeader(in, header)) return 0;
  if (name) platform::WideCopyTruncate(name, 33, header.name);
  if (description) platform::WideCopyTruncate(description, 65, header.description);
  return 1;
}

// ---------------------------------------------------------------------------------------------
// Writing

int CGeoRoad::Write(const WCHAR *path, georoad_Error *error) {
  // Memory that runs out anywhere on the way ends the write: the temporary file goes with the
  // writer, and the target and the road stay as they were.
  try {
    blockfile::Writer out(kLayout);
    if (!out.Create(path)) {
      SetError(error, georoad_CannotCreate);
      return 0;
    }
    AutoCriticalSection lock(GetLock());
    rwxdef_FileHeader &header = out.GetHeader();
    header.major = kWriteMajor;
    header.minor = kWriteMinor;
    header.name = std::u16string(platform::TruncateUnits(Name().view(), 32));
    header.description = std::u16string(platform::TruncateUnits(Description().view(), 64));
    out.WriteHeader();
    unsigned short count = 0;
    // Commit writes the header again with the filled directory and replaces the target; on any
    // failure the target stays as it was. The path the road takes is made before: once the file
    // is in place, nothing may fail.
    CString written(path);
    if (!WriteElements(out, header, count) || !out.Commit()) {
      SetError(error, georoad_CannotCreate);
      return 0;
    }
    AdoptFilePath(std::move(written));
    m_modified = 0;
    return 1;
  } catch (const std::bad_alloc &) {
    SetError(error, georoad_NoMemory);
    return 0;
  }
}

int CGeoRoad::WriteElements(blockfile::Writer &out, rwxdef_FileHeader &header, unsigned short &count) {
  AutoCriticalSection lock(GetLock());
  blockfile::Directory &directory = header.directory;
  if (directory.Count() > count) {
    // Entries from `count` on are the ones to fill.
    blockfile::Directory kept(directory.Capacity(), directory.Form());
    for (size_t i = 0; i < count; ++i) kept.Add(directory[i].type, directory[i].size, directory[i].offset);
    directory = kept;
  }

  if (!m_horz.empty()) {
    SectionWriter section(out, kHorizontalSection, directory);
    platform::ByteWriter start;
    geo_nee pob;
    m_startPoint.GetGrid(pob);
    for (double v : {pob.northing, pob.easting, pob.elevation, m_startAzimuth, m_startStation, m_stationInterval})
      start.F64(v);
    section.Put(kStart, start);
    for (const georoad_HorzItem &item : m_horz) {
      georoad_HorzElement &e = *item.element;
      platform::ByteWriter r;
      switch (item.type) {
      case georoad_Line:
        r.F64(e.StartAzimuth());
        r.F64(e.Length());
        section.Put(kLine, r);
        break;
      case georoad_Arc:
        r.U32(e.Direction() == geodef_Right ? 1 : 0);
        r.F64(e.Radius());
        r.F64(e.Length());
        r.F64(e.StartAzimuth());
        section.Put(kArc, r);
        break;
      default:
        r.U32(item.type == georoad_EntrySpiral ? 1 : 0);
        r.U32(e.Direction() == geodef_Right ? 1 : 0);
        r.F64(e.Radius());
        r.F64(e.Length());
        r.F64(e.StartAzimuth());
        r.F64(e.Radius2());
        section.Put(kSpiral, r);
        break;
      }
    }
  }

  if (!m_vert.empty() && !out.Failed()) {
    SectionWriter section(out, kVerticalSection, directory);
    platform::ByteWriter open;
    open.F64(0.0);
    section.Put(kProfile, open);
    for (const georoad_VertItem &item : m_vert) {
      platform::ByteWriter r;
      r.F64(item.element->Station());
      r.F64(item.element->Elevation());
      if (item.type == georoad_VertPoint) {
        section.Put(kPvi, r);
        continue;
      }
      r.F64(item.element->Length());
      section.Put(item.type == georoad_VertParabola ? kParabola : kCircular, r);
    }
  }

  if (!m_templates.empty() && !out.Failed()) {
    SectionWriter section(out, kTemplateSection, directory);
    // One record and its elements at a time, in buffers kept for all of them.
    platform::ByteWriter r(DataSize(kTemplate)), elements;
    for (const CGeoTemplate &t : m_templates) {
      const size_t n = t.Elements().size();
      // The count is a u16: a template of more elements cannot be stored.
      if (n > 0xFFFF) {
        out.Fail(blockfile::Error::TooLarge);
        break;
      }
      r.Clear();
      elements.Clear();
      PutName(r, t.Name().view());
      r.U16(static_cast<uint16_t>(n));
      r.U16(static_cast<uint16_t>(kElementSize));
      for (const CGeoTemplateElement &e : t.Elements()) e.m_record.Encode(elements);
      section.Put(kTemplate, r, &elements);
    }
  }

  if (!m_applications.empty() && !out.Failed()) {
    if (m_applications.size() > 0xFFFF) {
      out.Fail(blockfile::Error::TooLarge);
    } else {
      SectionWriter section(out, kApplicationSection, directory);
      platform::ByteWriter r, applications(m_applications.size() * kApplicationSize);
      r.U16(static_cast<uint16_t>(m_applications.size()));
      r.U16(static_cast<uint16_t>(kApplicationSize));
      for (const CGeoTemplateApplication &a : m_applications) {
        PutName(applications, a.TemplateName().view());
        applications.F64(a.Station());
        applications.U32(static_cast<uint32_t>(a.Side()));
      }
      section.Put(kApplications, r, &applications);
    }
  }

  count = static_cast<unsigned short>(directory.Count());
  return out.Failed() ? 0 : 1;
}

// ---------------------------------------------------------------------------------------------
// Reading

int CGeoRoad::Read(const WCHAR *path, georoad_Error *error) {
  AutoCriticalSection lock(GetLock());
  // Memory that runs out anywhere on the way leaves an empty road, as any failed read does
  // (Reset only lets go).
  try {
    Reset();
    blockfile::Reader in;
    rwxdef_FileHeader header;
    if (!in.Open(path) || !georoad_ReadHeader(in, header)) {
      SetError(error, georoad_BadFile);
      return 0;
    }
    SetFilePath(CString(path));
    SetName(CString(std::u16string(platform::TruncateUnits(header.name, 32))));
    SetDescription(CString(std::u16string(platform::TruncateUnits(header.description, 64))));
    const int ok = ReadElements(in, header);
    in.Close();
    if (!ok) {
      SetError(error, georoad_BadFile);
      Reset();
      return 0;
    }
    m_modified = 0;
    return 1;
  } catch (const std::bad_alloc &) {
    Reset();
    SetError(error, georoad_NoMemory);
    return 0;
  }
}

int CGeoRoad::ReadElements(blockfile::Reader &in, const rwxdef_FileHeader &header) {
  AutoCriticalSection lock(GetLock());
  bool ok = true;
  std::vector<uint8_t> data;
  // The template that element records build; it is added to the road when a record of another
  // type or the chain's end closes it.
  CGeoTemplate scratch;
  bool open = false;
  auto close = [&] {
    if (open) AddTemplate(&scratch);
    open = false;
  };
  // count records of `size` bytes of a variable part at `offset`; false when the file lacks them.
  std::vector<uint8_t> variable;
  auto readVariable = [&](uint64_t offset, size_t count, size_t size) {
    variable.assign(count * size, 0);
    return in.ReadAt(offset, variable.data(), variable.size());
  };

  for (size_t d = 0; d < header.directory.Count() && ok; ++d) {
    const blockfile::DirectoryEntry &entry = header.directory[d];
    if (entry.type < kHorizontalSection || entry.type > kTemplateSection) continue;
    scratch.Reset();
    scratch.SetName(CString());
    open = false;
    blockfile::ChainReader chain(in, blockfile::kRoadRecord,
                                 {.type = entry.type, .anyBlockType = true, .zeroEndsChain = true}, entry.offset);
    while (ok && chain.Next()) {
      const uint16_t type = chain.Header().type;
      if (open && (type < geotemp_SlopeAndWidth || type > kElement)) close();
      const uint32_t layout = DataSize(type);
      if (layout == 0) continue; // a record of a type this reader does not know
      // The fixed part, never more of it than the type's layout holds; what a shorter record
      // lacks keeps its default.
      data.assign(layout, 0);
      platform::ByteWriter defaults;
      if (type == kSpiral) {
        defaults.F64(m_endAzimuth);
        defaults.F64(geo_straight_radius);
        std::copy(defaults.Buffer().begin(), defaults.Buffer().end(), data.begin() + 24);
      } else if (type == kArc) {
        defaults.F64(m_endAzimuth);
        std::copy(defaults.Buffer().begin(), defaults.Buffer().end(), data.begin() + 20);
      }
      const uint32_t stored = chain.ItemSize();
      if (!in.ReadAt(chain.PayloadOffset(), data.data(), std::min(stored, layout))) {
        ok = false;
        break;
      }
      const uint64_t variableAt = chain.PayloadOffset() + stored;
      platform::ByteReader r(data);

      switch (type) {
      case kStart: {
        // The point of beginning precedes the elements. One that comes again after elements (a
        // damaged file) is not taken: the road keeps one chain from one point of beginning, as
        // its file will hold it when it is written.
        if (!m_horz.empty()) break;
        const double n = r.F64(), e = r.F64(), z = r.F64();
        m_startPoint.SetGrid(n, e, z);
        m_startAzimuth = r.F64();
        m_startStation = r.F64();
        const double interval = r.F64();
        m_stationInterval = interval > 0.1 ? interval : 0.1;
        m_endPoint = m_startPoint;
        m_endAzimuth = m_startAzimuth;
        m_endStation = m_startStation;
        break;
      }
      case kLine: {
        const double azimuth = r.F64(), length = r.F64();
        CGeoLine line;
        line.Set(m_endPoint, azimuth, length, 0.0);
        if (line.Ok2DGrid()) ok = AppendHorizontal(PlanElement(georoad_Line, &line)) != 0; // an unusable line is dropped
        break;
      }
      case kSpiral: {
        const uint32_t kind = r.U32();
        const geodef_Direction direction = r.U32() ? geodef_Right : geodef_Left;
        const double radius = r.F64(), length = r.F64(), azimuth = r.F64(), radius2 = r.F64();
        if (kind) {
          CGeoEntrySpiral spiral;
          spiral.Set(m_endPoint, azimuth, direction, radius, length, radius2);
          ok = AppendHorizontal(PlanElement(georoad_EntrySpiral, &spiral)) != 0;
        } else {
          CGeoExitSpiral spiral;
          spiral.Set(m_endPoint, azimuth, direction, radius, length, radius2);
          ok = AppendHorizontal(PlanElement(georoad_ExitSpiral, &spiral)) != 0;
        }
        break;
      }
      case kArc: {
        const geodef_Direction direction = r.U32() ? geodef_Right : geodef_Left;
        const double radius = r.F64(), length = r.F64(), azimuth = r.F64();
        CGeoArc arc;
        arc.Set(m_endPoint, azimuth, radius, length, direction, 0.0);
        if (arc.Ok2DGrid()) ok = AppendHorizontal(PlanElement(georoad_Arc, &arc)) != 0;
        break;
      }
      case kPvi:
      case kParabola:
      case kCircular: {
        const double station = r.F64(), elevation = r.F64(), length = r.F64();
        const auto vertical = static_cast<georoad_VertElementType>(type - kPvi);
        // Stored profiles are taken as they stand; only an element out of order fails, and one
        // that found no room in the library's heap ends the read as memory that ran out.
        georoad_Error refused = georoad_NoError;
        const int added = AppendVertical(vertical, station, elevation, length, false, &refused);
        ok = georoad_Added(added, refused);
        break;
      }
      case kApplication: m_applications.push_back(ReadApplication(r)); break;
      case kTemplate: {
        scratch.Reset();
        scratch.SetName(CString(Name32(r)));
        const uint16_t n = r.U16();
        if (n > 0) {
          if (!readVariable(variableAt, n, kElementSize)) {
            ok = false;
            break;
          }
          platform::ByteReader items(variable);
          std::vector<rwxdef_TemplateElement> records;
          records.reserve(n);
          for (uint16_t k = 0; k < n; ++k) records.push_back(rwxdef_TemplateElement::Decode(items));
          scratch.AddElements(records);
        }
        open = true;
        break;
      }
      case geotemp_SlopeAndWidth:
      case geotemp_HorzVert:
      case geotemp_Step:
      case geotemp_SideSlope:
      case geotemp_Curb: {
        rwxdef_TemplateElement element;
        element.type = type;
        element.value1 = r.F64();
        element.value2 = r.F64();
        if (type == geotemp_SideSlope || type == geotemp_Curb) element.value3 = r.F64();
        scratch.AddElement(element);
        open = true;
        break;
      }
      case kFeatureName: {
        const std::u16string name = Name32(r);
        if (scratch.NumberElements() > 0) scratch.SetElementFeatureName(scratch.NumberElements() - 1, name.c_str());
        open = true;
        break;
      }
      case kElement:
        scratch.AddElement(rwxdef_TemplateElement::Decode(r));
        open = true;
        break;
      case kApplications: {
        const uint16_t n = r.U16();
        if (!readVariable(variableAt, n, kApplicationSize)) {
          ok = false;
          break;
        }
        platform::ByteReader items(variable);
        for (uint16_t k = 0; k < n; ++k) m_applications.push_back(ReadApplication(items));
        break;
      }
      default: break;
      }
    }
    if (chain.Failed()) ok = false;
    if (ok) close();
  }

  // The side lists follow whatever was read.
  RebuildSideLists();
  ForgetTemplateIndices();

  // Files before version 2 ended each side's templates at its last application: that template
  // now runs to the end of the 3-D centreline.
  if (ok && header.major < 2) {
    const double end = Max3DCLStationing();
    for (const geodef_RoadSide side : {geodef_LeftSide, geodef_RightSide}) {
      const std::vector<CGeoTemplateApplication> &list = side == geodef_LeftSide ? m_left : m_right;
      if (list.empty() || geo_is_null(end) || !(end > list.back().Station())) continue;
      const CString name = list.back().TemplateName();
      AddTemplateApplication(name, end, side);
    }
  }
  return ok ? 1 : 0;
}
