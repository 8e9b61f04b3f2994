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
// The file's "no such item" index. In this file it marks a deleted triangle's first corner, a
// triangle edge without a neighbour and a grid cell without a value.
constexpr uint32_t kNone32 = 0xFFFFFFFFu;

// The record may be shorter than R's full layout in files of older versions, so callers that need
// a default other than the decoded one compare record.size() with the field's end and patch the
// result.
template <class R>
R Decode(const std::vector<uint8_t> &record) {
  return pjxdef_DecodeRecord<R>(record.data(), record.size());
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TINs.

void CPJXFile::FileReader::ReadTriangles() {
  // Both tables must be staged before ReadTins, whose records hold just a start reference and a
  // count into them. The break lines are read only if the triangles were sound and the checkpoint
  // did not stop the read.
  if (Ok()) Stage(pjxdef_TypeTriangle, pjxdef_Triangle::kSize, m_triangles);
  Checkpoint(false);
  if (Ok()) Stage(pjxdef_TypeBreakLine, pjxdef_BreakLine::kSize, m_breakLines);
}

// Builds one CGeoTIN per record from its points, then its triangles, then its break lines. Corner,
// neighbour and break-line indices count from the TIN's own first point or triangle, not from the
// start of the shared tables. A false return from the lambda marks the record malformed, and the
// unique_ptr then frees the half-built TIN. What is derived from the finished mesh is built in a
// second pass after the walk.
void CPJXFile::FileReader::ReadTins() {
  // The NEZ records come first in the coordinate pool, so a position that Run has checked against
  // this count can go to CoordAt unchanged.
  const uint64_t nez = m_coordCounts[0];
  Walk(pjxdef_TypeTIN, true, [&](const std::vector<uint8_t> &record) {
    auto r = Decode<pjxdef_TIN>(record);
    // Colours a record too short to hold them keeps.
    if (record.size() < 180) r.profileColor = 0x00FF00;
    // The three colours end at bytes 180, 184 and 188. A 180-byte record, for instance, keeps its
    // own profile colour and takes the defaults for the other two.
    if (record.size() < 184) r.contourColor = 0x00FFFF;
    if (record.size() < 188) r.perimeterColor = 0x0000FF;
    auto tin = std::make_unique<CGeoTIN>();
    tin->SetName(CString(r.name));
    tin->SetDescription(CString(r.description));

    // Points, relative to the TIN's origin.
    const uint32_t n = r.vertexCount;
    uint64_t first = 0;
    // Checking the run before the buffer is sized means a count larger than the staged coordinates
    // ends here and not in a huge allocation.
    if (!Run(pjxdef_TypeNEZ, r.firstVertex, n, nez, first)) return false;
    if (n > 0) {
      if (!tin->ReSizePointBuffer(n)) {
        Fail(pjxfile_NoMemory);
        return false;
      }
      const double originE = r.originE, originN = r.originN;
      for (uint32_t i = 0; i < n; ++i) {
        const Coord c = CoordAt(first + i);
        // A stored coordinate has its easting part first, while the point takes northing first.
        // The elevation is not relative to the origin. Flags start at 0, and the triangle loop
        // sets the in-use bit on points that a triangle touches.
        tin->m_points[i] = geotin_Point{originN + c.n, originE + c.e, c.z, 0};
      }
      tin->m_numPoints = n;
      tin->DeferPointIndex();
    }

    // Triangles: each checked before its edges are linked, the mesh once all are linked.
    const uint32_t m = r.triangleCount;
    if (!Run(pjxdef_TypeTriangle, r.firstTriangle, m, m_triangles.count, first)) return false;
    if (m > 0) {
      // Three entries per triangle with the neighbours as the file names them: triangle 2 owns
      // entries 6 to 8. ValidateTriangle gets the triangle's own three, MeshMatchesFile the whole
      // array once the edges exist.
      std::vector<uint32_t> across(size_t{3} * m, kNone32);
      // Three edges per triangle is the worst case, where no two triangles share one. Above
      // 1431655765 triangles 3 * m would wrap in 32 bits, so the request is clamped. The buffer is
      // cut to the real edge count after the loop.
      if (!tin->ReSizeTriangleBuffer(m) || !tin->ReSizeEdgeBuffer(m > UINT32_MAX / 3 ? UINT32_MAX : 3 * m)) {
        Fail(pjxfile_NoMemory);
        return false;
      }
      tin->m_numTriangles = m;
      tin->m_numEdges = 0;
      for (uint32_t j = 0; j < m; ++j) {
        platform::ByteReader t(m_triangles.At(first + j), pjxdef_Triangle::kSize);
        pjxdef_Triangle stored;
        stored.Decode(t);
        // Corners in 0 to 2, neighbours in 3 to 5, so the neighbour for edge k is v[3 + k].
        const uint32_t v[6] = {stored.v[0], stored.v[1], stored.v[2], stored.n[0], stored.n[1], stored.n[2]};
        geotin_Triangle &tri = tin->m_triangles[j];
        tri = geotin_Triangle{{kNone32, kNone32, kNone32}, {kNone32, kNone32, kNone32}, {0, 0, 0}, 0};
        // A deleted triangle keeps its slot, because neighbour indices count slots. Its corners
        // stay kNone32, which is what the neighbour test of later triangles looks for, and it adds
        // nothing to the active count or the area.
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
          // Neighbours are indices among this TIN's m triangles. One that comes later in the file
          // has not been read yet, so it is linked and recorded as named, and the mesh check after
          // the loop has the last word on it.
          if (o >= m) return false;
          // A neighbour read earlier that is deleted counts as none.
          if (o < j && tin->m_triangles[o].vertex[0] == kNone32) continue;
          nb[k] = &tin->m_triangles[o];
          named[k] = o;
        }
        if (!tin->ValidateTriangle(tri, j, named)) return false;
        for (uint32_t p : tri.vertex) {
          // The flag is tested before it is set so that a point shared by several triangles is
          // counted once: two triangles with a common edge give 4 active points, not 6.
          if (!(tin->m_points[p].flags & geotin_PointInUse)) ++tin->m_numActivePoints;
          tin->m_points[p].flags |= geotin_PointInUse;
        }
        tin->BuildTriangleEdges(&tri, nb[0], nb[1], nb[2]);
        // A first corner of kNone32 after the edges were built means the triangle was given up
        // during linking, which makes the file malformed.
        if (tri.vertex[0] == kNone32) return false;
        ++tin->m_numActiveTriangles;
        const geotin_Point *P = tin->m_points;
        // Elevations are passed as 0, so m_area sums plan areas and not the sloping surface.
        tin->m_area += geo_triangle_area(geo_nee{P[tri.vertex[0]].northing, P[tri.vertex[0]].easting, 0},
                                         geo_nee{P[tri.vertex[1]].northing, P[tri.vertex[1]].easting, 0},
                                         geo_nee{P[tri.vertex[2]].northing, P[tri.vertex[2]].easting, 0});
      }
      // This has to wait until the last triangle is linked, since a triangle's neighbour may be
      // read after it.
      if (!tin->MeshMatchesFile(across.data())) return false;
      if (tin->m_numEdges) tin->ReSizeEdgeBuffer(tin->m_numEdges);
    }

    // Break lines between points of the TIN.
    const uint32_t k = r.breakLineCount;
    if (!Run(pjxdef_TypeBreakLine, r.firstBreakLine, k, m_breakLines.count, first)) return false;
    if (k > 0) {
      // The array comes from malloc, so whatever grows or releases m_segments must use realloc or
      // free, not delete.
      tin->m_segments = static_cast<geotin_LineSegment *>(std::malloc(size_t{k} * sizeof(geotin_LineSegment)));
      if (!tin->m_segments) {
        Fail(pjxfile_NoMemory);
        return false;
      }
      tin->m_segmentCapacity = k;
      for (uint32_t s = 0; s < k; ++s) {
        platform::ByteReader b(m_breakLines.At(first + s), pjxdef_BreakLine::kSize);
        pjxdef_BreakLine line;
        line.Decode(b);
        const uint32_t a = line.v0, c = line.v1;
        if (a >= n || c >= n) return false;
        tin->m_segments[s] = geotin_LineSegment{a, c, geotin_MarkerBreakLine};
        // The count rises with each segment written, so on an early return it covers only segments
        // that are filled in.
        tin->m_numSegments = s + 1;
      }
    }

    // The state word carries two things: bit 0 is the visibility, used from 1.11 on, and the bits
    // of 0x700 are the display state, used from 1.18 on.
    const uint16_t stored = r.state;
    const uint16_t layer = Since(1, 18) ? SurfaceLayer(r.layer) : pjxfile_None;
    if (Since(1, 10)) {
      tin->SetTriangleColor(r.profileColor);
      tin->SetContourColor(r.contourColor);
      tin->SetSegmentColor(r.perimeterColor);
    }
    // OldState compares with the number of TINs registered so far, so it must be evaluated before
    // AddSurface. With a current id of 2, the third TIN is shown, as two are registered when it is
    // reached.
    const uint16_t state = Since(1, 18) ? stored & 0x700 : OldState(m_h.currentTinId, m_p.NumberOfTins());
    // The TIN is released from the unique_ptr only after AddSurface has accepted it. A refused TIN
    // makes the file malformed, whereas a refused plane, alignment or grid is dropped and the read
    // goes on.
    if (!m_p.AddSurface(geosurf_TIN, tin.get(), layer, state, r.time, r.id, nullptr)) return false;
    tin.release();
    m_p.m_surfaces.back()->SetSurfaceVisible(Since(1, 11) ? (stored & 1) : 1);
    return true;
  });
  // Runs after the walk and only if it succeeded: edge associations, holes and regions, extents
  // and the quad tree are worked out from the finished meshes. An error from BuildHolesAndRegions
  // does not fail the read.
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
  Walk(pjxdef_TypePlane, true, [&](const std::vector<uint8_t> &record) {
    auto r = Decode<pjxdef_Plane>(record);
    // Colours a record too short to hold them keeps.
    if (record.size() < 228) r.profileColor = 0xFFFFFF;
    // These defaults reach the plane only in files from 1.13 on, as the colours are not applied at
    // all before that.
    if (record.size() < 232) r.perimeterColor = 0xFFFFFF;
    auto plane = std::make_unique<CGeoPlane>();
    plane->SetName(CString(r.name));
    plane->SetDescription(CString(r.description));
    const geo_nee reference{r.refN, r.refE, r.refZ};
    if (r.flags & pjxdef_PlaneMethod0)
      plane->SetFlatPlane(reference);
    else
      plane->SetSlopingPlane(reference, r.mainfallOrientation, r.mainfall, r.crossfall);
    plane->SetGridInterval(r.gridInterval, geo_null);
    const uint32_t n = r.perimeterCount;
    uint64_t first = 0;
    if (!Run(pjxdef_TypeNEZ, r.firstPerimeter, n, nez, first)) return false;
    std::vector<geo_nee> perimeter(n);
    for (uint32_t i = 0; i < n; ++i) {
      // Perimeter points are stored relative to the reference point. With refN 1000 and refZ 100,
      // a record of n 5 and z 2.5 becomes northing 1005 and, from 1.05 on, elevation 102.5.
      const Coord c = CoordAt(first + i);
      // Files before 1.05 keep the perimeter's elevations as they are.
      perimeter[i] = geo_nee{r.refN + c.n, r.refE + c.e, Floats() ? c.z : r.refZ + c.z};
    }
    plane->SetPerimeter(CGeoPolyLine(perimeter, true));
    if (Since(1, 6)) {
      plane->SetCutFillRatio(r.cutFillRatio);
      plane->SetExtraImportVolume(r.extraImportVolume);
    }
    if (Since(1, 9)) {
      plane->SetValid(r.flags & pjxdef_PlaneValid ? 1 : 0);
      plane->SetActive(r.flags & pjxdef_PlaneActive ? 1 : 0);
    }
    if (Since(1, 13)) {
      plane->SetGridColor(r.profileColor);
      plane->SetPerimeterColor(r.perimeterColor);
    }
    const uint16_t layer = Since(1, 18) ? SurfaceLayer(r.layer) : pjxfile_None;
    const uint16_t state =
        Since(1, 18) ? static_cast<uint16_t>(r.flags & 0x700) : OldState(m_h.currentPlaneId, m_p.NumberOfPlanes());
    // A refused plane is freed by its unique_ptr and the walk goes on. The visibility is set on
    // the last registered surface, so it belongs inside this branch.
    if (m_p.AddSurface(geosurf_Plane, plane.get(), layer, state, r.time, r.id, nullptr)) {
      plane.release();
      m_p.m_surfaces.back()->SetSurfaceVisible(r.flags & pjxdef_PlaneVisible ? 1 : 0);
    }
    return true;
  });
}

