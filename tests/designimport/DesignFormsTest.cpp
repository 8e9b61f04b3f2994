// Designs in the forms that civil design packages export, through the main entry into the data
// files, each read back: the elevations of a kerb line through its curves.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "TempFolder.h"
#include "datafiles/CLIXFile.h"
#include "designimport/CXMLtoQX7R.h"
#include "foundation/SystemQueries.h"
#include "platform/MessageBox.h"

namespace {

class DesignForms : public ::testing::Test {
protected:
  void SetUp() override {
    _setVarnelExePath(platform::Utf8ToUtf16(MC_PLUGIN_DIR).c_str());
    m_previous = platform::SetMessageBoxHandler([](const std::u16string &, const std::u16string &, UINT) { return 1; });
  }
  void TearDown() override {
    platform::SetMessageBoxHandler(m_previous);
    _setVarnelExePath(u"");
  }
  // Converts the design into a fresh folder; the main entry's result.
  int Convert(const std::string &xml) {
    out = std::make_unique<TempFolder>();
    WriteAll(design.File("design.xml"), xml);
    CXMLtoQX7R entry;
    std::u16string folder = out->Wide() + u"/";
    return entry.ReadOutRWXFiles(design.WideFile("design.xml").c_str(), folder.c_str(), nullptr);
  }
  TempFolder design;
  std::unique_ptr<TempFolder> out;

private:
  platform::MessageBoxHandler m_previous;
};

// A kerb line of a line, a curve and a line at 100 m keeps 100 m at every vertex.
TEST_F(DesignForms, KerbLineKeepsItsElevationThroughCurves) {
  const std::string xml =
      "<?xml version=\"1.0\"?>\n<LandXML xmlns=\"http://www.landxml.org/schema/LandXML-1.2\" version=\"1.2\">"
      "<PlanFeatures><PlanFeature name=\"Kerb\"><CoordGeom>"
      "<Line><Start>0 0 100</Start><End>0 10 100</End></Line>"
      "<Curve rot=\"ccw\" radius=\"10\"><Start>0 10 100</Start><Center>10 10 100</Center><End>10 20 100</End></Curve>"
      "<Line><Start>10 20 100</Start><End>20 20 100</End></Line>"
      "</CoordGeom></PlanFeature></PlanFeatures></LandXML>\n";
  ASSERT_EQ(2, Convert(xml));
  CLIXFile lines;
  lixfile_Error error = lixfile_NoError;
  ASSERT_EQ(1, lines.Read(out->WideFile("design.lix").c_str(), &error));
  const uint16_t kerb = lines.NamedLayerIndex(u"Kerb");
  ASSERT_NE(0xFFFF, kerb);
  ASSERT_EQ(4, lines.PLineVCount(kerb, 0));
  for (uint16_t v = 0; v < 4; ++v) EXPECT_EQ(100, lines.PLineNEZ(kerb, 0, v).elevation) << v;
}

} // namespace
