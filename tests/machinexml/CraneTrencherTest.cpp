// The crane with its payloads, and the trencher: their nested inclinometers, the forms older
// documents hold, and the replacement of a record that modify does not find.
#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

#include "FuzzSeed.h"
#include "MachineTestSupport.h"
#include "foundation/GeoConstants.h"
#include "machinexml/records/XMLCrane.h"
#include "machinexml/records/XMLTrencher.h"

namespace {

// The MountedOn text is the key by which the tests look an inclinometer up again, and the name
// derives from it: u"Body" gives "Body sensor". Fields not set here, such as the pitch and roll
// offsets and Termination, keep their defaults until a caller changes them.
XMLInclinometer Inclinometer(const char16_t *mountedOn, DWORD nodeId, DWORD serial) {
  XMLInclinometer i;
  i.MountedOn = mountedOn;
  i.Name = CString(mountedOn) + u" sensor";
  i.Type = u"CANIncl";
  i.NodeID = nodeId;
  i.SerialNumber = serial;
  return i;
}

// Neighbouring fields hold different numbers, so two values swapped in writing or reading show up
// in a comparison. Later tests rely on some of them: BoomLength 30.5, Prefix "CR" and the three
// payloads.
XMLCrane SampleCrane() {
  XMLCrane c;
  c.BoomLength = 30.5;
  c.NeedleBoomLength = 12.25;
  c.CableCalibrationLength = 18.75;
  c.PivotHeight = 2.5;
  c.Windings = 4.0;
  c.BodyInclinometer = Inclinometer(u"Body", 21, 5001);
  c.BoomInclinometer = Inclinometer(u"Boom", 22, 5002);
  c.UseLiebherrBodySensor = true;
  c.MainOffsetAbove = 0.3;
  c.MainOffsetAhead = 0.2;
  c.MainOffsetRight = 0.1;
  c.AuxOffsetAbove = 0.6;
  c.AuxOffsetAhead = 0.5;
  c.AuxOffsetRight = 0.4;
  c.BodyPitchOffset = 0.01;
  c.BodyRollOffset = -0.01;
  c.BoomPitchOffset = 0.02;
  c.BoomRollOffset = -0.02;
  c.PlanFocus = 1;
  // An unset integer beside a set PlanFocus, so that both forms pass through the writer and the
  // reader.
  c.ProfileFocus = geo_unset_int;
  c.CurrentLoad = u"Beam";
  // The names "b" and "B" differ only in case and must stay two entries: RequiredAndOptionalValues
  // expects three payloads. They are listed out of order, but the map sorts them by key.
  c.Payloads = {{u"b", {u"b", 1, 2}}, {u"B", {u"B", 3, 4}}, {u"a", {u"a", 5, 6}}};
  c.Hostname = u"crane.local";
  c.Prefix = u"CR";
  c.Distance = {u"Hook", u"Cable", u"Encoder", 30, 1};
  return c;
}

// The trencher keeps its pitch and roll offsets inside the inclinometers, where the crane sample
// has fields of its own for them. The auxiliary offsets are the main ones negated, so a mix-up of
// the two groups shows as a wrong sign.
XMLTrencher SampleTrencher() {
  XMLTrencher t;
  t.Model = u"T-1255";
  t.BoomLength = 6.5;
  t.WheelRadius = 0.9;
  t.PivotHeight = 1.1;
  t.BodyInclinometer = Inclinometer(u"Body", 11, 7001);
  t.BodyInclinometer.PitchOffset = 0.5;
  t.BodyInclinometer.RollOffset = -0.25;
  t.BoomInclinometer = Inclinometer(u"Boom", 12, 7002);
  t.BoomInclinometer.Termination = 1;
  t.MainOffsetAbove = 0.3;
  t.MainOffsetAhead = 0.2;
  t.MainOffsetRight = 0.1;
  t.AuxOffsetAbove = -0.3;
  t.AuxOffsetAhead = -0.2;
  t.AuxOffsetRight = -0.1;
  t.PlanFocus = 2;
  t.ProfileFocus = -1;
  t.OffsetRight = 0.75;
  // A null double, so that this form is written too. OlderSensorIdsAndOptionalValues relies on it
  // still being null after a read that finds no such element.
  t.BoomSlopeAtZero = geo_null;
  t.BoomPivotFloats = true;
  t.BoomSlideAngle = 0.125;
  t.TrackPivotOffset = 1.5;
  return t;
}

// A record with the keys of `r`: the MountedOn texts of its inclinometers.
template <class R>
R Keys(const R &r) {
  // Everything but the two keys starts at its default, so a value that matches the sample after a
  // read must have come from the document.
  R k{};
  k.BodyInclinometer.MountedOn = r.BodyInclinometer.MountedOn;
  k.BoomInclinometer.MountedOn = r.BoomInclinometer.MountedOn;
  return k;
}

// The document saved and loaded again, its first Machine current.
void Reload(TestMachineFile &f, TestMachineFile &r) {
  // A failing ASSERT leaves only this helper, not the calling test, which goes on with the failure
  // recorded. ASSERT also needs a function returning void, hence the target document is passed in.
  ASSERT_TRUE(r.ReadFromString(f.WriteToStringW(true)));
  XMLMachine header;
  // Reading the header at index 0 selects the machine that the callers' CurrentMachine and
  // ExtractRecord then work on, so it must come before them.
  ASSERT_TRUE(r.ExtractHeader(header, 0));
}

// The inclinometers, offsets and foci as our writer makes them, for hand-made cranes.
std::u16string CraneValues() {
  // The text holds no Inclinometer, sensor id, payload or screed. Each caller appends its own and
  // closes the Crane element. The boom sensor flag has to be here, because a crane without it is
  // not read successfully.
  return u"<BoomLength>1</BoomLength><NeedleBoomLength>2</NeedleBoomLength><PivotHeight>3</PivotHeight>"
         u"<Windings>4</Windings><CableCalibrationLength>5</CableCalibrationLength>"
         u"<UseLiebherrBodySensor>yes</UseLiebherrBodySensor><UseLiebherrBoomSensor>yes</UseLiebherrBoomSensor>"
         u"<MainOffsetRight>0</MainOffsetRight><MainOffsetAhead>0</MainOffsetAhead><MainOffsetAbove>0</MainOffsetAbove>"
         u"<AuxOffsetRight>0</AuxOffsetRight><AuxOffsetAhead>0</AuxOffsetAhead><AuxOffsetAbove>0</AuxOffsetAbove>"
         u"<BodyPitchOffset>0</BodyPitchOffset><BodyRollOffset>0</BodyRollOffset>"
         u"<BoomPitchOffset>0</BoomPitchOffset><BoomRollOffset>0</BoomRollOffset>"
         u"<PlanFocus>0</PlanFocus><ProfileFocus>0</ProfileFocus>";
}

TEST(Crane, GoldenRecords) {
  // Modify writes the payloads anew at the end, behind <Hostname> and <Prefix>.
  ExpectGoldenRecords<XMLCrane>("XMLCrane.xml", {SampleCrane()}, Keys<XMLCrane>, GoldenModify::MovesList);
}

TEST(Crane, OlderScreedsAreReadAsPayloadsAndReplacedByModify) {
  TestMachineFile f;
  LoadMachine(f, u"<Crane>" + CraneValues() +
                     u"<Inclinometer><MountedOn>Body</MountedOn><Name/><Type/><NodeID>1</NodeID>"
                     u"<SerialNumber>2</SerialNumber><FilterLevel>5</FilterLevel><Orientation>16</Orientation>"
                     u"<Termination>0</Termination></Inclinometer>"
                     u"<Screed><Name>Slab</Name><Width>2.5</Width></Screed>"
                     u"<Screed><Name>Pipe</Name><Width>1</Width><LeftWidth>9</LeftWidth></Screed>"
                     u"<Payload><Name>Pipe</Name><Height>7</Height><Width>8</Width></Payload>"
                     u"</Crane>");
  XMLCrane read;
  // The document has one inclinometer, mounted on "Body", so both lookups are pointed at it. A
  // "Boom" key would find neither an inclinometer nor an older node id, and the read would fail.
  read.BodyInclinometer.MountedOn = u"Body";
  read.BoomInclinometer.MountedOn = u"Body";
  ASSERT_TRUE(f.ExtractRecord(read, 0, {})) << U8(f.LastError());
  // The screed Slab puts its Width of 2.5 where a payload's Height goes and leaves the other
  // number 0. Pipe occurs both as a screed and as a payload, and the payload's 7 and 8 win over
  // the screed's 1 and 9.
  const std::map<CString, XMLPayload> payloads{{u"Pipe", {u"Pipe", 7, 8}}, {u"Slab", {u"Slab", 2.5, 0}}};
  EXPECT_TRUE(read.Payloads == payloads);

  ASSERT_TRUE(f.ModifyRecord(read, false, 0, {})) << U8(f.LastError());
  TestMachineFile r;
  Reload(f, r);
  IXMLDOMNodePtr crane = r.CurrentMachine().ChildElement(u"Crane");
  EXPECT_FALSE(crane.ChildElement(u"Screed"));
  // Two screeds and one payload shared two names, so two Payload elements remain.
  EXPECT_EQ(2, xmldoc::RecordIO::CountChildren(crane, u"Payload"));
  XMLCrane again = Keys(read);
  ASSERT_TRUE(r.ExtractRecord(again, 0, {}));
  EXPECT_TRUE(again.Payloads == payloads);
}

// An inclinometer missing from an older crane is read from its node id, with an unset serial
// number; the modify with the create flag at index 0 then writes the crane in the current form.
TEST(Crane, OlderSensorIdsStandInForTheInclinometers) {
  TestMachineFile f;
  LoadMachine(f, u"<Crane>" + CraneValues() + u"<BodySensorID>7</BodySensorID><BoomSensorID>8</BoomSensorID></Crane>");
  // The keys are "Body" and "Boom", which no element of this document carries, so both
  // inclinometers have to come from the sensor ids.
  XMLCrane read = Keys(SampleCrane());
  ASSERT_TRUE(f.ExtractRecord(read, 0, {})) << U8(f.LastError());
  EXPECT_EQ(7u, read.BodyInclinometer.NodeID);
  EXPECT_EQ(8u, read.BoomInclinometer.NodeID);
  EXPECT_EQ(geo_unset_uint, read.BodyInclinometer.SerialNumber);
  EXPECT_EQ(geo_unset_uint, read.BoomInclinometer.SerialNumber);

  EXPECT_FALSE(f.ModifyRecord(read, false, 0, {})); // the inclinometers are not created
  ASSERT_TRUE(f.ModifyRecord(read, true, 0, {})) << U8(f.LastError());
  TestMachineFile r;
  Reload(f, r);
  IXMLDOMNodePtr crane = r.CurrentMachine().ChildElement(u"Crane");
  EXPECT_FALSE(crane.ChildElement(u"BodySensorID"));
  EXPECT_EQ(2, xmldoc::RecordIO::CountChildren(crane, u"Inclinometer"));
  XMLCrane again = Keys(read);
  ASSERT_TRUE(r.ExtractRecord(again, 0, {}));
  // Comparing the whole record also shows that the unset serial numbers survive being written and
  // read back.
  EXPECT_TRUE(again == read);

  // Neither an inclinometer nor a node id: the read fails.
  f.CurrentMachine().ChildElement(u"Crane").RemoveChild(f.CurrentMachine().ChildElement(u"Crane").ChildElement(u"Inclinometer"));
  // The modify above has already put the crane of this document into the current form, without the
  // older BodySensorID. With one Inclinometer removed there is nothing left to fall back on.
  XMLCrane without = Keys(read);
  EXPECT_FALSE(f.ExtractRecord(without, 0, {}));
}

// One element at a time is taken out of a complete crane. The result column tells whether the read
// still succeeds without it: the body sensor flag may be absent, the boom sensor flag may not.
TEST(Crane, RequiredAndOptionalValues) {
  struct Case {
    const char16_t *removed;
    bool result;
  };
  for (const Case &c : {Case{u"UseLiebherrBodySensor", true}, Case{u"UseLiebherrBoomSensor", false},
                        Case{u"Distance", true}, Case{u"Hostname", true}, Case{u"PlanFocus", false}}) {
    // A new document for each case, so that the removals do not add up.
    TestMachineFile f;
    NewMachineDocument(f);
    ASSERT_TRUE(f.CreateRecord(SampleCrane(), {}));
    IXMLDOMNodePtr crane = f.CurrentMachine().ChildElement(u"Crane");
    crane.RemoveChild(crane.ChildElement(c.removed));
    XMLCrane read = Keys(SampleCrane());
    EXPECT_EQ(c.result, f.ExtractRecord(read, 0, {})) << U8(CString(c.removed));
    // These checks also run for the cases that fail. Without PlanFocus the read returns false, yet
    // BoomLength, Prefix and all three payloads are filled in, so a missing value must not end the
    // read early.
    EXPECT_EQ(30.5, read.BoomLength);
    EXPECT_EQ(CString(u"CR"), read.Prefix);
    EXPECT_EQ(3u, read.Payloads.size());
  }
}

// The record that modify does not find takes the place of every stored one, with or without
// the create flag.
TEST(CraneAndTrencher, AModifyThatFindsNoneReplacesThemAll) {
  TestMachineFile f;
  NewMachineDocument(f);
  XMLCrane crane = SampleCrane();
  // The machine holds no crane yet, so even index 0 is not found and the record is added, although
  // the create flag is false.
  ASSERT_TRUE(f.ModifyRecord(crane, false, 0, {})) << U8(f.LastError());
  XMLTrencher trencher = SampleTrencher();
  ASSERT_TRUE(f.ModifyRecord(trencher, false, 0, {})) << U8(f.LastError());
  // This later sibling makes a change of place visible: a record written anew lands behind it.
  ASSERT_TRUE(f.CreateRecord(XMLOffset2D{u"after"}, {}));

  crane.Prefix = u"new";
  trencher.Model = u"new";
  // Only one crane is stored, at index 0, so index 1 finds none. The stored crane goes and the new
  // one is appended.
  ASSERT_TRUE(f.ModifyRecord(crane, false, 1, {})) << U8(f.LastError());
  ASSERT_TRUE(f.ModifyRecord(trencher, false, 1, {})) << U8(f.LastError());
  const std::vector<std::u16string> names = ChildNames(f.CurrentMachine());
  // The order goes from Crane, Trencher, Offset2D to Trencher, Offset2D, Crane and then to
  // Offset2D, Crane, Trencher. Only the last three names are compared, so other children in front
  // do not matter.
  EXPECT_EQ((std::vector<std::u16string>{u"Offset2D", u"Crane", u"Trencher"}),
            std::vector<std::u16string>(names.end() - 3, names.end()));
  XMLCrane readCrane = Keys(crane);
  // Index 0 now gives the new record, which shows that the old one was not left in front of it.
  ASSERT_TRUE(f.ExtractRecord(readCrane, 0, {}));
  EXPECT_EQ(CString(u"new"), readCrane.Prefix);
  XMLTrencher readTrencher = Keys(trencher);
  ASSERT_TRUE(f.ExtractRecord(readTrencher, 0, {}));
  EXPECT_EQ(CString(u"new"), readTrencher.Model);
}

// This uses the helper's default modify mode, where the crane passes MovesList for its payloads.
TEST(Trencher, GoldenRecords) {
  ExpectGoldenRecords<XMLTrencher>("XMLTrencher.xml", {SampleTrencher()}, Keys<XMLTrencher>);
}

// Older pitch and roll children overwrite the inclinometers' offsets when read; modify removes
// them, and the inclinometers then hold those values.
TEST(Trencher, OlderPitchAndRollOffsetsAreTakenOver) {
  TestMachineFile f;
  NewMachineDocument(f);
  XMLTrencher t = SampleTrencher();
  // The stored offset of 1.0 differs from both older values added below, 2 and 4, so the check
  // after the read tells which of the three was taken.
  t.BodyInclinometer.PitchOffset = 1.0;
  ASSERT_TRUE(f.CreateRecord(t, {}));
  IXMLDOMNodePtr trencher = f.CurrentMachine().ChildElement(u"Trencher");
  for (const auto &[name, text] : {std::pair{u"BodyPitchOffset", u"2"}, std::pair{u"BoomRollOffset", u"-3"},
                                   std::pair{u"BodyPitchOffset", u"4"}}) {
    // The older elements are put in by hand behind the complete current form, so the record holds
    // both forms at once.
    IXMLDOMNodePtr e = trencher.CreateElement(name);
    e.AppendChild(trencher.CreateTextNode(text));
    trencher.AppendChild(e);
  }
  XMLTrencher read = Keys(t);
  ASSERT_TRUE(f.ExtractRecord(read, 0, {})) << U8(f.LastError());
  EXPECT_EQ(2.0, read.BodyInclinometer.PitchOffset); // the first of two
  // No older body roll element was added, so the inclinometer keeps its own -0.25.
  EXPECT_EQ(-0.25, read.BodyInclinometer.RollOffset);
  EXPECT_EQ(-3.0, read.BoomInclinometer.RollOffset);

  ASSERT_TRUE(f.ModifyRecord(read, false, 0, {})) << U8(f.LastError());
  TestMachineFile r;
  Reload(f, r);
  // The variable still pointed into the first document and has to be set to the reloaded one
  // before the checks.
  trencher = r.CurrentMachine().ChildElement(u"Trencher");
  for (const char16_t *older : {u"BodyPitchOffset", u"BoomRollOffset"}) EXPECT_FALSE(trencher.ChildElement(older));
  XMLTrencher again = Keys(t);
  ASSERT_TRUE(r.ExtractRecord(again, 0, {}));
  // With the older elements gone, the 2.0 can only come from the inclinometer itself.
  EXPECT_EQ(2.0, again.BodyInclinometer.PitchOffset);
  EXPECT_EQ(-3.0, again.BoomInclinometer.RollOffset);
  EXPECT_TRUE(again == read);
}

TEST(Trencher, OlderSensorIdsAndOptionalValues) {
  TestMachineFile f;
  LoadMachine(f, u"<Trencher><BoomLength>1</BoomLength><PivotHeight>2</PivotHeight><WheelRadius>3</WheelRadius>"
                 u"<BodySensorID>7</BodySensorID><BoomSensorID>NULL</BoomSensorID>"
                 u"<MainOffsetRight>0</MainOffsetRight><MainOffsetAhead>0</MainOffsetAhead>"
                 u"<MainOffsetAbove>0</MainOffsetAbove><AuxOffsetRight>0</AuxOffsetRight>"
                 u"<AuxOffsetAhead>0</AuxOffsetAhead><AuxOffsetAbove>0</AuxOffsetAbove></Trencher>");
  // The read starts from the full sample rather than from bare keys, so that fields the document
  // lacks can be seen to keep their values.
  XMLTrencher read = SampleTrencher();
  ASSERT_TRUE(f.ExtractRecord(read, 0, {})) << U8(f.LastError());
  EXPECT_EQ(7u, read.BodyInclinometer.NodeID);
  EXPECT_EQ(geo_unset_uint, read.BodyInclinometer.SerialNumber);
  // The text NULL in BoomSensorID is read as an unset node id and does not make the read fail.
  EXPECT_EQ(geo_unset_uint, read.BoomInclinometer.NodeID);
  // Model and the values after the offsets stay as passed in.
  const XMLTrencher sample = SampleTrencher();
  EXPECT_EQ(sample.Model, read.Model);
  EXPECT_EQ(sample.PlanFocus, read.PlanFocus);
  EXPECT_TRUE(geo_is_null(read.BoomSlopeAtZero));
  EXPECT_EQ(sample.TrackPivotOffset, read.TrackPivotOffset);

  // The inclinometers cannot be modified (modify never creates them): with the create flag
  // at index 0 the trencher is written anew in the current form, its optional values added.
  EXPECT_FALSE(f.ModifyRecord(read, false, 0, {}));
  // The failed modify has added no inclinometer to the stored trencher.
  EXPECT_FALSE(f.CurrentMachine().ChildElement(u"Trencher").ChildElement(u"Inclinometer"));
  ASSERT_TRUE(f.ModifyRecord(read, true, 0, {})) << U8(f.LastError());
  IXMLDOMNodePtr trencher = f.CurrentMachine().ChildElement(u"Trencher");
  EXPECT_FALSE(trencher.ChildElement(u"BodySensorID"));
  // The document never held this value. The 0.125 came from the sample, passed through the read
  // untouched and was written with six decimals.
  EXPECT_EQ(u"0.125000", trencher.ChildElement(u"BoomSlideAngle").Text());
}

// A trencher whose element lacks a value after the offsets gains it, at the end.
TEST(Trencher, ModifyAddsMissingValues) {
  TestMachineFile f;
  NewMachineDocument(f);
  ASSERT_TRUE(f.CreateRecord(SampleTrencher(), {}));
  IXMLDOMNodePtr trencher = f.CurrentMachine().ChildElement(u"Trencher");
  trencher.RemoveChild(trencher.ChildElement(u"BoomSlideAngle"));
  trencher.RemoveChild(trencher.ChildElement(u"Model"));
  ASSERT_TRUE(f.ModifyRecord(SampleTrencher(), false, 0, {})) << U8(f.LastError());
  const std::vector<std::u16string> names = ChildNames(f.CurrentMachine().ChildElement(u"Trencher"));
  EXPECT_EQ(u"BoomLength", names.front());
  // The added values follow TrackPivotOffset, the last one that was still there. Model comes back
  // behind it and not ahead of BoomLength, so a modified record can differ in order from a newly
  // created one.
  EXPECT_EQ((std::vector<std::u16string>{u"TrackPivotOffset", u"Model", u"BoomSlideAngle"}),
            std::vector<std::u16string>(names.end() - 3, names.end()));
}

// Without a document both calls fail and leave their text in LastError, and the create flag does
// not change that. The texts are compared exactly, so rewording a message breaks this test.
TEST(CraneAndTrencher, ClosedDocumentTexts) {
  TestMachineFile f;
  EXPECT_FALSE(f.RemoveRecord(XMLCrane{}, 0, {}));
  EXPECT_EQ(CString(u"Remove Crame Record: No DOM Document open"), f.LastError());
  EXPECT_FALSE(f.ModifyRecord(XMLTrencher{}, true, 0, {}));
  EXPECT_EQ(CString(u"Trencher: No DOM Document open"), f.LastError());
}

// Both samples go into one document, which gives the seed payloads as well as the nested
// inclinometers of both machines. Changing either sample changes the text handed to CheckFuzzSeed.
TEST(CraneAndTrencher, FuzzSeed) {
  TestMachineFile f;
  NewMachineDocument(f);
  ASSERT_TRUE(f.CreateRecord(SampleCrane(), {}));
  ASSERT_TRUE(f.CreateRecord(SampleTrencher(), {}));
  CheckFuzzSeed("machine_document", "crane_and_trencher.xml", f.WriteToStringUtf8(false).str());
}

} // namespace
