// The reader when memory runs out: the memory result, never an exception, for a host that calls
// the reader directly.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>

#include "LandXMLTestSupport.h"
#include "MemoryLimit.h"
#include "TempFolder.h"

namespace {

// The allocations of a read, less those of making its data object and reader.
uint64_t ReadAllocations(const std::function<void()> &read) {
  return memlimit::CountAllocations(read) - memlimit::CountAllocations([] {
           CIEData data(AllContent());
           CLandXMLReader reader(data, u"site");
         });
}

// Memory that runs out at each allocation in turn (counted on one thread) of reading the
// hand-written design from its file and from memory, and of a file that cannot be opened (whose
// text takes memory too): the read either gets by with the result of a read with memory enough,
// or gives the memory result and says so; no std::bad_alloc comes out of it.
TEST(LandXMLMemory, MemoryRunningOutAnywhereGivesTheMemoryResult) {
  const std::string site = FixturePath("site.xml"), text = ReadAll(site);
  ASSERT_FALSE(text.empty());
  const CVrxStringT sitePath = CVrxStringT::FromUtf8(site), missingPath = CVrxStringT::FromUtf8(site + ".missing");
  struct Read {
    const char *what;
    std::function<EIEResult(CLandXMLReader &)> read;
  };
  const Read reads[] = {
      {"file", [&](CLandXMLReader &r) { return r.ReadFile(sitePath); }},
      {"memory", [&](CLandXMLReader &r) { return r.ReadMemory(text.data(), text.size()); }},
      {"missing file", [&](CLandXMLReader &r) { return r.ReadFile(missingPath); }},
  };
  memlimit::OneThread oneThread;
  for (const Read &read : reads) {
    SCOPED_TRACE(read.what);
    // (Counted on a second read: the first makes what the process keeps.)
    EIEResult whole = eIENoResult;
    const auto wholeRead = [&] {
      CIEData data(AllContent());
      CLandXMLReader reader(data, u"site");
      whole = read.read(reader);
    };
    wholeRead();
    const uint64_t total = ReadAllocations(wholeRead);
    ASSERT_NE(whole, eIEOutOfMemory);
    uint64_t failed = 0;
    for (uint64_t at = 0; at < total && !HasFailure(); ++at) {
      SCOPED_TRACE(at);
      CIEData data(AllContent());
      CLandXMLReader reader(data, u"site");
      EIEResult result = eIENoResult;
      bool thrown = false;
      const bool ran = memlimit::FailingFrom(at, [&] {
        try {
          result = read.read(reader);
        } catch (const std::bad_alloc &) {
          thrown = true;
        }
      });
      EXPECT_FALSE(thrown);
      if (!ran) {
        EXPECT_EQ(result, whole);
        continue;
      }
      ++failed;
      EXPECT_EQ(result, eIEOutOfMemory);
      EXPECT_EQ(reader.ErrorText(), "out of memory");
    }
    EXPECT_EQ(failed, total);
  }
}

// The parser copies each prefixed namespace a document declares (real designs declare xsi for
// their schema's location, some exporters namespaces of their own) and, where that copy runs out of
// memory, calls the namespace empty. An allocation that fails once, at each allocation in turn of
// such a design's reading, gives the result of a read with memory enough or the memory result,
// never "malformed"; a namespace the document truly declares empty stays an error of the document.
TEST(LandXMLMemory, ANamespaceLostForMemoryIsMemoryThatRanOut) {
  const std::string text =
      "<?xml version=\"1.0\"?>\n<LandXML xmlns=\"http://www.landxml.org/schema/LandXML-1.2\" "
      "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:schemaLocation=\"a b\" version=\"1.2\">"
      "<CgPoints xmlns:c='urn:example:c' c:k=\"1\"><CgPoint name=\"a\">1 2 3</CgPoint></CgPoints>"
      "<e:Extra xmlns:e=\"urn:example:e\"><e:Item/></e:Extra></LandXML>";
  memlimit::OneThread oneThread;
  const auto read = [&] {
    CIEData data(AllContent());
    CLandXMLReader reader(data, u"text");
    return reader.ReadMemory(text.data(), text.size());
  };
  const EIEResult whole = read();
  ASSERT_EQ(whole, eIESuccessWithContent);
  const uint64_t total = ReadAllocations(read);
  uint64_t failed = 0;
  for (uint64_t at = 0; at < total && !HasFailure(); ++at) {
    SCOPED_TRACE(at);
    CIEData data(AllContent());
    CLandXMLReader reader(data, u"text");
    EIEResult result = eIENoResult;
    if (memlimit::FailingOnly(at, [&] { result = reader.ReadMemory(text.data(), text.size()); }) &&
        result == eIEOutOfMemory) {
      ++failed;
      EXPECT_EQ(reader.ErrorText(), "out of memory");
    } else {
      EXPECT_EQ(result, whole) << reader.ErrorText();
    }
  }
  EXPECT_GT(failed, 0u);
  for (const char *empty : {"xmlns:e=\"\"", "xmlns:e=''"}) {
    const ReadOutcome o = ReadDesignText(
        "<?xml version=\"1.0\"?>\n<LandXML xmlns=\"http://www.landxml.org/schema/LandXML-1.2\" " +
        std::string(empty) + " version=\"1.2\"><CgPoints><CgPoint name=\"a\">1 2 3</CgPoint></CgPoints></LandXML>");
    EXPECT_EQ(o.result, eIEMalformed) << empty;
    EXPECT_EQ(o.error, "XML: xmlns:e: Empty XML namespace is not allowed");
  }
}

// A text past the parser's bound on a text node (10,000,000 bytes), which libxml2 raises under the
// code of memory that ran out, is an error of the document, with the parser's words; it is no
// memory that ran out.
TEST(LandXMLMemory, ATextPastTheParsersBoundIsNoMemoryThatRanOut) {
  const ReadOutcome read =
      ReadDesignText(Design("<CgPoints><CgPoint name=\"a\">1 2 3" + std::string(10'000'001, ' ') + "</CgPoint></CgPoints>"));
  EXPECT_EQ(read.result, eIEMalformed);
  EXPECT_EQ(read.error.rfind("XML: ", 0), 0u) << read.error;
}

} // namespace
