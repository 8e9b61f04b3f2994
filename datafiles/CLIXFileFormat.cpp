// The line-work file (.lix) on disk: a block container (foundation/BlockFile.h) with the
// 18-byte chunk headers of the project file, version 1.03.
//
// Header, 326 bytes (322 in version 1.0 files, which have no label count):
//   0..297  the container's header: magic "Varnel LIX", major 1, minor 3, the internal name
//           (at most 32 units) and a directory of 20 ten-byte entries {type, 18, first chunk}
//   298 u32 coordinate records   302 u32 layer records (= the layer count)
//   306 u32 0                    310 u32 0
//   314 u32 polyline records     318 u32 bulge records       322 u32 label records
//
// Blocks (chunks of at most 128 records; records are packed):
//   1 coordinate, 12 bytes: f32 easting - layer origin easting, f32 northing - origin northing,
//     f32 elevation (geo_float_none, the largest single-precision value, for a vertex without
//     one: the unset value geo_null has no single-precision form)
//   5 layer, 154 bytes: u16 layer index, UTF-16[65] name, u32 COLORREF of the colour index,
//     u16 flags (low byte the layer's flags, high byte its colour index), f64 origin easting,
//     f64 origin northing
//   6 polyline, 21 bytes: reference {1, chunk, index} of its first coordinate, reference
//     {7, chunk, index} of its first bulge (vertices and bulges are consecutive), u16 vertex
//     count, u16 layer, u16 flags (low byte without 0x08 and 0x10, high byte the colour index),
//     3 bytes 0
//   7 bulge, 4 bytes: f32 tan(angle / 4), negative for direction 1, 0 straight; the last
//     vertex's bulge is the closing segment's
//   8 label, 148 bytes: UTF-16[65] text (at most 32 used), reference {1, chunk, index} of its
//     position, u16 layer, u16 flags (as a polyline's), f32 rotation, f32 height
//
// A layer's origin is the centre of its vertex extents (0, 0 without polylines); it keeps the
// single-precision coordinates small. Polylines of fewer than two vertices are not written.
// A coordinate that is not finite or lies beyond geo_max_coordinate would move the origin and
// ruin the layer: the reader refuses a file that holds one (error 1), and the writer refuses to
// write one (error 2, the old file kept), or one that would come back beyond it from its
// single-precision record.
#include <cmath>
#include <new>

#include "datafiles/CLIXFile.h"
#include "foundation/BlockFile.h"
#include "foundation/GeoConstants.h"
#include "geometry/GeoFunctions.h"
#include "platform/TextCodec.h"

