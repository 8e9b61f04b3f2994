/*
 * Runs imports and exports through a driver that a caller-supplied factory function makes, both on
 * the calling thread and on a worker thread. The fake importer counts its live instances in a
 * global, so a test can tell that the driver was deleted after the job. It also adds a dataset to
 * the CIEData it was given, and the tests read the outcome from there. Where a worker thread is
 * involved, data and count are read only after Join or after the thread object is deleted.
 */
#include <gtest/gtest.h>

#include <memory>

#include "imex/IEDrivers.h"

namespace {

// A driver that records what it was made with and how it ended.
int g_liveDrivers = 0;
// Outlives the driver, which is already deleted when the test can look at what text it was given.
CVrxStringT g_seenText;

class CountingImporter : public IImporter {
public:
  CountingImporter(CIEData *data, const CVrxStringT &path, EImportType type) : IImporter(data, path, type) { ++g_liveDrivers; }
  ~CountingImporter() override { --g_liveDrivers; }
  EIEResult Import(const CVrxStringT &text) override {
    g_seenText = text;
    auto ds = std::make_unique<CIEDataset>(m_path);
    ds->AddObject(std::make_unique<CIEDesignPoint>(CIEStation(1, 2, 3)));
    m_data->AddDataset(std::move(ds));
    // The result depends on the type to show that the type reached the driver: EImportType(5) ends
    // in eIENothingFound, although the dataset is added either way.
    return m_type == eImportDesignXML ? eIESuccessWithContent : eIENothingFound;
  }
  std::vector<CVrxStringT> ListCrossSectionLayers() override { return {u"Finish", u"Subgrade"}; }
};

IImporter *MakeCounting(CIEData *data, const CVrxStringT &path, EImportType type) {
  return new CountingImporter(data, path, type);
}
// A factory may have no driver to offer; its null must end like a missing factory.
IImporter *MakeNothing(CIEData *, const CVrxStringT &, EImportType) { return nullptr; }

class CountingExporter : public IExporter {
public:
  using IExporter::IExporter;
  EIEResult Export() override { return m_data->GetNumberOfDatasets() == 0 ? eIENothingFound : eIESuccessWithContent; }
};
IExporter *MakeExporter(CIEData *data, const CVrxStringT &path, EExportType type) {
  return new CountingExporter(data, path, type);
}

TEST(ImexDrivers, SameThreadImportRunsAndDeletesTheDriver) {
  CIEData data{TIESettings()};
  EXPECT_EQ(eIESuccessWithContent,
            IImporter::ImportInTheSameThread(&data, u"/d/site.xml", eImportDesignXML, MakeCounting, u"job"));
  EXPECT_EQ(0, g_liveDrivers);
  EXPECT_EQ(u"job", g_seenText.str());
  ASSERT_EQ(1, data.GetNumberOfDatasets());
  EXPECT_EQ(u"/d/site.xml", data.GetDatasetAt(0)->GetName().str());
  EXPECT_EQ(eIENothingFound, IImporter::ImportInTheSameThread(&data, u"x", EImportType(5), MakeCounting, {}));
}

TEST(ImexDrivers, NoFactoryOrNoDriverGivesNoFactory) {
  CIEData data{TIESettings()};
  EXPECT_EQ(eIENoFactory, IImporter::ImportInTheSameThread(&data, u"x", eImportDesignXML, nullptr, {}));
  EXPECT_EQ(eIENoFactory, IImporter::ImportInTheSameThread(&data, u"x", eImportDesignXML, MakeNothing, {}));
  // A layer query has no result code, so failure shows as an empty list; the calls that start a
  // thread return null instead.
  EXPECT_TRUE(IImporter::CheckForMultipleXSectionLayers(&data, u"x", eImportDesignXML, nullptr).empty());
  EXPECT_TRUE(IImporter::CheckForMultipleXSectionLayers(&data, u"x", eImportDesignXML, MakeNothing).empty());
  EXPECT_EQ(nullptr, IImporter::StartImportInSeparateThread(&data, u"x", eImportDesignXML, nullptr));
  EXPECT_EQ(eIENoFactory, IExporter::ExportInTheSameThread(&data, u"x", eExportDesignXML, nullptr));
  EXPECT_EQ(nullptr, IExporter::StartExportInSeparateThread(&data, u"x", eExportDesignXML, nullptr));
}

TEST(ImexDrivers, CrossSectionLayersComeFromTheDriver) {
  CIEData data{TIESettings()};
  auto names = IImporter::CheckForMultipleXSectionLayers(&data, u"x", eImportDesignXML, MakeCounting);
  ASSERT_EQ(2u, names.size());
  EXPECT_EQ(u"Subgrade", names[1].str());
  EXPECT_EQ(0, g_liveDrivers);
}

TEST(ImexDrivers, WorkerThreadsRunTheJobAndDeletingWaits) {
  // Declared before the thread objects and so destroyed after them: the workers use this data
  // through a pointer.
  CIEData data{TIESettings()};
  std::unique_ptr<CIEWorkerThread> importing(
      IImporter::StartImportInSeparateThread(&data, u"/d/a.xml", eImportDesignXML, MakeCounting));
  ASSERT_NE(nullptr, importing);
  EXPECT_EQ(eIESuccessWithContent, importing->Join());
  EXPECT_TRUE(importing->IsFinished());
  EXPECT_EQ(1, data.GetNumberOfDatasets());

  std::unique_ptr<CIEWorkerThread> exporting(
      IExporter::StartExportInSeparateThread(&data, u"/d/a.pjx", eExportDesignXML, MakeExporter));
  ASSERT_NE(nullptr, exporting);
  exporting.reset(); // waits for the thread
  // Only importers are counted, so this shows that the import driver is gone while its thread
  // object still exists.
  EXPECT_EQ(0, g_liveDrivers);
}

} // namespace
