// The import facade and the export run.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "designimport/CIEImport.h"
#include "foundation/SystemQueries.h"
#include "platform/MessageBox.h"
#include "project/CPJXFile.h"

namespace {

std::set<int> Types(const TIESettings &s) {
  std::set<int> out;
  for (int t = 0; t < kIEDataTypeCount; ++t)
    if (s.HasDataType(t)) out.insert(t);
  return out;
}

TEST(ImportFacade, SelectionValuesAndJobDirection) {
  const struct {
    uint64_t selection;
    std::set<int> types;
  } selections[] = {
      {7, {1, 2, 3, 5, 6, 7}}, {3, {1, 2, 3, 5, 6, 7}}, {1, {1, 3, 5, 7}}, {2, {2, 3, 6, 7}},
      {0, {}},                 {4, {5, 6, 7}},          {8, {8}},
  };
  for (const auto &c : selections) {
    TIESettings s;
    s.AddDataType(15);
    CIEImport::SelectDataTypes(c.selection, s);
    EXPECT_EQ(c.types, Types(s)) << c.selection;
  }
  EXPECT_TRUE(CIEImport::IsExportPath(u"C:\\x\\site.pjx.xml"));
  EXPECT_TRUE(CIEImport::IsExportPath(u"/x/site.tix"));
  EXPECT_FALSE(CIEImport::IsExportPath(u"C:\\x\\site.xml"));
  EXPECT_FALSE(CIEImport::IsExportPath(u".pjx"));
  EXPECT_EQ(10, CIEImport::FormatCode(EImportType(4)));
  EXPECT_EQ(18, CIEImport::FormatCode(eImportDesignXML));
  EXPECT_EQ(73, CIEImport::FormatCode(EImportType(33)));
}

// Runs with the program folder at a given folder and the message boxes recorded.
class Facade : public ::testing::Test {
protected:
  void UsePlugins(const char *folder) { _setVarnelExePath(platform::Utf8ToUtf16(folder).c_str()); }
  void SetUp() override {
    m_previous = platform::SetMessageBoxHandler([this](const std::u16string &text, const std::u16string &, UINT) {
      boxes.push_back(text);
      return platform::IDOK;
    });
  }
  void TearDown() override {
    platform::SetMessageBoxHandler(m_previous);
    _setVarnelExePath(u"");
  }
  std::vector<std::u16string> boxes;
  TempFolder tmp;

private:
  platform::MessageBoxHandler m_previous;
};

struct Messages : CIECallback {
  std::vector<CIEMessageDefs> all;
  void operator()(CIEMessageDefs *m) override { all.push_back(*m); }
};

// A missing plug-in is named in a message box each time the run tries to load it (the facade, the
// cross-section check and the importer each do), the facade's box follows its own load, and the
// run goes on: the importer's failure and the final code 13 come once each, at the end of the run.
// An export run whose exporter is missing shows the facade's export box.
TEST_F(Facade, MissingPlugInIsReportedAtEachLoadAndTheRunGoesOn) {
  UsePlugins(tmp.Native().c_str());
  {
    CPJXFile project;
    CIEImport facade;
    Messages cb;
    ASSERT_TRUE(facade.ReadFromFile(&cb, &project, u"/d/site.xml", eImportDesignXML, 7));
    EXPECT_EQ((std::vector<std::u16string>{u"Could not load libInboundFmtIO.so !", u"failed to create make importer",
                                           u"Could not load libInboundFmtIO.so !", u"Could not load libInboundFmtIO.so !"}),
              boxes);
    const auto count = [&cb](int kind, int code) {
      return std::count_if(cb.all.begin(), cb.all.end(),
                           [&](const CIEMessageDefs &m) { return m.kind == kind && m.code == code; });
    };
    EXPECT_EQ(1, count(eMsgText, eCodeImporterFailed));
    EXPECT_EQ(1, count(eMsgStatus, 13));
    ASSERT_GE(cb.all.size(), 3u);
    const CIEMessageDefs *end = &cb.all.back();
    EXPECT_EQ(eMsgFinished, end[0].kind);
    EXPECT_EQ(eMsgStatus, end[-1].kind);
    EXPECT_EQ(13, end[-1].code);
    EXPECT_EQ(eMsgText, end[-2].kind);
    EXPECT_EQ(eCodeImporterFailed, end[-2].code);
  }
  boxes.clear();
  {
    // Alignment types alone take the export run as far as its exporter.
    std::u16string design = tmp.WideFile("site.pjx");
    CPJXFile project;
    CIEImport facade;
    ASSERT_TRUE(facade.ReadFromFile(nullptr, &project, design.c_str(), eImportDesignXML, 4));
    EXPECT_FALSE(facade.GetJob()->IsImport());
    ASSERT_LE(2u, boxes.size());
    EXPECT_EQ(u"Could not load libOutboundFmtIO.so !", boxes[0]);
    EXPECT_EQ(u"failed to create make exporter", boxes[1]);
    for (size_t i = 2; i < boxes.size(); ++i) EXPECT_EQ(u"Could not load libOutboundFmtIO.so !", boxes[i]) << i;
  }
}

// A loaded facade refuses a second run and builds nothing for it; copies share one run, which
// is released once, and after Cleanup the facade runs again.
TEST_F(Facade, RefusedRunsAndSharedCopies) {
  UsePlugins(tmp.Native().c_str());
  CPJXFile project;
  CIEImport facade;
  facade.Cleanup(); // never ran: nothing
  ASSERT_TRUE(facade.ReadFromFile(nullptr, &project, u"/d/site.xml", eImportDesignXML, 7));
  CSOProvider *provider = facade.GetProvider();
  TIECommonDefinitions *settings = facade.GetSettings();
  CIEParsersLoader *loader = facade.GetLoader();
  size_t shown = boxes.size();
  EXPECT_FALSE(facade.ReadFromFile(nullptr, &project, u"/d/other.xml", eImportDesignXML, 2));
  EXPECT_EQ(provider, facade.GetProvider());
  EXPECT_EQ(settings, facade.GetSettings());
  EXPECT_EQ(loader, facade.GetLoader());
  EXPECT_EQ(u"/d/site.xml", settings->m_designPath.str());
  EXPECT_EQ(shown, boxes.size()); // no plug-in load was tried for the refused run

  {
    CIEImport copy;
    copy = facade;
    CIEImport second(facade);
    EXPECT_EQ(provider, copy.GetProvider());
    copy.Cleanup();
    EXPECT_EQ(nullptr, facade.GetProvider());
    EXPECT_EQ(nullptr, second.GetProvider());
    second.Cleanup();
  }
  facade.Cleanup();
  EXPECT_TRUE(facade.ReadFromFile(nullptr, &project, u"/d/site.xml", eImportDesignXML, 7));
}

// A design path of the system's own kind is an export. The system fills no content dictionary,
// so a request for content ends before an exporter starts; alignment types alone reach it.
TEST_F(Facade, ExportRunStartsTheExporterOnlyForAlignmentTypes) {
  UsePlugins(MC_EXPORTER_DIR);
  std::u16string design = tmp.WideFile("site.pjx");
  CPJXFile project;
  {
    CIEImport facade;
    ASSERT_TRUE(facade.ReadFromFile(nullptr, &project, design.c_str(), eImportDesignXML, 7));
    EXPECT_FALSE(facade.GetJob()->IsImport());
    EXPECT_EQ(nullptr, facade.GetProvider()->GetExportThread());
    EXPECT_EQ(CSOProvider::eConverting, facade.GetProvider()->GetRunState());
    EXPECT_NE(nullptr, facade.GetProvider()->GetData()->GetDataDictionary());
  }
  EXPECT_EQ(0, project.NumberOfLayers());
  EXPECT_EQ(std::set<std::string>{}, tmp.Entries());

  // The worker is still in the plug-in when the facade is cleaned up: it ends before the plug-in
  // is unloaded.
  CIEImport facade;
  ASSERT_TRUE(facade.ReadFromFile(nullptr, &project, design.c_str(), eImportDesignXML, 4));
  CSOProvider *provider = facade.GetProvider();
  ASSERT_NE(nullptr, provider->GetExportThread());
  EXPECT_EQ(CSOProvider::eLibraryWorks, provider->GetRunState());
  EXPECT_EQ(-1, provider->GetExportResult());
  EXPECT_TRUE(boxes.empty());
  facade.Cleanup();
  EXPECT_EQ(std::set<std::string>{"site.pjx.done"}, tmp.Entries());
}

} // namespace