namespace {

constexpr uint16_t kCoordinates = 1;
constexpr uint16_t kLayers = 5;
constexpr uint16_t kPLines = 6;
constexpr uint16_t kBulges = 7;
constexpr uint16_t kLabels = 8;

constexpr uint32_t kCoordinateSize = 12;
constexpr uint32_t kLayerSize = 154;
constexpr uint32_t kPLineSize = 21;
constexpr uint32_t kBulgeSize = 4;
constexpr uint32_t kLabelSize = 148;
constexpr uint32_t kPerChunk = 128;
constexpr uint32_t kChunkHeaderSize = 18;

constexpr uint32_t kCountsOffset = 298;
constexpr uint32_t kLabelCountOffset = 322;
constexpr uint32_t kHeaderSize = 326;

static_assert(2 + 2 * lixfile_NameUnits + 4 + 2 + 8 + 8 == kLayerSize);
static_assert(2 * blockfile::kItemReferenceSize + 2 + 2 + 2 + 3 == kPLineSize);
static_assert(2 * 65 + blockfile::kItemReferenceSize + 2 + 2 + 4 + 4 == kLabelSize);

constexpr blockfile::HeaderLayout LixHeader() {
  blockfile::HeaderLayout l;
  l.magic = "Varnel LIX";
  l.size = kHeaderSize;
  l.directoryOffset = 96;
  l.directoryCapacity = 20;
  l.entryForm = blockfile::EntryForm::TypeSizeOffset;
  return l;
}
static_assert(LixHeader().Fits() && 98 + 20 * 10 == kCountsOffset);

blockfile::SectionSpec Spec(uint16_t type, uint32_t itemSize, bool referenced, uint64_t maxItems = UINT64_MAX) {
  blockfile::SectionSpec s;
  s.type = type;
  s.itemSize = itemSize;
  s.perBlock = kPerChunk;
  s.entrySize = kChunkHeaderSize;
  s.referenced = referenced;
  s.maxItems = maxItems;
  return s;
}

// The header's counts.
struct Counts {
  uint32_t coordinates = 0;
  uint32_t layers = 0;
  uint32_t plines = 0;
  uint32_t bulges = 0;
  uint32_t labels = 0;
};

bool HasLabels(const blockfile::Header &h) { return h.major >= 2 || h.minor != 0; }

bool ReadHeader(blockfile::Reader &in, blockfile::Header &h, Counts &counts) {
  if (!in.ReadHeader(LixHeader(), h)) return false;
  platform::ByteReader r = h.Fields(kCountsOffset, 24);
  counts.coordinates = r.U32();
  counts.layers = r.U32();
  r.Skip(8);
  counts.plines = r.U32();
  counts.bulges = r.U32();
  if (!r.Ok()) return false;
  if (HasLabels(h)) {
    platform::ByteReader lr = h.Fields(kLabelCountOffset, 4);
    counts.labels = lr.U32();
    if (!lr.Ok()) return false;
  } else {
    in.SetHeaderSize(kLabelCountOffset); // no label count: blocks may start right after it
  }
  return counts.layers <= lixfile_MaxLayers;
}

// The version's way of keeping a layer's colour index.
uint8_t LayerColorIndex(double version, COLORREF color, uint16_t flags, const ColorPalette &palette) {
  if (version <= 1.01) return palette.FindClosestColor(color);
  if (version < 1.03) return static_cast<uint8_t>(color & 0xFF);
  return static_cast<uint8_t>(flags >> 8);
}

// A block read whole into memory: its records, how many, and the capacity of its first chunk,
// by which references to it resolve.
struct StagedBlock {
  std::vector<uint8_t> bytes;
  uint64_t count = 0;
  uint32_t capacity = 0;
};

// Reads every record of the block: false when its chain is damaged, or its number of records
// differs from the header's count.
bool ReadBlock(blockfile::Reader &in, const blockfile::Header &h, uint16_t type, uint32_t itemSize, uint32_t count,
               StagedBlock &block) {
  const blockfile::DirectoryEntry *e = h.directory.Find(type);
  if (!e) return count == 0;
  blockfile::ChainReader chain(in, blockfile::kBlock18, Spec(type, itemSize, false, count), *e);
  while (chain.Next()) {
    if (chain.Blocks() == 1) block.capacity = chain.Header().capacity;
    platform::ByteReader items = chain.Items();
    const size_t at = block.bytes.size();
    block.bytes.resize(at + items.Size());
    if (!items.Bytes(block.bytes.data() + at, items.Size())) return false;
  }
  if (chain.Failed()) return false;
  block.count = chain.TotalItems();
  return block.count == count;
}

// The position of the referenced record of the block, when `n` records from there exist.
bool Resolve(const blockfile::ItemReference &ref, uint16_t type, const StagedBlock &block, uint32_t n,
             uint64_t &position) {
  if (ref.type != type || !blockfile::ReferencePosition(ref, type, block.capacity, block.count, position)) return false;
  return n <= block.count - position;
}

// What a coordinate record holds: the position less its layer's origin, in single precision.
struct CoordinateRecord {
  float easting, northing, elevation;
};

CoordinateRecord ToRecord(const geo_nee &p, double originEasting, double originNorthing) {
  return CoordinateRecord{lixfile_ToFloat(p.easting - originEasting), lixfile_ToFloat(p.northing - originNorthing),
                          geo_is_null(p.elevation) ? geo_float_none : lixfile_ToFloat(p.elevation)};
}

// The position a record gives back, its layer's origin added.
geo_nee FromRecord(const CoordinateRecord &c, double originEasting, double originNorthing) {
  return geo_nee{double(c.northing) + originNorthing, double(c.easting) + originEasting,
                 c.elevation == geo_float_none ? geo_null : double(c.elevation)};
}

// The origin a layer's coordinates are written from: the one it was read with while nothing has
// moved its extents, else the centre of its vertex extents, (0, 0) without polylines.
void WrittenOrigin(const CLIXFile::lixfile_Layer &layer, double &easting, double &northing) {
  if (layer.originAsRead) {
    easting = layer.originEasting;
    northing = layer.originNorthing;
    return;
  }
  easting = northing = 0;
  if (layer.plines.empty()) return;
  easting = (layer.maxEasting + layer.minEasting) / 2;
  northing = (layer.maxNorthing + layer.minNorthing) / 2;
}

// A coordinate record with its layer's origin added.
geo_nee Coordinate(const StagedBlock &coordinates, uint64_t position, const CLIXFile::lixfile_Layer &layer) {
  platform::ByteReader r(coordinates.bytes.data() + position * kCoordinateSize, kCoordinateSize);
  CoordinateRecord c;
  c.easting = r.F32();
  c.northing = r.F32();
  c.elevation = r.F32();
  return FromRecord(c, layer.originEasting, layer.originNorthing);
}

float Bulge(const StagedBlock &bulges, uint64_t position) {
  platform::ByteReader r(bulges.bytes.data() + position * kBulgeSize, kBulgeSize);
  return r.F32();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Reading

int CLIXFile::Read(const WCHAR *path, lixfile_Error *error) {
  lixfile_Error ignored;
  if (!error) error = &ignored;
  Reset();
  const auto fail = [&](lixfile_Error e) {
    Reset();
    *error = e;
    return 0;
  };
  try {
    blockfile::Reader in;
    blockfile::Header h;
    Counts counts;
    if (!path || !in.Open(path) || !ReadHeader(in, h, counts)) return fail(lixfile_BadFile);
    const double version = h.Version();

    StagedBlock coordinates, layers, bulges, plines, labels;
    if (!ReadBlock(in, h, kCoordinates, kCoordinateSize, counts.coordinates, coordinates) ||
        !ReadBlock(in, h, kLayers, kLayerSize, counts.layers, layers) ||
        !ReadBlock(in, h, kBulges, kBulgeSize, counts.bulges, bulges) ||
        !ReadBlock(in, h, kPLines, kPLineSize, counts.plines, plines) ||
        (HasLabels(h) && !ReadBlock(in, h, kLabels, kLabelSize, counts.labels, labels)))
      return fail(lixfile_BadFile);

    m_layers.resize(counts.layers);
    platform::ByteReader lr(layers.bytes);
    for (uint64_t i = 0; i < layers.count; ++i) {
      const uint16_t index = lr.U16();
      const std::u16string name = lr.WideField(lixfile_NameUnits);
      const COLORREF color = lr.U32();
      const uint16_t flags = lr.U16();
      const double originEasting = lr.F64();
      const double originNorthing = lr.F64();
      if (!lr.Ok() || index >= m_layers.size()) return fail(lixfile_BadFile);
      lixfile_Layer &layer = m_layers[index];
      layer = lixfile_Layer{};
      platform::WideCopyTruncate(layer.name, lixfile_NameUnits, name);
      layer.colorIndex = LayerColorIndex(version, color, flags, m_palette);
      layer.flags = flags;
      layer.originEasting = originEasting;
      layer.originNorthing = originNorthing;
    }

    platform::ByteReader pr(plines.bytes);
    for (uint64_t i = 0; i < plines.count; ++i) {
      const blockfile::ItemReference first = blockfile::ItemReference::Read(pr);
      const blockfile::ItemReference firstBulge = blockfile::ItemReference::Read(pr);
      const uint16_t n = pr.U16();
      const uint16_t l = pr.U16();
      const uint16_t flags = pr.U16();
      pr.Skip(3);
      uint64_t c = 0, b = 0;
      if (!pr.Ok() || l >= m_layers.size() || n > lixfile_MaxItems) return fail(lixfile_BadFile);
      if (n > 0 && (!Resolve(first, kCoordinates, coordinates, n, c) || !Resolve(firstBulge, kBulges, bulges, n, b)))
        return fail(lixfile_BadFile);
      lixfile_Layer &layer = m_layers[l];
      const uint16_t p = AppendPLine(l, flags, version > 1.01 ? static_cast<uint8_t>(flags >> 8) : 0);
      if (p == lixfile_NoLayer) return fail(lixfile_BadFile);
      std::vector<lixfile_PLVertex> &vs = layer.plines[p].vertices;
      vs.resize(n);
      for (uint16_t k = 0; k < n; ++k) {
        vs[k].position = Coordinate(coordinates, c + k, layer);
        if (!geo_in_coordinate_range(vs[k].position)) return fail(lixfile_BadFile);
        layer.Widen(vs[k].position);
      }
      for (uint16_t k = 0; k < n; ++k) {
        const geo_nee &next = vs[(k + 1u) % n].position;
        lixfile_ResolveBulge(Bulge(bulges, b + k), geo_horz_dist(vs[k].position, next), vs[k]);
      }
    }

    platform::ByteReader br(labels.bytes);
    for (uint64_t i = 0; i < labels.count; ++i) {
      const std::u16string text = br.WideField(65);
      const blockfile::ItemReference at = blockfile::ItemReference::Read(br);
      const uint16_t l = br.U16();
      const uint16_t flags = br.U16();
      const float rotation = br.F32();
      const float height = br.F32();
      uint64_t c = 0;
      if (!br.Ok() || l >= m_layers.size() || !Resolve(at, kCoordinates, coordinates, 1, c))
        return fail(lixfile_BadFile);
      const geo_nee position = Coordinate(coordinates, c, m_layers[l]);
      if (!geo_in_coordinate_range(position)) return fail(lixfile_BadFile);
      WCHAR kept[lixfile_LabelUnits];
      platform::WideCopyTruncate(kept, lixfile_LabelUnits, text);
      const uint8_t color = version > 1.01 ? static_cast<uint8_t>(flags >> 8) : 0;
      if (AppendLabel(l, kept, position, rotation, height, flags, color, 0) == lixfile_NoLayer)
        return fail(lixfile_BadFile);
    }

    for (lixfile_Layer &layer : m_layers) layer.originAsRead = true;
    m_path = path;
    m_name = CString(h.name);
    m_modified = 0;
    return 1;
  } catch (const std::bad_alloc &) {
    return fail(lixfile_NoMemory);
  }
}

// ---------------------------------------------------------------------------------------------
// Writing

bool CLIXFile::Writable() const {
  for (const lixfile_Layer &layer : m_layers) {
    double originEasting, originNorthing;
    WrittenOrigin(layer, originEasting, originNorthing);
    // The position and the one the reader computes from its record: a position near the limit
    // may come back beyond it once it is rounded to single precision from a distant origin.
    const auto keeps = [&](const geo_nee &p) {
      const CoordinateRecord c = ToRecord(p, originEasting, originNorthing);
      return geo_in_coordinate_range(p) && geo_in_coordinate_range(FromRecord(c, originEasting, originNorthing));
    };
    for (const lixfile_PLine &pl : layer.plines)
      for (const lixfile_PLVertex &v : pl.vertices)
        if (!keeps(v.position)) return false;
    for (const lixfile_Label &label : layer.labels)
      if (!keeps(label.position)) return false;
  }
  return true;
}

int CLIXFile::Write(const WCHAR *path, lixfile_Error *error) {
  lixfile_Error ignored;
  if (!error) error = &ignored;
  try {
    CSingleLock lock(&m_lock, true);
    blockfile::Writer out(LixHeader());
    if (!path || !Writable() || !out.Create(path)) {
      *error = lixfile_CannotCreate;
      return 0;
    }
    blockfile::Header &h = out.GetHeader();
    h.major = 1;
    h.minor = 3;
    h.name = std::u16string(platform::TruncateUnits(m_name.view(), 32));
    out.WriteHeader();

    blockfile::ChainWriter coordinates(out, blockfile::kBlock18, Spec(kCoordinates, kCoordinateSize, true));
    blockfile::ChainWriter layers(out, blockfile::kBlock18, Spec(kLayers, kLayerSize, false));
    blockfile::ChainWriter plines(out, blockfile::kBlock18, Spec(kPLines, kPLineSize, false));
    blockfile::ChainWriter bulges(out, blockfile::kBlock18, Spec(kBulges, kBulgeSize, true));
    blockfile::ChainWriter labels(out, blockfile::kBlock18, Spec(kLabels, kLabelSize, false));

    // A coordinate relative to the layer's origin; its reference.
    const auto addCoordinate = [&](const geo_nee &p, const lixfile_Layer &layer, blockfile::ItemReference &ref) {
      const CoordinateRecord c = ToRecord(p, layer.originEasting, layer.originNorthing);
      platform::ByteWriter w;
      w.F32(c.easting);
      w.F32(c.northing);
      w.F32(c.elevation);
      return coordinates.NextReference(ref) && coordinates.Add(w);
    };

    for (size_t l = 0; l < m_layers.size(); ++l) {
      lixfile_Layer &layer = m_layers[l];
      WrittenOrigin(layer, layer.originEasting, layer.originNorthing);
      platform::ByteWriter w;
      w.U16(static_cast<uint16_t>(l));
      w.WideField(layer.name, lixfile_NameUnits);
      w.U32(m_palette[layer.colorIndex]);
      w.U16(static_cast<uint16_t>((layer.flags & 0xFF) | (layer.colorIndex << 8)));
      w.F64(layer.originEasting);
      w.F64(layer.originNorthing);
      layers.Add(w);
    }

    for (size_t l = 0; l < m_layers.size(); ++l) {
      const lixfile_Layer &layer = m_layers[l];
      for (const lixfile_PLine &pl : layer.plines) {
        if (pl.vertices.size() < 2) continue;
        blockfile::ItemReference first, firstBulge;
        if (!coordinates.NextReference(first) || !bulges.NextReference(firstBulge)) out.Fail(blockfile::Error::TooLarge);
        platform::ByteWriter w;
        first.Write(w);
        firstBulge.Write(w);
        w.U16(static_cast<uint16_t>(pl.vertices.size()));
        w.U16(static_cast<uint16_t>(l));
        w.U16(static_cast<uint16_t>((pl.flags & 0xE7) | (pl.colorIndex << 8)));
        w.Zeros(3);
        plines.Add(w);
        for (const lixfile_PLVertex &v : pl.vertices) {
          blockfile::ItemReference ref;
          addCoordinate(v.position, layer, ref);
          double bulge = 0;
          if (v.pending)
            bulge = v.angle;
          else if (v.radius != lixfile_StraightRadius && v.angle != 0)
            bulge = v.direction == geodef_Right ? -std::tan(v.angle / 4.0) : std::tan(v.angle / 4.0);
          platform::ByteWriter bw;
          bw.F32(lixfile_ToFloat(bulge));
          bulges.Add(bw);
        }
      }
    }

    for (size_t l = 0; l < m_layers.size(); ++l) {
      const lixfile_Layer &layer = m_layers[l];
      for (const lixfile_Label &label : layer.labels) {
        blockfile::ItemReference at;
        addCoordinate(label.position, layer, at);
        platform::ByteWriter w;
        w.WideField(label.text, 65);
        at.Write(w);
        w.U16(static_cast<uint16_t>(l));
        w.U16(static_cast<uint16_t>((label.flags & 0xE7) | (label.colorIndex << 8)));
        w.F32(label.rotation);
        w.F32(label.height);
        labels.Add(w);
      }
    }

    coordinates.Finish();
    layers.Finish();
    bulges.Finish();
    plines.Finish();
    labels.Finish();

    const auto count32 = [&](const blockfile::ChainWriter &c) {
      if (c.Items() > UINT32_MAX) out.Fail(blockfile::Error::TooLarge);
      return static_cast<uint32_t>(c.Items());
    };
    platform::ByteWriter fields;
    fields.U32(count32(coordinates));
    fields.U32(count32(layers));
    fields.U32(0);
    fields.U32(0);
    fields.U32(count32(plines));
    fields.U32(count32(bulges));
    fields.U32(count32(labels));
    h.SetFields(kCountsOffset, fields);
    // The path the file takes is made before the file replaces the target: once it has,
    // nothing may fail.
    CString written(path);
    if (!out.Commit()) {
      *error = lixfile_CannotCreate;
      return 0;
    }
    m_path = std::move(written);
    m_modified = 0;
    return 1;
  } catch (const std::bad_alloc &) {
    *error = lixfile_NoMemory;
    return 0;
  }
}

// ---------------------------------------------------------------------------------------------
// The header and layers alone

int lixfile_GetInternalName(const WCHAR *path, WCHAR *name) {
  blockfile::Reader in;
  blockfile::Header h;
  Counts counts;
  if (!path || !name || !in.Open(path) || !ReadHeader(in, h, counts)) return 0;
  platform::WideCopyTruncate(name, 33, h.name);
  return 1;
}

int lixfile_GetLayerData(const WCHAR *path, CArray<lixfile_LayerData, lixfile_LayerData &> &layers) {
  layers.RemoveAll();
  blockfile::Reader in;
  blockfile::Header h;
  Counts counts;
  StagedBlock block;
  if (!path || !in.Open(path) || !ReadHeader(in, h, counts) ||
      !ReadBlock(in, h, kLayers, kLayerSize, counts.layers, block))
    return 0;
  const double version = h.Version();
  const ColorPalette palette;
  platform::ByteReader r(block.bytes);
  for (uint64_t i = 0; i < block.count; ++i) {
    lixfile_LayerData d{};
    r.U16();
    platform::WideCopyTruncate(d.name, lixfile_NameUnits, r.WideField(lixfile_NameUnits));
    d.color = r.U32();
    d.flags = r.U16();
    r.Skip(16);
    if (!r.Ok()) {
      layers.RemoveAll();
      return 0;
    }
    if (version > 1.01 && version < 1.03) d.color = palette[static_cast<uint8_t>(d.color & 0xFF)];
    layers.Add(d);
  }
  return 1;
}
