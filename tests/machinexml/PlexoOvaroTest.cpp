// The millimetre-accuracy system's gain record, its laser receiver record and the receiver
// parameters the host builds from it.
#include <gtest/gtest.h>

#include "MachineTestSupport.h"
#include "machinexml/COvaroReceiverParams.h"
#include "machinexml/MachineRecords.h"

namespace {

// Checks how the XMLPlexo gains and the XMLOvaro record are read, modified and removed, and how
// COvaroReceiverParams is filled from a sensor's <Ovaro> and written back to it. Tests assemble a
// machine from XML fragments, address a record directly or by sensor name, and then look at
// values, child names or the whole text. The gains lie loose among the sensor's own children,
// while <Ovaro> is one element, so changing gains must leave their neighbours alone. Comparing the
// text before and after shows that a refused call wrote nothing.
const std::u16string kGains = u"<GainVariable>no</GainVariable><GainAtZeroVelocity>4</GainAtZeroVelocity>"
                              u"<GainStep>2</GainStep><VelocityStep>0.5</VelocityStep>"
                              u"<LastPlexoTransmitterPort>3</LastPlexoTransmitterPort>";

// The fragment goes behind <Name> and <Type>, which is why these two lead the expected child
// lists. Both arguments are inserted as they are, so they must already be valid XML.
std::u16string PlexoSensor(const std::u16string &name, const std::u16string &inside) {
  return u"<PositionSensor><Name>" + name + u"</Name><Type>Plexo</Type>" + inside + u"</PositionSensor>";
}

IXMLDOMNodePtr Sensor(TestMachineFile &f, int k) { return f.CurrentMachine().ChildElement(u"PositionSensor", k); }

TEST(PlexoRecord, GainsAreWrittenAndReadAsYesNo) {
  TestMachineFile f;
  NewMachineDocument(f);
  ASSERT_TRUE(f.CreateRecord(XMLPlexo{false, 1, 2, 0.25, 4}, {}));
  EXPECT_EQ(std::u16string(u"no"), f.CurrentMachine().ChildElement(u"GainVariable").Text());
  // This replaces the whole document, and the gain now stands directly under the machine. The
  // upper-case YES must still be read as true.
  LoadMachine(f, u"<GainVariable>YES</GainVariable>");
  XMLPlexo p{false, 9, 9, 9.0, 9};
  EXPECT_FALSE(f.ExtractRecord(p, 0, {})); // the other four are missing
  // The failed read has already taken over GainVariable, while the four numbers without an element
  // keep their 9.
  EXPECT_TRUE(p == (XMLPlexo{true, 9, 9, 9.0, 9}));
}

TEST(PlexoRecord, ModifyBySensorNameAppendsWhatIsMissingOrRebuilds) {
  TestMachineFile f;
  // <GainStep> is left out so that modify has something to add, and <Kept> stands for content that
  // is not a gain and must survive.
  LoadMachine(f, PlexoSensor(u"A", u"<GainVariable>no</GainVariable><GainAtZeroVelocity>4</GainAtZeroVelocity>"
                                   u"<VelocityStep>0.5</VelocityStep><LastPlexoTransmitterPort>3</LastPlexoTransmitterPort>"
                                   u"<Kept/>"));
  const XMLPlexo p{true, 5, 6, 0.75, 8};
  ASSERT_TRUE(f.ModifyRecord(u"A", p, 0, {}));
  // The four stored gains are rewritten where they stand; only the missing <GainStep> is appended,
  // behind <Kept>.
  EXPECT_EQ((std::vector<std::u16string>{u"Name", u"Type", u"GainVariable", u"GainAtZeroVelocity", u"VelocityStep",
                                         u"LastPlexoTransmitterPort", u"Kept", u"GainStep"}),
            ChildNames(Sensor(f, 0)));
  // A gain that cannot be rewritten: every gain record of the sensor goes and one is created.
  const IXMLDOMNodePtr step = Sensor(f, 0).ChildElement(u"GainStep");
  // With an element in place of its text the step can no longer be rewritten as a value, which
  // forces the rebuild.
  step.RemoveChild(step.FirstChild());
  step.AppendChild(step.CreateElement(u"x"));
  ASSERT_TRUE(f.ModifyRecord(u"A", p, 0, {})) << U8(f.LastError());
  // After the rebuild all five gains stand behind <Kept> in the order of creation, with <GainStep>
  // back in the middle.
  EXPECT_EQ((std::vector<std::u16string>{u"Name", u"Type", u"Kept", u"GainVariable", u"GainAtZeroVelocity", u"GainStep",
                                         u"VelocityStep", u"LastPlexoTransmitterPort"}),
            ChildNames(Sensor(f, 0)));
  XMLPlexo read;
  ASSERT_TRUE(f.ExtractRecord(u"A", read, 0, {}));
  EXPECT_TRUE(read == p);
  // No such sensor: false, nothing created.
  const CStringA before = f.WriteToStringUtf8(true);
  EXPECT_FALSE(f.ModifyRecord(u"B", p, 0, {}));
  EXPECT_EQ(before.str(), f.WriteToStringUtf8(true).str());
}

TEST(PlexoRecord, RemoveCountsEveryGainButTheVariableOne) {
  struct Case {
    std::u16string without;
    bool result;
  };
  // Removal reports success without <GainVariable>, but not when <VelocityStep> is missing. The
  // empty text stands for the complete set.
  for (const Case &c : {Case{u"GainVariable", true}, Case{u"VelocityStep", false}, Case{u"", true}}) {
    SCOPED_TRACE(U8(CString(c.without)));
    std::u16string gains = kGains;
    if (!c.without.empty()) {
      const size_t from = gains.find(u"<" + c.without + u">");
      const std::u16string close = u"</" + c.without + u">";
      // Cuts from the opening tag through the closing one. For GainVariable the closing tag starts
      // at 16 and is 15 long, so 31 characters go from position 0.
      gains.erase(from, gains.find(close) + close.size() - from);
    }
    TestMachineFile f;
    LoadMachine(f, PlexoSensor(u"A", gains));
    EXPECT_EQ(c.result, f.RemoveRecord(u"A", XMLPlexo{}, 0, {}));
    // The remaining gains are gone in every case, even where the result is false.
    EXPECT_EQ((std::vector<std::u16string>{u"Name", u"Type"}), ChildNames(Sensor(f, 0)));
  }
  TestMachineFile f;
  NewMachineDocument(f);
  EXPECT_FALSE(f.RemoveRecord(u"A", XMLPlexo{}, 0, {}));
  // The message comes from looking up the sensor, so it speaks of extracting although a removal
  // was asked for.
  EXPECT_EQ(CString(u"Extract Record: Could not find DOM Node <PositionSensor>"), f.LastError());
  TestMachineFile closed;
  EXPECT_FALSE(closed.RemoveRecord(u"A", XMLPlexo{}, 0, {}));
  EXPECT_EQ(CString(u"Plexo: No DOM Document open"), closed.LastError());
}

TEST(OvaroRecord, GainNamesConservatismAndTheClock) {
  struct Case {
    std::u16string body;
    bool result;
    int gain;
    int conservatism;
    bool clock;
  };
  // The fields every case shares, so that only the gain, the conservatism and the clock decide the
  // outcome.
  const std::u16string rest = u"<TXCompatibility>1</TXCompatibility><Flags>5</Flags><COR>0.1</COR>"
                              u"<FilterBias>0.9</FilterBias><HeightCompensation>Constant</HeightCompensation>"
                              u"<LossStrategy>Auto</LossStrategy><SearchTime>1</SearchTime><HoldTime>2</HoldTime>";
  // "Auto" gives 9 and "4" gives 4, but "auto" matches no name: the gain keeps its 3 and the read
  // still succeeds. A conservatism of 0 becomes 50, while 7 and 8 stay. Only a missing <Gain>
  // makes the read fail; a missing clock does not.
  const Case cases[] = {
      {u"<Port>1</Port><Gain>Auto</Gain><Conservatism>7</Conservatism>" + rest, true, 9, 7, false},
      {u"<Port>1</Port><Gain>auto</Gain><Conservatism>0</Conservatism>" + rest, true, 3, 50, false},
      {u"<Port>1</Port><Gain>4</Gain><Conservatism>0</Conservatism><SynchronizeGPSClock>yes</SynchronizeGPSClock>" + rest,
       true, 4, 50, true},
      {u"<Port>1</Port><Conservatism>8</Conservatism>" + rest, false, 3, 8, false}, // no <Gain>
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(U8(CString(c.body)));
    TestMachineFile f;
    LoadMachine(f, u"<Ovaro>" + c.body + u"</Ovaro>");
    XMLOvaro o;
    // Both start values differ from the defaults, so a field the document does not set is seen to
    // keep what was passed in.
    o.Gain = 3;
    o.SynchronizeGPSClock = false;
    EXPECT_EQ(c.result, f.ExtractRecord(o, 0, {}));
    EXPECT_EQ(c.gain, o.Gain);
    EXPECT_EQ(c.conservatism, o.Conservatism);
    EXPECT_EQ(c.clock, o.SynchronizeGPSClock);
    // The flags follow the gain, so this also shows that reading goes on after a missing <Gain>.
    EXPECT_EQ(5, o.Flags);
  }
}

// A gain past the ten names is refused: nothing is written in its place.
TEST(OvaroRecord, AGainWithoutANameIsRefused) {
  TestMachineFile f;
  LoadMachine(f, PlexoSensor(u"A", u""));
  XMLOvaro o;
  // The names cover 0 to 9, so 10 is the first value without one.
  o.Gain = 10;
  const CStringA empty = f.WriteToStringUtf8(true);
  EXPECT_FALSE(f.CreateRecord(o, Sensor(f, 0)));
  EXPECT_EQ(CString(u"CreateRecord (Ovaro): Gain is not one of the receiver's gain settings"), f.LastError());
  EXPECT_FALSE(f.ModifyRecord(u"A", o, 0, {})); // no <Ovaro> yet: the creation is refused
  EXPECT_EQ(empty.str(), f.WriteToStringUtf8(true).str());

  ASSERT_TRUE(f.ModifyRecord(u"A", XMLOvaro{}, 0, {})); // a sensor without <Ovaro> gets one
  const CStringA before = f.WriteToStringUtf8(true);
  // A valid change beside the bad gain: it shows whether a refused modify wrote part of the
  // record.
  o.HoldTime = 1.0;
  EXPECT_FALSE(f.ModifyRecord(u"A", o, 0, {}));
  EXPECT_EQ(before.str(), f.WriteToStringUtf8(true).str()); // the sensor as it was
  // Called on the record itself, modify also returns false but stores the other fields. The
  // document then holds the old gain 9 with the new hold time 1.0, unlike the call by sensor name,
  // which leaves everything as it was.
  EXPECT_FALSE(f.ModifyRecord(o, 0, Sensor(f, 0)));          // the record's own modify: the rest is written
  XMLOvaro read;
  ASSERT_TRUE(f.ExtractRecord(u"A", read, 0, {}));
  EXPECT_EQ(9, read.Gain);
  EXPECT_EQ(1.0, read.HoldTime);
}

TEST(OvaroReceiverParams, DefaultsWhereTheDocumentHasNoRecord) {
  TestMachineFile f;
  LoadMachine(f, PlexoSensor(u"A", u""));
  // A exists without an <Ovaro> and B does not exist at all; both must end in the same defaults.
  for (const WCHAR *name : {u"A", u"B"}) {
    const COvaroReceiverParams p(name, f);
    EXPECT_EQ(2, p.Port);
    EXPECT_EQ(9, p.Gain);
    EXPECT_EQ(65535, p.TXCompatibility);
    EXPECT_EQ(50, p.Conservatism);
    EXPECT_FALSE(p.FlagBit0 || p.FlagBit1 || p.FlagBit2 || p.FlagBit3);
    // EXPECT_EQ compares exactly, so the float suffix matters: 0.2f and the double 0.2 are
    // different values.
    EXPECT_EQ(0.2f, p.COR);
    EXPECT_EQ(0.999f, p.FilterBias);
    EXPECT_TRUE(p.SynchronizeGPSClock);
    EXPECT_EQ(OvaroHeightCompensationOff, p.HeightCompensation);
    EXPECT_EQ(OvaroLossStrategyPermanent, p.LossStrategy);
    EXPECT_EQ(4.0, p.SearchTime);
    EXPECT_EQ(60.0, p.HoldTime);
    EXPECT_EQ(115200, p.ReceiverBaudRate);
    EXPECT_EQ(0.054, p.ReceiverConstant);
    EXPECT_TRUE(p.ReceiverName.IsEmpty());
  }
}

TEST(OvaroReceiverParams, ReadFromTheSensorsRecord) {
  TestMachineFile f;
  // A comes first without a record, so the parameters must be found by the sensor's name and not
  // by position.
  LoadMachine(f, PlexoSensor(u"A", u"") +
                     PlexoSensor(u"B", u"<Ovaro><Port>3</Port><Gain>7</Gain><TXCompatibility>12</TXCompatibility>"
                                       u"<Flags>5</Flags><Conservatism>0</Conservatism><COR>0.3</COR>"
                                       u"<FilterBias>0.5</FilterBias><HeightCompensation>Disappearing</HeightCompensation>"
                                       u"<LossStrategy>Arrange</LossStrategy><SearchTime>2</SearchTime>"
                                       u"<HoldTime>30</HoldTime><SynchronizeGPSClock>no</SynchronizeGPSClock></Ovaro>"));
  const COvaroReceiverParams p(u"B", f);
  EXPECT_EQ(3, p.Port);
  EXPECT_EQ(7, p.Gain);
  EXPECT_EQ(12, p.TXCompatibility);
  EXPECT_EQ(50, p.Conservatism);
  // The stored flags are 5, binary 0101, so bits 0 and 2 are set and bits 1 and 3 are clear.
  EXPECT_TRUE(p.FlagBit0 && !p.FlagBit1 && p.FlagBit2 && !p.FlagBit3);
  EXPECT_EQ(0.3f, p.COR);
  EXPECT_EQ(OvaroHeightCompensationDisappearing, p.HeightCompensation);
  EXPECT_EQ(OvaroLossStrategyArrange, p.LossStrategy);
  EXPECT_EQ(30.0, p.HoldTime);
  EXPECT_FALSE(p.SynchronizeGPSClock);
}

TEST(OvaroReceiverParams, BuildXMLAndUpdateParametersFromXML) {
  TestMachineFile f;
  LoadMachine(f, PlexoSensor(u"A", u"") + PlexoSensor(u"B", u""));
  COvaroReceiverParams p(u"B", f);
  p.FlagBit3 = true;
  p.HeightCompensation = OvaroHeightCompensationConstant;
  p.LossStrategy = OvaroLossStrategyAuto;
  p.SearchTime = 2.5;
  p.BuildXML(u"B", f);
  // Only the named sensor gets a record; A, the first one, stays without.
  EXPECT_EQ(0, xmldoc::RecordIO::CountChildren(Sensor(f, 0), u"Ovaro"));
  EXPECT_EQ(1, xmldoc::RecordIO::CountChildren(Sensor(f, 1), u"Ovaro"));
  const CStringA once = f.WriteToStringUtf8(true);
  p.BuildXML(u"B", f);
  EXPECT_EQ(once.str(), f.WriteToStringUtf8(true).str()); // the same record, not a second one
  p.BuildXML(u"C", f);                                     // no such sensor: nothing changes
  EXPECT_EQ(once.str(), f.WriteToStringUtf8(true).str());

  // The result tells whether any parameter changed. The document was just written from p, so
  // nothing differs.
  EXPECT_FALSE(p.UpdateParametersFromXML(u"B", f));
  // Keeps the values from before the edit, to show that the search time is not disturbed when the
  // hold time is.
  const COvaroReceiverParams copy = p;
  EXPECT_FALSE(p.UpdateParametersFromXML(u"C", f)); // nothing read: nothing differs
  const IXMLDOMNodePtr hold = Sensor(f, 1).ChildElement(u"Ovaro").ChildElement(u"HoldTime");
  hold.FirstChild().SetValue(u"75.5");
  EXPECT_TRUE(p.UpdateParametersFromXML(u"B", f));
  EXPECT_EQ(75.5, p.HoldTime);
  EXPECT_EQ(copy.SearchTime, p.SearchTime);
  // Bit 3 was set only in memory before BuildXML, so it has survived the way through the stored
  // flags.
  EXPECT_TRUE(p.FlagBit3);
  EXPECT_EQ(OvaroLossStrategyAuto, p.LossStrategy);
  // The call before has taken over 75.5, so a second one finds no difference.
  EXPECT_FALSE(p.UpdateParametersFromXML(u"B", f));
}

} // namespace
