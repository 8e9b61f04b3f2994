// One Machine with every guidance, link, sensor and indicator record and the as-built
// parameters: written to a file, loaded again and read back equal.
#include <gtest/gtest.h>

#include "MachineTestSupport.h"
#include "machinexml/AsBuiltUpdateParameters.h"
#include "machinexml/MachineRecords.h"

namespace {

using Params = AsBuiltUpdateParameters;

// Holds the expected values and writes them, so the reload test can compare every record it reads
// with the very member it came from. The initialisers and the constructor fill the members, the
// const Create functions hand them to a machine file in groups, and the fuzz seed test calls the
// same groups one at a time. Changing a value here therefore changes both the written document and
// the seeds.
struct GuidanceMachine {
  XMLPropulsion propulsion;
  XMLNavigation navigation{NavTransitionPtsHandV, 10.5, false, NavElevUserdefinedGrade, 0.1, -0.02, true, 1.5,
                           {u"Right", u"Shoulder", 3, 1, 2}};
  // The member order is not the element order: the third value, 2.0, is the travel distance, which
  // the XML puts after the higher (0.2) and lower (0.3) separations.
  XMLDesignTransitions transitions{7, 0.1, 2.0, 0.2, 0.3, 1.0, 20.0, 0.5};
  XMLReverseSwitch reverse{u"Gear", 2};
  XMLInclinometer inclinometer;
  // Both sensors share their first, second and fourth texts, so the third, Slope or Cross, is what
  // tells them apart when they are read back.
  std::vector<XMLSlopeSensor> slopes{{u"Main", u"Dual", u"Slope", u"Front", 0.02, true},
                                     {u"Main", u"Dual", u"Cross", u"Front", -0.01, false}};
  XMLZqlCompass compass{1, 2, 3, 1, 0, 0, 0, 1, 0, 0, 0, 1, 5, u"ZQL", 3, true, true};
  XMLQRVSensors tilts;
  std::vector<XMLLightBar> lightBars{
      {u"Left", u"Blade", u"L1", -1, 0.1, 0.01, 1, false, true, true, false, false, true, 0.2, 0.02, 0.3, 0.03},
      {u"Right", u"Blade", u"R1", 1, 0.1, 0.01, 1, true, false, false, true, true, false, 0.1, 0.01, 0.1, 0.01}};
  std::vector<XMLGradeSetPoint> setPoints{{0, 1, 0.1, 0.2, 0.3, 0.01}, {1, 2, -0.1, -0.2, -0.3, -0.01}};
  XMLWorknest worknest{5.0, 60};
  XMLKbx7FarbondLPS lps{u"00:11:22:33:44:55", u"0000"};
  XMLSteeringButton button{0.01, 0.2, 0.05, 0.1, 3};
  XMLGradeIndicator indicator{0.3, -0.3, 0.1, 0.005, 0.01, 0.02, true, true, false, true, false};
  XMLAudibleGuidance audible{true, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7};
  Params asBuilt;

  GuidanceMachine() {
    propulsion.Type = u"Wheeled";
    propulsion.Offsets = {{u"Front axle", 2.0, 0.0}, {u"Rear axle", -1.5, 0.0}};
    propulsion.HeadingOverride = HeadingOverrideUpStationing;
    inclinometer.MountedOn = u"Frame";
    // In the order of UTF-16 code units: B, b, U+10000 (a surrogate pair), U+FF21.
    inclinometer.Config = {{u"b", u"2"}, {u"\uFF21", u"4"}, {u"B", u"1"}, {u"\U00010000", u"3"}};
    XMLQRVTiltSensor tilt;
    tilt.Name = u"Mast";
    tilt.Serial = u"42";
    tilts.TiltSensors = {tilt};
    asBuilt.AddConfiguration({});
    asBuilt.AddConfiguration({u"rough", Params::ElevationPredicate::Lower});
  }

