/*
 * Exercises the XML document wrapper by loading text, bytes and files, editing the tree through
 * node handles and writing it out again. Much of the evidence is a round trip: what is written
 * must load and then be written identically. A refused load must leave the earlier content, so
 * several tests load a small document first and look at it afterwards. Handles keep detached nodes
 * alive, which the tests on moving and removing depend on. The last part feeds raw bytes to the
 * attribute counter, then checks that document loading applies the same bound.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "TempFolder.h"
#include "platform/TextCodec.h"
#include "platform/XmlAttributeLimit.h"
#include "platform/XmlDom.h"

using namespace platform;

namespace {

std::string Narrow(const std::u16string &s) { return Utf16ToUtf8(s); }

// A failed load is recorded but does not stop the test, because a function that returns a value
// cannot use the ASSERT macros; the caller then goes on with the document as it is.
XmlDocument Load(const char16_t *text) {
  XmlDocument d = XmlDocument::Create();
  EXPECT_TRUE(d.LoadXml(text)) << Narrow(text);
  return d;
}

TEST(XmlDom, LoadKeepsDeclarationDropsBlanksBetweenNodesAndWritesItsOwnForm) {
  XmlDocument d = Load(u"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\r\n"
                       u"<r a=\"1\" b=\"x&amp;&lt;&quot;y\">\r\n  <e>text</e>\r\n  <!--c-->\r\n"
                       u"  <empty></empty>\r\n  <blank>   </blank>\r\n"
                       u"  <keep xml:space=\"preserve\"> </keep>\r\n</r>\r\n");
  XmlNode first = d.Node().FirstChild();
  EXPECT_EQ(XmlNodeType::ProcessingInstruction, first.Type());
  EXPECT_EQ(u"xml", first.Name());
  XmlNode root = d.DocumentElement();
  // The line break after the declaration has made no text node, so the root follows directly.
  EXPECT_EQ(root, first.NextSibling());
  EXPECT_EQ(u"e", root.FirstChild().Name());
  EXPECT_EQ(XmlNodeType::Comment, root.FirstChild().NextSibling().Type());
  // The blanks of a leaf are its value; between nodes they are formatting.
  EXPECT_EQ(u"   ", root.ChildElement(u"blank").Text());
  EXPECT_EQ(u" ", root.ChildElement(u"keep").Text());
  // The output is a string of characters, so the encoding is dropped from the declaration while
  // standalone stays. Line breaks appear only after the declaration and after the root.
  EXPECT_EQ(u"<?xml version=\"1.0\" standalone=\"no\"?>\r\n"
            u"<r a=\"1\" b=\"x&amp;&lt;&quot;y\"><e>text</e><!--c--><empty/><blank>   </blank>"
            u"<keep xml:space=\"preserve\"> </keep></r>\r\n",
            d.Xml());
  std::u16string b;
  ASSERT_TRUE(root.GetAttribute(u"b", &b));
  EXPECT_EQ(u"x&<\"y", b);
  EXPECT_FALSE(root.GetAttribute(u"c", &b));
}

TEST(XmlDom, DeclarationsTheParserLetPassAreWrittenInAFormThatLoadsAgain) {
  for (const char16_t *text : {u"<?xml version=\"1.\" encoding=\"UTF-7\" standalone=\"no\"?><r/>",
                               u"<?xml version='1.x'?><r/>"}) {
    SCOPED_TRACE(Narrow(text));
    XmlDocument d = XmlDocument::Create();
    // Either outcome of the first load is accepted. Once a text is accepted, its written form must
    // load and must not change on a second pass.
    if (!d.LoadXml(text)) continue; // refusing is as good
    const std::u16string once = d.Xml();
    XmlDocument again = Load(once.c_str());
    EXPECT_EQ(once, again.Xml());
  }
}

TEST(XmlDom, WhatIsWrittenLoadsBackUnchanged) {
  XmlDocument d = XmlDocument::Create();
  XmlNode doc = d.Node();
  // The declaration is made as a processing instruction, and its data is parsed: the single
  // quotes, outer blanks and encoding given here do not reach the output.
  ASSERT_EQ(XmlStatus::Ok, doc.AppendChild(d.CreateProcessingInstruction(u"xml", u" version='1.0' encoding='UTF-8' ")));
  XmlNode root = d.CreateElement(u"r");
  ASSERT_EQ(XmlStatus::Ok, doc.AppendChild(root));
  XmlNode e = d.CreateElement(u"v");
  // CR, tab, markup characters, a character outside the basic plane.
  ASSERT_EQ(XmlStatus::Ok, e.AppendChild(d.CreateTextNode(u"a\r\nb\t<&>\"'\U0001F600]]>")));
  // Attribute normalisation turns a raw tab, CR or LF into a space, so these survive the reload
  // only if they are written as character references.
  ASSERT_EQ(XmlStatus::Ok, e.SetAttribute(u"k", u"q\"<&>\t\n\r "));
  ASSERT_EQ(XmlStatus::Ok, root.AppendChild(e));
  XmlNode empty = d.CreateElement(u"empty");
  // An empty text child does not force a start and end tag: the element is still written in the
  // short form.
  ASSERT_EQ(XmlStatus::Ok, empty.AppendChild(d.CreateTextNode(u"")));
  ASSERT_EQ(XmlStatus::Ok, root.AppendChild(empty));
  const std::u16string once = d.Xml();
  // The declaration takes 21 characters and its CR LF two more, hence 23.
  EXPECT_EQ(u"<?xml version=\"1.0\"?>\r\n", once.substr(0, 23));
  EXPECT_NE(std::u16string::npos, once.find(u"<empty/>"));

  XmlDocument again = Load(once.c_str());
  EXPECT_EQ(once, again.Xml());
  XmlNode v = again.DocumentElement().ChildElement(u"v");
  // A parser reads a raw CR LF as a single LF, and a raw ]]> is not allowed in text. Getting both
  // back shows that they were escaped on writing.
  EXPECT_EQ(u"a\r\nb\t<&>\"'\U0001F600]]>", v.Text());
  std::u16string k;
  ASSERT_TRUE(v.GetAttribute(u"k", &k));
  EXPECT_EQ(u"q\"<&>\t\n\r ", k);
}

TEST(XmlDom, NamesAndTextsThatXmlRefusesAreNotCreated) {
  XmlDocument d = XmlDocument::Create();
  using namespace std::literals;
  // The sv suffix keeps the full length, so the last name really holds a zero character; a plain
  // pointer would end at "a" and be a valid name. The name a:b fails because an NCName has no
  // colon.
  for (std::u16string_view bad : {u""sv, u"a b"sv, u"*"sv, u"a|b"sv, u"1a"sv, u"a:b"sv, u"-a"sv, u"a/b"sv, u"a\0b"sv}) {
    SCOPED_TRACE(Narrow(std::u16string(bad)));
    EXPECT_FALSE(IsXmlNcName(bad));
    EXPECT_TRUE(d.CreateElement(bad).IsNull());
  }
  for (const char16_t *good : {u"Units", u"KBX7-FB-LPS", u"_x.y", u"\u00C4nderung"}) {
    SCOPED_TRACE(Narrow(good));
    EXPECT_FALSE(d.CreateElement(good).IsNull());
  }
  EXPECT_TRUE(d.CreateTextNode(std::u16string(u"a\u0001b")).IsNull());
  // A high surrogate without its partner is no character, so it could not be encoded on writing.
  EXPECT_TRUE(d.CreateTextNode(std::u16string(1, char16_t(0xD800))).IsNull());
  EXPECT_TRUE(d.CreateTextNode(std::u16string(u"\uFFFE")).IsNull());
  // XML forbids two hyphens inside a comment, and a hyphen at its end would run into the closing
  // mark.
  EXPECT_TRUE(d.CreateComment(u"a--b").IsNull());
  EXPECT_TRUE(d.CreateComment(u"a-").IsNull());
  // The data would end the instruction early, leaving the rest as stray text.
  EXPECT_TRUE(d.CreateProcessingInstruction(u"t", u"a?>b").IsNull());
  // The target xml is reserved in every mix of case. Only the exact lower-case form is taken, as a
  // declaration, and then it needs a version and a valid standalone value.
  EXPECT_TRUE(d.CreateProcessingInstruction(u"XmL", u"a").IsNull());
  EXPECT_TRUE(d.CreateProcessingInstruction(u"xml", u"encoding='UTF-8'").IsNull());
  EXPECT_TRUE(d.CreateProcessingInstruction(u"xml", u"version='1.0' standalone='maybe'").IsNull());
  XmlNode e = d.CreateElement(u"e");
  EXPECT_EQ(XmlStatus::InvalidName, e.SetAttribute(u"a b", u"v"));
  // As a plain attribute, xmlns would declare a namespace, so it is refused by name although it is
  // well formed.
  EXPECT_EQ(XmlStatus::InvalidName, e.SetAttribute(u"xmlns", u"v"));
  EXPECT_EQ(XmlStatus::InvalidText, e.SetAttribute(u"a", std::u16string(u"\u0002")));
  XmlNode t = d.CreateTextNode(u"ok");
  EXPECT_EQ(XmlStatus::InvalidText, t.SetValue(std::u16string(u"\u0003")));
  // A refused value leaves the old one in place.
  EXPECT_EQ(u"ok", t.Value());
}

TEST(XmlDom, TreeRulesAndReferencesOutliveRemovalAndReload) {
  XmlDocument d = Load(u"<r><a><b>1</b></a><c/></r>");
  XmlNode root = d.DocumentElement();
  XmlNode a = root.ChildElement(u"a");
  XmlNode b = a.ChildElement(u"b");
  XmlNode text = b.FirstChild();

  // Cycles, a second root, text at the top, nodes of other documents: refused.
  EXPECT_EQ(XmlStatus::HierarchyRequest, b.AppendChild(a));
  EXPECT_EQ(XmlStatus::HierarchyRequest, a.AppendChild(a));
  EXPECT_EQ(XmlStatus::HierarchyRequest, d.Node().AppendChild(d.CreateElement(u"second")));
  EXPECT_EQ(XmlStatus::HierarchyRequest, d.Node().AppendChild(d.CreateTextNode(u"x")));
  // This document has a root but no declaration; one appended now would come after the root, where
  // XML does not allow it.
  EXPECT_EQ(XmlStatus::HierarchyRequest, d.Node().AppendChild(d.CreateProcessingInstruction(u"xml", u"version='1.0'")));
  XmlDocument other = XmlDocument::Create();
  EXPECT_EQ(XmlStatus::WrongDocument, root.AppendChild(other.CreateElement(u"x")));
  // The node b is a grandchild of the root, and only direct children can be removed.
  EXPECT_EQ(XmlStatus::NotAChild, root.RemoveChild(b));

  // Two text children appended one after the other stay two nodes.
  XmlNode t2 = d.CreateTextNode(u"2");
  ASSERT_EQ(XmlStatus::Ok, b.AppendChild(t2));
  EXPECT_EQ(t2, text.NextSibling());
  // Text joins the values of both nodes, although each keeps its own identity.
  EXPECT_EQ(u"12", b.Text());

  // Moving a node takes it from its old place.
  ASSERT_EQ(XmlStatus::Ok, root.ChildElement(u"c").AppendChild(b));
  EXPECT_TRUE(a.ChildElement(u"b").IsNull());
  EXPECT_EQ(u"<r><a/><c><b>12</b></c></r>", root.Xml());

  // A removed subtree stays usable while referred to, also after the document is reloaded.
  ASSERT_EQ(XmlStatus::Ok, root.RemoveChild(root.ChildElement(u"c")));
  // The handles root and b still refer to the old tree, so reloading must not free the nodes
  // behind them.
  ASSERT_TRUE(d.LoadXml(u"<new/>"));
  EXPECT_EQ(u"<b>12</b>", b.Xml());
  EXPECT_EQ(u"r", root.Name());
  EXPECT_EQ(u"<new/>", d.DocumentElement().Xml());
  // Nodes of the old content and of the new one do not mix.
  EXPECT_EQ(XmlStatus::WrongDocument, d.DocumentElement().AppendChild(b));

  // Replace puts the new node in the old one's place.
  XmlDocument r = Load(u"<r><x/><y/><z/></r>");
  XmlNode y = r.DocumentElement().ChildElement(u"y");
  // The deep copy has no parent yet, so it can be changed before it takes the place of y.
  XmlNode copy = y.CloneNode(true);
  ASSERT_EQ(XmlStatus::Ok, copy.AppendChild(r.CreateElement(u"inner")));
  ASSERT_EQ(XmlStatus::Ok, r.DocumentElement().ReplaceChild(copy, y));
  EXPECT_EQ(u"<r><x/><y><inner/></y><z/></r>", r.DocumentElement().Xml());
  // The replaced node is detached, but its handle remains valid.
  EXPECT_TRUE(y.Parent().IsNull());
}

TEST(XmlDom, FailedLoadKeepsContent) {
  XmlDocument d = Load(u"<keep/>");
  XmlDocument shared = d; // a copy refers to the same document object
  // Each text fails for its own reason, among them no root at all, an unclosed or mismatched tag,
  // a repeated attribute, an undefined entity and two roots.
  for (const char16_t *bad : {u"", u"<a>", u"<a></b>", u"<a x='1' x='2'/>", u"text", u"<a>&undefined;</a>",
                              u"<?xml version='1.0'?>", u"<a/><b/>"}) {
    SCOPED_TRACE(Narrow(bad));
    EXPECT_FALSE(d.LoadXml(bad));
    EXPECT_EQ(u"<keep/>\r\n", shared.Xml());
  }
  ASSERT_TRUE(d.LoadXml(u"<other/>"));
  // A reload changes the content inside the shared object, so the copy made earlier sees it too.
  EXPECT_EQ(u"<other/>\r\n", shared.Xml());
  // A default-constructed document refers to nothing, and loading does not create one on demand.
  XmlDocument none;
  EXPECT_FALSE(none.LoadXml(u"<a/>"));
  EXPECT_TRUE(none.Node().IsNull());
}

TEST(XmlDom, NothingOutsideTheDocumentIsRead) {
  TempFolder tmp;
  ASSERT_TRUE(tmp.Ok());
  WriteAll(tmp.File("secret.txt"), "SECRET-MARKER");
  WriteAll(tmp.File("ext.dtd"), "<!ENTITY fromdtd 'SECRET-MARKER'>");
  const std::string secret = tmp.File("secret.txt");
  // Each external route is tried: a DTD file, absolute and relative general entities, a parameter
  // entity and a network address. Entities defined inside the document must still expand.
  const std::string doc = "<?xml version='1.0'?>\n"
                          "<!DOCTYPE r SYSTEM '" + tmp.File("ext.dtd") + "' [\n"
                          "<!ENTITY ext SYSTEM 'file://" + secret + "'>\n"
                          "<!ENTITY rel SYSTEM 'secret.txt'>\n"
                          "<!ENTITY % pe SYSTEM 'file://" + secret + "'>\n"
                          "%pe;\n"
                          "<!ENTITY net SYSTEM 'http://127.0.0.1:9/x'>\n"
                          "<!ENTITY plain 'in &amp; side'>\n"
                          "<!ENTITY inner 'in &amp; <b>side</b>'>\n"
                          "<!ENTITY outer 'o&inner;o'>\n"
                          "]>\n"
                          "<r a='[&plain;]'>&ext;&rel;&net;|&outer;|&ext;</r>\n";
  WriteAll(tmp.File("doc.xml"), doc);
  XmlDocument d = XmlDocument::Create();
  ASSERT_TRUE(d.LoadFile(Utf8ToUtf16(tmp.File("doc.xml"))));
  const std::u16string xml = d.Xml();
  EXPECT_EQ(std::u16string::npos, xml.find(u"SECRET")) << Narrow(xml);
  // The external references vanish without failing the load, leaving nothing before the first bar
  // and after the last. Between the bars, outer becomes o, the expansion of inner with its real b
  // element, and o.
  EXPECT_EQ(u"<?xml version=\"1.0\"?>\r\n<r a=\"[in &amp; side]\">|oin &amp; <b>side</b>o|</r>\r\n", xml);
  // The document type declaration is not kept: the output loads on its own.
  XmlDocument again = Load(xml.c_str());
  EXPECT_EQ(xml, again.Xml());
}

TEST(XmlDom, NestedEntityExpansionIsRefused) {
  // Every level repeats the one below ten times, so six levels stand for a million copies of lol,
  // or three million characters, and nine levels for a thousand times as many.
  for (int levels : {6, 9}) {
    SCOPED_TRACE(levels);
    std::u16string doc = u"<!DOCTYPE lolz [<!ENTITY lol0 'lol'>";
    for (int i = 1; i <= levels; ++i) {
      doc += u"<!ENTITY lol" + Utf8ToUtf16(std::to_string(i)) + u" '";
      for (int k = 0; k < 10; ++k) doc += u"&lol" + Utf8ToUtf16(std::to_string(i - 1)) + u";";
      doc += u"'>";
    }
    doc += u"]><lolz>&lol" + Utf8ToUtf16(std::to_string(levels)) + u";</lolz>";
    XmlDocument d = Load(u"<before/>");
    EXPECT_FALSE(d.LoadXml(doc));
    EXPECT_EQ(u"<before/>\r\n", d.Xml());
  }
}

TEST(XmlDom, FilesInOtherEncodingsAndTextWithAForeignDeclaration) {
  TempFolder tmp;
  ASSERT_TRUE(tmp.Ok());
  // The byte C4 is one letter in Latin-1 but no valid UTF-8 before a "<", so the declared encoding
  // has to be followed.
  WriteAll(tmp.File("latin1.xml"), "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>\xC4</r>");
  // The length is given because the text holds zero bytes: 2 for the byte order mark and 16 for
  // eight little-endian units. With no declaration, the mark alone tells the encoding.
  WriteAll(tmp.File("utf16.xml"), std::string("\xFF\xFE<\0r\0>\0\xC4\0<\0/\0r\0>\0", 18));
  // This file gets no content, so it has no root element and must fail to load.
  WriteAll(tmp.File("dir.xml"), "");
  for (const char *name : {"latin1.xml", "utf16.xml"}) {
    SCOPED_TRACE(name);
    XmlDocument d = XmlDocument::Create();
    ASSERT_TRUE(d.LoadFile(Utf8ToUtf16(tmp.File(name))));
    EXPECT_EQ(u"\u00C4", d.DocumentElement().Text());
  }
  XmlDocument d = XmlDocument::Create();
  EXPECT_FALSE(d.LoadFile(Utf8ToUtf16(tmp.File("missing.xml"))));
  EXPECT_FALSE(d.LoadFile(Utf8ToUtf16(tmp.File("dir.xml"))));
  // This device never reaches an end, so the load has to give up instead of reading until the data
  // stops.
  EXPECT_FALSE(d.LoadFile(u"/dev/zero"));
  // A text's declared encoding is ignored: the text is already characters.
  ASSERT_TRUE(d.LoadXml(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><r>\u00C4\u20AC</r>"));
  EXPECT_EQ(u"\u00C4\u20AC", d.DocumentElement().Text());
}

TEST(XmlDom, SelectionAndChildLookup) {
  XmlDocument d = Load(u"<root><Machine name='A'><Type>T1</Type></Machine><Other/>"
                       u"<Machine name='B'><Type>T2</Type><Type>T3</Type></Machine></root>");
  XmlNode root = d.DocumentElement();
  XmlNodeList types = root.SelectNodes(u"Machine/Type");
  ASSERT_EQ(3, types.Length());
  std::u16string all;
  // The list keeps its own position and returns a null node after the last match, which ends the
  // loop. Matches come in document order, across both parents.
  for (XmlNode n = types.NextNode(); n; n = types.NextNode()) all += n.Text();
  EXPECT_EQ(u"T1T2T3", all);
  // XPath positions count from one, so this is the second Machine.
  EXPECT_EQ(u"B", root.SelectSingleNode(u"Machine[2]/@name").Value());
  EXPECT_EQ(XmlNodeType::Attribute, root.SelectSingleNode(u"Machine/@name").Type());
  EXPECT_EQ(XmlNodeType::Document, root.SelectSingleNode(u"/").Type());
  // Some of these are malformed and others are valid but yield no node of the tree, such as the
  // number from 1+1. All give an empty list.
  for (const char16_t *bad : {u"", u"Machine[", u"///", u"unknown-function()", u"namespace::*", u"1+1"}) {
    SCOPED_TRACE(Narrow(bad));
    EXPECT_EQ(0, root.SelectNodes(bad).Length());
  }
  EXPECT_TRUE(root.SelectSingleNode(u"Nothing").IsNull());
  // Lookups by name compare names: expression characters match nothing.
  EXPECT_EQ(u"B", [&] { std::u16string v; root.ChildElement(u"Machine", 1).GetAttribute(u"name", &v); return v; }());
  // Here the index counts from zero: with two Machine elements, 1 is the last and 2 finds nothing.
  EXPECT_TRUE(root.ChildElement(u"Machine", 2).IsNull());
  EXPECT_TRUE(root.ChildElement(u"Machine", -1).IsNull());
  EXPECT_TRUE(root.ChildElement(u"*").IsNull());
  EXPECT_TRUE(root.ChildElement(u"Machine|Other").IsNull());
  EXPECT_TRUE(root.ChildElement(u"Machine/Type").IsNull());
}

TEST(XmlDom, NamespacesStayDeclaredWhenNodesMove) {
  XmlDocument d = Load(u"<r xmlns='urn:d' xmlns:p='urn:p'><p:a p:k='v'><p:b/></p:a><c/></r>");
  XmlNode root = d.DocumentElement();
  EXPECT_EQ(u"p:a", root.FirstChild().Name());
  // The two namespace declarations count as attributes.
  EXPECT_EQ(2, root.AttributeCount());
  XmlNode a = root.ChildElement(u"p:a");
  ASSERT_EQ(XmlStatus::Ok, root.RemoveChild(a));
  ASSERT_EQ(XmlStatus::Ok, d.Node().RemoveChild(root));
  root = XmlNode(); // nothing refers to the old root any more: it is freed
  // The prefix was declared on the removed root, so the declaration has to move to the detached
  // node. It is written once, since the child inherits it, and the unused default namespace is not
  // carried along.
  EXPECT_EQ(u"<p:a xmlns:p=\"urn:p\" p:k=\"v\"><p:b/></p:a>", a.Xml());
  XmlDocument again = Load(a.Xml().c_str());
  EXPECT_EQ(u"p:b", again.DocumentElement().FirstChild().Name());
}

} // namespace

namespace {

// An element with `n` attributes a0="0" ... .
std::string ManyAttributes(int n) {
  std::string s = "<r";
  for (int i = 0; i < n; ++i) s += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
  return s + "/>";
}

// Puts a byte order mark in front and widens every byte to two by adding a zero byte, which is
// correct for ASCII input only.
std::string Utf16(const std::string &ascii, bool bigEndian) {
  std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (char c : ascii) {
    if (bigEndian) out += '\0';
    out += c;
    if (!bigEndian) out += '\0';
  }
  return out;
}

TEST(XmlAttributeLimit, CountsTheAttributesOfEachStartTagOnly) {
  const int max = static_cast<int>(XmlAttributeLimit::kMaxAttributes);
  // This is well above the bound, so counting every equals sign instead of real attributes would
  // refuse the cases that must pass.
  const std::string equals(10000, '=');
  // In the case with angle brackets in quoted values, substr(3) cuts off "<r " so that the
  // generated attributes continue the same tag: q, p and max - 1 more make max + 1, one too many.
  struct Case {
    const char *what;
    std::string bytes;
    bool accepted;
  } cases[] = {
      {"at the bound", ManyAttributes(max), true},
      {"one more", ManyAttributes(max + 1), false},
      {"the bound in two elements", "<r>" + ManyAttributes(max) + ManyAttributes(max) + "</r>", true},
      {"'=' in quoted values", "<r a=\"" + equals + "\" b='" + equals + "'/>", true},
      {"'>' and '<' in quoted values end no tag", "<r q=\">'<\" p='\">' " + ManyAttributes(max - 1).substr(3), false},
      {"'=' in text, comments, CDATA, instructions and declarations",
       "<!DOCTYPE r [<!ENTITY e \"" + equals + ">\">]><r>" + equals + "<!--" + equals + "-->" + "<![CDATA[" + equals +
           "]]><?pi " + equals + "?></r>",
       true},
      {"counting starts again after a comment", "<r><!--" + equals + "-->" + ManyAttributes(max + 1) + "</r>", false},
      {"UTF-16 LE at the bound", Utf16(ManyAttributes(max), false), true},
      {"UTF-16 LE past it", Utf16(ManyAttributes(max + 1), false), false},
      {"UTF-16 BE past it", Utf16(ManyAttributes(max + 1), true), false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.accepted, XmlAttributeLimit().Feed(c.bytes.data(), c.bytes.size()));
    // In chunks of any size, split units included.
    for (size_t chunk : {1u, 3u, 4000u}) {
      XmlAttributeLimit limit;
      // Feeding goes on after the bound is passed, so the verdict must stay once it is reached.
      for (size_t at = 0; at < c.bytes.size(); at += chunk)
        limit.Feed(c.bytes.data() + at, std::min(chunk, c.bytes.size() - at));
      EXPECT_EQ(c.accepted, !limit.Exceeded()) << chunk;
    }
  }
}

// libxml2 compares every attribute of an element with each before it; 200,000 of them would
// take minutes. They are refused before the parse, with the reason; the bound itself loads.
TEST(XmlDom, AnElementWithTooManyAttributesIsRefusedBeforeItIsParsed) {
  XmlDocument d = Load(u"<old/>");
  const std::string huge = ManyAttributes(200000);
  EXPECT_GT(huge.size(), 2'000'000u);
  EXPECT_FALSE(d.LoadBytes(huge));
  // The refusal gives its reason in LoadError, while the old content stays readable.
  EXPECT_EQ(u"an element has more than 4096 attributes", d.LoadError());
  EXPECT_EQ(u"old", d.DocumentElement().Name());
  // The bound also holds for text input, here with just one attribute too many.
  EXPECT_FALSE(d.LoadXml(Utf8ToUtf16(ManyAttributes(4097))));
  EXPECT_FALSE(d.LoadError().empty());

  ASSERT_TRUE(d.LoadBytes(ManyAttributes(4096)));
  // A successful load clears the reason left by the refusal before it.
  EXPECT_TRUE(d.LoadError().empty());
  XmlNode r = d.DocumentElement();
  EXPECT_EQ(4096, r.AttributeCount());
  std::u16string value;
  // Numbering starts at 0, so a4095 is the last of the 4096 attributes.
  ASSERT_TRUE(r.GetAttribute(u"a4095", &value));
  EXPECT_EQ(u"4095", value);
  EXPECT_FALSE(d.LoadBytes("<r a='1' a='2'/>")); // a duplicate is still libxml2's to find
  // LoadError stays empty for this parse failure, so an empty text does not mean success; callers
  // have to check the returned value.
  EXPECT_TRUE(d.LoadError().empty());
}

} // namespace
