// The implement and the mastless dozer: their golden files (typed in from the layouts) and
// what they do beyond their tables: the implement's name key, mounting texts, lists and
// wear adjustments; the dozer's older track height and its rebuild.
#include <gtest/gtest.h>

#include "MachineTestSupport.h"
#include "foundation/GeoConstants.h"
#include "machinexml/records/XMLImplement.h"
#include "machinexml/records/XMLMastlessDozer.h"
#include "machinexml/records/XMLSensorRecords.h"

namespace {

XMLImplement FrontBlade() {
  XMLImplement i;
  i.Name = u"Front blade";
  i.Width = 3.5;
  i.Length = 0.5;
  i.RightOffset = -0.25;
  i.WearAdjustment = 0.015;
  i.PointOfInterest = {{u"Left tip", 1, 0.0, 0.5, -1.75}, {u"Right tip", 2, 0.0, 0.5, 1.75}};
  i.RoadFeature = {{u"Left", u"EOP", 2, 0, 1}};
  i.Additional = {{u"Ripper", 3, 0.25, -4.0, 0.0}};
  i.TwoDimensionalWearAdjustment = {{u"B", {u"B", {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7}}},
                                    {u"a", {u"a", {1, 2, 3, 4, 5, 6, 7}}}};
  i.BladeControlEnabled = false;
  i.UseBestFit = true;
  i.ElevControlAxis = 2;
  i.ControlOffsetMid = 0.125;
  i.AdditionalOffsetLeft = 0.1;
  i.AdditionalOffsetRight = 0.2;
  i.CrossControl = 1;
  i.MainControl = 3;
  i.SecondaryMainControl = 4;
  i.CrossSlopeOffset = 0.01;
  i.CrossHeightOffset = 0.02;
  i.CrossSlopeFixed = 0.03;
  i.MainSlopeOffset = 0.04;
  i.MainHeightOffset = 0.05;
  i.MainSlopeFixed = 0.06;
  i.BaseElevationOffset = -0.07;
  i.SecondaryMainSlopeOffset = 0.08;
  i.SecondaryMainHeightOffset = 0.09;
  i.SecondaryMainSlopeFixed = geo_null;
  i.LockElevationOffsets = false;
  i.SideShiftEnabled = true;
  i.ControlAtFront = true;
  i.CrossSlopeFromSensor = true;
  i.AveragingEnabled = true;
  i.AdvancedSlopePageActive = true;
  i.LeftAveraging = 3;
  i.RightAveraging = 5;
  i.Mounted = 2;
  i.ThicknessPercentage = 0.5;
  i.SensorLagFactor = 0.75;
  return i;
}

XMLImplement Named(const XMLImplement &i) {
  XMLImplement r;
  r.Name = i.Name;
  return r;
}

// The names of the items of a child list of the first implement.
std::vector<std::u16string> ItemNames(const IXMLDOMNodePtr &parent, const char16_t *item) {
  std::vector<std::u16string> names;
  for (IXMLDOMNodePtr c = parent.FirstChild(); c; c = c.NextSibling())
    if (c.Name() == item) names.push_back(c.ChildElement(u"Name").Text());
  return names;
}

TEST(ImplementRecord, AsItsGoldenFile) {
  ExpectGoldenRecords<XMLImplement>("XMLImplement.xml", {FrontBlade(), XMLImplement{}}, Named);
}

TEST(ImplementRecord, FoundByNameWhateverTheIndex) {
  TestMachineFile f;
  NewMachineDocument(f);
  for (const char16_t *name : {u"A", u"B", u"C", u"D"}) {
    XMLImplement i;
    i.Name = name;
    i.Width = name[0] - u'A';
    ASSERT_TRUE(f.CreateRecord(i, {}));
  }
  XMLImplement byName;
  byName.Name = u"A";
  ASSERT_TRUE(f.ExtractRecord(byName, 3, {}));
  EXPECT_EQ(0.0, byName.Width);
  XMLImplement byPosition;
  byPosition.Name = u"";
  ASSERT_TRUE(f.ExtractRecord(byPosition, 3, {}));
  EXPECT_EQ(CString(u"D"), byPosition.Name);

  XMLImplement missing;
  missing.Name = u"E";
  EXPECT_FALSE(f.ExtractRecord(missing, 0, {}));
  EXPECT_EQ(CString(u"Extract Record: Could not find DOM Node <Implement> offset 4"), f.LastError());
  EXPECT_TRUE(f.RemoveRecord(byName, 2, {}));
  EXPECT_EQ((std::vector<std::u16string>{u"B", u"C", u"D"}), ItemNames(f.CurrentMachine(), u"Implement"));
}

TEST(ImplementRecord, MountingTexts) {
  const struct {
    int32_t value;
    const char16_t *written;
    int32_t readBack;
  } cases[] = {{0, u"Left", 0}, {1, u"Mid", 1}, {2, u"Right", 2}, {7, u"Left", 0}, {-1, u"Left", 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.value);
    TestMachineFile f;
    NewMachineDocument(f);
    XMLImplement i;
    i.Mounted = c.value;
    ASSERT_TRUE(f.CreateRecord(i, {}));
    EXPECT_EQ(std::u16string(c.written), f.CurrentMachine().ChildElement(u"Implement").ChildElement(u"Mounted").Text());
    XMLImplement read;
    read.Mounted = 5;
    ASSERT_TRUE(f.ExtractRecord(read, 0, {}));
    EXPECT_EQ(c.readBack, read.Mounted);
  }
  // Texts compare case-sensitively; an unknown text and a missing element read as 0.
  for (const char16_t *stored : {u"<Mounted>mid</Mounted>", u"<Mounted>Centre</Mounted>", u""}) {
    TestMachineFile f;
    LoadMachine(f, std::u16string(u"<Implement><Name>Implement</Name><Type>Blade</Type><Width>2</Width><RightOffset>0</RightOffset>"
                                  u"<UseBestFit>no</UseBestFit><ControlOffsetMid>0</ControlOffsetMid>"
                                  u"<AdditionalOffsetLeft>0</AdditionalOffsetLeft><AdditionalOffsetRight>0</AdditionalOffsetRight>") +
                       stored + u"</Implement>");
    XMLImplement read;
    read.Mounted = 2;
    read.Length = 9.0;
    read.CrossControl = 6;
    EXPECT_TRUE(f.ExtractRecord(read, 0, {})) << U8(f.LastError());
    EXPECT_EQ(0, read.Mounted);
    // The settings that are not stored keep the caller's values.
    EXPECT_EQ(9.0, read.Length);
    EXPECT_EQ(6, read.CrossControl);
  }
}

TEST(ImplementRecord, AMissingRequiredValueFailsTheReadButFillsTheRest) {
  TestMachineFile f;
  NewMachineDocument(f);
  ASSERT_TRUE(f.CreateRecord(FrontBlade(), {}));
  IXMLDOMNodePtr e = f.CurrentMachine().ChildElement(u"Implement");
  e.RemoveChild(e.ChildElement(u"Width"));
  XMLImplement read;
  read.Name = u"Front blade";
  read.Width = 7.0;
  EXPECT_FALSE(f.ExtractRecord(read, 0, {}));
  EXPECT_EQ(7.0, read.Width);
  XMLImplement expected = FrontBlade();
  expected.Width = 7.0;
  EXPECT_TRUE(read == expected);
}

TEST(ImplementRecord, ElevCalcPerpendicularIsWrittenOnlyByCreate) {
  TestMachineFile f;
  NewMachineDocument(f);
  ASSERT_TRUE(f.CreateRecord(XMLImplement{}, {}));
  IXMLDOMNodePtr e = f.CurrentMachine().ChildElement(u"Implement");
  EXPECT_EQ(u"no", e.ChildElement(u"ElevCalcPerpendicular").Text());
  e.RemoveChild(e.ChildElement(u"ElevCalcPerpendicular"));
  XMLImplement changed;
  changed.Width = 4.0;
  ASSERT_TRUE(f.ModifyRecord(changed, false, 0, {})) << U8(f.LastError());
  EXPECT_FALSE(e.ChildElement(u"ElevCalcPerpendicular"));
  EXPECT_EQ(u"4.000000", e.ChildElement(u"Width").Text());
}

TEST(ImplementRecord, PointsKeptInPlaceOnlyWhenEveryNameIsStored) {
  TestMachineFile f;
  NewMachineDocument(f);
  XMLImplement i;
  i.PointOfInterest = {{u"P1", 1, 0, 0, 0}, {u"P2", 2, 0, 0, 0}, {u"P3", 3, 0, 0, 0}};
  ASSERT_TRUE(f.CreateRecord(i, {}));
  IXMLDOMNodePtr e = f.CurrentMachine().ChildElement(u"Implement");

  // The same names in another order: each point updated where it stands.
  i.PointOfInterest = {{u"P3", 3, 1, 1, 1}, {u"P1", 1, 2, 2, 2}, {u"P2", 2, 3, 3, 3}};
  ASSERT_TRUE(f.ModifyRecord(i, false, 0, {})) << U8(f.LastError());
  EXPECT_EQ((std::vector<std::u16string>{u"P1", u"P2", u"P3"}), ItemNames(e, u"PointOfInterest"));
  XMLImplement read;
  ASSERT_TRUE(f.ExtractRecord(read, 0, {}));
  EXPECT_EQ(2.0, read.PointOfInterest[0].Ahead);

  // One name not stored: the list is written anew in the record's order.
  i.PointOfInterest = {{u"P3", 3, 1, 1, 1}, {u"P4", 4, 0, 0, 0}, {u"P2", 2, 3, 3, 3}};
  ASSERT_TRUE(f.ModifyRecord(i, false, 0, {})) << U8(f.LastError());
  EXPECT_EQ((std::vector<std::u16string>{u"P3", u"P4", u"P2"}), ItemNames(e, u"PointOfInterest"));
}

TEST(ImplementRecord, TheAdditionalGroup) {
  TestMachineFile f;
  NewMachineDocument(f);
  XMLImplement i;
  ASSERT_TRUE(f.CreateRecord(i, {}));
  IXMLDOMNodePtr e = f.CurrentMachine().ChildElement(u"Implement");
  EXPECT_FALSE(e.ChildElement(u"Additional")); // an empty list writes none

  // Without a group the read keeps the caller's list.
  XMLImplement read;
  read.Additional = {{u"Kept", 0, 0, 0, 0}};
  ASSERT_TRUE(f.ExtractRecord(read, 0, {}));
  EXPECT_EQ(1u, read.Additional.size());

  i.Additional = {{u"X", 1, 1, 1, 1}};
  ASSERT_TRUE(f.ModifyRecord(i, false, 0, {}));
  ASSERT_TRUE(e.ChildElement(u"Additional"));
  // The stored points differ in count from the empty list: the group goes.
  i.Additional.clear();
  ASSERT_TRUE(f.ModifyRecord(i, false, 0, {}));
  EXPECT_FALSE(e.ChildElement(u"Additional"));
  // An empty stored group agrees with the empty list and stays.
  e.AppendChild(e.CreateElement(u"Additional"));
  ASSERT_TRUE(f.ModifyRecord(i, false, 0, {}));
  EXPECT_TRUE(e.ChildElement(u"Additional"));
}

// Two stored entries of one name read as the later one; modify writes every entry of the map
// once, an entry with an empty name included, in place of all stored ones.
TEST(ImplementRecord, WearAdjustmentsWrittenOncePerEntry) {
  TestMachineFile f;
  NewMachineDocument(f);
  XMLImplement i;
  ASSERT_TRUE(f.CreateRecord(i, {}));
  IXMLDOMNodePtr e = f.CurrentMachine().ChildElement(u"Implement");
  for (double first : {1.0, 2.0}) {
    BladeWearAdjustment2D w{u"Edge", std::vector<double>(7, first)};
    ASSERT_TRUE(f.CreateRecord(w, e));
  }
  XMLImplement read;
  ASSERT_TRUE(f.ExtractRecord(read, 0, {}));
  ASSERT_EQ(1u, read.TwoDimensionalWearAdjustment.size());
  EXPECT_EQ(2.0, read.TwoDimensionalWearAdjustment[u"Edge"].Values[0]);

  i.TwoDimensionalWearAdjustment = {{u"", {u"", std::vector<double>(7, 3.0)}},
                                    {u"Edge", {u"Edge", std::vector<double>(7, 4.0)}},
                                    {u"Tip", {u"Tip", std::vector<double>(7, 5.0)}}};
  ASSERT_TRUE(f.ModifyRecord(i, false, 0, {})) << U8(f.LastError());
  EXPECT_EQ((std::vector<std::u16string>{u"", u"Edge", u"Tip"}), ItemNames(e, u"TwoDimensionalWearAdjustment"));
  ASSERT_TRUE(f.ExtractRecord(read, 0, {}));
  EXPECT_TRUE(read.TwoDimensionalWearAdjustment == i.TwoDimensionalWearAdjustment);
}

// ---- Mastless dozer ----

XMLMastlessDozer Dozer() { return {1.25, 1.5, 0.75, 0.8, 2.5, -0.125, 0.125, true, 3.0, 1.0, -0.5, -4.0, 0.5, 0.25}; }

TEST(MastlessDozerRecord, AsItsGoldenFile) {
  ExpectGoldenRecords<XMLMastlessDozer>("XMLMastlessDozer.xml", {Dozer(), XMLMastlessDozer{}});
}

TEST(MastlessDozerRecord, OlderDocumentsAndLaterValues) {
  TestMachineFile f;
  // An older document: one track height, no reference points, no MeasureSlant.
  LoadMachine(f, u"<MastlessDozer><LeftSlantHeight>1</LeftSlantHeight><RightSlantHeight>2</RightSlantHeight>"
                 u"<TrackHeight>0.7</TrackHeight><TrackToTrack>3</TrackToTrack><LeftBladeOffset>4</LeftBladeOffset>"
                 u"<RightBladeOffset>5</RightBladeOffset></MastlessDozer>");
  XMLMastlessDozer read = Dozer();
  EXPECT_FALSE(f.ExtractRecord(read, 0, {})); // the two current track heights are missing
  EXPECT_EQ(0.7, read.TrackHeightRight);
  EXPECT_EQ(0.75, read.TrackHeightLeft);
  XMLMastlessDozer expected{1, 2, 0.75, 0.7, 3, 4, 5, true, 3.0, 1.0, -0.5, -4.0, 0.5, 0.25};
  EXPECT_TRUE(read == expected);

  // Only the reference points and MeasureSlant missing: true.
  LoadMachine(f, u"<MastlessDozer><LeftSlantHeight>1</LeftSlantHeight><RightSlantHeight>2</RightSlantHeight>"
                 u"<TrackHeightLeft>0.6</TrackHeightLeft><TrackHeightRight>0.7</TrackHeightRight>"
                 u"<TrackToTrack>3</TrackToTrack><LeftBladeOffset>4</LeftBladeOffset>"
                 u"<RightBladeOffset>5</RightBladeOffset></MastlessDozer>");
  read = Dozer();
  EXPECT_TRUE(f.ExtractRecord(read, 0, {})) << U8(f.LastError());
  expected.TrackHeightLeft = 0.6;
  EXPECT_TRUE(read == expected);
}

TEST(MastlessDozerRecord, ModifyCreatesOnlyWhenAskedAndRebuildsAtIndexZero) {
  TestMachineFile f;
  NewMachineDocument(f);
  const CStringA before = f.WriteToStringUtf8(true);
  EXPECT_FALSE(f.ModifyRecord(Dozer(), false, 0, {}));
  EXPECT_EQ(CString(u"Modify Record: Could not find DOM Node <MastlessDozer>"), f.LastError());
  EXPECT_EQ(before.str(), f.WriteToStringUtf8(true).str());

  ASSERT_TRUE(f.CreateRecord(XMLMastlessDozer{}, {}));
  ASSERT_TRUE(f.CreateRecord(XMLMastlessDozer{}, {}));
  ASSERT_TRUE(f.CreateRecord(XMLInclinometer{}, {})); // a sibling after them
  Spoil(f.CurrentMachine().ChildElement(u"MastlessDozer"), u"TrackToTrack");
  // At index 1 no rebuild: false, the other values written.
  Spoil(f.CurrentMachine().ChildElement(u"MastlessDozer", 1), u"TrackToTrack");
  EXPECT_FALSE(f.ModifyRecord(Dozer(), true, 1, {}));
  EXPECT_EQ(u"1.250000", f.CurrentMachine().ChildElement(u"MastlessDozer", 1).ChildElement(u"LeftSlantHeight").Text());
  // At index 0 every dozer gives way to one new one at the end.
  EXPECT_TRUE(f.ModifyRecord(Dozer(), true, 0, {})) << U8(f.LastError());
  EXPECT_EQ(u"MastlessDozer", ChildNames(f.CurrentMachine()).back());
  EXPECT_FALSE(f.CurrentMachine().ChildElement(u"MastlessDozer", 1));
  XMLMastlessDozer read;
  ASSERT_TRUE(f.ExtractRecord(read, 0, {}));
  EXPECT_TRUE(read == Dozer());
}

} // namespace
