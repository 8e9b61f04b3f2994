/*
 * Exercises the reading and writing of site records through CXMLSiteFile, with value structs on
 * one side and an XML document on the other. Apart from the checks on a closed document, a test
 * first opens one with NewDocument or loads it from text or a file, then creates, extracts,
 * modifies or removes records. Results are compared as structs, as the order of child elements, as
 * exact error texts or as the whole serialized output. Golden holds one fixed set of record values
 * that several tests share, so a change to it also changes the bytes expected of the golden file
 * and the fuzz seeds. Failing calls are checked for what they leave behind in the document and in
 * the caller's struct.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "TestData.h"
#include "XmlTestSupport.h"
#include "platform/Debug.h"
#include "xmldoc/CXMLSiteFile.h"

namespace {

// Makes two things reachable for the tests: SetError, so that a stale message can be planted
// before a call, and the root node, so that the raw order of elements can be checked, which the
// record calls do not report.
class TestSiteFile : public CXMLSiteFile {
public:
  using CXMLSiteFile::SetError;
  IXMLDOMNodePtr Root() const { return m_pRoot; }
};

std::string GoldenPath() {
  return TestDataFolder() + "/xmldoc/data/site_golden.xml";
}

// The names of an element's child elements, in order.
std::vector<std::u16string> ChildNames(const IXMLDOMNodePtr &element) {
  // The walk takes each child node without a look at its type. The exact lists expected below
  // therefore rely on documents that have no text or comments between the elements.
  std::vector<std::u16string> names;
  for (IXMLDOMNodePtr c = element.FirstChild(); c; c = c.NextSibling()) names.push_back(c.Name());
  return names;
}

// Wraps the body in the root element, so a test writes just the records it needs, in any shape,
// including ones that CreateRecord would not produce.
TestSiteFile LoadedSite(const std::u16string &body) {
  TestSiteFile f;
  // EXPECT and not ASSERT, because a GoogleTest ASSERT returns without a value and so cannot be
  // used in a function that returns one. A failed load is reported here, and the caller goes on
  // with a closed document.
  EXPECT_TRUE(f.ReadFromString(CString(u"<VarnelSiteParameters>" + body + u"</VarnelSiteParameters>")))
      << U8(f.LastError());
  return f;
}

// One record of each kind, with lists, keyed entries and a flag set: the records of the
// golden file.
struct Golden {
  XMLUnits units;
  XMLImportExportData importExport{u"CSV (comma delimited)", false, u",", 1, 3};
  XMLProject project{u"C:\\Projects\\Site 7\\site7.pjx"};
  XMLSiteParameters site;
  XMLTopoParameters topo{true, 1, 5, 2, 0.25, -0.1, u"Topo"};
  XMLHoleParameters hole{1, 0.089, 1.5, 0.1, 3.0, 3.5, 2, 12.0, 0.5, 1, u"A", u"1"};
  XMLSiteMachineClient client{u"J. Smith", u"Loading", u"None", u"Gravel", u"Quarry 2", 4, 17};
  XMLNEE base{u"Base", 5000.123, 1000.5, 100.25};
  // The unset third coordinate must compare equal again after a round trip. The base station
  // differs: its unset coordinates are written as zeros, as BaseStationRecord shows.
  XMLNEE corner{u"Corner", 5100.0, -20.0, geo_null};
  XMLColour cut{u"Cut", 255, 0, 0};
  // FlagValues is a map ordered by name, so Labels is written before ShowGrid whatever the order
  // given here.
  XMLFlags display{u"Display", {{u"ShowGrid", true}, {u"Labels", false}}};
  XMLBaseStationData station;

  Golden() {
    // The numbers 1 to 14 are all different, so two selections swapped by the writer or the reader
    // would show up as a mismatch instead of cancelling out.
    units.HorizontalDistance = 1;
    units.DistancePrecision = 2;
    units.VerticalDistance = 3;
    units.Length = 4;
    units.Angles = 5;
    units.Bearings = 6;
    units.VerticalCircle = 7;
    units.Grade = 8;
    units.GradePrecision = 9;
    units.Stationing = 10;
    units.Area = 11;
    units.Volume = 12;
    units.Coords = 13;
    units.Dimension = 14;
    units.LockedMenuItems = {32771, 32772};
    // Dialog 205 has no controls on purpose: an entry with an empty list must still be written and
    // read back as a key with an empty list.
    units.LockedDialogCtrls = {{101, {1001, 1002}}, {205, {}}};
    // The & and < are markup characters, so both the golden bytes and the value read back depend
    // on their being escaped.
    units.SupervisorPassword = u"s3cret&<pw>";
    units.UseBearings = true;
    units.BearingOffset = 0.5;
    site = {u"D:\\Machines\\Dozer.xml", u"D:\\Projects\\North.pjx", u"Resources\\en.dll", 0.05, 0.5, 20.0, 5.0,
            u"site.example.com", 8080, 30, -1.25,
            {{u"Left bench", 1, 2}, {u"Right bench", 3, 4}}, {{u"00:11:22:33:44:55", u"Receiver 1"}}};
    station = {u"UHF", 2, 1, 38400, u"RTCM3", u"1234", 0.5, 1.25, 45.123456, 1.8, u"Zephyr",
               false, true, true, true, false, false, true, u"Pillar 3"};
  }

  // Adds the records in a fixed order, which is the order of the elements in the golden file and
  // in the fuzz seeds. Moving a line changes those bytes. The base point must also come before the
  // corner point, because ExpectExtracted reads the first NEE by position. An ASSERT that fails
  // here leaves this function but not the calling test, which then fails in its own later checks.
  void CreateAll(CXMLSiteFile &f) const {
    ASSERT_TRUE(f.CreateRecord(units, {})) << U8(f.LastError());
    ASSERT_TRUE(f.CreateRecord(importExport, {}));
    ASSERT_TRUE(f.CreateRecord(project, {}));
    ASSERT_TRUE(f.CreateRecord(site, {}));
    ASSERT_TRUE(f.CreateRecord(topo, {}));
    ASSERT_TRUE(f.CreateRecord(hole, {}));
    ASSERT_TRUE(f.CreateRecord(client, {}));
    ASSERT_TRUE(f.CreateRecord(base, {}));
    ASSERT_TRUE(f.CreateRecord(corner, {}));
    ASSERT_TRUE(f.CreateRecord(cut, {}));
    ASSERT_TRUE(f.CreateRecord(display, {}));
    ASSERT_TRUE(f.CreateRecord(station, {}));
  }

  // Reads the records back into fresh structs and compares them whole, so a field that is not read
  // shows up unless its default equals the golden value. It works the same on the document just
  // built and on one loaded from the golden file.
  void ExpectExtracted(CXMLSiteFile &f) const {
    XMLUnits u;
    EXPECT_TRUE(f.ExtractRecord(u, 0, {}));
    EXPECT_EQ(units, u);
    XMLImportExportData io;
    EXPECT_TRUE(f.ExtractRecord(io, 0, {}));
    EXPECT_EQ(importExport, io);
    XMLProject p;
    EXPECT_TRUE(f.ExtractRecord(p, 0, {}));
    EXPECT_EQ(project, p);
    XMLSiteParameters s;
    EXPECT_TRUE(f.ExtractRecord(s, 0, {}));
    EXPECT_EQ(site, s);
    XMLTopoParameters t;
    EXPECT_TRUE(f.ExtractRecord(t, 0, {}));
    EXPECT_EQ(topo, t);
    XMLHoleParameters h;
    EXPECT_TRUE(f.ExtractRecord(h, 0, {}));
    EXPECT_EQ(hole, h);
    XMLSiteMachineClient c;
    EXPECT_TRUE(f.ExtractRecord(c, 0, {}));
    EXPECT_EQ(client, c);
    // With index 0 a filled name is the key, so this finds the second NEE although the index says
    // 0. With the empty name further down, index 0 means the first element.
    XMLNEE n{u"Corner"}; // by key
    EXPECT_TRUE(f.ExtractRecord(n, 0, {}));
    EXPECT_EQ(corner, n);
    XMLNEE first; // by position
    EXPECT_TRUE(f.ExtractRecord(first, 0, {}));
    EXPECT_EQ(base, first);
    XMLColour col{u"Cut"};
    EXPECT_TRUE(f.ExtractRecord(col, 0, {}));
    EXPECT_EQ(cut, col);
    // Both flags start with the opposite of the stored value, so the comparison fails if either of
    // them is left unread.
    XMLFlags d{u"Display", {{u"ShowGrid", false}, {u"Labels", true}}};
    EXPECT_TRUE(f.ExtractRecord(d, 0, {}));
    EXPECT_EQ(display, d);
    XMLBaseStationData b;
    EXPECT_TRUE(f.ExtractRecord(b, 0, {}));
    EXPECT_EQ(station, b);
  }
};

TEST(CXMLSiteFile, EveryRecordWrittenAsTheGoldenFileAndReadBack) {
  const std::string golden = ReadAll(GoldenPath());
  // A missing golden file must stop the test here. Otherwise an empty text could be compared with
  // an equally empty output and pass.
  ASSERT_FALSE(golden.empty()) << GoldenPath();
  TempFolder tmp;
  ASSERT_TRUE(tmp.Ok());
  const Golden g;
  TestSiteFile f;
  ASSERT_TRUE(f.NewDocument());
  g.CreateAll(f);
  ASSERT_TRUE(f.WriteToFile(CString(tmp.WideFile("site.xml")), true)) << U8(f.LastError());
  EXPECT_EQ(golden, ReadAll(tmp.File("site.xml")));
  // The helper may give no verdict, and then this check is skipped. The byte comparison above does
  // not depend on it.
  if (auto ok = XmllintAccepts(tmp.File("site.xml"))) {
    EXPECT_TRUE(*ok);
  }
  g.ExpectExtracted(f);

  TestSiteFile r;
  ASSERT_TRUE(r.ReadFromFile(CString(platform::Utf8ToUtf16(GoldenPath()))));
  g.ExpectExtracted(r);
  // Loading the golden file and writing it formatted must give the same bytes, so indentation is
  // neither lost nor doubled by a reload.
  EXPECT_EQ(golden, r.WriteToStringUtf8(true).str());
  // Modifying the records with their own values changes nothing (but in the units record and
  // the site parameters, whose lists are written anew).
  ASSERT_TRUE(r.ModifyRecord(g.importExport, 0, {}));
  ASSERT_TRUE(r.ModifyRecord(g.project, 0, {}));
  // The flag allows a record that cannot be modified in place to be replaced. These values can be
  // rewritten where they stand, so the record must keep its position, which the byte comparison
  // below confirms.
  ASSERT_TRUE(r.ModifyRecord(g.topo, true, 0, {}));
  ASSERT_TRUE(r.ModifyRecord(g.hole, true, 0, {}));
  ASSERT_TRUE(r.ModifyRecord(g.client, 0, {}));
  ASSERT_TRUE(r.ModifyRecord(g.corner, 0, {}));
  ASSERT_TRUE(r.ModifyRecord(g.cut, 0, {}));
  ASSERT_TRUE(r.ModifyRecord(g.display, 0, {}));
  ASSERT_TRUE(r.ModifyRecord(g.station, 0, {}));
  EXPECT_EQ(golden, r.WriteToStringUtf8(true).str());
  // Rewriting a field with the value it already has does not count as a change. This has to be
  // checked before the units and site records are modified, since their lists are removed and
  // written anew.
  EXPECT_FALSE(r.Changed());
  ASSERT_TRUE(r.ModifyRecord(g.units, 0, {}));
  ASSERT_TRUE(r.ModifyRecord(g.site, 0, {}));
  // After the lists are rewritten the records are compared by value and no longer by bytes.
  g.ExpectExtracted(r);
}

TEST(CXMLSiteFile, NewDocument) {
  TestSiteFile f;
  ASSERT_TRUE(f.NewDocument());
  EXPECT_FALSE(f.Changed());
  ASSERT_TRUE(f.CreateRecord(XMLProject{u"p"}, {}));
  EXPECT_TRUE(f.Changed());
  // Twice in a row: one declaration, one empty root, and the modified flag as it was.
  ASSERT_TRUE(f.NewDocument());
  ASSERT_TRUE(f.NewDocument());
  EXPECT_TRUE(f.Changed());
  // The wide text names no encoding in its declaration, while the UTF-8 output does. Both end
  // their lines with CR LF.
  EXPECT_EQ(CString(u"<?xml version=\"1.0\" standalone=\"no\"?>\r\n<VarnelSiteParameters/>\r\n"), f.WriteToStringW(false));
  EXPECT_EQ("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\r\n<VarnelSiteParameters/>\r\n",
            f.WriteToStringUtf8(false).str());
  // A root without children has nothing to indent, so the formatted and the plain output are the
  // same.
  EXPECT_EQ(f.WriteToStringUtf8(false).str(), f.WriteToStringUtf8(true).str());
}

TEST(CXMLSiteFile, EveryOperationOnAClosedDocumentNamesItsRecord) {
  TestSiteFile f;
  struct Case {
    std::function<bool()> call;
    const char16_t *error;
  };
  // The set has a name but no flags, so the calls get past the name check and reach the test for
  // an open document.
  const XMLFlags flags{u"Display", {}};
  // Each call sits in a lambda so that it runs inside the loop below, after the stale error has
  // been set, and not while the table is built. The texts are compared whole because the prefix
  // depends on the operation: removal says \"Remove Units Record\", creation \"CreateRecord
  // (Units)\", and extraction just \"Units\". Extraction fills its argument, so those lambdas
  // declare a local variable to pass in.
  const Case cases[] = {
      {[&] { return f.RemoveRecord(XMLUnits(), 0, {}); }, u"Remove Units Record: No DOM Document open"},
      {[&] { return f.RemoveRecord(XMLImportExportData(), 0, {}); }, u"Remove ImportExport Record: No DOM Document open"},
      {[&] { return f.RemoveRecord(XMLProject(), 0, {}); }, u"Remove Project Record: No DOM Document open"},
      {[&] { return f.RemoveRecord(XMLSiteParameters(), 0, {}); }, u"Remove SiteParameters Record: No DOM Document open"},
      {[&] { return f.RemoveRecord(XMLTopoParameters(), 0, {}); }, u"Remove TopoParameters Record: No DOM Document open"},
      {[&] { return f.RemoveRecord(XMLHoleParameters(), 0, {}); }, u"Remove HoleParameters Record: No DOM Document open"},
      {[&] { return f.RemoveRecord(XMLSiteMachineClient(), 0, {}); }, u"Remove SiteMachineClient Record: No DOM Document open"},
      {[&] { return f.RemoveRecord(XMLNEE(), 0, {}); }, u"Remove NEE Record: No DOM Document open"},
      {[&] { return f.RemoveRecord(XMLColour(), 0, {}); }, u"Remove Colour Record: No DOM Document open"},
      {[&] { return f.RemoveRecord(XMLComplexSlopeReference(), 0, {}); },
       u"Remove ComplexSlopeReference Record: No DOM Document open"},
      {[&] { return f.RemoveRecord(XMLBTDeviceInfo(), 0, {}); }, u"Remove BluetoothDeviceInfo Record: No DOM Document open"},
      {[&] { return f.RemoveRecord(flags, 0, {}); }, u"Remove Flags Record: No DOM Document open"},
      {[&] { return f.RemoveRecord(XMLBaseStationData(), 0, {}); }, u"Remove BaseStationData Record: No DOM Document open"},
      {[&] { return f.CreateRecord(XMLUnits(), {}); }, u"CreateRecord (Units): No DOM Document open"},
      {[&] { return f.CreateRecord(XMLImportExportData(), {}); }, u"CreateRecord (ImportExport: No DOM Document open"},
      {[&] { return f.CreateRecord(flags, {}); }, u"CreateRecord (Flags): No DOM Document open"},
      {[&] { return f.CreateRecord(XMLBaseStationData(), {}); }, u"CreateRecord (BaseStationData): No DOM Document open"},
      {[&] { XMLUnits u; return f.ExtractRecord(u, 0, {}); }, u"Units: No DOM Document open"},
      {[&] { XMLFlags x{u"Display", {}}; return f.ExtractRecord(x, 0, {}); }, u"Flags: No DOM Document open"},
      {[&] { return f.ModifyRecord(XMLTopoParameters(), true, 0, {}); }, u"TopoParameters: No DOM Document open"},
      {[&] { return f.ModifyRecord(XMLBTDeviceInfo(), 0, {}); }, u"BluetoothDeviceInfo: No DOM Document open"},
      // A flag set without a name is refused before the open test.
      {[&] { return f.CreateRecord(XMLFlags(), {}); }, u"Flags object requires Name"},
      {[&] { XMLFlags x; return f.ExtractRecord(x, 0, {}); }, u"Flags object requires Name"},
      {[&] { return f.ModifyRecord(XMLFlags(), 0, {}); }, u"Flags object requires Name"},
      {[&] { return f.RemoveRecord(XMLFlags(), 0, {}); }, u"Flags object requires Name"},
  };
  for (const Case &c : cases) {
    // Without the planted text, a call that fails but sets no error could still pass on the
    // message left by the case before it.
    f.SetError(u"stale");
    EXPECT_FALSE(c.call());
    EXPECT_EQ(CString(c.error), f.LastError());
  }
  // A failed load leaves the document closed as well.
  EXPECT_FALSE(f.ReadFromString(u"<VarnelSiteParameters>"));
  EXPECT_FALSE(f.RemoveRecord(XMLUnits(), 0, {}));
  EXPECT_EQ(CString(u"Remove Units Record: No DOM Document open"), f.LastError());
}

TEST(CXMLSiteFile, FindByIndexAndByKey) {
  TestSiteFile f;
  ASSERT_TRUE(f.NewDocument());
  XMLProject p;
  EXPECT_FALSE(f.ExtractRecord(p, 0, {}));
  EXPECT_EQ(CString(u"Extract Record: Could not find DOM Node <Project>"), f.LastError());
  // The offset appears in the error text when the index is not 0, so a plain lookup of the first
  // record gives the shorter message above.
  EXPECT_FALSE(f.ExtractRecord(p, 2, {}));
  EXPECT_EQ(CString(u"Extract Record: Could not find DOM Node <Project> offset 2"), f.LastError());
  // The same single record twice: two elements, reached by index.
  ASSERT_TRUE(f.CreateRecord(XMLProject{u"one"}, {}));
  ASSERT_TRUE(f.CreateRecord(XMLProject{u"two"}, {}));
  // Index 1 is read before index 0 to show that a lookup starts from the beginning and does not
  // depend on the previous one.
  EXPECT_TRUE(f.ExtractRecord(p, 1, {}) && p.Filename == u"two");
  EXPECT_TRUE(f.ExtractRecord(p, 0, {}) && p.Filename == u"one");
  // Modify never creates.
  EXPECT_FALSE(f.ModifyRecord(XMLImportExportData(), 0, {}));
  EXPECT_EQ(CString(u"Modify Record: Could not find DOM Node <ImportExport>"), f.LastError());
  EXPECT_EQ((std::vector<std::u16string>{u"Project", u"Project"}), ChildNames(f.Root()));

  for (const char16_t *name : {u"A", u"B", u"C"}) ASSERT_TRUE(f.CreateRecord(XMLNEE{name, 1, 2, 3}, {}));
  XMLNEE n{u"B"};
  EXPECT_TRUE(f.ExtractRecord(n, 0, {}) && n.Name == u"B");
  // Keys are compared with case: b does not find the entry B.
  n = XMLNEE{u"b"};
  EXPECT_FALSE(f.ExtractRecord(n, 0, {}));
  // A keyed search that fails reports the number of elements it went through. D is compared with
  // A, B and C, so the error names offset 3 although the index passed was 0.
  n = XMLNEE{u"D"};
  EXPECT_FALSE(f.ExtractRecord(n, 0, {}));
  EXPECT_EQ(CString(u"Extract Record: Could not find DOM Node <NEE> offset 3"), f.LastError());
  // The struct is reset before each lookup by position, because extraction writes the found name
  // into it. A leftover name with index 0 would be taken as a key.
  n = XMLNEE{};
  EXPECT_TRUE(f.ExtractRecord(n, 0, {}) && n.Name == u"A");
  n = XMLNEE{};
  EXPECT_TRUE(f.ExtractRecord(n, 1, {}) && n.Name == u"B");
  n = XMLNEE{u"C"}; // with an index other than 0 the name is not a key
  EXPECT_TRUE(f.ExtractRecord(n, 1, {}) && n.Name == u"B");
  // Modify with an empty name and index 0 rewrites the first, its <Name> included.
  ASSERT_TRUE(f.ModifyRecord(XMLNEE{u"", 9, 9, 9}, 0, {}));
  n = XMLNEE{};
  EXPECT_TRUE(f.ExtractRecord(n, 0, {}));
  EXPECT_EQ((XMLNEE{u"", 9, 9, 9}), n);
  // Remove by key: exactly that one; a second removal finds nothing.
  for (const char16_t *name : {u"Red", u"Green", u"Blue"}) ASSERT_TRUE(f.CreateRecord(XMLColour{name, 1, 2, 3}, {}));
  // Taken after the creations, so the flag is already set. The comparison below shows that neither
  // the removal nor the failed second attempt clears it.
  const bool wasChanged = f.Changed();
  EXPECT_TRUE(f.RemoveRecord(XMLColour{u"Green"}, 0, {}));
  EXPECT_FALSE(f.RemoveRecord(XMLColour{u"Green"}, 0, {}));
  // Red and Blue are left after the first removal, so the second search for Green ends at offset
  // 2.
  EXPECT_EQ(CString(u"Remove Record: Could not find DOM Node <Colour> offset 2"), f.LastError());
  EXPECT_EQ(wasChanged, f.Changed());
  // Blue stood at index 2 and has moved up to 1: an index counts the elements now present and is
  // no lasting identity.
  XMLColour c;
  EXPECT_TRUE(f.ExtractRecord(c, 1, {}) && c.Name == u"Blue");
}

TEST(CXMLSiteFile, UnitsRecord) {
  // No locked items: no list elements; reading gives empty lists.
  TestSiteFile f;
  ASSERT_TRUE(f.NewDocument());
  XMLUnits plain;
  ASSERT_TRUE(f.CreateRecord(plain, {}));
  IXMLDOMNodePtr units = f.Root().FirstChild();
  // Fourteen selections plus the password, UseBearings and BearingOffset make 17. Empty lists add
  // no element, so a count above 17 would mean an empty list element was written.
  EXPECT_EQ(17u, ChildNames(units).size());
  XMLUnits read;
  // The lists are filled beforehand so that the equality below proves extraction empties them
  // first and does not append to what the caller had.
  read.LockedMenuItems = {1};
  read.LockedDialogCtrls = {{1, {1}}};
  EXPECT_TRUE(f.ExtractRecord(read, 0, {}));
  EXPECT_EQ(plain, read);

  // Optional elements missing: true, and the caller's values stay; <Coords> missing: false,
  // the rest read. Damaged lists: an entry without <IDD> is passed over, a bad <ID> ends its
  // list, a repeated <IDD> replaces the earlier list, a large <IDD> is folded to 16 bits.
  const std::u16string selections =
      u"<HorizontalDistance>1</HorizontalDistance><DistancePrecision>2</DistancePrecision>"
      u"<VerticalDistance>3</VerticalDistance><Length>4</Length><Angles>5</Angles><Bearings>6</Bearings>"
      u"<VerticalCircle>7</VerticalCircle><Grade>8</Grade><Stationing>10</Stationing><Area>11</Area>"
      u"<Volume>12</Volume>";
  const std::u16string lists =
      u"<LockedMenuItem>5</LockedMenuItem><LockedMenuItem>x</LockedMenuItem><LockedMenuItem>7</LockedMenuItem>"
      u"<LockedDialogCtrl><ID>1</ID></LockedDialogCtrl>"
      u"<LockedDialogCtrl><IDD>300</IDD><ID>31</ID><ID>x</ID><ID>33</ID></LockedDialogCtrl>"
      u"<LockedDialogCtrl><IDD>200</IDD><ID>1</ID></LockedDialogCtrl>"
      u"<LockedDialogCtrl><IDD>200</IDD><ID>2</ID><ID>3</ID></LockedDialogCtrl>"
      u"<LockedDialogCtrl><IDD>65636</IDD></LockedDialogCtrl>"
      u"<LockedDialogItem><IDD>9</IDD></LockedDialogItem>";
  TestSiteFile d = LoadedSite(u"<Units>" + selections + u"<Coords>13</Coords>" + lists +
                          u"<SupervisorPassword>pw</SupervisorPassword></Units>");
  XMLUnits u;
  // Marker values that the document does not contain. If they are still there after the read, the
  // missing optional elements left the fields alone and did not reset them to defaults.
  u.Dimension = 77;
  u.GradePrecision = 78;
  u.UseBearings = true;
  u.BearingOffset = 1.5;
  EXPECT_TRUE(d.ExtractRecord(u, 0, {}));
  EXPECT_EQ(77u, u.Dimension);
  EXPECT_EQ(78u, u.GradePrecision);
  EXPECT_TRUE(u.UseBearings);
  EXPECT_EQ(1.5, u.BearingOffset);
  EXPECT_EQ(13u, u.Coords);
  EXPECT_EQ(CString(u"pw"), u.SupervisorPassword);
  // The value x ends the list after 5, so the valid 7 behind it is not read.
  EXPECT_EQ((std::vector<DWORD>{5}), u.LockedMenuItems);
  // Traced from the input: 65636 minus 65536 is 100, which becomes a key with an empty list. For
  // 200 the second entry wins, so {2, 3} replaces {1}. For 300 the bad x stops the list after 31,
  // and 33 is lost. The entry without <IDD> adds nothing, and neither does <LockedDialogItem>, so
  // there is no key 9.
  EXPECT_EQ((std::map<WORD, std::vector<DWORD>>{{100, {}}, {200, {2, 3}}, {300, {31}}}), u.LockedDialogCtrls);

  TestSiteFile noCoords = LoadedSite(u"<Units>" + selections + u"<SupervisorPassword>pw</SupervisorPassword></Units>");
  XMLUnits v;
  v.Coords = 99;
  // A missing required element makes the result false but does not stop the read. The password
  // stands after the gap and still arrives, so a caller who gets false may hold a partly filled
  // struct.
  EXPECT_FALSE(noCoords.ExtractRecord(v, 0, {}));
  EXPECT_EQ(99u, v.Coords);
  EXPECT_EQ(12u, v.Volume);
  EXPECT_EQ(CString(u"pw"), v.SupervisorPassword);

  // Modify: the missing optional selections are appended at the end of the element, the
  // lists are rewritten and the older list name goes.
  XMLUnits m = u;
  m.LockedMenuItems = {8, 9};
  m.LockedDialogCtrls = {{7, {70}}};
  ASSERT_TRUE(d.ModifyRecord(m, 0, {}));
  // Elements that were present keep their places, which is why SupervisorPassword comes before the
  // appended Dimension. The list elements were removed and added again, so they now stand behind
  // the two appended selections and before UseBearings and BearingOffset.
  EXPECT_EQ((std::vector<std::u16string>{u"HorizontalDistance", u"DistancePrecision", u"VerticalDistance", u"Length",
                                         u"Angles", u"Bearings", u"VerticalCircle", u"Grade", u"Stationing", u"Area",
                                         u"Volume", u"Coords", u"SupervisorPassword", u"Dimension", u"GradePrecision",
                                         u"LockedMenuItem", u"LockedMenuItem", u"LockedDialogCtrl", u"UseBearings",
                                         u"BearingOffset"}),
            ChildNames(d.Root().FirstChild()));
  XMLUnits back;
  EXPECT_TRUE(d.ExtractRecord(back, 0, {}));
  EXPECT_EQ(m, back);

  // A failed create leaves nothing behind; a failed field in a modify leaves the others
  // rewritten and the document still well-formed.
  const std::string before = f.WriteToStringUtf8(false).str();
  const bool changed = f.Changed();
  XMLUnits bad;
  // XML 1.0 does not allow the character U+0001, so the element for this field cannot be built. It
  // is a simple way to make one field fail while the others are valid.
  bad.SupervisorPassword = CString(std::u16string(u"pw\u0001"));
  EXPECT_FALSE(f.CreateRecord(bad, {}));
  EXPECT_EQ(CString(u"SupervisorPassword: Could not create element"), f.LastError());
  EXPECT_EQ(before, f.WriteToStringUtf8(false).str());
  EXPECT_EQ(changed, f.Changed());
  // Creation is all or nothing, but a modification is not rolled back. The call below returns
  // false because of the password, yet Volume must read 5 afterwards and the password must still
  // be the empty one written at first.
  bad.Volume = 5;
  EXPECT_FALSE(f.ModifyRecord(bad, 0, {}));
  XMLUnits after;
  EXPECT_TRUE(f.ExtractRecord(after, 0, {}));
  EXPECT_EQ(5u, after.Volume);
  EXPECT_TRUE(after.SupervisorPassword.IsEmpty());
}

TEST(CXMLSiteFile, ImportExportAndProjectRecords) {
  TestSiteFile f;
  ASSERT_TRUE(f.NewDocument());
  // Modifying a record that is not there fails and must not add one, which the empty root in the
  // next check confirms.
  EXPECT_FALSE(f.ModifyRecord(XMLProject{u"x"}, 0, {}));
  EXPECT_TRUE(ChildNames(f.Root()).empty());
  const XMLImportExportData io{u"LandXML", true, u";", -1, 0};
  ASSERT_TRUE(f.CreateRecord(io, {}));
  XMLImportExportData back;
  EXPECT_TRUE(f.ExtractRecord(back, 0, {}));
  EXPECT_EQ(io, back);
}

// A delimiter of blanks is a value: it survives a save and a reload, in both output forms.
TEST(CXMLSiteFile, BlankDelimitersSurviveSaveAndReload) {
  TempFolder folder;
  ASSERT_TRUE(folder.Ok());
  const CString path(folder.WideFile("site.xml"));
  // Parsers commonly drop text that is nothing but white space, which would turn these delimiters
  // into empty strings. Formatted output adds white space of its own between elements, so both
  // forms are tried with each delimiter.
  for (const char16_t *delimiter : {u" ", u"\t", u"  "})
    for (bool formatted : {false, true}) {
      // The six passes run the same lines, so a failure message needs the delimiter and the output
      // form to be of use.
      SCOPED_TRACE(U8(CString(delimiter)) + (formatted ? " formatted" : " plain"));
      TestSiteFile f;
      ASSERT_TRUE(f.NewDocument());
      const XMLImportExportData io{u"Text", false, delimiter, 0, 2};
      ASSERT_TRUE(f.CreateRecord(io, {}));
      ASSERT_TRUE(f.WriteToFile(path, formatted)) << U8(f.LastError());
      TestSiteFile again;
      ASSERT_TRUE(again.ReadFromFile(path)) << U8(again.LastError());
      XMLImportExportData back;
      ASSERT_TRUE(again.ExtractRecord(back, 0, {}));
      EXPECT_EQ(io, back);
      // The next save writes it again.
      ASSERT_TRUE(again.WriteToFile(path, formatted));
      // The second generation is checked as well, because whatever protects the blanks must
      // survive a load and a save and not just the first write.
      TestSiteFile third;
      ASSERT_TRUE(third.ReadFromFile(path));
      ASSERT_TRUE(third.ExtractRecord(back, 0, {}));
      EXPECT_EQ(io, back);
    }
}

TEST(CXMLSiteFile, SiteParametersRecord) {
  // The numbers 1 to 7 are all different, so a mix-up between neighbouring fields would be seen.
  // DefaultPlaneGridInterval is the 4 and is checked by that value at the end of this test.
  const XMLSiteParameters two{u"m", u"p", u"r", 1, 2, 3, 4, u"s", 5, 6, 7,
                              {{u"A", 1, 2}, {u"B", 3, 4}}, {{u"00:01", u"Dev"}}};
  TestSiteFile f;
  ASSERT_TRUE(f.NewDocument());
  ASSERT_TRUE(f.CreateRecord(two, {}));
  XMLSiteParameters s;
  EXPECT_TRUE(f.ExtractRecord(s, 0, {}));
  EXPECT_EQ(two, s);
  // Modify with no devices: they are gone from the element.
  XMLSiteParameters none = two;
  none.BluetoothDevices.clear();
  none.ComplexSlopeReferences = {{u"C", 5, 6}};
  ASSERT_TRUE(f.ModifyRecord(none, 0, {}));
  // s still holds the device from the first read. The equality therefore also requires extraction
  // to empty the list when the element has no devices.
  EXPECT_TRUE(f.ExtractRecord(s, 0, {}));
  EXPECT_EQ(none, s);
  for (const std::u16string &name : ChildNames(f.Root().FirstChild())) EXPECT_NE(u"BluetoothDeviceInfo", name);

  // The later additions missing: extraction is true; modification appends both at the end,
  // in the order modify handles the fields. An incomplete slope reference ends the list.
  const std::u16string required =
      u"<LastMachineFile>m</LastMachineFile><LastProjectFile>p</LastProjectFile>"
      u"<LightBarZoneWidth>1</LightBarZoneWidth><DefaultContourInterval>2</DefaultContourInterval>"
      u"<DefaultStationInterval>3</DefaultStationInterval><SiteServerName>s</SiteServerName>"
      u"<SiteServerPort>5</SiteServerPort><SiteConnectionTimeout>6</SiteConnectionTimeout>"
      u"<CurrentResourceFile>r</CurrentResourceFile>";
  // The second slope reference lacks <Laser>. Reading stops there, so the list has one entry, A,
  // and the complete C behind it is not read.
  TestSiteFile d = LoadedSite(u"<SiteParameters>" + required +
                          u"<ComplexSlopeReference><Name>A</Name><Bucket>1</Bucket><Laser>2</Laser></ComplexSlopeReference>"
                          u"<ComplexSlopeReference><Name>B</Name><Bucket>3</Bucket></ComplexSlopeReference>"
                          u"<ComplexSlopeReference><Name>C</Name><Bucket>5</Bucket><Laser>6</Laser></ComplexSlopeReference>"
                          u"</SiteParameters>");
  XMLSiteParameters p;
  p.DefaultPlaneGridInterval = 42;
  EXPECT_TRUE(d.ExtractRecord(p, 0, {}));
  EXPECT_EQ(42, p.DefaultPlaneGridInterval);
  ASSERT_EQ(1u, p.ComplexSlopeReferences.size());
  EXPECT_EQ(CString(u"A"), p.ComplexSlopeReferences[0].Name);
  ASSERT_TRUE(d.ModifyRecord(two, 0, {}));
  const std::vector<std::u16string> names = ChildNames(d.Root().FirstChild());
  // The required part has nine elements at positions 0 to 8, so the first appended one must be at
  // 9. The old slope references stood there before, and finding the two additions at 9 and 10
  // shows that they were taken out and written again further back. The size check keeps the fixed
  // positions within the vector.
  ASSERT_GE(names.size(), 11u);
  EXPECT_EQ(u"DefaultPlaneGridInterval", names[9]);
  EXPECT_EQ(u"LastPolylineOffset", names[10]);
  EXPECT_TRUE(d.ExtractRecord(s, 0, {}));
  EXPECT_EQ(two, s);

  // An empty element is filled in the order of the modification: the two later additions
  // after the others.
  TestSiteFile e = LoadedSite(u"<SiteParameters/>");
  // Fields missing from an existing element are created and the result is still true. The record
  // itself has to exist, but its contents need not.
  EXPECT_TRUE(e.ModifyRecord(two, 0, {}));
  EXPECT_EQ((std::vector<std::u16string>{u"LastMachineFile", u"LastProjectFile", u"LightBarZoneWidth",
                                         u"DefaultContourInterval", u"DefaultStationInterval", u"SiteServerName",
                                         u"SiteServerPort", u"SiteConnectionTimeout", u"CurrentResourceFile",
                                         u"DefaultPlaneGridInterval", u"LastPolylineOffset", u"ComplexSlopeReference",
                                         u"ComplexSlopeReference", u"BluetoothDeviceInfo"}),
            ChildNames(e.Root().FirstChild()));
  // A later addition that cannot be rewritten in place is replaced.
  TestSiteFile r = LoadedSite(u"<SiteParameters>" + required +
                          u"<DefaultPlaneGridInterval><x/></DefaultPlaneGridInterval></SiteParameters>");
  ASSERT_TRUE(r.ModifyRecord(two, 0, {}));
  EXPECT_TRUE(r.ExtractRecord(s, 0, {}));
  EXPECT_EQ(4, s.DefaultPlaneGridInterval);
}

TEST(CXMLSiteFile, TopographyAndDrillHoleRecords) {
  const XMLTopoParameters topo{true, 1, 2, 3, 4.5, 5.5, u"L"};
  TestSiteFile f;
  ASSERT_TRUE(f.NewDocument());
  // The create flag does not create a record where none exists. It matters just when a record is
  // found and cannot be modified in place.
  EXPECT_FALSE(f.ModifyRecord(topo, true, 0, {}));
  EXPECT_TRUE(ChildNames(f.Root()).empty());

  // An in-place modification that fails, with the create flag: every topography record
  // under the parent gives way to one new record.
  TestSiteFile d = LoadedSite(u"<TopoParameters><Active>yes</Active><Method>abc</Method><TimeInterval>2</TimeInterval>"
                          u"<LogPosition>3</LogPosition><MinDistance>4.500000</MinDistance><ElevationOffset>5.500000</ElevationOffset>"
                          u"<Layer>L</Layer></TopoParameters><Other/>"
                          u"<TopoParameters><Active>yes</Active></TopoParameters>");
  // The text abc is not a number, so <Method> cannot be rewritten as one. Without the flag that is
  // the end of it, and the error names the field.
  EXPECT_FALSE(d.ModifyRecord(topo, false, 0, {}));
  EXPECT_EQ(CString(u"Modify Int Element (Method): value out of range"), d.LastError());
  ASSERT_TRUE(d.ModifyRecord(topo, true, 0, {}));
  // Both old records are gone, including the second one, which was not addressed by index 0. The
  // new record is added at the end of the parent, so it now follows <Other>.
  EXPECT_EQ((std::vector<std::u16string>{u"Other", u"TopoParameters"}), ChildNames(d.Root()));
  XMLTopoParameters t;
  EXPECT_TRUE(d.ExtractRecord(t, 0, {}));
  EXPECT_EQ(topo, t);
  // When the new record cannot be built, nothing changes.
  TestSiteFile k = LoadedSite(u"<TopoParameters><Method>abc</Method></TopoParameters>");
  const std::string before = k.WriteToStringUtf8(false).str();
  XMLTopoParameters bad = topo;
  // U+0002 is not allowed in XML 1.0, so building the replacement fails as well. The old record
  // must therefore stay until the new one is complete; removing it first would lose it here.
  bad.Layer = CString(std::u16string(u"\u0002"));
  EXPECT_FALSE(k.ModifyRecord(bad, true, 0, {}));
  EXPECT_EQ(before, k.WriteToStringUtf8(false).str());
  EXPECT_FALSE(k.Changed());

  // A drill-hole record without <HoleDiameter>: false with the rest read; a modification
  // appends it at the end without a rebuild. An empty record is filled in the modify order.
  const XMLHoleParameters hole{1, 0.1, 2, 3, 4, 5, 6, 7, 8, 9, u"R", u"C"};
  TestSiteFile h = LoadedSite(u"<HoleParameters><HoleDirectionSource>1</HoleDirectionSource><HoleDirection>2</HoleDirection>"
                          u"<HoleAngle>3</HoleAngle><HoleSpacing>5</HoleSpacing><HoleBurden>4</HoleBurden>"
                          u"<HoleExtension>8</HoleExtension><HoleDepth>7</HoleDepth><HoleDepthSource>6</HoleDepthSource>"
                          u"<HoleNumbering>9</HoleNumbering><HoleStartRow>R</HoleStartRow><HoleStartCol>C</HoleStartCol>"
                          u"</HoleParameters>");
  XMLHoleParameters x;
  // The marker 0.5 must stay, as the element is missing. Putting 0.1 in its place afterwards lets
  // one comparison of the whole struct prove that the other eleven fields were read.
  x.HoleDiameter = 0.5;
  EXPECT_FALSE(h.ExtractRecord(x, 0, {}));
  EXPECT_EQ(0.5, x.HoleDiameter);
  x.HoleDiameter = 0.1;
  EXPECT_EQ(hole, x);
  ASSERT_TRUE(h.ModifyRecord(hole, true, 0, {}));
  EXPECT_EQ(u"HoleDiameter", ChildNames(h.Root().FirstChild()).back());
  EXPECT_TRUE(h.ExtractRecord(x, 0, {}));
  EXPECT_EQ(hole, x);
  TestSiteFile e = LoadedSite(u"<HoleParameters/>");
  // The create flag is false here, yet the call succeeds: adding missing elements to a record that
  // exists is part of a normal modification.
  EXPECT_TRUE(e.ModifyRecord(hole, false, 0, {}));
  EXPECT_EQ((std::vector<std::u16string>{u"HoleDirectionSource", u"HoleDirection", u"HoleAngle", u"HoleSpacing",
                                         u"HoleBurden", u"HoleDepth", u"HoleExtension", u"HoleDiameter",
                                         u"HoleDepthSource", u"HoleNumbering", u"HoleStartRow", u"HoleStartCol"}),
            ChildNames(e.Root().FirstChild()));
}

TEST(CXMLSiteFile, MachineClientRecord) {
  TestSiteFile f = LoadedSite(u"<SiteMachineClient><CurrentOperator>o</CurrentOperator><CurrentActivity>a</CurrentActivity>"
                          u"<CurrentDelay>d</CurrentDelay><CurrentMaterial>m</CurrentMaterial>"
                          u"<LastSelectedClient>3</LastSelectedClient></SiteMachineClient>");
  XMLSiteMachineClient c;
  // <ClientName> and <LastAssignedTask> are absent from the document. Both are optional, so the
  // result is true and these two values must come back as the caller set them.
  c.ClientName = u"keep";
  c.LastAssignedTask = 12;
  EXPECT_TRUE(f.ExtractRecord(c, 0, {}));
  EXPECT_EQ((XMLSiteMachineClient{u"o", u"a", u"d", u"m", u"keep", 3, 12}), c);
}

TEST(CXMLSiteFile, FlagSets) {
  TestSiteFile f;
  ASSERT_TRUE(f.NewDocument());
  const XMLFlags display{u"Display", {{u"ShowGrid", true}, {u"Labels", false}}};
  // The same set is created twice on purpose: creation does not merge by name, and the index then
  // tells the two apart.
  ASSERT_TRUE(f.CreateRecord(display, {}));
  ASSERT_TRUE(f.CreateRecord(display, {}));
  EXPECT_EQ((std::vector<std::u16string>{u"Labels", u"ShowGrid"}), ChildNames(f.Root().FirstChild()));
  // Only the flags the caller names are read.
  XMLFlags only{u"Display", {{u"ShowGrid", false}}};
  EXPECT_TRUE(f.ExtractRecord(only, 0, {}));
  EXPECT_EQ((std::map<CString, bool>{{u"ShowGrid", true}}), only.FlagValues);
  XMLFlags missing{u"Display", {{u"Missing", true}}};
  // The set is found but the one flag asked for is not, so the result is false and the caller's
  // true is left as it was.
  EXPECT_FALSE(f.ExtractRecord(missing, 0, {}));
  EXPECT_EQ((std::map<CString, bool>{{u"Missing", true}}), missing.FlagValues);
  XMLFlags empty{u"Display", {}};
  EXPECT_FALSE(f.ExtractRecord(empty, 0, {}));
  EXPECT_EQ(CString(u"Extract Record: No flag named to read"), f.LastError());
  // Modify the second set: the first stays.
  ASSERT_TRUE(f.ModifyRecord(XMLFlags{u"Display", {{u"ShowGrid", false}, {u"New", true}}}, 1, {}));
  // The first set has no New, yet this read returns true and leaves New as given, because ShowGrid
  // is found. Asking for a missing flag alone returned false above.
  XMLFlags first{u"Display", {{u"ShowGrid", false}, {u"New", false}}};
  EXPECT_TRUE(f.ExtractRecord(first, 0, {}));
  EXPECT_EQ((std::map<CString, bool>{{u"New", false}, {u"ShowGrid", true}}), first.FlagValues);
  // The starting values are the opposite of those expected, so all three must really be read from
  // the document.
  XMLFlags second{u"Display", {{u"ShowGrid", true}, {u"New", false}, {u"Labels", true}}};
  EXPECT_TRUE(f.ExtractRecord(second, 1, {}));
  EXPECT_EQ((std::map<CString, bool>{{u"Labels", false}, {u"New", true}, {u"ShowGrid", false}}), second.FlagValues);
}

TEST(CXMLSiteFile, HostileNamesAndDamagedDocumentsChangeNothingElse) {
  const Golden g;
  TestSiteFile f;
  ASSERT_TRUE(f.NewDocument());
  g.CreateAll(f);
  const std::string before = f.WriteToStringUtf8(false).str();

  struct Case {
    std::function<bool()> call;
    const char16_t *error;
  };
  // Declared outside the table because the lambdas fill it by reference and need a variable that
  // outlives the building of the table.
  XMLFlags x;
  // Names such as *, //Units and node() mean something in XPath, and the golden records contain
  // elements they would match. They must be taken as literal names that match nothing. The third
  // case has one valid flag before the bad one, so the half-built set must be dropped as a whole.
  // The offsets follow from the golden records: two NEE elements give offset 2 and one colour
  // gives offset 1. An index of -1 is refused in the same way as one past the end.
  const Case cases[] = {
      {[&] { return f.CreateRecord(XMLFlags{u"a b", {{u"F", true}}}, {}); }, u"a b: Could not create element"},
      {[&] { return f.CreateRecord(XMLFlags{u"*", {}}, {}); }, u"*: Could not create element"},
      {[&] { return f.CreateRecord(XMLFlags{u"Set", {{u"ok", true}, {u"bad flag", true}}}, {}); },
       u"bad flag: Could not create element"},
      {[&] { return f.RemoveRecord(XMLFlags{u"*", {}}, 0, {}); }, u"Remove Record: Could not find DOM Node <*>"},
      {[&] { return f.RemoveRecord(XMLFlags{u"Units|Project", {}}, 0, {}); },
       u"Remove Record: Could not find DOM Node <Units|Project>"},
      {[&] { return f.RemoveRecord(XMLFlags{u"//Units", {}}, 0, {}); }, u"Remove Record: Could not find DOM Node <//Units>"},
      {[&] { return f.ModifyRecord(XMLFlags{u"*", {{u"HorizontalDistance", true}}}, 0, {}); },
       u"Modify Record: Could not find DOM Node <*>"},
      {[&] { x = XMLFlags{u"node()", {{u"Name", true}}}; return f.ExtractRecord(x, 0, {}); },
       u"Extract Record: Could not find DOM Node <node()>"},
      {[&] { x = XMLFlags{u"Display", {{u"*", true}}}; return f.ExtractRecord(x, 0, {}); },
       u"Extract Record: Could not find DOM Node <*>"},
      {[&] { return f.RemoveRecord(XMLNEE{u"*"}, 0, {}); }, u"Remove Record: Could not find DOM Node <NEE> offset 2"},
      {[&] { return f.RemoveRecord(XMLColour{u"' or '1'='1"}, 0, {}); },
       u"Remove Record: Could not find DOM Node <Colour> offset 1"},
      {[&] { return f.RemoveRecord(XMLUnits(), -1, {}); }, u"Remove Record: Could not find DOM Node <Units> offset -1"},
      {[&] { return f.RemoveRecord(XMLUnits(), 1, {}); }, u"Remove Record: Could not find DOM Node <Units> offset 1"},
  };
  for (const Case &c : cases) {
    EXPECT_FALSE(c.call());
    EXPECT_EQ(CString(c.error), f.LastError());
    // The whole text is compared after each case, so an unwanted change is reported at the call
    // that made it.
    EXPECT_EQ(before, f.WriteToStringUtf8(false).str());
  }

  // Damaged records: what can be read is read, nothing is written, no other record moves.
  const std::u16string damaged[] = {
      u"<Units><HorizontalDistance><x/></HorizontalDistance><Coords>-5</Coords>"
      u"<LockedDialogCtrl><IDD>4294967296</IDD></LockedDialogCtrl></Units>",
      u"<SiteParameters><ComplexSlopeReference/><BluetoothDeviceInfo><Name><a/></Name></BluetoothDeviceInfo></SiteParameters>",
      u"<BaseStationData><Radio>text</Radio><LastWGS84><Latitude>NaN</Latitude><Height>1e400</Height></LastWGS84>"
      u"</BaseStationData>",
      u"<NEE><Name>A</Name></NEE><NEE/><NEE><Name>B</Name><Northing>x</Northing></NEE>",
      u"<Display><ShowGrid><ShowGrid>yes</ShowGrid></ShowGrid></Display>",
  };
  for (const std::u16string &body : damaged) {
    TestSiteFile d = LoadedSite(u"<Project><Filename>keep</Filename></Project>" + body);
    const std::string text = d.WriteToStringUtf8(false).str();
    Golden read;
    XMLFlags flags{u"Display", {{u"ShowGrid", false}}};
    XMLNEE b{u"B"};
    // The results are ignored on purpose. A body holds one kind of record, so the calls for the
    // other kinds find nothing. What counts is that extraction returns and leaves the serialized
    // text as it was.
    d.ExtractRecord(read.units, 0, {});
    d.ExtractRecord(read.site, 0, {});
    d.ExtractRecord(read.station, 0, {});
    d.ExtractRecord(b, 0, {});
    d.ExtractRecord(flags, 0, {});
    EXPECT_EQ(text, d.WriteToStringUtf8(false).str());
    // The undamaged record in front must still be readable after the failed reads.
    XMLProject p;
    EXPECT_TRUE(d.ExtractRecord(p, 0, {}) && p.Filename == u"keep");
  }
}

TEST(CXMLSiteFile, BaseStationRecord) {
  // Unset coordinates are written as zeros and read back as zeros.
  XMLBaseStationData unset = Golden().station;
  unset.Latitude = unset.Longitude = unset.Height = geo_null;
  TestSiteFile f;
  ASSERT_TRUE(f.NewDocument());
  ASSERT_TRUE(f.CreateRecord(unset, {}));
  // Unset coordinates do not come back as unset: geo_null is written as 0.000000 and read as 0.0,
  // so a reader of the file cannot tell it from a true zero.
  EXPECT_NE(std::string::npos, f.WriteToStringUtf8(false).str().find("<Latitude>0.000000</Latitude>"));
  XMLBaseStationData b;
  EXPECT_TRUE(f.ExtractRecord(b, 0, {}));
  EXPECT_EQ(0.0, b.Latitude);
  EXPECT_EQ(0.0, b.Height);

  const std::u16string radio =
      u"<Radio><Type>T</Type><Port>1</Port><PortIndex>2</PortIndex><BaudRate>9600</BaudRate>"
      u"<CorrectionType>C</CorrectionType><GSMPin>0000</GSMPin></Radio>";
  // The file holds the coordinates multiplied by a million. The reads below give 500000 / 1000000
  // = 0.5, -0.25 and 1.0. The second and third values also show that a number without decimals is
  // accepted.
  const std::u16string position =
      u"<LastWGS84><Latitude>500000.000000</Latitude><Longitude>-250000</Longitude><Height>1000000</Height></LastWGS84>";
  const std::u16string older =
      u"<AntennaHeight>1.5</AntennaHeight><AntennaType>A</AntennaType>"
      u"<AntennaHeightMeasuredToBase>yes</AntennaHeightMeasuredToBase><UseCoop>no</UseCoop>"
      u"<UseMultiPath>no</UseMultiPath><UseGlonass>yes</UseGlonass>";
  // Without the four later additions: true, and the caller's values stay; a modification
  // appends them at the end.
  TestSiteFile d = LoadedSite(u"<BaseStationData>" + radio + position + older + u"</BaseStationData>");
  XMLBaseStationData r;
  r.UseGalileo = true;
  r.BaseDescription = u"mine";
  EXPECT_TRUE(d.ExtractRecord(r, 0, {}));
  EXPECT_EQ(0.5, r.Latitude);
  EXPECT_EQ(-0.25, r.Longitude);
  EXPECT_EQ(1.0, r.Height);
  EXPECT_TRUE(r.UseGalileo);
  EXPECT_EQ(CString(u"mine"), r.BaseDescription);
  // The PIN is kept as text. Read as a number, 0000 would lose its leading zeros.
  EXPECT_EQ(CString(u"0000"), r.GSMPin);
  ASSERT_TRUE(d.ModifyRecord(r, 0, {}));
  std::vector<std::u16string> names = ChildNames(d.Root().FirstChild());
  EXPECT_EQ((std::vector<std::u16string>(names.end() - 4, names.end())),
            (std::vector<std::u16string>{u"UseGalileo", u"UseBeidou", u"UseQZSS", u"BaseDescription"}));

  // Without <Radio>: extraction false with the rest read; modification false, the other
  // elements rewritten, and still no <Radio>.
  TestSiteFile n = LoadedSite(u"<BaseStationData>" + position + older + u"</BaseStationData>");
  XMLBaseStationData q;
  // The marker shows that the fields inside the missing <Radio> are left alone, while the position
  // and antenna fields after it are still read.
  q.Type = u"caller";
  EXPECT_FALSE(n.ExtractRecord(q, 0, {}));
  EXPECT_EQ(CString(u"caller"), q.Type);
  EXPECT_EQ(0.5, q.Latitude);
  EXPECT_EQ(CString(u"A"), q.AntennaType);
  q.AntennaType = u"B";
  // Unlike the missing later additions, a missing <Radio> is not created by a modification. The
  // result is false, but the antenna type has already been changed in the document, so false does
  // not mean that nothing was written.
  EXPECT_FALSE(n.ModifyRecord(q, 0, {}));
  XMLBaseStationData again;
  // The result is not checked, since <Radio> is still missing and extraction returns false again.
  // The antenna type is read all the same.
  n.ExtractRecord(again, 0, {});
  EXPECT_EQ(CString(u"B"), again.AntennaType);
  for (const std::u16string &name : ChildNames(n.Root().FirstChild())) EXPECT_NE(u"Radio", name);

  // Without <LastWGS84>: false, and the caller's coordinates are left exactly as they were.
  TestSiteFile w = LoadedSite(u"<BaseStationData>" + radio + older + u"</BaseStationData>");
  XMLBaseStationData c;
  // One real value and one null: scaling, or a default of zero, applied to fields that were not
  // read would change at least one of them.
  c.Latitude = 2.0;
  c.Longitude = geo_null;
  EXPECT_FALSE(w.ExtractRecord(c, 0, {}));
  EXPECT_EQ(2.0, c.Latitude);
  EXPECT_TRUE(geo_is_null(c.Longitude));
}

TEST(CXMLSiteFile, SecretsNeverReachAnErrorTextOrTheDebugOutput) {
  std::u16string debugOutput;
  // The sink collects the debug output in a local string by reference, so the previous sink has to
  // be put back before that string goes out of scope.
  platform::DebugSink previous = platform::SetDebugSink([&](const std::u16string &line) { debugOutput += line; });
  // The control characters make the values impossible to write, which forces the error paths that
  // have the password and the PIN at hand.
  const CString password(std::u16string(u"TopSecret\u0001"));
  const CString pin(std::u16string(u"9876\u0002"));
  TestSiteFile f;
  std::vector<CString> errors;
  XMLUnits units;
  units.SupervisorPassword = password;
  XMLBaseStationData station;
  station.GSMPin = pin;
  // The first attempt is made before a document is open, so the early error is collected too.
  EXPECT_FALSE(f.CreateRecord(units, {}));
  errors.push_back(f.LastError());
  ASSERT_TRUE(f.NewDocument());
  EXPECT_FALSE(f.CreateRecord(units, {}));
  errors.push_back(f.LastError());
  EXPECT_FALSE(f.CreateRecord(station, {}));
  errors.push_back(f.LastError());
  // Plain records are needed now, because a modification of a missing record would fail at the
  // lookup and would not reach the password or the PIN.
  ASSERT_TRUE(f.CreateRecord(XMLUnits(), {}));
  ASSERT_TRUE(f.CreateRecord(XMLBaseStationData(), {}));
  EXPECT_FALSE(f.ModifyRecord(units, 0, {}));
  errors.push_back(f.LastError());
  EXPECT_FALSE(f.ModifyRecord(station, 0, {}));
  errors.push_back(f.LastError());
  platform::SetDebugSink(previous);
  for (const CString &e : errors) {
    EXPECT_EQ(-1, e.Find(u"TopSecret")) << U8(e);
    EXPECT_EQ(-1, e.Find(u"9876")) << U8(e);
  }
  // The capture must be empty altogether, which is stricter than a search for the two values.
  EXPECT_TRUE(debugOutput.empty());
}

// The seeds of the site records' fuzz target: site documents as our writers make them.
TEST(CXMLSiteFile, FuzzSeedsAreWhatTheWritersMake) {
  // Both files come from the same document, one indented and one flat, so a change to the golden
  // values or to the writer affects the two together.
  const Golden g;
  TestSiteFile f;
  ASSERT_TRUE(f.NewDocument());
  g.CreateAll(f);
  CheckFuzzSeed("site_records", "every_record.xml", f.WriteToStringUtf8(true).str());
  CheckFuzzSeed("site_records", "every_record_flat.xml", f.WriteToStringUtf8(false).str());
  TestSiteFile two;
  ASSERT_TRUE(two.NewDocument());
  ASSERT_TRUE(two.CreateRecord(g.units, {}));
  ASSERT_TRUE(two.CreateRecord(g.station, {}));
  // A second units record with the station between the two gives the seed a repeated record that
  // is reached by an index above 0.
  ASSERT_TRUE(two.CreateRecord(g.units, {}));
  XMLFlags flags{u"Flags", {{u"A", true}, {u"B", false}, {u"C", true}}};
  ASSERT_TRUE(two.CreateRecord(flags, {}));
  CheckFuzzSeed("site_records", "repeated_records.xml", two.WriteToStringUtf8(true).str());
}

} // namespace
