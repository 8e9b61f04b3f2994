// The snow groomer, the rotary mixer and the custom machine: golden files typed in from their
// layouts, the inclinometers found by MountedOn or by the older sensor numbers, and modify
// that never adds a missing inclinometer.
#include <gtest/gtest.h>

#include "MachineTestSupport.h"
#include "foundation/GeoConstants.h"
#include "machinexml/MachineRecords.h"

namespace {

XMLInclinometer Sensor(const char16_t *mountedOn, DWORD node) {
  XMLInclinometer i;
  i.MountedOn = mountedOn;
  i.Name = CString(mountedOn) + u" sensor";
  i.Type = u"CANIncl";
  i.NodeID = node;
  return i;
}

XMLSnowGroomer Groomer() {
  return {true, false, Sensor(u"Body", 12), Sensor(u"Boom", 13), Sensor(u"Blade", 14), 2.4, 1.1, 3.05,
          0.01, -0.02, 0.03, -0.04, 0.05, -0.06, 4.0, geo_null};
}

XMLRotaryMixer Mixer() {
  return {false, true, Sensor(u"Body", 21), Sensor(u"Boom", geo_unset_uint), 1.8, 0.95, 0.75, 2.0, 2.5,
          0.001, 0.002, -0.003, -0.004};
}

XMLCustomMachine Custom() { return {true, {u"Hitch", 7, 0.6, -2.5, 0.0}, Sensor(u"Body", 5), u"Hitch"}; }

// An empty record carrying the keys of the expected one: the sensors' MountedOn.
XMLSnowGroomer GroomerKeys(const XMLSnowGroomer &e) {
  XMLSnowGroomer g;
  g.BodyInclinometer.MountedOn = e.BodyInclinometer.MountedOn;
  g.BoomInclinometer.MountedOn = e.BoomInclinometer.MountedOn;
  g.BladeInclinometer.MountedOn = e.BladeInclinometer.MountedOn;
  return g;
}

TEST(SensorBodies, AsTheirGoldenFiles) {
  ExpectGoldenRecords<XMLSnowGroomer>("XMLSnowGroomer.xml", {Groomer()}, GroomerKeys);
  ExpectGoldenRecords<XMLRotaryMixer>("XMLRotaryMixer.xml", {Mixer()}, [](const XMLRotaryMixer &e) {
    XMLRotaryMixer m;
    m.BodyInclinometer.MountedOn = e.BodyInclinometer.MountedOn;
    m.BoomInclinometer.MountedOn = e.BoomInclinometer.MountedOn;
    return m;
  });
  ExpectGoldenRecords<XMLCustomMachine>("XMLCustomMachine.xml", {Custom()}, [](const XMLCustomMachine &e) {
    XMLCustomMachine c;
    c.Inclinometer.MountedOn = e.Inclinometer.MountedOn;
    c.PointOfInterest.Name = e.PointOfInterest.Name;
    return c;
  });
}

// Each inclinometer member finds the <Inclinometer> of its MountedOn: one text for all three
// reads the same sensor into each.
TEST(SensorBodies, InclinometersAreFoundByWhereTheyAreMounted) {
  TestMachineFile f;
  NewMachineDocument(f);
  ASSERT_TRUE(f.CreateRecord(Groomer(), {}));
  XMLSnowGroomer read = GroomerKeys(Groomer());
  ASSERT_TRUE(f.ExtractRecord(read, 0, {}));
  EXPECT_EQ(14u, read.BladeInclinometer.NodeID);
  EXPECT_EQ(13u, read.BoomInclinometer.NodeID);

  XMLSnowGroomer same;
  same.BodyInclinometer.MountedOn = same.BoomInclinometer.MountedOn = same.BladeInclinometer.MountedOn = u"Boom";
  ASSERT_TRUE(f.ExtractRecord(same, 0, {}));
  for (const XMLInclinometer *i : {&same.BodyInclinometer, &same.BoomInclinometer, &same.BladeInclinometer})
    EXPECT_EQ(Sensor(u"Boom", 13), *i);
}

constexpr char16_t kLegacyGroomer[] =
    u"<SnowGroomer><QH2Used>yes</QH2Used><ZT1Used>no</ZT1Used>"
    u"<BodySensorID>12</BodySensorID><BoomSensorID>13</BoomSensorID><BladeSensorID>14</BladeSensorID>"
    u"<BoomLength>2.4</BoomLength><BoomPivotHeight>1.1</BoomPivotHeight><BoomPivotAhead>3.05</BoomPivotAhead>"
    u"<BodySensorPitchOffset>0</BodySensorPitchOffset><BodySensorRollOffset>0</BodySensorRollOffset>"
    u"<BoomSensorPitchOffset>0</BoomSensorPitchOffset><BoomSensorRollOffset>0</BoomSensorRollOffset>"
    u"<BladeSensorPitchOffset>0</BladeSensorPitchOffset><BladeSensorRollOffset>0</BladeSensorRollOffset>"
    u"<PlanViewFocusDistFromBoomPivot>4</PlanViewFocusDistFromBoomPivot>"
    u"<ProfileViewFocusDistFromBoomPivot>5</ProfileViewFocusDistFromBoomPivot></SnowGroomer>";

// An older groomer names its sensors by number; a modify with the create flag then writes it
// anew with three inclinometers and without the numbers.
TEST(SensorBodies, OlderSensorNumbersAreReadAndReplacedByARebuild) {
  TestMachineFile f;
  LoadMachine(f, kLegacyGroomer);
  XMLSnowGroomer read = GroomerKeys(Groomer());
  read.BodyInclinometer.SerialNumber = 5;
  ASSERT_TRUE(f.ExtractRecord(read, 0, {})) << U8(f.LastError());
  EXPECT_EQ(12u, read.BodyInclinometer.NodeID);
  EXPECT_EQ(geo_unset_uint, read.BodyInclinometer.SerialNumber);
  EXPECT_EQ(13u, read.BoomInclinometer.NodeID);
  EXPECT_EQ(14u, read.BladeInclinometer.NodeID);
  EXPECT_EQ(u"Boom", read.BoomInclinometer.MountedOn);

  // Without the flag, or at another index, the missing sensors are not added.
  EXPECT_FALSE(f.ModifyRecord(Groomer(), false, 0, {}));
  IXMLDOMNodePtr groomer = f.CurrentMachine().ChildElement(u"SnowGroomer");
  EXPECT_FALSE(groomer.ChildElement(u"Inclinometer"));
  ASSERT_TRUE(f.ModifyRecord(Groomer(), true, 0, {}));
  groomer = f.CurrentMachine().ChildElement(u"SnowGroomer");
  EXPECT_EQ(3, xmldoc::RecordIO::CountChildren(groomer, u"Inclinometer"));
  for (const char16_t *older : {u"BodySensorID", u"BoomSensorID", u"BladeSensorID"})
    EXPECT_FALSE(groomer.ChildElement(older)) << U8(CString(older));
  read = GroomerKeys(Groomer());
  ASSERT_TRUE(f.ExtractRecord(read, 0, {}));
  EXPECT_EQ(Groomer(), read);

  // Neither a sensor nor its number: the read fails.
  TestMachineFile g;
  std::u16string withoutBlade = kLegacyGroomer;
  withoutBlade.erase(withoutBlade.find(u"<BladeSensorID>"), std::u16string(u"<BladeSensorID>14</BladeSensorID>").size());
  LoadMachine(g, withoutBlade);
  read = GroomerKeys(Groomer());
  EXPECT_FALSE(g.ExtractRecord(read, 0, {}));
  EXPECT_EQ(13u, read.BoomInclinometer.NodeID);
}

// The custom machine's modify has no create flag: it neither adds a missing inclinometer nor
// creates a missing machine.
TEST(SensorBodies, CustomMachineModifyNeverCreates) {
  TestMachineFile f;
  NewMachineDocument(f);
  EXPECT_FALSE(f.ModifyRecord(Custom(), 0, {}));
  EXPECT_FALSE(f.CurrentMachine().ChildElement(u"CustomMachine"));

  ASSERT_TRUE(f.CreateRecord(Custom(), {}));
  IXMLDOMNodePtr custom = f.CurrentMachine().ChildElement(u"CustomMachine");
  ASSERT_TRUE(f.RemoveRecord(XMLInclinometer{}, 0, custom));
  IXMLDOMNodePtr number = custom.CreateElement(u"BodySensorID");
  number.AppendChild(custom.CreateTextNode(u"8"));
  custom.AppendChild(number);
  XMLCustomMachine changed = Custom();
  changed.POI = u"Drawbar";
  for (int k = 0; k < 2; ++k) {
    EXPECT_FALSE(f.ModifyRecord(changed, 0, {}));
    EXPECT_FALSE(custom.ChildElement(u"Inclinometer"));
  }
  // The other members were written; the sensor comes from its number.
  XMLCustomMachine read;
  read.PointOfInterest.Name = u"Hitch";
  EXPECT_TRUE(f.ExtractRecord(read, 0, {}));
  EXPECT_EQ(u"Drawbar", read.POI);
  EXPECT_EQ(8u, read.Inclinometer.NodeID);

  ASSERT_TRUE(f.RemoveRecord(changed, 0, {}));
  ASSERT_TRUE(f.CreateRecord(changed, {}));
  EXPECT_TRUE(f.ModifyRecord(changed, 0, {}));
}

TEST(SensorBodies, FuzzSeedIsWhatTheWritersMake) {
  TestMachineFile f;
  NewMachineDocument(f);
  ASSERT_TRUE(f.CreateRecord(Groomer(), {}));
  ASSERT_TRUE(f.CreateRecord(Custom(), {}));
  CheckFuzzSeed("machine_document", "sensor_bodies.xml", f.WriteToStringUtf8(false).str());
}

} // namespace