  // The records in four groups (each also a fuzz seed within the fuzzer's input size).
  void CreateGuidance(CXMLMachineFile &f) const {
    // A fatal gtest assertion returns from the function it stands in, which must return void. A
    // failure here skips the rest of this group, but Create still goes on to the next one.
    ASSERT_TRUE(f.CreateRecord(propulsion, {}));
    ASSERT_TRUE(f.CreateRecord(navigation, {}));
    ASSERT_TRUE(f.CreateRecord(transitions, {}));
    ASSERT_TRUE(f.CreateRecord(worknest, {}));
    ASSERT_TRUE(f.CreateRecord(lps, {}));
  }
  void CreateAsBuilt(CXMLMachineFile &f) const { ASSERT_TRUE(f.CreateRecord(asBuilt)); }
  void CreateSensors(CXMLMachineFile &f) const {
    ASSERT_TRUE(f.CreateRecord(reverse, {}));
    ASSERT_TRUE(f.CreateRecord(inclinometer, {}));
    for (const XMLSlopeSensor &s : slopes) ASSERT_TRUE(f.CreateRecord(s, {}));
    ASSERT_TRUE(f.CreateRecord(compass, {}));
    ASSERT_TRUE(f.CreateRecord(tilts, {}));
  }
  void CreateIndicators(CXMLMachineFile &f) const {
    for (const XMLLightBar &l : lightBars) ASSERT_TRUE(f.CreateRecord(l, {}));
    // Written in vector order, because the reload test fetches the second set point by index 1.
    for (const XMLGradeSetPoint &p : setPoints) ASSERT_TRUE(f.CreateRecord(p, {}));
    ASSERT_TRUE(f.CreateRecord(button, {}));
    ASSERT_TRUE(f.CreateRecord(indicator, {}));
    ASSERT_TRUE(f.CreateRecord(audible, {}));
  }
  void Create(CXMLMachineFile &f) const {
    CreateGuidance(f);
    CreateSensors(f);
    CreateIndicators(f);
    CreateAsBuilt(f);
  }
};

// The last two parameters are the start value and the index. The start value is taken by copy,
// since it carries the texts that select a record and is then overwritten by the read. A plain {}
// takes no part in template deduction, so R then comes from the expected record alone.
template <class R>
void ExpectRead(CXMLMachineFile &f, const R &expected, R read = R{}, int index = 0) {
  // Not fatal, so after a failed read the comparison still runs and the remaining records are
  // still checked.
  EXPECT_TRUE(f.ExtractRecord(read, index, {})) << U8(f.LastError());
  EXPECT_TRUE(read == expected) << typeid(R).name() << " " << index;
}

TEST(GuidanceMachine, FiledReloadedAndReadBackEqual) {
  const GuidanceMachine m;
  TestMachineFile f;
  NewMachineDocument(f);
  m.Create(f);
  TempFolder tmp;
  ASSERT_TRUE(tmp.Ok());
  ASSERT_TRUE(f.WriteToFile(CString(tmp.WideFile("machine.xml")), true)) << U8(f.LastError());
  // The result is tested for holding a verdict before it is dereferenced; without one the check is
  // skipped and the test goes on.
  if (auto ok = XmllintAccepts(tmp.File("machine.xml"))) {
    EXPECT_TRUE(*ok);
  }

  // A second object, so nothing held in memory by the writer can make the comparisons pass.
  TestMachineFile r;
  ASSERT_TRUE(r.ReadFromFile(CString(tmp.WideFile("machine.xml"))));
  XMLMachine header;
  ASSERT_TRUE(r.ExtractHeader(header, 0));
  ExpectRead(r, m.propulsion);
  ExpectRead(r, m.navigation);
  ExpectRead(r, m.transitions);
  ExpectRead(r, m.reverse);
  // Just the mounting place is given beforehand; the configuration items have to come from the
  // file.
  XMLInclinometer frame;
  frame.MountedOn = u"Frame";
  ExpectRead(r, m.inclinometer, frame);
  // The sensor created second is expected at index 0, so the given texts narrow the choice before
  // the index counts.
  ExpectRead(r, m.slopes[1], XMLSlopeSensor{u"Main", u"", u"Cross", u""});
  // The stored fourth text is Front, yet asking with Any must find this sensor and bring Front
  // back.
  ExpectRead(r, m.slopes[0], XMLSlopeSensor{u"Main", u"", u"Slope", u"Any"});
  ExpectRead(r, m.compass);
  ExpectRead(r, m.tilts);
  ExpectRead(r, m.lightBars[1], XMLLightBar{u"", u"", u"R1"});
  ExpectRead(r, m.lightBars[0], {}, 0);
  ExpectRead(r, m.setPoints[1], {}, 1);
  ExpectRead(r, m.worknest);
  ExpectRead(r, m.lps);
  ExpectRead(r, m.button);
  ExpectRead(r, m.indicator);
  ExpectRead(r, m.audible);
  Params asBuilt;
  // This overload takes neither index nor parent, so ExpectRead cannot be used for it.
  ASSERT_TRUE(r.ExtractRecord(asBuilt)) << U8(r.LastError());
  EXPECT_TRUE(asBuilt == m.asBuilt);

  // The configuration items in the file: in the order of their UTF-16 code units.
  std::vector<std::u16string> names;
  const IXMLDOMNodePtr config = r.CurrentMachine().ChildElement(u"Inclinometer").ChildElement(u"Config");
  for (IXMLDOMNodePtr item = config.FirstChild(); item; item = item.NextSibling())
    names.push_back(item.ChildElement(u"Name").Text());
  // U+10000 is stored as D800 DC00, and D800 is below FF21, so it comes first. Sorting by code
  // point would swap the last two names, as 10000 is above FF21.
  EXPECT_EQ((std::vector<std::u16string>{u"B", u"b", u"\U00010000", u"\uFF21"}), names);

}

// The fuzz seeds: each group of records in a Machine of its own, unformatted.
TEST(GuidanceMachine, FuzzSeeds) {
  const GuidanceMachine m;
  const struct {
    const char *name;
    void (GuidanceMachine::*create)(CXMLMachineFile &) const;
  } groups[] = {{"guidance_and_links.xml", &GuidanceMachine::CreateGuidance},
                {"as_built.xml", &GuidanceMachine::CreateAsBuilt},
                {"machine_sensors.xml", &GuidanceMachine::CreateSensors},
                {"operator_indicators.xml", &GuidanceMachine::CreateIndicators}};
  for (const auto &g : groups) {
    // A new document for each group; a shared one would carry the earlier groups into the later
    // seeds.
    TestMachineFile f;
    NewMachineDocument(f);
    (m.*g.create)(f);
    const std::string seed = f.WriteToStringUtf8(false).str();
    // Exactly 4096 bytes still passes. A group that outgrows this has to be split, or its records
    // moved to another group.
    EXPECT_LE(seed.size(), 4096u) << g.name;
    CheckFuzzSeed("machine_document", g.name, seed);
  }
}

} // namespace
