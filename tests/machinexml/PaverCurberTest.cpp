// The paver with its screeds and transition errors, and the curber with its molds.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "FuzzSeed.h"
#include "MachineTestSupport.h"
#include "foundation/GeoConstants.h"
#include "machinexml/records/XMLCurber.h"
#include "machinexml/records/XMLPaver.h"

namespace {

// Sends paver and curber records through the machine document and checks what creating, reading
// and modifying do with their plain values and nested lists. A test starts from a sample record
// stored with CreateRecord or from an XML literal given to LoadMachine, then compares the record
// read back, the order of child elements or the whole text. Both ways of starting leave a machine
// current, which the record calls on an open document work under. Every test builds its own
// document, so the tests share only the sample builders and can run in any order.
XMLPaver SamplePaver() {
  XMLPaver p;
  p.LeftLPSTransitionRate = 0.5;
  p.RightLPSTransitionRate = 0.75;
  p.LPSElevationTolerance = 0.01;
  p.LPSHorizontalTolerance = 0.02;
  p.LPSPrismSeparationTolerance = 0.005;
  p.TransitionLPSElevation = true;
  p.MainPrimaryActive = true;
  p.DefaultElevation0Velocity0 = true;
  p.LeftThicknessOffset = 0.1;
  p.RightThicknessOffset = -0.1;
  p.CrossSlopeSensor = u"Cross";
  p.LeftMainSlopeSensor = u"Left main";
  p.RightMainSlopeSensor = u"Right main";
  p.Source2D = u"Sonic";
  p.LeftSonic = {u"Left Sonic", 1.25, -2.5};
  p.RightSonic = {u"Right Sonic", 1.25, 2.5};
  // An unset value still gets its element: the modify test below finds <RightElevationOffset>
  // among the stored children.
  p.RightElevationOffset = geo_null;
  p.PrimaryLPSName = u"LPS 1";
  p.SecondaryLPSName = u"LPS 2";
  p.CurrentScreed = u"B";
  // "b" and "B" are separate keys, so names differing only in case must stay two screeds. The map
  // sorts its keys, so the order of this list does not decide the order in the document.
  p.Screeds = {{u"b", {u"b", 3.0, 1.5}}, {u"B", {u"B", 4.0, geo_null}}, {u"a", {u"a", 2.5, 1.0}}};
  p.TransitionErrors = {{u"2026-05-04 10:00:00", u"Left", u"GNSS", u"LPS", 1000.5, 2000.25, 12.125}};
  return p;
}

// The sonic names are set because reading assigns an <Offset2D> to a side by exactly these texts;
// the round trip to an equal record relies on them.
XMLPaver BarePaver() {
  XMLPaver p;
  p.LeftSonic.Name = u"Left Sonic";
  p.RightSonic.Name = u"Right Sonic";
  return p;
}

XMLCurber SampleCurber() {
  XMLCurber c;
  c.CurrentMold = u"Barrier";
  c.PrimaryLPSName = u"LPS 1";
  c.FrontElevationOffset = 0.03;
  c.LeftTransitionRate = 0.2;
  c.RightTransitionRate = geo_null;
  // The second mold has no width, so the round trip covers an unset width beside a given one.
  c.Molds = {{u"gutter", {u"gutter", 0.4, 0.3, 0.0, 0.9, 0.6}}, {u"Barrier", {u"Barrier", 0.5, -0.25, 0.1, 1.2, geo_null}}};
  // The second error is default-constructed: an entry with nothing filled in must still be written
  // and read back as an entry of the list, not dropped.
  c.TransitionErrors = {{u"10:01", u"Right", u"Sonic", u"String", 5.0, 6.0, -7.5}, {}};
  return c;
}

// Collects the text of one named child from each matching element under a parent, in document
// order. It gives an empty list when the parent has no such element.
std::vector<std::u16string> Texts(const IXMLDOMNodePtr &parent, const char16_t *element, const char16_t *child) {
  std::vector<std::u16string> texts;
  // The walk starts at the first match but then passes over all later siblings, so the name has to
  // be tested again for each one.
  for (IXMLDOMNodePtr e = parent.ChildElement(element); e; e = e.NextSibling())
    if (e.Name() == element) texts.push_back(e.ChildElement(child).Text());
  return texts;
}

// Two pavers under one machine make the helper read and modify at positions 0 and 1. With
// MovesList it skips the final byte comparison and expects the modified flag to be raised.
TEST(Paver, GoldenRecords) {
  // Modify writes the sonic sensors anew behind <RightElevationOffset>.
  ExpectGoldenRecords<XMLPaver>("XMLPaver.xml", {SamplePaver(), BarePaver()}, [](const XMLPaver &) { return XMLPaver{}; },
                                GoldenModify::MovesList);
}

TEST(Paver, ModifyWritesTheSonicsScreedsAndErrorsAnewBehindThePlainValues) {
  TestMachineFile f;
  NewMachineDocument(f);
  ASSERT_TRUE(f.CreateRecord(SamplePaver(), {}));
  IXMLDOMNodePtr paver = f.CurrentMachine().ChildElement(u"Paver");
  // Removing two stored values makes modify add them again, which shows where missing plain values
  // go: behind the last one still present, <RightElevationOffset>.
  paver.RemoveChild(paver.ChildElement(u"DefaultElevation0Velocity0"));
  paver.RemoveChild(paver.ChildElement(u"Source2D"));
  XMLPaver changed = SamplePaver();
  // Both lists change length, the screeds from three to two and the errors from one to two, so
  // leftovers of the old lists would show in the child names.
  changed.Screeds.erase(u"a");
  changed.TransitionErrors.push_back(XMLTransitionError{u"t2", u"Left", u"a", u"b", 1, 2, 3});
  ASSERT_TRUE(f.ModifyRecord(changed, false, 0, {})) << U8(f.LastError());

  const std::vector<std::u16string> names = ChildNames(f.CurrentMachine().ChildElement(u"Paver"));
  // The last ten children are four plain values, two sonics, two screeds and two errors.
  const std::vector<std::u16string> tail(names.end() - 10, names.end());
  EXPECT_EQ((std::vector<std::u16string>{u"CurrentScreed", u"RightElevationOffset", u"DefaultElevation0Velocity0",
                                         u"Source2D", u"Offset2D", u"Offset2D", u"Screed", u"Screed",
                                         u"TransitionError", u"TransitionError"}),
            tail);
  // Reading the written text into a second document makes the comparison cover the saved form too.
  // ExtractHeader has to come before ExtractRecord, since it makes the machine current.
  TestMachineFile r;
  ASSERT_TRUE(r.ReadFromString(f.WriteToStringW(true)));
  XMLMachine header;
  ASSERT_TRUE(r.ExtractHeader(header, 0));
  XMLPaver read;
  ASSERT_TRUE(r.ExtractRecord(read, 0, {}));
  EXPECT_TRUE(read == changed);
}

TEST(Paver, AnEmptyPaverReadsAsPassedIn) {
  TestMachineFile f;
  LoadMachine(f, u"<Paver/>");
  // Starting from a filled record tells the two behaviours apart: plain values without an element
  // keep what was passed in, while the screed and error lists are emptied.
  XMLPaver read = SamplePaver();
  ASSERT_TRUE(f.ExtractRecord(read, 0, {})) << U8(f.LastError());
  XMLPaver expected = SamplePaver();
  expected.Screeds.clear();
  expected.TransitionErrors.clear();
  EXPECT_TRUE(read == expected);
}

TEST(Paver, SonicSensorsAreToldApartByTheirNames) {
  struct Case {
    // A label that selects a branch in the loop and names the case on failure; it is not the XML
    // itself.
    const char16_t *body;
    XMLOffset2D left, right; // expected; both start as {"L0", 0, 0} and {"R0", 0, 0}
  };
  const auto offset = [](const char16_t *name, const char16_t *ahead) {
    return std::u16string(u"<Offset2D><Name>") + name + u"</Name><Ahead>" + ahead + u"</Ahead><Right>0</Right></Offset2D>";
  };
  const XMLOffset2D l0{u"L0"}, r0{u"R0"};
  // A side changes only if an element with its exact name is among the first two. In "twoLeft" the
  // left sonic is read with Ahead 1 and then 2, so 2 stays and the right one remains R0. In
  // "third" the matching right sonic comes after "Other" and is ignored.
  const Case cases[] = {
      {u"", l0, r0},
      {u"R", {u"Left Sonic", 1.0}, {u"Right Sonic", 2.0}},     // in the other order
      {u"case", l0, r0},                                       // "left sonic", "RIGHT SONIC"
      {u"twoLeft", {u"Left Sonic", 2.0}, r0},                  // the second of two
      {u"third", {u"Left Sonic", 1.0}, r0},                    // a third is never read
  };
  for (const Case &c : cases) {
    std::u16string body;
    const std::u16string kind = c.body;
    if (kind == u"R") body = offset(u"Right Sonic", u"2") + offset(u"Left Sonic", u"1");
    else if (kind == u"case") body = offset(u"left sonic", u"1") + offset(u"RIGHT SONIC", u"2");
    else if (kind == u"twoLeft") body = offset(u"Left Sonic", u"1") + offset(u"Left Sonic", u"2");
    else if (kind == u"third") body = offset(u"Left Sonic", u"1") + offset(u"Other", u"3") + offset(u"Right Sonic", u"2");
    TestMachineFile f;
    LoadMachine(f, u"<Paver>" + body + u"</Paver>");
    XMLPaver read;
    // The starting names match no element, so a side that was not read is recognised by still
    // being L0 or R0.
    read.LeftSonic = l0;
    read.RightSonic = r0;
    ASSERT_TRUE(f.ExtractRecord(read, 0, {}));
    EXPECT_TRUE(read.LeftSonic == c.left) << U8(CString(c.body));
    EXPECT_TRUE(read.RightSonic == c.right) << U8(CString(c.body));
  }
}

// Each screed is read into a fresh one (a missing LeftWidth is unset, not the one before); a
// screed that cannot be read is passed over; a later one of the same name replaces an earlier
// one; a stored screed is written under its key.
TEST(Paver, ScreedsAreReadOneByOneAndWrittenUnderTheirKeys) {
  TestMachineFile f;
  LoadMachine(f, u"<Paver>"
                 u"<Screed><Name>x</Name><Width>1</Width><LeftWidth>1.5</LeftWidth></Screed>"
                 u"<Screed><Name>y</Name><Width>2</Width></Screed>"
                 u"<Screed><Name>broken</Name></Screed>"
                 u"<Screed><Name>x</Name><Width>3</Width></Screed>"
                 u"<Screed><Name>z</Name><Width>4</Width></Screed>"
                 u"<TransitionError><Time>t</Time></TransitionError>"
                 u"<TransitionError><Time>u</Time><Side/><From/><To/><Northing>1</Northing><Easting>2</Easting>"
                 u"<Elevation>3</Elevation></TransitionError>"
                 u"</Paver>");
  XMLPaver read;
  ASSERT_TRUE(f.ExtractRecord(read, 0, {}));
  // The first x has Width 1 and LeftWidth 1.5; the later x has only Width 3, so the result is 3
  // with LeftWidth unset rather than 1.5. The screed "broken" lacks its Width and is left out, yet
  // the ones after it are still read.
  const std::map<CString, XMLPaverScreed> screeds{
      {u"x", {u"x", 3.0, geo_null}}, {u"y", {u"y", 2.0, geo_null}}, {u"z", {u"z", 4.0, geo_null}}};
  EXPECT_TRUE(read.Screeds == screeds);
  // The error holding only a <Time> is passed over. The second one is kept although Side, From and
  // To are empty: an empty element counts as present, a missing one does not.
  ASSERT_EQ(1u, read.TransitionErrors.size());
  EXPECT_EQ(CString(u"u"), read.TransitionErrors[0].Time);

  read.Screeds[u"w"] = {u"not the key", 5.0, 0.5};
  ASSERT_TRUE(f.ModifyRecord(read, false, 0, {}));
  IXMLDOMNodePtr paver = f.CurrentMachine().ChildElement(u"Paver");
  // The new screed comes first because the list is written in key order, and its <Name> is the key
  // "w", not the name held in the record.
  EXPECT_EQ((std::vector<std::u16string>{u"w", u"x", u"y", u"z"}), Texts(paver, u"Screed", u"Name"));
}

// A modify whose screed cannot be written fails; its rebuild, at any index, cannot write the
// paver either, so every stored paver stays as it was.
TEST(Paver, AFailedRebuildLosesNoPaver) {
  TestMachineFile f;
  NewMachineDocument(f);
  ASSERT_TRUE(f.CreateRecord(SamplePaver(), {}));
  ASSERT_TRUE(f.CreateRecord(BarePaver(), {}));
  const CStringA before = f.WriteToStringUtf8(true);
  XMLPaver bad = BarePaver();
  // The key becomes the screed's <Name>, and U+0001 is a character XML 1.0 does not allow, so
  // writing this screed has to fail.
  bad.Screeds[u"bad\u0001"] = {};
  EXPECT_FALSE(f.ModifyRecord(bad, true, 1, {}));
  // The whole text is compared, so a rebuild that removed either paver before failing to create
  // the new one would be noticed.
  EXPECT_EQ(before.str(), f.WriteToStringUtf8(true).str());
}

// The molds and errors already stand last in a created curber, so writing them anew gives the same
// bytes and the helper's default, Unchanged, applies.
TEST(Curber, GoldenRecords) {
  ExpectGoldenRecords<XMLCurber>("XMLCurber.xml", {SampleCurber()});
}

TEST(Curber, OnlyTheCurrentMoldIsRequired) {
  TestMachineFile f;
  LoadMachine(f, u"<Curber><CurrentMold>M</CurrentMold></Curber>"
                 u"<Curber><PrimaryLPSName>P</PrimaryLPSName><Mold><Name>A</Name><Ahead>1</Ahead><Right>2</Right>"
                 u"<Above>3</Above><Length>4</Length><Width>5</Width></Mold></Curber>");
  // The first curber holds nothing but <CurrentMold>, and that is enough to succeed. The other
  // plain values keep the sample's contents, and both lists are emptied.
  XMLCurber read = SampleCurber();
  ASSERT_TRUE(f.ExtractRecord(read, 0, {}));
  XMLCurber expected = SampleCurber();
  expected.CurrentMold = u"M";
  expected.Molds.clear();
  expected.TransitionErrors.clear();
  EXPECT_TRUE(read == expected);

  read = SampleCurber();
  // Without <CurrentMold> the result is false, but reading does not stop there: the name, the
  // molds and the emptied errors are taken over, and only CurrentMold keeps its old text. A caller
  // must not take false to mean an untouched record.
  EXPECT_FALSE(f.ExtractRecord(read, 1, {}));
  EXPECT_EQ(CString(u"Barrier"), read.CurrentMold);
  EXPECT_EQ(CString(u"P"), read.PrimaryLPSName);
  // The size is asserted first because operator[] would insert an empty mold for a missing key.
  ASSERT_EQ(1u, read.Molds.size());
  EXPECT_TRUE(read.Molds[u"A"] == (XMLMold{u"A", 1, 2, 3, 4, 5}));
  EXPECT_TRUE(read.TransitionErrors.empty());
}

// Each mold is read into a fresh one; one that cannot be read is passed over; a later one of
// the same name replaces an earlier one.
TEST(Curber, MoldsAreReadOneByOne) {
  TestMachineFile f;
  LoadMachine(f, u"<Curber><CurrentMold>A</CurrentMold>"
                 u"<Mold><Name>A</Name><Ahead>1</Ahead><Right>1</Right><Above>1</Above><Length>1</Length>"
                 u"<Width>0.5</Width></Mold>"
                 u"<Mold><Name>B</Name><Ahead>2</Ahead><Right>2</Right><Above>2</Above><Length>2</Length></Mold>"
                 u"<Mold><Name>C</Name><Ahead>3</Ahead></Mold>"
                 u"<Mold><Name>A</Name><Ahead>4</Ahead><Right>4</Right><Above>4</Above><Length>4</Length></Mold>"
                 u"<Mold><Name>D</Name><Ahead>5</Ahead><Right>5</Right><Above>5</Above><Length>5</Length></Mold>"
                 u"</Curber>");
  XMLCurber read;
  ASSERT_TRUE(f.ExtractRecord(read, 0, {}));
  // The later A replaces the first, so its width is unset and not 0.5. B and D show that <Width>
  // may be missing; C lacks Right, Above and Length and is skipped without ending the read.
  const std::map<CString, XMLMold> molds{{u"A", {u"A", 4, 4, 4, 4, geo_null}},
                                         {u"B", {u"B", 2, 2, 2, 2, geo_null}},
                                         {u"D", {u"D", 5, 5, 5, 5, geo_null}}};
  EXPECT_TRUE(read.Molds == molds);
}

// A value that cannot be rewritten in place is written anew at the end of the plain values
// (every stored element of the name removed), a missing one is added there, a repeated one is
// rewritten in its first element only; the molds and errors are written anew behind them.
TEST(Curber, ModifyRewritesValuesInPlaceAndTheMoldsBehindThem) {
  TestMachineFile f;
  LoadMachine(f, u"<Curber><CurrentMold>Barrier</CurrentMold><PrimaryLPSName>LPS 1</PrimaryLPSName>"
                 u"<SecondaryLPSName><x/></SecondaryLPSName><SecondaryLPSName>old</SecondaryLPSName>"
                 u"<LeftTransitionRate>0.2</LeftTransitionRate><LeftTransitionRate>0.3</LeftTransitionRate>"
                 u"<RightTransitionRate>1</RightTransitionRate>"
                 u"<Mold><Name>Old</Name><Ahead>1</Ahead><Right>1</Right><Above>1</Above><Length>1</Length></Mold>"
                 u"</Curber><Other/>");
  XMLCurber c = SampleCurber();
  c.LeftTransitionRate = 0.4;
  c.RightTransitionRate = 1.0;
  c.SecondaryLPSName = u"LPS 2";
  ASSERT_TRUE(f.ModifyRecord(c, false, 0, {})) << U8(f.LastError());

  IXMLDOMNodePtr curber = f.CurrentMachine().ChildElement(u"Curber");
  // The first <SecondaryLPSName> holds an element instead of text, so both of that name go and one
  // is added behind <RightTransitionRate>. <FrontElevationOffset> was not stored and follows it.
  // The mold "Old" gives way to the two sample molds.
  EXPECT_EQ((std::vector<std::u16string>{u"CurrentMold", u"PrimaryLPSName", u"LeftTransitionRate",
                                         u"LeftTransitionRate", u"RightTransitionRate", u"SecondaryLPSName",
                                         u"FrontElevationOffset", u"Mold", u"Mold", u"TransitionError",
                                         u"TransitionError"}),
            ChildNames(curber));
  // A rewritten number gets six decimals, while the repeated element behind it keeps its text
  // "0.3" as it stood.
  EXPECT_EQ(u"0.400000", curber.ChildElement(u"LeftTransitionRate", 0).Text());
  EXPECT_EQ(u"0.3", curber.ChildElement(u"LeftTransitionRate", 1).Text());
  XMLCurber read;
  ASSERT_TRUE(f.ExtractRecord(read, 0, {}));
  // Equality also shows that reading takes the first <LeftTransitionRate>, 0.4, and not the
  // repeated 0.3.
  EXPECT_TRUE(read == c);
}

// No document was ever opened here, so each call fails before any lookup. Remove and create word
// their messages differently, and the exact texts are compared.
TEST(PavingRecords, ClosedDocumentTexts) {
  TestMachineFile f;
  EXPECT_FALSE(f.RemoveRecord(XMLTransitionError{}, 0, {}));
  EXPECT_EQ(CString(u"Remove Transition Error Record: No DOM Document open"), f.LastError());
  EXPECT_FALSE(f.CreateRecord(XMLPaverScreed{}, {}));
  EXPECT_EQ(CString(u"CreateRecord (Screed): No DOM Document open"), f.LastError());
}

// Puts both samples into one document and passes its text to CheckFuzzSeed. A change to
// SamplePaver or SampleCurber therefore alters this text as well as the golden records.
TEST(PavingRecords, FuzzSeed) {
  TestMachineFile f;
  NewMachineDocument(f);
  ASSERT_TRUE(f.CreateRecord(SamplePaver(), {}));
  ASSERT_TRUE(f.CreateRecord(SampleCurber(), {}));
  CheckFuzzSeed("machine_document", "paver_and_curber.xml", f.WriteToStringUtf8(false).str());
}

} // namespace
