// The machine sensor records (reverse switch, inclinometer, distance and rotation sensors),
// the slope sensor, compass and tilt-sensor group: golden files typed in from the layouts,
// the keys, the optional elements and lists, and the sensors nested in a machine body.
#include <gtest/gtest.h>

#include "MachineTestSupport.h"
#include "machinexml/MachineRecords.h"

// A machine body as the machine records nest the sensors: two inclinometers, each found by
// the MountedOn its member holds, a distance and a rotation sensor.
struct XMLBodyProbe {
  // MachineBodiesNestTheSensors fills this aggregate by position, so the order of the members must
  // match its braces.
  CString Name{};
  // Boom and Stick are both written as <Inclinometer>, so a read tells them apart only by
  // MountedOn. That member has to be set before the extract.
  XMLInclinometer Boom{};
  XMLInclinometer Stick{};
  XMLDistanceSensor Distance{};
  XMLRotationSensor Rotation{};
  friend bool operator==(const XMLBodyProbe &, const XMLBodyProbe &) = default;
};
// The body is modified with a create flag, as in ModifyRecord(body, false, 0, {}).
MC_MACHINE_RECORD(XMLBodyProbe, WithCreateFlag)

namespace {
// The entries stand in the order in which a create writes the elements, which
// MachineBodiesNestTheSensors checks. The two <Inclinometer> entries differ only in the member
// they fill.
const xmldoc::FieldDef<XMLBodyProbe> kBodyProbe[] = {
    {u"Name", &XMLBodyProbe::Name},
    {u"Inclinometer", machinexml::Nested<&XMLBodyProbe::Boom>()},
    {u"Inclinometer", machinexml::Nested<&XMLBodyProbe::Stick>()},
    {u"Distance", machinexml::Nested<&XMLBodyProbe::Distance>()},
    {u"Rotation", machinexml::Nested<&XMLBodyProbe::Rotation>()},
};
} // namespace

MC_MACHINE_RECORD_TYPE(XMLBodyProbe) {
  // Built on the first call and kept until the program ends, so later calls share it. The table it
  // refers to is static too and lasts as long.
  static const machinexml::RecordType<XMLBodyProbe> type{
      .kind = xmldoc::RecordKind::Standard(u"BodyProbe"),
      .fields = kBodyProbe,
  };
  return type;
}