void CPJXFile::FileReader::ReadAlignments() {
  // Counts records, including those left out below, so position 0 is the first record in the file
  // and not the first road that could be read.
  uint32_t block = 0;
  // The number of records is not compared with the header's count here, unlike in the other walks
  // of this file.
  Walk(pjxdef_TypeAlignment, false, [&](const std::vector<uint8_t> &record) {
    const auto r = Decode<pjxdef_Alignment>(record);
    const uint32_t position = block++;
    auto road = std::make_unique<CGeoRoad>();
    road->SetName(CString(r.name));
    road->SetDescription(CString(r.description));
    // The road's chains lie in this file; the record's directory names them, and the road
    // reads them as of the project file's version.
    rwxdef_FileHeader header(georoad_HeaderLayout());
    // ReadElements expects a road file's header, so one is put together with the project's version
    // and a directory filled from the record's chain types and offsets. Nothing in it is read from
    // a separate header in the file.
    header.major = m_h.major;
    header.minor = m_h.minor;
    header.directory = blockfile::Directory(pjxdef_Alignment::kChains, blockfile::EntryForm::TypeOffset);
    for (const pjxdef_Alignment::Chain &c : r.chains) header.directory.Add(c.type, 0, c.offset);
    const uint16_t layer = Since(1, 18) ? SurfaceLayer(r.layer) : pjxfile_None;
    const uint16_t state =
        Since(1, 18) ? r.state & 0x700 : OldState(m_h.currentAlignmentId, m_p.NumberOfAlignments());
    if (!road->ReadElements(m_in, header)) return true; // left out, the read goes on
    // From 2.28 on the first alignment record is a container for templates. They become entries of
    // m_profiles, and the road itself is not registered as a surface.
    if (position == 0 && Since(2, 28)) {
      // The template library.
      for (int t = 0; t < road->NumberTemplates(); ++t) {
        CGeoTemplate templ;
        if (road->GetNthTemplate(t, &templ)) m_p.m_profiles.push_back(std::make_unique<CPJXTemplateProfile>(templ));
      }
      return true;
    }
    if (m_p.AddSurface(geosurf_Road, road.get(), layer, state, r.time, r.id, nullptr)) road.release();
    return true;
  });
  Checkpoint(false);
}

