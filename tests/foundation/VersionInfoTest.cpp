/*
 * Checks a record that reads a program's version numbers and texts from a version resource. A test
 * fills a resource, registers it for the whole process and then calls InitVersionInfo, which
 * returns false and changes nothing when none is registered; the fixture clears the registration
 * afterwards. GetVersionString joins the product name and the four numbers.
 */
#include <gtest/gtest.h>

#include "foundation/VersionInfo.h"
#include "platform/VersionResource.h"

namespace {

class VersionInfoTest : public ::testing::Test {
protected:
  void TearDown() override { platform::ClearVersionResource(); }
};

} // namespace

TEST_F(VersionInfoTest, NewRecord) {
  VersionInfo v;
  EXPECT_EQ(1, v.GetMajorVersion());
  EXPECT_EQ(0, v.GetMinorVersion());
  EXPECT_EQ(0, v.GetSchemaVersion());
  EXPECT_EQ(1, v.GetBuild());
  EXPECT_EQ(CString(u" 01.00.00.01"), v.GetVersionString());
}

TEST_F(VersionInfoTest, NoRegisteredRecordGivesFalseAndLeavesTheRecord) {
  platform::ClearVersionResource();
  VersionInfo v;
  EXPECT_FALSE(v.InitVersionInfo(nullptr));
  EXPECT_EQ(CString(u" 01.00.00.01"), v.GetVersionString());
}

TEST_F(VersionInfoTest, ReadsTheProductVersionAndTexts) {
  platform::VersionResource r;
  // Each half packs two numbers: major 12 and minor 2 here, schema 0 and build 1 in the next,
  // which are shown as 12.02.00.01.
  r.productVersionMS = (12u << 16) | 2u;
  r.productVersionLS = (0u << 16) | 1u;
  r.strings = {{u"ProductName", u"Host"},         {u"InternalName", u"host"},
               {u"LegalCopyright", u"(c) Maker"}, {u"ProductVersion", u"12.2"},
               {u"FileDescription", u"The host"}, {u"Comments", u"plural key is not read"}};
  platform::RegisterVersionResource(r);

  VersionInfo v;
  int anyModule = 0;
  ASSERT_TRUE(v.InitVersionInfo(&anyModule));
  EXPECT_EQ(12, v.GetMajorVersion());
  EXPECT_EQ(2, v.GetMinorVersion());
  EXPECT_EQ(0, v.GetSchemaVersion());
  EXPECT_EQ(1, v.GetBuild());
  EXPECT_EQ(CString(u"Host"), v.GetProductName());
  EXPECT_EQ(CString(u"host"), v.GetInternalName());
  EXPECT_EQ(CString(u"(c) Maker"), v.GetCopyright());
  EXPECT_EQ(CString(u"12.2"), v.GetProductVersion());
  EXPECT_EQ(CString(u"The host"), v.GetFileDescription());
  EXPECT_EQ(CString(), v.GetComment());
  EXPECT_EQ(CString(u"Host 12.02.00.01"), v.GetVersionString());

  // Any module handle, null included, gives the same record.
  VersionInfo w;
  ASSERT_TRUE(w.InitVersionInfo(nullptr));
  EXPECT_EQ(v.GetVersionString(), w.GetVersionString());

  // Without a translation table the texts keep what they held; the numbers are read.
  r.hasTranslation = false;
  r.productVersionMS = (13u << 16);
  r.strings = {{u"ProductName", u"Other"}};
  platform::RegisterVersionResource(r);
  // v is reused because it already holds Host, which must survive while Other is passed over.
  // Minor is 0 as only the high word is set, and build 1 remains from the earlier LS value.
  ASSERT_TRUE(v.InitVersionInfo(nullptr));
  EXPECT_EQ(CString(u"Host 13.00.00.01"), v.GetVersionString());
}
