// The probes that look into a project file without loading it: over files our writer made and
// over small files of older versions built record by record.
#include <gtest/gtest.h>

#include "foundation/ColorPalette.h"
#include "project/CPJXFile.h"
#include "project/PJXFileFormat.h"
#include "project/PJXFileProbes.h"
#include "tests/FixedClock.h"
#include "tests/TempFolder.h"
#include "tests/project/PjxTestProject.h"

namespace {

class PjxProbeTest : public ::testing::Test {
protected:
  std::u16string Path(const std::string &name) const { return m_folder.WideFile(name); }
  std::string Native(const std::string &name) const { return m_folder.File(name); }

  // A file of the given version holding layer records of `recordSize` bytes (the current
  // record cut short for older versions).
  std::u16string OldLayerFile(const std::string &name, uint32_t minor, uint16_t recordSize,
                              const std::vector<pjxdef_Layer> &layers) {
    blockfile::Writer out(pjxdef_HeaderLayout());
    EXPECT_TRUE(out.Create(Path(name).c_str()));
    pjxdef_FileHeader h;
    h.major = 2;
    h.minor = minor;
    h.count[pjxdef_TypeLayer] = static_cast<uint32_t>(layers.size());
    out.GetHeader().major = 2;
    out.GetHeader().minor = minor;
    platform::ByteWriter image;
    h.Encode(image);
    out.GetHeader().SetFields(0, image);
    out.WriteHeader();
    blockfile::SectionSpec spec = pjxdef_Section(pjxdef_TypeLayer);
    spec.itemSize = recordSize;
    blockfile::ChainWriter chain(out, pjxdef_BlockLayout, spec);
    for (const pjxdef_Layer &l : layers) {
      platform::ByteWriter w;
      l.Encode(w);
      chain.Add(w.Data(), recordSize);
    }
    chain.Finish();
    EXPECT_TRUE(out.Commit());
    return Path(name);
  }

  TempFolder m_folder;
};

} // namespace

TEST_F(PjxProbeTest, AWrittenProjectIsSeenThroughEveryProbe) {
  FixedClock clock;
  CPJXFile p;
  pjxtest::BuildFullProject(p);
  // A second road: two road entries, the profile library not among them.
  auto *road = new CGeoRoad;
  roadfixtures::GoldenRoad(*road);
  p.AddAlignment(road, 0xFFFF, 0x100, pjxtest::kMillis, 12, nullptr);
  ASSERT_EQ(p.Write(Path("full.pjx").c_str(), nullptr), 1);
  const std::u16string path = Path("full.pjx");

  WCHAR name[33] = {};
  ASSERT_EQ(pjxfile_GetInternalName(path.c_str(), name), 1);
  EXPECT_EQ(std::u16string(name), u"Full project");

  std::vector<pjxfile_LayerInfo> layers;
  ASSERT_EQ(pjxfile_GetLayerInfo(path.c_str(), layers), 1);
  ASSERT_EQ(layers.size(), 2u);
  EXPECT_EQ(std::u16string(layers[1].name), u"Lines");
  EXPECT_EQ(layers[1].color, p.GetColorPalette()[5]);
  EXPECT_EQ(layers[1].avoidanceProximity, 2.5);
  EXPECT_EQ(layers[0].state, p.LayerState(0));

  std::vector<pjxfile_SurfaceInfo> surfaces;
  ASSERT_EQ(pjxfile_GetSurfaceInfo(path.c_str(), surfaces), 1);
  std::vector<std::pair<std::u16string, geosurf_SurfaceType>> seen;
  for (const pjxfile_SurfaceInfo &s : surfaces) seen.push_back({s.name, s.type});
  const std::vector<std::pair<std::u16string, geosurf_SurfaceType>> expected = {
      {u"Ground", geosurf_TIN},  {u"Pad", geosurf_Plane},  {u"Full road \u00E9", geosurf_Road},
      {u"R1", geosurf_Road},     {u"Wide", geosurf_ZGrid}, {u"Tall", geosurf_ZGrid}};
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(surfaces[2].layer, 1);
  EXPECT_EQ(surfaces[2].time, pjxtest::kMillis);
  EXPECT_EQ(std::u16string(surfaces[2].description), u"Every element, both sides");

  CString projection, projection2, geoid;
  CGeoTransformation calibration;
  std::vector<COvaroTransmitterParams> stations(3);
  ASSERT_EQ(pjxfile_GetControlInfo(path.c_str(), projection, projection2, geoid, &calibration, &stations), 1);
  ASSERT_EQ(calibration.NumberOfPoints(), 1);
  geotrans_CalibrationPoint cp{};
  calibration.GetNthPoint(0, &cp);
  EXPECT_EQ(std::u16string(cp.name), u"CP1");
  EXPECT_EQ(cp.wgs84.latitude, 0.9);
  EXPECT_EQ(cp.local.easting, 2000.0);
  ASSERT_EQ(stations.size(), 1u);
  EXPECT_EQ(stations[0].Name.str(), u"Base");
  EXPECT_EQ(stations[0].Channel, 3);
  EXPECT_EQ(stations[0].Position.elevation, 60.0);

  // Without roads counted in the header, the alignment chain is not entered.
  std::string bytes = ReadAll(Native("full.pjx"));
  bytes[566] = bytes[567] = 0;
  WriteAll(Native("noroads.pjx"), bytes);
  ASSERT_EQ(pjxfile_GetSurfaceInfo(Path("noroads.pjx").c_str(), surfaces), 1);
  EXPECT_EQ(surfaces.size(), 4u);

  // A byte of the magic changed: every probe refuses the file.
  for (size_t i = 0; i < 11; ++i) {
    std::string bad = ReadAll(Native("full.pjx"));
    bad[i] = static_cast<char>(bad[i] ^ 0x20);
    WriteAll(Native("bad.pjx"), bad);
    const std::u16string b = Path("bad.pjx");
    EXPECT_EQ(pjxfile_GetInternalName(b.c_str(), name), 0) << i;
    EXPECT_EQ(pjxfile_GetLayerInfo(b.c_str(), layers), 0) << i;
    EXPECT_EQ(pjxfile_GetSurfaceInfo(b.c_str(), surfaces), 0) << i;
    EXPECT_EQ(pjxfile_GetControlInfo(b.c_str(), projection, projection2, geoid, nullptr, nullptr), 0) << i;
  }
  EXPECT_EQ(pjxfile_GetInternalName(Path("none.pjx").c_str(), name), 0);
}