// ---------------------------------------------------------------------------------------------
// Grids.

void CPJXFile::FileReader::ReadGridCells() {
  // The index and data tables run in parallel: one position gives a cell's number in the first and
  // its values in the second. ReadGrids relies on both being staged.
  if (Ok()) Stage(pjxdef_TypeGridIndex, pjxdef_GridIndex::kSize, m_cellIndex);
  Checkpoint(false);
  // Data records of at most 20 bytes, each into a zeroed 20-byte slot.
  if (Ok()) {
    // Stage wants records of exactly the slot's size, so the data goes through Walk instead. The
    // size must be set for At, which multiplies by it.
    m_cellData = Table{};
    m_cellData.size = pjxdef_GridData::kSize;
    Walk(pjxdef_TypeGridData, true, [&](const std::vector<uint8_t> &record) {
      if (record.size() > pjxdef_GridData::kSize) return false;
      const size_t at = m_cellData.bytes.size();
      // The zero fill gives missing trailing fields a defined value. A 12-byte record holds
      // elevation, flags and value2; its time offset and value4 then read as 0, so the cell's time
      // equals the grid's creation time.
      m_cellData.bytes.resize(at + pjxdef_GridData::kSize, 0);
      std::copy(record.begin(), record.end(), m_cellData.bytes.begin() + at);
      ++m_cellData.count;
      return true;
    });
  }
  Checkpoint(true);
}

