/*
 * Answers questions about a project file from its header and from the record chains a question
 * needs. Each public function opens a ProbeFile of its own, which fails on a null path or an
 * unreadable header, then takes values from the header or runs ForEach over one chain per record
 * type. ForEach finds the chain through the header, decodes its records in turn and hands them to
 * a callback that fills the caller's structures. Records are delivered as they are read, so a
 * failure further along a chain comes after the earlier ones have arrived.
 */
#include "project/PJXFileProbes.h"

#include <algorithm>

#include "foundation/ColorPalette.h"
#include "platform/TextCodec.h"
#include "project/PJXFileFormat.h"

namespace {

// An open project file and its header.
struct ProbeFile {
  blockfile::Reader in;
  pjxdef_FileHeader header;

  bool Open(const WCHAR *path) { return path && in.Open(path) && pjxfile_ReadHeader(in, header); }

  // Calls `each` with every record of the type's chain, decoded into a record of the current
  // size from the bytes the file stores (fewer in older files). A chain is entered only when
  // the header counts records of its type; it may hold `extra` records more than counted.
  template <class R, class Fn>
  bool ForEach(uint16_t type, uint32_t extra, Fn each) {
    const uint32_t counted = header.count[type];
    // A type counted as 0 succeeds without a directory entry; a type that is counted but has no
    // entry fails.
    if (counted == 0) return true;
    const blockfile::DirectoryEntry *entry = header.Find(type);
    if (!entry) return false;
    blockfile::SectionSpec spec = pjxdef_Section(type);
    spec.itemSize = 0; // the size the file stores
    spec.perBlock = 0;
    // Widened before the addition: a count of 4294967295 plus 1 would wrap to 0 in 32 bits.
    spec.maxItems = uint64_t(counted) + extra;
    blockfile::ChainReader chain(in, pjxdef_BlockLayout, spec, *entry);
    std::vector<uint8_t> bytes;
    uint64_t n = 0;
    while (chain.Next()) {
      platform::ByteReader items = chain.Items();
      // Sized from the chain, not from R, so that a shorter record of an older file is read by its
      // own length and the next one starts at the right byte.
      bytes.resize(chain.ItemSize());
      for (uint32_t i = 0; i < chain.Count(); ++i) {
        if (!items.Bytes(bytes.data(), bytes.size())) return false;
        // n runs on across the blocks, so a callback can recognise the first record of the whole
        // chain.
        each(pjxdef_DecodeRecord<R>(bytes.data(), bytes.size()), n++);
      }
    }
    // Next ends the loop both at the end of the chain and on an error; Failed tells the two apart.
    return !chain.Failed();
  }
};

// N is deduced from the array, so the limit follows the field if its size is changed.
template <size_t N>
void CopyText(WCHAR (&field)[N], const std::u16string &text) {
  platform::WideCopyTruncate(field, N, text);
}

} // namespace

int pjxfile_GetInternalName(const WCHAR *path, WCHAR *name) {
  ProbeFile f;
  if (!f.Open(path)) return 0;
  // A null buffer is allowed: the call then only tells whether the file opens as a project file.
  if (name) platform::WideCopyTruncate(name, 33, f.header.name);
  return 1;
}

int pjxfile_GetLayerInfo(const WCHAR *path, std::vector<pjxfile_LayerInfo> &layers) {
  layers.clear();
  ProbeFile f;
  if (!f.Open(path)) return 0;
  const uint32_t version = f.header.VersionCode();
  return f.ForEach<pjxdef_Layer>(pjxdef_TypeLayer, 0, [&](const pjxdef_Layer &r, uint64_t) {
    pjxfile_LayerInfo info;
    CopyText(info.name, r.name);
    if (version >= 217) CopyText(info.note, r.note);
    // Files of version 2.13 keep a colour index in the low byte.
    info.color = version == 213 ? ColorPalette::DefaultColorPalette[r.rgb & 0xFF] : r.rgb;
    info.state = r.state;
    info.avoidanceProximity = r.avoidanceProximity;
    layers.push_back(info);
  }) ? 1 : 0;
}

