/*
 * Pins down the XML document class: the exact text it writes, how typed values are stored and
 * read, which message each failure leaves, and what happens to files on disk when a read or write
 * fails. Most tests build or load a document, act on it through element calls opened up by
 * TestBaseFile, then compare the returned status, the last error, the changed flag or the whole
 * output. BuildEveryValue, kEveryValue and ExpectEveryValue belong together, as writer, expected
 * bytes and reader of one document; a change to one needs the others changed too.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <string>

#include "TempFolder.h"
#include "XmlTestSupport.h"
#include "foundation/GeoConstants.h"
#include "xmldoc/CXMLBaseFile.h"

namespace {

// The protected element operations, opened for the tests.
class TestBaseFile : public CXMLBaseFile {
public:
  TestBaseFile() = default;
  // Makes a view that shares the other object's document, which is not the same as copying the
  // object: the view starts with an empty last error and a zero class id.
  explicit TestBaseFile(CXMLBaseFile *other) : CXMLBaseFile(other) {}
  using CXMLBaseFile::AppendXMLboolElement;
  using CXMLBaseFile::AppendXMLDoubleElement;
  using CXMLBaseFile::AppendXMLDWORDElement;
  using CXMLBaseFile::AppendXMLElement;
  using CXMLBaseFile::AppendXMLIntElement;
  using CXMLBaseFile::AppendXMLStringElement;
  using CXMLBaseFile::ExtractXMLboolElement;
  using CXMLBaseFile::ExtractXMLDoubleElement;
  using CXMLBaseFile::ExtractXMLDWORDElement;
  using CXMLBaseFile::ExtractXMLElement;
  using CXMLBaseFile::ExtractXMLIntElement;
  using CXMLBaseFile::ExtractXMLStringElement;
  using CXMLBaseFile::ModifyXMLboolElement;
  using CXMLBaseFile::ModifyXMLDoubleElement;
  using CXMLBaseFile::ModifyXMLDWORDElement;
  using CXMLBaseFile::ModifyXMLIntElement;
  using CXMLBaseFile::ModifyXMLStringElement;
  using CXMLBaseFile::ParseClassIdText;
  using CXMLBaseFile::RemoveXMLElement;
  using CXMLBaseFile::SetError;
  // Gives access to the live root node, so what a test appends under it changes the document
  // itself.
  IXMLDOMNodePtr Root() const { return m_pRoot; }
  const XMLClassId &ClassId() const { return m_clsid; }
};

// A parse failure is reported but does not stop the caller, which then works on an object with no
// document. The source text is fixed in each test, so a report from here points at the test data.
TestBaseFile Loaded(const char16_t *xml) {
  TestBaseFile f;
  EXPECT_TRUE(f.ReadFromString(xml)) << U8(f.LastError());
  return f;
}

TEST(CXMLBaseFile, NewDocumentTexts) {
  TestBaseFile f;
  EXPECT_EQ(CString(u"None"), f.LastError());
  ASSERT_TRUE(f.NewDocument());
  EXPECT_FALSE(f.Changed());
  // The formatted UTF-8 form names its encoding and the wide form leaves it out, as its text is
  // not UTF-8. Both add standalone="no", while the unformatted forms of a new document carry the
  // version alone.
  EXPECT_EQ("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\r\n<VarnelXML/>\r\n",
            f.WriteToStringUtf8(true).str());
  EXPECT_EQ(CString(u"<?xml version=\"1.0\" standalone=\"no\"?>\r\n<VarnelXML/>\r\n"), f.WriteToStringW(true));
  EXPECT_EQ(CString(u"<?xml version=\"1.0\"?>\r\n<VarnelXML/>\r\n"), f.WriteToStringW(false));
  EXPECT_EQ("<?xml version=\"1.0\"?>\r\n<VarnelXML/>\r\n", f.WriteToStringUtf8(false).str());
  // The unformatted UTF-8 text names its encoding where the DOM's text has the standalone form.
  TestBaseFile s = Loaded(u"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?><r/>");
  EXPECT_EQ("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\r\n<r/>\r\n", s.WriteToStringUtf8(false).str());
  EXPECT_EQ(CString(u"<?xml version=\"1.0\" standalone=\"no\"?>\r\n<r/>\r\n"), s.WriteToStringW(false));
}

// A document with every value type (and the unset forms) as the writers make it.
void BuildEveryValue(TestBaseFile &f) {
  // The ASSERT macros leave only this helper, so a caller continues with whatever was built so
  // far; the comparison with kEveryValue then fails as well.
  ASSERT_TRUE(f.NewDocument());
  IXMLDOMNodePtr root = f.Root();
  ASSERT_TRUE(f.AppendXMLIntElement(root, u"Int", 5));
  ASSERT_TRUE(f.AppendXMLIntElement(root, u"IntNegative", -7));
  ASSERT_TRUE(f.AppendXMLIntElement(root, u"IntNull", geo_unset_int));
  // Above the signed 32-bit maximum of 2147483647. A writer that went through a signed integer
  // would produce -294967296.
  ASSERT_TRUE(f.AppendXMLDWORDElement(root, u"DWORD", 4000000000u));
  ASSERT_TRUE(f.AppendXMLDWORDElement(root, u"DWORDNull", geo_unset_uint));
  ASSERT_TRUE(f.AppendXMLDoubleElement(root, u"Double", 1.5));
  // Doubles are written with six decimals, so this is stored as 0.123457 and the seventh digit is
  // lost for good.
  ASSERT_TRUE(f.AppendXMLDoubleElement(root, u"DoubleRounded", 0.1234567));
  ASSERT_TRUE(f.AppendXMLDoubleElement(root, u"DoubleNegative", -2.25));
  ASSERT_TRUE(f.AppendXMLDoubleElement(root, u"DoubleNull", geo_null));
  ASSERT_TRUE(f.AppendXMLboolElement(root, u"BoolYes", true));
  ASSERT_TRUE(f.AppendXMLboolElement(root, u"BoolNo", false));
  // In element text &, < and > are escaped while both kinds of quotes stay as they are. The two
  // non-ASCII characters become the UTF-8 bytes C3 84 and E2 82 AC in the expected text.
  ASSERT_TRUE(f.AppendXMLStringElement(root, u"String", u"a & b < c > \"d\" 'e' \u00C4\u20AC"));
  ASSERT_TRUE(f.AppendXMLStringElement(root, u"StringEmpty", u""));
  IXMLDOMNodePtr group, empty;
  ASSERT_TRUE(f.AppendXMLElement(root, u"Group", group, u"Test"));
  ASSERT_TRUE(f.AppendXMLIntElement(group, u"Inner", 1));
  ASSERT_TRUE(f.AppendXMLElement(group, u"EmptyGroup", empty, u"Test"));
}

// The layout is part of the contract: CRLF line ends, four spaces per level, unset values as NULL,
// and empty elements in the short form, whether they were made as an empty string or as an empty
// group.
const std::string kEveryValue =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\r\n"
    "<VarnelXML>\r\n"
    "    <Int>5</Int>\r\n"
    "    <IntNegative>-7</IntNegative>\r\n"
    "    <IntNull>NULL</IntNull>\r\n"
    "    <DWORD>4000000000</DWORD>\r\n"
    "    <DWORDNull>NULL</DWORDNull>\r\n"
    "    <Double>1.500000</Double>\r\n"
    "    <DoubleRounded>0.123457</DoubleRounded>\r\n"
    "    <DoubleNegative>-2.250000</DoubleNegative>\r\n"
    "    <DoubleNull>NULL</DoubleNull>\r\n"
    "    <BoolYes>yes</BoolYes>\r\n"
    "    <BoolNo>no</BoolNo>\r\n"
    "    <String>a &amp; b &lt; c &gt; \"d\" 'e' \xC3\x84\xE2\x82\xAC</String>\r\n"
    "    <StringEmpty/>\r\n"
    "    <Group>\r\n"
    "        <Inner>1</Inner>\r\n"
    "        <EmptyGroup/>\r\n"
    "    </Group>\r\n"
    "</VarnelXML>\r\n";

// The variables are reused from read to read, so each check joins the returned status with the
// value; a failed read could otherwise pass on what the previous one left behind.
void ExpectEveryValue(TestBaseFile &f) {
  IXMLDOMNodePtr root = f.Root();
  int32_t i = 0;
  DWORD d = 0;
  double x = 0;
  bool b = false;
  CString s;
  EXPECT_TRUE(f.ExtractXMLIntElement(root, u"Int", i) && i == 5);
  EXPECT_TRUE(f.ExtractXMLIntElement(root, u"IntNegative", i) && i == -7);
  EXPECT_TRUE(f.ExtractXMLIntElement(root, u"IntNull", i) && i == geo_unset_int);
  EXPECT_TRUE(f.ExtractXMLDWORDElement(root, u"DWORD", d) && d == 4000000000u);
  EXPECT_TRUE(f.ExtractXMLDWORDElement(root, u"DWORDNull", d) && d == geo_unset_uint);
  EXPECT_TRUE(f.ExtractXMLDoubleElement(root, u"Double", x) && x == 1.5);
  // Expects the stored 0.123457 and not the 0.1234567 that was written, so a second write gives
  // the same text again.
  EXPECT_TRUE(f.ExtractXMLDoubleElement(root, u"DoubleRounded", x) && x == 0.123457);
  EXPECT_TRUE(f.ExtractXMLDoubleElement(root, u"DoubleNegative", x) && x == -2.25);
  EXPECT_TRUE(f.ExtractXMLDoubleElement(root, u"DoubleNull", x) && geo_is_null(x));
  EXPECT_TRUE(f.ExtractXMLboolElement(root, u"BoolYes", b) && b);
  EXPECT_TRUE(f.ExtractXMLboolElement(root, u"BoolNo", b) && !b);
  EXPECT_TRUE(f.ExtractXMLStringElement(root, u"String", s) && s == u"a & b < c > \"d\" 'e' \u00C4\u20AC");
  EXPECT_TRUE(f.ExtractXMLStringElement(root, u"StringEmpty", s) && s.IsEmpty());
  IXMLDOMNodePtr group;
  // ASSERT, because the read of <Inner> below needs a real parent node.
  ASSERT_TRUE(f.ExtractXMLElement(root, u"Group", group, u"Test", 0));
  EXPECT_TRUE(f.ExtractXMLIntElement(group, u"Inner", i) && i == 1);
}

TEST(CXMLBaseFile, EveryValueWrittenReloadedAndWrittenAgainIsByteIdentical) {
  TempFolder tmp;
  ASSERT_TRUE(tmp.Ok());
  TestBaseFile f;
  BuildEveryValue(f);
  EXPECT_TRUE(f.Changed());
  const std::u16string path = tmp.WideFile("every.xml");
  ASSERT_TRUE(f.WriteToFile(CString(path), true)) << U8(f.LastError());
  // A successful write to a named path also makes it the document's path.
  EXPECT_EQ(CString(path), f.FilePath());
  EXPECT_EQ(kEveryValue, ReadAll(tmp.File("every.xml")));
  // XmllintAccepts may give no answer, in which case this outside check is passed over instead of
  // failing the test.
  if (auto ok = XmllintAccepts(tmp.File("every.xml"))) {
    EXPECT_TRUE(*ok);
  }

  TestBaseFile g;
  ASSERT_TRUE(g.ReadFromFile(CString(path))) << U8(g.LastError());
  EXPECT_FALSE(g.Changed());
  EXPECT_EQ(kEveryValue, g.WriteToStringUtf8(true).str());
  ExpectEveryValue(g);
  // WriteToFile with no path writes back to the file it was read from.
  ASSERT_TRUE(g.WriteToFile(CString(), true));
  EXPECT_EQ(kEveryValue, ReadAll(tmp.File("every.xml")));
  // The unformatted form loads back to the same document too.
  ASSERT_TRUE(g.WriteToFile(CString(tmp.WideFile("flat.xml")), false));
  if (auto ok = XmllintAccepts(tmp.File("flat.xml"))) {
    EXPECT_TRUE(*ok);
  }
  TestBaseFile h;
  ASSERT_TRUE(h.ReadFromFile(CString(tmp.WideFile("flat.xml"))));
  // The flat file has no indentation to preserve, yet printing it formatted gives the same bytes,
  // so the layout depends on the content and not on how the file was stored.
  EXPECT_EQ(kEveryValue, h.WriteToStringUtf8(true).str());
}

TEST(CXMLBaseFile, NumbersKeepTheirPointInACommaLocale) {
  CommaLocale comma;
  if (!comma.Ok()) GTEST_SKIP() << "no locale with a decimal comma can be had here";
  char probe[16];
  // Guards against a test that proves nothing: if the locale had not taken effect, the checks
  // below would pass for the wrong reason.
  std::snprintf(probe, sizeof probe, "%.1f", 1.5);
  ASSERT_STREQ("1,5", probe); // the process really writes commas now
  TestBaseFile f;
  BuildEveryValue(f);
  EXPECT_EQ(kEveryValue, f.WriteToStringUtf8(true).str());
  // The reading side matters as much as the writing side. Number parsing that followed the locale
  // would stop at the point and take 1.500000 as 1.
  TestBaseFile g = Loaded(CString(f.WriteToStringW(false)).GetString());
  ExpectEveryValue(g);
  double x = 0;
  // Modifying is checked apart from appending, because it has to both read the old text and write
  // the new one under the comma locale.
  ASSERT_TRUE(f.ModifyXMLDoubleElement(f.Root(), u"Double", 0.25));
  EXPECT_TRUE(f.ExtractXMLDoubleElement(f.Root(), u"Double", x) && x == 0.25);
}

TEST(CXMLBaseFile, TypedValueEdgeCases) {
  TestBaseFile f = Loaded(u"<r><n>NULL</n><lower>null</lower><e></e><y1>Yes</y1><y2>YES</y2><y3>1</y3>"
                          u"<y4>true</y4><blank> 12 </blank><half>2.5</half><half>3.5</half><neg>-0.5</neg>"
                          u"<big>4294967296</big><minus>-1</minus><num>12.5abc</num><word>abc</word></r>");
  IXMLDOMNodePtr r = f.Root();
  // The start values differ from the expected results, so a failed call that still writes to its
  // output can be seen.
  int32_t i = 99;
  DWORD d = 99;
  double x = 99;
  bool b = true;
  CString s = u"keep";

  EXPECT_TRUE(f.ExtractXMLIntElement(r, u"n", i) && i == geo_unset_int);
  EXPECT_TRUE(f.ExtractXMLDWORDElement(r, u"n", d) && d == geo_unset_uint);
  EXPECT_TRUE(f.ExtractXMLDoubleElement(r, u"n", x) && geo_is_null(x));
  // The NULL read above replaced i with geo_unset_int, so it is reset before checking that a
  // failure leaves it alone. The marker is case-sensitive: "null" is an ordinary text that is no
  // integer.
  i = 99;
  EXPECT_FALSE(f.ExtractXMLIntElement(r, u"lower", i));
  EXPECT_EQ(99, i);
  EXPECT_EQ(CString(u"Extract Int Element (lower): value out of range"), f.LastError());

  // An empty element: String "" and Double 0.0 succeed; Int, DWORD and bool fail.
  EXPECT_TRUE(f.ExtractXMLStringElement(r, u"e", s) && s.IsEmpty());
  EXPECT_TRUE(f.ExtractXMLDoubleElement(r, u"e", x) && x == 0.0);
  EXPECT_FALSE(f.ExtractXMLIntElement(r, u"e", i));
  EXPECT_FALSE(f.ExtractXMLDWORDElement(r, u"e", d));
  EXPECT_FALSE(f.ExtractXMLboolElement(r, u"e", b));
  // Three reads failed on the empty element, and the bool still has its starting value.
  EXPECT_TRUE(b);

  // "yes" counts in any of these letter cases. Other text, including 1, true and NULL, reads as
  // false with success and not as an error, so bool has no unset form.
  for (const char16_t *name : {u"y1", u"y2"}) EXPECT_TRUE(f.ExtractXMLboolElement(r, name, b) && b) << U8(name);
  for (const char16_t *name : {u"y3", u"y4", u"n"}) EXPECT_TRUE(f.ExtractXMLboolElement(r, name, b) && !b) << U8(name);

  // Integer texts: blanks around, a fraction rounded half to even, the type's range.
  EXPECT_TRUE(f.ExtractXMLIntElement(r, u"blank", i) && i == 12);
  // Half to even gives 2.5 as 2 and 3.5 as 4, where rounding halves upward would give 3 and 4.
  EXPECT_TRUE(f.ExtractXMLIntElement(r, u"half", i, 0) && i == 2);
  EXPECT_TRUE(f.ExtractXMLIntElement(r, u"half", i, 1) && i == 4);
  EXPECT_TRUE(f.ExtractXMLIntElement(r, u"neg", i) && i == 0);
  // The range is checked after rounding: -0.5 becomes 0 and so fits an unsigned value.
  EXPECT_TRUE(f.ExtractXMLDWORDElement(r, u"neg", d) && d == 0);
  // 4294967296 is 2 to the 32nd, one past the largest DWORD. It is refused, not wrapped to 0, and
  // likewise -1 below does not turn into 4294967295.
  EXPECT_FALSE(f.ExtractXMLDWORDElement(r, u"big", d));
  EXPECT_FALSE(f.ExtractXMLIntElement(r, u"big", i));
  EXPECT_FALSE(f.ExtractXMLDWORDElement(r, u"minus", d));
  EXPECT_EQ(CString(u"Extract DWORD Element (minus): value out of range"), f.LastError());
  EXPECT_TRUE(f.ExtractXMLIntElement(r, u"minus", i) && i == -1);
  // A double is the leading number of its text; a text without one is 0.
  EXPECT_TRUE(f.ExtractXMLDoubleElement(r, u"num", x) && x == 12.5);
  EXPECT_TRUE(f.ExtractXMLDoubleElement(r, u"word", x) && x == 0.0);
  // Successful and failed reads alike must leave the changed flag alone.
  EXPECT_FALSE(f.Changed());

  // Modify: an empty text into an empty element, and "NULL" with the unset value, leave the
  // document unchanged; 5 changes it.
  EXPECT_TRUE(f.ModifyXMLStringElement(r, u"e", u""));
  EXPECT_FALSE(f.Changed());
  EXPECT_TRUE(f.ModifyXMLIntElement(r, u"n", geo_unset_int));
  EXPECT_FALSE(f.Changed());
  EXPECT_TRUE(f.ModifyXMLboolElement(r, u"y4", false)); // "true" is not "yes": no change of value
  EXPECT_FALSE(f.Changed());
  // The first modification in this sequence that alters a value. The flag is not reset afterwards,
  // so the later steps check the stored text instead.
  EXPECT_TRUE(f.ModifyXMLIntElement(r, u"n", 5));
  EXPECT_TRUE(f.Changed());
  EXPECT_TRUE(f.ExtractXMLIntElement(r, u"n", i) && i == 5);
  // The DWORD 4000000000 is written by the modifier as by the writer.
  EXPECT_TRUE(f.ModifyXMLDWORDElement(r, u"n", 4000000000u));
  EXPECT_TRUE(f.ExtractXMLStringElement(r, u"n", s) && s == u"4000000000");
  // An empty element gets the text.
  EXPECT_TRUE(f.ModifyXMLDoubleElement(r, u"e", 1.5));
  EXPECT_TRUE(f.ExtractXMLStringElement(r, u"e", s) && s == u"1.500000");
  // Index 2 of an element that exists once: a new element at the end of the parent.
  EXPECT_TRUE(f.ModifyXMLIntElement(r, u"blank", 7, 2));
  EXPECT_EQ(CString(u"blank"), CString(r.LastChild().Name()));
  // The index asked for was 2, but the new element is simply the second <blank> and is found at
  // index 1.
  EXPECT_TRUE(f.ExtractXMLIntElement(r, u"blank", i, 1) && i == 7);

  // Removal never marks the document modified.
  TestBaseFile g = Loaded(u"<r><a>1</a><a>2</a></r>");
  // The higher index goes first. Removing index 0 first would turn the second <a> into index 0,
  // and index 1 would no longer exist.
  EXPECT_TRUE(g.RemoveXMLElement(g.Root(), u"a", 1));
  EXPECT_TRUE(g.RemoveXMLElement(g.Root(), u"a", 0));
  EXPECT_FALSE(g.RemoveXMLElement(g.Root(), u"a", 0));
  EXPECT_FALSE(g.Changed());
}

TEST(CXMLBaseFile, EveryFailureSetsItsOwnText) {
  TempFolder tmp;
  ASSERT_TRUE(tmp.Ok());
  WriteAll(tmp.File("broken.xml"), "<VarnelXML><a></VarnelXML>");
  const CString missing(tmp.WideFile("missing.xml"));
  const CString broken(tmp.WideFile("broken.xml"));
  const CString noFolder(tmp.WideFile("no/such/folder/x.xml"));

  // One failing call with the message it must leave. Calls that need a document first chain
  // ReadFromString(doc) before the operation under test; if the read itself failed, its different
  // message would expose that.
  struct Case {
    const char *what;
    std::function<bool(TestBaseFile &)> call;
    const char16_t *error; // expected last error, or its beginning when `prefix`
    bool prefix = false;
  };
  // Built for the failures below: <only> has a child element but no text, <num> has text that is
  // no integer, and <one> exists once, so index 1 or 2 is missing.
  const char16_t *doc = u"<r><only><child/></only><num>abc</num><one>1</one></r>";
  std::string crowded = "<VarnelXML";
  // 5000 attributes on one element exceed the limit of 4096 named in the message. The same text is
  // tried from a file and from a string, since each route puts its own prefix on the error.
  for (int i = 0; i < 5000; ++i) crowded += " a" + std::to_string(i) + "='1'";
  crowded += "/>";
  WriteAll(tmp.File("crowded.xml"), crowded);
  const CString crowdedFile(tmp.WideFile("crowded.xml"));
  // The messages follow patterns worth keeping: a missing node reports its offset when the index
  // is not 0, so index 3 gives "offset 3" and index 0 gives no suffix. A name such as * is looked
  // up literally and not as an expression that would match any element.
  const Case cases[] = {
      {"read too many attributes", [&](TestBaseFile &f) { return f.ReadFromFile(crowdedFile); },
       u"ReadFromFile: Could not read DOM document: an element has more than 4096 attributes"},
      {"read too many attributes from text", [&](TestBaseFile &f) { return f.ReadFromString(CString::FromUtf8(crowded)); },
       u"ReadFromString: Could not read DOM document: an element has more than 4096 attributes"},
      {"read missing file", [&](TestBaseFile &f) { return f.ReadFromFile(missing); }, u"ReadFromFile: File doesn't exist!"},
      {"read broken file", [&](TestBaseFile &f) { return f.ReadFromFile(broken); }, u"ReadFromFile: Could not read DOM document"},
      {"read broken text", [](TestBaseFile &f) { return f.ReadFromString(u"<a><b></a>"); }, u"ReadFromString: Could not read DOM document"},
      {"read empty text", [](TestBaseFile &f) { return f.ReadFromString(u""); }, u"ReadFromString: Could not read DOM document"},
      {"write closed", [&](TestBaseFile &f) { return f.WriteToFile(missing, true); }, u"WritetoFile: No DOM Document open"},
      {"write without name", [&](TestBaseFile &f) { return f.ReadFromString(doc) && f.WriteToFile(u"", true); },
       u"WriteToFile: No filename given"},
      {"write into missing folder", [&](TestBaseFile &f) { return f.NewDocument() && f.WriteToFile(noFolder, true); },
       u"WriteToFile returned INVALID_HANDLE_VALUE, GetLastError = ", true},
      {"find under null", [](TestBaseFile &f) { IXMLDOMNodePtr e; return f.ExtractXMLElement({}, u"x", e, u"Ctx", 0); },
       u"Ctx: No elements in list"},
      {"read under null", [](TestBaseFile &f) { int32_t v; return f.ExtractXMLIntElement({}, u"x", v, 3); },
       u"Extract Record: Could not find DOM Node <x> offset 3"},
      {"read missing", [&](TestBaseFile &f) { CString v; return f.ReadFromString(doc) && f.ExtractXMLStringElement(f.Root(), u"x", v); },
       u"Extract Record: Could not find DOM Node <x>"},
      {"read missing at 2", [&](TestBaseFile &f) { bool v; return f.ReadFromString(doc) && f.ExtractXMLboolElement(f.Root(), u"one", v, 2); },
       u"Extract Record: Could not find DOM Node <one> offset 2"},
      {"read expression as name", [&](TestBaseFile &f) { CString v; return f.ReadFromString(doc) && f.ExtractXMLStringElement(f.Root(), u"*", v); },
       u"Extract Record: Could not find DOM Node <*>"},
      {"string of element content", [&](TestBaseFile &f) { CString v; return f.ReadFromString(doc) && f.ExtractXMLStringElement(f.Root(), u"only", v); },
       u"Extract String Element (only): no text value"},
      {"int of element content", [&](TestBaseFile &f) { int32_t v; return f.ReadFromString(doc) && f.ExtractXMLIntElement(f.Root(), u"only", v); },
       u"Extract Int Element (only): no text value"},
      {"modify element content", [&](TestBaseFile &f) { return f.ReadFromString(doc) && f.ModifyXMLDWORDElement(f.Root(), u"only", 1); },
       u"Modify DWORD Element (only): no text value"},
      {"modify bad int", [&](TestBaseFile &f) { return f.ReadFromString(doc) && f.ModifyXMLIntElement(f.Root(), u"num", 1); },
       u"Modify Int Element (num): value out of range"},
      {"append under null", [](TestBaseFile &f) { return f.AppendXMLIntElement({}, u"x", 1); }, u"x: Could not find parent node for create"},
      {"append element under null", [](TestBaseFile &f) { IXMLDOMNodePtr e; return f.AppendXMLElement({}, u"x", e, u"Ctx"); },
       u"Ctx: Could not find parent node for create"},
      {"append bad name", [&](TestBaseFile &f) { return f.ReadFromString(doc) && f.AppendXMLboolElement(f.Root(), u"a b", true); },
       u"a b: Could not create element"},
      {"append bad text", [&](TestBaseFile &f) { return f.ReadFromString(doc) && f.AppendXMLStringElement(f.Root(), u"s", CString(std::u16string(u"a\u0001"))); },
       u"s: Could not create element"},
      {"modify to bad text", [&](TestBaseFile &f) { return f.ReadFromString(doc) && f.ModifyXMLStringElement(f.Root(), u"one", CString(std::u16string(u"\u0001"))); },
       u"Modify String Element (one): value out of range"},
      {"remove under null", [](TestBaseFile &f) { return f.RemoveXMLElement({}, u"x"); }, u"Parent not found"},
      {"remove no name", [&](TestBaseFile &f) { return f.ReadFromString(doc) && f.RemoveXMLElement(f.Root(), u""); }, u"Element name empty"},
      {"remove missing", [&](TestBaseFile &f) { return f.ReadFromString(doc) && f.RemoveXMLElement(f.Root(), u"one", 1); },
       u"Remove Element: Could not find DOM Node <one> offset 1"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TestBaseFile f;
    // An old text is planted first, so a failure that sets no message of its own is caught.
    f.SetError(u"stale text");
    EXPECT_FALSE(c.call(f));
    const CString e = f.LastError();
    // The message for a missing folder ends in a system error number, so only its beginning is
    // compared; Find returning 0 means the text starts there.
    if (c.prefix) EXPECT_EQ(0, e.Find(c.error)) << U8(e);
    else EXPECT_EQ(CString(c.error), e);
  }

  // A failed read still stores the path; text output of a closed document is the error text
  // and leaves the last error alone.
  TestBaseFile f;
  EXPECT_FALSE(f.ReadFromFile(missing));
  EXPECT_EQ(missing, f.FilePath());
  f.SetError(u"earlier");
  // These calls return text and have no status to give back, so the message takes the place of the
  // document. A caller that stores the result without checking would store the message.
  EXPECT_EQ(CString(u"WriteToString: No DOM Document open"), f.WriteToStringW(true));
  EXPECT_EQ("WriteToStringUtf8: No DOM Document open", f.WriteToStringUtf8(false).str());
  EXPECT_EQ(CString(u"earlier"), f.LastError());
}

TEST(CXMLBaseFile, AFileThatFailedToLoadIsNotOverwrittenByTheOldDocument) {
  TempFolder tmp;
  ASSERT_TRUE(tmp.Ok());
  const std::string brokenText = "<VarnelXML><Precious>1</Precious>";
  WriteAll(tmp.File("broken.xml"), brokenText);
  TestBaseFile f;
  ASSERT_TRUE(f.NewDocument());
  // The failed read moves the path to the broken file while the previous document stays open.
  // Writing to the empty path would now put that unrelated document over the file.
  EXPECT_FALSE(f.ReadFromFile(CString(tmp.WideFile("broken.xml"))));
  EXPECT_EQ(CString(tmp.WideFile("broken.xml")), f.FilePath());
  // The old document is still open, but it does not go over the file that failed to parse.
  EXPECT_FALSE(f.WriteToFile(u"", true));
  // The beginning is enough here: it shows that WriteToFile refused, while the wording after it is
  // left free.
  EXPECT_EQ(0, f.LastError().Find(u"WriteToFile: "));
  EXPECT_EQ(brokenText, ReadAll(tmp.File("broken.xml")));
  // Naming the path writes; so does an empty path after a new document.
  ASSERT_TRUE(f.NewDocument());
  // NewDocument lifts the refusal but keeps the path, so the empty path still means broken.xml and
  // this time replaces it.
  ASSERT_TRUE(f.WriteToFile(u"", true));
  EXPECT_EQ("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\r\n<VarnelXML/>\r\n",
            ReadAll(tmp.File("broken.xml")));
}

TEST(CXMLBaseFile, AFailedWriteLeavesThePreviousFile) {
  TempFolder tmp;
  ASSERT_TRUE(tmp.Ok());
  const std::string before = "<VarnelXML><Old/></VarnelXML>";
  WriteAll(tmp.File("doc.xml"), before);
  TestBaseFile f;
  BuildEveryValue(f);
  // A file size limit below the document's size makes the write itself fail.
  rlimit old{};
  ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &old));
  rlimit small = old;
  // The document is far longer than 100 bytes, so the write fails partway and not at opening. Only
  // the soft limit is lowered; the hard limit stays, which allows the old value to be restored.
  small.rlim_cur = 100;
  // By default SIGXFSZ ends the process when the limit is passed. Ignored, it lets the write
  // return an error that the code can handle.
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &small));
  const bool written = f.WriteToFile(CString(tmp.WideFile("doc.xml")), true);
  // The limit applies to the whole process, including the test's own output, so it is put back
  // before any expectation can report. The result waits in a variable until then.
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(written);
  EXPECT_EQ(CString(u"WriteToFile: Write failed"), f.LastError());
  // Holds only if the new text does not go straight into the target: the first 100 bytes would
  // already have destroyed the old content.
  EXPECT_EQ(before, ReadAll(tmp.File("doc.xml")));
  EXPECT_EQ((std::set<std::string>{"doc.xml"}), tmp.Entries()); // nothing left beside it
  // A folder in the target's place: refused, the folder untouched.
  ASSERT_EQ(0, mkdir(tmp.File("dir.xml").c_str(), 0700));
  EXPECT_FALSE(f.WriteToFile(CString(tmp.WideFile("dir.xml")), true));
  EXPECT_EQ(CString(u"WriteToFile: Write failed"), f.LastError());
  EXPECT_EQ((std::set<std::string>{"doc.xml", "dir.xml"}), tmp.Entries());
}

TEST(CXMLBaseFile, PrettyPrinterLayout) {
  // A leading processing instruction that is not the declaration is kept; the declaration
  // itself is not written twice.
  TestBaseFile pi = Loaded(u"<?xml-stylesheet href='s.xsl'?><r/>");
  // The instruction is copied as it stood, single quotes included, and placed after the
  // declaration.
  EXPECT_EQ(CString(u"<?xml version=\"1.0\" standalone=\"no\"?>\r\n<?xml-stylesheet href='s.xsl'?>\r\n<r/>\r\n"),
            pi.WriteToStringW(true));
  TestBaseFile decl = Loaded(u"<?xml version='1.0'?><!--note--><r/>");
  EXPECT_EQ(CString(u"<?xml version=\"1.0\" standalone=\"no\"?>\r\n<!--note-->\r\n<r/>\r\n"), decl.WriteToStringW(true));

  TestBaseFile f = Loaded(u"<VarnelMachinery><Machine name=\"Default\" note='a&amp;b&lt;c\"d'><!--first-->"
                          u"<Type>DefaultMachine</Type><Mixed>text<b>bold</b></Mixed><Empty/></Machine></VarnelMachinery>");
  // Comments and child elements get their own lines, but <Mixed> stays on one line, because spaces
  // added beside its text would become part of the content. Attributes come out in double quotes
  // whatever the source used, so a double quote in a value has to become &quot;.
  EXPECT_EQ(CString(u"<?xml version=\"1.0\" standalone=\"no\"?>\r\n"
                    u"<VarnelMachinery>\r\n"
                    u"    <Machine name=\"Default\" note=\"a&amp;b&lt;c&quot;d\">\r\n"
                    u"        <!--first-->\r\n"
                    u"        <Type>DefaultMachine</Type>\r\n"
                    u"        <Mixed>text<b>bold</b></Mixed>\r\n"
                    u"        <Empty/>\r\n"
                    u"    </Machine>\r\n"
                    u"</VarnelMachinery>\r\n"),
            f.WriteToStringW(true));
  // What the pretty printer writes loads back to the same attribute values.
  TestBaseFile g = Loaded(CString(f.WriteToStringW(true)).GetString());
  std::u16string note;
  ASSERT_TRUE(g.Root().FirstChild().GetAttribute(u"note", &note));
  EXPECT_EQ(u"a&b<c\"d", note);
}

TEST(CXMLBaseFile, CopiesShareTheDocument) {
  TestBaseFile a;
  ASSERT_TRUE(a.NewDocument());
  TestBaseFile view(&a);
  // Empty, where a newly made object says "None" and a copied one takes over the text of its
  // source.
  EXPECT_EQ(CString(), view.LastError());
  EXPECT_TRUE(view.ClassId().IsZero());
  ASSERT_TRUE(view.AppendXMLIntElement(view.Root(), u"Shared", 3));
  int32_t v = 0;
  // Appended through the view and read through the original: there is one document behind both.
  EXPECT_TRUE(a.ExtractXMLIntElement(a.Root(), u"Shared", v) && v == 3);
  // The view was made from an initialised object: it never needs a class id of its own.
  ASSERT_TRUE(view.ReadFromString(u"<Other/>"));
  EXPECT_TRUE(view.ClassId().IsZero());
  // Loading through the view replaces the content for the original too, so the sharing covers the
  // whole document and not just the nodes present when the view was made.
  EXPECT_EQ("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\r\n<Other/>\r\n", a.WriteToStringUtf8(true).str());
  // An ordinary copy takes the class id and last error along, in contrast to the view made from a
  // pointer.
  TestBaseFile copy = a;
  EXPECT_FALSE(copy.ClassId().IsZero());
  EXPECT_EQ(a.LastError(), copy.LastError());
  TestBaseFile orphan(nullptr); // nothing to share: an empty object
  // Fails because no document is open, although a path is given. The object is otherwise usable,
  // as NewDocument then succeeds.
  EXPECT_FALSE(orphan.WriteToFile(u"x", true));
  EXPECT_TRUE(orphan.NewDocument());
}

TEST(CXMLBaseFile, ClassIdText) {
  XMLClassId id;
  // Upper and lower case digits are mixed on purpose; both must be read.
  ASSERT_TRUE(TestBaseFile::ParseClassIdText(u"{01234567-89AB-cdef-0123-456789ABCDEF}", id));
  EXPECT_EQ(0x01234567u, id.Data1);
  EXPECT_EQ(0x89ABu, id.Data2);
  EXPECT_EQ(0xCDEFu, id.Data3);
  const BYTE bytes[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
  // The last two groups, 0123 and 456789ABCDEF, run together into eight bytes in the order of the
  // text.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(bytes[i], id.Data4[i]);
  // One fault each: no text, a digit short, a character after the brace, a colon for a hyphen, a G
  // among the digits, and a hyphen inside the last group at unchanged length.
  for (const char16_t *bad : {u"", u"{01234567-89AB-cdef-0123-456789ABCDE}", u"{01234567-89AB-cdef-0123-456789ABCDEF}x",
                              u"{01234567:89AB-cdef-0123-456789ABCDEF}", u"{0123456G-89AB-cdef-0123-456789ABCDEF}",
                              u"{01234567-89AB-cdef-0123-4-6789ABCDEF}"}) {
    // Made anew on each turn, so the zero check shows that a rejected text leaves nothing behind.
    // In the form with the G, seven good digits come before the fault.
    XMLClassId unchanged;
    EXPECT_FALSE(TestBaseFile::ParseClassIdText(bad, unchanged)) << U8(CString(bad));
    EXPECT_TRUE(unchanged.IsZero());
  }
}

} // namespace

namespace {

// The seeds of the document loader's fuzz target: documents as our writers make them.
TEST(CXMLBaseFile, FuzzSeedsAreWhatTheWritersMake) {
  TestBaseFile every;
  BuildEveryValue(every);
  // The same document is checked in both forms, since indentation takes the loader through
  // different text. If the writers' output changes on purpose, these seeds have to change with it.
  CheckFuzzSeed("xml_document", "every_value_formatted.xml", every.WriteToStringUtf8(true).str());
  CheckFuzzSeed("xml_document", "every_value_flat.xml", every.WriteToStringUtf8(false).str());
  TestBaseFile empty;
  ASSERT_TRUE(empty.NewDocument());
  CheckFuzzSeed("xml_document", "new_document.xml", empty.WriteToStringUtf8(true).str());
  // Adds cases that the layout test lacks: a tab in an attribute, given as &#9; because XML reads
  // a raw tab there as a space, and an element whose single space is marked to be preserved.
  TestBaseFile machine = Loaded(u"<?xml-stylesheet href='s.xsl'?><VarnelMachinery><Machine name=\"Default\" "
                                u"note='a&amp;b&lt;c\"d&#9;'><!--first--><Type>DefaultMachine</Type>"
                                u"<Mixed>text<b>bold</b></Mixed><Keep xml:space='preserve'> </Keep></Machine>"
                                u"</VarnelMachinery>");
  CheckFuzzSeed("xml_document", "machine_layout.xml", machine.WriteToStringUtf8(true).str());
}

} // namespace