void CPJXFile::FileReader::ReadGrids() {
  // Lives outside the lambda because grid records carry no start reference: a grid's cells begin
  // where those of the previous grid end.
  uint64_t e = 0; // running position in the cell tables
  Walk(pjxdef_TypeGrid, true, [&](const std::vector<uint8_t> &record) {
    auto r = Decode<pjxdef_Grid>(record);
    if (record.size() < 728) r.scalarY = 1.0;
    auto grid = std::make_unique<CGeoZGrid>();
    grid->SetName(CString(r.name));
    grid->SetDescription(CString(r.description));
    const int32_t columns = static_cast<int32_t>(r.dimX), rows = static_cast<int32_t>(r.dimY);
    // Cells: column = v / rows, row = v mod rows (the cell number is column x rows + row).
    const uint64_t n =
        Since(2, 7) ? r.cellCount : (columns > 0 && rows > 0 ? uint64_t(columns) * uint64_t(rows) : 0);
    // Compares with what is left instead of adding e + n, which could wrap. With 100 staged cells
    // and e at 90, a grid of 20 is refused because 10 remain; if e were past the end, the
    // remainder would be 0.
    if (n > m_cellIndex.count - std::min(e, m_cellIndex.count) || n > m_cellData.count - std::min(e, m_cellData.count))
      return false;
    // A grid the model cannot hold is left out, as one the registry refuses.
    if (!grid->SetGrid(r.originX, r.originY, r.orientation, r.interval, columns, rows, r.scalarY,
                       Since(2, 22) ? r.staggerX : 0.0)) {
      // The cells of a grid left out must still be passed over, or the next grid would read them
      // as its own.
      e += n;
      return true;
    }
    // The cells' times count from the grid's own creation time.
    grid->m_created = r.created;
    // e moves in the loop header, so the continue for an empty cell advances it too and the tables
    // stay in step.
    for (uint64_t c = 0; c < n; ++c, ++e) {
      uint32_t v = platform::ByteReader(m_cellIndex.At(e), pjxdef_GridIndex::kSize).U32();
      if (v == kNone32) continue;
      // Before 2.07 an index entry only tells whether the cell is empty; the cell's number is its
      // position within the grid. The empty test above must therefore come first.
      if (!Since(2, 7)) v = static_cast<uint32_t>(c);
      // With 5 columns of 10 rows, v = 37 is column 3, row 7, while v = 50 would be column 5 and
      // is refused.
      if (v / uint32_t(rows) >= uint32_t(columns)) return false;
      const int column = static_cast<int>(v / uint32_t(rows)), row = static_cast<int>(v % uint32_t(rows));
      // The reads below follow the slot's layout: elevation, flags, value2, time, value4. Each
      // call moves the reader on, so their order must not change.
      platform::ByteReader d(m_cellData.At(e), pjxdef_GridData::kSize);
      const float elevation = d.F32();
      const unsigned int flags = d.U32(), value2 = d.U32();
      // The offset is stored in steps of 10: a creation time of 1000 and a stored 6 give 1060. The
      // 10ull makes the product 64-bit, as it would wrap in 32 bits for offsets above 429496729.
      const unsigned long long time = r.created + 10ull * d.U32();
      const float value4 = d.F32();
      grid->SetValue(column, row, &elevation, &flags, &value2, &time, &value4);
    }
    // Set after the cells are filled, so the stored time is the one that stands, whatever SetValue
    // does to it.
    if (Since(2, 10)) grid->m_lastCellUpdate = r.lastUpdate;
    ApplyGridSettings(*grid, r);

    const uint16_t layer = Since(1, 18) ? SurfaceLayer(r.layer) : pjxfile_None;
    const uint16_t state = Since(1, 18) ? r.state & 0x700 : OldState(m_h.currentGridId, m_p.NumberOfGrids());
    // Each type bit set, in order: the last one wins.
    static constexpr geogrid_GridType types[] = {0, 1, 2, 3, 4, 6};
    // Bit 5 stands for type 6, not 5. A state with bits 2 and 5 set calls SetType(2) and then
    // SetType(6), leaving the grid at type 6.
    for (int bit = 0; bit < 6; ++bit)
      if (r.state & (1u << bit)) grid->SetType(types[bit]);
    if (m_p.AddSurface(geosurf_ZGrid, grid.get(), layer, state, r.time, r.id, nullptr)) grid.release();
    return true;
  });
  Checkpoint(false);
}

