// A project that holds something of every kind the project file stores, for the file's writer
// and reader tests: 30 block types, the most a file can hold (every type but HVD and WGS
// coordinates, the almanac, and the unused and old bulge types).
//
// Coordinates are chosen so that the file's origin arithmetic, (x - origin) + origin, gives x
// back exactly: a layer's coordinates lie within a factor of two of its origin. Times and ids
// are given, but a grid's creation time and the times of string-table entries come from "now":
// build under a FixedClock (tests/FixedClock.h) where two projects must give the same bytes.
#pragma once

#include <vector>

#include "platform/CString.h"
#include "project/CPJXFile.h"
#include "project/CPJXTemplateProfile.h"
#include "roads/CGeoRoad.h"
#include "surfaces/CDrillPattern.h"
#include "surfaces/CGeoPlane.h"
#include "surfaces/CGeoTIN.h"
#include "surfaces/CGeoZGrid.h"
#include "tests/roads/RoadFixtures.h"

namespace pjxtest {

// FILETIME of 2020-01-01 00:00 UTC, and the same in milliseconds since 1970.
inline constexpr uint64_t kFileTime = 132223104000000000ull;
inline constexpr uint64_t kMillis = 1577836800000ull;

// A z-grid of `columns` x `rows` cells with a value in some of them; the cell (c, r) holds the
// elevation 100 + c + r / 100 (so a swapped column and row shows).
inline CGeoZGrid *MakeGrid(const WCHAR *name, int columns, int rows, double originE, double originN) {
  auto *g = new CGeoZGrid;
  g->SetName(name);
  g->SetDescription(u"grid");
  g->SetType(2);
  g->SetGrid(originE, originN, 0.25, 2.0, columns, rows);
  for (int c = 0; c < columns; ++c)
    for (int r = 0; r < rows; ++r) {
      if ((c + r) % 2) continue;
      const float z = static_cast<float>(100.0 + c + r / 100.0);
      const unsigned int flags = 1;
      const unsigned int value2 = static_cast<unsigned int>(10 * c + r);
      const unsigned long long time = kMillis + 1000ull * (c + r);
      const float value4 = 0.5f;
      g->SetValue(c, r, &z, &flags, &value2, &time, &value4);
    }
  return g;
}

// Fills `p` (a new project) with the full content.
inline void BuildFullProject(CPJXFile &p) {
  p.SetName(u"Full project");
  p.SetDescription(u"Every kind of content");
  p.SetWorkNestId(u"WN-1");
  p.SetOwnerId(u"Owner");
  p.SetHeaderDouble(1.25);

  // Layers with points: names and descriptions of every string pool size, codes with a format.
  const uint16_t l0 = p.CreateNewLayer(u"Points", 3, u"P1", u"desc");
  const uint16_t l1 = p.CreateNewLayer(u"Lines", 5, nullptr, nullptr);
  p.SetLayerAvoidanceProximity(l1, 2.5);
  const std::vector<CString> codes = {u"1.5", u"", u"C3"};
  const WCHAR *descriptions[] = {u"abc", u"abcdefg", u"abcdefghijklmno", u"abcdefghijklmnopqrstuvwxyz",
                                 u"a description that is longer than thirty-two characters"};
  for (int i = 0; i < 5; ++i) {
    CGeoPoint pos(5000.0 + 10 * i, 2000.0 + 7 * i, 100.0 + i);
    const CString name = CString(u"PT") + CString(std::u16string(size_t(i * 4 + 1), u'0' + char16_t(i)));
    p.AddPoint(name, descriptions[i], pos, l0, pjxfile_PtGrid | pjxfile_PtAttributes, kMillis + i, 7, u"%06 %s %s",
               i % 2 ? &codes : nullptr);
  }
  CGeoPoint bare(5040.0, 2030.0, 90.0);
  p.AddPoint(nullptr, nullptr, bare, l0, pjxfile_PtGrid, kMillis, 0, nullptr, nullptr);

  // Polylines with arcs on the second layer; one closed, which also makes a region.
  const uint16_t a = p.CreateNewPLine(l1, kMillis, 0, 0);
  p.AddPLineVertex(l1, a, geo_nee{6000.0, 3000.0, 10.0}, 0.0);
  p.AddPLineVertex(l1, a, geo_nee{6010.0, 3000.0, 11.0}, 0.5);
  p.AddPLineVertex(l1, a, geo_nee{6010.0, 3010.0, 12.0}, -0.25);
  const uint16_t b = p.CreateNewPLine(l1, kMillis + 1, 0x20, 4);
  p.AddPLineVertex(l1, b, geo_nee{6020.0, 3020.0, 0.0}, 0.0);
  p.AddPLineVertex(l1, b, geo_nee{6030.0, 3020.0, 0.0}, 0.375);
  p.AddPLineVertex(l1, b, geo_nee{6030.0, 3030.0, 0.0}, 0.0);
  p.ClosePLine(l1, b);
  p.AddRegion(u"Region", l1, b, 0, l1, 0, kMillis);
  p.Region(0)->Id = 61;
  p.AddLabel(u"Label text", l1, geo_nee{6005.0, 3005.0, 1.0}, 1.5, 0.25, 0, 0);

  // Calibration.
  geotrans_CalibrationPoint cp{};
  std::u16string_view cpName = u"CP1";
  std::copy(cpName.begin(), cpName.end(), cp.name);
  cp.wgs84 = geo_llh{0.9, 0.1, 50.0};
  cp.local = geo_nee{5000.0, 2000.0, 100.0};
  cp.flags = 0x40;
  p.Transformation().AddPoint(&cp, nullptr);

  // Profiles and an alignment.
  p.AddProfile(CPJXTemplateProfile(roadfixtures::LaneTemplate()));
  p.AddProfile(CPJXTemplateProfile(roadfixtures::VergeTemplate()));
  auto *road = new CGeoRoad;
  roadfixtures::FullRoad(*road);
  p.AddAlignment(road, l1, 0x100, kMillis, 11, nullptr);

  // A TIN of two triangles with a break line.
  auto *tin = new CGeoTIN;
  tin->SetName(u"Ground");
  const double xyz[] = {3000, 6000, 10, 3010, 6000, 11, 3010, 6010, 12, 3000, 6010, 13};
  const int corners[] = {0, 1, 2, 0, 2, 3};
  tin->SetTINData(xyz, 4, corners, 2, nullptr, 0, nullptr, nullptr, nullptr);
  tin->AddSegment(0, 2, geotin_MarkerBreakLine);
  p.AddTin(tin, 0xFFFF, 0x400, kMillis, 21, nullptr);
  p.SetCurrentTinIndex(0);

  // A plane with a perimeter.
  auto *plane = new CGeoPlane;
  plane->SetName(u"Pad");
  plane->SetSlopingPlane(geo_nee{6000.0, 3000.0, 50.0}, 0.5, 0.02, -0.01);
  CGeoPolyLine perimeter;
  perimeter.push_back(CGeoPoint(6000.0, 3000.0, 50.0));
  perimeter.push_back(CGeoPoint(6100.0, 3000.0, 50.0));
  perimeter.push_back(CGeoPoint(6100.0, 3100.0, 50.0));
  plane->SetPerimeter(perimeter);
  p.AddPlane(plane, 0xFFFF, 0x200, kMillis, 31, nullptr);

  // Grids both ways: more columns than rows and more rows than columns.
  p.AddGrid(MakeGrid(u"Wide", 5, 3, 3000.0, 6000.0), 0xFFFF, 0x100, kMillis, 41, nullptr);
  p.AddGrid(MakeGrid(u"Tall", 3, 5, 3000.0, 6000.0), l0, 0x400, kMillis, 42, nullptr);

  // A hole pattern.
  CDrillPattern pattern;
  pattern.SetName(u"Blast");
  pattern.SetDescription(u"two holes");
  for (int i = 0; i < 2; ++i) {
    CGeoPoint top(6000.0 + i, 3000.0, 50.0), bottom(6000.0 + i, 3000.0, 40.0);
    pattern.push_back(CDrillHole(CString(i ? u"H2" : u"H1"), top, bottom, 0.1));
  }
  pattern.HoleBurden() = 3.0;
  pattern.RowStartLabel() = u"A";
  p.AddPattern(&pattern, l0, 0x100, kMillis, 51);

  // A transmitter station, site-service slots, comment and quick codes.
  COvaroTransmitterParams station;
  station.Name = u"Base";
  station.Description = u"Roof";
  station.Channel = 3;
  station.Position = geo_nee{6000.0, 3000.0, 60.0};
  p.SetOvaroStationData({station});
  p.SetWorkNestConnectionParams(u"", u"one", u"server", u"https://site.example/a", 21211, 30, 0);
  p.SetWorkNestConnectionParams(u"", u"two", u"server2", u"https://site.example/b", 1, 2, 1);
  p.SetComment(u"A comment for the whole project");
  CPJXQuickCode qc;
  qc.Code = u"QC";
  qc.Text1 = u"first";
  qc.Text2 = u"second";
  qc.Texts = {u"x", u"y"};
  qc.CodeValue1 = 3;
  qc.CodeValue2 = 4;
  p.SetQuickCodes({qc});
}

} // namespace pjxtest
