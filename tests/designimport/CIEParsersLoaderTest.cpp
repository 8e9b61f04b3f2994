/*
 * Checks the plug-in loader from the choice of library by format code to objects read out of a
 * design file. The Loader fixture sets the process-wide program folder and message box handler
 * before each test, because the loads look in that folder and report failures through that
 * handler. Most cases run a CIEParsersLoader driver, which loads the library, obtains its factory
 * and fills a CIEData the test owns. The others call GetLibraryFunction and FreeLibraryFunction
 * directly to pin down what the module and function pointers hold after a failure. A worker thread
 * has to be gone before the loader that started it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "designimport/CIEParsersLoader.h"
#include "foundation/SystemQueries.h"
#include "platform/MessageBox.h"
#include "platform/TextCodec.h"

namespace {

// One recorded message box. The type flags are kept with the text so that tests can also check the
// error icon.
struct Box {
  std::u16string text;
  UINT type;
};

// Points the program folder at the built plug-ins and records the message boxes shown.
class Loader : public ::testing::Test {
protected:
  void SetUp() override {
    // Has to come before any load, since plug-ins are looked up in this folder.
    _setVarnelExePath(platform::Utf8ToUtf16(MC_PLUGIN_DIR).c_str());
    // The handler captures this fixture, so it may not stay installed longer than the fixture
    // lives. Answering IDOK lets the loader continue without a user.
    m_previous = platform::SetMessageBoxHandler([this](const std::u16string &text, const std::u16string &, UINT type) {
      boxes.push_back({text, type});
      return platform::IDOK;
    });
  }
  // Undoes both process-wide settings, so that a later test neither calls into a destroyed fixture
  // nor inherits this plug-in folder.
  void TearDown() override {
    platform::SetMessageBoxHandler(m_previous);
    _setVarnelExePath(u"");
  }
  static CVrxStringT Fixture(const char *name) {
    return CVrxStringT::FromUtf8(std::string(MC_LANDXML_FIXTURES) + "/" + name);
  }
  // The same types that selection 7 gives in the facade's SelectDataTypes test.
  static TIESettings Everything() {
    TIESettings s;
    for (int t : {1, 2, 3, 5, 6, 7}) s.AddDataType(t);
    return s;
  }
  std::vector<Box> boxes;

private:
  // The handler SetUp displaced, kept for TearDown to put back.
  platform::MessageBoxHandler m_previous;
};

// The mapping is static and needs neither a loader nor the fixture. Direction matters: 18 gives
// the inbound library for import and the outbound one for export, while 1, 5 and 6 give the same
// library both ways. Import codes 0 and -1 still give the inbound library.
TEST(LoaderTable, LibrariesByFormat) {
  struct Case {
    bool import;
    int type;
    const char16_t *library;
  } cases[] = {
      {true, 18, u"libInboundFmtIO.so"}, {true, 4, u"libInboundFmtIO.so"},  {true, 0, u"libInboundFmtIO.so"},
      {true, 1, u"libShapeFmtIO.so"},    {true, 33, u"libShapeFmtIO.so"},   {true, 5, u"libDrawingFmtIO.so"},
      {true, 6, u"libDesignFmtIO.so"},   {true, 22, u"libNativeFmtIO.so"},  {true, 23, u"libNativeFmtIO.so"},
      {true, 54, u"libNativeFmtIO.so"},  {true, -1, u"libInboundFmtIO.so"}, {false, 1, u"libShapeFmtIO.so"},
      {false, 42, u"libShapeFmtIO.so"},  {false, 5, u"libDrawingFmtIO.so"}, {false, 6, u"libDesignFmtIO.so"},
      {false, 28, u"libNativeFmtIO.so"}, {false, 29, u"libNativeFmtIO.so"}, {false, 71, u"libNativeFmtIO.so"},
      {false, 18, u"libOutboundFmtIO.so"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.type);
    std::u16string got = c.import ? CIEParsersLoader::ImporterLibrary(EImportType(c.type))
                                  : CIEParsersLoader::ExporterLibrary(EExportType(c.type));
    EXPECT_EQ(c.library, got);
  }
}

// The hand-written design through the plug-in loaded with dlopen.
TEST_F(Loader, DesignImportThroughThePlugIn) {
  CIEData data(Everything());
  // Held by pointer so the test can destroy the loader, and with it the plug-in, while data is
  // still in use.
  std::unique_ptr<CIEParsersLoader> loader = std::make_unique<CIEParsersLoader>();
  ASSERT_EQ(eIESuccessWithContent, loader->ImportInTheSameThread(&data, Fixture("site.xml"), eImportDesignXML));
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(u"libInboundFmtIO.so", loader->GetLibraryName().str());
  std::vector<CVrxStringT> layers;
  // A true result does not mean several layers were found: here it comes with just one.
  EXPECT_TRUE(loader->CheckForMultipleXSectionLayers(&data, Fixture("site.xml"), eImportDesignXML, &layers));
  ASSERT_EQ(1u, layers.size());
  EXPECT_EQ(u"Finish", layers[0].str());
  // The data object stays sound after the plug-in is unloaded: its objects are the library's.
  loader.reset();

  const CIEDataset *ds = data.GetDatasetAt(0);
  ASSERT_NE(nullptr, ds);
  EXPECT_EQ(3, ds->GetNumberOfElements(-1, eIEStateAll, false, false));
  EXPECT_EQ(u"A7", ds->GetObjectAt(2)->GetName().str());
  ASSERT_EQ(1, ds->GetNumberOfCompositeLines());
  EXPECT_EQ(u"Kerb", ds->GetCompositeLineAt(0)->GetName().str());
  ASSERT_EQ(1, ds->GetNumberOfSurfaces());
  EXPECT_EQ(2, ds->GetSurfaceAt(0)->GetNumberOfTriangles());

  const CIEAlignmentPartsDictionary *parts = data.GetAlignmentPartsDictionary();
  ASSERT_EQ(1, parts->GetNumberOfElements(eIEPartHorizontal));
  const CIEHorizontalAlignment *main = parts->GetHorizontalAlignmentAt(0);
  EXPECT_EQ(u"Main", main->GetName().str());
  ASSERT_EQ(5, main->GetNumberOfSegments());
  const int kinds[] = {eIESegmentLine, eIESegmentSpiral, eIESegmentCurve, eIESegmentSpiral, eIESegmentLine};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(kinds[i], main->GetSegmentAt(i)->GetKind()) << i;
  // The entry spiral ends at the radius of the curve it leads into, 200 for both.
  EXPECT_EQ(200, main->GetSegmentAt(1)->GetDataValue(CIESpiral::eEndRadius));
  EXPECT_EQ(200, main->GetSegmentAt(2)->GetDataValue(CIECurve::eRadius));
  EXPECT_EQ(60, main->GetSegmentAt(2)->GetDataValue(CIECurve::eLength));
  ASSERT_EQ(1, parts->GetNumberOfElements(eIEPartVertical));
  // Profiles and cross-section sets carry their alignment's name in parentheses; the alignment
  // conversion picks the road by it.
  EXPECT_EQ(u"Design(Main)", parts->GetVerticalAlignmentAt(0)->GetName().str());
  EXPECT_EQ(4, parts->GetVerticalAlignmentAt(0)->GetNumberOfVerticalElements());
  ASSERT_EQ(1, parts->GetNumberOfElements(eIEPartCrossSection));
  EXPECT_EQ(u"Finish(Main)", parts->GetCrossSectionSetAt(0)->GetName().str());
  EXPECT_EQ(4, parts->GetCrossSectionSetAt(0)->GetNumberOfCrossSections());
  EXPECT_EQ(u"Handwritten", data.GetCopyOfJobInfo().GetApplication().str());
}

TEST_F(Loader, TheLoadedLibraryServesAgainAndAnotherReleasesIt) {
  CIEParsersLoader loader;
  ASSERT_TRUE(loader.LoadImporter(eImportDesignXML));
  HMODULE first = loader.GetModule();
  ASSERT_NE(nullptr, first);
  ASSERT_TRUE(loader.LoadImporter(EImportType(4))); // the same library
  EXPECT_EQ(first, loader.GetModule());
  // The old library is given up even though the new load fails, so nothing from the first module
  // may be used after this call.
  EXPECT_FALSE(loader.LoadImporter(EImportType(33))); // another one, which is missing
  EXPECT_EQ(nullptr, loader.GetModule());
  EXPECT_TRUE(loader.GetLibraryName().IsEmpty());
  ASSERT_EQ(1u, boxes.size());
  EXPECT_EQ(u"Could not load libShapeFmtIO.so !", boxes[0].text);
}

// Every driver tries the load again, gives no factory and shows its box each time.
TEST_F(Loader, AMissingLibraryGivesNoFactoryAndABoxEveryTime) {
  CIEParsersLoader loader;
  CIEData data(Everything());
  EXPECT_EQ(eIENoFactory, loader.ImportInTheSameThread(&data, Fixture("site.xml"), EImportType(33)));
  EXPECT_FALSE(loader.CheckForMultipleXSectionLayers(&data, Fixture("site.xml"), EImportType(33)));
  // No thread exists after a failed load, so callers must test the pointer before calling Join.
  EXPECT_EQ(nullptr, loader.StartImportInSeparateThread(&data, Fixture("site.xml"), EImportType(33)));
  EXPECT_EQ(eIENoFactory, loader.ExportInTheSameThread(&data, u"/tmp/out.xml", eExportDesignXML));
  EXPECT_EQ(nullptr, loader.StartExportInSeparateThread(&data, u"/tmp/out.xml", eExportDesignXML));
  EXPECT_EQ(eIENoFactory, loader.ImportInTheSameThread(&data, Fixture("site.xml"), EImportType(33)));
  const std::vector<std::u16string> expected = {
      u"Could not load libShapeFmtIO.so !",    u"Could not load libShapeFmtIO.so !",
      u"Could not load libShapeFmtIO.so !",    u"Could not load libOutboundFmtIO.so !",
      u"Could not load libOutboundFmtIO.so !", u"Could not load libShapeFmtIO.so !"};
  // Fatal on a mismatch, because the loop below indexes boxes by the expected count.
  ASSERT_EQ(expected.size(), boxes.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(expected[i], boxes[i].text) << i;
    EXPECT_EQ(platform::MB_OK | platform::MB_ICONERROR, boxes[i].type) << i;
  }
  EXPECT_EQ(0, data.GetNumberOfDatasets());
}

TEST_F(Loader, AMissingFunctionReleasesTheLibrary) {
  HMODULE module = nullptr;
  void *function = nullptr;
  // The library itself loads here; only the function is absent. The call still leaves both
  // pointers null, so the caller has nothing to free.
  EXPECT_FALSE(GetLibraryFunction(&module, &function, u"MakeExporter", u"libInboundFmtIO.so"));
  EXPECT_EQ(nullptr, module);
  EXPECT_EQ(nullptr, function);
  ASSERT_EQ(1u, boxes.size());
  EXPECT_EQ(u"Missing function 'MakeExporter' in libInboundFmtIO.so.", boxes[0].text);
  EXPECT_EQ(platform::MB_OK | platform::MB_ICONERROR, boxes[0].type);

  // The plug-in has no exporter: the export of its format is missing too.
  EXPECT_TRUE(GetLibraryFunction(&module, &function, u"MakeImporter", u"libInboundFmtIO.so"));
  EXPECT_NE(nullptr, module);
  EXPECT_NE(nullptr, function);
  FreeLibraryFunction(module);
  // FreeLibraryFunction clears the caller's handle, which makes the second call below harmless.
  EXPECT_EQ(nullptr, module);
  FreeLibraryFunction(module); // nothing to release

  // Without a function only the library is loaded.
  EXPECT_TRUE(GetLibraryFunction(&module, nullptr, u"", u"libInboundFmtIO.so"));
  FreeLibraryFunction(module);
  // Without a place to store the module handle the call fails, although this library and function
  // were found above.
  EXPECT_FALSE(GetLibraryFunction(nullptr, &function, u"MakeImporter", u"libInboundFmtIO.so"));
}

TEST_F(Loader, OnlyPlainFileNamesOfTheProgramFolderAreLoaded) {
  HMODULE module = nullptr;
  // Names with either kind of slash, an absolute path and a bare parent folder are all refused,
  // and the handle stays null.
  for (const char16_t *name : {u"../landxml/libInboundFmtIO.so", u"/usr/lib/libc.so.6", u"..\\libInboundFmtIO.so", u"", u".."}) {
    SCOPED_TRACE(platform::Utf16ToUtf8(name));
    // Cleared for each name, so the single box counted below belongs to this one.
    boxes.clear();
    EXPECT_FALSE(GetLibraryFunction(&module, nullptr, u"", name));
    EXPECT_EQ(nullptr, module);
    ASSERT_EQ(1u, boxes.size());
    // The refused name is quoted unchanged: ".." gives "Could not load .. !".
    EXPECT_EQ(std::u16string(u"Could not load ") + name + u" !", boxes[0].text);
  }
  // A program folder without the plug-in: it is not found there.
  _setVarnelExePath(u"/nonexistent-folder");
  boxes.clear();
  EXPECT_FALSE(GetLibraryFunction(&module, nullptr, u"", u"libInboundFmtIO.so"));
  EXPECT_EQ(1u, boxes.size());
}

TEST_F(Loader, ImportInAWorkerThread) {
  CIEData data(Everything());
  CIEParsersLoader loader;
  // The caller owns the worker. Being declared after data and loader, it is also destroyed before
  // them if an assertion leaves the test early.
  std::unique_ptr<CIEWorkerThread> worker(loader.StartImportInSeparateThread(&data, Fixture("site.xml"), eImportDesignXML));
  ASSERT_NE(nullptr, worker);
  // Join waits for the import and hands back its result; data is read only after that.
  EXPECT_EQ(eIESuccessWithContent, worker->Join());
  worker.reset(); // before the loader releases the plug-in
  EXPECT_EQ(1, data.GetAlignmentPartsDictionary()->GetNumberOfElements(eIEPartHorizontal));
}

} // namespace