void CPJXFile::FileReader::ApplyGridSettings(CGeoZGrid &grid, const pjxdef_Grid &r) const {
  // The record holds these in the order A, C, B, so the crossed indices are intended.
  grid.m_colourSettingA = r.coloring[0];
  grid.m_colourSettingC = r.coloring[1];
  grid.m_colourSettingB = r.coloring[2];
  for (auto &list : grid.m_colourLists) list.clear();
  if (Since(1, 19)) {
    grid.m_bandWidths[0] = r.value336;
    grid.m_bandWidths[1] = r.value352;
    std::copy(std::begin(r.colours), std::end(r.colours), grid.m_colours);
    if (Since(2, 12)) {
      for (int t = 0; t < 3; ++t) grid.m_colourLists[t].assign(std::begin(r.tables[t]), std::end(r.tables[t]));
    } else {
      // Older files keep the tables in the colour fields: table 1 = {-1, the colours at 372 to
      // 384}, table 2 = the colours at 388 to 400; each padded with -1 to 13 entries.
      grid.m_colourLists[1] = {0xFFFFFFFFu, r.colours[3], r.colours[4], r.colours[5], r.colours[6]};
      grid.m_colourLists[2] = {r.colours[7], r.colours[8], r.colours[9], r.colours[10]};
      // Table 0 has no source in these files and becomes 13 entries of -1. Table 1 gets 8 added to
      // its 5, table 2 gets 9 added to its 4.
      for (auto &list : grid.m_colourLists) list.resize(13, 0xFFFFFFFFu);
    }
  }
  // The major test is not redundant: Since compares major x 100 + minor, so a file of version
  // 1.101 would count as 201 and pass Since(2, 1) by itself.
  if (m_h.major >= 2 && Since(2, 1)) {
    std::copy(std::begin(r.params404), std::end(r.params404), grid.m_projectSettings.values1);
    // The three u16 in the order they are written.
    std::copy(std::begin(r.words492), std::end(r.words492), grid.m_projectSettings.words1);
    std::copy(std::begin(r.params498), std::end(r.params498), grid.m_projectSettings.values2);
  }
  if (Since(2, 16)) {
    grid.m_type7Settings[0] = r.value704;
    grid.m_type7Settings[1] = r.value712;
  }
}

