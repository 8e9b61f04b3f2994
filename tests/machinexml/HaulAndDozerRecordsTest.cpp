// The dump truck and its haul list, the vehicle dimensions, the ag scraper and the dozer
// undercarriage: golden files typed in from their layouts, and what each does beyond its
// table.
#include <gtest/gtest.h>

#include "MachineTestSupport.h"
#include "foundation/GeoConstants.h"
#include "machinexml/MachineRecords.h"

namespace {

XMLDumpTruck Truck() {
  XMLDumpTruck t;
  t.CheckForStopped = true;
  t.CheckForPreviousArea = true;
  t.SaveHaulTracks = true;
  t.ShowAllHaulTracks = true;
  t.StoppingDistanceTolerance = 1.5;
  t.StoppingTimeTolerance = 30;
  t.PreviousAreaDistanceTolerance = 25;
  t.MinimumHaulTrackDistance = 100;
  t.MinimumHaulTrackDuration = 120;
  t.MinimumLoadDumpSpotSeparation = 50.25;
  t.LoadCount = 17;
  t.HasLoad = true;
  t.NewPosLogged = true;
  t.TotalTravelDistance = 12345.678;
  t.LastLoadDumpDistance = 812.5;
  t.LastDumpLoadDistance = geo_null;
  t.LastLoadDumpCycle = 640;
  t.LastDumpLoadCycle = geo_unset_uint;
  // Times as two 32-bit halves, never joined: (1 << 32) + 2 is High 1, Low 2.
  t.FirstLoadTimeHigh = 1;
  t.FirstLoadTimeLow = 2;
  t.LastLoadTimeHigh = 3;
  t.LastLoadTimeLow = 0xFFFFFFFE;
  t.LastDumpTimeHigh = geo_unset_uint;
  t.LastDumpTimeLow = 0;
  t.LastLoadPositionN = 5000.1;
  t.LastLoadPositionE = 3000.2;
  t.LastLoadPositionElev = 101.3;
  t.LastDumpPositionN = 5400;
  t.LastDumpPositionE = 3100;
  t.LastDumpPositionElev = 99;
  t.LastPositionN = 5200;
  t.LastPositionE = 3050;
  t.LastPositionElev = 100;
  t.LastLoggedPositionN = 5199.5;
  t.LastLoggedPositionE = 3049.5;
  t.LastLoggedPositionElev = -0.5;
  t.CurPLLayer = u"Haul road";
  return t;
}

XMLDantotsu Undercarriage() {
  XMLDantotsu d;
  d.HostData = 0x1122334455667788u;
  d.IdlerLeftXPos = 1.1, d.IdlerLeftYPos = -1.2, d.IdlerLeftZPos = 0.3;
  d.IdlerRightXPos = 1.1, d.IdlerRightYPos = 1.2, d.IdlerRightZPos = 0.3;
  d.SprocketLeftXPos = -1.5, d.SprocketLeftYPos = -1.2, d.SprocketLeftZPos = 0.7;
  d.SprocketRightXPos = -1.5, d.SprocketRightYPos = 1.2, d.SprocketRightZPos = 0.7;
  d.IdlerToGroundLeftZ = 0.45, d.IdlerToGroundRightZ = 0.46;
  d.SprocketToGroundLeftZ = 0.8, d.SprocketToGroundRightZ = 0.81;
  d.CuttingEdgeLengthDefault = 0.25, d.CuttingEdgeLength = 0.24;
  d.TrackRollerLinkageHeightDefault = 0.9, d.TrackRollerLinkageHeight = 0.91;
  d.PitchingRodLengthDefault = 1.75, d.PitchingRodLength = geo_null;
  d.TrackShoeWidth = 0.61;
  d.DiggingMode = true;
  d.BladeType = 2, d.BladeLoad = -1, d.CuttingMode = geo_unset_int;
  return d;
}

// The leading member is the host's: a read leaves it as the caller had it.
XMLDantotsu WithHostData(const XMLDantotsu &expected) {
  XMLDantotsu d;
  d.HostData = expected.HostData;
  return d;
}

TEST(HaulAndDozerRecords, AsTheirGoldenFiles) {
  ExpectGoldenRecords<XMLDumpTruck>("XMLDumpTruck.xml", {Truck()});
  ExpectGoldenRecords<XMLVehicleDimensions>("XMLVehicleDimensions.xml", {{12.5, 3.2, 4.0}});
  ExpectGoldenRecords<XMLAgScraper>("XMLAgScraper.xml", {{2}, {geo_unset_uint}});
  ExpectGoldenRecords<XMLDantotsu>("XMLDantotsu.xml", {Undercarriage()}, WithHostData);
}

TEST(HaulAndDozerRecords, TheirTexts) {
  TestMachineFile f;
  struct Case {
    std::function<bool()> op;
    const char16_t *error;
  };
  const Case cases[] = {
      {[&] { return f.CreateRecord(XMLDumpTruck{}, {}); }, u"CreateRecord (DumpTruck): No DOM Document open"},
      {[&] { return f.RemoveRecord(XMLHaulItem{}, 0, {}); }, u"Remove HaulList Record: No DOM Document open"},
      {[&] { return f.CreateRecord(XMLVehicleDimensions{}, {}); },
       u"CreateRecord (XMLVehicleDimensions): No DOM Document open"},
      {[&] { return f.ModifyRecord(XMLVehicleDimensions{}, true, 0, {}); }, u"XMLVehicleDimensions: No DOM Document open"},
      {[&] { return f.RemoveRecord(XMLAgScraper{}, 0, {}); }, u"Remove XMLAgScraper Record: No DOM Document open"},
      {[&] { return f.RemoveRecord(XMLDantotsu{}, 0, {}); }, u"Remove KomatsuAdvanced Record: No DOM Document open"},
  };
  for (const Case &c : cases) {
    EXPECT_FALSE(c.op());
    EXPECT_EQ(c.error, f.LastError());
  }
}

// Reading or modifying a dump truck deletes the <HaulList> children of its element, and no
// other; the eleven DWORDs are optional when read.
TEST(HaulAndDozerRecords, DumpTruckDropsItsHaulListAndReadsWithoutItsCounts) {
  TestMachineFile f;
  NewMachineDocument(f);
  ASSERT_TRUE(f.CreateRecord(Truck(), {}));
  IXMLDOMNodePtr truck = f.CurrentMachine().ChildElement(u"DumpTruck");
  for (int k = 0; k < 3; ++k) truck.AppendChild(truck.CreateElement(u"HaulList"));
  f.CurrentMachine().AppendChild(f.CurrentMachine().CreateElement(u"HaulList"));
  // Without its DWORDs: they keep the caller's values.
  for (const char16_t *name : {u"StoppingTimeTolerance", u"MinimumHaulTrackDuration", u"LoadCount",
                               u"LastLoadDumpCycle", u"LastDumpLoadCycle", u"FirstLoadTimeHigh", u"FirstLoadTimeLow",
                               u"LastLoadTimeHigh", u"LastLoadTimeLow", u"LastDumpTimeHigh", u"LastDumpTimeLow"})
    ASSERT_TRUE(f.RemoveElement(truck, name, 0));

  XMLDumpTruck read;
  read.LoadCount = 99;
  read.FirstLoadTimeLow = 7;
  EXPECT_TRUE(f.ExtractRecord(read, 0, {})) << U8(f.LastError());
  EXPECT_EQ(99u, read.LoadCount);
  EXPECT_EQ(7u, read.FirstLoadTimeLow);
  EXPECT_EQ(u"Haul road", read.CurPLLayer);
  EXPECT_FALSE(truck.ChildElement(u"HaulList"));
  EXPECT_TRUE(f.CurrentMachine().ChildElement(u"HaulList"));
  EXPECT_EQ(u"Extract Record: Could not find DOM Node <HaulList>", f.LastError());

  truck.AppendChild(truck.CreateElement(u"HaulList"));
  EXPECT_TRUE(f.ModifyRecord(Truck(), false, 0, {})) << U8(f.LastError());
  EXPECT_FALSE(truck.ChildElement(u"HaulList"));
  EXPECT_EQ(u"NULL", truck.ChildElement(u"LastDumpTimeHigh").Text());
  EXPECT_TRUE(f.CurrentMachine().ChildElement(u"HaulList"));
  // The one under the Machine goes by the haul item's own removal.
  EXPECT_TRUE(f.RemoveRecord(XMLHaulItem{}, 0, {}));
  EXPECT_FALSE(f.RemoveRecord(XMLHaulItem{}, 0, {}));

  // A truck that is not there: false, and nothing is deleted.
  truck.AppendChild(truck.CreateElement(u"HaulList"));
  EXPECT_FALSE(f.ExtractRecord(read, 1, {}));
  EXPECT_TRUE(truck.ChildElement(u"HaulList"));
  // A missing required member fails the read; the haul list goes all the same.
  ASSERT_TRUE(f.RemoveElement(truck, u"HasLoad", 0));
  EXPECT_FALSE(f.ExtractRecord(read, 0, {}));
  EXPECT_FALSE(truck.ChildElement(u"HaulList"));
}

TEST(HaulAndDozerRecords, DumpTruckModifyCreatesAndRebuilds) {
  TestMachineFile f;
  NewMachineDocument(f);
  EXPECT_FALSE(f.ModifyRecord(Truck(), false, 0, {}));
  EXPECT_FALSE(f.CurrentMachine().ChildElement(u"DumpTruck"));
  ASSERT_TRUE(f.ModifyRecord(Truck(), true, 0, {}));
  IXMLDOMNodePtr truck = f.CurrentMachine().ChildElement(u"DumpTruck");
  EXPECT_EQ(42u, ChildNames(truck).size());
  // A member that cannot be written in place: the truck is written anew.
  Spoil(truck, u"NewStart");
  truck.AppendChild(truck.CreateElement(u"HaulList"));
  ASSERT_TRUE(f.ModifyRecord(Truck(), true, 0, {}));
  XMLDumpTruck read;
  ASSERT_TRUE(f.ExtractRecord(read, 0, {}));
  EXPECT_EQ(Truck(), read);
  EXPECT_EQ(1, xmldoc::RecordIO::CountChildren(f.CurrentMachine(), u"DumpTruck"));
}

TEST(HaulAndDozerRecords, DimensionsAndScraperValues) {
  TestMachineFile f;
  LoadMachine(f, u"<Dimensions><Width>2.5</Width><Height>3</Height></Dimensions>"
                 u"<AgScraper><Scrapers>NULL</Scrapers></AgScraper>");
  XMLVehicleDimensions d{9, 9, 9};
  EXPECT_FALSE(f.ExtractRecord(d, 0, {}));
  EXPECT_EQ((XMLVehicleDimensions{9, 2.5, 3}), d);
  XMLAgScraper s{4};
  EXPECT_TRUE(f.ExtractRecord(s, 0, {}));
  EXPECT_EQ(geo_unset_uint, s.Scrapers);
}

// Its removal takes the older <Dantotsu> of the same position with it, never on its own; the
// older element is never read.
TEST(HaulAndDozerRecords, UndercarriageAndTheOlderElement) {
  const std::u16string older = u"<Dantotsu><IdlerLeftXPos>1</IdlerLeftXPos></Dantotsu>";
  TestMachineFile f;
  LoadMachine(f, older);
  XMLDantotsu d;
  EXPECT_FALSE(f.ExtractRecord(d, 0, {}));
  EXPECT_FALSE(f.RemoveRecord(d, 0, {}));
  EXPECT_TRUE(f.CurrentMachine().ChildElement(u"Dantotsu"));

  ASSERT_TRUE(f.CreateRecord(Undercarriage(), {}));
  EXPECT_TRUE(f.RemoveRecord(d, 0, {}));
  EXPECT_FALSE(f.CurrentMachine().ChildElement(u"Dantotsu"));
  EXPECT_FALSE(f.CurrentMachine().ChildElement(u"KomatsuAdvanced"));

  // A missing DiggingMode fails the read; the others are filled.
  ASSERT_TRUE(f.CreateRecord(Undercarriage(), {}));
  ASSERT_TRUE(f.RemoveElement(f.CurrentMachine().ChildElement(u"KomatsuAdvanced"), u"DiggingMode", 0));
  XMLDantotsu read = WithHostData(Undercarriage());
  EXPECT_FALSE(f.ExtractRecord(read, 0, {}));
  XMLDantotsu expected = Undercarriage();
  expected.DiggingMode = false;
  EXPECT_EQ(expected, read);
}

// A modify that cannot write a member rebuilds at any index: every undercarriage at
// position 0 (with the older element beside it) gives way to the one record at the end.
TEST(HaulAndDozerRecords, UndercarriageRebuildsAtAnyIndex) {
  TestMachineFile f;
  LoadMachine(f, u"<Dantotsu/><Dantotsu/>");
  ASSERT_TRUE(f.CreateRecord(Undercarriage(), {}));
  ASSERT_TRUE(f.CreateRecord(Undercarriage(), {}));
  Spoil(f.CurrentMachine().ChildElement(u"KomatsuAdvanced", 1), u"BladeLoad");
  XMLDantotsu changed = Undercarriage();
  changed.BladeLoad = 3;
  EXPECT_FALSE(f.ModifyRecord(changed, false, 1, {}));
  ASSERT_TRUE(f.ModifyRecord(changed, true, 1, {}));
  EXPECT_EQ((std::vector<std::u16string>{u"Type", u"KomatsuAdvanced"}), ChildNames(f.CurrentMachine()));
  XMLDantotsu read;
  ASSERT_TRUE(f.ExtractRecord(read, 0, {}));
  EXPECT_EQ(3, read.BladeLoad);
}

TEST(HaulAndDozerRecords, FuzzSeedIsWhatTheWritersMake) {
  TestMachineFile f;
  NewMachineDocument(f);
  ASSERT_TRUE(f.CreateRecord(Truck(), {}));
  ASSERT_TRUE(f.CreateRecord(XMLHaulItem{}, f.CurrentMachine().ChildElement(u"DumpTruck")));
  ASSERT_TRUE(f.CreateRecord(XMLVehicleDimensions{12.5, 3.2, 4.0}, {}));
  ASSERT_TRUE(f.CreateRecord(XMLAgScraper{2}, {}));
  CheckFuzzSeed("machine_document", "haul_truck.xml", f.WriteToStringUtf8(false).str());
  TestMachineFile d;
  NewMachineDocument(d);
  ASSERT_TRUE(d.CreateRecord(Undercarriage(), {}));
  ASSERT_TRUE(d.CreateRecord(XMLHaulItem{}, {}));
  CheckFuzzSeed("machine_document", "dozer_undercarriage.xml", d.WriteToStringUtf8(false).str());
}

} // namespace
