// The record engine: every rule of the pattern and every row form, on probe records described
// here the way the record files describe theirs.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "MachineTestSupport.h"
#include "foundation/GeoConstants.h"
#include "machinexml/records/XMLControlInterface.h"
#include "machinexml/records/XMLOffsetRecords.h"

// Every row form, a nested record, a list kept in place, a keyed set and a group.
struct XMLProbe {
  CString Name{};
  int32_t Count = 0;
  DWORD Flags = 0;
  double Length = 0.0;
  bool Enabled = false;
  uint8_t Port = 0;
  uint16_t Gain = 0;
  int16_t Trim = 0;
  float Ratio = 0.0f;
  int32_t Mounted = 0;
  MachineHeadingOverride Heading = HeadingOverrideNone;
  DWORD Address = 0;
  CString Later{};
  XMLOffset2D Offset{};
  std::vector<XMLOffset3D> Points{};
  std::map<CString, XMLTiltOffset> Tilts{};
  std::vector<XMLOffset3D> Extra{};
  friend bool operator==(const XMLProbe &, const XMLProbe &) = default;
};
MC_MACHINE_RECORD(XMLProbe, WithCreateFlag)

// A typed control interface whose modify replaces every one of its type.
struct XMLVolvoProbe {
  double Gain = 0.0;
};
MC_MACHINE_RECORD(XMLVolvoProbe, WithCreateFlag)

// Found by position; a modify that finds none replaces every one, whatever the flag.
struct XMLAlwaysProbe {
  double Gain = 0.0;
};
MC_MACHINE_RECORD(XMLAlwaysProbe, WithCreateFlag)

// Found by two key children; keeps a list of offsets beside its element.
struct XMLSensorProbe {
  CString Name{};
  CString Type{};
  std::vector<XMLOffset2D> Beside{};
};
MC_MACHINE_RECORD(XMLSensorProbe, WithoutCreateFlag)

namespace {

using namespace machinexml::rows;
using xmldoc::FieldDef;
using xmldoc::RecordLookup;

constexpr xmldoc::EnumText kMountedTexts[] = {{0, u"Left"}, {1, u"Mid"}, {2, u"Right"}};
const xmldoc::EnumTable kMounted{kMountedTexts};
constexpr WCHAR kAdditional[] = u"Additional";

const FieldDef<XMLProbe> kProbe[] = {
    {u"Name", &XMLProbe::Name},
    {u"Type", Constant(u"Probe")},
    {u"Count", &XMLProbe::Count},
    {u"Flags", &XMLProbe::Flags, Optional, AppendOnFailure},
    {u"Length", &XMLProbe::Length, Required, ReplaceOnFailure},
    {u"Enabled", &XMLProbe::Enabled, Optional, ReplaceAllOnFailureCounted},
    {u"Port", &XMLProbe::Port},
    {u"Gain", &XMLProbe::Gain},
    {u"Trim", &XMLProbe::Trim},
    {u"Ratio", &XMLProbe::Ratio},
    {u"Mounted", Text(&XMLProbe::Mounted, kMounted), Optional},
    {u"Heading", Text<&XMLProbe::Heading>(machinexml::kHeadingOverrideTexts), Optional},
    {u"Address", IPv4(&XMLProbe::Address), Optional},
    {u"Later", &XMLProbe::Later, Optional, WriteOptional, u"Former"},
    {u"Offset2D", machinexml::Nested<&XMLProbe::Offset>()},
    {u"PointOfInterest", machinexml::ListInPlaceOf<&XMLProbe::Points>(), Optional},
    {u"TiltOffset", machinexml::MapOf<&XMLProbe::Tilts, &XMLTiltOffset::Name>(), Optional},
    {u"Additional", machinexml::GroupOf<&XMLProbe::Extra, kAdditional>(), Optional},
};

const FieldDef<XMLVolvoProbe> kVolvoProbe[] = {
    {u"Type", Constant(u"Volvo")},
    {u"Gain", &XMLVolvoProbe::Gain},
};

const FieldDef<XMLAlwaysProbe> kAlwaysProbe[] = {
    {u"Gain", &XMLAlwaysProbe::Gain},
};

const FieldDef<XMLSensorProbe> kSensorProbe[] = {
    {u"Name", &XMLSensorProbe::Name},
    {u"Type", &XMLSensorProbe::Type},
};

} // namespace

MC_MACHINE_RECORD_TYPE(XMLProbe) {
  static const machinexml::RecordType<XMLProbe> type{
      .kind = xmldoc::RecordKind::Standard(u"Probe"),
      .fields = kProbe,
      .lookup = machinexml::NameKeyAtIndexZero<XMLProbe>,
  };
  return type;
}