// ---------------------------------------------------------------------------------------------
// Hole patterns.

void CPJXFile::FileReader::ReadPatterns() {
  // The holes are staged first because a pattern record refers to its holes by start and count.
  if (!Stage(pjxdef_TypeHole, pjxdef_Hole::kSize, m_holes)) return;
  Walk(pjxdef_TypeHolePattern, true, [&](const std::vector<uint8_t> &record) {
    if (record.size() > pjxdef_HolePattern::kSize) return false;
    const auto r = Decode<pjxdef_HolePattern>(record);
    CDrillPattern pattern;
    pattern.SetName(CString(r.name));
    pattern.SetDescription(CString(r.description));
    // Patterns of older files keep the values CDrillPattern's constructor gave these settings;
    // their name, description and holes are still read.
    if (Since(2, 24)) {
      pattern.SetFlags(r.flags);
      pattern.HoleBurden() = r.burden;
      pattern.HoleSpacing() = r.spacing;
      pattern.Orientation() = r.orientation;
      pattern.HoleAngle() = r.angle;
      pattern.HoleDirection() = r.direction;
      pattern.HoleDepth() = r.depth;
      pattern.HoleExtension() = r.extension;
      pattern.RowCount() = r.rows;
      pattern.ColCount() = r.columns;
      pattern.RowOriginOffset() = r.rowOriginOffset;
      pattern.ColOriginOffset() = r.columnOriginOffset;
      pattern.Origin() = CGeoPoint(r.origin[0], r.origin[1], r.origin[2]);
      pattern.HoleDiameter() = r.diameter;
      pattern.AlignmentReference() = r.alignmentReference;
      pattern.ElevationReference() = r.elevationReference;
      pattern.RowStartLabel() = CString(r.rowStartLabel);
      pattern.ColStartLabel() = CString(r.columnStartLabel);
      if (Since(2, 25)) pattern.HoleRL() = r.rl;
    }
    uint64_t first = 0;
    if (!Run(pjxdef_TypeHole, r.firstHole, r.holeCount, m_holes.count, first)) return false;
    for (uint32_t h = 0; h < r.holeCount; ++h) {
      platform::ByteReader b(m_holes.At(first + h), pjxdef_Hole::kSize);
      pjxdef_Hole hole;
      hole.Decode(b);
      CGeoPoint start(hole.start[0], hole.start[1], hole.start[2]), end(hole.end[0], hole.end[1], hole.end[2]);
      pattern.push_back(CDrillHole(CString(hole.name), start, end, hole.diameter));
    }
    // The pattern is a local object, so AddPattern must take over its content during the call. A
    // result of 0 makes the file malformed. The state is passed as stored, without the 0x700 mask
    // used for surfaces.
    return m_p.AddPattern(&pattern, SurfaceLayer(r.layer), r.state, r.time, r.id) != 0;
  });
}

