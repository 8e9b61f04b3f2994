// The records of the machine document built here: each written under a Machine as its golden
// file (typed in from the layouts) and read back, and what each does beyond its table.
#include <gtest/gtest.h>

#include "MachineTestSupport.h"
#include "foundation/GeoConstants.h"
#include "machinexml/MachineRecords.h"

namespace {

using Valve = XMLKbx7Plus1::ValveParameters;

void OffsetGoldenFiles() {
  ExpectGoldenRecords<XMLOffset3D>("XMLOffset3D.xml",
                                   {{u"Blade tip", 7, 0.5, 1.25, -0.75}, {u"Rear & low", geo_unset_int, 0.0, -2.5, geo_null}});
  ExpectGoldenRecords<XMLOffset2D>("XMLOffset2D.xml", {{u"Left Sonic", 0.4, -1.1}, {u"Right Sonic", 0.4, 1.1}});
  ExpectGoldenRecords<XMLTiltOffset>("XMLTiltOffset.xml", {{u"Bucket", 0.0123, -0.5}});
  ExpectGoldenRecords<BladeWearAdjustment2D>("BladeWearAdjustment2D.xml",
                                             {{u"Cutting edge", {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7}}});
}

void ControlInterfaceAndTuningGoldenFiles() {
  ExpectGoldenRecords<XMLControlInterface>("XMLControlInterface.xml", {{u"Volvo"}, {u"Roadtec"}, {u"Volvo"}, {u""}});
  XMLMultipliers m{1.5, 2.0, 0.25, 0.75, 1.0, geo_null, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8};
  ExpectGoldenRecords<XMLMultipliers>("XMLMultipliers.xml", {m});
  ExpectGoldenRecords<XMLKbx7PID>("XMLKbx7PID.xml", {{120, 15, -3, geo_unset_int}});
  ExpectGoldenRecords<XMLJDID>("XMLJDID.xml", {{u"8R 410 <CAN>"}});
  // The valves are read into the items the caller holds; the unused member is not stored.
  XMLKbx7Plus1 plus1{{{1, 200, 80, 10, 1500, 99, 250}, {2, 400, 100, 0, 1200, 98, -30}}};
  ExpectGoldenRecords<XMLKbx7Plus1>("XMLKbx7Plus1.xml", {plus1}, [](const XMLKbx7Plus1 &expected) {
    XMLKbx7Plus1 sized;
    for (const Valve &v : expected.Valves) sized.Valves.push_back(Valve{.Unused = v.Unused});
    return sized;
  });
}

TEST(MachineRecords, OffsetsAsTheirGoldenFiles) { OffsetGoldenFiles(); }

TEST(MachineRecords, ControlInterfacesAndTuningRecordsAsTheirGoldenFiles) { ControlInterfaceAndTuningGoldenFiles(); }

// Numbers are written and read with a point whatever the process locale.
TEST(MachineRecords, ACommaLocaleChangesNoByte) {
  CommaLocale comma;
  if (!comma.Ok()) GTEST_SKIP() << "no locale with a decimal comma can be had here";
  OffsetGoldenFiles();
  ControlInterfaceAndTuningGoldenFiles();
  TestMachineFile f;
  ASSERT_TRUE(f.ReadFromFile(CString(platform::Utf8ToUtf16(FixturePath("XMLMachine.xml")))));
  XMLMachine m;
  ASSERT_TRUE(f.ExtractHeader(m, 0));
  EXPECT_TRUE(m == FixtureMachine());
}

TEST(MachineRecords, OffsetsAreFoundByNameAtIndexZero) {
  TestMachineFile f;
  NewMachineDocument(f);
  ASSERT_TRUE(f.CreateRecord(XMLOffset3D{u"A", 1, 1, 1, 1}, {}));
  ASSERT_TRUE(f.CreateRecord(XMLOffset3D{u"B", 2, 2, 2, 2}, {}));
  XMLOffset3D p{u"B"};
  ASSERT_TRUE(f.ExtractRecord(p, 0, {}));
  EXPECT_EQ(2, p.StringID);
  p = {u"B"}; // with the name and index 1: the second whatever its name
  ASSERT_TRUE(f.ExtractRecord(p, 1, {}));
  EXPECT_EQ(2, p.StringID);
  p = {u"A"};
  ASSERT_TRUE(f.ExtractRecord(p, 1, {}));
  EXPECT_EQ(CString(u"B"), p.Name);
  p = {u"C"};
  EXPECT_FALSE(f.ExtractRecord(p, 0, {}));
  EXPECT_EQ(CString(u"Extract Record: Could not find DOM Node <PointOfInterest> offset 2"), f.LastError());
  // Modify never creates, remove looks up as extract does.
  const CStringA before = f.WriteToStringUtf8(true);
  EXPECT_FALSE(f.ModifyRecord(XMLOffset3D{u"C"}, 0, {}));
  EXPECT_EQ(CString(u"Modify Record: Could not find DOM Node <PointOfInterest> offset 2"), f.LastError());
  EXPECT_EQ(before.str(), f.WriteToStringUtf8(true).str());
  EXPECT_FALSE(f.RemoveRecord(XMLOffset3D{u"C"}, 0, {}));
  EXPECT_EQ(CString(u"Extract Record: Could not find DOM Node <PointOfInterest> offset 2"), f.LastError());
  // Removing with an empty name at index 0 takes them one by one.
  EXPECT_TRUE(f.RemoveRecord(XMLOffset3D{}, 0, {}));
  EXPECT_TRUE(f.RemoveRecord(XMLOffset3D{}, 0, {}));
  EXPECT_FALSE(f.RemoveRecord(XMLOffset3D{}, 0, {}));
}

TEST(MachineRecords, PointOfInterestStringIdIsOptionalAndRewrittenWhenItHoldsNull) {
  TestMachineFile f;
  LoadMachine(f, u"<PointOfInterest><Name>P</Name><Ahead>1</Ahead><Above>2</Above><Right>3</Right></PointOfInterest>");
  XMLOffset3D p{u"P", 42};
  EXPECT_TRUE(f.ExtractRecord(p, 0, {}));
  EXPECT_EQ(42, p.StringID); // kept
  EXPECT_EQ(2.0, p.Above);

  // A stored "NULL" reads as the unset value when the modify compares, whatever the modified
  // flag: the element is rewritten in place, not replaced at the end.
  LoadMachine(f, u"<PointOfInterest><Name>P</Name><StringID>NULL</StringID><Ahead>1</Ahead><Above>2</Above>"
                 u"<Right>3</Right></PointOfInterest>");
  ASSERT_FALSE(f.Changed());
  ASSERT_TRUE(f.ModifyRecord(XMLOffset3D{u"P", 5, 2, 1, 3}, 0, {}));
  EXPECT_TRUE(f.Changed());
  XMLOffset3D q{u"P"};
  ASSERT_TRUE(f.ExtractRecord(q, 0, {}));
  EXPECT_EQ(5, q.StringID);
  EXPECT_EQ((std::vector<std::u16string>{u"Name", u"StringID", u"Ahead", u"Above", u"Right"}),
            ChildNames(f.CurrentMachine().ChildElement(u"PointOfInterest")));

  // A StringID that cannot be rewritten (it holds an element) is replaced at the end; the
  // result counts only the other fields.
  LoadMachine(f, u"<PointOfInterest><Name>P</Name><StringID><x/></StringID><StringID>1</StringID><Ahead>1</Ahead>"
                 u"<Above>2</Above><Right>3</Right></PointOfInterest>");
  ASSERT_TRUE(f.ModifyRecord(XMLOffset3D{u"P", 9, 2, 1, 3}, 0, {}));
  EXPECT_EQ((std::vector<std::u16string>{u"Name", u"Ahead", u"Above", u"Right", u"StringID"}),
            ChildNames(f.CurrentMachine().ChildElement(u"PointOfInterest")));
}

TEST(MachineRecords, WearAdjustmentNeedsSevenValues) {
  TestMachineFile f;
  NewMachineDocument(f);
  const CStringA empty = f.WriteToStringUtf8(true);
  BladeWearAdjustment2D shortOne{u"W", {1, 2, 3}};
  EXPECT_FALSE(f.CreateRecord(shortOne, {}));
  EXPECT_EQ(CString(u"CreateRecord (TwoDimensionalWearAdjustment): Values holds fewer than 7 entries"), f.LastError());
  EXPECT_EQ(empty.str(), f.WriteToStringUtf8(true).str());

  ASSERT_TRUE(f.CreateRecord(BladeWearAdjustment2D{u"W", {1, 2, 3, 4, 5, 6, 7}}, {}));
  const CStringA one = f.WriteToStringUtf8(true);
  EXPECT_FALSE(f.ModifyRecord(shortOne, 0, {}));
  EXPECT_EQ(one.str(), f.WriteToStringUtf8(true).str());

  // Extract makes Values seven long; a missing measurement fails the read, the others are read.
  ASSERT_TRUE(f.RemoveElement(f.CurrentMachine().ChildElement(u"TwoDimensionalWearAdjustment"),
                              u"ChrodDistanceFromCuttingEdge", 0));
  BladeWearAdjustment2D read{u"W", {}};
  EXPECT_FALSE(f.ExtractRecord(read, 0, {}));
  EXPECT_EQ((std::vector<double>{1, 2, 3, 4, 0, 6, 7}), read.Values);
  EXPECT_EQ(CString(u"CuttingEdgeVeritcalDistanceFromBolts"), CString(BladeWearAdjustment2D::ValueElement(2)));
  EXPECT_EQ(CString(), CString(BladeWearAdjustment2D::ValueElement(7)));
}

// A typed control interface as the control-interface records describe theirs.
TEST(MachineRecords, ControlInterfaceListingAndRemoval) {
  TestMachineFile f;
  LoadMachine(f, u"<ControlInterface><Type>Volvo</Type></ControlInterface>"
                 u"<ControlInterface><Type>volvo</Type></ControlInterface>"
                 u"<ControlInterface><Other/></ControlInterface>"
                 u"<ControlInterface><Type>Roadtec</Type></ControlInterface>"
                 u"<ControlInterface><Type>Volvo </Type></ControlInterface>");
  // Listing: true with the text for each that has a type, false past the last.
  const struct {
    int index;
    bool found;
    const char16_t *type;
  } listing[] = {{0, true, u"Volvo"}, {1, true, u"volvo"}, {2, false, u""}, {3, true, u"Roadtec"},
                 {4, true, u"Volvo "}, {5, false, u""}};
  for (const auto &c : listing) {
    XMLControlInterface ci;
    EXPECT_EQ(c.found, f.ExtractRecord(ci, c.index, {})) << c.index;
    EXPECT_EQ(CString(c.type), ci.Type) << c.index;
  }
  EXPECT_EQ(CString(u"Extract Record: Could not find DOM Node <ControlInterface> offset 5"), f.LastError());

  // Remove: by type from the first at index 0, by position otherwise or without a type.
  EXPECT_TRUE(f.RemoveRecord(XMLControlInterface{u"Roadtec"}, 0, {}));
  EXPECT_TRUE(f.RemoveRecord(XMLControlInterface{u"Roadtec"}, 1, {})); // "volvo", by position
  EXPECT_FALSE(f.RemoveRecord(XMLControlInterface{u"Roadtec"}, 0, {}));
  EXPECT_EQ(CString(u"Extract Record: Could not find DOM Node <ControlInterface> offset 3"), f.LastError());
  EXPECT_TRUE(f.RemoveRecord(XMLControlInterface{}, 0, {})); // the first, "Volvo"
  XMLControlInterface first;
  EXPECT_FALSE(f.ExtractRecord(first, 0, {})); // the one without a type is first now
  XMLControlInterface last;
  ASSERT_TRUE(f.ExtractRecord(last, 1, {}));
  EXPECT_EQ(CString(u"Volvo "), last.Type);
}

TEST(MachineRecords, MultipliersOfAnOlderDocument) {
  TestMachineFile f;
  const std::u16string six = u"<Multipliers><SteeringFront>1</SteeringFront><SteeringRear>2</SteeringRear>"
                             u"<CrossTrackFront>3</CrossTrackFront><CrossTrackRear>4</CrossTrackRear>"
                             u"<ElevationFront>5</ElevationFront>";
  LoadMachine(f, six + u"<ElevationRear>6</ElevationRear></Multipliers>");
  XMLMultipliers m;
  m.ElevationGainRear = 9.5;
  ASSERT_TRUE(f.ExtractRecord(m, 0, {})); // the eight gains are optional
  EXPECT_EQ(6.0, m.ElevationRear);
  EXPECT_EQ(9.5, m.ElevationGainRear);
  // Modify appends the missing gains in table order and succeeds.
  ASSERT_TRUE(f.ModifyRecord(m, false, 0, {}));
  const std::vector<std::u16string> names = ChildNames(f.CurrentMachine().ChildElement(u"Multipliers"));
  ASSERT_EQ(14u, names.size());
  EXPECT_EQ(u"ElevationGainRear", names.back());

  LoadMachine(f, six + u"</Multipliers>");
  XMLMultipliers n;
  n.SteeringGainFront = 3.25;
  EXPECT_FALSE(f.ExtractRecord(n, 0, {})); // ElevationRear is required; the others are read
  EXPECT_EQ(5.0, n.ElevationFront);
  EXPECT_EQ(3.25, n.SteeringGainFront);
}

TEST(MachineRecords, Kbx7ValvesFollowTheCallersList) {
  TestMachineFile f;
  NewMachineDocument(f);
  ASSERT_TRUE(f.CreateRecord(XMLKbx7Plus1{}, {}));
  EXPECT_TRUE(f.CurrentMachine().ChildElement(u"KBx7-PLUS1")); // empty list: an empty element
  ASSERT_TRUE(f.RemoveRecord(XMLKbx7Plus1{}, 0, {}));
  const XMLKbx7Plus1 three{{{1, 1, 1, 1, 1, 0, 1}, {2, 2, 2, 2, 2, 0, 2}, {3, 3, 3, 3, 3, 0, 3}}};
  ASSERT_TRUE(f.CreateRecord(three, {}));

  XMLKbx7Plus1 two{std::vector<Valve>(2)};
  ASSERT_TRUE(f.ExtractRecord(two, 0, {}));
  EXPECT_EQ(2, two.Valves[1].Mode);
  XMLKbx7Plus1 four{std::vector<Valve>(4)};
  EXPECT_FALSE(f.ExtractRecord(four, 0, {})); // three read, the fourth missing
  EXPECT_EQ(3, four.Valves[2].Mode);
  XMLKbx7Plus1 fromSecond{std::vector<Valve>(1)};
  ASSERT_TRUE(f.ExtractRecord(fromSecond, 1, {})); // index 1: from the second VALVE on
  EXPECT_EQ(2, fromSecond.Valves[0].Mode);

  // Modify with the flag updates the first and appends what is missing.
  ASSERT_TRUE(f.RemoveRecord(XMLKbx7Plus1{}, 0, {}));
  ASSERT_TRUE(f.CreateRecord(XMLKbx7Plus1{{{7, 7, 7, 7, 7, 0, 7}}}, {}));
  ASSERT_TRUE(f.ModifyRecord(three, true, 0, {}));
  XMLKbx7Plus1 back{std::vector<Valve>(3)};
  ASSERT_TRUE(f.ExtractRecord(back, 0, {}));
  EXPECT_TRUE(back == three);

  // The PID and a VALVE are removed from the first whatever the index.
  ASSERT_TRUE(f.CreateRecord(XMLKbx7PID{1, 2, 3, 4}, {}));
  ASSERT_TRUE(f.CreateRecord(XMLKbx7PID{5, 6, 7, 8}, {}));
  ASSERT_TRUE(f.RemoveRecord(XMLKbx7PID{}, 3, {}));
  XMLKbx7PID pid;
  ASSERT_TRUE(f.ExtractRecord(pid, 0, {}));
  EXPECT_EQ(5, pid.kP);
  ASSERT_TRUE(f.RemoveRecord(XMLKbx7PID{}, 3, {}));
  EXPECT_FALSE(f.RemoveRecord(XMLKbx7PID{}, 0, {}));
  EXPECT_EQ(CString(u"Remove Record (KBx7-PID): Could not find DOM Node <KBx7-PID>"), f.LastError());
  EXPECT_FALSE(f.ExtractRecord(pid, 0, {}));
  EXPECT_EQ(CString(u"Extract Record (KBx7-PID): Could not find DOM Node <KBx7-PID>"), f.LastError());
}

// The seeds of the machine document's fuzz target: documents as our writers make them.
TEST(MachineRecords, FuzzSeedsAreWhatTheWritersMake) {
  TestMachineFile f;
  NewMachineDocument(f);
  const XMLKbx7Plus1 plus1{{{1, 200, 80, 10, 1500, 0, 250}}};
  ASSERT_TRUE(f.CreateRecord(XMLOffset3D{u"Blade tip", 7, 0.5, 1.25, -0.75}, {}));
  ASSERT_TRUE(f.CreateRecord(XMLOffset2D{u"Left Sonic", 0.4, -1.1}, {}));
  ASSERT_TRUE(f.CreateRecord(XMLTiltOffset{u"Bucket", 0.0123, -0.5}, {}));
  ASSERT_TRUE(f.CreateRecord(BladeWearAdjustment2D{u"Edge", {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7}}, {}));
  ASSERT_TRUE(f.CreateRecord(XMLControlInterface{u"Volvo"}, {}));
  ASSERT_TRUE(f.CreateRecord(XMLMultipliers{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}, {}));
  ASSERT_TRUE(f.CreateRecord(XMLKbx7PID{120, 15, -3, 1}, {}));
  ASSERT_TRUE(f.CreateRecord(plus1, {}));
  ASSERT_TRUE(f.CreateRecord(XMLJDID{u"8R"}, {}));
  CheckFuzzSeed("machine_document", "every_record.xml", f.WriteToStringUtf8(true).str());
  CheckFuzzSeed("machine_document", "every_record_flat.xml", f.WriteToStringUtf8(false).str());

  // Two machines, control interfaces of several types, repeated and nested records.
  TestMachineFile two;
  NewMachineDocument(two);
  for (const char16_t *type : {u"Volvo", u"Roadtec", u"Volvo"}) ASSERT_TRUE(two.CreateRecord(XMLControlInterface{type}, {}));
  ASSERT_TRUE(two.CreateRecord(XMLOffset3D{u"A", 1, 1, 1, 1}, {}));
  ASSERT_TRUE(two.CreateRecord(XMLOffset3D{u"A", 2, 2, 2, 2}, {}));
  IXMLDOMNodePtr second = two.CurrentMachine().CloneNode(true);
  second.SetAttribute(u"name", u"Second");
  two.Root().AppendChild(second);
  ASSERT_TRUE(two.CreateRecord(XMLMultipliers{}, two.CurrentMachine().ChildElement(u"ControlInterface")));
  CheckFuzzSeed("machine_document", "two_machines.xml", two.WriteToStringUtf8(true).str());
}

} // namespace