TEST_F(PjxProbeTest, OlderLayerRecords) {
  pjxdef_Layer layer;
  layer.name = u"Old";
  layer.rgb = 0x00FF00FF;
  layer.avoidanceProximity = 4;
  layer.note = u"note";
  std::vector<pjxfile_LayerInfo> info;

  // A record that ends before the proximity: no note, proximity 0.
  ASSERT_EQ(pjxfile_GetLayerInfo(OldLayerFile("short.pjx", 16, 186, {layer}).c_str(), info), 1);
  ASSERT_EQ(info.size(), 1u);
  EXPECT_EQ(std::u16string(info[0].name), u"Old");
  EXPECT_EQ(info[0].avoidanceProximity, 0.0);
  EXPECT_EQ(info[0].note[0], 0);
  EXPECT_EQ(info[0].color, 0x00FF00FFu);

  // The note is read from 2.17 on.
  ASSERT_EQ(pjxfile_GetLayerInfo(OldLayerFile("216.pjx", 16, 340, {layer}).c_str(), info), 1);
  EXPECT_EQ(info[0].note[0], 0);
  ASSERT_EQ(pjxfile_GetLayerInfo(OldLayerFile("217.pjx", 17, 340, {layer}).c_str(), info), 1);
  EXPECT_EQ(std::u16string(info[0].note), u"note");

  // 2.13 keeps a colour index in the low byte at 132.
  layer.rgb = 12;
  ASSERT_EQ(pjxfile_GetLayerInfo(OldLayerFile("213.pjx", 13, 340, {layer}).c_str(), info), 1);
  EXPECT_EQ(info[0].color, ColorPalette::DefaultColorPalette[12]);
  ASSERT_EQ(pjxfile_GetLayerInfo(OldLayerFile("214.pjx", 14, 340, {layer}).c_str(), info), 1);
  EXPECT_EQ(info[0].color, 12u);

  // More records in the chain than the header counts: refused; none counted: not entered.
  OldLayerFile("two.pjx", 29, 340, {layer, layer});
  std::string bytes = ReadAll(Native("two.pjx"));
  bytes[514] = 1;
  WriteAll(Native("over.pjx"), bytes);
  EXPECT_EQ(pjxfile_GetLayerInfo(Path("over.pjx").c_str(), info), 0);
  bytes[514] = 0;
  WriteAll(Native("over.pjx"), bytes);
  EXPECT_EQ(pjxfile_GetLayerInfo(Path("over.pjx").c_str(), info), 1);
  EXPECT_TRUE(info.empty());
}