// ---------------------------------------------------------------------------------------------
// Site data.

void CPJXFile::FileReader::ApplyCalibrationSettings() {
  CGeoTransformation &t = m_p.m_transformation;
  t.SetUseWGS84System(Since(2, 20) ? (m_h.flags & pjxdef_HeaderWGS84) != 0 : true);
  // Projection use is off and the geoid reset while the new settings go in. The header's flag is
  // applied only after SetProjection has been given both names.
  t.SetUseProjection(0);
  t.ResetGeoid(0);
  t.SetDefaultScaleAndRotation(m_h.defaultScale, m_h.defaultRotation);
  t.SetDefaultGridGroundValues(m_h.gridGroundScale, m_h.gridGroundElevation);
  t.SetProjection(CString(m_h.projection1), CString(m_h.projection2));
  t.SetUseProjection((m_h.flags & pjxdef_HeaderProjection) ? 1 : 0);
  t.SetGeoidFile(CString(m_h.geoidFile), (m_h.flags & pjxdef_HeaderGeoid) ? 1 : 0);
  t.SetSnakeGridDataFileName(CString(m_h.snakeGridFile));
}

void CPJXFile::FileReader::ReadCalibrationPoints() {
  Walk(pjxdef_TypeCalibrationPoint, true, [&](const std::vector<uint8_t> &record) {
    if (record.size() > pjxdef_CalibrationPoint::kSize) return false;
    const auto r = Decode<pjxdef_CalibrationPoint>(record);
    geotrans_CalibrationPoint p{};
    platform::WideCopyTruncate(p.name, 33, r.name);
    platform::WideCopyTruncate(p.description, 65, r.description);
    // The three possible forms of the observed position start as null, and at most one is filled
    // below. A point with none of the three flags keeps them all null.
    p.wgs84 = geo_llh{geo_null, geo_null, geo_null};
    p.further[0] = p.further[1] = p.further[2] = geo_null;
    p.projected = geo_nee{geo_null, geo_null, geo_null};
    p.local = geo_nee{r.local[0], r.local[1], r.local[2]};
    p.hResidual = r.value1;
    p.vResidual = r.value2;
    p.flags = r.flags;
    // Matches ApplyCalibrationSettings, which turns the WGS84 system on for files before 2.20.
    // Their observed triple therefore takes the first branch below, whatever other flags are
    // stored.
    if (!Since(2, 20)) p.flags |= pjxdef_CalWGS84;
    // The writer's precedence: the WGS84 triple, then that of 0x80, then that of 0x100.
    const double *o = r.observed;
    if (p.flags & pjxdef_CalWGS84)
      p.wgs84 = geo_llh{o[0], o[1], o[2]};
    else if (p.flags & pjxdef_CalForm80)
      std::copy(o, o + 3, p.further);
    else if (p.flags & pjxdef_CalForm100)
      p.projected = geo_nee{o[0], o[1], o[2]};
    geotrans_Error ignored;
    // A point that AddPoint refuses does not fail the read; its error is dropped.
    m_p.m_transformation.AddPoint(&p, &ignored);
    return true;
  });
  Checkpoint(false);
}