MC_MACHINE_RECORD_TYPE(XMLVolvoProbe) {
  static const machinexml::RecordType<XMLVolvoProbe> type{
      .kind = machinexml::ControlInterfaceKind(u"VolvoProbe"),
      .fields = kVolvoProbe,
      .lookup = [](const XMLVolvoProbe &, machinexml::Operation, int index) { return machinexml::TypeKey({u"Volvo"}, index); },
      .whenMissing = machinexml::WhenMissing::ReplaceIfFlag,
      .rebuild = machinexml::Rebuild::AtAnyIndex,
  };
  return type;
}

MC_MACHINE_RECORD_TYPE(XMLAlwaysProbe) {
  static const machinexml::RecordType<XMLAlwaysProbe> type{
      .kind = xmldoc::RecordKind::Standard(u"AlwaysProbe"),
      .fields = kAlwaysProbe,
      .whenMissing = machinexml::WhenMissing::ReplaceAlways,
  };
  return type;
}

MC_MACHINE_RECORD_TYPE(XMLSensorProbe) {
  static const machinexml::RecordType<XMLSensorProbe> type{
      .kind = xmldoc::RecordKind::Standard(u"SensorProbe"),
      .fields = kSensorProbe,
      // Remove by name and type; the others by position.
      .lookup = [](const XMLSensorProbe &r, machinexml::Operation op, int index) {
        if (op != machinexml::Operation::Remove || index != 0) return RecordLookup::ByIndex();
        return RecordLookup::Walk(0, {{u"Name", {r.Name}}, {u"Type", {r.Type}}});
      },
      .createBeside = machinexml::BesideList<&XMLSensorProbe::Beside>::Create,
      .extractBeside = machinexml::BesideList<&XMLSensorProbe::Beside>::Extract,
      .modifyBeside = machinexml::BesideList<&XMLSensorProbe::Beside>::Modify,
  };
  return type;
}

