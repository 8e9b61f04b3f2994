// Reading the project file: the surfaces (TINs, planes, alignments, grids, hole patterns) and
// the site data (calibration, almanac, transmitter stations, seed point, site-service
// connections, comment). The sections run in the order CPJXFileRead.cpp gives.
#include <algorithm>
#include <cstdlib>
#include <memory>

#include "geometry/CGeoPolyLine.h"
#include "geometry/GeoFunctions.h"
#include "platform/TextCodec.h"
#include "project/CPJXFileReader.h"
#include "project/CPJXTemplateProfile.h"
#include "roads/CGeoRoad.h"
#include "surfaces/CDrillPattern.h"
#include "surfaces/CGeoPlane.h"
#include "surfaces/CGeoTIN.h"
#include "surfaces/CGeoZGrid.h"

namespace {

using blockfile::ItemReference;
using pjxread::Fields;
using pjxread::Fit;
constexpr uint32_t kNone32 = 0xFFFFFFFFu;

void PutU32(std::vector<uint8_t> &b, size_t at, uint32_t v) {
  platform::ByteWriter w;
  w.U32(v);
  std::copy_n(w.Data(), 4, b.begin() + at);
}
void PutF64(std::vector<uint8_t> &b, size_t at, double v) {
  platform::ByteWriter w;
  w.F64(v);
  std::copy_n(w.Data(), 8, b.begin() + at);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TINs.

void CPJXFile::FileReader::ReadTriangles() {
  if (Ok()) Stage(14, 24, m_triangles);
  Checkpoint(false);
  if (Ok()) Stage(18, 8, m_breakLines);
}

void CPJXFile::FileReader::ReadTins() {
  const uint64_t nez = m_coordCounts[0];
  Walk(17, true, [&](const std::vector<uint8_t> &record) {
    std::vector<uint8_t> preset(332, 0);
    PutU32(preset, 176, 0x00FF00);
    PutU32(preset, 180, 0x00FFFF);
    PutU32(preset, 184, 0x0000FF);
    const std::vector<uint8_t> r = Fit(record, std::move(preset));
    const Fields f(r);
    auto tin = std::make_unique<CGeoTIN>();
    tin->SetName(CString(f.Text(30, 33)));

    // Points, relative to the TIN's origin.
    const uint32_t n = f.U32(18);
    uint64_t first = 0;
    if (!Run(2, f.U16(2), f.U16(4), n, nez, first)) return false;
    if (n > 0) {
      if (!tin->ReSizePointBuffer(n)) {
        Fail(pjxfile_NoMemory);
        return false;
      }
      const double originE = f.F64(160), originN = f.F64(168);
      for (uint32_t i = 0; i < n; ++i) {
        const Coord &c = m_coords[first + i];
        tin->m_points[i] = geotin_Point{originN + c.n, originE + c.e, c.z, 0};
      }
      tin->m_numPoints = n;
      tin->DeferPointIndex();
    }

    // Triangles: each checked before its edges are linked, the mesh once all are linked.
    const uint32_t m = f.U32(22);
    if (!Run(14, f.U16(8), f.U16(10), m, m_triangles.count, first)) return false;
    if (m > 0) {
      std::vector<uint32_t> across(size_t{3} * m, kNone32);
      if (!tin->ReSizeTriangleBuffer(m) || !tin->ReSizeEdgeBuffer(m > UINT32_MAX / 3 ? UINT32_MAX : 3 * m)) {
        Fail(pjxfile_NoMemory);
        return false;
      }
      tin->m_numTriangles = m;
      tin->m_numEdges = 0;
      for (uint32_t j = 0; j < m; ++j) {
        platform::ByteReader t(m_triangles.At(first + j), 24);
        uint32_t v[6];
        for (uint32_t &x : v) x = t.U32();
        geotin_Triangle &tri = tin->m_triangles[j];
        tri = geotin_Triangle{{kNone32, kNone32, kNone32}, {kNone32, kNone32, kNone32}, {0, 0, 0}, 0};
        if (v[0] == kNone32) {
          tri.flags = geotin_TriangleDeleted;
          continue;
        }
        for (int k = 0; k < 3; ++k) {
          if (v[k] >= n) return false;
          tri.vertex[k] = v[k];
        }
        geotin_Triangle *nb[3] = {nullptr, nullptr, nullptr};
        uint32_t *named = &across[size_t{3} * j];
        for (int k = 0; k < 3; ++k) {
          const uint32_t o = v[3 + k];
          if (o == kNone32) continue;
          if (o >= m) return false;
          // A neighbour read earlier that is deleted counts as none.
          if (o < j && tin->m_triangles[o].vertex[0] == kNone32) continue;
          nb[k] = &tin->m_triangles[o];
          named[k] = o;
        }
        if (!tin->ValidateTriangle(tri, j, named)) return false;
        for (uint32_t p : tri.vertex) {
          if (!(tin->m_points[p].flags & geotin_PointInUse)) ++tin->m_numActivePoints;
          tin->m_points[p].flags |= geotin_PointInUse;
        }
        tin->BuildTriangleEdges(&tri, nb[0], nb[1], nb[2]);
        if (tri.vertex[0] == kNone32) return false;
        ++tin->m_numActiveTriangles;
        const geotin_Point *P = tin->m_points;
        tin->m_area += geo_triangle_area(geo_nee{P[tri.vertex[0]].northing, P[tri.vertex[0]].easting, 0},
                                         geo_nee{P[tri.vertex[1]].northing, P[tri.vertex[1]].easting, 0},
                                         geo_nee{P[tri.vertex[2]].northing, P[tri.vertex[2]].easting, 0});
      }
      if (!tin->MeshMatchesFile(across.data())) return false;
      if (tin->m_numEdges) tin->ReSizeEdgeBuffer(tin->m_numEdges);
    }

    // Break lines between points of the TIN.
    const uint32_t k = f.U32(26);
    if (!Run(18, f.U16(14), f.U16(16), k, m_breakLines.count, first)) return false;
    if (k > 0) {
      tin->m_segments = static_cast<geotin_LineSegment *>(std::malloc(size_t{k} * sizeof(geotin_LineSegment)));
      if (!tin->m_segments) {
        Fail(pjxfile_NoMemory);
        return false;
      }
      tin->m_segmentCapacity = k;
      for (uint32_t s = 0; s < k; ++s) {
        platform::ByteReader b(m_breakLines.At(first + s), 8);
        const uint32_t a = b.U32(), c = b.U32();
        if (a >= n || c >= n) return false;
        tin->m_segments[s] = geotin_LineSegment{a, c, geotin_MarkerBreakLine};
        tin->m_numSegments = s + 1;
      }
    }

    const uint16_t stored = f.U16(188);
    const uint16_t layer = Since(1, 18) ? SurfaceLayer(f.U16(190)) : pjxfile_None;
    if (Since(1, 10)) {
      tin->SetTriangleColor(f.U32(176));
      tin->SetContourColor(f.U32(180));
      tin->SetSegmentColor(f.U32(184));
    }
    const uint16_t state = Since(1, 18) ? stored & 0x700 : OldState(m_hv.currentTin, m_p.NumberOfTins());
    if (!m_p.AddSurface(geosurf_TIN, tin.get(), layer, state, f.U64(192), f.U16(200), nullptr)) return false;
    tin.release();
    m_p.m_surfaces.back()->SetSurfaceVisible(Since(1, 11) ? (stored & 1) : 1);
    return true;
  });
  if (Ok())
    for (CGeoSurfaceImpl *s : m_p.m_kinds[geosurf_TIN]) {
      CGeoTIN *tin = static_cast<CGeoTIN *>(s);
      tin->CheckTriangleEdgeAssociations();
      geotin_Error ignored;
      tin->BuildHolesAndRegions(&ignored);
      tin->MaxMinNEE();
      tin->RebuildTinQuadTree();
    }
  Checkpoint(false);
}

// ---------------------------------------------------------------------------------------------
// Planes and alignments.

void CPJXFile::FileReader::ReadPlanes() {
  const uint64_t nez = m_coordCounts[0];
  Walk(20, true, [&](const std::vector<uint8_t> &record) {
    std::vector<uint8_t> preset(374, 0);
    PutU32(preset, 224, 0xFFFFFF);
    PutU32(preset, 228, 0xFFFFFF);
    const std::vector<uint8_t> r = Fit(record, std::move(preset));
    const Fields f(r);
    auto plane = std::make_unique<CGeoPlane>();
    plane->SetName(CString(f.Text(0, 33)));
    const geo_nee reference{f.F64(148), f.F64(140), f.F64(156)};
    const uint32_t flags = f.U32(220);
    if (flags & 0x4)
      plane->SetFlatPlane(reference);
    else
      plane->SetSlopingPlane(reference, f.F64(164), f.F64(172), f.F64(180));
    plane->SetGridInterval(f.F64(188), geo_null);
    const uint32_t n = f.U32(136);
    uint64_t first = 0;
    if (!Run(2, f.U16(132), f.U16(134), n, nez, first)) return false;
    std::vector<geo_nee> perimeter(n);
    for (uint32_t i = 0; i < n; ++i) {
      const Coord &c = m_coords[first + i];
      perimeter[i] = geo_nee{reference.northing + c.n, reference.easting + c.e, Floats() ? c.z : reference.elevation + c.z};
    }
    CGeoPolyLine line(perimeter, true);
    plane->SetPerimeter(line);
    if (Since(1, 6)) {
      plane->SetCutFillRatio(f.F64(196));
      plane->SetExtraImportVolume(f.F64(204));
    }
    if (Since(1, 9)) {
      plane->SetValid(flags & 0x2 ? 1 : 0);
      plane->SetActive(flags & 0x1 ? 1 : 0);
    }
    if (Since(1, 13)) {
      plane->SetGridColor(f.U32(224));
      plane->SetPerimeterColor(f.U32(228));
    }
    const uint16_t layer = Since(1, 18) ? SurfaceLayer(f.U16(232)) : pjxfile_None;
    const uint16_t state =
        Since(1, 18) ? static_cast<uint16_t>(flags & 0x700) : OldState(m_hv.currentPlane, m_p.NumberOfPlanes());
    if (m_p.AddSurface(geosurf_Plane, plane.get(), layer, state, f.U64(234), f.U16(242), nullptr)) {
      plane.release();
      m_p.m_surfaces.back()->SetSurfaceVisible(flags & 0x8 ? 1 : 0);
    }
    return true;
  });
}

void CPJXFile::FileReader::ReadAlignments() {
  uint32_t block = 0;
  Walk(19, false, [&](const std::vector<uint8_t> &record) {
    const std::vector<uint8_t> r = Fit(record, std::vector<uint8_t>(336, 0));
    const Fields f(r);
    const uint32_t position = block++;
    auto road = std::make_unique<CGeoRoad>();
    road->SetName(CString(f.Text(60, 33)));
    // The road's chains lie in this file; the directory of the record names them, and the
    // road reads them as of the project file's version.
    rwxdef_FileHeader header(georoad_HeaderLayout());
    header.major = m_h.major;
    header.minor = m_h.minor;
    header.directory = blockfile::Directory(10, blockfile::EntryForm::TypeOffset);
    platform::ByteReader d = f.At(0);
    if (!header.directory.Decode(d, 10)) return false;
    const uint16_t layer = Since(1, 18) ? SurfaceLayer(f.U16(194)) : pjxfile_None;
    const uint16_t state = Since(1, 18) ? f.U16(190) & 0x700 : OldState(m_hv.currentAlignment, m_p.NumberOfAlignments());
    if (!road->ReadElements(m_in, header)) return true; // left out, the read goes on
    if (position == 0 && Since(2, 28)) {
      // The template library.
      for (int t = 0; t < road->NumberTemplates(); ++t) {
        CGeoTemplate templ;
        if (road->GetNthTemplate(t, &templ)) m_p.m_profiles.push_back(CPJXTemplateProfile::Make(templ));
      }
      return true;
    }
    if (m_p.AddSurface(geosurf_Road, road.get(), layer, state, f.U64(196), f.U16(204), nullptr)) road.release();
    return true;
  });
  Checkpoint(false);
}

// ---------------------------------------------------------------------------------------------
// Grids.

void CPJXFile::FileReader::ReadGridCells() {
  if (Ok()) Stage(24, 4, m_cellIndex);
  Checkpoint(false);
  // Data records of at most 20 bytes, each into a zeroed 20-byte slot.
  if (Ok()) {
    m_cellData = Table{};
    m_cellData.size = 20;
    Walk(25, true, [&](const std::vector<uint8_t> &record) {
      if (record.size() > 20) return false;
      const size_t at = m_cellData.bytes.size();
      m_cellData.bytes.resize(at + 20, 0);
      std::copy(record.begin(), record.end(), m_cellData.bytes.begin() + at);
      ++m_cellData.count;
      return true;
    });
  }
  Checkpoint(true);
}

void CPJXFile::FileReader::ReadGrids() {
  uint64_t e = 0; // running position in the cell tables
  Walk(23, true, [&](const std::vector<uint8_t> &record) {
    std::vector<uint8_t> preset(866, 0);
    PutF64(preset, 720, 1.0);
    PutF64(preset, 858, 0.0);
    const std::vector<uint8_t> r = Fit(record, std::move(preset));
    const Fields f(r);
    auto grid = std::make_unique<CGeoZGrid>();
    grid->SetName(CString(f.Text(0, 33)));
    const int32_t columns = f.I32(164), rows = f.I32(168);
    // Cells: column = v / rows, row = v mod rows (the cell number is column x rows + row).
    const uint64_t n =
        Since(2, 7) ? f.U32(540) : (columns > 0 && rows > 0 ? uint64_t(columns) * uint64_t(rows) : 0);
    if (n > m_cellIndex.count - std::min(e, m_cellIndex.count) || n > m_cellData.count - std::min(e, m_cellData.count))
      return false;
    // A grid the model cannot hold is left out, as one the registry refuses.
    if (!grid->SetGrid(f.F64(132), f.F64(140), f.F64(156), f.F64(148), columns, rows, f.F64(720), f.F64(858))) {
      e += n;
      return true;
    }
    const uint64_t created = f.U64(198);
    grid->m_created = created;
    for (uint64_t c = 0; c < n; ++c, ++e) {
      uint32_t v = platform::ByteReader(m_cellIndex.At(e), 4).U32();
      if (v == kNone32) continue;
      if (!Since(2, 7)) v = static_cast<uint32_t>(c);
      if (rows <= 0 || v / uint32_t(rows) >= uint32_t(columns)) return false;
      const int column = static_cast<int>(v / uint32_t(rows)), row = static_cast<int>(v % uint32_t(rows));
      platform::ByteReader d(m_cellData.At(e), 20);
      const float elevation = d.F32();
      const unsigned int flags = d.U32(), value2 = d.U32();
      const unsigned long long time = created + 10ull * d.U32();
      const float value4 = d.F32();
      grid->SetValue(column, row, &elevation, &flags, &value2, &time, &value4);
    }
    if (Since(2, 10)) grid->m_lastCellUpdate = f.U32(544);

    const uint16_t stored = f.U16(130);
    const uint16_t layer = Since(1, 18) ? SurfaceLayer(f.U16(334)) : pjxfile_None;
    const uint16_t state = Since(1, 18) ? stored & 0x700 : OldState(m_hv.currentGrid, m_p.NumberOfGrids());
    static constexpr geogrid_GridType types[] = {0, 1, 2, 3, 4, 6};
    for (int bit = 0; bit < 6; ++bit)
      if (stored & (1u << bit)) grid->SetType(types[bit]);
    if (m_p.AddSurface(geosurf_ZGrid, grid.get(), layer, state, f.U64(530), f.U16(538), nullptr)) grid.release();
    return true;
  });
  Checkpoint(false);
}

// ---------------------------------------------------------------------------------------------
// Hole patterns.

void CPJXFile::FileReader::ReadPatterns() {
  if (!Stage(32, 122, m_holes)) return;
  Walk(33, true, [&](const std::vector<uint8_t> &record) {
    if (record.size() > 534) return false;
    const std::vector<uint8_t> r = Fit(record, std::vector<uint8_t>(534, 0));
    const Fields f(r);
    CDrillPattern pattern;
    pattern.SetName(CString(f.Text(0, 33)));
    pattern.SetDescription(CString(f.Text(130, 65)));
    if (Since(2, 24)) {
      pattern.SetFlags(f.U32(290));
      pattern.HoleBurden() = f.F64(326);
      pattern.HoleSpacing() = f.F64(334);
      pattern.Orientation() = f.F64(342);
      pattern.HoleAngle() = f.F64(358);
      pattern.HoleDirection() = f.F64(350);
      pattern.HoleDepth() = f.F64(366);
      pattern.HoleExtension() = f.F64(374);
      pattern.RowCount() = f.U16(318);
      pattern.ColCount() = f.U16(320);
      pattern.RowOriginOffset() = f.U16(322);
      pattern.ColOriginOffset() = f.U16(324);
      pattern.Origin() = CGeoPoint(f.F64(294), f.F64(302), f.F64(310));
      pattern.HoleDiameter() = f.F64(518);
      pattern.AlignmentReference() = f.U16(382);
      pattern.ElevationReference() = f.U16(384);
      pattern.RowStartLabel() = CString(f.Text(386, 33));
      pattern.ColStartLabel() = CString(f.Text(452, 33));
      if (Since(2, 25)) pattern.HoleRL() = f.F64(526);
    }
    const uint32_t n = f.U32(266);
    uint64_t first = 0;
    if (!Run(32, f.U16(262), f.U16(264), n, m_holes.count, first)) return false;
    for (uint32_t h = 0; h < n; ++h) {
      const std::vector<uint8_t> hole(m_holes.At(first + h), m_holes.At(first + h) + 122);
      const Fields g(hole);
      CGeoPoint start(g.F64(66), g.F64(74), g.F64(82)), end(g.F64(90), g.F64(98), g.F64(106));
      pattern.push_back(CDrillHole(CString(g.Text(0, 33)), start, end, g.F32(114)));
    }
    const uint16_t layer = f.U16(270) < m_p.NumberOfLayers() ? f.U16(270) : pjxfile_None;
    return m_p.AddPattern(&pattern, layer, f.U16(282), f.U64(272), f.U16(280)) != 0;
  });
}

// ---------------------------------------------------------------------------------------------
// Site data.

void CPJXFile::FileReader::ApplyCalibrationSettings() {
  CGeoTransformation &t = m_p.m_transformation;
  t.SetUseWGS84System(Since(2, 20) ? (m_hv.flags & 0x200) != 0 : true);
  t.SetUseProjection(0);
  t.ResetGeoid(0);
  t.SetDefaultScaleAndRotation(m_hv.scale, m_hv.rotation);
  t.SetDefaultGridGroundValues(m_hv.gridGroundScale, m_hv.gridGroundElevation);
  t.SetProjection(CString(m_hv.projection1), CString(Since(2, 4) ? m_hv.projection2 : std::u16string()));
  t.SetUseProjection((m_hv.flags & 0x400) ? 1 : 0);
  t.SetGeoidFile(CString(m_hv.geoid), (m_hv.flags >> 11) & 1);
  t.SetSnakeGridDataFileName(CString(m_hv.snakeGrid));
}

void CPJXFile::FileReader::ReadCalibrationPoints() {
  Walk(15, true, [&](const std::vector<uint8_t> &record) {
    if (record.size() > 264) return false;
    const std::vector<uint8_t> r = Fit(record, std::vector<uint8_t>(264, 0));
    const Fields f(r);
    geotrans_CalibrationPoint p{};
    platform::WideCopyTruncate(p.name, 33, f.Text(0, 33));
    platform::WideCopyTruncate(p.description, 65, f.Text(66, 65));
    p.wgs84 = geo_llh{geo_null, geo_null, geo_null};
    p.further[0] = p.further[1] = p.further[2] = geo_null;
    p.projected = geo_nee{geo_null, geo_null, geo_null};
    p.local = geo_nee{f.F64(220), f.F64(228), f.F64(236)};
    p.hResidual = f.F64(244);
    p.vResidual = f.F64(252);
    p.flags = f.U32(260);
    if (!Since(2, 20)) p.flags |= 0x40;
    const double a = f.F64(196), b = f.F64(204), c = f.F64(212);
    // The writer's order: the WGS84 triple first, then that of 0x80, then that of 0x100.
    if (p.flags & 0x40)
      p.wgs84 = geo_llh{a, b, c};
    else if (p.flags & 0x80) {
      p.further[0] = a;
      p.further[1] = b;
      p.further[2] = c;
    } else if (p.flags & 0x100)
      p.projected = geo_nee{a, b, c};
    geotrans_Error ignored;
    m_p.m_transformation.AddPoint(&p, &ignored);
    return true;
  });
  Checkpoint(false);
}

void CPJXFile::FileReader::ReadAlmanac() {
  Table almanac;
  Stage(16, 96, almanac);
  Checkpoint(false);
}

void CPJXFile::FileReader::ReadStations() {
  Table t;
  if (Stage(26, 214, t))
    for (uint64_t i = 0; i < t.count; ++i) {
      const std::vector<uint8_t> record(t.At(i), t.At(i) + 214);
      const Fields f(record);
      COvaroTransmitterParams s;
      s.Name = CString(platform::Cp1252ToUtf16(f.Narrow(0, 33)));
      s.Description = CString(platform::Cp1252ToUtf16(f.Narrow(33, 32)));
      s.SetType(static_cast<ovaro_TransmitterType>(f.U8(65)));
      s.Channel = f.I32(66);
      s.Enabled = f.U32(70);
      s.Setting1 = f.U32(74);
      s.Setting2 = f.U32(78);
      s.Setting3 = f.F64(82);
      s.Position = geo_nee{f.F64(90), f.F64(98), f.F64(106)};
      s.Setting4 = f.F64(114);
      f.At(122).Bytes(s.SettingBlock, sizeof s.SettingBlock);
      s.Setting6 = f.U32(202);
      s.Setting7 = f.U32(206);
      s.Setting5 = f.U32(210);
      m_p.m_stations.push_back(s);
    }
  Checkpoint(false);
}

void CPJXFile::FileReader::ApplySeedPoint() {
  CGeoTransformation &t = m_p.m_transformation;
  for (int i = 0; i < t.NumberOfPoints(); ++i) {
    geotrans_CalibrationPoint p;
    if (t.GetNthPoint(i, &p) && platform::WideCompareNoCase(std::u16string_view(p.name), m_hv.seed) == 0) t.SetSeedPoint(i, p.wgs84);
  }
}

void CPJXFile::FileReader::ReadConnections() {
  if (m_hv.counts[28] == 0 || m_first[28] == blockfile::kNoOffset) return;
  blockfile::SectionSpec spec;
  spec.type = 28;
  blockfile::ChainReader chain(m_in, blockfile::kBlock18, spec, m_first[28]);
  int64_t slot = 0;
  while (chain.Next()) {
    const uint32_t count = chain.Count();
    if (chain.ItemSize() == 1086) {
      platform::ByteReader items = chain.Items();
      std::vector<uint8_t> record(1086);
      // Only complete records are applied.
      for (uint32_t i = 0; i < count && items.Bytes(record.data(), record.size()); ++i) {
        const Fields f(record);
        m_p.SetWorkNestConnectionParams(m_p.m_workNestId, CString(f.Text(0, 21)), CString(f.Text(42, 257)),
                                        CString(f.Text(556, 261)), f.I32(1078), f.I32(1082),
                                        static_cast<int>(std::min<int64_t>(slot + i, 4)));
      }
    }
    slot += count;
  }
  if (chain.Failed()) Fail(pjxfile_BadFile);
}

void CPJXFile::FileReader::ReadComment() {
  if (m_first[29] == blockfile::kNoOffset) return;
  blockfile::SectionSpec spec;
  spec.type = 29;
  blockfile::ChainReader chain(m_in, blockfile::kBlock18, spec, m_first[29]);
  if (!chain.Next() || chain.Count() > 1 || (chain.Count() == 1 && chain.ItemSize() > 2050)) {
    Fail(pjxfile_BadFile);
    return;
  }
  if (chain.Count() == 0) return;
  platform::ByteReader items = chain.Items();
  std::vector<uint8_t> record(chain.ItemSize());
  if (!items.Bytes(record.data(), record.size())) {
    Fail(pjxfile_BadFile);
    return;
  }
  platform::ByteReader r(record);
  m_p.m_comment = CString(r.WideField(record.size() / 2));
}