void CPJXFile::FileReader::ReadAlmanac() {
  Table almanac; // read and dropped
  // Although the data is not kept, staging it still checks the chain and the record count, so a
  // damaged almanac fails the read.
  Stage(pjxdef_TypeAlmanac, pjxdef_Almanac::kSize, almanac);
  Checkpoint(false);
}

void CPJXFile::FileReader::ReadStations() {
  Table t;
  if (Stage(pjxdef_TypeStation, pjxdef_QLX4Station::kSize, t))
    for (uint64_t i = 0; i < t.count; ++i) {
      platform::ByteReader b(t.At(i), pjxdef_QLX4Station::kSize);
      pjxdef_QLX4Station r;
      r.Decode(b);
      m_p.m_stations.push_back(pjxdef_StationFromRecord(r));
    }
  Checkpoint(false);
}

void CPJXFile::FileReader::ApplySeedPoint() {
  // Needs the calibration points in place, as it searches them by name without regard to case. The
  // loop does not stop at a match, so if several points share the seed's name, SetSeedPoint is
  // called for each and the last call comes from the highest index.
  CGeoTransformation &t = m_p.m_transformation;
  for (int i = 0; i < t.NumberOfPoints(); ++i) {
    geotrans_CalibrationPoint p;
    if (t.GetNthPoint(i, &p) && platform::WideCompareNoCase(std::u16string_view(p.name), m_h.seedName) == 0) t.SetSeedPoint(i, p.wgs84);
  }
}

void CPJXFile::FileReader::ReadConnections() {
  if (m_h.count[pjxdef_TypeWorkNest] == 0 || m_first[pjxdef_TypeWorkNest] == blockfile::kNoOffset) return;
  blockfile::SectionSpec spec;
  spec.type = pjxdef_TypeWorkNest;
  // The chain is read directly, not through Walk, because the record size is judged block by
  // block. The number of records found is not compared with the header's count.
  blockfile::ChainReader chain(m_in, blockfile::kBlock18, spec, m_first[pjxdef_TypeWorkNest]);
  int64_t slot = 0;
  while (chain.Next()) {
    const uint32_t count = chain.Count();
    // Blocks of another record size are skipped.
    if (chain.ItemSize() == pjxdef_WorkNestSize) {
      platform::ByteReader items = chain.Items();
      for (uint32_t i = 0; i < count && items.Ok(); ++i) {
        pjxdef_WorkNestConnection c{};
        pjxdef_DecodeWorkNest(items, c);
        // Only complete records are applied; slots past the fourth are refused.
        if (items.Ok())
          m_p.SetWorkNestConnectionParams(m_p.m_workNestId, CString(c.text1), CString(c.text2), CString(c.text3),
                                          c.number1, c.number2, static_cast<int>(std::min<int64_t>(slot + i, 4)));
      }
    }
    // Skipped blocks count as well, so a connection's slot is its position in the whole chain:
    // after a skipped block of 2 records, the next one goes to slot 2.
    slot += count;
  }
  // Next returns false both at the end and on damage, so the two are told apart here. Connections
  // from blocks before the damage have been applied by then.
  if (chain.Failed()) Fail(pjxfile_BadFile);
}

void CPJXFile::FileReader::ReadComment() {
  if (m_first[pjxdef_TypeComment] == blockfile::kNoOffset) return;
  blockfile::SectionSpec spec;
  spec.type = pjxdef_TypeComment;
  blockfile::ChainReader chain(m_in, blockfile::kBlock18, spec, m_first[pjxdef_TypeComment]);
  // The first block only, of at most one record of at most 2050 bytes.
  if (!chain.Next() || chain.Count() > 1 || (chain.Count() == 1 && chain.ItemSize() > pjxdef_CommentSize)) {
    Fail(pjxfile_BadFile);
    return;
  }
  // A block without records is valid and leaves m_comment as it was.
  if (chain.Count() == 0) return;
  platform::ByteReader items = chain.Items();
  // The record size is in bytes and the field length in 16-bit units, so the largest record of
  // 2050 bytes gives 1025 units.
  const std::u16string text = items.WideField(chain.ItemSize() / 2);
  if (!items.Ok()) {
    Fail(pjxfile_BadFile);
    return;
  }
  m_p.m_comment = CString(text);
}