namespace {

// Members not set here keep their defaults, so two results with the same arguments compare equal.
// Where the record serves only as a key, the tests pass node 0, since the sensor is looked up by
// MountedOn.
XMLInclinometer Inclinometer(const char16_t *mountedOn, DWORD node) {
  XMLInclinometer i;
  i.MountedOn = mountedOn;
  i.Name = CString(mountedOn) + u" sensor";
  i.NodeID = node;
  return i;
}

// The values are positional and must follow the member order of the record. The third text is
// empty, and the sensor still comes back equal at the end of the tilt-sensor group test.
XMLQRVTiltSensor BladeTilt() {
  return {u"QRV-0002", u"Blade", u"", 4.5, true, true, 20, true, 0.12, -0.08, -45, 45, 90, 0.1, -30, 30, 60, 0.2,
          false, true, true};
}

// In these lists each inner brace is one record, and a bare {} is a record with its defaults, so
// several files also cover the unfilled case.
TEST(SensorRecords, AsTheirGoldenFiles) {
  ExpectGoldenRecords<XMLReverseSwitch>("XMLReverseSwitch.xml", {{u"Proximity", 3}, {}});
  // The items are given as Gain, Axis, but the map sorts them, so Axis is the first one it yields.
  XMLInclinometer boom{u"Boom", u"Boom sensor", u"CANIncl", u"X2", 17, 123456, 2.5, 3, 1, 0.012, -0.034,
                       {{u"Gain", u"4"}, {u"Axis", u"XY"}}};
  ExpectGoldenRecords<XMLInclinometer>("XMLInclinometer.xml", {boom, XMLInclinometer{}});
  ExpectGoldenRecords<XMLDistanceSensor>("XMLDistanceSensor.xml", {{u"Stick", u"Stick laser", u"LD90", 5, 1}});
  ExpectGoldenRecords<XMLRotationSensor>("XMLRotationSensor.xml", {{u"Cab", u"Swing", u"Encoder", 42}, {}});
  ExpectGoldenRecords<XMLSlopeSensor>("XMLSlopeSensor.xml", {{u"A", u"Dual", u"Slope", u"Front", 0.035, true},
                                                             {u"B", u"Single", u"Cross", u"Any", -0.02, false}});
  ExpectGoldenRecords<XMLZqlCompass>("XMLZqlCompass.xml", {{0.1, 0.2, 0.3, 1.01, 0.02, -0.03, 0.04, 0.98, 0.05, -0.06,
                                                            0.07, 1.1, 7, u"ZQL", 4, true, false}});
  XMLQRVTiltSensor frame;
  frame.Serial = u"QRV-0001";
  frame.Name = u"Frame";
  frame.Description = u"Main frame";
  // The first group holds two sensors, one mostly at its defaults and one fully filled; the second
  // group is empty.
  ExpectGoldenRecords<XMLQRVSensors>("XMLQRVSensors.xml", {{{frame, BladeTilt()}}, {}});
}

TEST(SensorRecords, AReverseSwitchWritesItsPortOnlyWhenAbove0) {
  TestMachineFile f;
  LoadMachine(f, u"<ReverseSwitch><Type>Old</Type><ComPort>7</ComPort></ReverseSwitch>");
  // Port 0 does not clear a port: the type becomes New while <ComPort> keeps its 7.
  ASSERT_TRUE(f.ModifyRecord(XMLReverseSwitch{u"New", 0}, false, 0, {}));
  XMLReverseSwitch r;
  ASSERT_TRUE(f.ExtractRecord(r, 0, {}));
  // The extra parentheses keep the comma inside the braces from splitting the macro's argument.
  EXPECT_TRUE(r == (XMLReverseSwitch{u"New", 7})); // the old port stays
  ASSERT_TRUE(f.ModifyRecord(XMLReverseSwitch{u"New", 2}, false, 0, {}));
  ASSERT_TRUE(f.ExtractRecord(r, 0, {}));
  EXPECT_EQ(2, r.ComPort);
}

TEST(SensorRecords, InclinometersAreFoundByWhereTheyAreMounted) {
  TestMachineFile f;
  NewMachineDocument(f);
  // Creation order gives the positions used below: boom is 0, Boom is 1 and Stick is 2. The pairs
  // hold pointers rather than arrays, so texts of different lengths still fit in one list.
  for (auto [on, node] : {std::pair{u"boom", 1u}, std::pair{u"Boom", 2u}, std::pair{u"Stick", 3u}})
    ASSERT_TRUE(f.CreateRecord(Inclinometer(on, node), {}));
  XMLInclinometer i = Inclinometer(u"Boom", 0);
  ASSERT_TRUE(f.ExtractRecord(i, 0, {}));
  EXPECT_EQ(2u, i.NodeID); // not the lower-case one
  i = Inclinometer(u"Boom", 0);
  // The key still says Boom, but with index 2 it is not consulted and the third sensor, Stick, is
  // read.
  ASSERT_TRUE(f.ExtractRecord(i, 2, {})); // by position above index 0
  EXPECT_EQ(3u, i.NodeID);
  i = Inclinometer(u"Bucket", 0);
  EXPECT_FALSE(f.ExtractRecord(i, 0, {}));
  // The offset in the text is 3, the number of inclinometers in the document, and not the index 0
  // that was asked for.
  EXPECT_EQ(CString(u"Extract Record: Could not find DOM Node <Inclinometer> offset 3"), f.LastError());

  // Modify and remove by the same key; a missing one is created when asked.
  ASSERT_TRUE(f.ModifyRecord(Inclinometer(u"Boom", 20), false, 0, {}));
  // The same call is made twice, first without the create flag and then with it, so the flag alone
  // decides between failure and a new element.
  EXPECT_FALSE(f.ModifyRecord(Inclinometer(u"Bucket", 4), false, 0, {}));
  ASSERT_TRUE(f.ModifyRecord(Inclinometer(u"Bucket", 4), true, 0, {}));
  ASSERT_TRUE(f.RemoveRecord(Inclinometer(u"boom", 0), 0, {}));
  std::vector<DWORD> nodes;
  for (int k = 0; k < 3; ++k) {
    // Its MountedOn is empty, and at index 0 an empty key takes the first sensor instead of
    // looking for an empty name.
    XMLInclinometer any;
    ASSERT_TRUE(f.ExtractRecord(any, k, {}));
    nodes.push_back(any.NodeID);
  }
  // From nodes 1, 2, 3 the modify turns Boom's 2 into 20, the created Bucket goes to the end with
  // 4, and removing boom drops the 1.
  EXPECT_EQ((std::vector<DWORD>{20, 3, 4}), nodes);
}

TEST(SensorRecords, InclinometerOptionalElementsAndConfiguration) {
  // The elements whose absence is tested are left out here: <FactoryType>, <PitchOffset> and
  // <Config>.
  const std::u16string scalars = u"<MountedOn>Boom</MountedOn><Name>N</Name><Type>T</Type><NodeID>1</NodeID>"
                                 u"<SerialNumber>2</SerialNumber><FilterLevel>3</FilterLevel><Orientation>4</Orientation>"
                                 u"<Termination>5</Termination><RollOffset>0.25</RollOffset>";
  TestMachineFile f;
  LoadMachine(f, u"<Inclinometer>" + scalars + u"</Inclinometer>");
  XMLInclinometer i;
  // These three start with values the document does not hold, which tells a member left alone from
  // one that is reset. The outcomes differ: the factory type and the map stay, the pitch offset
  // becomes 0.
  i.FactoryType = u"kept";
  i.PitchOffset = 9;
  i.Config = {{u"kept", u"1"}};
  ASSERT_TRUE(f.ExtractRecord(i, 0, {})) << U8(f.LastError());
  EXPECT_EQ(CString(u"kept"), i.FactoryType);
  EXPECT_EQ(0.0, i.PitchOffset); // a missing pitch offset is 0
  EXPECT_EQ(0.25, i.RollOffset);
  EXPECT_EQ(1u, i.Config.size()); // no <Config>: the map as it was

  // Items with one name twice: the later value; written back in the order of the names.
  LoadMachine(f, u"<Inclinometer>" + scalars +
                     u"<Config><Item><Name>b</Name><Value>1</Value></Item><Item><Name>a</Name><Value>2</Value></Item>"
                     u"<Item><Name>b</Name><Value>3</Value></Item></Config><Extra/></Inclinometer>");
  ASSERT_TRUE(f.ExtractRecord(i, 0, {}));
  // The record still held the item named kept from the first read. It is gone now, so a <Config>
  // that is present replaces the map and does not add to it.
  EXPECT_EQ((std::map<CString, CString>{{u"a", u"2"}, {u"b", u"3"}}), i.Config);
  ASSERT_TRUE(f.ModifyRecord(i, false, 0, {}));
  IXMLDOMNodePtr e = f.CurrentMachine().ChildElement(u"Inclinometer");
  EXPECT_EQ(u"Config", ChildNames(e).back()); // rebuilt as the last child
  IXMLDOMNodePtr config = e.ChildElement(u"Config");
  EXPECT_EQ(u"a", config.ChildElement(u"Item", 0).ChildElement(u"Name").Text());
  EXPECT_EQ(u"b", config.ChildElement(u"Item", 1).ChildElement(u"Name").Text());
  // The three items read, two of them named b, collapsed to two in the map, and the rewrite leaves
  // no third one behind.
  EXPECT_FALSE(config.ChildElement(u"Item", 2));

  // An empty <Config> empties the map; an item without a name is kept under the empty name.
  LoadMachine(f, u"<Inclinometer>" + scalars + u"<Config/></Inclinometer>");
  ASSERT_TRUE(f.ExtractRecord(i, 0, {}));
  EXPECT_TRUE(i.Config.empty());
  LoadMachine(f, u"<Inclinometer>" + scalars + u"<Config><Item><Value>v</Value></Item></Config></Inclinometer>");
  // The extract fails, yet the map has already been refilled with the nameless item. A caller must
  // not take the record as unchanged after a failure.
  EXPECT_FALSE(f.ExtractRecord(i, 0, {}));
  EXPECT_EQ((std::map<CString, CString>{{u"", u"v"}}), i.Config);
}

// No document is loaded, so each call stops before it looks for an element. The prefix depends on
// both the record and the operation: a distance sensor reports differently for create and for
// extract.
TEST(SensorRecords, TheirTextsAsTheDocumentsHaveThem) {
  TestMachineFile f;
  EXPECT_FALSE(f.CreateRecord(XMLDistanceSensor{}, {}));
  EXPECT_EQ(CString(u"CreateRecord (distance): No DOM Document open"), f.LastError());
  EXPECT_FALSE(f.CreateRecord(XMLRotationSensor{}, {}));
  EXPECT_EQ(CString(u"CreateRecord (rotation): No DOM Document open"), f.LastError());
  XMLDistanceSensor d;
  EXPECT_FALSE(f.ExtractRecord(d, 0, {}));
  EXPECT_EQ(CString(u"Distance: No DOM Document open"), f.LastError());
  EXPECT_FALSE(f.RemoveRecord(XMLRotationSensor{}, 0, {}));
  EXPECT_EQ(CString(u"Remove Rotation Record: No DOM Document open"), f.LastError());
}

// Three slope sensors (name, axis, mount point): A Slope Front, A Slope Rear, B Cross Front.
// Extract, modify and remove of one record find the same sensor.
TEST(SensorRecords, SlopeSensorKeys) {
  // The rows show the rules. Any as mount point accepts whichever mount point comes first, but any
  // in lower case is an ordinary text and matches nothing. With an empty axis the mount point is
  // not compared: A with Rear gives 0, the Front sensor, whereas A, Slope, Rear gives 1. An empty
  // name matches on axis and mount point, and a wholly empty key takes the first sensor.
  const struct {
    const char16_t *name, *axis, *mountPoint;
    int found; // -1: none
  } cases[] = {
      {u"A", u"Slope", u"Rear", 1}, {u"A", u"Slope", u"Any", 0}, {u"A", u"", u"", 0},  {u"A", u"", u"Rear", 0},
      {u"", u"Cross", u"Front", 2}, {u"", u"Cross", u"Any", 2}, {u"", u"Cross", u"", 2}, {u"", u"", u"Rear", 0},
      {u"", u"", u"", 0},           {u"A", u"Slope", u"any", -1}, {u"C", u"", u"", -1},  {u"", u"Slope", u"Side", -1},
  };
  // T0 to T2 only mark the sensors for the checks. The type is not part of the key, since the keys
  // below carry Changed and still match.
  const XMLSlopeSensor sensors[] = {{u"A", u"T0", u"Slope", u"Front"}, {u"A", u"T1", u"Slope", u"Rear"},
                                    {u"B", u"T2", u"Cross", u"Front"}};
  // The position of the sensor whose Type is `type` (-1: none).
  auto positionOf = [](TestMachineFile &f, const char16_t *type) {
    for (int k = 0;; ++k) {
      IXMLDOMNodePtr e = f.CurrentMachine().ChildElement(u"SlopeSensor", k);
      // Asking past the last sensor yields an empty pointer, which ends the loop.
      if (!e) return -1;
      if (e.ChildElement(u"Type").Text() == type) return k;
    }
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(U8(CString(c.name) + u"/" + c.axis + u"/" + c.mountPoint));
    const XMLSlopeSensor key{c.name, u"Changed", c.axis, c.mountPoint};
    // One document for each operation, so that the modify and the remove cannot disturb what the
    // others find.
    TestMachineFile f[3];
    for (TestMachineFile &doc : f) {
      NewMachineDocument(doc);
      for (const XMLSlopeSensor &s : sensors) ASSERT_TRUE(doc.CreateRecord(s, {}));
    }
    // The copy starts with the type Changed, so finding T0, T1 or T2 there afterwards proves that
    // the sensor was read.
    XMLSlopeSensor read = key;
    EXPECT_EQ(c.found >= 0, f[0].ExtractRecord(read, 0, {}));
    EXPECT_EQ(c.found >= 0, f[1].ModifyRecord(key, 0, {}));
    EXPECT_EQ(c.found >= 0, f[2].RemoveRecord(key, 0, {}));
    if (c.found < 0) {
      EXPECT_EQ(CString(u"Extract Record: Could not find DOM Node <SlopeSensor> offset 3"), f[0].LastError());
      EXPECT_EQ(CString(u"Modify Record: Could not find DOM Node <SlopeSensor> offset 3"), f[1].LastError());
      EXPECT_EQ(CString(u"Remove Record: Could not find DOM Node <SlopeSensor> offset 3"), f[2].LastError());
      // Goes on to the next case, because a found of -1 must not reach the array index below.
      continue;
    }
    EXPECT_EQ(sensors[c.found].Type, read.Type);
    // The modify must have changed the sensor the extract found: positionOf returns the first one
    // typed Changed, so an earlier wrong match would show.
    EXPECT_EQ(c.found, positionOf(f[1], u"Changed"));
    EXPECT_EQ(-1, positionOf(f[2], sensors[c.found].Type));
  }
}

TEST(SensorRecords, SlopeSensorOffsetAndLateElements) {
  TestMachineFile f;
  LoadMachine(f, u"<SlopeSensor><Name>A</Name><Type>T</Type><Axis>X</Axis><MountPoint>M</MountPoint>"
                 u"<LockedSlope>0.5</LockedSlope><Offset>0.25</Offset></SlopeSensor>");
  XMLSlopeSensor s;
  // Set against the default so that the missing <Locked> can be seen to leave it as it was.
  s.Locked = true;
  ASSERT_TRUE(f.ExtractRecord(s, 0, {})); // without <Locked>
  EXPECT_TRUE(s.Locked);
  EXPECT_TRUE(s.OffsetValid);
  EXPECT_EQ(0.25, s.Offset);
  s.Locked = false;
  ASSERT_TRUE(f.ModifyRecord(s, 0, {})); // adds <Locked>, never writes the offset
  // <Locked> goes after <Offset>, at the end, as it was not there before; the <Offset> listed is
  // the one that was loaded.
  EXPECT_EQ((std::vector<std::u16string>{u"Name", u"Type", u"Axis", u"MountPoint", u"LockedSlope", u"Offset", u"Locked"}),
            ChildNames(f.CurrentMachine().ChildElement(u"SlopeSensor")));

  TestMachineFile g;
  NewMachineDocument(g);
  // OffsetValid is still true from the extract above, yet even then the create writes no <Offset>.
  s.Offset = 7;
  ASSERT_TRUE(g.CreateRecord(s, {}));
  XMLSlopeSensor t;
  // A value other than the 7 given to the writer, so the check can tell an untouched member from
  // one that was read.
  t.Offset = 3;
  ASSERT_TRUE(g.ExtractRecord(t, 0, {}));
  EXPECT_FALSE(t.OffsetValid);
  EXPECT_EQ(3.0, t.Offset);
  EXPECT_FALSE(g.CurrentMachine().ChildElement(u"SlopeSensor").ChildElement(u"Offset"));
}

TEST(SensorRecords, MissingSlopeCompassAndTiltSensorsAreNotCreated) {
  TestMachineFile f;
  NewMachineDocument(f);
  // The empty group serves as the parent for the tilt-sensor modify below.
  ASSERT_TRUE(f.CreateRecord(XMLQRVSensors{}, {}));
  const IXMLDOMNodePtr group = f.CurrentMachine().ChildElement(u"QRVSensors");
  const CStringA before = f.WriteToStringUtf8(true);
  EXPECT_FALSE(f.ModifyRecord(XMLSlopeSensor{u"A", u"", u"", u""}, 0, {}));
  EXPECT_FALSE(f.ModifyRecord(XMLZqlCompass{}, 0, {}));
  EXPECT_FALSE(f.ModifyRecord(XMLQRVTiltSensor{}, 0, group));
  // Comparing the whole text shows that the failed modifies left nothing half-written, neither a
  // new element nor a changed one.
  EXPECT_EQ(before.str(), f.WriteToStringUtf8(true).str());

  LoadMachine(f, u"<ZqlCompass><HardIronOffsetX>1</HardIronOffsetX><HardIronOffsetY>2</HardIronOffsetY>"
                 u"<HardIronOffsetZ>3</HardIronOffsetZ><SoftIronXX>1</SoftIronXX><SoftIronXY>0</SoftIronXY>"
                 u"<SoftIronXZ>0</SoftIronXZ><SoftIronYX>0</SoftIronYX><SoftIronYY>1</SoftIronYY><SoftIronYZ>0</SoftIronYZ>"
                 u"<SoftIronZX>0</SoftIronZX><SoftIronZY>0</SoftIronZY><SoftIronZZ>1</SoftIronZZ><MagGain>2</MagGain>"
                 u"<Type>Z</Type><ComPortNum>1</ComPortNum><InUse>yes</InUse></ZqlCompass>");
  XMLZqlCompass c;
  // Set beforehand to show that an absent <Enabled> is not read as false and does not fail the
  // extract.
  c.Enabled = true;
  ASSERT_TRUE(f.ExtractRecord(c, 0, {})); // without <Enabled>
  EXPECT_TRUE(c.Enabled);
  EXPECT_EQ(3.0, c.HardIronOffsetZ);
}

TEST(SensorRecords, TiltSensorGroupReadsUpToAnIncompleteSensorAndIsWrittenAnew) {
  TestMachineFile f;
  NewMachineDocument(f);
  XMLQRVTiltSensor a, b = BladeTilt(), c;
  a.Name = u"a";
  c.Name = u"c";
  ASSERT_TRUE(f.CreateRecord(XMLQRVSensors{{a, b, c}}, {}));
  IXMLDOMNodePtr group = f.CurrentMachine().ChildElement(u"QRVSensors");
  IXMLDOMNodePtr second = group.ChildElement(u"QRVTiltSensor", 1);
  // Without its description the second sensor is incomplete. The read stops there, so c is lost
  // too although it is whole, and the extract still returns true. Success therefore does not mean
  // that every sensor was read.
  second.RemoveChild(second.ChildElement(u"Description"));
  XMLQRVSensors read;
  ASSERT_TRUE(f.ExtractRecord(read, 0, {}));
  ASSERT_EQ(1u, read.TiltSensors.size());
  EXPECT_TRUE(read.TiltSensors[0] == a);

  // Modify writes the vector's sensors in its order; a missing group is created when asked.
  ASSERT_TRUE(f.ModifyRecord(XMLQRVSensors{{c, a}}, false, 0, {}));
  ASSERT_TRUE(f.ExtractRecord(read, 0, {}));
  // The record held only a before this read; it now equals c, a, so an extract replaces the vector
  // and does not append.
  EXPECT_TRUE(read == (XMLQRVSensors{{c, a}}));
  // Written anew with the same sensors: the document is not marked changed, and the group
  // keeps its sensor elements.
  f.ClearModified();
  // Holds the element itself, so the later comparison shows that the same node is still in the
  // group and not an equal copy.
  const IXMLDOMNodePtr kept = group.ChildElement(u"QRVTiltSensor", 0);
  ASSERT_TRUE(f.ModifyRecord(XMLQRVSensors{{c, a}}, false, 0, {}));
  EXPECT_FALSE(f.Changed());
  EXPECT_TRUE(kept == group.ChildElement(u"QRVTiltSensor", 0));
  // The same sensors in another order do count as a change.
  ASSERT_TRUE(f.ModifyRecord(XMLQRVSensors{{a, c}}, false, 0, {}));
  EXPECT_TRUE(f.Changed());
  ASSERT_TRUE(f.RemoveRecord(XMLQRVSensors{}, 0, {}));
  // With the group removed, the flag decides: false fails, and true in the next call creates the
  // group.
  EXPECT_FALSE(f.ModifyRecord(XMLQRVSensors{{b}}, false, 0, {}));
  ASSERT_TRUE(f.ModifyRecord(XMLQRVSensors{{b}}, true, 0, {}));
  ASSERT_TRUE(f.ExtractRecord(read, 0, {}));
  EXPECT_TRUE(read == (XMLQRVSensors{{b}}));
}

// A machine body nests its sensors with its own element as their parent.
TEST(SensorRecords, MachineBodiesNestTheSensors) {
  TestMachineFile f;
  NewMachineDocument(f);
  XMLBodyProbe body{u"Excavator", Inclinometer(u"Boom", 1), Inclinometer(u"Stick", 2), {u"Stick", u"Laser", u"LD", 4, 1},
                    {u"Cab", u"Swing", u"Enc", 5}};
  // This one lies outside the body, so a search that strayed from the body's element would meet
  // it.
  ASSERT_TRUE(f.CreateRecord(XMLInclinometer{}, {})); // one directly under the Machine
  ASSERT_TRUE(f.CreateRecord(body, {}));
  // Used as the parent in the extracts further down, so they look among the body's own sensors.
  const IXMLDOMNodePtr element = f.CurrentMachine().ChildElement(u"BodyProbe");
  EXPECT_EQ((std::vector<std::u16string>{u"Name", u"Inclinometer", u"Inclinometer", u"Distance", u"Rotation"}),
            ChildNames(element));

  // The keys go in with the record read.
  XMLBodyProbe read;
  // Without these keys both members would match the first <Inclinometer> and hold the boom sensor.
  read.Boom.MountedOn = u"Boom";
  read.Stick.MountedOn = u"Stick";
  ASSERT_TRUE(f.ExtractRecord(read, 0, {})) << U8(f.LastError());
  EXPECT_TRUE(read == body);

  // Modified in the body, each found there by its key.
  std::swap(body.Boom, body.Stick);
  // After the swap the Boom member holds the sensor mounted on Stick, so this 11 must end up in
  // the Stick element. The one mounted on Boom keeps its 1, as the value of MountedOn decides and
  // not the member's name.
  body.Boom.NodeID = 11;
  body.Rotation.NodeID = 15;
  ASSERT_TRUE(f.ModifyRecord(body, false, 0, {}));
  XMLInclinometer boom = Inclinometer(u"Boom", 0);
  ASSERT_TRUE(f.ExtractRecord(boom, 0, element));
  EXPECT_EQ(1u, boom.NodeID);
  XMLInclinometer stick = Inclinometer(u"Stick", 0);
  ASSERT_TRUE(f.ExtractRecord(stick, 0, element));
  EXPECT_EQ(11u, stick.NodeID);
  XMLRotationSensor rotation;
  ASSERT_TRUE(f.ExtractRecord(rotation, 0, element));
  EXPECT_EQ(15u, rotation.NodeID);
  XMLInclinometer machines;
  // An empty parent stands for the Machine, so this reads the inclinometer created first, outside
  // the body.
  ASSERT_TRUE(f.ExtractRecord(machines, 0, {}));
  EXPECT_TRUE(machines == XMLInclinometer{}); // the Machine's own is untouched
}

} // namespace