int pjxfile_GetSurfaceInfo(const WCHAR *path, std::vector<pjxfile_SurfaceInfo> &surfaces) {
  surfaces.clear();
  ProbeFile f;
  if (!f.Open(path)) return 0;
  auto add = [&](const std::u16string &name, const std::u16string &description, uint16_t layer,
                 geosurf_SurfaceType type, uint64_t time) {
    pjxfile_SurfaceInfo info;
    CopyText(info.name, name);
    CopyText(info.description, description);
    info.layer = layer;
    info.type = type;
    info.time = time;
    surfaces.push_back(info);
  };
  // From 2.28 the first alignment record is the profile library, which the header does not count.
  const bool library = f.header.VersionCode() >= 228;
  // The && fixes the order of the entries and stops at the first chain that fails, leaving the
  // entries added so far in the vector.
  return f.ForEach<pjxdef_TIN>(pjxdef_TypeTIN, 0,
                               [&](const pjxdef_TIN &r, uint64_t) {
                                 add(r.name, r.description, r.layer, geosurf_TIN, r.time);
                               }) &&
                 f.ForEach<pjxdef_Plane>(pjxdef_TypePlane, 0,
                                         [&](const pjxdef_Plane &r, uint64_t) {
                                           add(r.name, r.description, r.layer, geosurf_Plane, r.time);
                                         }) &&
                 f.ForEach<pjxdef_Alignment>(pjxdef_TypeAlignment, library ? 1 : 0,
                                             [&](const pjxdef_Alignment &r, uint64_t n) {
                                               // With a header count of 3 the chain may hold 4
                                               // records: number 0 is skipped and 1 to 3 are added.
                                               if (library && n == 0) return;
                                               add(r.name, r.description, r.layer, geosurf_Road, r.time);
                                             }) &&
                 f.ForEach<pjxdef_Grid>(pjxdef_TypeGrid, 0,
                                        [&](const pjxdef_Grid &r, uint64_t) {
                                          add(r.name, r.description, r.layer, geosurf_ZGrid, r.time);
                                        })
             ? 1
             : 0;
}

int pjxfile_GetControlInfo(const WCHAR *path, CString &projection, CString &projection2, CString &geoid,
                           CGeoTransformation *calibration, std::vector<COvaroTransmitterParams> *stations) {
  ProbeFile f;
  if (!f.Open(path)) return 0;
  // The three strings are set before any chain is read, so they are already replaced when a later
  // step returns 0.
  projection = CString(f.header.projection1);
  projection2 = CString(f.header.projection2);
  geoid = CString(f.header.geoidFile);
  if (calibration) {
    calibration->Reset();
    calibration->SetDefaultGridGroundValues(f.header.gridGroundScale, f.header.gridGroundElevation);
    const bool ok = f.ForEach<pjxdef_CalibrationPoint>(
        pjxdef_TypeCalibrationPoint, 0, [&](const pjxdef_CalibrationPoint &r, uint64_t) {
          // Zeroed because the observed triple fills just one of wgs84, further and projected; the
          // other two stay 0.
          geotrans_CalibrationPoint cp{};
          CopyText(cp.name, r.name);
          CopyText(cp.description, r.description);
          // The observed triple goes where the writer took it from.
          if (r.flags & pjxdef_CalWGS84)
            cp.wgs84 = geo_llh{r.observed[0], r.observed[1], r.observed[2]};
          else if (r.flags & pjxdef_CalForm80)
            std::copy(std::begin(r.observed), std::end(r.observed), cp.further);
          else
            cp.projected = geo_nee{r.observed[0], r.observed[1], r.observed[2]};
          cp.local = geo_nee{r.local[0], r.local[1], r.local[2]};
          cp.hResidual = r.value1;
          cp.vResidual = r.value2;
          cp.flags = r.flags;
          calibration->AddPoint(&cp, nullptr);
        });
    if (!ok) return 0;
  }
  if (stations) {
    // Collected apart and moved over at the end, so a broken chain leaves the caller's list as it
    // was. The calibration has no such copy: it keeps the points added before a failure.
    std::vector<COvaroTransmitterParams> read;
    const bool ok = f.ForEach<pjxdef_QLX4Station>(pjxdef_TypeStation, 0, [&](const pjxdef_QLX4Station &r, uint64_t) {
      read.push_back(pjxdef_StationFromRecord(r));
    });
    if (!ok) return 0;
    *stations = std::move(read);
  }
  return 1;
}
