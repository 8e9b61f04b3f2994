// The machine document: its layout, the header of a Machine, the element operations on the
// current Machine and the small services of the document class.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "MachineTestSupport.h"
#include "foundation/SystemQueries.h"
#include "platform/Debug.h"
#include "machinexml/records/XMLOffsetRecords.h"

namespace {

// Machines named as given (null: no name attribute), each with <Type> "T<position>" unless
// `withoutType` names the position.
TestMachineFile Machines(std::initializer_list<const char16_t *> names, int withoutType = -1) {
  std::u16string body;
  int k = 0;
  for (const char16_t *name : names) {
    body += name ? u"<Machine name=\"" + std::u16string(name) + u"\">" : std::u16string(u"<Machine>");
    // The digit is made by adding the position to the character 0, so it is a digit for positions
    // 0 to 9 only.
    if (k != withoutType) body += u"<Type>T" + std::u16string(1, char16_t(u'0' + k)) + u"</Type>";
    body += u"</Machine>";
    ++k;
  }
  TestMachineFile f;
  // EXPECT and not ASSERT, because an ASSERT returns without a value and this function has one to
  // return. The load leaves no Machine current, so callers pick one themselves.
  EXPECT_TRUE(f.ReadFromString(CString(u"<VarnelMachinery>" + body + u"</VarnelMachinery>")));
  return f;
}

TEST(CXMLMachineFile, NewDocumentAndCurrentMachine) {
  TestMachineFile f;
  ASSERT_TRUE(f.NewDocument());
  // The expected text fixes the line ends as CR LF and an empty root as a single closed tag.
  EXPECT_EQ("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\r\n<VarnelMachinery/>\r\n",
            f.WriteToStringUtf8(false).str());
  EXPECT_TRUE(f.Root().FirstChild() == IXMLDOMNodePtr()); // (the declaration is a sibling of the root)
  EXPECT_FALSE(f.Changed());
  // Creating a header also makes its Machine the current one and marks the document as modified.
  // The checks after the next NewDocument rely on both.
  ASSERT_TRUE(f.CreateHeader(XMLMachine()));
  ASSERT_TRUE(f.CurrentMachine());
  // A new document keeps the modified flag and selects no Machine; so does a load.
  ASSERT_TRUE(f.NewDocument());
  EXPECT_TRUE(f.Changed());
  EXPECT_FALSE(f.CurrentMachine());
  // Element operations work on the current Machine, so they fail between NewDocument and the next
  // header.
  EXPECT_FALSE(f.CreateStringElement(u"X", u"y"));
  EXPECT_EQ(CString(u"No Machine Element"), f.LastError());
  ASSERT_TRUE(f.CreateHeader(XMLMachine()));
  CXMLMachineFile view(&f); // shares the document and its current Machine
  EXPECT_TRUE(view.CreateStringElement(u"X", u"y"));
  EXPECT_EQ(CString(u"y"), CString(f.CurrentMachine().ChildElement(u"X").Text()));
  // The text loaded here does contain a Machine, and still none is current afterwards: a load
  // never carries the selection over.
  ASSERT_TRUE(f.ReadFromString(f.WriteToStringW(false)));
  EXPECT_FALSE(f.CurrentMachine());
}

TEST(CXMLMachineFile, DefaultHeaderLayout) {
  // The application version is shared by the whole process, so it is kept here and put back, as is
  // the debug sink. Otherwise tests that run later would see "Host 9.1".
  const std::u16string previous = _varnelApplicationVersion();
  const platform::DebugSink sink = platform::SetDebugSink([](const std::u16string &) {});
  _setVarnelApplicationVersion(u"Host 9.1");
  CXMLMachineFile::SetUIModuleVersion(u"");
  // Has to be constructed while "Host 9.1" is set, since the record takes CreatedBy from the
  // version at that moment. The check below runs after the old version is back.
  const XMLMachine m;
  _setVarnelApplicationVersion(previous.c_str());
  platform::SetDebugSink(sink);
  EXPECT_EQ(CString(u"Host 9.1"), m.CreatedBy);
  TestMachineFile f;
  ASSERT_TRUE(f.NewDocument());
  ASSERT_TRUE(f.CreateHeader(m));
  EXPECT_EQ(ReadAll(FixturePath("DefaultHeader.xml")), f.WriteToStringUtf8(true).str());
  XMLMachine read;
  // A new record already holds the default Type and Name. Clearing them makes sure the comparison
  // sees what was read from the document.
  read.Type = read.Name = u"";
  ASSERT_TRUE(f.ExtractHeader(read, 0));
  EXPECT_TRUE(read == m);
}

TEST(CXMLMachineFile, HeaderAsItsGoldenFile) {
  ExpectGoldenRecords<XMLOffset2D>("XMLMachine.xml", {}); // the fixture machine alone
  TestMachineFile f;
  ASSERT_TRUE(f.ReadFromFile(CString(platform::Utf8ToUtf16(FixturePath("XMLMachine.xml")))));
  XMLMachine read;
  ASSERT_TRUE(f.ExtractHeader(read, 0));
  EXPECT_TRUE(read == FixtureMachine());
  // Modify writes "IsVirtual" too (create leaves it out): it is appended once, and a second
  // modify with the same header changes nothing.
  ASSERT_TRUE(f.ModifyHeader(read, 0));
  std::string expected = ReadAll(FixturePath("XMLMachine.xml"));
  // Goes in front of the indentation of the closing Machine tag, which makes IsVirtual the last
  // child, indented by eight spaces like its siblings.
  expected.insert(expected.find("    </Machine>"), "        <IsVirtual>no</IsVirtual>\r\n");
  EXPECT_EQ(expected, f.WriteToStringUtf8(true).str());
  f.ClearModified();
  // With true the Machine is looked up by the record's own name, where the call above used
  // position 0. Both reach the same Machine.
  ASSERT_TRUE(f.ModifyHeader(read, true));
  EXPECT_EQ(expected, f.WriteToStringUtf8(true).str());
  EXPECT_FALSE(f.Changed());
}

TEST(CXMLMachineFile, CreateHeaderReplacesEveryMachine) {
  // Three machines, one without a name and one without a type: the new one is left alone.
  TestMachineFile f = Machines({u"A", nullptr, u"C"}, 2);
  XMLMachine m;
  m.Name = u"New";
  ASSERT_TRUE(f.CreateHeader(m)) << U8(f.LastError());
  // All three old Machines are gone, including the one without a name and the one without a type:
  // the root has a single child.
  EXPECT_EQ(std::vector<std::u16string>{u"Machine"}, ChildNames(f.Root()));
  XMLMachine read;
  ASSERT_TRUE(f.ExtractHeader(read, 0));
  EXPECT_EQ(CString(u"New"), read.Name);
  EXPECT_TRUE(f.CurrentMachine() == f.Root().FirstChild());

  // A header that cannot be written (a text XML does not allow) changes nothing.
  const CStringA before = f.WriteToStringUtf8(true);
  // XML 1.0 has no way to write U+0001, not even as a character reference, so the header must be
  // refused before the existing Machine is touched.
  m.Type = u"bad\u0001";
  EXPECT_FALSE(f.CreateHeader(m));
  EXPECT_EQ(before.str(), f.WriteToStringUtf8(true).str());
}

TEST(CXMLMachineFile, MachinesFoundByPositionAndByName) {
  TestMachineFile f = Machines({u"a", u"A", nullptr});
  struct Case {
    const char16_t *name;
    bool byName;
    const char16_t *type; // expected Type, null: not found
  };
  // Names are matched with their case: "A" finds the second Machine (T1) and "a" the first (T0).
  // With false the name plays no part, and "A" gets the first Machine, T0.
  for (const Case &c : {Case{u"A", true, u"T1"}, Case{u"a", true, u"T0"}, Case{u"A", false, u"T0"},
                        Case{u"", true, u"T0"}, Case{u"b", true, nullptr}}) {
    XMLMachine m;
    m.Name = c.name;
    // Cleared so that the Type seen below can only come from the Machine that was found.
    m.Type = u"";
    EXPECT_EQ(c.type != nullptr, f.ExtractHeader(m, c.byName)) << U8(CString(c.name));
    if (c.type) {
      EXPECT_EQ(CString(c.type), m.Type);
    } else {
      EXPECT_EQ(CString(u"Extract Header: Could not find a <Machine> tag with matching \"name\" attribute"), f.LastError());
    }
  }
  XMLMachine m;
  m.Name = u"A";
  EXPECT_FALSE(f.ExtractHeader(m, 5));
  EXPECT_EQ(CString(u"Extract Header: Could not find DOM Node <Machine> offset 5"), f.LastError());
  ASSERT_TRUE(f.ExtractHeader(m, 2)); // without a name attribute the record's name stays
  EXPECT_EQ(CString(u"A"), m.Name);
  // Finding the Machine by its position is not enough for a modify: its name must match the
  // record's too. The third Machine has no name attribute, so position 2 is refused.
  EXPECT_FALSE(f.ModifyHeader(m, 2));
  EXPECT_EQ(CString(u"Modify Header: Could not find <Machine> tag with matching \"name\" attribute"), f.LastError());
  // The positions run from 0 to 2 here, so 3 is the first one past the end.
  EXPECT_FALSE(f.ModifyHeader(m, 3));
  EXPECT_EQ(CString(u"Modify Header: Could not find DOM Node <Machine> offset 3"), f.LastError());
  m.Name = u"z";
  EXPECT_FALSE(f.ModifyHeader(m, true));
  EXPECT_EQ(CString(u"Modify Header: Could not find a <Machine> tag with matching \"name\" attribute"), f.LastError());
  EXPECT_FALSE(f.RemoveMachine(u"z"));
  EXPECT_EQ(CString(u"Remove Machine: Could not find a <Machine> tag with matching \"name\" attribute"), f.LastError());

  // Renaming by the old name; removing leaves no Machine current.
  m.Name = u"Renamed";
  f.ClearModified();
  // The text argument is the name to search for, and m.Name is the one to write. This is how a
  // Machine is renamed, since a search by the record's own name would look for the new one.
  ASSERT_TRUE(f.ModifyHeader(m, u"a"));
  std::u16string name;
  ASSERT_TRUE(f.Root().FirstChild().GetAttribute(u"name", &name));
  EXPECT_EQ(u"Renamed", name);
  ASSERT_TRUE(f.RemoveMachine(u"Renamed"));
  EXPECT_FALSE(f.CurrentMachine());
  EXPECT_EQ(2u, ChildNames(f.Root()).size());
}

TEST(CXMLMachineFile, OperationsOnAClosedDocument) {
  TestMachineFile f;
  XMLMachine m;
  // Each call is paired with its complete error text. The prefixes do not follow one pattern
  // (CreateHeader, Extract Header, boolElement), so they are spelled out and not built.
  const std::pair<std::function<bool()>, const char16_t *> cases[] = {
      {[&] { return f.CreateHeader(m); }, u"CreateHeader: No DOM Document open"},
      {[&] { return f.ExtractHeader(m, 0); }, u"Extract Header: No DOM Document open"},
      {[&] { return f.ExtractHeader(m, true); }, u"Extract Header: No DOM Document open"},
      {[&] { return f.ModifyHeader(m, 0); }, u"Modify Header: No DOM Document open"},
      {[&] { return f.ModifyHeader(m, u"x"); }, u"Modify Header: No DOM Document open"},
      {[&] { return f.RemoveMachine(u"x"); }, u"Remove Machine: No DOM Document open"},
      {[&] { return f.CreateIntElement(u"X", 1); }, u"CreateRecord (IntElement): No DOM Document open"},
      {[&] { bool b; return f.ExtractboolElement(u"X", b, 0); }, u"boolElement: No DOM Document open"},
      {[&] { return f.ModifyDoubleElement(u"X", 1, true, 0); }, u"DoubleElement: No DOM Document open"},
      {[&] { return f.RemoveElement(u"X", 0); }, u"Element: No DOM Document open"},
  };
  for (const auto &[call, text] : cases) {
    EXPECT_FALSE(call());
    EXPECT_EQ(CString(text), f.LastError());
  }
  // A query has no success flag to return: on a closed document it just gives an empty text.
  EXPECT_EQ(CString(), f.SelectTextNodes(u"//Type"));
}

TEST(CXMLMachineFile, OlderHeaderElements) {
  TestMachineFile f;
  ASSERT_TRUE(f.ReadFromString(u"<VarnelMachinery><Machine name=\"M\"><CreatedBy>c</CreatedBy><PrimaryPOI>P</PrimaryPOI>"
                               u"<POIImplement>I</POIImplement><SteeringPOI>S</SteeringPOI><Last2DButtonCombo>1"
                               u"</Last2DButtonCombo><Last2D3DButtonCombo><x/></Last2D3DButtonCombo></Machine>"
                               u"</VarnelMachinery>"));
  XMLMachine m;
  m.Type = u"kept";
  // The missing Type makes the result false without stopping the read. Type keeps the caller's
  // value and the elements that are there are still taken.
  EXPECT_FALSE(f.ExtractHeader(m, 0)); // no <Type>: false, the rest read
  EXPECT_EQ(CString(u"kept"), m.Type);
  EXPECT_EQ(CString(u"c"), m.CreatedBy);
  EXPECT_EQ(CString(u"P"), m.ElevationPOI);
  EXPECT_EQ(CString(u"S"), m.SteeringPOI); // the newer element wins
  // Neither implement has an element of its own here, so the one older POIImplement supplies both.
  EXPECT_EQ(CString(u"I"), m.ElevationImplement);
  EXPECT_EQ(CString(u"I"), m.SteeringImplement);
  m.Last2D3DButtonCombo = 6;
  // Works on the Machine that ExtractHeader made current, which it did even though it returned
  // false.
  ASSERT_TRUE(f.ModifyMachineParameters(m));
  const IXMLDOMNodePtr machine = f.CurrentMachine();
  for (const char16_t *gone : {u"PrimaryPOI", u"POIImplement", u"Last2DButtonCombo"}) EXPECT_FALSE(machine.ChildElement(gone));
  DWORD combo = 0;
  ASSERT_TRUE(f.ExtractDWORDElement(u"Last2D3DButtonCombo", combo, 0));
  EXPECT_EQ(6u, combo);
  // The old element held a child and no number. It was replaced, not joined by a second one, so
  // nothing is found at index 1.
  EXPECT_FALSE(machine.ChildElement(u"Last2D3DButtonCombo", 1));
}

TEST(CXMLMachineFile, HeaderPairsAreRewrittenTogether) {
  TestMachineFile f;
  // TopoPOI contains an element where its text should be, so it cannot be rewritten in place,
  // whereas TopoImplement alone could be.
  LoadMachine(f, u"<TopoImplement>t</TopoImplement><TopoPOI><x/></TopoPOI><IsVirtual>NULL</IsVirtual>");
  XMLMachine m;
  m.TopoImplement = u"Blade";
  m.TopoPOI = u"Tip";
  m.IsVirtual = true;
  ASSERT_TRUE(f.ModifyMachineParameters(m));
  const std::vector<std::u16string> names = ChildNames(f.CurrentMachine());
  // The pair that could not be rewritten follows the appended children, the first one first.
  const auto topo = std::find(names.begin(), names.end(), u"TopoImplement");
  // These two are fatal because the next check dereferences topo + 1, which must not be the end of
  // the list.
  ASSERT_NE(names.end(), topo);
  ASSERT_NE(names.end(), topo + 1);
  EXPECT_EQ(u"TopoPOI", *(topo + 1));
  EXPECT_EQ(1, std::count(names.begin(), names.end(), u"TopoPOI"));
  XMLMachine read;
  ASSERT_TRUE(f.ExtractMachineParameters(read));
  EXPECT_EQ(CString(u"Tip"), read.TopoPOI);
  EXPECT_TRUE(read.IsVirtual);
}

TEST(CXMLMachineFile, ElementsOfTheCurrentMachine) {
  TestMachineFile f;
  LoadMachine(f, u"<X>1</X><X><y/></X><X>3</X>");
  // The second cannot be rewritten: it and every later one go, one X holding 3 is appended.
  ASSERT_TRUE(f.ModifyIntElement(u"X", 3, true, 1));
  EXPECT_EQ((std::vector<std::u16string>{u"Type", u"X", u"X"}), ChildNames(f.CurrentMachine()));
  int32_t v = 0;
  ASSERT_TRUE(f.ExtractIntElement(u"X", v, 1));
  EXPECT_EQ(3, v);
  // A missing element is appended whatever the create flag.
  ASSERT_TRUE(f.ModifyDoubleElement(u"D", 1.5, false, 0));
  double d = 0;
  ASSERT_TRUE(f.ExtractDoubleElement(u"D", d, 0));
  EXPECT_EQ(1.5, d);
  // Removal never marks the document modified.
  f.ClearModified();
  EXPECT_TRUE(f.RemoveElement(u"D", 0));
  EXPECT_FALSE(f.RemoveElement(u"D", 0));
  EXPECT_EQ(CString(u"Remove Record: Could not find DOM Node <D>"), f.LastError());
  EXPECT_FALSE(f.Changed());
  // This overload takes the parent from the caller and not from the current Machine, and reports a
  // null parent as an error.
  EXPECT_FALSE(f.RemoveElement(IXMLDOMNodePtr(), u"X", 0));
  EXPECT_EQ(CString(u"No Parent Element"), f.LastError());

  // Names are element names, never expressions: anything else fails and changes nothing.
  const CStringA before = f.WriteToStringUtf8(false);
  // Several of these are valid XPath: "*" would match every child and "X|Type" two different
  // names, so a remove that took them as expressions would delete the wrong elements.
  for (const char16_t *bad : {u"", u"*", u"X|Type", u"a b", u"p:x", u"1X"}) {
    CString s;
    EXPECT_FALSE(f.CreateStringElement(bad, u"v"));
    EXPECT_FALSE(f.ExtractStringElement(bad, s, 0));
    EXPECT_FALSE(f.ModifyStringElement(bad, u"v", true, 0));
    EXPECT_FALSE(f.RemoveElement(bad, 0));
  }
  // The comma operator runs the modify first and then yields the error text it left, so both fit
  // in one argument.
  EXPECT_EQ(CString(u"StringElement: Invalid element name"), (f.ModifyStringElement(u"*", u"v", true, 0), f.LastError()));
  EXPECT_EQ(before.str(), f.WriteToStringUtf8(false).str());
}

TEST(CXMLMachineFile, SelectTextNodes) {
  TestMachineFile f = Machines({u"a", u"b"});
  // The path starts at the root and needs no current Machine. The texts are joined in document
  // order with nothing between them, for attributes as well.
  EXPECT_EQ(CString(u"T0T1"), f.SelectTextNodes(u"Machine/Type"));
  EXPECT_EQ(CString(u"ab"), f.SelectTextNodes(u"Machine/@name"));
  EXPECT_EQ(CString(), f.SelectTextNodes(u"Machine[")); // does not evaluate
  // A valid expression, but its result is a number and not a set of nodes, so there is no text to
  // collect.
  EXPECT_EQ(CString(), f.SelectTextNodes(u"count(Machine)"));
}

TEST(CXMLMachineFile, EnumerationTextsAndBaudRates) {
  EXPECT_EQ(CString(u"FixedAzimuth"), TestMachineFile::HeadingOverrideToString(HeadingOverrideFixedAzimuth));
  // A value outside the enumeration gives an empty text and no error.
  EXPECT_EQ(CString(), TestMachineFile::HeadingOverrideToString(MachineHeadingOverride(4)));
  EXPECT_EQ(HeadingOverrideUpStationing, TestMachineFile::StringToHeadingOverride(u"UpStationing"));
  EXPECT_EQ(NavCrossSection, TestMachineFile::StringToNavigationMode(u"CrossSection"));
  // The lookup respects case, and a text it does not know gives NavRunningStation. A caller cannot
  // tell that fallback from a real match.
  EXPECT_EQ(NavRunningStation, TestMachineFile::StringToNavigationMode(u"crosssection"));
  EXPECT_EQ(CString(), TestMachineFile::NavigationModeToString(NAVIGATION_MODE(9)));
  EXPECT_EQ(CString(u"TransitionAndIntervalPtsHandV"), TestMachineFile::NavigationModeToString(NavTransitionAndIntervalPtsHandV));
  EXPECT_EQ(CString(u"GradeInBetween"), TestMachineFile::NavigationElevationModeToString(NavElevGradeInBetween));
  EXPECT_EQ(NavElevSurface, TestMachineFile::StringToNavigationElevationMode(u"Surface "));
  for (DWORD rate : {110u, 300u, 9600u, 14400u, 56000u, 57600u, 115200u, 128000u, 256000u})
    EXPECT_TRUE(CXMLMachineFile::CheckBaudRate(rate)) << rate;
  // The rates form a fixed set and not a range: 76800 is refused although it lies between 57600
  // and 115200, which are both accepted.
  for (DWORD rate : {0u, 100u, 76800u, 230400u, 0xFFFFFFFFu}) EXPECT_FALSE(CXMLMachineFile::CheckBaudRate(rate)) << rate;
  CXMLMachineFile::SetUIModuleVersion(u"");
  EXPECT_EQ(CString(), CXMLMachineFile::DllVersion());
}

} // namespace