namespace {

XMLProbe FullProbe() {
  XMLProbe p;
  p.Name = u"P";
  p.Count = -4;
  p.Flags = 0xFFFFFFFF;
  p.Length = geo_null;
  p.Enabled = true;
  p.Port = 200;
  p.Gain = 65535;
  p.Trim = -2;
  p.Ratio = 0.5f;
  p.Mounted = 1;
  p.Heading = HeadingOverrideFixedAzimuth;
  p.Address = 0x0100A8C0; // 192.168.0.1, first part in the lowest byte
  p.Later = u"later";
  p.Offset = {u"Sonic", 1.0, 2.0};
  p.Points = {{u"A", 1, 1, 1, 1}, {u"B", 2, 2, 2, 2}};
  p.Tilts = {{u"b", {u"b", 1, 1}}, {u"B", {u"B", 2, 2}}, {u"a", {u"a", 3, 3}}};
  p.Extra = {{u"X", 3, 3, 3, 3}};
  return p;
}

// The text of the first child `name` of the first probe.
std::u16string ProbeText(const TestMachineFile &f, const char16_t *name) {
  return f.CurrentMachine().ChildElement(u"Probe").ChildElement(name).Text();
}

TEST(MachineRecordEngine, EveryRowFormWrittenAndReadBack) {
  TestMachineFile f;
  NewMachineDocument(f);
  const XMLProbe p = FullProbe();
  ASSERT_TRUE(f.CreateRecord(p, {})) << U8(f.LastError());
  const struct {
    const char16_t *element, *text;
  } texts[] = {{u"Type", u"Probe"}, {u"Count", u"-4"},       {u"Flags", u"NULL"},       {u"Length", u"NULL"},
               {u"Port", u"200"},   {u"Gain", u"65535"},     {u"Trim", u"-2"},          {u"Ratio", u"0.500000"},
               {u"Mounted", u"Mid"}, {u"Heading", u"FixedAzimuth"}, {u"Address", u"192.168.0.1"}};
  for (const auto &t : texts) EXPECT_EQ(std::u16string(t.text), ProbeText(f, t.element)) << U8(CString(t.element));
  EXPECT_EQ((std::vector<std::u16string>{u"Name", u"Type", u"Count", u"Flags", u"Length", u"Enabled", u"Port", u"Gain",
                                         u"Trim", u"Ratio", u"Mounted", u"Heading", u"Address", u"Later", u"Offset2D",
                                         u"PointOfInterest", u"PointOfInterest", u"TiltOffset", u"TiltOffset",
                                         u"TiltOffset", u"Additional"}),
            ChildNames(f.CurrentMachine().ChildElement(u"Probe")));
  // The keyed set in the order of UTF-16 code units.
  std::vector<std::u16string> tilts;
  for (IXMLDOMNodePtr c = f.CurrentMachine().ChildElement(u"Probe").FirstChild(); c; c = c.NextSibling())
    if (c.Name() == u"TiltOffset") tilts.push_back(c.ChildElement(u"Name").Text());
  EXPECT_EQ((std::vector<std::u16string>{u"B", u"a", u"b"}), tilts);

  TestMachineFile r;
  ASSERT_TRUE(r.ReadFromString(f.WriteToStringW(true)));
  XMLMachine header;
  ASSERT_TRUE(r.ExtractHeader(header, 0));
  XMLProbe read{u"P"};
  read.Offset.Name = u"Sonic";
  ASSERT_TRUE(r.ExtractRecord(read, 0, {})) << U8(r.LastError());
  EXPECT_TRUE(read == p);
}

TEST(MachineRecordEngine, NarrowIntegersEnumerationsAndAddresses) {
  struct Case {
    const char16_t *element, *text;
    bool read;                            // the row reads
    std::function<bool(const XMLProbe &)> check;
  };
  const Case cases[] = {
      {u"Gain", u"65535", true, [](const XMLProbe &p) { return p.Gain == 65535; }},
      {u"Gain", u"65536", true, [](const XMLProbe &p) { return p.Gain == 0; }},
      {u"Gain", u"-1", true, [](const XMLProbe &p) { return p.Gain == 65535; }},
      {u"Gain", u"NULL", true, [](const XMLProbe &p) { return p.Gain == 65535; }},
      {u"Gain", u"x", false, [](const XMLProbe &p) { return p.Gain == 7; }},
      {u"Port", u"256", true, [](const XMLProbe &p) { return p.Port == 0; }},
      {u"Trim", u"40000", true, [](const XMLProbe &p) { return p.Trim == -25536; }},
      {u"Ratio", u"0.25", true, [](const XMLProbe &p) { return p.Ratio == 0.25f; }},
      {u"Mounted", u"Right", true, [](const XMLProbe &p) { return p.Mounted == 2; }},
      {u"Mounted", u"mid", true, [](const XMLProbe &p) { return p.Mounted == 0; }},
      {u"Heading", u"UpStationing", true, [](const XMLProbe &p) { return p.Heading == HeadingOverrideUpStationing; }},
      {u"Heading", u"Up", true, [](const XMLProbe &p) { return p.Heading == HeadingOverrideNone; }},
      {u"Address", u"10.0.0.255", true, [](const XMLProbe &p) { return p.Address == 0xFF00000A; }},
      {u"Address", u"255.255.255.255", true, [](const XMLProbe &p) { return p.Address == 0xFFFFFFFF; }},
      {u"Address", u"1.2", true, [](const XMLProbe &p) { return p.Address == 0x02000001; }},
      {u"Address", u"256.1.1.1", false, [](const XMLProbe &p) { return p.Address == 7; }},
      {u"Address", u"", false, [](const XMLProbe &p) { return p.Address == 7; }},
  };
  for (const Case &c : cases) {
    TestMachineFile f;
    const std::u16string element(c.element);
    LoadMachine(f, u"<Probe><Name>P</Name><" + element + u">" + c.text + u"</" + element + u"></Probe>");
    XMLProbe p;
    p.Gain = p.Port = 7;
    p.Address = 7;
    p.Mounted = 1;
    p.Heading = HeadingOverrideDownStationing;
    EXPECT_FALSE(f.ExtractRecord(p, 0, {})); // the other required rows are missing
    EXPECT_TRUE(c.check(p)) << U8(CString(c.element)) << " " << U8(CString(c.text));
    // A missing enumeration: "Mounted" reads its default, "Heading" keeps the member.
    if (element != u"Mounted") {
      EXPECT_EQ(0, p.Mounted);
    }
    if (element != u"Heading") {
      EXPECT_EQ(HeadingOverrideDownStationing, p.Heading);
    }
  }
  // A value outside the table: the first text, or the empty text for the guidance texts.
  TestMachineFile f;
  NewMachineDocument(f);
  XMLProbe p{u"P"};
  p.Mounted = 7;
  p.Heading = MachineHeadingOverride(9);
  ASSERT_TRUE(f.CreateRecord(p, {}));
  EXPECT_EQ(u"Left", ProbeText(f, u"Mounted"));
  EXPECT_EQ(u"", ProbeText(f, u"Heading"));
}

TEST(MachineRecordEngine, ExtractReadsEveryRowItCan) {
  TestMachineFile f;
  NewMachineDocument(f);
  ASSERT_TRUE(f.CreateRecord(FullProbe(), {}));
  IXMLDOMNodePtr probe = f.CurrentMachine().ChildElement(u"Probe");
  // An optional row missing: still true; a required one: false, the rest read all the same.
  probe.RemoveChild(probe.ChildElement(u"Flags"));
  XMLProbe p{u"P"};
  p.Flags = 5;
  EXPECT_TRUE(f.ExtractRecord(p, 0, {}));
  EXPECT_EQ(5u, p.Flags);
  probe.RemoveChild(probe.ChildElement(u"Count"));
  XMLProbe q{u"P"};
  q.Count = 9;
  EXPECT_FALSE(f.ExtractRecord(q, 0, {}));
  EXPECT_EQ(9, q.Count);
  EXPECT_EQ(200, q.Port);
  EXPECT_EQ(2u, q.Points.size());
  // The older element is read first, the newer one wins.
  probe.RemoveChild(probe.ChildElement(u"Later"));
  IXMLDOMNodePtr former = probe.CreateElement(u"Former");
  former.AppendChild(probe.CreateTextNode(u"old"));
  probe.AppendChild(former);
  EXPECT_FALSE(f.ExtractRecord(q, 0, {}));
  EXPECT_EQ(CString(u"old"), q.Later);
  // Not found: false, the record unchanged, the text names the position.
  XMLProbe r;
  r.Count = 3;
  EXPECT_FALSE(f.ExtractRecord(r, 1, {}));
  EXPECT_EQ(CString(u"Extract Record: Could not find DOM Node <Probe> offset 1"), f.LastError());
  EXPECT_EQ(3, r.Count);
  r.Name = u"Q";
  EXPECT_FALSE(f.ExtractRecord(r, 0, {}));
  EXPECT_EQ(CString(u"Extract Record: Could not find DOM Node <Probe> offset 1"), f.LastError());
}

TEST(MachineRecordEngine, ModifyFallbacks) {
  TestMachineFile f;
  NewMachineDocument(f);
  const XMLProbe p = FullProbe();
  ASSERT_TRUE(f.CreateRecord(p, {}));
  // Elements holding an element where a value belongs cannot be rewritten in place.
  IXMLDOMNodePtr probe = f.CurrentMachine().ChildElement(u"Probe");
  for (const char16_t *name : {u"Flags", u"Length", u"Enabled"}) {
    IXMLDOMNodePtr e = probe.ChildElement(name);
    e.RemoveChild(e.FirstChild());
    e.AppendChild(probe.CreateElement(u"x"));
  }
  IXMLDOMNodePtr second = probe.CreateElement(u"Enabled");
  second.AppendChild(probe.CreateTextNode(u"no"));
  probe.AppendChild(second);
  ASSERT_TRUE(f.ModifyRecord(p, false, 0, {})) << U8(f.LastError());
  probe = f.CurrentMachine().ChildElement(u"Probe");
  const std::vector<std::u16string> names = ChildNames(probe);
  // Append: the stored element stays, the value follows it; replace: the first element goes
  // and the value is appended; replace all: every element of the name goes.
  EXPECT_EQ(2, std::count(names.begin(), names.end(), u"Flags"));
  EXPECT_EQ(u"x", probe.ChildElement(u"Flags").FirstChild().Name());
  EXPECT_EQ(1, std::count(names.begin(), names.end(), u"Length"));
  EXPECT_EQ(1, std::count(names.begin(), names.end(), u"Enabled"));
  const auto at = [&](const char16_t *name) { return std::find(names.begin(), names.end(), name) - names.begin(); };
  EXPECT_GT(at(u"Length"), at(u"Address"));
  EXPECT_GT(at(u"Enabled"), at(u"Length"));
  EXPECT_EQ(u"yes", probe.ChildElement(u"Enabled").Text());
}

// The rebuild: a modify whose required rows did not all succeed, with the create flag and
// index 0, replaces every record its key finds by one new record at the end of the parent.
TEST(MachineRecordEngine, RebuildPlacement) {
  struct Case {
    bool create;
    int index;
    bool result;
    std::vector<std::u16string> order; // the names of the machine's probes afterwards
  };
  const Case cases[] = {
      {true, 0, true, {u"Q", u"P"}},       // rebuilt: both P gone, one new P last
      {true, 1, false, {u"P", u"Q", u"P"}}, // index 1: no rebuild, the other rows of Q written
      {false, 0, false, {u"P", u"Q", u"P"}},
  };
  for (const Case &c : cases) {
    TestMachineFile f;
    NewMachineDocument(f);
    XMLProbe p = FullProbe();
    ASSERT_TRUE(f.CreateRecord(p, {}));
    XMLProbe q = p;
    q.Name = u"Q";
    ASSERT_TRUE(f.CreateRecord(q, {}));
    ASSERT_TRUE(f.CreateRecord(p, {}));
    // The first P's and Q's Count hold an element: their modify fails.
    for (int k : {0, 1}) {
      IXMLDOMNodePtr count = f.CurrentMachine().ChildElement(u"Probe", k).ChildElement(u"Count");
      count.RemoveChild(count.FirstChild());
      count.AppendChild(count.CreateElement(u"x"));
    }
    const XMLProbe target = c.index == 0 ? p : q;
    XMLProbe changed = target;
    changed.Port = 9;
    EXPECT_EQ(c.result, f.ModifyRecord(changed, c.create, c.index, {})) << c.create << c.index;
    std::vector<std::u16string> order;
    for (IXMLDOMNodePtr e = f.CurrentMachine().ChildElement(u"Probe"); e; e = e.NextSibling())
      order.push_back(e.ChildElement(u"Name").Text());
    EXPECT_EQ(c.order, order) << c.create << c.index;
    if (c.create && c.index == 0) {
      EXPECT_EQ(u"9", f.CurrentMachine().LastChild().ChildElement(u"Port").Text());
    }
    if (c.index == 1) {
      EXPECT_EQ(u"9", f.CurrentMachine().ChildElement(u"Probe", 1).ChildElement(u"Port").Text());
    }
  }
}

TEST(MachineRecordEngine, RebuildOfARecordWithoutItsKeyReplacesOnlyTheElementFound) {
  TestMachineFile f;
  NewMachineDocument(f);
  XMLProbe p = FullProbe();
  p.Name = u"";
  ASSERT_TRUE(f.CreateRecord(p, {}));
  ASSERT_TRUE(f.CreateRecord(p, {}));
  IXMLDOMNodePtr count = f.CurrentMachine().ChildElement(u"Probe").ChildElement(u"Count");
  count.RemoveChild(count.FirstChild());
  count.AppendChild(count.CreateElement(u"x"));
  p.Count = 11;
  ASSERT_TRUE(f.ModifyRecord(p, true, 0, {}));
  ASSERT_TRUE(f.CurrentMachine().ChildElement(u"Probe", 1));
  EXPECT_FALSE(f.CurrentMachine().ChildElement(u"Probe", 2));
  EXPECT_EQ(u"-4", f.CurrentMachine().ChildElement(u"Probe").ChildElement(u"Count").Text());
  EXPECT_EQ(u"11", f.CurrentMachine().LastChild().ChildElement(u"Count").Text());
}

TEST(MachineRecordEngine, MissingRecordsAndTheParent) {
  TestMachineFile f;
  ASSERT_TRUE(f.NewDocument());
  // No Machine current: the root is the parent.
  XMLProbe p = FullProbe();
  ASSERT_TRUE(f.CreateRecord(p, {}));
  EXPECT_TRUE(f.Root().ChildElement(u"Probe"));
  XMLProbe read{u"P"};
  ASSERT_TRUE(f.ExtractRecord(read, 0, {}));
  NewMachineDocument(f);
  const CStringA empty = f.WriteToStringUtf8(false);
  EXPECT_FALSE(f.ModifyRecord(p, false, 0, {}));
  EXPECT_EQ(CString(u"Modify Record: Could not find DOM Node <Probe> offset 0").Left(40), f.LastError().Left(40));
  EXPECT_EQ(empty.str(), f.WriteToStringUtf8(false).str());
  ASSERT_TRUE(f.ModifyRecord(p, true, 0, {}));
  EXPECT_EQ(u"Probe", f.CurrentMachine().LastChild().Name());
  // Another parent: the records of the Machine are not touched.
  IXMLDOMNodePtr holder = f.CurrentMachine().CreateElement(u"Holder");
  f.CurrentMachine().AppendChild(holder);
  ASSERT_TRUE(f.ModifyRecord(p, true, 0, holder));
  EXPECT_TRUE(holder.ChildElement(u"Probe"));
  ASSERT_TRUE(f.RemoveRecord(p, 0, holder));
  EXPECT_FALSE(f.RemoveRecord(p, 0, holder));
  EXPECT_TRUE(f.CurrentMachine().ChildElement(u"Probe"));
}

// Find, for an operation of a record's own: the open test with the operation's text, the
// resolved parent, and the element by the record's key with the operation's lookup context.
TEST(MachineRecordEngine, FindGivesTheParentAndTheElement) {
  using Engine = machinexml::RecordEngine<XMLProbe>;
  TestMachineFile f;
  IXMLDOMNodePtr parent, element;
  EXPECT_FALSE(Engine::Find(f, XMLProbe{}, machinexml::Operation::Modify, 0, parent, element));
  EXPECT_EQ(u"Probe: No DOM Document open", f.LastError());
  EXPECT_FALSE(Engine::Find(f, XMLProbe{}, machinexml::Operation::Remove, 0, parent, element));
  EXPECT_EQ(u"Remove Probe Record: No DOM Document open", f.LastError());

  NewMachineDocument(f);
  XMLProbe a = FullProbe(), b = FullProbe();
  b.Name = u"Q";
  ASSERT_TRUE(f.CreateRecord(a, {}));
  ASSERT_TRUE(f.CreateRecord(b, {}));
  ASSERT_TRUE(Engine::Find(f, XMLProbe{u"Q"}, machinexml::Operation::Extract, 0, parent, element));
  EXPECT_EQ(f.CurrentMachine(), parent);
  EXPECT_EQ(f.CurrentMachine().ChildElement(u"Probe", 1), element);
  parent = {};
  EXPECT_FALSE(Engine::Find(f, XMLProbe{}, machinexml::Operation::Modify, 2, parent, element));
  EXPECT_EQ(u"Modify Record: Could not find DOM Node <Probe> offset 2", f.LastError());
  EXPECT_EQ(f.CurrentMachine(), parent);
}

// A modified record keeps its element, so that one held as the parent of nested records stays
// in the document.
TEST(MachineRecordEngine, AModifiedRecordKeepsItsElement) {
  TestMachineFile f;
  NewMachineDocument(f);
  XMLProbe p = FullProbe();
  ASSERT_TRUE(f.CreateRecord(p, {}));
  const IXMLDOMNodePtr held = f.CurrentMachine().ChildElement(u"Probe");
  p.Count = 12;
  ASSERT_TRUE(f.ModifyRecord(p, false, 0, {}));
  ASSERT_TRUE(f.CreateRecord(XMLTiltOffset{u"Held", 1, 2}, held));
  XMLProbe read{u"P"};
  ASSERT_TRUE(f.ExtractRecord(read, 0, {}));
  EXPECT_EQ(12, read.Count);
  EXPECT_EQ(4u, read.Tilts.size());
}

TEST(MachineRecordEngine, AFailedCreateChangesNothing) {
  TestMachineFile f;
  NewMachineDocument(f);
  f.ClearModified();
  const CStringA before = f.WriteToStringUtf8(false);
  XMLProbe bad = FullProbe();
  bad.Points[1].Name = u"\u0001"; // no XML text: the third nested write fails
  EXPECT_FALSE(f.CreateRecord(bad, {}));
  EXPECT_EQ(CString(u"Name: Could not create element"), f.LastError());
  EXPECT_EQ(before.str(), f.WriteToStringUtf8(false).str());
  EXPECT_FALSE(f.Changed());
  // A rebuild that cannot write the new record leaves the stored one.
  ASSERT_TRUE(f.CreateRecord(FullProbe(), {}));
  const CStringA one = f.WriteToStringUtf8(false);
  IXMLDOMNodePtr count = f.CurrentMachine().ChildElement(u"Probe").ChildElement(u"Count");
  count.RemoveChild(count.FirstChild());
  const CStringA broken = f.WriteToStringUtf8(false);
  bad.Name = u"P";
  EXPECT_FALSE(f.ModifyRecord(bad, true, 0, {}));
  EXPECT_EQ(broken.str(), f.WriteToStringUtf8(false).str());
}

TEST(MachineRecordEngine, ReplacedWhenMissingWhateverTheFlag) {
  TestMachineFile f;
  LoadMachine(f, u"<AlwaysProbe><Gain>1</Gain></AlwaysProbe><Other/><AlwaysProbe><Gain>2</Gain></AlwaysProbe>");
  // Position 2 is missing: both stored probes give way to the new one, at the end.
  ASSERT_TRUE(f.ModifyRecord(XMLAlwaysProbe{7}, false, 2, {})) << U8(f.LastError());
  EXPECT_EQ((std::vector<std::u16string>{u"Type", u"Other", u"AlwaysProbe"}), ChildNames(f.CurrentMachine()));
  EXPECT_EQ(u"7.000000", f.CurrentMachine().ChildElement(u"AlwaysProbe").ChildElement(u"Gain").Text());
  // None stored: created without the flag.
  ASSERT_TRUE(f.RemoveRecord(XMLAlwaysProbe{}, 0, {}));
  ASSERT_TRUE(f.ModifyRecord(XMLAlwaysProbe{8}, false, 0, {}));
  EXPECT_EQ(u"8.000000", f.CurrentMachine().LastChild().ChildElement(u"Gain").Text());
}

TEST(MachineRecordEngine, KeyChildrenAreReadAfreshForEveryCandidate) {
  TestMachineFile f;
  LoadMachine(f, u"<SensorProbe><Name>A</Name><Type>T</Type></SensorProbe>"
                 u"<SensorProbe><Name>B</Name></SensorProbe>"
                 u"<SensorProbe><Name>B</Name><Type>T</Type></SensorProbe>");
  // The second lacks <Type>: it never matches, whatever the candidate before held.
  ASSERT_TRUE(f.RemoveRecord(XMLSensorProbe{u"B", u"T"}, 0, {}));
  XMLSensorProbe left;
  EXPECT_FALSE(f.ExtractRecord(left, 1, {})); // no <Type>
  EXPECT_EQ(CString(u"B"), left.Name);
  EXPECT_FALSE(f.CurrentMachine().ChildElement(u"SensorProbe", 2));
  EXPECT_FALSE(f.RemoveRecord(XMLSensorProbe{u"B", u"T"}, 0, {}));
  EXPECT_EQ(CString(u"Remove Record: Could not find DOM Node <SensorProbe> offset 2"), f.LastError());
}

TEST(MachineRecordEngine, ItemsBesideTheRecordAreWrittenOnce) {
  TestMachineFile f;
  NewMachineDocument(f);
  const XMLSensorProbe s{u"S", u"T", {{u"L", 1, 1}, {u"R", 2, 2}}};
  ASSERT_TRUE(f.CreateRecord(s, {}));
  auto count = [&](const char16_t *name) {
    const std::vector<std::u16string> names = ChildNames(f.CurrentMachine());
    return std::count(names.begin(), names.end(), name);
  };
  EXPECT_EQ(2, count(u"Offset2D"));
  XMLSensorProbe read;
  ASSERT_TRUE(f.ExtractRecord(read, 0, {}));
  EXPECT_EQ(2u, read.Beside.size());
  // Written anew with the items stored, the document is unchanged and not marked changed.
  const CStringA before = f.WriteToStringUtf8(true);
  f.ClearModified();
  ASSERT_TRUE(f.ModifyRecord(s, 0, {}));
  EXPECT_FALSE(f.Changed());
  EXPECT_EQ(before.str(), f.WriteToStringUtf8(true).str());
  ASSERT_TRUE(f.ModifyRecord(XMLSensorProbe{u"S", u"T", {{u"M", 3, 3}}}, 0, {}));
  EXPECT_TRUE(f.Changed());
  EXPECT_EQ(1, count(u"Offset2D"));
  EXPECT_EQ(1, count(u"SensorProbe"));
}

TEST(MachineRecordEngine, ControlInterfaceLookupByType) {
  TestMachineFile f;
  LoadMachine(f, u"<ControlInterface><Type>Volvo</Type><Gain>1</Gain></ControlInterface>"
                 u"<ControlInterface><Type>Roadtec</Type></ControlInterface>"
                 u"<ControlInterface><Type>Volvo</Type><Gain>3</Gain></ControlInterface>"
                 u"<ControlInterface><Gain>4</Gain></ControlInterface>"
                 u"<ControlInterface><Type>volvo</Type><Gain>5</Gain></ControlInterface>"
                 u"<ControlInterface><Type>Volvo </Type><Gain>6</Gain></ControlInterface>");
  const struct {
    int index;
    double gain; // 0: not found
  } cases[] = {{0, 1}, {1, 3}, {2, 3}, {3, 0}, {6, 0}};
  for (const auto &c : cases) {
    XMLVolvoProbe v;
    EXPECT_EQ(c.gain != 0, f.ExtractRecord(v, c.index, {})) << c.index;
    EXPECT_EQ(c.gain, v.Gain) << c.index;
  }
  EXPECT_EQ(CString(u"Extract Record: Could not find DOM Node <ControlInterface> offset 6"), f.LastError());

  // Not found with the flag: every Volvo goes, one new at the end; a failed modify rebuilds at
  // any index.
  ASSERT_TRUE(f.ModifyRecord(XMLVolvoProbe{7}, true, 3, {}));
  std::vector<std::u16string> types;
  for (IXMLDOMNodePtr e = f.CurrentMachine().ChildElement(u"ControlInterface"); e; e = e.NextSibling())
    types.push_back(e.ChildElement(u"Type").Text());
  EXPECT_EQ((std::vector<std::u16string>{u"Roadtec", u"", u"volvo", u"Volvo ", u"Volvo"}), types);
  EXPECT_FALSE(f.ModifyRecord(XMLVolvoProbe{8}, false, 5, {}));
  EXPECT_TRUE(f.RemoveRecord(XMLVolvoProbe{}, 0, {}));
  EXPECT_FALSE(f.RemoveRecord(XMLVolvoProbe{}, 0, {}));
  EXPECT_EQ(CString(u"Remove Record: Could not find DOM Node <ControlInterface> offset 4"), f.LastError());
}

TEST(MachineRecordEngine, ListsKeyedSetsAndGroups) {
  TestMachineFile f;
  NewMachineDocument(f);
  XMLProbe p = FullProbe();
  p.Extra.clear();
  ASSERT_TRUE(f.CreateRecord(p, {}));
  IXMLDOMNodePtr probe = f.CurrentMachine().ChildElement(u"Probe");
  EXPECT_FALSE(probe.ChildElement(u"Additional")); // an empty group is not written
  // A list item that cannot be read is passed over; the next is read into a fresh item.
  IXMLDOMNodePtr first = probe.ChildElement(u"PointOfInterest");
  first.RemoveChild(first.ChildElement(u"Ahead"));
  XMLProbe read{u"P"};
  read.Extra = {{u"kept"}};
  ASSERT_TRUE(f.ExtractRecord(read, 0, {}));
  ASSERT_EQ(1u, read.Points.size());
  EXPECT_TRUE(read.Points[0] == p.Points[1]);
  EXPECT_EQ(1u, read.Extra.size()); // no group: the caller's list stays
  EXPECT_EQ(3u, read.Tilts.size());

  // The list rule: as many stored items as the list holds, each found by its name and kept
  // in place; otherwise the list is written anew.
  ASSERT_TRUE(f.ModifyRecord(p, false, 0, {})); // the damaged item fails: the list is rewritten
  XMLProbe swapped = p;
  std::swap(swapped.Points[0], swapped.Points[1]);
  swapped.Points[0].Ahead = 8.5;
  ASSERT_TRUE(f.ModifyRecord(swapped, false, 0, {}));
  probe = f.CurrentMachine().ChildElement(u"Probe");
  EXPECT_EQ(u"A", probe.ChildElement(u"PointOfInterest").ChildElement(u"Name").Text()); // order kept
  EXPECT_EQ(u"8.500000", probe.ChildElement(u"PointOfInterest", 1).ChildElement(u"Ahead").Text());
  swapped.Points.pop_back();
  swapped.Extra = {{u"E1"}, {u"E2"}};
  swapped.Tilts = {{u"z", {u"z", 1, 1}}, {u"z2", {u"other", 2, 2}}};
  ASSERT_TRUE(f.ModifyRecord(swapped, false, 0, {}));
  XMLProbe again{u"P"};
  ASSERT_TRUE(f.ExtractRecord(again, 0, {}));
  EXPECT_EQ(1u, again.Points.size());
  EXPECT_EQ(2u, again.Extra.size());
  EXPECT_EQ((std::vector<CString>{u"z", u"z2"}), (std::vector<CString>{again.Tilts.begin()->first, again.Tilts.rbegin()->first}));
  // An empty list removes the group.
  swapped.Extra.clear();
  ASSERT_TRUE(f.ModifyRecord(swapped, false, 0, {}));
  EXPECT_FALSE(f.CurrentMachine().ChildElement(u"Probe").ChildElement(u"Additional"));
}

TEST(MachineRecordEngine, OperationsOnAClosedDocument) {
  TestMachineFile f;
  XMLProbe p;
  EXPECT_FALSE(f.CreateRecord(p, {}));
  EXPECT_EQ(CString(u"CreateRecord (Probe): No DOM Document open"), f.LastError());
  EXPECT_FALSE(f.ExtractRecord(p, 0, {}));
  EXPECT_EQ(CString(u"Probe: No DOM Document open"), f.LastError());
  EXPECT_FALSE(f.ModifyRecord(p, true, 0, {}));
  EXPECT_EQ(CString(u"Probe: No DOM Document open"), f.LastError());
  EXPECT_FALSE(f.RemoveRecord(p, 0, {}));
  EXPECT_EQ(CString(u"Remove Probe Record: No DOM Document open"), f.LastError());
}

} // namespace
