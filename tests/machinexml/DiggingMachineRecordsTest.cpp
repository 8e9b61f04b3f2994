// The excavator with its attachments, the wheel loader with its buckets and the drill with its
// heads: their golden files (typed in from the layouts), the items kept beside the machine,
// the sensor numbers of older documents, the later members, and the geometry of attachments
// and heads.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "FuzzSeed.h"
#include "MachineTestSupport.h"
#include "foundation/GeoConstants.h"
#include "machinexml/MachineRecords.h"
#include "machinexml/records/MachineBodyRows.h"

namespace {

constexpr double pi = std::numbers::pi;

XMLInclinometer Incl(const char16_t *mountedOn, const char16_t *name, DWORD node, DWORD serial) {
  XMLInclinometer i;
  i.MountedOn = mountedOn;
  i.Name = name;
  i.Type = u"CANIncl";
  i.NodeID = node;
  i.SerialNumber = serial;
  return i;
}

// The document saved, `from` replaced by `to`, and loaded again with its Machine current.
void Edit(TestMachineFile &f, const std::u16string &from, const std::u16string &to) {
  std::u16string xml = f.WriteToStringW(false).str();
  const size_t at = xml.find(from);
  ASSERT_NE(std::u16string::npos, at) << U8(CString(from));
  xml.replace(at, from.size(), to);
  ASSERT_TRUE(f.ReadFromString(CString(xml))) << U8(f.LastError());
  XMLMachine m;
  ASSERT_TRUE(f.ExtractHeader(m, 0));
}

// Removes the first child `name` of `element`.
void Drop(const IXMLDOMNodePtr &element, const std::u16string &name) {
  IXMLDOMNodePtr child = element.ChildElement(name);
  ASSERT_TRUE(child) << U8(CString(name));
  element.RemoveChild(child);
}

// Removes the inclinometer whose MountedOn is `mountedOn` from `element`.
void DropInclinometer(const IXMLDOMNodePtr &element, const std::u16string &mountedOn) {
  for (int k = 0; IXMLDOMNodePtr c = element.ChildElement(u"Inclinometer", k); ++k)
    if (c.ChildElement(u"MountedOn").Text() == mountedOn) {
      element.RemoveChild(c);
      return;
    }
  FAIL() << "no inclinometer " << U8(CString(mountedOn));
}

void AppendText(const IXMLDOMNodePtr &element, const std::u16string &name, const std::u16string &text) {
  IXMLDOMNodePtr child = element.CreateElement(name);
  child.AppendChild(child.CreateTextNode(text));
  element.AppendChild(child);
}

int Count(const IXMLDOMNodePtr &parent, const char16_t *name) { return xmldoc::RecordIO::CountChildren(parent, name); }

// ---- Excavator ----

XMLExcavatorAttachment DitchBucket() {
  XMLExcavatorAttachment a;
  a.Name = u"Ditch bucket";
  a.TiltInclinometer.Type = u"CANIncl";
  a.Length = 2.0;
  a.Width = 1.8;
  a.BaseAngle = 1.047198;
  a.SideAngle = 1.047198;
  return a;
}

XMLExcavatorAttachment TiltBucket() {
  XMLExcavatorAttachment a;
  a.Name = u"Tilt bucket";
  a.TiltInclinometer.Type = u"CANIncl";
  a.TiltInclinometer.NodeID = 21;
  a.Rotator.NodeID = 22;
  a.SensorRotationOffset = 0.5;
  a.Flags = 1;
  a.Length = 1.5;
  a.Width = 1.2;
  a.TiltPivotOffset = 0.25;
  a.BaseAngle = 1.0;
  a.SideAngle = 0.75;
  a.TiltBucketSensorPitchOffset = 0.125;
  a.TiltBucketSensorRollOffset = -0.125;
  a.TiltBucketSensorMountOffset = 0.0625;
  a.RotatorPivotOffset = 0.3;
  a.RotatorSensorAngleOffset = 0.4;
  a.WheelDiameter = 0.9;
  a.ElevControlAxis = 2;
  a.ElevControlBestFit = true;
  a.UpdateCalculatedValues();
  return a;
}

XMLExcavator Excavator() {
  XMLExcavator e;
  e.BodyInclinometer = Incl(u"Body", u"Body sensor", 11, 1001);
  e.BoomInclinometer = Incl(u"Boom", u"Boom sensor", 12, 1002);
  e.SecondaryBoomInclinometer = Incl(u"SecondaryBoom", u"Second boom sensor", 13, 1003);
  e.StickInclinometer = Incl(u"Stick", u"Stick sensor", 14, 1004);
  e.BucketInclinometer = Incl(u"Bucket", u"Bucket sensor", 15, 1005);
  e.BoomLength = 5.7, e.StickLength = 2.9;
  e.BoomPivotHeightAboveTracks = 1.8, e.BoomPivotAheadOfCenterOfRotation = 0.3, e.BoomPivotRightOfCenterOfRotation = -0.1;
  e.BucketPOI = u"Teeth", e.CurrentBucket = u"Ditch bucket";
  e.Buckets = {DitchBucket(), TiltBucket()};
  e.Flags = 1;
  e.PlanViewFocusDistFromExcavatorBoomPivot = 6, e.ProfileViewFocusDistFromExcavatorBoomPivot = 8;
  e.DogboneLen1 = 0.5, e.DogboneLen2 = 0.6, e.DogboneLen3 = 0.45, e.DogboneLen4 = 0.55;
  e.DogboneA2 = 0.25, e.DogboneA5 = 0.125, e.SecondaryBoomLength = 1.5;
  e.BoomSensorPitchOffset = 0.001, e.BoomSensorRollOffset = 0.002;
  e.StickSensorPitchOffset = 0.003, e.StickSensorRollOffset = 0.004;
  e.SecondaryBoomSensorPitchOffset = 0.005, e.SecondaryBoomSensorRollOffset = 0.006;
  e.BucketSensorPitchOffset = 0.007, e.BucketSensorRollOffset = 0.008;
  e.BodySensorPitchOffset = 0.009, e.BodySensorRollOffset = 0.010;
  e.MainOffsetAbove = 0.5, e.MainOffsetAhead = 1.5, e.MainOffsetRight = -0.5;
  e.AuxOffsetAbove = 0.25, e.AuxOffsetAhead = 1.25, e.AuxOffsetRight = -0.25;
  e.IMUOffsetRight = 0.75, e.IMUOffsetAhead = 0.375;
  e.KomatsuInterface = true;
  e.KomatsuBoomPivotAheadZeroPoint = 1, e.KomatsuBoomPivotRightZeroPoint = 2, e.KomatsuBoomPivotAboveZeroPoint = 3;
  e.KomatsuBodyWidth = 2.5, e.KomatsuMovementThreshold = 0.05;
  e.KomatsuGpsOffsetX = 0.1, e.KomatsuGpsOffsetY = 0.2, e.KomatsuGpsOffsetZ = 0.3;
  e.ZT2 = true, e.QH1ScaleFactor = 1.001;
  return e;
}

// An empty excavator that finds the same inclinometers.
XMLExcavator ExcavatorKeys(const XMLExcavator &e) {
  XMLExcavator r;
  r.BodyInclinometer.MountedOn = e.BodyInclinometer.MountedOn;
  r.BoomInclinometer.MountedOn = e.BoomInclinometer.MountedOn;
  r.SecondaryBoomInclinometer.MountedOn = e.SecondaryBoomInclinometer.MountedOn;
  r.StickInclinometer.MountedOn = e.StickInclinometer.MountedOn;
  r.BucketInclinometer.MountedOn = e.BucketInclinometer.MountedOn;
  return r;
}

TEST(ExcavatorRecord, AsItsGoldenFile) {
  // The inclinometers first inside <Excavator>, the attachments beside it.
  ExpectGoldenRecords<XMLExcavator>("XMLExcavator.xml", {Excavator()}, ExcavatorKeys);
}

TEST(ExcavatorRecord, OlderDocumentsAndLaterMembers) {
  TestMachineFile f;
  NewMachineDocument(f);
  ASSERT_TRUE(f.CreateRecord(Excavator(), {}));
  IXMLDOMNodePtr e = f.CurrentMachine().ChildElement(u"Excavator");
  // An older document: the boom sensor's number in place of its inclinometer, and none of
  // the later members.
  DropInclinometer(e, u"Boom");
  AppendText(e, u"BoomSensorID", u"3");
  for (const char16_t *later : {u"KomatsuInterface", u"UseKomatsuPitchRoll", u"KomatsuBoomPivotAheadZeroPoint",
                                u"KomatsuBoomPivotRightZeroPoint", u"KomatsuBoomPivotAboveZeroPoint", u"KomatsuBodyWidth",
                                u"KomatsuMovementThreshold", u"KomatsuGpsOffsetX", u"KomatsuGpsOffsetY",
                                u"KomatsuGpsOffsetZ", u"ZT2", u"LogTest", u"QH1ScaleFactor"})
    Drop(e, later);
  XMLExcavator read = ExcavatorKeys(Excavator());
  read.BoomInclinometer.SerialNumber = 5;
  read.QH1ScaleFactor = 7.0;
  EXPECT_TRUE(f.ExtractRecord(read, 0, {})) << U8(f.LastError());
  EXPECT_EQ(3u, read.BoomInclinometer.NodeID);
  EXPECT_EQ(geo_unset_uint, read.BoomInclinometer.SerialNumber);
  EXPECT_EQ(7.0, read.QH1ScaleFactor); // as the caller set it
  EXPECT_FALSE(read.KomatsuInterface);
  EXPECT_TRUE(read.StickInclinometer == Excavator().StickInclinometer);

  // Without the number as well, the read fails.
  Drop(e, u"BoomSensorID");
  EXPECT_FALSE(f.ExtractRecord(read, 0, {}));

  // Modify appends the missing inclinometer and the later members after the last child.
  ASSERT_TRUE(f.ModifyRecord(Excavator(), false, 0, {})) << U8(f.LastError());
  EXPECT_EQ(u"QH1ScaleFactor", ChildNames(e).back());
  read = ExcavatorKeys(Excavator());
  ASSERT_TRUE(f.ExtractRecord(read, 0, {}));
  EXPECT_TRUE(read == Excavator());
}

TEST(ExcavatorRecord, EqualMountedOnTextsAllReadTheFirstInclinometer) {
  TestMachineFile f;
  NewMachineDocument(f);
  XMLExcavator same = Excavator();
  for (XMLInclinometer *i : {&same.BodyInclinometer, &same.BoomInclinometer, &same.SecondaryBoomInclinometer,
                             &same.StickInclinometer, &same.BucketInclinometer})
    i->MountedOn = u"Arm";
  ASSERT_TRUE(f.CreateRecord(same, {}));
  XMLExcavator read = ExcavatorKeys(same);
  ASSERT_TRUE(f.ExtractRecord(read, 0, {}));
  EXPECT_EQ(11u, read.BucketInclinometer.NodeID);
  EXPECT_EQ(11u, read.BoomInclinometer.NodeID);
}

// The attachments beside the excavator: read each into a fresh record, an unreadable one
// passed over; rewritten once by modify, also when it rebuilds; left by remove.
TEST(ExcavatorRecord, AttachmentsBesideIt) {
  TestMachineFile f;
  NewMachineDocument(f);
  XMLExcavator e = Excavator();
  XMLExcavatorAttachment third = DitchBucket();
  third.Name = u"Third";
  e.Buckets.push_back(third);
  ASSERT_TRUE(f.CreateRecord(e, {}));
  IXMLDOMNodePtr machine = f.CurrentMachine();
  Drop(machine.ChildElement(u"ExcavatorBucket", 1), u"Length");
  Drop(machine.ChildElement(u"ExcavatorBucket", 2), u"WheelDiameter");
  XMLExcavator read = ExcavatorKeys(e);
  read.Buckets = {TiltBucket(), TiltBucket(), TiltBucket(), TiltBucket()};
  ASSERT_TRUE(f.ExtractRecord(read, 0, {}));
  ASSERT_EQ(2u, read.Buckets.size());
  EXPECT_EQ(CString(u"Ditch bucket"), read.Buckets[0].Name);
  EXPECT_EQ(CString(u"Third"), read.Buckets[1].Name);
  EXPECT_EQ(1.0, read.Buckets[1].WheelDiameter); // its own default, not the value read before it

  // A rebuild (a required value that cannot be rewritten, index 0) writes them once.
  Spoil(machine.ChildElement(u"Excavator"), u"StickLength");
  ASSERT_TRUE(f.ModifyRecord(e, true, 0, {})) << U8(f.LastError());
  EXPECT_EQ(1, Count(machine, u"Excavator"));
  EXPECT_EQ(3, Count(machine, u"ExcavatorBucket"));

  e.Buckets.clear();
  ASSERT_TRUE(f.ModifyRecord(e, false, 0, {}));
  EXPECT_EQ(0, Count(machine, u"ExcavatorBucket"));

  e.Buckets = {DitchBucket()};
  ASSERT_TRUE(f.ModifyRecord(e, false, 0, {}));
  ASSERT_TRUE(f.RemoveRecord(XMLExcavator{}, 0, {}));
  EXPECT_EQ(0, Count(machine, u"Excavator"));
  EXPECT_EQ(1, Count(machine, u"ExcavatorBucket"));
}

// Under a parent other than the Machine, the attachments are written, read and rewritten
// beside the excavator under that parent.
TEST(ExcavatorRecord, AttachmentsUnderTheGivenParent) {
  TestMachineFile f;
  NewMachineDocument(f);
  IXMLDOMNodePtr holder = f.CurrentMachine().CreateElement(u"Holder");
  f.CurrentMachine().AppendChild(holder);
  ASSERT_TRUE(f.CreateRecord(Excavator(), holder));
  EXPECT_EQ((std::vector<std::u16string>{u"Excavator", u"ExcavatorBucket", u"ExcavatorBucket"}), ChildNames(holder));
  EXPECT_EQ(0, Count(f.CurrentMachine(), u"ExcavatorBucket"));
  XMLExcavator read = ExcavatorKeys(Excavator());
  ASSERT_TRUE(f.ExtractRecord(read, 0, holder));
  EXPECT_TRUE(read == Excavator());
  XMLExcavator one = Excavator();
  one.Buckets.pop_back();
  ASSERT_TRUE(f.ModifyRecord(one, false, 0, holder));
  EXPECT_EQ(1, Count(holder, u"ExcavatorBucket"));
  EXPECT_EQ(0, Count(f.CurrentMachine(), u"ExcavatorBucket"));
}

// ---- Attachment ----

TEST(ExcavatorAttachmentRecord, DefaultsFlagsAndDerivedValuesThroughTheDocument) {
  TestMachineFile f;
  NewMachineDocument(f);
  ASSERT_TRUE(f.CreateRecord(XMLExcavatorAttachment{}, {}));
  XMLExcavatorAttachment read;
  read.Name = u"x";
  read.CalculatedAngle = read.CalculatedLength = 9.0;
  ASSERT_TRUE(f.ExtractRecord(read, 0, {}));
  EXPECT_EQ(CString(u"Attachment"), read.Name);
  EXPECT_EQ(1.5, read.Length);
  EXPECT_EQ(1.0, read.Width);
  EXPECT_NEAR(pi / 3, read.BaseAngle, 1e-6);
  EXPECT_NEAR(pi / 3, read.SideAngle, 1e-6);
  EXPECT_EQ(1.0, read.WheelDiameter);
  EXPECT_EQ(0, read.Flags);
  EXPECT_EQ(0.0, read.CalculatedAngle);
  EXPECT_EQ(0.0, read.CalculatedLength);
  EXPECT_EQ(CString(u"Tilt"), read.TiltInclinometer.Name);
  EXPECT_EQ(geo_unset_uint, read.TiltInclinometer.SerialNumber);
  EXPECT_EQ(CString(u"Rotator"), read.Rotator.MountedOn);

  // A tilting one: the derived values from the values read; flags keep their low 16 bits.
  ASSERT_TRUE(f.ModifyRecord(TiltBucket(), false, 0, {}));
  Edit(f, u"<Flags>1</Flags>", u"<Flags>65537</Flags>");
  read = XMLExcavatorAttachment{};
  ASSERT_TRUE(f.ExtractRecord(read, 0, {}));
  EXPECT_EQ(1, read.Flags);
  EXPECT_TRUE(read == TiltBucket());
}

TEST(ExcavatorAttachmentRecord, TiltGeometry) {
  const struct {
    uint16_t flags;
    double length, tiltPivotOffset, sensorRotationOffset, calculatedLength, calculatedAngle;
  } cases[] = {
      {1, 1.0, 1.0, pi / 3, 1.0, pi / 3},  // an equilateral triangle
      {1, 2.0, 0.0, 0.4, 2.0, 0.4},        // no pivot offset: the length and the offset itself
      {1, 2.0, 0.0, 2.5, 2.0, pi - 2.5},   // ... folded into [-pi/2, pi/2]
      {1, 0.0, 0.0, 0.4, 0.0, 0.0},        // degenerate: both stay 0
      {1, 2.0, 2.0, 0.0, 0.0, 0.0},        // q equals p
      {0, 1.0, 1.0, pi / 3, 0.0, 0.0},     // not tilting
      {3, 1.0, 1.0, pi / 3, 1.0, pi / 3},  // bit 0 decides
  };
  for (const auto &c : cases) {
    XMLExcavatorAttachment a;
    a.Flags = c.flags, a.Length = c.length, a.TiltPivotOffset = c.tiltPivotOffset;
    a.SensorRotationOffset = c.sensorRotationOffset;
    a.CalculatedAngle = a.CalculatedLength = 5.0;
    a.UpdateCalculatedValues();
    EXPECT_NEAR(c.calculatedLength, a.CalculatedLength, 1e-9) << c.length << " " << c.tiltPivotOffset;
    EXPECT_NEAR(c.calculatedAngle, a.CalculatedAngle, 1e-9) << c.length << " " << c.tiltPivotOffset;
  }
}

TEST(ExcavatorAttachmentRecord, OlderDocumentsAndLaterMembers) {
  TestMachineFile f;
  NewMachineDocument(f);
  XMLExcavatorAttachment a = TiltBucket();
  ASSERT_TRUE(f.CreateRecord(a, {}));
  IXMLDOMNodePtr e = f.CurrentMachine().ChildElement(u"ExcavatorBucket");
  Drop(e, u"Inclinometer");
  AppendText(e, u"TiltSensorID", u"7");
  for (const char16_t *later : {u"WheelDiameter", u"ElevControlAxis", u"ElevControlBestFit"}) Drop(e, later);
  XMLExcavatorAttachment read;
  read.WheelDiameter = 4.0;
  read.TiltInclinometer.SerialNumber = 3;
  EXPECT_TRUE(f.ExtractRecord(read, 0, {})) << U8(f.LastError());
  EXPECT_EQ(7u, read.TiltInclinometer.NodeID);
  EXPECT_EQ(geo_unset_uint, read.TiltInclinometer.SerialNumber);
  EXPECT_EQ(4.0, read.WheelDiameter);
  EXPECT_FALSE(read.ElevControlBestFit);

  Drop(e, u"TiltSensorID");
  read = XMLExcavatorAttachment{};
  EXPECT_FALSE(f.ExtractRecord(read, 0, {}));
  EXPECT_EQ(1.2, read.Width); // the rest still read

  // Modify does not add the missing tilt sensor (false, no rebuild without the flag) but
  // appends the later members, written as their kinds.
  EXPECT_FALSE(f.ModifyRecord(a, false, 0, {}));
  EXPECT_EQ(u"yes", e.ChildElement(u"ElevControlBestFit").Text());
  EXPECT_EQ(u"2", e.ChildElement(u"ElevControlAxis").Text());
  // With the flag, index 0: written anew, complete.
  ASSERT_TRUE(f.ModifyRecord(a, true, 0, {}));
  read = XMLExcavatorAttachment{};
  ASSERT_TRUE(f.ExtractRecord(read, 0, {}));
  EXPECT_TRUE(read == a);
}

TEST(ExcavatorAttachmentAngle, BranchesOfTheLinkage) {
  XMLExcavator dogbone{};
  dogbone.Flags = 1;
  dogbone.DogboneLen1 = dogbone.DogboneLen2 = dogbone.DogboneLen3 = dogbone.DogboneLen4 = 1.0;
  XMLExcavatorAttachment plain;
  plain.Flags = 0;

  // All links 1: the linkage's own results.
  const struct {
    double bucket, expected;
  } linkage[] = {{pi / 2, 0.0}, {pi / 3, -pi / 6}, {2 * pi / 3, pi / 6}};
  for (const auto &c : linkage)
    EXPECT_NEAR(c.expected, CXMLMachineFile::CalculateExcavatorAttachmentAngle(dogbone, plain, c.bucket, 0.0), 1e-9)
        << c.bucket;

  XMLExcavatorAttachment withOffsets;
  withOffsets.TiltBucketSensorPitchOffset = 0.1;
  withOffsets.SensorRotationOffset = 0.02;
  XMLExcavator direct = dogbone;
  direct.Flags = 0;
  direct.BucketSensorPitchOffset = 0.3;
  XMLExcavator noLink3 = dogbone;
  noLink3.DogboneLen3 = 0.0;
  XMLExcavator unsetLink1 = dogbone;
  unsetLink1.DogboneLen1 = geo_null;
  const struct {
    const XMLExcavator &excavator;
    uint16_t flags;
    double bucket, stick, expected;
  } cases[] = {
      {direct, 0, 0.5, 9.0, 0.5 + 0.3 + 0.02},                          // no linkage: the bucket angle and offsets
      {direct, 1, 0.5, 9.0, 0.5 + 0.3 + 0.1 + 0.02},                    // the attachment's pitch offset added
      {dogbone, 3, 0.5, 9.0, 0.5 + 0.1 - pi / 2 + 0.02},                // its own sensor alone
      {dogbone, 7, 0.5, 9.0, 0.5 + 0.1 - pi / 2 + 0.02},                // only the two low bits count
      {noLink3, 0, pi / 2, 0.0, 0.02},                                  // a link of 0: 0 and the offsets
      {unsetLink1, 1, 0.0, 0.0, 0.1 + 0.02},                            // an unset link with c > 0: 0 and the offsets
      {dogbone, 1, pi / 2, 0.0, 0.1 + 0.02},                            // the linkage then the offsets
  };
  for (const auto &c : cases) {
    withOffsets.Flags = c.flags;
    EXPECT_NEAR(c.expected, CXMLMachineFile::CalculateExcavatorAttachmentAngle(c.excavator, withOffsets, c.bucket, c.stick),
                1e-9)
        << c.flags << " " << c.bucket;
  }

  // Links that cannot close at the angle: not clamped, the caller gets a NaN.
  XMLExcavator open = dogbone;
  open.DogboneLen2 = 10.0;
  EXPECT_TRUE(std::isnan(CXMLMachineFile::CalculateExcavatorAttachmentAngle(open, plain, pi / 2, 0.0)));
}

// ---- Wheel loader ----

XMLWheelLoaderBucket DefaultBucket() {
  XMLWheelLoaderBucket b;
  b.BaseAngle = 0.174533; // ten degrees as the document keeps it
  return b;
}

XMLWheelLoaderBucket RockBucket() {
  XMLWheelLoaderBucket b;
  b.Name = u"Rock bucket";
  b.TiltInclinometer = Incl(u"Tilt", u"Tilt sensor", 34, 2004);
  b.SensorRotationOffset = 0.5, b.Flags = 1, b.Length = 2.0, b.Width = 2.75, b.TiltPivotOffset = 0.5;
  b.TiltPivotZOffset = 0.125, b.BaseAngle = 0.2, b.TiltBucketSensorPitchOffset = 0.01, b.TiltBucketSensorRollOffset = -0.01;
  const machinexml::TiltGeometry g = machinexml::CalculateTiltGeometry(1, 2.0, 0.5, 0.5);
  b.CalculatedAngle = g.angle, b.CalculatedLength = g.length;
  return b;
}

XMLWheelLoader Loader() {
  XMLWheelLoader l;
  l.QH2Used = true;
  l.BodyInclinometer = Incl(u"Body", u"Body sensor", 31, 2001);
  l.BoomInclinometer = Incl(u"Boom", u"Boom sensor", 32, 2002);
  l.BucketInclinometer = Incl(u"Bucket", u"Bucket sensor", 33, 2003);
  l.BoomLength = 3.2, l.PivotHeight = 1.6, l.PlanViewFocusDistFromBoomPivot = 10, l.ProfileViewFocusDistFromBoomPivot = 12;
  l.BodySensorPitchOffset = 0.01, l.BodySensorRollOffset = 0.02, l.BoomSensorPitchOffset = 0.03;
  l.BoomSensorRollOffset = 0.04, l.BucketSensorPitchOffset = 0.05, l.BucketSensorRollOffset = 0.06;
  l.CurrentBucket = u"Rock bucket";
  l.Buckets = {DefaultBucket(), RockBucket()};
  return l;
}

XMLWheelLoader LoaderKeys(const XMLWheelLoader &l) {
  XMLWheelLoader r;
  r.BodyInclinometer.MountedOn = l.BodyInclinometer.MountedOn;
  r.BoomInclinometer.MountedOn = l.BoomInclinometer.MountedOn;
  r.BucketInclinometer.MountedOn = l.BucketInclinometer.MountedOn;
  return r;
}

TEST(WheelLoaderRecord, AsItsGoldenFile) {
  ExpectGoldenRecords<XMLWheelLoader>("XMLWheelLoader.xml", {Loader()}, LoaderKeys);
}

TEST(WheelLoaderRecord, BucketTiltSensorNeededOnlyByATiltBucket) {
  for (uint16_t flags : {0, 1}) {
    TestMachineFile f;
    NewMachineDocument(f);
    XMLWheelLoaderBucket b = RockBucket();
    b.Flags = flags;
    ASSERT_TRUE(f.CreateRecord(b, {}));
    Drop(f.CurrentMachine().ChildElement(u"WheelLoaderBucket"), u"Inclinometer");
    XMLWheelLoaderBucket read;
    EXPECT_EQ(flags == 0, f.ExtractRecord(read, 0, {})) << flags;
    // The derived values, whatever the result.
    EXPECT_EQ(flags == 1 ? RockBucket().CalculatedLength : 0.0, read.CalculatedLength);
  }
  XMLWheelLoaderBucket b;
  b.Flags = 1, b.Length = 2.0, b.TiltPivotOffset = 2.0, b.SensorRotationOffset = pi / 3;
  TestMachineFile f;
  NewMachineDocument(f);
  ASSERT_TRUE(f.CreateRecord(b, {}));
  XMLWheelLoaderBucket read;
  ASSERT_TRUE(f.ExtractRecord(read, 0, {}));
  EXPECT_NEAR(2.0, read.CalculatedLength, 1e-5); // from pi/3 as stored with six decimals
  EXPECT_NEAR(pi / 3, read.CalculatedAngle, 1e-5);
}

TEST(WheelLoaderRecord, OlderDocumentsAndMissingInclinometers) {
  TestMachineFile f;
  NewMachineDocument(f);
  XMLWheelLoader loader = Loader();
  std::swap(loader.Buckets[0], loader.Buckets[1]); // the tilt bucket first
  ASSERT_TRUE(f.CreateRecord(loader, {}));
  IXMLDOMNodePtr e = f.CurrentMachine().ChildElement(u"WheelLoader");
  DropInclinometer(e, u"Bucket");
  AppendText(e, u"BucketSensorID", u"12");
  Drop(f.CurrentMachine().ChildElement(u"WheelLoaderBucket", 1), u"TiltPivotZOffset");
  XMLWheelLoader read = LoaderKeys(loader);
  EXPECT_TRUE(f.ExtractRecord(read, 0, {})) << U8(f.LastError());
  EXPECT_EQ(12u, read.BucketInclinometer.NodeID);
  ASSERT_EQ(2u, read.Buckets.size());
  EXPECT_EQ(0.0, read.Buckets[1].TiltPivotZOffset); // a fresh bucket's, not the one read before

  // Modify never adds the missing inclinometer: false, and no rebuild without the flag.
  EXPECT_FALSE(f.ModifyRecord(loader, false, 0, {}));
  EXPECT_EQ(2, Count(e, u"Inclinometer"));
  // With the flag at index 0: rebuilt through create, the buckets written once.
  ASSERT_TRUE(f.ModifyRecord(loader, true, 0, {})) << U8(f.LastError());
  EXPECT_EQ(3, Count(f.CurrentMachine().ChildElement(u"WheelLoader"), u"Inclinometer"));
  EXPECT_EQ(2, Count(f.CurrentMachine(), u"WheelLoaderBucket"));
  read = LoaderKeys(loader);
  ASSERT_TRUE(f.ExtractRecord(read, 0, {}));
  EXPECT_TRUE(read == loader);
}

// ---- Drill ----

XMLDrillHead LongFeeder() {
  XMLDrillHead h;
  h.Name = u"Long feeder";
  h.TiltInclinometer = Incl(u"Head", u"Head tilt", 46, 3005);
  h.Flags = 1, h.TiltPivotRotationOffset = 0.05, h.HeadPivotToTopOfFrame = 6.0, h.HeadPivotToTip = 3.0;
  h.TiltPivotOffset = 0.35, h.TiltPivotOffsetX = 0.1, h.ShaftOffsetX = 0.4, h.ShaftOffsetY = 0.6;
  h.HeadSensorPitchOffset = 0.02, h.HeadSensorRollOffset = 0.03;
  h.Distance = {u"Head", u"Laser", u"LD", 47, 1};
  h.ExtendingOffset = 0.5;
  return h;
}

XMLDrill Drill() {
  XMLDrill d;
  d.BodyInclinometer = Incl(u"Body", u"Body sensor", 41, 3001);
  d.BoomInclinometer = Incl(u"Boom", u"Boom sensor", 42, 3002);
  d.SecondaryBoomInclinometer = Incl(u"SecondaryBoom", u"Second boom sensor", 43, 3003);
  d.HeadInclinometer = Incl(u"Head", u"Head sensor", 44, 3004);
  d.BoomSwingRotation = {u"Swing", u"Swing sensor", u"Encoder", 45};
  d.BoomLength = 4.5, d.SecondaryBoomLength = 2.25;
  d.BoomPivotHeightAboveTracks = 1.2, d.BoomPivotAheadOfCenterOfRotation = 0.8, d.BoomPivotRightOfCenterOfRotation = -0.2;
  d.BoomPivotAheadOfSwingPivot = 0.6, d.BoomPivotRightOfSwingPivot = -0.1, d.BoomSwingSensorRotationOffset = 0.02;
  d.HeadPOI = u"Bit", d.CurrentHead = u"Long feeder";
  d.Heads = {XMLDrillHead{}, LongFeeder()};
  d.Flags = 6, d.PlanViewFocusDistFromBoomPivot = 7, d.ProfileViewFocusDistFromBoomPivot = 9;
  d.BoomSensorPitchOffset = 0.011, d.BoomSensorRollOffset = 0.012;
  d.SecondaryBoomSensorPitchOffset = 0.013, d.SecondaryBoomSensorRollOffset = 0.014;
  d.HeadSensorPitchOffset = 0.015, d.HeadSensorRollOffset = 0.016;
  d.BodySensorPitchOffset = 0.017, d.BodySensorRollOffset = 0.018;
  d.MainOffsetAbove = 2.5, d.MainOffsetAhead = 0.5, d.MainOffsetRight = -0.5;
  d.AuxOffsetAbove = 2.0, d.AuxOffsetAhead = 0.25, d.AuxOffsetRight = 0.75;
  return d;
}

XMLDrill DrillKeys(const XMLDrill &d) {
  XMLDrill r;
  r.BodyInclinometer.MountedOn = d.BodyInclinometer.MountedOn;
  r.BoomInclinometer.MountedOn = d.BoomInclinometer.MountedOn;
  r.SecondaryBoomInclinometer.MountedOn = d.SecondaryBoomInclinometer.MountedOn;
  r.HeadInclinometer.MountedOn = d.HeadInclinometer.MountedOn;
  return r;
}

TEST(DrillRecord, AsItsGoldenFile) {
  // The first head is a default one, read back with its defaults.
  ExpectGoldenRecords<XMLDrill>("XMLDrill.xml", {Drill()}, DrillKeys);
}

TEST(DrillRecord, OlderDocumentsAndLaterMembers) {
  TestMachineFile f;
  NewMachineDocument(f);
  ASSERT_TRUE(f.CreateRecord(Drill(), {}));
  IXMLDOMNodePtr e = f.CurrentMachine().ChildElement(u"Drill");
  DropInclinometer(e, u"Head");
  AppendText(e, u"HeadSensorID", u"9");
  Drop(e, u"Rotation");
  AppendText(e, u"BoomSwingSensorID", u"5");
  for (const char16_t *later : {u"BoomPivotAheadOfSwingPivot", u"BoomPivotRightOfSwingPivot", u"BoomSwingSensorRotationOffset"})
    Drop(e, later);
  XMLDrill read = DrillKeys(Drill());
  read.BoomPivotAheadOfSwingPivot = 8.0;
  EXPECT_TRUE(f.ExtractRecord(read, 0, {})) << U8(f.LastError());
  EXPECT_EQ(9u, read.HeadInclinometer.NodeID);
  EXPECT_EQ(geo_unset_uint, read.HeadInclinometer.SerialNumber);
  EXPECT_EQ(5u, read.BoomSwingRotation.NodeID);
  EXPECT_EQ(8.0, read.BoomPivotAheadOfSwingPivot);

  // Neither rotation sensor nor its number: still true.
  Drop(e, u"BoomSwingSensorID");
  read = DrillKeys(Drill());
  EXPECT_TRUE(f.ExtractRecord(read, 0, {})) << U8(f.LastError());

  // Modify appends the missing inclinometer, the rotation sensor and the swing values.
  ASSERT_TRUE(f.ModifyRecord(Drill(), false, 0, {})) << U8(f.LastError());
  read = DrillKeys(Drill());
  ASSERT_TRUE(f.ExtractRecord(read, 0, {}));
  EXPECT_TRUE(read == Drill());
}

TEST(DrillRecord, HeadsBesideItAndTheirDistanceSensor) {
  TestMachineFile f;
  NewMachineDocument(f);
  ASSERT_TRUE(f.CreateRecord(Drill(), {}));
  IXMLDOMNodePtr machine = f.CurrentMachine();
  EXPECT_EQ(2, Count(machine, u"DrillHead"));
  // A head without its distance sensor cannot be read (there is no older form); the drill's
  // read passes it over.
  Drop(machine.ChildElement(u"DrillHead"), u"Distance");
  XMLDrillHead head;
  EXPECT_FALSE(f.ExtractRecord(head, 0, {}));
  XMLDrill read = DrillKeys(Drill());
  ASSERT_TRUE(f.ExtractRecord(read, 0, {}));
  ASSERT_EQ(1u, read.Heads.size());
  EXPECT_TRUE(read.Heads[0] == LongFeeder());
  // A rebuild writes the heads once; removing the drill leaves them.
  Spoil(machine.ChildElement(u"Drill"), u"BoomLength");
  ASSERT_TRUE(f.ModifyRecord(Drill(), true, 0, {})) << U8(f.LastError());
  EXPECT_EQ(2, Count(machine, u"DrillHead"));
  ASSERT_TRUE(f.RemoveRecord(XMLDrill{}, 0, {}));
  EXPECT_EQ(0, Count(machine, u"Drill"));
  EXPECT_EQ(2, Count(machine, u"DrillHead"));
}

TEST(DrillHeadAngle, OwnOffsetsOnlyWithBitZero) {
  XMLDrill drill{};
  drill.HeadSensorPitchOffset = 0.05;
  XMLDrillHead head;
  head.HeadSensorPitchOffset = 0.1;
  const struct {
    uint16_t flags;
    double other, expected;
  } cases[] = {{1, 0.0, 0.3 - pi / 2}, {1, 9.0, 0.3 - pi / 2}, {0xFFFF, 0.0, 0.3 - pi / 2},
               {0, 0.0, 0.25},         {0xFFFE, 7.0, 0.25}};
  for (const auto &c : cases) {
    head.Flags = c.flags;
    EXPECT_NEAR(c.expected, CXMLMachineFile::CalculateDrillHeadAngle(drill, head, 0.2, c.other), 1e-9) << c.flags;
  }
}

// A seed of the machine document's fuzz target: an implement, a dozer and the three digging
// machines with the items beside them, as our writers make them.
TEST(DiggingMachineRecords, FuzzSeedIsWhatTheWritersMake) {
  TestMachineFile f;
  NewMachineDocument(f);
  XMLImplement implement;
  implement.PointOfInterest = {{u"Tip", 1, 0.5, 1.0, -1.0}};
  implement.Additional = {{u"Ripper", 2, 0.0, -3.0, 0.0}};
  implement.TwoDimensionalWearAdjustment = {{u"Edge", {u"Edge", std::vector<double>(7, 0.1)}}};
  ASSERT_TRUE(f.CreateRecord(implement, {}));
  ASSERT_TRUE(f.CreateRecord(XMLMastlessDozer{1, 1, 0.5, 0.5, 2, 0, 0, false, 0, 0, 0, 0, 0, 0}, {}));
  XMLExcavator excavator = Excavator();
  excavator.Buckets.pop_back();
  ASSERT_TRUE(f.CreateRecord(excavator, {}));
  XMLWheelLoader loader = Loader();
  loader.Buckets.pop_back();
  ASSERT_TRUE(f.CreateRecord(loader, {}));
  XMLDrill drill = Drill();
  drill.Heads.pop_back();
  ASSERT_TRUE(f.CreateRecord(drill, {}));
  CheckFuzzSeed("machine_document", "digging_machines.xml", f.WriteToStringUtf8(false).str());
}

} // namespace
