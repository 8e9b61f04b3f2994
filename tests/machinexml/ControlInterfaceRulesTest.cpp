// The control interfaces whose records have rules of their own: the Arbor9 gain table, the
// Rbus variant code, the Kinelo slots, lists and legacy gains, the free-typed VarCAN, the
// Accugrade family chosen by flags and the ASCII link with its identifiers. Each is written as
// its golden file; then what it does beyond its table.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "MachineTestSupport.h"
#include "foundation/GeoConstants.h"
#include "machinexml/MachineRecords.h"

namespace {

using Names = std::vector<std::u16string>;
using Gain = XMLArbor9::DifferentialGain;

// Sets the text of the first child `name` of an element.
void SetText(const IXMLDOMNodePtr &element, const std::u16string &name, const std::u16string &text) {
  // The old children go first; otherwise the new text would join the old one, "65535" and "65536"
  // reading as one number. The ASSERT leaves only this helper, so after a missing child the
  // calling test is marked as failed but runs on.
  IXMLDOMNodePtr child = element.ChildElement(name);
  ASSERT_TRUE(child) << U8(CString(name));
  while (IXMLDOMNodePtr c = child.FirstChild()) child.RemoveChild(c);
  child.AppendChild(child.CreateTextNode(text));
}

XMLComms SerialLink() {
  XMLComms c{};
  c.ConnectionType = u"Serial";
  c.ComPortNum = 2;
  c.DataBits = 8;
  c.StopBits = 1;
  return c;
}

// ---- Arbor9 ----

XMLArbor9 SampleArbor9() {
  // Related members get different values, such as 101 to 106 for the valve offsets, so a value
  // stored under a neighbour's element shows up in the comparison. Some members hold geo_null or
  // an unset constant to take those through the file as well.
  XMLArbor9 a{};
  a.Comms = SerialLink();
  a.CrossSlopeOffset = 0.25;
  a.MainSlopeOffset = -0.5;
  a.BladeMainSlopeOffset = geo_null;
  a.RotationOffset = 1.125;
  a.Reserved = 77;
  a.LeftRaiseElevationValveOffset = 101;
  a.LeftLowerElevationValveOffset = 102;
  a.RightRaiseElevationValveOffset = 103;
  a.RightLowerElevationValveOffset = 104;
  a.LeftSideShiftValveOffset = 105;
  a.RightSideShiftValveOffset = 106;
  // 65535 and 0 are the ends of the unsigned 16-bit range, so a signed conversion on the way out
  // or in would change the first.
  a.RaiseElevationValveGain = 65535;
  a.LowerElevationValveGain = 0;
  a.SlopeValveGain = 300;
  a.LeftSideShiftValveGain = 301;
  a.RightSideShiftValveGain = 302;
  a.LeftValveType = 1;
  a.LeftValveDrive = 2;
  a.LeftValvePWMFrequency = 200;
  a.LeftDither = 40;
  a.LeftValveDitherFrequency = 80;
  a.LeftValveMaxCurrent = 1500;
  a.LeftValveHysteresis = -5;
  a.RightValveType = 3;
  a.RightValveDrive = 4;
  a.RightValvePWMFrequency = 250;
  a.RightDither = 41;
  a.RightValveDitherFrequency = 81;
  a.RightValveMaxCurrent = 1600;
  a.RightValveHysteresis = geo_unset_int;
  a.JoystickElevNull = 2048;
  a.JoystickTiltNull = 2049;
  a.ElevationDeadband = 7;
  a.Quickpair = 1;
  a.BladeTimeConstant = 12;
  a.MainfallCutout = 13;
  a.ValveBoostAmplitude = 14;
  a.ValveBoostDuration = 15;
  a.ValveBoostAmplitudeSlope = 16;
  a.ValveBoostDurationSlope = 17;
  a.BoostRaiseOnly = 1;
  a.SwitchConfiguration = geo_unset_uint;
  a.LeftAverage = 3;
  a.RightAverage = 4;
  a.WorkingWindow = 60;
  a.SideShiftAutoEnable = true;
  a.DifferentialGains = {{0, 50, 10}, {51, 9999, 1200}};
  return a;
}

TEST(Arbor9, AsItsGoldenFile) {
  // The reserved member is not stored: the record read keeps the caller's.
  ExpectGoldenRecords<XMLArbor9>("XMLArbor9.xml", {SampleArbor9()}, [](const XMLArbor9 &expected) {
    // Only Reserved is taken over. Copying any stored member here would let the comparison pass
    // even if extract did not read it.
    XMLArbor9 fresh{};
    fresh.Reserved = expected.Reserved;
    return fresh;
  }, GoldenModify::RewritesList);
}

// Reads the table from the elements themselves rather than through ExtractRecord, which turns the
// older default pair into one item and would hide what was written. The first index without an
// element ends the table. Each item needs its three children, because std::stoi throws on text
// without a number.
std::vector<Gain> StoredGains(TestMachineFile &f, int position) {
  std::vector<Gain> gains;
  const IXMLDOMNodePtr e = Interface(f, position);
  for (int k = 0;; ++k) {
    IXMLDOMNodePtr g = e.ChildElement(u"DifferentialGain", k);
    if (!g) return gains;
    gains.push_back({std::stoi(U8(g.ChildElement(u"RangeStart").Text())), std::stoi(U8(g.ChildElement(u"RangeEnd").Text())),
                     std::stoi(U8(g.ChildElement(u"Gain").Text()))});
  }
}

// An empty table has two stored forms: create writes {0, 9999, 0}, modify writes {0, 100, 0} and
// {101, 9999, 1500}. Extract gives {0, 9999, 0} for both, so callers see no difference.
TEST(Arbor9, AnEmptyGainTableIsOneItemWhenCreatedAndAPairWhenModified) {
  TestMachineFile f;
  NewMachineDocument(f);
  XMLArbor9 a = SampleArbor9();
  a.DifferentialGains.clear();
  ASSERT_TRUE(f.CreateRecord(a, {}));
  EXPECT_EQ((std::vector<Gain>{{0, 9999, 0}}), StoredGains(f, 0));
  XMLArbor9 read{};
  // The return value is what tells success. LastError may hold a text after a good read, as the
  // next check but one shows.
  ASSERT_TRUE(f.ExtractRecord(read, 0, {})) << U8(f.LastError());
  EXPECT_EQ((std::vector<Gain>{{0, 9999, 0}}), read.DifferentialGains);
  // The table's end was found by a failed lookup.
  EXPECT_EQ(CString(u"Extract Record: Could not find DOM Node <DifferentialGain> offset 1"), f.LastError());

  ASSERT_TRUE(f.ModifyRecord(a, false, 0, {})) << U8(f.LastError());
  EXPECT_EQ((std::vector<Gain>{{0, 100, 0}, {101, 9999, 1500}}), StoredGains(f, 0));
  // The preset item must disappear: extract replaces the caller's table instead of adding to it.
  read.DifferentialGains = {{1, 2, 3}};
  ASSERT_TRUE(f.ExtractRecord(read, 0, {}));
  EXPECT_EQ((std::vector<Gain>{{0, 9999, 0}}), read.DifferentialGains);

  // A table of items is written as it stands, at the end of the interface.
  a.DifferentialGains = {{5, 6, 7}};
  ASSERT_TRUE(f.ModifyRecord(a, false, 0, {}));
  // Both items of the stored pair are gone, so modify replaces the whole table and does not match
  // items one by one.
  EXPECT_EQ((std::vector<Gain>{{5, 6, 7}}), StoredGains(f, 0));
  EXPECT_EQ(u"DifferentialGain", ChildNames(Interface(f, 0)).back());
}

TEST(Arbor9, StoredTablesAreReadAsTheyStandButTheOlderDefault) {
  // A null pointer leaves that child out, which is how the table below gets its incomplete items.
  const auto item = [](const char16_t *start, const char16_t *end, const char16_t *gain) {
    std::u16string s = u"<DifferentialGain>";
    if (start) s += u"<RangeStart>" + std::u16string(start) + u"</RangeStart>";
    if (end) s += u"<RangeEnd>" + std::u16string(end) + u"</RangeEnd>";
    if (gain) s += u"<Gain>" + std::u16string(gain) + u"</Gain>";
    return s + u"</DifferentialGain>";
  };
  // The pair becomes one item only when it is the whole table and in this order; a third item or
  // the reverse order keeps the items as stored. Incomplete items are dropped and reading goes on
  // behind them. They are dropped before the pair is recognised, so 0-100, an item without gain,
  // and 101-9999 still give {0, 9999, 0}.
  const struct {
    std::u16string table;
    std::vector<Gain> read;
  } cases[] = {
      {item(u"0", u"100", u"0") + item(u"101", u"9999", u"1500"), {{0, 9999, 0}}},
      {item(u"0", u"100", u"0") + item(u"101", u"9999", u"1500") + item(u"10000", u"20000", u"5"),
       {{0, 100, 0}, {101, 9999, 1500}, {10000, 20000, 5}}},
      {item(u"101", u"9999", u"1500") + item(u"0", u"100", u"0"), {{101, 9999, 1500}, {0, 100, 0}}},
      {item(u"1", u"2", nullptr) + item(u"3", u"4", u"5") + item(nullptr, u"7", u"8"), {{3, 4, 5}}},
      {item(u"0", u"100", u"0") + item(u"1", u"2", nullptr) + item(u"101", u"9999", u"1500"), {{0, 9999, 0}}},
      {u"", {}},
  };
  for (const auto &c : cases) {
    TestMachineFile f;
    NewMachineDocument(f);
    ASSERT_TRUE(f.CreateRecord(SampleArbor9(), {}));
    const IXMLDOMNodePtr e = Interface(f, 0);
    // Removes index 0 until none is left, since the next item moves up to index 0 each time. The
    // empty body is intended.
    while (f.RemoveElement(e, u"DifferentialGain", 0)) {
    }
    std::string xml = f.WriteToStringUtf8(false).str();
    // The document has a single interface, so the first closing tag is the right one, and the
    // table lands behind its other children. With no such tag, insert would throw.
    xml.insert(xml.find("</ControlInterface>"), CString(c.table).ToUtf8());
    ASSERT_TRUE(f.ReadFromString(CString::FromUtf8(xml)));
    // The header is extracted after each reload and before any record call; the other tests that
    // reload keep the same order.
    XMLMachine header;
    ASSERT_TRUE(f.ExtractHeader(header, 0));
    XMLArbor9 read{};
    // An item found in none of the tables, so a caller's table that was left alone cannot pass for
    // a read one. With no stored items the result is an empty table.
    read.DifferentialGains = {{9, 9, 9}};
    EXPECT_TRUE(f.ExtractRecord(read, 0, {})) << U8(f.LastError()); // the table never counts
    EXPECT_EQ(c.read, read.DifferentialGains) << U8(CString(c.table));
  }
}

TEST(Arbor9, SixteenBitMembersKeepTheLowBits) {
  TestMachineFile f;
  NewMachineDocument(f);
  XMLArbor9 a = SampleArbor9();
  ASSERT_TRUE(f.CreateRecord(a, {}));
  EXPECT_EQ(u"65535", Interface(f, 0).ChildElement(u"RaiseElevationValveGain").Text());
  // The low 16 bits are kept: 65536 is 0x10000 and gives 0, -1 gives 0xFFFF or 65535, and 70000
  // gives 4464. None of them makes the extract fail.
  SetText(Interface(f, 0), u"RaiseElevationValveGain", u"65536");
  SetText(Interface(f, 0), u"LowerElevationValveGain", u"-1");
  SetText(Interface(f, 0), u"SlopeValveGain", u"70000");
  XMLArbor9 read{};
  ASSERT_TRUE(f.ExtractRecord(read, 0, {})) << U8(f.LastError());
  EXPECT_EQ(0, read.RaiseElevationValveGain);
  EXPECT_EQ(65535, read.LowerElevationValveGain);
  EXPECT_EQ(70000 - 65536, read.SlopeValveGain);
}

// Takes one child name at a time out of a complete interface and expects extract to succeed
// exactly when that name is in the optional set. A new stored member is picked up by itself, but
// has to be listed below if it may be missing.
TEST(Arbor9, OptionalAndRequiredMembers) {
  TestMachineFile f;
  NewMachineDocument(f);
  ASSERT_TRUE(f.CreateRecord(SampleArbor9(), {}));
  const CString saved = CString::FromUtf8(f.WriteToStringUtf8(true).str());
  const std::set<std::u16string> optional = {u"BladeMainSlopeOffset",    u"RotationOffset",
                                             u"LeftSideShiftValveOffset", u"RightSideShiftValveOffset",
                                             u"LeftSideShiftValveGain",  u"RightSideShiftValveGain",
                                             u"WorkingWindow",           u"SideShiftAutoEnable",
                                             u"DifferentialGain"};
  // The link's own elements follow the link's rules (CommsRecordTest); its kind is required.
  const std::set<std::u16string> link = {u"ComPortNum", u"BaudRateIndex", u"DataBits", u"StopBits", u"Parity",
                                         u"DaisyPort", u"UseRTS", u"BaudRate", u"IPAddress", u"Port", u"Password",
                                         u"ListenIPAddress", u"ListenPort", u"DestinationIPAddress",
                                         u"DestinationPort", u"LRBluetoothMACAddress", u"LRBluetoothPIN"};
  for (const std::u16string &child : ChildNames(Interface(f, 0))) {
    // Without its <Type> the interface would not be found at all, which says nothing about the
    // member.
    if (child == u"Type" || link.contains(child)) continue;
    ASSERT_TRUE(f.ReadFromString(saved));
    XMLMachine header;
    ASSERT_TRUE(f.ExtractHeader(header, 0));
    // Every element of the name has to go: the sample stores two gain items, and one left over
    // would not count as missing.
    while (f.RemoveElement(Interface(f, 0), CString(child), 0)) {
    }
    XMLArbor9 read{};
    // The file holds 60, so 5 shows that a missing working window leaves the caller's value alone.
    read.WorkingWindow = 5;
    EXPECT_EQ(optional.contains(child), f.ExtractRecord(read, 0, {})) << "without " << U8(CString(child));
    EXPECT_EQ(child == u"WorkingWindow" ? 5 : 60, read.WorkingWindow) << "without " << U8(CString(child));
    // The file holds geo_unset_uint, so 0 can only mean that nothing was read for this member.
    EXPECT_EQ(child == u"SwitchConfiguration" ? 0u : geo_unset_uint, read.SwitchConfiguration);
  }
}

// Both indexes reach the interface at position 1, because the search runs forward from the index.
// Only the index passed in decides whether a failed write is followed by a rebuild.
TEST(Arbor9, AFailedRewriteIsRebuiltAtIndexZeroOnly) {
  for (int index : {0, 1}) {
    TestMachineFile f;
    NewMachineDocument(f);
    ASSERT_TRUE(f.CreateRecord(XMLControlInterface{u"Volvo"}, {}));
    ASSERT_TRUE(f.CreateRecord(SampleArbor9(), {}));
    ASSERT_TRUE(f.CreateRecord(XMLControlInterface{u"Roadtec"}, {}));
    ASSERT_TRUE(f.CreateRecord(SampleArbor9(), {}));
    // The element stays in place but can no longer be written, as the results below show.
    Spoil(Interface(f, 1), u"LeftAverage");
    XMLArbor9 a = SampleArbor9();
    a.LeftAverage = 9;
    a.RightAverage = 10;
    const bool rebuilt = index == 0;
    EXPECT_EQ(rebuilt, f.ModifyRecord(a, true, index, {})) << U8(f.LastError());
    if (rebuilt) {
      // The rebuild removes every Arbor9 interface, also the intact one at position 3, and writes
      // one at the end.
      EXPECT_EQ((Names{u"Volvo", u"Roadtec", u"Arbor9"}), Listing(f));
    } else {
      EXPECT_EQ((Names{u"Volvo", u"Arbor9", u"Roadtec", u"Arbor9"}), Listing(f));
      // The members that could be written were.
      EXPECT_EQ(u"10", Interface(f, 1).ChildElement(u"RightAverage").Text());
    }
    XMLArbor9 read{};
    // Position 1 holds another type after the rebuild, so the search goes on to position 2.
    // Without the rebuild it meets the spoiled element and fails, yet still delivers the 10
    // written beside it.
    EXPECT_EQ(rebuilt, f.ExtractRecord(read, 1, {}));
    EXPECT_EQ(10, read.RightAverage);
  }
}

// The index is a position among interfaces of all types, where the search for the first Arbor9
// starts. With the Arbor9 at position 1, indexes 0 and 1 both find it and index 2 does not.
TEST(Arbor9, FoundFromItsPositionAmongOtherInterfaces) {
  TestMachineFile f;
  NewMachineDocument(f);
  ASSERT_TRUE(f.CreateRecord(XMLControlInterface{u"Volvo"}, {}));
  ASSERT_TRUE(f.CreateRecord(SampleArbor9(), {}));
  for (int index : {0, 1}) {
    XMLArbor9 read{};
    EXPECT_TRUE(f.ExtractRecord(read, index, {}));
    EXPECT_EQ(1500, read.LeftValveMaxCurrent);
  }
  XMLArbor9 read{};
  EXPECT_FALSE(f.ExtractRecord(read, 2, {}));
  EXPECT_FALSE(f.ModifyRecord(SampleArbor9(), false, 2, {}));
  // Nothing is found from position 2 on, so the flag adds a new interface at the end. The Arbor9
  // before the index stays, whereas Rbus and VarCAN remove earlier ones in this case.
  ASSERT_TRUE(f.ModifyRecord(SampleArbor9(), true, 2, {})); // created, the first one kept
  EXPECT_EQ((Names{u"Volvo", u"Arbor9", u"Arbor9"}), Listing(f));
  EXPECT_TRUE(f.RemoveRecord(XMLArbor9{}, 0, {}));
  EXPECT_TRUE(f.RemoveRecord(XMLArbor9{}, 0, {}));
  EXPECT_FALSE(f.RemoveRecord(XMLArbor9{}, 0, {}));
  EXPECT_EQ((Names{u"Volvo"}), Listing(f));
}

// ---- Rbus ----

TEST(Rbus, AsItsGoldenFile) {
  // The codes 0 to 4 cover every variant. 4294967294 is 2^32 - 2 and does not fit a signed 32-bit
  // number, so the timeout has to be written and read as unsigned.
  ExpectGoldenRecords<XMLRbus>("XMLRbus.xml", {{0, 0, 250, 0.5, -1.25},
                                               {1, 1, geo_unset_uint, geo_null, 0.0},
                                               {2, 2, 0, 1.0, 2.0},
                                               {3, -3, 7, 0.125, geo_null},
                                               {4, geo_unset_int, 4294967294u, 3.0, 4.0}});
}

TEST(Rbus, ACodeOutsideTheVariantsIsWrittenAsRbus) {
  // 5 is the first code past the last variant, -1 lies below the first.
  for (int code : {7, -1, 5}) {
    TestMachineFile f;
    NewMachineDocument(f);
    ASSERT_TRUE(f.CreateRecord(XMLRbus{code, 1, 2, 3.0, 4.0}, {}));
    EXPECT_EQ(u"Rbus", Interface(f, 0).ChildElement(u"Type").Text());
    // The 9 must be overwritten: the code read comes from the stored text, and plain "Rbus" is
    // code 0.
    XMLRbus read{9};
    ASSERT_TRUE(f.ExtractRecord(read, 0, {}));
    EXPECT_EQ(0, read.Type);
  }
}

TEST(Rbus, EveryVariantIsFoundButNoOtherText) {
  TestMachineFile f;
  // The first three types differ from a variant by an ending, by case and by one trailing space.
  // All are passed over, so the comparison is exact and the text is not trimmed.
  LoadMachine(f, u"<ControlInterface><Type>Wirtgen SP</Type></ControlInterface>"
                 u"<ControlInterface><Type>rbus</Type></ControlInterface>"
                 u"<ControlInterface><Type>Rbus </Type></ControlInterface>"
                 u"<ControlInterface><Type>Wirtgen</Type><CanPort>2</CanPort><NoplexoTimeout>5</NoplexoTimeout>"
                 u"</ControlInterface>"
                 u"<ControlInterface><Type>Ligchine</Type><CanPort>3</CanPort><NoplexoTimeout>5</NoplexoTimeout>"
                 u"</ControlInterface>");
  XMLRbus read{};
  read.WorkingWindow = 8.5;
  ASSERT_TRUE(f.ExtractRecord(read, 0, {})) << U8(f.LastError()); // "Wirtgen" at position 3
  EXPECT_EQ(2, read.Type);
  EXPECT_EQ(2, read.CanPort);
  EXPECT_EQ(8.5, read.WorkingWindow); // optional: kept
  // Starting at position 4 skips the variant at position 3, and the code changes from 2 to 3 with
  // the text that was found.
  ASSERT_TRUE(f.ExtractRecord(read, 4, {}));
  EXPECT_EQ(3, read.Type);
  EXPECT_FALSE(f.ExtractRecord(read, 5, {}));

  // Remove takes any variant, whatever the record's code.
  EXPECT_TRUE(f.RemoveRecord(XMLRbus{0}, 4, {}));
  // The record asks for code 4 but the variant at position 3 is removed; the code plays no part in
  // the search.
  EXPECT_TRUE(f.RemoveRecord(XMLRbus{4}, 0, {}));
  EXPECT_FALSE(f.RemoveRecord(XMLRbus{}, 0, {}));
  EXPECT_EQ((Names{u"Wirtgen SP", u"rbus", u"Rbus "}), Listing(f));
}

TEST(Rbus, ModifyRewritesTheVariant) {
  TestMachineFile f;
  NewMachineDocument(f);
  ASSERT_TRUE(f.CreateRecord(XMLRbus{0, 1, 2, 3.0, 4.0}, {}));
  // Going from code 0 to 1 changes the text of <Type> in the same element. Nothing is removed or
  // appended, as the child order below confirms.
  ASSERT_TRUE(f.ModifyRecord(XMLRbus{1, 1, 2, 3.0, 4.0}, false, 0, {})) << U8(f.LastError());
  EXPECT_EQ(u"Rbus J1939", Interface(f, 0).ChildElement(u"Type").Text());
  EXPECT_EQ((Names{u"Type", u"CanPort", u"NoplexoTimeout", u"WorkingWindow", u"AzimuthPositionOffsetAhead"}),
            ChildNames(Interface(f, 0)));
  // The same variant: nothing changes.
  f.ClearModified();
  ASSERT_TRUE(f.ModifyRecord(XMLRbus{1, 1, 2, 3.0, 4.0}, false, 0, {}));
  // Writing values equal to the stored ones does not mark the document as modified.
  EXPECT_FALSE(f.Changed());
}

TEST(Rbus, OlderInterfacesAndFailures) {
  TestMachineFile f;
  // The interface has neither <WorkingWindow> nor <AzimuthPositionOffsetAhead>. Extract accepts
  // that, so both must stay optional for such documents to be read.
  LoadMachine(f, u"<ControlInterface><Type>Rbus</Type><CanPort>1</CanPort><NoplexoTimeout>5</NoplexoTimeout>"
                 u"</ControlInterface>");
  XMLRbus read{};
  EXPECT_TRUE(f.ExtractRecord(read, 0, {}));
  // Modify appends the two later values at the end.
  ASSERT_TRUE(f.ModifyRecord(XMLRbus{2, 1, 5, 0.25, 0.5}, false, 0, {})) << U8(f.LastError());
  EXPECT_EQ((Names{u"Type", u"CanPort", u"NoplexoTimeout", u"WorkingWindow", u"AzimuthPositionOffsetAhead"}),
            ChildNames(Interface(f, 0)));
  EXPECT_EQ(u"Wirtgen", Interface(f, 0).ChildElement(u"Type").Text());

  // Without its port: false, the others read.
  ASSERT_TRUE(f.RemoveElement(Interface(f, 0), u"CanPort", 0));
  // Cleared first, so the 5 and the 0.5 below must come from the document and not from the earlier
  // read.
  read = {};
  EXPECT_FALSE(f.ExtractRecord(read, 0, {}));
  EXPECT_EQ(5u, read.NoplexoTimeout);
  EXPECT_EQ(0.5, read.AzimuthPositionOffsetAhead);
}

TEST(Rbus, AMissingOrFailedRbusReplacesEveryVariant) {
  TestMachineFile f;
  NewMachineDocument(f);
  ASSERT_TRUE(f.CreateRecord(XMLRbus{3}, {}));
  ASSERT_TRUE(f.CreateRecord(XMLControlInterface{u"Volvo"}, {}));
  ASSERT_TRUE(f.CreateRecord(XMLControlInterface{u"Roadtec"}, {}));
  ASSERT_TRUE(f.CreateRecord(XMLControlInterface{u"Volvo"}, {}));
  // Index 3: none at or after it; the one at position 0 gives way.
  EXPECT_FALSE(f.ModifyRecord(XMLRbus{1, 42}, false, 3, {}));
  // With the flag, a search that finds nothing from position 3 on removes the variant at position
  // 0 too and writes the record at the end. One Rbus interface is left, whatever variants were
  // there.
  ASSERT_TRUE(f.ModifyRecord(XMLRbus{1, 42}, true, 3, {})) << U8(f.LastError());
  EXPECT_EQ((Names{u"Volvo", u"Roadtec", u"Volvo", u"Rbus J1939"}), Listing(f));

  // A failed rewrite at any index, with the flag, is written anew at the end.
  ASSERT_TRUE(f.CreateRecord(XMLRbus{2}, {}));
  Spoil(Interface(f, 3), u"NoplexoTimeout");
  EXPECT_FALSE(f.ModifyRecord(XMLRbus{4, 43}, false, 3, {}));
  // The document now holds two variants, at positions 3 and 4. The failed write removes both, not
  // just the spoiled one, and unlike Arbor9 it does so at an index other than 0.
  ASSERT_TRUE(f.ModifyRecord(XMLRbus{4, 43}, true, 3, {}));
  EXPECT_EQ((Names{u"Volvo", u"Roadtec", u"Volvo", u"Rbus RS232"}), Listing(f));
  XMLRbus read{};
  ASSERT_TRUE(f.ExtractRecord(read, 0, {}));
  // 43 belongs to the last call, so the interface was written anew and not left from the call with
  // 42.
  EXPECT_EQ(43, read.CanPort);
}

// ---- Kinelo ----

int CountOf(const Names &names, const char16_t *name) {
  return static_cast<int>(std::count(names.begin(), names.end(), std::u16string(name)));
}

XMLKinelo SampleKinelo() {
  // Signs and sizes differ between groups: gains are positive, offsets negative, and the Last
  // values start at 210 and -21. A value taken from the wrong group is easy to tell in a failure.
  XMLKinelo k{};
  k.IMUTrackDistance = 2.5;
  k.ElevationValveRaiseGain = 110;
  k.ElevationValveLowerGain = 120;
  k.SlopeValveGain = 130;
  k.ElevationValveRaiseOffset = -11;
  k.ElevationValveLowerOffset = -12;
  k.SlopeValveLowerOffset = -13;
  k.SlopeValveRaiseOffset = -14;
  k.ValveType = 2;
  k.BladeType = 3;
  k.BodyIMUOrientation = 4;
  k.IMUOrientation = geo_unset_int;
  k.BodyCrossSlopeOffset = 0.01;
  k.BodyMainSlopeOffset = 0.02;
  k.BodyYawOffset = 0.03;
  k.FrameCrossSlopeOffset = -0.01;
  k.FrameMainSlopeOffset = -0.02;
  k.FrameYawOffset = -0.03;
  k.CrossSlopeOffset = 0.5;
  k.MainSlopeOffset = geo_null;
  k.YawOffset = 1.25;
  // The five names must differ, because extract and modify find a point by its name and not by its
  // place. Equal names would make several slots read the same element.
  k.PointOfInterest = {XMLOffset3D{u"Left tip", 1, 0.2, 0.1, 0.3}, XMLOffset3D{u"Right tip", 2, -0.2, -0.1, -0.3},
                       XMLOffset3D{u"Centre", geo_unset_int, 1.0, 0.0, 0.0},
                       XMLOffset3D{u"Mast", 4, 2.5, 1.5, geo_null}, XMLOffset3D{u"Cab", 5, 2.0, 3.0, 1.0}};
  k.HeadingCalibration1 = u"A1;B2";
  // HeadingCalibration2 stays empty, and the ampersand in HeadingCalibration3 has to be escaped in
  // the file and come back as one character.
  k.HeadingCalibration3 = u"x & y";
  k.LastElevationValveRaiseGain = 210;
  k.LastElevationValveLowerGain = 220;
  k.LastSlopeValveRaiseGain = 230;
  k.LastSlopeValveLowerGain = 240;
  k.LastElevationValveRaiseOffset = -21;
  k.LastElevationValveLowerOffset = -22;
  k.LastSlopeValveLowerOffset = -23;
  k.LastSlopeValveRaiseOffset = -24;
  k.Use3IMU = true;
  k.BladeMinEdgeDistance = 0.75;
  k.BladeMaxEdgeDistance = 3.75;
  k.WorkingWindow = 0.05;
  k.MaxBladeOffset = {0.1, 0.2, 0.3, 0.4, geo_null, 0.6, 0.7, 0.8, 0.9};
  // The first number of a row names its element, the following six are its text. The rows include
  // a negative index, a repeated 7 and a row with nothing but its index. 1e-9 is too small for the
  // eight decimals written and becomes zero, which costs nothing here because extract does not
  // read these lists.
  k.ElevationFOPDT = {{7, 1, 2, 3, 4, 5, 6}, {-2, 0.5, -0.25, 1e-9, 123456.789, 0.0, 1.0}, {7}};
  return k;
}

// What extract does not read, taken from the record written; and the slots' names, by which
// the points of interest are found.
XMLKinelo KeysAndUnread(const XMLKinelo &written) {
  // Every field copied here is equal by construction and so drops out of the comparison. If
  // extract learns to read one of them, its line has to go, or a faulty read would pass unnoticed.
  XMLKinelo k{};
  for (size_t i = 0; i < k.PointOfInterest.size(); ++i) k.PointOfInterest[i].Name = written.PointOfInterest[i].Name;
  k.LastElevationValveRaiseGain = written.LastElevationValveRaiseGain;
  k.LastElevationValveLowerGain = written.LastElevationValveLowerGain;
  k.LastSlopeValveRaiseGain = written.LastSlopeValveRaiseGain;
  k.LastSlopeValveLowerGain = written.LastSlopeValveLowerGain;
  k.LastElevationValveRaiseOffset = written.LastElevationValveRaiseOffset;
  k.LastElevationValveLowerOffset = written.LastElevationValveLowerOffset;
  k.LastSlopeValveLowerOffset = written.LastSlopeValveLowerOffset;
  k.LastSlopeValveRaiseOffset = written.LastSlopeValveRaiseOffset;
  k.ElevationFOPDT = written.ElevationFOPDT;
  k.SlopeFOPDT = written.SlopeFOPDT;
  return k;
}

// A function of its own so that the same comparison runs under the normal locale and under the
// comma locale.
void KineloGoldenFile() { ExpectGoldenRecords<XMLKinelo>("XMLKinelo.xml", {SampleKinelo()}, KeysAndUnread, GoldenModify::RewritesList); }

TEST(Kinelo, AsItsGoldenFile) { KineloGoldenFile(); }

// The lists' numbers have a decimal point in any locale, as every other number.
TEST(Kinelo, ACommaLocaleChangesNoByte) {
  // A formatter that follows the locale would write 0,5 for 0.5. In the FOPDT texts the comma also
  // separates the numbers, so six values could no longer be told apart.
  CommaLocale comma;
  // GTEST_SKIP returns from the test, so the comparison does not run under a locale that would
  // prove nothing.
  if (!comma.Ok()) GTEST_SKIP() << "no locale with a decimal comma can be had here";
  KineloGoldenFile();
}

TEST(Kinelo, WhatIsNeverReadKeepsTheCallersValues) {
  TestMachineFile f;
  NewMachineDocument(f);
  ASSERT_TRUE(f.CreateRecord(SampleKinelo(), {}));
  XMLKinelo read = KeysAndUnread(SampleKinelo());
  // The file holds 210 here and three rows in the elevation list. The values set now differ from
  // both, so reading them would be noticed.
  read.LastElevationValveRaiseGain = -1;
  read.ElevationFOPDT = {{1}};
  read.SlopeFOPDT.clear();
  const XMLKinelo before = read;
  ASSERT_TRUE(f.ExtractRecord(read, 0, {})) << U8(f.LastError());
  EXPECT_EQ(-1, read.LastElevationValveRaiseGain);
  EXPECT_EQ(before.ElevationFOPDT, read.ElevationFOPDT);
  EXPECT_TRUE(read.SlopeFOPDT.empty());
  // 110 is the current gain, which is read; its Last counterpart is only written.
  EXPECT_EQ(110, read.ElevationValveRaiseGain);
}

TEST(Kinelo, ModifyRewritesTheListsAtTheEnd) {
  TestMachineFile f;
  NewMachineDocument(f);
  XMLKinelo k = SampleKinelo();
  ASSERT_TRUE(f.CreateRecord(k, {}));
  // An emptied list still leaves its element behind, without children, as the checks below show.
  k.ElevationFOPDT.clear();
  k.SlopeFOPDT = {{3, 0.125, 0, 0, 0, 0, -1}};
  k.LastSlopeValveRaiseGain = 9;
  ASSERT_TRUE(f.ModifyRecord(k, 0, {})) << U8(f.LastError());
  const IXMLDOMNodePtr e = Interface(f, 0);
  const Names names = ChildNames(e);
  // Modify removes both list elements and appends them again, so they end up behind every other
  // child, in this order.
  EXPECT_EQ((Names{u"ElevationFOPDT", u"SlopeFOPDT"}), Names(names.end() - 2, names.end()));
  EXPECT_EQ(1, CountOf(names, u"ElevationFOPDT"));
  EXPECT_TRUE(ChildNames(e.ChildElement(u"ElevationFOPDT")).empty());
  // The leading 3 of the row becomes the element name Index3. The remaining six numbers are its
  // text, with eight decimals each.
  EXPECT_EQ((Names{u"Index3"}), ChildNames(e.ChildElement(u"SlopeFOPDT")));
  EXPECT_EQ(u"0.12500000,0.00000000,0.00000000,0.00000000,0.00000000,-1.00000000",
            e.ChildElement(u"SlopeFOPDT").ChildElement(u"Index3").Text());
  EXPECT_EQ(u"9", e.ChildElement(u"LastSlopeValveRaiseGain").Text());
  // Modify of an unchanged record writes the lists again the same.
  const CStringA before = f.WriteToStringUtf8(true);
  ASSERT_TRUE(f.ModifyRecord(k, 0, {}));
  // The lists are removed and rewritten on each modify, but they already stand at the end, so the
  // bytes stay the same.
  EXPECT_EQ(before.str(), f.WriteToStringUtf8(true).str());

  // No create flag: a missing interface is not created.
  ASSERT_TRUE(f.RemoveRecord(k, 0, {}));
  // This modify takes no flag, and the absent interface makes it return false with the document
  // still without one.
  EXPECT_FALSE(f.ModifyRecord(k, 0, {}));
  EXPECT_FALSE(Interface(f, 0));
}

TEST(Kinelo, GainsOfOlderDocuments) {
  // Exponent forms are accepted: 1e3 gives 1000 and -7.9e1 gives -79. Text without a number, nan,
  // and a zero in the form 0.0e0 leave the caller's 55. 5e9 is 5000000000, above the int limit of
  // 2147483647, and is not cut down to fit. The text NULL is a value of its own and gives
  // geo_unset_int.
  const struct {
    const char16_t *text;
    int32_t read;
  } cases[] = {
      {u"250", 250},     {u"1e3", 1000},       {u"-7.9e1", -79}, {u"12.5", 12}, // the int reader rounds to even
      {u"12,9", 12},     {u"abc", 55},         {u"0.0e0", 55},    {u"5e9", 55},  // beyond the int range: kept
      {u"-5e9", 55},     {u"nan", 55},         {u"NULL", geo_unset_int},
  };
  for (const auto &c : cases) {
    TestMachineFile f;
    NewMachineDocument(f);
    ASSERT_TRUE(f.CreateRecord(SampleKinelo(), {}));
    SetText(Interface(f, 0), u"SlopeValveGain", c.text);
    XMLKinelo read = KeysAndUnread(SampleKinelo());
    // 55 is none of the expected readings, so it stands for a member that was left alone.
    read.SlopeValveGain = 55;
    EXPECT_TRUE(f.ExtractRecord(read, 0, {})) << U8(CString(c.text)); // never counts
    EXPECT_EQ(c.read, read.SlopeValveGain) << U8(CString(c.text));
    EXPECT_EQ(110, read.ElevationValveRaiseGain);
  }
}

TEST(Kinelo, PointsOfInterest) {
  TestMachineFile f;
  NewMachineDocument(f);
  XMLKinelo k = SampleKinelo();
  ASSERT_TRUE(f.CreateRecord(k, {}));
  const CString saved = CString::FromUtf8(f.WriteToStringUtf8(true).str());
  // Brings back the complete document, so a point removed in one step is not missing in the next.
  // An ASSERT in a lambda leaves the lambda only, not the test.
  auto reload = [&] {
    ASSERT_TRUE(f.ReadFromString(saved));
    XMLMachine header;
    ASSERT_TRUE(f.ExtractHeader(header, 0));
  };
  // Looks a point up by its name, as the order of elements changes once modify has appended some.
  // The ASSERT ends the loop if the name is not there.
  auto removePoint = [&](int slot) {
    const IXMLDOMNodePtr e = Interface(f, 0);
    for (int p = 0;; ++p) {
      IXMLDOMNodePtr poi = e.ChildElement(u"PointOfInterest", p);
      ASSERT_TRUE(poi);
      if (poi.ChildElement(u"Name").Text() == k.PointOfInterest[static_cast<size_t>(slot)].Name.str()) {
        e.RemoveChild(poi);
        return;
      }
    }
  };

  // Without points 2, 3 and 5: read with true; modify creates them at the end.
  reload();
  // Slots count from 0, so 1, 2 and 4 are the second, third and fifth point, the ones that may be
  // missing.
  for (int slot : {1, 2, 4}) removePoint(slot);
  XMLKinelo read = KeysAndUnread(k);
  read.PointOfInterest[1].Ahead = 42.0;
  ASSERT_TRUE(f.ExtractRecord(read, 0, {})) << U8(f.LastError());
  // The slot without an element keeps what the caller had.
  EXPECT_EQ(42.0, read.PointOfInterest[1].Ahead);
  // The fourth point is found although the two before it are gone, so a missing point does not
  // shift the others.
  EXPECT_EQ(k.PointOfInterest[3], read.PointOfInterest[3]);
  ASSERT_TRUE(f.ModifyRecord(k, 0, {})) << U8(f.LastError());
  EXPECT_EQ(5, CountOf(ChildNames(Interface(f, 0)), u"PointOfInterest"));
  read = KeysAndUnread(k);
  ASSERT_TRUE(f.ExtractRecord(read, 0, {}));
  EXPECT_TRUE(read == k);

  // Without point 1 (or 4): false, every other field read; modify false, the rest written.
  for (int slot : {0, 3}) {
    reload();
    removePoint(slot);
    // Points 1 and 4 are required. Their absence turns the result to false, but the fields before
    // and after them are still read.
    read = KeysAndUnread(k);
    EXPECT_FALSE(f.ExtractRecord(read, 0, {}));
    EXPECT_EQ(1.25, read.YawOffset);
    EXPECT_EQ(k.PointOfInterest[4], read.PointOfInterest[4]);
    XMLKinelo changed = k;
    changed.YawOffset = 7.5;
    EXPECT_FALSE(f.ModifyRecord(changed, 0, {}));
    EXPECT_EQ(u"7.500000", Interface(f, 0).ChildElement(u"YawOffset").Text());
    // Four points remain: modify adds a missing optional point but not a missing required one, and
    // reports false instead.
    EXPECT_EQ(4, CountOf(ChildNames(Interface(f, 0)), u"PointOfInterest")); // not created
  }

  // Slots without names share the first point of interest.
  TestMachineFile g;
  NewMachineDocument(g);
  XMLKinelo unnamed = SampleKinelo();
  // With all names empty, every lookup matches the first element, so the five slots come back as
  // five copies of slot 0.
  for (XMLOffset3D &p : unnamed.PointOfInterest) p.Name.Empty();
  ASSERT_TRUE(g.CreateRecord(unnamed, {}));
  XMLKinelo back = KeysAndUnread(unnamed);
  ASSERT_TRUE(g.ExtractRecord(back, 0, {}));
  for (const XMLOffset3D &p : back.PointOfInterest) EXPECT_EQ(unnamed.PointOfInterest[0], p);
}

TEST(Kinelo, MaximumBladeOffsetsAreReplacedWhenTheyCannotBeRewritten) {
  TestMachineFile f;
  NewMachineDocument(f);
  XMLKinelo k = SampleKinelo();
  ASSERT_TRUE(f.CreateRecord(k, {}));
  // The element names count from 1, so _a3 belongs to array index 2.
  Spoil(Interface(f, 0), u"MaxBladeOffset_a3");
  XMLKinelo read = KeysAndUnread(k);
  EXPECT_TRUE(f.ExtractRecord(read, 0, {})); // optional
  k.MaxBladeOffset[2] = 3.5;
  // The spoiled element is removed and a new one appended, so modify succeeds where a required
  // member would make it fail.
  ASSERT_TRUE(f.ModifyRecord(k, 0, {})) << U8(f.LastError());
  const Names names = ChildNames(Interface(f, 0));
  EXPECT_EQ(1, CountOf(names, u"MaxBladeOffset_a3"));
  // The replacement stands before the two lists, which shows that the lists are written after the
  // single values.
  EXPECT_EQ((Names{u"MaxBladeOffset_a3", u"ElevationFOPDT", u"SlopeFOPDT"}), Names(names.end() - 3, names.end()));
  read = KeysAndUnread(k);
  ASSERT_TRUE(f.ExtractRecord(read, 0, {}));
  EXPECT_EQ(3.5, read.MaxBladeOffset[2]);
}

// The interfaces at positions 1 and 2 match, the one at 0 is of another type, and "kinelo" at 3
// differs in case. Indexes 0 and 1 give the first one (ValveType 2), index 2 the second (9), and
// index 3 finds nothing and leaves the 0.
TEST(Kinelo, FoundByItsTypeAlone) {
  TestMachineFile f;
  NewMachineDocument(f);
  ASSERT_TRUE(f.CreateRecord(XMLRbus{}, {}));
  XMLKinelo first = SampleKinelo(), second = SampleKinelo();
  second.ValveType = 9;
  ASSERT_TRUE(f.CreateRecord(first, {}));
  ASSERT_TRUE(f.CreateRecord(second, {}));
  ASSERT_TRUE(f.CreateRecord(XMLControlInterface{u"kinelo"}, {}));
  for (int index : {0, 1, 2, 3}) {
    XMLKinelo read = KeysAndUnread(first);
    EXPECT_EQ(index < 3, f.ExtractRecord(read, index, {})) << index;
    EXPECT_EQ(index < 2 ? 2 : index == 2 ? 9 : 0, read.ValveType) << index;
  }
}

// ---- VarCAN ----

XMLVarCAN SampleVarCAN(const char16_t *type, DWORD timeout, double step) {
  // The 24 numbers are set through pointers as multiples of the step: 0.5 gives 0.5 to 12.0, -0.25
  // gives -0.25 to -6.0. No two members are equal, so an exchanged pair is noticed. Changing the
  // order of the list changes the stored values and with them the golden file.
  XMLVarCAN v{type, timeout};
  double *values[] = {&v.LeftRearRaiseValveGain,     &v.LeftRearLowerValveGain,     &v.RightRearRaiseValveGain,
                      &v.RightRearLowerValveGain,    &v.LeftRearRaiseValveOffset,   &v.LeftRearLowerValveOffset,
                      &v.RightRearRaiseValveOffset,  &v.RightRearLowerValveOffset,  &v.LeftFrontRaiseValveGain,
                      &v.LeftFrontLowerValveGain,    &v.RightFrontRaiseValveGain,   &v.RightFrontLowerValveGain,
                      &v.LeftFrontRaiseValveOffset,  &v.LeftFrontLowerValveOffset,  &v.RightFrontRaiseValveOffset,
                      &v.RightFrontLowerValveOffset, &v.SteeringGainFront,          &v.SteeringGainRear,
                      &v.CrossTrackGainFront,        &v.CrossTrackGainRear,         &v.LeftRearDeadband,
                      &v.RightRearDeadband,          &v.LeftFrontDeadband,          &v.RightFrontDeadband};
  for (size_t i = 0; i < std::size(values); ++i) *values[i] = static_cast<double>(i + 1) * step;
  // The sign of the step also sets the switch, so the two golden records cover both of its states.
  v.ExternalSwitches = step > 0;
  return v;
}

TEST(VarCAN, AsItsGoldenFile) {
  XMLVarCAN second = SampleVarCAN(u"Fendt VC 2", geo_unset_uint, -0.25);
  second.RightRearLowerValveGain = geo_null;
  // The record to read into must carry the type, since this is the text the interface is searched
  // by.
  ExpectGoldenRecords<XMLVarCAN>("XMLVarCAN.xml", {SampleVarCAN(u"Claas CAN", 300, 0.5), second},
                                 [](const XMLVarCAN &expected) { return XMLVarCAN{expected.Type}; });
}

TEST(VarCAN, FoundByItsOwnTypeTextExactly) {
  TestMachineFile f;
  NewMachineDocument(f);
  ASSERT_TRUE(f.CreateRecord(SampleVarCAN(u"Claas CAN", 1, 0.5), {}));
  ASSERT_TRUE(f.CreateRecord(SampleVarCAN(u"Fendt VC", 2, 0.5), {}));
  // The record's own Type is the search key, so it must be set before extract. The interface at
  // position 0 is passed over because its text differs.
  XMLVarCAN read{u"Fendt VC"};
  ASSERT_TRUE(f.ExtractRecord(read, 0, {}));
  EXPECT_EQ(2u, read.NoplexoTimeout);
  EXPECT_EQ(u"Fendt VC", read.Type.str());
  read.Type = u"fendt vc";
  EXPECT_FALSE(f.ExtractRecord(read, 0, {}));
  EXPECT_FALSE(f.RemoveRecord(read, 0, {}));
  read.Type = u"Claas CAN";
  // The only match is at position 0, before the start of the search.
  EXPECT_FALSE(f.ExtractRecord(read, 1, {}));
  EXPECT_EQ((Names{u"Claas CAN", u"Fendt VC"}), Listing(f));
}

TEST(VarCAN, AnEmptyTypeFindsNothingAndCreatesNothing) {
  TestMachineFile f;
  NewMachineDocument(f);
  ASSERT_TRUE(f.CreateRecord(XMLControlInterface{u""}, {}));
  ASSERT_TRUE(f.CreateRecord(SampleVarCAN(u"Claas CAN", 1, 0.5), {}));
  const CStringA before = f.WriteToStringUtf8(true);
  // The type is checked before any lookup, so each operation gives its own message. Even the
  // create flag does not add an interface, which would have no text to be found by again.
  XMLVarCAN empty{};
  EXPECT_FALSE(f.ExtractRecord(empty, 0, {}));
  EXPECT_EQ(CString(u"Extract VarCAN Record: Type is empty"), f.LastError());
  EXPECT_FALSE(f.ModifyRecord(empty, true, 0, {}));
  EXPECT_EQ(CString(u"Modify VarCAN Record: Type is empty"), f.LastError());
  EXPECT_FALSE(f.RemoveRecord(empty, 0, {}));
  EXPECT_EQ(CString(u"Remove VarCAN Record: Type is empty"), f.LastError());
  EXPECT_EQ(before.str(), f.WriteToStringUtf8(true).str());
}

TEST(VarCAN, AMissingOrFailedInterfaceReplacesEveryOneOfItsType) {
  TestMachineFile f;
  NewMachineDocument(f);
  ASSERT_TRUE(f.CreateRecord(SampleVarCAN(u"Claas CAN", 1, 0.5), {}));
  ASSERT_TRUE(f.CreateRecord(SampleVarCAN(u"Fendt VC", 2, 0.5), {}));
  ASSERT_TRUE(f.CreateRecord(XMLControlInterface{u"Volvo"}, {}));
  // Index 2: none at or after it; the one at position 0 gives way.
  EXPECT_FALSE(f.ModifyRecord(SampleVarCAN(u"Claas CAN", 3, 0.5), false, 2, {}));
  EXPECT_EQ((Names{u"Claas CAN", u"Fendt VC", u"Volvo"}), Listing(f));
  // The old interface of this type at position 0 is removed although the search started at 2, and
  // the new one goes to the end. The other VarCAN type stays, because only an equal text counts as
  // the same kind.
  ASSERT_TRUE(f.ModifyRecord(SampleVarCAN(u"Claas CAN", 3, 0.5), true, 2, {})) << U8(f.LastError());
  EXPECT_EQ((Names{u"Fendt VC", u"Volvo", u"Claas CAN"}), Listing(f));
  // A failed write, at index 0 and at any other index alike; without the flag, false.
  Spoil(Interface(f, 0), u"ExternalSwitches");
  ASSERT_TRUE(f.ModifyRecord(SampleVarCAN(u"Fendt VC", 4, 0.5), true, 0, {}));
  EXPECT_EQ((Names{u"Volvo", u"Claas CAN", u"Fendt VC"}), Listing(f));
  // The previous step moved the interfaces, so position 1 now holds the "Claas CAN" one.
  Spoil(Interface(f, 1), u"ExternalSwitches");
  EXPECT_FALSE(f.ModifyRecord(SampleVarCAN(u"Claas CAN", 5, 0.5), false, 1, {}));
  EXPECT_EQ((Names{u"Volvo", u"Claas CAN", u"Fendt VC"}), Listing(f));
  ASSERT_TRUE(f.ModifyRecord(SampleVarCAN(u"Claas CAN", 5, 0.5), true, 1, {}));
  EXPECT_EQ((Names{u"Volvo", u"Fendt VC", u"Claas CAN"}), Listing(f));
  XMLVarCAN read{u"Claas CAN"};
  ASSERT_TRUE(f.ExtractRecord(read, 0, {}));
  // 5 is the timeout of the last call; the refused call before it had the same number but left the
  // order unchanged.
  EXPECT_EQ(5u, read.NoplexoTimeout);
}

// ---- Accugrade ----

XMLAccugrade SampleAccugrade(int r) {
  XMLAccugrade a{};
  // Values 0 to 2 set one flag each and 3 sets none, so the four records cover all four type
  // texts.
  a.IsPlus1 = r == 0;
  a.IsHBM = r == 1;
  a.IsKBX7SLR4 = r == 2;
  // One running number feeds all members in turn. A member inserted in the middle shifts every
  // later value, and with it the golden file.
  int i = 0;
  a.CanPort = r * 10 + i++;
  a.SideShiftValveType = r * 10 + i++;
  // For r = 1 these five are 1002 to 1006; the 1006 of the last one is checked again in a later
  // test.
  for (DWORD *d : {&a.SideShiftValvePWMFrequency, &a.SideShiftValveDither, &a.SideShiftValveDitherFrequency,
                   &a.SideShiftValveMaxCurrent, &a.SideShiftValveHysteresis})
    *d = static_cast<DWORD>(1000 * r + i++);
  // Eighths are exact in binary and need three decimals at most, so they return from the file
  // without rounding.
  for (double *d : {&a.SideShiftLeftValveGain, &a.SideShiftRightValveGain, &a.SideShiftLeftValveOffset,
                    &a.SideShiftRightValveOffset, &a.SideShiftDeadband, &a.LeftRaiseValveGain, &a.LeftLowerValveGain,
                    &a.RightRaiseValveGain, &a.RightLowerValveGain, &a.LeftRaiseValveOffset, &a.LeftLowerValveOffset,
                    &a.RightRaiseValveOffset, &a.RightLowerValveOffset, &a.LeftDeadband, &a.RightDeadband})
    *d = r + i++ / 8.0;
  a.ExternalSwitches = (r + i++) % 2;
  for (double *d : {&a.CrossSlopeOffset, &a.MainSlopeOffset, &a.BladeMainSlopeOffset, &a.RotationOffset})
    *d = r + i++ / 8.0;
  // Neighbouring flags alternate and the pattern turns over with each r: for r = 1 they are false,
  // true, false, true. Two flags exchanged with each other's neighbour would not go unnoticed.
  for (bool *b : {&a.InvertCrossSlope, &a.InvertMainSlope, &a.InvertBladeMainSlope, &a.InvertRotation})
    *b = (r + i++) % 2;
  return a;
}

TEST(Accugrade, AsItsGoldenFile) {
  ExpectGoldenRecords<XMLAccugrade>("XMLAccugrade.xml",
                                    {SampleAccugrade(0), SampleAccugrade(1), SampleAccugrade(2), SampleAccugrade(3)});
}

TEST(Accugrade, TheFlagsChooseTheType) {
  TestMachineFile f;
  NewMachineDocument(f);
  // Two flags at once are possible, and Plus1 wins over HBM when the type is written and when an
  // interface is searched for removal.
  XMLAccugrade both = SampleAccugrade(0);
  both.IsHBM = true;
  ASSERT_TRUE(f.CreateRecord(both, {}));
  ASSERT_TRUE(f.CreateRecord(SampleAccugrade(3), {}));
  EXPECT_EQ((Names{u"Plus1", u"Cat CAN"}), Listing(f));

  // Extract takes any of the four and sets exactly one flag (none for "Cat CAN").
  XMLAccugrade read{};
  // Both presets must be cleared, since extract sets the flags from the text found and does not
  // add to the caller's.
  read.IsHBM = read.IsKBX7SLR4 = true;
  ASSERT_TRUE(f.ExtractRecord(read, 0, {}));
  EXPECT_TRUE(read.IsPlus1 && !read.IsHBM && !read.IsKBX7SLR4);
  ASSERT_TRUE(f.ExtractRecord(read, 1, {}));
  EXPECT_TRUE(!read.IsPlus1 && !read.IsHBM && !read.IsKBX7SLR4);

  // Remove and modify take only the chosen text: an HBM record does not find the Plus1 one.
  EXPECT_FALSE(f.RemoveRecord(SampleAccugrade(1), 0, {}));
  // Extract accepts any of the four texts from the index on, but remove searches for the one text
  // the flags choose.
  ASSERT_TRUE(f.RemoveRecord(both, 0, {})); // Plus1 and HBM set: Plus1
  EXPECT_EQ((Names{u"Cat CAN"}), Listing(f));
}

TEST(Accugrade, ModifyCreatesWhatIsMissingWhateverTheFlag) {
  TestMachineFile f;
  LoadMachine(f, u"<ControlInterface><Type>Rbus</Type></ControlInterface>");
  XMLAccugrade hbm = SampleAccugrade(1);
  ASSERT_TRUE(f.CreateRecord(hbm, {}));
  ASSERT_TRUE(f.CreateRecord(SampleAccugrade(0), {}));
  XMLAccugrade read{};
  // The search starts at the Rbus interface at position 0 and stops at the first of the family,
  // the HBM one at position 1.
  ASSERT_TRUE(f.ExtractRecord(read, 0, {}));
  EXPECT_TRUE(read == hbm);

  // The HBM record turned into a KBX7-SLR4 one: a new element, the HBM one stays.
  read.IsHBM = false;
  read.IsKBX7SLR4 = true;
  // The flag is false and the interface is still created. The flags of the record now choose a
  // text that is not in the document, so a change of kind adds an interface and does not convert
  // the old one.
  ASSERT_TRUE(f.ModifyRecord(read, false, 0, {})) << U8(f.LastError());
  EXPECT_EQ((Names{u"Rbus", u"HBM", u"Plus1", u"KBX7-SLR4"}), Listing(f));

  // An older interface without the invert flags reads with true; modify adds them.
  for (const char16_t *name : {u"InvertCrossSlope", u"InvertMainSlope", u"InvertBladeMainSlope", u"InvertRotation"})
    ASSERT_TRUE(f.RemoveElement(Interface(f, 1), name, 0));
  XMLAccugrade older{};
  // The element is gone, so the true seen after extract is the caller's own value.
  older.InvertRotation = true;
  ASSERT_TRUE(f.ExtractRecord(older, 1, {}));
  EXPECT_TRUE(older.InvertRotation);
  // 1000 for r = 1 plus the running number 6.
  EXPECT_EQ(1000u + 6, older.SideShiftValveHysteresis);
  older.InvertMainSlope = true;
  // The record came from extract, so its flags still name HBM and the interface at position 1 is
  // found again. The four missing flags are appended.
  ASSERT_TRUE(f.ModifyRecord(older, false, 1, {}));
  EXPECT_EQ(u"InvertRotation", ChildNames(Interface(f, 1)).back());
  EXPECT_EQ(u"yes", Interface(f, 1).ChildElement(u"InvertMainSlope").Text());
  EXPECT_EQ(u"1006", Interface(f, 1).ChildElement(u"SideShiftValveHysteresis").Text());

  // A failed required value: false without the flag; rebuilt at index 0 only with it.
  Spoil(Interface(f, 1), u"CanPort");
  // The flag is true here, but the index is 1, and a failed write is rebuilt at index 0 only.
  EXPECT_FALSE(f.ModifyRecord(older, true, 1, {}));
  EXPECT_FALSE(f.ExtractRecord(read, 1, {}));
  ASSERT_TRUE(f.ModifyRecord(older, true, 0, {}));
  // The rebuild takes the HBM interface away and appends it. The others of the family have
  // different texts and stay in their order.
  EXPECT_EQ((Names{u"Rbus", u"Plus1", u"KBX7-SLR4", u"HBM"}), Listing(f));
}

// ---- ASCII input/output ----

XMLAsciiIO SampleAsciiIO() {
  XMLAsciiIO a{};
  a.Comms.ConnectionType = u"TCP Client";
  // The first part of the address lies in the lowest byte: 0x0A, 0x01, 0x02, 0x03 read upwards
  // from there.
  a.Comms.IPAddress = 0x0302010A; // 10.1.2.3
  a.Comms.Port = 5017;
  a.Format = u"$GGA,%s";
  // GGA appears twice on purpose: the list keeps repeats and order, so it must not be treated as a
  // set.
  a.Identifiers = {u"GGA", u"VTG", u"GGA"};
  a.Rate = 5;
  a.RateWithoutMovement = 1;
  a.Movement = 0.02;
  return a;
}

TEST(AsciiIO, AsItsGoldenFile) {
  // The second record has an empty list and unset numbers. MovesList fits because create writes
  // the identifiers before the last value and modify behind it.
  ExpectGoldenRecords<XMLAsciiIO>("XMLAsciiIO.xml",
                                  {SampleAsciiIO(), XMLAsciiIO{{}, u"", {}, geo_unset_uint, 0, geo_null}},
                                  [](const XMLAsciiIO &) { return XMLAsciiIO{}; }, GoldenModify::MovesList);
}

TEST(AsciiIO, TheIdentifierList) {
  TestMachineFile f;
  NewMachineDocument(f);
  XMLAsciiIO a = SampleAsciiIO();
  ASSERT_TRUE(f.CreateRecord(a, {}));
  XMLAsciiIO read{};
  // The old entry must be gone after extract, which replaces the list.
  read.Identifiers = {u"old"};
  ASSERT_TRUE(f.ExtractRecord(read, 0, {})) << U8(f.LastError());
  EXPECT_EQ(a.Identifiers, read.Identifiers);

  // Modify writes the list after the values; both orders read alike.
  a.Identifiers = {u"RMC", u""};
  // Three identifiers become two, one of them empty. The empty one still gets an element, or it
  // would be lost on reading.
  ASSERT_TRUE(f.ModifyRecord(a, 0, {})) << U8(f.LastError());
  const Names names = ChildNames(Interface(f, 0));
  EXPECT_EQ((Names{u"Movement", u"Identifier", u"Identifier"}), Names(names.end() - 3, names.end()));
  ASSERT_TRUE(f.ExtractRecord(read, 0, {}));
  EXPECT_TRUE(read == a);

  // An empty list: every identifier removed; read as an empty list with true.
  a.Identifiers.clear();
  ASSERT_TRUE(f.ModifyRecord(a, 0, {}));
  EXPECT_EQ(0, CountOf(ChildNames(Interface(f, 0)), u"Identifier"));
  read.Identifiers = {u"old"};
  // No identifier at all is a valid list and does not make extract fail.
  ASSERT_TRUE(f.ExtractRecord(read, 0, {}));
  EXPECT_TRUE(read.Identifiers.empty());

  // The values are required; the link's by its kind.
  for (const char16_t *name : {u"Format", u"Rate", u"RateWithoutMovement", u"Movement", u"Port"}) {
    // A new document for each name, so one missing element at a time causes the failure. <Port> is
    // in the list because this record's link is of a TCP kind.
    TestMachineFile g;
    NewMachineDocument(g);
    ASSERT_TRUE(g.CreateRecord(SampleAsciiIO(), {}));
    ASSERT_TRUE(g.RemoveElement(Interface(g, 0), name, 0));
    XMLAsciiIO r{};
    EXPECT_FALSE(g.ExtractRecord(r, 0, {})) << U8(CString(name));
    // The identifiers are read even when a required value is missing.
    EXPECT_EQ(3u, r.Identifiers.size());
  }
}

TEST(AsciiIO, ModifyNeverCreates) {
  TestMachineFile f;
  // Both types differ from the one searched for in their letters' case only, so neither may be
  // found, changed or removed.
  LoadMachine(f, u"<ControlInterface><Type>ASCIIIO</Type></ControlInterface>"
                 u"<ControlInterface><Type>asciiio</Type></ControlInterface>");
  const CStringA before = f.WriteToStringUtf8(true);
  XMLAsciiIO read{};
  EXPECT_FALSE(f.ExtractRecord(read, 0, {}));
  EXPECT_FALSE(f.ModifyRecord(SampleAsciiIO(), 0, {}));
  // Offset 2 is the first position without an interface: the search passed over 0 and 1 and ended
  // there.
  EXPECT_EQ(CString(u"Modify Record: Could not find DOM Node <ControlInterface> offset 2"), f.LastError());
  EXPECT_FALSE(f.RemoveRecord(read, 0, {}));
  EXPECT_EQ(before.str(), f.WriteToStringUtf8(true).str());

  // A failed value is not rebuilt: the others are written.
  ASSERT_TRUE(f.CreateRecord(SampleAsciiIO(), {}));
  // The new interface comes after the two that do not match, at position 2.
  Spoil(Interface(f, 2), u"Rate");
  XMLAsciiIO a = SampleAsciiIO();
  a.Movement = 0.5;
  EXPECT_FALSE(f.ModifyRecord(a, 0, {}));
  EXPECT_EQ(u"0.500000", Interface(f, 2).ChildElement(u"Movement").Text());
  // A rebuild would also leave three interfaces; it is the false result above that shows there was
  // none.
  EXPECT_EQ(3u, Listing(f).size());
}

// ---- All six ----

TEST(ControlInterfaceRules, TextsOfEveryOperation) {
  // Kinelo and AsciiIO have no create flag, so their modify calls lack an argument. The VarCAN
  // calls name a type, because an empty one is refused with a different text before any lookup.
  const struct {
    const char16_t *name;
    std::function<bool(CXMLMachineFile &)> create, extract, modify, remove;
  } records[] = {
      {u"Arbor9", [](CXMLMachineFile &d) { return d.CreateRecord(XMLArbor9{}, {}); },
       [](CXMLMachineFile &d) { XMLArbor9 r; return d.ExtractRecord(r, 0, {}); },
       [](CXMLMachineFile &d) { return d.ModifyRecord(XMLArbor9{}, true, 0, {}); },
       [](CXMLMachineFile &d) { return d.RemoveRecord(XMLArbor9{}, 0, {}); }},
      {u"Rbus", [](CXMLMachineFile &d) { return d.CreateRecord(XMLRbus{}, {}); },
       [](CXMLMachineFile &d) { XMLRbus r; return d.ExtractRecord(r, 0, {}); },
       [](CXMLMachineFile &d) { return d.ModifyRecord(XMLRbus{}, true, 0, {}); },
       [](CXMLMachineFile &d) { return d.RemoveRecord(XMLRbus{}, 0, {}); }},
      {u"Kinelo", [](CXMLMachineFile &d) { return d.CreateRecord(XMLKinelo{}, {}); },
       [](CXMLMachineFile &d) { XMLKinelo r; return d.ExtractRecord(r, 0, {}); },
       [](CXMLMachineFile &d) { return d.ModifyRecord(XMLKinelo{}, 0, {}); },
       [](CXMLMachineFile &d) { return d.RemoveRecord(XMLKinelo{}, 0, {}); }},
      {u"VarCAN", [](CXMLMachineFile &d) { return d.CreateRecord(XMLVarCAN{u"V"}, {}); },
       [](CXMLMachineFile &d) { XMLVarCAN r{u"V"}; return d.ExtractRecord(r, 0, {}); },
       [](CXMLMachineFile &d) { return d.ModifyRecord(XMLVarCAN{u"V"}, true, 0, {}); },
       [](CXMLMachineFile &d) { return d.RemoveRecord(XMLVarCAN{u"V"}, 0, {}); }},
      {u"Accugrade", [](CXMLMachineFile &d) { return d.CreateRecord(XMLAccugrade{}, {}); },
       [](CXMLMachineFile &d) { XMLAccugrade r; return d.ExtractRecord(r, 0, {}); },
       [](CXMLMachineFile &d) { return d.ModifyRecord(XMLAccugrade{}, true, 0, {}); },
       [](CXMLMachineFile &d) { return d.RemoveRecord(XMLAccugrade{}, 0, {}); }},
      {u"AsciiIO", [](CXMLMachineFile &d) { return d.CreateRecord(XMLAsciiIO{}, {}); },
       [](CXMLMachineFile &d) { XMLAsciiIO r; return d.ExtractRecord(r, 0, {}); },
       [](CXMLMachineFile &d) { return d.ModifyRecord(XMLAsciiIO{}, 0, {}); },
       [](CXMLMachineFile &d) { return d.RemoveRecord(XMLAsciiIO{}, 0, {}); }},
  };
  for (const auto &r : records) {
    const CString name(r.name);
    TestMachineFile f;
    // No document has been opened yet. Create, extract, modify and remove each word the same
    // failure in their own way, with the record's name in it.
    EXPECT_FALSE(r.create(f));
    EXPECT_EQ(u"CreateRecord (" + name + u"): No DOM Document open", f.LastError());
    EXPECT_FALSE(r.extract(f));
    EXPECT_EQ(name + u": No DOM Document open", f.LastError());
    EXPECT_FALSE(r.modify(f));
    EXPECT_EQ(name + u": No DOM Document open", f.LastError());
    EXPECT_FALSE(r.remove(f));
    EXPECT_EQ(u"Remove " + name + u" Record: No DOM Document open", f.LastError());

    // Nothing found: the lookup's texts.
    NewMachineDocument(f);
    // Modify is not called on the empty machine: four of the six records are given the create flag
    // and would add an interface, and the remove below would then find it.
    EXPECT_FALSE(r.extract(f));
    EXPECT_EQ(CString(u"Extract Record: Could not find DOM Node <ControlInterface>"), f.LastError());
    EXPECT_FALSE(r.remove(f));
    EXPECT_EQ(CString(u"Remove Record: Could not find DOM Node <ControlInterface>"), f.LastError());
  }
}

// A seed of the machine document's fuzz target: one interface of each of the six records.
TEST(ControlInterfaceRules, FuzzSeedIsWhatTheWritersMake) {
  // Built by the same sample functions as the golden files, so a changed sample value changes this
  // document too.
  TestMachineFile f;
  NewMachineDocument(f);
  XMLArbor9 arbor = SampleArbor9();
  // An empty link in place of the serial one; the link with an address comes from the ASCII record
  // further down.
  arbor.Comms = {};
  ASSERT_TRUE(f.CreateRecord(arbor, {}));
  ASSERT_TRUE(f.CreateRecord(XMLRbus{2, 1, 100, 0.5, 1.5}, {}));
  XMLKinelo kinelo = SampleKinelo();
  // Keeps the first row only, which drops the repeated index and the row without values.
  kinelo.ElevationFOPDT.resize(1);
  ASSERT_TRUE(f.CreateRecord(kinelo, {}));
  ASSERT_TRUE(f.CreateRecord(SampleVarCAN(u"Claas CAN", 300, 0.5), {}));
  ASSERT_TRUE(f.CreateRecord(SampleAccugrade(1), {}));
  ASSERT_TRUE(f.CreateRecord(SampleAsciiIO(), {}));
  CheckFuzzSeed("machine_document", "control_interface_rules.xml", f.WriteToStringUtf8(false).str());
}

} // namespace
