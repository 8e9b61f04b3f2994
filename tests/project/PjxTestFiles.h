// Project files made with the test encoder (PjxTestEncoder.h): a file of any version holding
// one record or more of every kind that version has, with values worked out by hand, and what
// the reader must make of them.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/project/PjxTestEncoder.h"

namespace pjxtest {

// Times used by the files: milliseconds since 1970, and one FILETIME (100 ns since 1601).
inline constexpr uint64_t kRichTime = 1767225600000ull; // 2026-01-01
inline constexpr uint64_t kRichFileTime = kRichTime * 10000 + 116444736000000000ull;

// Layer origin, TIN origin, plane reference, grid origin.
inline constexpr double kLayerE = 1000, kLayerN = 2000;
inline constexpr double kTinE = 500, kTinN = 600;
inline constexpr double kPlaneE = 100, kPlaneN = 200, kPlaneZ = 50;

inline bool Has(uint32_t major, uint32_t minor, uint32_t sinceMajor, uint32_t sinceMinor) {
  return major * 100 + minor >= sinceMajor * 100 + sinceMinor;
}

// A file of the version with: one layer "Survey" (colour index 3, or its RGB before 2.14), two
// points (the first named "P1", described "Kerb", with the format "%06" and the codes "2.5" and
// "X" from 2.20, in stored set 1, colour 5), a closed three-vertex polyline, a label "Gate",
// a TIN of two triangles and one break line, a flat plane "Pad" (from 1.04), a grid "AsBuilt"
// of 3 columns and 2 rows with two cells (from 1.14), a calibration point "CP1" that is the
// seed point, a transmitter station "Base" (from 1.15), two site-service slots and a comment
// (from 2.05), a region "Zone" (from 2.18), a hole pattern "Blast" of two holes (from 2.22),
// feature codes (from 2.26), a quick code (2.29) and, from 2.28, the (empty) template library
// before one alignment. Current TIN id 11 (from 2.06; before, the index 0).
// `parts` leaves groups of records out (the layer is always there), for small files.
enum Parts : uint32_t {
  kPointsAndLines = 0x1, // points, polyline, label
  kTin = 0x2,
  kPlane = 0x4,
  kGrid = 0x8,
  kSiteData = 0x10,    // calibration point, station
  kConnections = 0x20, // site-service slots, comment
  kRegion = 0x40,
  kPattern = 0x80,
  kCodes = 0x100, // feature codes, quick code
  kAlignments = 0x200,
  kAll = 0x3FF,
};
inline Encoder RichFile(uint32_t major, uint32_t minor, uint32_t parts = kAll) {
  Encoder e(major, minor);
  const auto has = [&](uint32_t ma, uint32_t mi) { return Has(major, minor, ma, mi); };
  const auto part = [&](uint32_t p) { return (parts & p) != 0; };
  Rec &h = e.Header();
  h.Text(30, u"Site A").Text(98, u"cp1").U32(24, has(2, 20) ? 0x200 : 0);
  h.F64(164, 0.25).F64(172, 1.5).F64(184, 7.75);
  h.U16(180, has(2, 6) ? 11 : 0);
  if (has(1, 8))
    h.Text(580, u"Earthworks");
  if (has(1, 15))
    h.Text(1110, u"UTM").Text(1240, u"geoid.bin").F64(1370, 0.9996);
  if (has(2, 4))
    h.Text(1382, u"Zone 33");
  if (has(2, 8))
    h.Text(1520, u"WN-1");
  if (has(2, 9))
    h.Text(1586, u"Owner");
  if (has(2, 15))
    h.F64(1652, 12.5);

  // Layer.
  Rec layer = e.New(11);
  layer.U16(0, 0).Text(2, u"Survey").U32(132, has(2, 14) ? 0x0000FF : 0x0000FF).U16(136, 1);
  layer.F64(138, kLayerE).F64(146, kLayerN);
  for (int row = 0; row < 16; ++row)
    layer.U16(154 + 2 * row, static_cast<uint16_t>(0x1000 + row));
  layer.F64(186, 2.5).U8(194, 3).Text(210, u"Note");
  e.Add(11, layer);

  // Points.
  if (part(kPointsAndLines)) {
    const Ref p1 = e.Coord(1.5, 2.5, 10);
    Rec attr = e.New(5);
    attr.R(0, e.String(u"P1")).R(6, e.String(u"Kerb"));
    uint32_t p1Flags = 0x1 | 0x8 | 0x200000 | (5u << 24);
    if (has(2, 20)) {
      const Ref f = e.Add(31, e.New(31).R(0, e.String(u"%06")));
      e.Add(31, e.New(31).R(0, e.String(u"2.5")));
      e.Add(31, e.New(31).R(0, e.String(u"X")));
      attr.U16(12, 3).U16(14, f.block).U16(16, f.index);
      p1Flags |= 0x200 | 0x400;
    } else {
      attr.U16(12, 0).U16(14, 0xFFFE).U16(16, 0xFFFE);
    }
    const Ref a1 = e.Add(5, attr);
    e.Add(1, e.New(1).R(0, p1).R(6, a1).U16(12, 0).U32(14, p1Flags).U64(18, kRichFileTime));
    const Ref p2 = e.Coord(3, 4, 5);
    e.Add(1, e.New(1).R(0, p2).R(6, Ref{}).U16(12, 0).U32(14, 0x1).U64(18, kRichFileTime));

    // Polyline: (0,0,1), (10,0,2), (10,10,3) east, north relative to the layer origin.
    const Ref v0 = e.Coord(0, 0, 1);
    e.Coord(10, 0, 2);
    e.Coord(10, 10, 3);
    const Ref b0 = e.Add(13, e.New(13).F32(0, 0));
    e.Add(13, e.New(13).F32(0, 0.5f));
    e.Add(13, e.New(13).F32(0, 0));
    e.Add(
        12,
        e.New(12).R(0, v0).R(6, b0).U16(12, 3).U16(16, 0xFFFE).U16(20, 0).U16(22, 0x01 | (7 << 8)).U64(24, kRichFileTime));

    // Label.
    if (has(1, 7)) {
      const Ref at = e.Coord(-2, -3, 0);
      Rec la = e.New(5);
      la.R(0, Ref{}).R(6, e.String(u"Gate")).U16(14, 0xFFFE).U16(16, 0xFFFE);
      const Ref la1 = e.Add(5, la);
      e.Add(21, e.New(21).R(0, la1).R(6, at).U16(12, 0).U16(14, 0x20 | (9 << 8)).F32(16, 0.5f).F32(20, 2.0f));
    }
  }

  // TIN: the square (0,0) (10,0) (10,10) (0,10) [E, N] about the origin, two triangles.
  if (part(kTin)) {
    const Ref t0 = e.Coord(-5, -5, 1);
    e.Coord(5, -5, 2);
    e.Coord(5, 5, 3);
    e.Coord(-5, 5, 4);
    const Ref tri = e.Add(14, e.New(14).U32(0, 0).U32(4, 1).U32(8, 2).U32(12, ~0u).U32(16, ~0u).U32(20, 1));
    e.Add(14, e.New(14).U32(0, 0).U32(4, 2).U32(8, 3).U32(12, 0).U32(16, ~0u).U32(20, ~0u));
    const Ref brk = e.Add(18, e.New(18).U32(0, 0).U32(4, 2));
    Rec tin = e.New(17);
    tin.U16(2, t0.block).U16(4, t0.index).U16(8, tri.block).U16(10, tri.index).U16(14, brk.block).U16(16, brk.index);
    tin.U32(18, 4).U32(22, 2).U32(26, 1).Text(30, u"Ground").F64(160, kTinE).F64(168, kTinN);
    tin.U32(176, 0x112233).U32(180, 0x445566).U32(184, 0x778899).U16(188, 0x100 | 1).U16(190, 0);
    tin.U64(192, kRichTime).U16(200, 11).Text(202, u"Ground TIN");
    e.Add(17, tin);
  }

  // Plane: flat, a square perimeter about the reference point.
  if (has(1, 4) && part(kPlane)) {
    const bool floats = e.Floats();
    const Ref q0 = e.Coord(-1, -1, floats ? kPlaneZ : 0);
    e.Coord(1, -1, floats ? kPlaneZ : 0);
    e.Coord(1, 1, floats ? kPlaneZ : 0);
    e.Coord(-1, 1, floats ? kPlaneZ : 0);
    Rec plane = e.New(20);
    plane.Text(0, u"Pad").U16(130, 2).U16(132, q0.block).U16(134, q0.index).U32(136, 4);
    plane.F64(140, kPlaneE).F64(148, kPlaneN).F64(156, kPlaneZ).F64(188, 5).F64(196, 1.25).F64(204, 3.5);
    plane.U32(220, 0x100 | 2 | 1 | 4 | 8).U32(224, 0x00AA00).U32(228, 0x0000BB).U16(232, 0).U64(234, kRichTime);
    plane.U16(242, 12).Text(244, u"Pad plane");
    e.Add(20, plane);
  }

  // Grid: 3 columns, 2 rows; cells (column 2, row 1) and (column 0, row 1).
  if (has(1, 14) && part(kGrid)) {
    Rec grid = e.New(23);
    grid.Text(0, u"AsBuilt").U16(130, 0x100 | 0x02).F64(132, 1000).F64(140, 2000).F64(148, 1).F64(156, 0);
    grid.U32(164, 3).U32(168, 2).U16(172, 20).U64(198, kRichTime).U16(334, 0).U64(530, kRichTime).U16(538, 13);
    grid.U32(540, 2).F64(720, 1.0).Text(728, u"As built");
    e.Add(23, grid);
    // The cell number is column x rows + row. Before 2.07 every cell has an entry, in order,
    // and -1 marks one without data.
    const auto cell = [&](uint32_t number, float elevation) {
      e.Add(25, e.New(25).F32(0, elevation).U32(4, 1).U32(8, 7).U32(12, 100).F32(16, 0.25f));
      e.Add(24, e.New(24).U32(0, number));
    };
    if (has(2, 7)) {
      cell(2 * 2 + 1, 12.5f);
      cell(0 * 2 + 1, 11.0f);
    } else {
      for (uint32_t c = 0; c < 6; ++c) cell(c == 5 || c == 1 ? c : ~0u, c == 5 ? 12.5f : 11.0f);
    }
  }

  // Calibration point, the seed point (its name matched ignoring case).
  if (part(kSiteData)) {
    Rec cp = e.New(15);
    cp.Text(0, u"CP1").Text(66, u"Corner").F64(196, 0.8).F64(204, 0.2).F64(212, 100);
    cp.F64(220, 2000).F64(228, 1000).F64(236, 10).F64(244, 0.001).F64(252, 0.002).U32(260, 0x40);
    e.Add(15, cp);

    if (has(1, 15)) {
      Rec st = e.New(26);
      st.Narrow(0, "Base").Narrow(33, "Roof").U8(65, 1).I32(66, 3).U32(70, 1).U32(74, 4).U32(78, 5).F64(82, 6.5);
      st.F64(90, 2001).F64(98, 1001).F64(106, 20).F64(114, 7.5).U8(122, 0xAB).U32(202, 8).U32(206, 9).U32(210, 1);
      e.Add(26, st);
    }
  }

  if (has(2, 5) && part(kConnections)) {
    for (int k = 0; k < 2; ++k) {
      Rec ws = e.New(28);
      ws.Text(0, k ? u"B" : u"A")
          .Text(42, u"host")
          .Text(556, k ? u"path2" : u"path1")
          .I32(1078, 21211 + k)
          .I32(1082, 30);
      e.Add(28, ws);
    }
    e.Add(29, e.New(29).Text(0, u"Hello"));
  }

  if (has(2, 18) && part(kRegion)) {
    const Ref r0 = e.Coord(kLayerE, kLayerN, 0);
    e.Coord(kLayerE + 5, kLayerN, 0);
    e.Coord(kLayerE + 5, kLayerN + 5, 0);
    const Ref rb = e.Add(13, e.New(13).F32(0, 0));
    e.Add(13, e.New(13).F32(0, 0));
    e.Add(13, e.New(13).F32(0, -0.25f));
    Rec region = e.New(30);
    region.Text(0, u"Zone").U32(130, 0x80 | 0x400 | (4u << 24)).U16(134, 0).U64(136, kRichTime).U16(144, 15);
    region.R(146, r0).R(152, rb).U16(158, 3);
    e.Add(30, region);
  }

  if (has(2, 22) && part(kPattern)) {
    const Ref h0 =
        e.Add(32, e.New(32).Text(0, u"H1").F64(66, 10).F64(74, 20).F64(82, 30).F64(90, 10).F64(98, 20).F64(106, 25).F32(
                      114, 0.1f));
    e.Add(32, e.New(32).Text(0, u"H2").F64(66, 11).F64(74, 21).F64(82, 30).F64(90, 11).F64(98, 21).F64(106, 24).F32(
                  114, 0.1f));
    Rec pat = e.New(33);
    pat.Text(0, u"Blast").Text(130, u"Bench 3").U16(262, h0.block).U16(264, h0.index).U32(266, 2).U16(270, 0);
    pat.U64(272, kRichTime).U16(280, 14).U16(282, 0x100).U32(290, 0x04440001).F64(294, 10).F64(302, 20).F64(310, 30);
    pat.U16(318, 1).U16(320, 2).F64(326, 3).F64(334, 4).F64(342, 0.5).F64(350, 0.25).F64(358, 0.1).F64(366, 5);
    pat.F64(374, 0.5).U16(382, 1).U16(384, 2).Text(386, u"A").Text(452, u"1").F64(518, 0.1).F64(526, 29);
    e.Add(33, pat);
  }

  if (has(2, 26) && part(kCodes)) {
    e.Add(34, e.New(34).U16(0, 0).R(2, e.String(u"Kerb")).U64(8, kRichTime));
    e.Add(34, e.New(34).U16(0, 3).R(2, e.String(u"Y")).U64(8, kRichTime));
  }

  if (has(2, 29) && part(kCodes)) {
    Rec qa = e.New(5);
    const Ref x = e.Add(31, e.New(31).R(0, e.String(u"a")));
    e.Add(31, e.New(31).R(0, e.String(u"b")));
    qa.R(0, e.String(u"T1")).R(6, e.String(u"T2")).U16(12, 2).U16(14, x.block).U16(16, x.index);
    const Ref qattr = e.Add(5, qa);
    e.Add(35, e.New(35).R(0, e.String(u"QC")).R(6, qattr).U16(12, 5).U16(14, 6));
  }

  // Alignments: the empty template library first from 2.28, then a road without elements.
  if (part(kAlignments)) {
    if (has(2, 28))
      e.Add(19, e.New(19));
    e.Add(19, e.New(19).Text(60, u"Main St").U16(190, 0x100).U16(194, 0).U64(196, kRichTime).U16(204, 16));
    e.SetCount(19, 1);
  }
  return e;
}

} // namespace pjxtest
