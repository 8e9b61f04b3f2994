// The control interfaces with fixed type texts and controller multipliers: the tilt-rotator,
// Gomaco G+, Roadtec, the trenchers, Volvo and Navitronic, and the paver and curber family.
// Each is written as its golden file; then one machine holding a control interface of every
// type text shows the lookup by type, the removal, the rebuild and the round trip; the read
// and modify policies of every child are checked as tables; and what the records do beyond
// their tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "MachineTestSupport.h"
#include "foundation/GeoConstants.h"
#include "machinexml/MachineRecords.h"

namespace {

using Names = std::vector<std::u16string>;

const XMLMultipliers kMultipliers{1.5, 2.0, 0.25, 0.75, 1.0, geo_null, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8};

// ---- The records of the family, for the tests that run over all of them ----

// A number that tells records apart (the interface's position in the tests below): the
// time-out, or the heading mode, or the CAN port.
template <class R>
void SetMark(R &r, int mark) {
  r.NoplexoTimeout = static_cast<DWORD>(mark);
}
void SetMark(XMLTiltRotatorControl &r, int mark) { r.HeadingMode = mark; }
void SetMark(XMLVermeer &r, int mark) { r.CanPort = mark; }
template <class R>
int Mark(const R &r) {
  return static_cast<int>(r.NoplexoTimeout);
}
int Mark(const XMLTiltRotatorControl &r) { return r.HeadingMode; }
int Mark(const XMLVermeer &r) { return r.CanPort; }
template <class R>
const char16_t *MarkElement() {
  return u"NoplexoTimeout";
}
template <>
const char16_t *MarkElement<XMLTiltRotatorControl>() {
  return u"HeadingMode";
}
template <>
const char16_t *MarkElement<XMLVermeer>() {
  return u"CanPort";
}

template <class R>
R Marked(int mark) {
  R r{};
  SetMark(r, mark);
  return r;
}

// How a record's modify treats a missing interface and a failed rewrite (with the flag).
struct Behaviour {
  bool createsWithoutFlag; // a missing one is created whatever the flag says
  bool removesBeforeCreate; // ... after every one of the type was removed
  bool rebuildsAtAnyIndex;  // a failed rewrite is rebuilt at any index, not only at 0
};
constexpr Behaviour kReplaces{false, true, true};

// Runs f.template operator()<R>(type text, behaviour) for every record of the family.
template <class F>
void ForEachInterface(F &&f) {
  f.template operator()<XMLTiltRotatorControl>(u"KB-x8 Engcon", Behaviour{false, true, false});
  f.template operator()<XMLGomacoGPlus>(u"Gomaco G+", kReplaces);
  f.template operator()<XMLRoadtec>(u"Roadtec", kReplaces);
  f.template operator()<XMLTrencor>(u"Trencor", kReplaces);
  f.template operator()<XMLVermeer>(u"Vermeer", Behaviour{true, false, false});
  f.template operator()<XMLTesmec>(u"Tesmec", kReplaces);
  f.template operator()<XMLVolvo>(u"Volvo", kReplaces);
  f.template operator()<XMLNavitronic>(u"Navitronic", kReplaces);
  f.template operator()<XMLWirtgenSP>(u"Wirtgen SP", kReplaces);
  f.template operator()<XMLWirtgenPLC>(u"Wirtgen PLC", kReplaces);
  f.template operator()<XMLGandZ>(u"Guntert and Zimmerman", kReplaces);
  f.template operator()<XMLMillerFormless>(u"Miller Formless", kReplaces);
  f.template operator()<XMLPowerCurber>(u"Power Curber", kReplaces);
  f.template operator()<XMLPowerPaver>(u"Power Paver", kReplaces);
  f.template operator()<XMLParkBully>(u"ParkBully", kReplaces);
}

// Every type text of the control interfaces, in the order of their table.
const char16_t *const kEveryType[] = {
    u"Arbor9",       u"Rbus",        u"Rbus J1939",   u"Wirtgen",    u"Ligchine",  u"Rbus RS232",
    u"Kinelo",       u"VarCAN",      u"Plus1",        u"HBM",        u"KBX7-SLR4", u"Cat CAN",
    u"KB-x8 Engcon", u"Gomaco G+",   u"Roadtec",      u"Trencor",    u"Vermeer",   u"Tesmec",
    u"AsciiIO",      u"Volvo",       u"Navitronic",   u"Wirtgen SP", u"Wirtgen PLC",
    u"Guntert and Zimmerman",        u"Miller Formless",             u"Power Curber",
    u"Power Paver",  u"ParkBully"};

// The type texts of the control interfaces of the current machine, in order (an interface
// without a type reads as "?").
Names Listing(TestMachineFile &f) {
  Names types;
  for (int k = 0;; ++k) {
    XMLControlInterface ci;
    if (!f.ExtractRecord(ci, k, {})) {
      if (f.CurrentMachine().ChildElement(u"ControlInterface", k)) {
        types.push_back(u"?");
        continue;
      }
      return types;
    }
    types.push_back(ci.Type.str());
  }
}

IXMLDOMNodePtr Interface(TestMachineFile &f, int position) {
  return f.CurrentMachine().ChildElement(u"ControlInterface", position);
}

// Makes the child `name` of an element unreadable and unwritable as a value: it holds an
// element and no text.
void Spoil(const IXMLDOMNodePtr &element, const std::u16string &name) {
  IXMLDOMNodePtr child = element.ChildElement(name);
  ASSERT_TRUE(child) << U8(CString(name));
  while (IXMLDOMNodePtr c = child.FirstChild()) child.RemoveChild(c);
  child.AppendChild(child.CreateElement(u"x"));
}

// The machine holding one control interface of every type text, then one more of each of the
// family: the family's records marked with their position, the others written with their
// type alone.
void EveryTypeMachine(TestMachineFile &f, Names &types) {
  NewMachineDocument(f);
  auto add = [&](const char16_t *text, bool familyOnly) {
    bool ours = false;
    ForEachInterface([&]<class R>(const char16_t *type, Behaviour) {
      if (std::u16string_view(type) != text) return;
      ours = true;
      ASSERT_TRUE(f.CreateRecord(Marked<R>(static_cast<int>(types.size())), {})) << U8(f.LastError());
    });
    if (!ours && familyOnly) return;
    if (!ours) {
      ASSERT_TRUE(f.CreateRecord(XMLControlInterface{text}, {}));
    }
    types.push_back(text);
  };
  for (const char16_t *t : kEveryType) add(t, false);
  for (const char16_t *t : kEveryType) add(t, true);
}

int Count(const Names &types, const char16_t *type) {
  return static_cast<int>(std::count(types.begin(), types.end(), std::u16string(type)));
}

// ---- Golden files ----

void FamilyGoldenFiles() {
  ExpectGoldenRecords<XMLTiltRotatorControl>("XMLTiltRotatorControl.xml",
                                             {{0.5, 0.75, 1.25, 2.0, geo_null, true, false, true, false, 3}});
  ExpectGoldenRecords<XMLGomacoGPlus>(
      "XMLGomacoGPlus.xml", {{250,  1.75, 0.01, -0.02, 0.03, -0.04, 0.5,  0.15, 0.25, geo_null, 1,  2,  -1,
                              -2,   10,   11,   20,    21,   30,    31,   40,   41,   50,       51, 60, 61,
                              30,   geo_unset_uint,  true, false, kMultipliers}});
  ExpectGoldenRecords<XMLRoadtec>("XMLRoadtec.xml", {{geo_unset_uint, 0.1, 0.2, 0.3, 0.4, -0.1, -0.2, -0.3, geo_null,
                                                      1.1, 1.2, 1.3, 1.4, 0.005, 0.006, true}});
  ExpectGoldenRecords<XMLTrencor>("XMLTrencor.xml", {{500, true, kMultipliers, 0.1, 0.2, 0.3, 0.4, -0.1, -0.2, -0.3,
                                                      -0.4, 0.005, 0.006, 0.25, geo_null, false}});
  ExpectGoldenRecords<XMLVermeer>("XMLVermeer.xml",
                                  {{2, 0.1, 0.2, 0.3, 0.4, -0.1, -0.2, -0.3, geo_null}, {geo_unset_int}});
  ExpectGoldenRecords<XMLTesmec>("XMLTesmec.xml", {{750, true, kMultipliers}});
  ExpectGoldenRecords<XMLVolvo>("XMLVolvo.xml", {{100, 1.25, kMultipliers, 3.5, -0.125, geo_null}});
  XMLComms serial{};
  serial.ConnectionType = u"Serial";
  serial.ComPortNum = 3;
  serial.BaudRateIndex = 1;
  serial.DataBits = 8;
  serial.StopBits = 1;
  ExpectGoldenRecords<XMLNavitronic>("XMLNavitronic.xml", {{serial, 200, 0.01, -0.01, geo_null}});
  ExpectGoldenRecords<XMLWirtgenSP>("XMLWirtgenSP.xml", {{-0.85, 300, 1.45, kMultipliers}});
  const XMLWirtgenPLC three{geo_unset_uint, 1.6, kMultipliers};
  ExpectGoldenRecords<XMLWirtgenPLC>("XMLWirtgenPLC.xml", {three});
  ExpectGoldenRecords<XMLGandZ>("XMLGandZ.xml", {{geo_unset_uint, 1.6, kMultipliers}});
  ExpectGoldenRecords<XMLMillerFormless>("XMLMillerFormless.xml", {{geo_unset_uint, 1.6, kMultipliers}});
  ExpectGoldenRecords<XMLPowerCurber>("XMLPowerCurber.xml", {{geo_unset_uint, 1.6, kMultipliers}});
  ExpectGoldenRecords<XMLPowerPaver>("XMLPowerPaver.xml", {{geo_unset_uint, 1.6, kMultipliers}});
  ExpectGoldenRecords<XMLParkBully>("XMLParkBully.xml", {{geo_unset_uint, 1.6, kMultipliers}});
}

TEST(ControlInterfaces, AsTheirGoldenFiles) { FamilyGoldenFiles(); }

TEST(ControlInterfaces, ACommaLocaleChangesNoByte) {
  CommaLocale comma;
  if (!comma.Ok()) GTEST_SKIP() << "no locale with a decimal comma can be had here";
  FamilyGoldenFiles();
}

// ---- One machine with a control interface of every type ----

TEST(ControlInterfaces, EveryTypeIsListedAndFoundOnlyByItsOwnRecord) {
  TestMachineFile f;
  Names types;
  EveryTypeMachine(f, types);
  ASSERT_EQ(std::size(kEveryType) + 15, types.size());
  EXPECT_EQ(types, Listing(f));
  XMLControlInterface past;
  EXPECT_FALSE(f.ExtractRecord(past, static_cast<int>(types.size()), {}));

  // From every position, the first interface of the record's own type at or after it.
  ForEachInterface([&]<class R>(const char16_t *type, Behaviour) {
    for (int k = 0; k <= static_cast<int>(types.size()); ++k) {
      int expected = -1;
      for (int p = k; p < static_cast<int>(types.size()) && expected < 0; ++p)
        if (types[static_cast<size_t>(p)] == type) expected = p;
      R read{};
      SetMark(read, -7);
      EXPECT_EQ(expected >= 0, f.ExtractRecord(read, k, {})) << U8(CString(type)) << " from " << k;
      EXPECT_EQ(expected >= 0 ? expected : -7, Mark(read)) << U8(CString(type)) << " from " << k;
    }
    EXPECT_EQ(CString(u"Extract Record: Could not find DOM Node <ControlInterface> offset ") +
                  CString(std::to_string(types.size()).c_str()),
              f.LastError());
  });
}

TEST(ControlInterfaces, RemovingInALoopEmptiesEachType) {
  TestMachineFile f;
  Names types;
  EveryTypeMachine(f, types);
  ForEachInterface([&]<class R>(const char16_t *type, Behaviour) {
    int removed = 0;
    while (f.RemoveRecord(R{}, 0, {})) ++removed;
    EXPECT_EQ(CString(u"Remove Record: Could not find DOM Node <ControlInterface> offset ") +
                  CString(std::to_string(types.size() - static_cast<size_t>(removed)).c_str()),
              f.LastError());
    EXPECT_EQ(Count(types, type), removed) << U8(CString(type));
    std::erase(types, std::u16string(type));
    EXPECT_EQ(types, Listing(f)) << U8(CString(type));
  });
  EXPECT_EQ(13u, types.size()); // the interfaces of other records stay
}

TEST(ControlInterfaces, AMissingInterfaceIsCreatedOrReplacesEveryOneOfItsType) {
  ForEachInterface([&]<class R>(const char16_t *type, Behaviour b) {
    SCOPED_TRACE(U8(CString(type)));
    TestMachineFile f;
    Names types;
    EveryTypeMachine(f, types);
    const int past = static_cast<int>(types.size());
    const CStringA before = f.WriteToStringUtf8(true);

    // Without the flag: false and nothing changes, but for a record that creates anyway.
    Names expected = types;
    if (b.createsWithoutFlag) {
      EXPECT_TRUE(f.ModifyRecord(Marked<R>(900), false, past, {}));
      expected.push_back(type);
      EXPECT_EQ(expected, Listing(f));
    } else {
      EXPECT_FALSE(f.ModifyRecord(Marked<R>(900), false, past, {}));
      EXPECT_EQ(CString(u"Modify Record: Could not find DOM Node <ControlInterface> offset ") +
                    CString(std::to_string(past).c_str()),
                f.LastError());
      EXPECT_EQ(before.str(), f.WriteToStringUtf8(true).str());
    }

    // With the flag, past the last: every one of the type gives way to one new one at the end
    // (or one more is appended).
    ASSERT_TRUE(f.ModifyRecord(Marked<R>(901), true, static_cast<int>(expected.size()), {})) << U8(f.LastError());
    if (b.removesBeforeCreate) std::erase(expected, std::u16string(type));
    expected.push_back(type);
    EXPECT_EQ(expected, Listing(f));
    R last{};
    ASSERT_TRUE(f.ExtractRecord(last, static_cast<int>(expected.size()) - 1, {}));
    EXPECT_EQ(901, Mark(last));
  });
}

TEST(ControlInterfaces, AFailedRewriteIsRebuiltAtIndexZeroOrAtAnyIndex) {
  ForEachInterface([&]<class R>(const char16_t *type, Behaviour b) {
    SCOPED_TRACE(U8(CString(type)));
    for (int occurrence : {0, 1}) {
      TestMachineFile f;
      Names types;
      EveryTypeMachine(f, types);
      int position = -1;
      for (int p = 0, seen = 0; p < static_cast<int>(types.size()); ++p)
        if (types[static_cast<size_t>(p)] == type && seen++ == occurrence) position = p;
      ASSERT_GE(position, 0);
      Spoil(Interface(f, position), MarkElement<R>());

      // Index 0 finds the first of the type; the position of the second finds the second.
      const int index = occurrence == 0 ? 0 : position;
      const bool rebuilt = occurrence == 0 || b.rebuildsAtAnyIndex;
      EXPECT_EQ(rebuilt, f.ModifyRecord(Marked<R>(902), true, index, {})) << U8(f.LastError());
      Names expected = types;
      if (rebuilt) {
        std::erase(expected, std::u16string(type));
        expected.push_back(type);
      }
      EXPECT_EQ(expected, Listing(f)) << occurrence;
      R read{};
      SetMark(read, -7);
      const int at = rebuilt ? static_cast<int>(expected.size()) - 1 : position;
      EXPECT_EQ(rebuilt, f.ExtractRecord(read, at, {})); // not rebuilt: the mark still unreadable
      EXPECT_EQ(rebuilt ? 902 : -7, Mark(read));
    }
  });
}

// Each interface read with its own record (the others with the generic one) and written again
// in a new document gives the same document.
TEST(ControlInterfaces, ARoundTripGivesTheSameChildrenInTheSameOrder) {
  TestMachineFile f;
  Names types;
  EveryTypeMachine(f, types);
  TestMachineFile g;
  NewMachineDocument(g);
  for (int k = 0; k < static_cast<int>(types.size()); ++k) {
    bool ours = false;
    ForEachInterface([&]<class R>(const char16_t *type, Behaviour) {
      if (types[static_cast<size_t>(k)] != type) return;
      ours = true;
      R r{};
      ASSERT_TRUE(f.ExtractRecord(r, k, {})) << U8(f.LastError());
      ASSERT_TRUE(g.CreateRecord(r, {})) << U8(g.LastError());
    });
    if (ours) continue;
    XMLControlInterface ci;
    ASSERT_TRUE(f.ExtractRecord(ci, k, {}));
    ASSERT_TRUE(g.CreateRecord(ci, {}));
  }
  EXPECT_EQ(f.WriteToStringUtf8(true).str(), g.WriteToStringUtf8(true).str());
}

// A seed of the machine document's fuzz target: the machine with every type.
TEST(ControlInterfaces, FuzzSeedIsWhatTheWritersMake) {
  TestMachineFile f;
  Names types;
  EveryTypeMachine(f, types);
  CheckFuzzSeed("machine_document", "control_interfaces.xml", f.WriteToStringUtf8(true).str());
}

TEST(ControlInterfaces, WirtgenTextsAreToldApart) {
  TestMachineFile f;
  NewMachineDocument(f);
  ASSERT_TRUE(f.CreateRecord(Marked<XMLWirtgenPLC>(0), {}));
  ASSERT_TRUE(f.CreateRecord(XMLControlInterface{u"Wirtgen"}, {}));
  ASSERT_TRUE(f.CreateRecord(Marked<XMLWirtgenSP>(2), {}));
  XMLWirtgenSP sp{};
  ASSERT_TRUE(f.ExtractRecord(sp, 0, {}));
  EXPECT_EQ(2, Mark(sp));
  XMLWirtgenPLC plc{};
  ASSERT_TRUE(f.ExtractRecord(plc, 0, {}));
  EXPECT_EQ(0, Mark(plc));
  EXPECT_FALSE(f.ExtractRecord(plc, 1, {})); // neither is the "Wirtgen" interface
  EXPECT_FALSE(f.RemoveRecord(XMLWirtgenPLC{}, 1, {}));
  EXPECT_TRUE(f.RemoveRecord(XMLWirtgenSP{}, 1, {}));
  EXPECT_EQ((Names{u"Wirtgen PLC", u"Wirtgen"}), Listing(f));
}

TEST(ControlInterfaces, NullReadsAsTheUnsetTimeOut) {
  TestMachineFile f;
  LoadMachine(f, u"<ControlInterface><Type>Power Paver</Type><NoplexoTimeout>NULL</NoplexoTimeout>"
                 u"<HalfTrackLength>1.5</HalfTrackLength><Multipliers><SteeringFront>1</SteeringFront>"
                 u"<SteeringRear>1</SteeringRear><CrossTrackFront>1</CrossTrackFront><CrossTrackRear>1</CrossTrackRear>"
                 u"<ElevationFront>1</ElevationFront><ElevationRear>1</ElevationRear></Multipliers>"
                 u"</ControlInterface>");
  XMLPowerPaver p{};
  ASSERT_TRUE(f.ExtractRecord(p, 0, {})) << U8(f.LastError());
  EXPECT_EQ(4294967295u, p.NoplexoTimeout);
  EXPECT_EQ(1.5, p.HalfTrackLength);
}

// ---- The texts ----

TEST(ControlInterfaces, TextsOfEveryOperation) {
  const struct {
    const char16_t *type, *name;
  } names[] = {{u"KB-x8 Engcon", u"TiltRotatorControl"}, {u"Gomaco G+", u"GomacoGPlus"}, {u"Roadtec", u"Roadtec"},
               {u"Trencor", u"Trencor"}, {u"Vermeer", u"Vermeer"}, {u"Tesmec", u"Tesmec"}, {u"Volvo", u"Volvo"},
               {u"Navitronic", u"Navitronic"}, {u"Wirtgen SP", u"WirtgenSP"}, {u"Wirtgen PLC", u"WirtgenPLC"},
               {u"Guntert and Zimmerman", u"GandZ"}, {u"Miller Formless", u"MillerFormless"},
               {u"Power Curber", u"PowerCurber"}, {u"Power Paver", u"PowerPaver"}, {u"ParkBully", u"ParkBully"}};
  int seen = 0;
  ForEachInterface([&]<class R>(const char16_t *type, Behaviour) {
    const auto *entry = std::find_if(std::begin(names), std::end(names),
                                     [&](const auto &n) { return std::u16string_view(n.type) == type; });
    ASSERT_NE(std::end(names), entry);
    ++seen;
    const CString name(entry->name);
    TestMachineFile closed;
    R r{};
    EXPECT_FALSE(closed.CreateRecord(r, {}));
    EXPECT_EQ(u"CreateRecord (" + name + u"): No DOM Document open", closed.LastError());
    EXPECT_FALSE(closed.ExtractRecord(r, 0, {}));
    EXPECT_EQ(name + u": No DOM Document open", closed.LastError());
    EXPECT_FALSE(closed.ModifyRecord(r, true, 0, {}));
    EXPECT_EQ(name + u": No DOM Document open", closed.LastError());
    EXPECT_FALSE(closed.RemoveRecord(r, 0, {}));
    EXPECT_EQ(u"Remove " + name + u" Record: No DOM Document open", closed.LastError());

    // The element's append names the record as create does, but for Tesmec: a parent that
    // takes no element (a text node) shows it.
    TestMachineFile f;
    NewMachineDocument(f);
    const IXMLDOMNodePtr text = f.CurrentMachine().ChildElement(u"Type").FirstChild();
    EXPECT_FALSE(f.CreateRecord(r, text));
    const CString append = std::u16string_view(type) == u"Tesmec" ? CString(u"CreateRecord (tesmec)")
                                                                   : u"CreateRecord (" + name + u")";
    EXPECT_EQ(0, f.LastError().Find(append + u": ")) << U8(f.LastError());
  });
  EXPECT_EQ(15, seen);
}

// ---- Read and modify policies, child by child ----

// The children an extract may lack (every other one makes it false).
std::set<std::u16string> OptionalWhenRead(std::u16string_view type) {
  if (type == u"Gomaco G+")
    return {u"WorkingWindow", u"HorizontalWorkingWindow", u"StopVelocity", u"SteeringMainX", u"SteeringMainY",
            u"SteeringSecondaryX", u"SteeringSecondaryY", u"WorkingWindowTimeout", u"HorizontalWorkingWindowTimeout",
            u"BridgeDeckX1", u"BridgeDeckY1", u"BridgeDeckX2", u"BridgeDeckY2", u"BridgeDeckX3", u"BridgeDeckY3",
            u"BridgeDeckX4", u"BridgeDeckY4", u"BridgeDeckX5", u"BridgeDeckY5", u"BridgeDeckX6", u"BridgeDeckY6",
            u"Use11bit"};
  if (type == u"Tesmec") return {u"BodySensorInUse"};
  // Navitronic: the slope offsets, and the link's values but its kind (a record whose
  // connection type names no link kind).
  if (type == u"Navitronic")
    return {u"LeftMainSlopeOffset", u"RightMainSlopeOffset", u"CrossSlopeOffset", u"ComPortNum", u"BaudRateIndex",
            u"DataBits", u"StopBits", u"Parity", u"DaisyPort", u"UseRTS", u"IPAddress", u"Port", u"Password",
            u"ListenIPAddress", u"ListenPort", u"DestinationIPAddress", u"DestinationPort",
            u"LRBluetoothMACAddress", u"LRBluetoothPIN"};
  return {};
}

// The children whose failed rewrite does not make modify false (appended or replaced anew).
std::set<std::u16string> RewrittenAnew(std::u16string_view type) {
  if (type == u"Gomaco G+")
    return {u"SteeringMainX", u"SteeringMainY", u"SteeringSecondaryX", u"SteeringSecondaryY", u"BridgeDeckX1",
            u"BridgeDeckY1",  u"BridgeDeckX2",  u"BridgeDeckY2",       u"BridgeDeckX3",       u"BridgeDeckY3",
            u"BridgeDeckX4",  u"BridgeDeckY4",  u"BridgeDeckX5",       u"BridgeDeckY5",       u"BridgeDeckX6",
            u"BridgeDeckY6"};
  if (type == u"Tesmec") return {u"BodySensorInUse"};
  if (type == u"Navitronic") return {u"LeftMainSlopeOffset", u"RightMainSlopeOffset", u"CrossSlopeOffset"};
  return {};
}

const std::set<std::u16string> kLinkValues = {
    u"ConnectionType", u"ComPortNum", u"BaudRateIndex", u"DataBits", u"StopBits", u"Parity", u"DaisyPort",
    u"UseRTS", u"BaudRate", u"IPAddress", u"Port", u"Password", u"ListenIPAddress", u"ListenPort",
    u"DestinationIPAddress", u"DestinationPort", u"LRBluetoothMACAddress", u"LRBluetoothPIN"};

TEST(ControlInterfaces, EachChildIsRequiredOrOptionalWhenRead) {
  ForEachInterface([&]<class R>(const char16_t *type, Behaviour) {
    TestMachineFile f;
    NewMachineDocument(f);
    ASSERT_TRUE(f.CreateRecord(Marked<R>(5), {}));
    const CString saved = CString::FromUtf8(f.WriteToStringUtf8(true).str());
    const std::set<std::u16string> optional = OptionalWhenRead(type);
    for (const std::u16string &child : ChildNames(Interface(f, 0))) {
      if (child == u"Type") continue;
      ASSERT_TRUE(f.ReadFromString(saved));
      XMLMachine header;
      ASSERT_TRUE(f.ExtractHeader(header, 0));
      while (f.RemoveElement(Interface(f, 0), CString(child), 0)) {
      }
      R read{};
      EXPECT_EQ(optional.contains(child), f.ExtractRecord(read, 0, {}))
          << U8(CString(type)) << " without " << U8(CString(child));
      if (child != MarkElement<R>()) {
        EXPECT_EQ(5, Mark(read)); // the others are still read
      }
    }
  });
}

TEST(ControlInterfaces, EachChildCountsOrIsRewrittenAnewWhenModified) {
  ForEachInterface([&]<class R>(const char16_t *type, Behaviour) {
    TestMachineFile f;
    NewMachineDocument(f);
    ASSERT_TRUE(f.CreateRecord(Marked<R>(5), {}));
    const CString saved = CString::FromUtf8(f.WriteToStringUtf8(true).str());
    const std::set<std::u16string> anew = RewrittenAnew(type);
    for (const std::u16string &child : ChildNames(Interface(f, 0))) {
      // The type is not rewritten; the nested records rewrite their own children.
      if (child == u"Type" || child == u"Multipliers" || kLinkValues.contains(child)) continue;
      ASSERT_TRUE(f.ReadFromString(saved));
      XMLMachine header;
      ASSERT_TRUE(f.ExtractHeader(header, 0));
      Spoil(Interface(f, 0), child);
      // Without the flag: no rebuild, the rewrite as it went.
      EXPECT_EQ(anew.contains(child), f.ModifyRecord(Marked<R>(6), false, 0, {}))
          << U8(CString(type)) << " with " << U8(CString(child)) << " spoilt";
      if (anew.contains(child)) { // a fresh element after the spoilt one, or in its place
        const Names names = ChildNames(Interface(f, 0));
        EXPECT_EQ(child, names.back());
      }
    }
  });
}

// A bare interface (its type alone) is completed in the order modify writes: what an older
// interface lacks is appended in that order.
TEST(ControlInterfaces, ModifyAppendsWhatIsMissingInItsOwnOrder) {
  const Names bridgeDeck = {u"BridgeDeckX1", u"BridgeDeckY1", u"BridgeDeckX2", u"BridgeDeckY2",
                            u"BridgeDeckX3", u"BridgeDeckY3", u"BridgeDeckX4", u"BridgeDeckY4",
                            u"BridgeDeckX5", u"BridgeDeckY5", u"BridgeDeckX6", u"BridgeDeckY6"};
  const Names valves = {u"LeftRaiseValveGain",   u"LeftLowerValveGain",   u"RightRaiseValveGain",
                        u"RightLowerValveGain",  u"LeftRaiseValveOffset", u"LeftLowerValveOffset",
                        u"RightRaiseValveOffset", u"RightLowerValveOffset"};
  auto join = [](std::initializer_list<Names> parts) {
    Names all{u"Type"};
    for (const Names &p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  };
  const Names three = join({{u"HalfTrackLength", u"NoplexoTimeout", u"Multipliers"}});
  const struct {
    const char16_t *type;
    Names order;
  } cases[] = {
      {u"KB-x8 Engcon",
       join({{u"HeadingMode", u"InvertTiltControl", u"InvertRotationControl", u"EnableElevation", u"NeutralControlPos",
              u"TiltDeadband", u"RotationDeadband", u"TiltGain", u"RotationGain", u"WorkingWindowElevation"}})},
      {u"Gomaco G+",
       join({{u"HalfTrackLength", u"NoplexoTimeout", u"LeftCrossSlopeOffset", u"RightCrossSlopeOffset",
              u"LeftMainSlopeOffset", u"RightMainSlopeOffset", u"AzimuthPositionOffsetAhead", u"Use125k", u"Use11bit",
              u"WorkingWindow", u"HorizontalWorkingWindow", u"StopVelocity", u"SteeringMainX", u"SteeringMainY",
              u"SteeringSecondaryX", u"SteeringSecondaryY"},
             bridgeDeck,
             {u"WorkingWindowTimeout", u"HorizontalWorkingWindowTimeout", u"Multipliers"}})},
      {u"Roadtec", join({{u"NoplexoTimeout"}, valves,
                         {u"SteeringGainFront", u"SteeringGainRear", u"CrossTrackGainFront", u"CrossTrackGainRear",
                          u"LeftDeadband", u"RightDeadband", u"ExternalSwitches"}})},
      {u"Trencor", join({{u"NoplexoTimeout", u"Multipliers", u"BodySensorInUse"}, valves,
                         {u"LeftDeadband", u"RightDeadband", u"ElevationWorkingWindow", u"SteeringWorkingWindow",
                          u"ExternalSwitches"}})},
      {u"Vermeer", join({{u"CanPort", u"ElevationRaiseValveGain", u"ElevationLowerValveGain", u"TiltRaiseValveGain",
                          u"TiltLowerValveGain", u"ElevationRaiseValveOffset", u"ElevationLowerValveOffset",
                          u"TiltRaiseValveOffset", u"TiltLowerValveOffset"}})},
      {u"Tesmec", join({{u"NoplexoTimeout", u"Multipliers", u"BodySensorInUse"}})},
      {u"Volvo", join({{u"HalfTrackLength", u"NoplexoTimeout", u"Multipliers", u"RadiusPositionOffsetAhead",
                        u"AzimuthPositionOffsetAhead", u"RearErrorToFront"}})},
      {u"Navitronic",
       join({{u"ConnectionType", u"ComPortNum", u"BaudRateIndex", u"DataBits", u"StopBits", u"Parity", u"DaisyPort",
              u"UseRTS", u"IPAddress", u"Port", u"Password", u"ListenIPAddress", u"ListenPort",
              u"DestinationIPAddress", u"DestinationPort", u"LRBluetoothMACAddress", u"LRBluetoothPIN",
              u"NoplexoTimeout", u"LeftMainSlopeOffset", u"RightMainSlopeOffset", u"CrossSlopeOffset"}})},
      {u"Wirtgen SP", join({{u"XOffsetChassisMold", u"NoplexoTimeout", u"HalfTrackLength", u"Multipliers"}})},
      {u"Wirtgen PLC", three},
      {u"Guntert and Zimmerman", three},
      {u"Miller Formless", three},
      {u"Power Curber", three},
      {u"Power Paver", three},
      {u"ParkBully", three},
  };
  ForEachInterface([&]<class R>(const char16_t *type, Behaviour) {
    const auto *c = std::find_if(std::begin(cases), std::end(cases),
                                 [&](const auto &e) { return std::u16string_view(e.type) == type; });
    ASSERT_NE(std::end(cases), c);
    TestMachineFile f;
    LoadMachine(f, u"<ControlInterface><Type>" + std::u16string(type) + u"</Type></ControlInterface>");
    EXPECT_TRUE(f.ModifyRecord(R{}, false, 0, {})) << U8(f.LastError());
    EXPECT_EQ(c->order, ChildNames(Interface(f, 0))) << U8(CString(type));
    R read{};
    EXPECT_TRUE(f.ExtractRecord(read, 0, {})) << U8(f.LastError());
  });
}

// ---- What the records do beyond their tables ----

TEST(ControlInterfaces, TypeTextsAreComparedExactly) {
  TestMachineFile f;
  LoadMachine(f, u"<ControlInterface><Type>KB-x8 engcon</Type></ControlInterface>"
                 u"<ControlInterface><Type>Gomaco G</Type></ControlInterface>"
                 u"<ControlInterface><Type>gomaco g+</Type></ControlInterface>"
                 u"<ControlInterface><Type>RoadTec</Type></ControlInterface>"
                 u"<ControlInterface><Type>TRENCOR</Type></ControlInterface>"
                 u"<ControlInterface><Type>vermeer</Type></ControlInterface>"
                 u"<ControlInterface><Type>TesMec</Type></ControlInterface>"
                 u"<ControlInterface><Type>VOLVO</Type></ControlInterface>"
                 u"<ControlInterface><Type>NaviTronic</Type></ControlInterface>"
                 u"<ControlInterface><Type>Volvo </Type></ControlInterface>"
                 u"<ControlInterface><Type>Wirtgen</Type></ControlInterface>"
                 u"<ControlInterface><Type>Wirtgen Plc</Type></ControlInterface>"
                 u"<ControlInterface><Type>Power paver</Type></ControlInterface>"
                 u"<ControlInterface><Other/></ControlInterface>");
  ForEachInterface([&]<class R>(const char16_t *type, Behaviour) {
    R r{};
    EXPECT_FALSE(f.ExtractRecord(r, 0, {})) << U8(CString(type));
    EXPECT_FALSE(f.RemoveRecord(r, 0, {})) << U8(CString(type));
  });
  EXPECT_EQ(14u, Listing(f).size());
}

TEST(ControlInterfaces, GomacoOfAnOlderDocument) {
  const std::u16string multipliers =
      u"<Multipliers><SteeringFront>1</SteeringFront><SteeringRear>1</SteeringRear><CrossTrackFront>1</CrossTrackFront>"
      u"<CrossTrackRear>1</CrossTrackRear><ElevationFront>1</ElevationFront><ElevationRear>1</ElevationRear>"
      u"</Multipliers>";
  const std::u16string eight =
      u"<Type>Gomaco G+</Type><NoplexoTimeout>9</NoplexoTimeout><HalfTrackLength>2</HalfTrackLength>"
      u"<LeftCrossSlopeOffset>0.1</LeftCrossSlopeOffset><RightCrossSlopeOffset>0.2</RightCrossSlopeOffset>"
      u"<LeftMainSlopeOffset>0.3</LeftMainSlopeOffset><RightMainSlopeOffset>0.4</RightMainSlopeOffset>"
      u"<AzimuthPositionOffsetAhead>0.5</AzimuthPositionOffsetAhead><Use125k>yes</Use125k>";
  TestMachineFile f;
  LoadMachine(f, u"<ControlInterface>" + eight + multipliers + u"</ControlInterface>");
  XMLGomacoGPlus g{};
  g.BridgeDeckY6 = 66.0; // kept: its element is missing
  ASSERT_TRUE(f.ExtractRecord(g, 0, {})) << U8(f.LastError());
  EXPECT_EQ(9u, g.NoplexoTimeout);
  EXPECT_TRUE(g.Use125k);
  EXPECT_EQ(66.0, g.BridgeDeckY6);

  // Modify adds what is missing after the multipliers.
  ASSERT_TRUE(f.ModifyRecord(g, false, 0, {})) << U8(f.LastError());
  const Names names = ChildNames(Interface(f, 0));
  ASSERT_EQ(32u, names.size());
  EXPECT_EQ(u"Multipliers", names[9]);
  EXPECT_EQ(u"Use11bit", names[10]);
  EXPECT_EQ(u"HorizontalWorkingWindowTimeout", names.back());

  // Without the multipliers: false on reading; modify writes them inside the interface.
  LoadMachine(f, u"<ControlInterface>" + eight + u"</ControlInterface>");
  EXPECT_FALSE(f.ExtractRecord(g, 0, {}));
  ASSERT_TRUE(f.ModifyRecord(g, false, 0, {})) << U8(f.LastError());
  EXPECT_TRUE(Interface(f, 0).ChildElement(u"Multipliers"));

  // A point that cannot be rewritten is appended anew after it; the old one stays and reads
  // first.
  LoadMachine(f, u"<ControlInterface>" + eight + u"<SteeringMainX><x/></SteeringMainX>" + multipliers +
                     u"</ControlInterface>");
  g.SteeringMainX = 4.5;
  ASSERT_TRUE(f.ModifyRecord(g, false, 0, {})) << U8(f.LastError());
  const Names after = ChildNames(Interface(f, 0));
  EXPECT_EQ(2, std::count(after.begin(), after.end(), u"SteeringMainX"));
  EXPECT_EQ(u"SteeringMainX", after[9]);
  EXPECT_EQ(u"Multipliers", after[10]);
  XMLGomacoGPlus back{};
  EXPECT_TRUE(f.ExtractRecord(back, 0, {}));
  EXPECT_EQ(0.0, back.SteeringMainX); // the first, holding no number
}

TEST(ControlInterfaces, RoadtecWithoutItsLastValue) {
  TestMachineFile f;
  NewMachineDocument(f);
  XMLRoadtec r{7, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, true};
  ASSERT_TRUE(f.CreateRecord(r, {}));
  ASSERT_TRUE(f.RemoveElement(Interface(f, 0), u"ExternalSwitches", 0));
  XMLRoadtec read{};
  EXPECT_FALSE(f.ExtractRecord(read, 0, {}));
  r.ExternalSwitches = false;
  EXPECT_TRUE(read == r); // the fifteen others read
}

TEST(ControlInterfaces, TesmecBodySensorSwitch) {
  const std::u16string multipliers =
      u"<Multipliers><SteeringFront>1</SteeringFront><SteeringRear>1</SteeringRear><CrossTrackFront>1</CrossTrackFront>"
      u"<CrossTrackRear>1</CrossTrackRear><ElevationFront>1</ElevationFront><ElevationRear>1</ElevationRear>"
      u"</Multipliers>";
  TestMachineFile f;
  // Two switches: the first rewritten, both kept.
  LoadMachine(f, u"<ControlInterface><Type>Tesmec</Type><NoplexoTimeout>1</NoplexoTimeout>"
                 u"<BodySensorInUse>no</BodySensorInUse><BodySensorInUse>no</BodySensorInUse>" +
                     multipliers + u"</ControlInterface>");
  XMLTesmec t{1, true, {1, 1, 1, 1, 1, 1}};
  ASSERT_TRUE(f.ModifyRecord(t, false, 0, {}));
  EXPECT_EQ((Names{u"Type", u"NoplexoTimeout", u"BodySensorInUse", u"BodySensorInUse", u"Multipliers"}),
            ChildNames(Interface(f, 0)));
  XMLTesmec read{};
  ASSERT_TRUE(f.ExtractRecord(read, 0, {}));
  EXPECT_TRUE(read.BodySensorInUse);

  // A first switch that cannot be rewritten: every one goes, one is appended at the end.
  LoadMachine(f, u"<ControlInterface><Type>Tesmec</Type><NoplexoTimeout>1</NoplexoTimeout>"
                 u"<BodySensorInUse><x/></BodySensorInUse><BodySensorInUse>no</BodySensorInUse>" +
                     multipliers + u"</ControlInterface>");
  ASSERT_TRUE(f.ModifyRecord(t, false, 0, {}));
  EXPECT_EQ((Names{u"Type", u"NoplexoTimeout", u"Multipliers", u"BodySensorInUse"}), ChildNames(Interface(f, 0)));

  // Without the switch: read with true; without the multipliers: false, and modify writes them.
  LoadMachine(f, u"<ControlInterface><Type>Tesmec</Type><NoplexoTimeout>1</NoplexoTimeout>" + multipliers +
                     u"</ControlInterface>");
  read.BodySensorInUse = true;
  EXPECT_TRUE(f.ExtractRecord(read, 0, {}));
  EXPECT_TRUE(read.BodySensorInUse);
  LoadMachine(f, u"<ControlInterface><Type>Tesmec</Type><NoplexoTimeout>1</NoplexoTimeout>"
                 u"<BodySensorInUse>yes</BodySensorInUse></ControlInterface>");
  EXPECT_FALSE(f.ExtractRecord(read, 0, {}));
  ASSERT_TRUE(f.ModifyRecord(t, false, 0, {}));
  EXPECT_EQ((Names{u"Type", u"NoplexoTimeout", u"BodySensorInUse", u"Multipliers"}), ChildNames(Interface(f, 0)));
}

// Trencor and Tesmec with the same first members write the same first children; Trencor its
// multipliers last, Tesmec at once.
TEST(ControlInterfaces, TrencorAndTesmecShareTheirFirstChildren) {
  TestMachineFile f;
  NewMachineDocument(f);
  ASSERT_TRUE(f.CreateRecord(XMLTrencor{4, true, kMultipliers}, {}));
  ASSERT_TRUE(f.CreateRecord(XMLTesmec{4, true, kMultipliers}, {}));
  const Names trencor = ChildNames(Interface(f, 0));
  const Names tesmec = ChildNames(Interface(f, 1));
  EXPECT_EQ((Names{u"Type", u"NoplexoTimeout", u"BodySensorInUse", u"Multipliers"}), tesmec);
  EXPECT_EQ((Names{u"Type", u"NoplexoTimeout", u"BodySensorInUse", u"LeftRaiseValveGain"}),
            Names(trencor.begin(), trencor.begin() + 4));
  EXPECT_EQ(u"Multipliers", trencor.back());
}

TEST(ControlInterfaces, NavitronicLinkAndSlopeOffsets) {
  TestMachineFile f;
  NewMachineDocument(f);
  XMLNavitronic n{};
  n.Comms.ConnectionType = u"TCP";
  n.Comms.IPAddress = 0x0100A8C0; // 192.168.0.1 in network byte order
  n.Comms.Port = 5017;
  n.NoplexoTimeout = 40;
  n.LeftMainSlopeOffset = 0.5;
  ASSERT_TRUE(f.CreateRecord(n, {}));
  const IXMLDOMNodePtr e = Interface(f, 0);
  EXPECT_EQ(u"ConnectionType", ChildNames(e)[1]); // the link's values inline, after the type
  EXPECT_EQ(u"192.168.0.1", e.ChildElement(u"IPAddress").Text());

  // Without the slope offsets: true; modify appends them at the end.
  for (const char16_t *name : {u"LeftMainSlopeOffset", u"RightMainSlopeOffset", u"CrossSlopeOffset"})
    ASSERT_TRUE(f.RemoveElement(e, name, 0));
  XMLNavitronic read{};
  read.LeftMainSlopeOffset = 9.0;
  ASSERT_TRUE(f.ExtractRecord(read, 0, {})) << U8(f.LastError());
  EXPECT_EQ(9.0, read.LeftMainSlopeOffset);
  EXPECT_EQ(0x0100A8C0u, read.Comms.IPAddress);
  EXPECT_EQ(5017, read.Comms.Port);
  ASSERT_TRUE(f.ModifyRecord(n, false, 0, {}));
  const Names names = ChildNames(e);
  EXPECT_EQ((Names{u"NoplexoTimeout", u"LeftMainSlopeOffset", u"RightMainSlopeOffset", u"CrossSlopeOffset"}),
            Names(names.end() - 4, names.end()));

  // A TCP link without its port reads false; the time-out is required.
  ASSERT_TRUE(f.RemoveElement(e, u"Port", 0));
  EXPECT_FALSE(f.ExtractRecord(read, 0, {}));
}

TEST(ControlInterfaces, PaverInterfaceWithoutMultipliers) {
  TestMachineFile f;
  LoadMachine(f, u"<ControlInterface><Type>Miller Formless</Type><NoplexoTimeout>12</NoplexoTimeout>"
                 u"<HalfTrackLength>1.25</HalfTrackLength></ControlInterface>");
  XMLMillerFormless m{};
  EXPECT_FALSE(f.ExtractRecord(m, 0, {}));
  EXPECT_EQ(12u, m.NoplexoTimeout);
  EXPECT_EQ(1.25, m.HalfTrackLength);
  m.Multipliers = kMultipliers;
  ASSERT_TRUE(f.ModifyRecord(m, true, 0, {}));
  EXPECT_EQ((Names{u"Type", u"NoplexoTimeout", u"HalfTrackLength", u"Multipliers"}), ChildNames(Interface(f, 0)));
  XMLMillerFormless back{};
  ASSERT_TRUE(f.ExtractRecord(back, 0, {}));
  EXPECT_TRUE(back == m);
}

} // namespace
