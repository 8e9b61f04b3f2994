/*
 * Drives the units settings through their whole life: creation from defaults, registry or site
 * document, changes through setters, unit conversion, and saving back to the document or the
 * registry. There is one process-wide instance, made by the first Instance call and kept until
 * DestroyInstance, plus local instances that copy from it. Because a later Instance(site) ignores
 * its document, tests that reload must destroy the instance first. The fixture does this around
 * each test and also swaps in an empty in-memory registry. Selections and Snapshot flatten the
 * settings so that whole states can be compared at once.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "UnitsTestSupport.h"
#include "foundation/GeoConstants.h"
#include "platform/Registry.h"
#include "xmldoc/CXMLSiteFile.h"
#include "xmldoc/EnglishLocale.h"
#include "MathConstants.h"

namespace {

using namespace platform;

// The body goes inside the root element the site file expects. EXPECT is used because the ASSERT
// macros need a function returning void, so after a parse failure the caller still gets a site
// object and runs on.
CXMLSiteFile SiteFrom(const std::u16string &body) {
  CXMLSiteFile site;
  EXPECT_TRUE(site.ReadFromString(CString(u"<VarnelSiteParameters>" + body + u"</VarnelSiteParameters>")))
      << site.LastError().ToUtf8();
  return site;
}

// The fourteen selections in declaration order.
std::vector<DWORD> Selections(const CQuantityUnits &u) {
  // Position is meaning here: kDefaults and the expected vectors below rely on this order, for
  // example expected[0] for the horizontal distance. A selection added in the middle shifts all
  // the later ones.
  return {u.HorizontalDistance(), u.DistancePrecision(), u.VerticalDistance(), u.Angles(), u.Bearings(),
          u.Length(),             u.VerticalCircle(),    u.Grade(),            u.GradePrecision(),
          u.Stationing(),         u.Area(),              u.Volume(),           u.Coords(),
          u.Dimension()};
}
// Both precisions are 3, and the distances, length, stationing, area, volume and dimension are 1.
// Angles, bearings, vertical circle, grade and coordinate order are 0.
const std::vector<DWORD> kDefaults = {1, 3, 1, 0, 0, 1, 0, 0, 3, 1, 1, 1, 0, 1};

// Every setting a site document carries.
struct Snapshot {
  // Takes copies of the values, not references, so that a snapshot can still be compared after its
  // settings object has been destroyed.
  explicit Snapshot(CQuantityUnits &u)
      : selections(Selections(u)), menu(u.LockedMenuItems()), dialogs(u.LockedDialogCtrls()),
        password(u.SupervisorPassword()), useBearing(u.UseBearing()), offset(std::bit_cast<uint64_t>(u.BearingOffset())) {}
  std::vector<DWORD> selections;
  std::vector<UINT> menu;
  std::map<WORD, std::vector<UINT>> dialogs;
  CString password;
  int useBearing;
  // Held as raw bits, so an unset offset equals another unset offset whatever == on the doubles
  // would say, and a change in the last bit still shows.
  uint64_t offset;
  // The defaulted comparison covers each member, so a setting added to this struct is compared
  // without further work.
  friend bool operator==(const Snapshot &, const Snapshot &) = default;
};

class CQuantityUnitsTest : public UnitsTest {};

TEST_F(CQuantityUnitsTest, SiteWithoutUnitsGivesTheDefaults) {
  CXMLSiteFile site = SiteFrom(u"<Project><Filename>a.pjx</Filename></Project>");
  CQuantityUnits *u = CQuantityUnits::Instance(site);
  EXPECT_EQ(kDefaults, Selections(*u));
  EXPECT_EQ(1, u->PopUpsEnabled());
  EXPECT_EQ(0, u->UnitRestriction());
  EXPECT_EQ(0, u->UseBearing());
  // Unset is distinct from zero: an offset of 0 would be a real value, and geo_is_null tells the
  // two apart.
  EXPECT_TRUE(geo_is_null(u->BearingOffset()));
  EXPECT_FALSE(u->SupervisorModeActive() || u->SupervisorDialogLockdownActive() || u->SupervisorButtonLockdownActive() ||
               u->SupervisorMenuLockdownActive());
  EXPECT_TRUE(u->LockedMenuItems().empty());
  EXPECT_TRUE(u->LockedDialogCtrls().empty());
  EXPECT_EQ(3, u->HDistPrecision());
  EXPECT_EQ(3, u->GradientPrecision());
  EXPECT_EQ(2, u->LengthPrecision()); // US survey feet
}

TEST_F(CQuantityUnitsTest, SiteValuesOutOfRangeBecomeZeroAndTheDimensionOne) {
  // 4294967295 is the -1 that a signed writer would have stored.
  CXMLSiteFile site = SiteFrom(
      u"<Units><HorizontalDistance>7</HorizontalDistance><DistancePrecision>4</DistancePrecision>"
      u"<VerticalDistance>3</VerticalDistance><Length>4</Length><Angles>5</Angles><Bearings>1</Bearings>"
      u"<VerticalCircle>1</VerticalCircle><Grade>2</Grade><Stationing>3</Stationing><Area>2</Area>"
      u"<Volume>4294967295</Volume><Coords>3</Coords><Dimension>9</Dimension><GradePrecision>5</GradePrecision>"
      u"<LockedMenuItem>9</LockedMenuItem><LockedMenuItem>3</LockedMenuItem><LockedMenuItem>9</LockedMenuItem>"
      u"<LockedDialogCtrl><IDD>70101</IDD><ID>1001</ID><ID>1002</ID></LockedDialogCtrl>"
      u"<SupervisorPassword>site pw</SupervisorPassword><UseBearings>yes</UseBearings>"
      u"<BearingOffset>0.250000</BearingOffset></Units>");
  CQuantityUnits *u = CQuantityUnits::Instance(site);
  // In Selections order, not document order. Horizontal distance 7, angles 5, grade precision 5
  // and volume 4294967295 lie outside their tables and become 0, while dimension 9 becomes 1.
  // Values at the end of a table, such as length 4 and distance precision 4, are kept.
  const std::vector<DWORD> expected = {0, 4, 3, 0, 1, 4, 1, 2, 0, 3, 2, 0, 3, 1};
  EXPECT_EQ(expected, Selections(*u));
  // The menu items as stored (not sorted, repeats kept); the dialog id on its low 16 bits.
  EXPECT_EQ((std::vector<UINT>{9, 3, 9}), u->LockedMenuItems());
  ASSERT_EQ(1u, u->LockedDialogCtrls().size());
  // The map key is a WORD, so 70101 is stored as 70101 - 65536 = 4565. Both control ids of the
  // element land under that one key.
  EXPECT_EQ((std::vector<UINT>{1001, 1002}), u->LockedDialogCtrls().at(70101 & 0xFFFF));
  EXPECT_EQ(CString(u"site pw"), u->SupervisorPassword());
  EXPECT_EQ(1, u->UseBearing());
  EXPECT_EQ(0.25, u->BearingOffset());
}

TEST_F(CQuantityUnitsTest, AnExistingInstanceDoesNotReadTheSite) {
  CQuantityUnits *first = CQuantityUnits::Instance();
  CXMLSiteFile site = SiteFrom(u"<Units><HorizontalDistance>0</HorizontalDistance></Units>");
  EXPECT_EQ(first, CQuantityUnits::Instance(site));
  // The document asked for 0, but the instance already existed with the default 1, and that stays.
  EXPECT_EQ(units_hdUSFeet, first->HorizontalDistance());
  EXPECT_EQ(first, CQuantityUnits::Instance());
}

TEST_F(CQuantityUnitsTest, LocalInstancesCopyTheUnitsAndThePassword) {
  {
    LocalUnits local; // no process-wide instance: the defaults, and none is made for it
    EXPECT_EQ(kDefaults, Selections(*local));
  }
  CQuantityUnits *global = CQuantityUnits::Instance();
  global->SetGradePrecision(units_Precision1);
  global->SetBearingOffset(1.5);
  global->EnablePopUps(0);
  global->SetSupervisorPassword(u"from the site");
  global->LockMenuItem(7);
  global->SetSupervisorModeActive(true);
  // Made after the changes to the global object, because the copy is taken at creation. Units,
  // bearing offset, pop-up flag and password come across; the locked menu items and the supervisor
  // mode do not.
  LocalUnits local;
  EXPECT_EQ(units_Precision1, local->GradePrecision());
  EXPECT_EQ(1.5, local->BearingOffset());
  EXPECT_EQ(0, local->PopUpsEnabled());
  // The password the host checks against is the site's, whichever object it asks.
  EXPECT_EQ(CString(u"from the site"), local->SupervisorPassword());
  EXPECT_TRUE(local->LockedMenuItems().empty());
  EXPECT_FALSE(local->SupervisorModeActive());
  // Independent copies.
  local->SetGradePrecision(units_Precision4);
  EXPECT_EQ(units_Precision1, global->GradePrecision());
}

TEST_F(CQuantityUnitsTest, DestroyLocalInstanceActsOnlyOnLocalInstances) {
  CQuantityUnits *global = CQuantityUnits::Instance();
  CQuantityUnits::DestroyLocalInstance(nullptr);
  CQuantityUnits::DestroyLocalInstance(global); // not a local instance: left alone
  EXPECT_EQ(global, CQuantityUnits::Instance());
  // A write and a read through the pointer show that the object is still usable, which equal
  // addresses alone would not prove.
  global->SetArea(units_areaHectares);
  EXPECT_EQ(units_areaHectares, global->Area());
  CQuantityUnits *local = CQuantityUnits::LocalInstance();
  CQuantityUnits::DestroyLocalInstance(local);
  CQuantityUnits::DestroyLocalInstance(local); // the second time it is no longer recorded
}

TEST_F(CQuantityUnitsTest, SettersRefuseValuesOutsideTheirTables) {
  LocalUnits u;
  u->SetHorizontalDistance(units_hdFeetInches);
  // The table ends at 3, so 4 is refused and the earlier choice stays. This differs from loading a
  // site, where an out-of-range value is replaced by 0.
  u->SetHorizontalDistance(units_HorizontalDistance(4));
  EXPECT_EQ(units_hdFeetInches, u->HorizontalDistance());
  u->SetLength(units_Length(5));
  u->SetAngles(units_Angles(3));
  u->SetBearings(units_Bearings(4));
  u->SetGrade(units_Grade(0xFFFFFFFF));
  u->SetDistancePrecision(units_Precision(5));
  u->SetDimension(units_Dimension(2));
  // Five of the six refused setters below the first pair hit untouched selections, which must
  // still hold their defaults; the length setter is the remaining one. Entry 0 is the single
  // accepted change.
  std::vector<DWORD> expected = kDefaults;
  expected[0] = units_hdFeetInches;
  EXPECT_EQ(expected, Selections(*u));
  // The string getters take any index.
  EXPECT_EQ(10052u, u->HorizontalDistanceString(3));
  // An index outside the table, negative ones included, gives 0 instead of a string number.
  // Horizontal distance has entries 0 to 3, volume 0 and 1.
  EXPECT_EQ(0u, u->HorizontalDistanceString(4));
  EXPECT_EQ(0u, u->LengthString(-1));
  EXPECT_EQ(10310u, u->GradeString(3));
  EXPECT_EQ(10273u, u->DimensionString(1));
  EXPECT_EQ(0u, u->VolumeString(2));
}

TEST_F(CQuantityUnitsTest, FlagsAndOrders) {
  LocalUnits u;
  // The flag takes 0 or 1. The 2 is refused, not read as true, so the flag keeps its default 0.
  u->SetUseBearings(2);
  EXPECT_EQ(0, u->UseBearing());
  u->SetUseBearings(1);
  EXPECT_EQ(1, u->UseBearing());
  // Two separate facts per coordinate order: whether the northerly value comes first, and the
  // direction. The direction is kPi for units_crdXNorthYEast alone, although units_crdNorthEast
  // also puts north first.
  const struct {
    units_Coords coords;
    bool northerlyFirst;
    double direction;
  } cases[] = {{units_crdNorthEast, true, 0}, {units_crdEastNorth, false, 0}, {units_crdXEastYNorth, false, 0},
               {units_crdXNorthYEast, true, kPi}};
  for (const auto &c : cases) {
    u->SetCoords(c.coords);
    EXPECT_EQ(c.northerlyFirst, u->NortherlyOrdinateFirst()) << c.coords;
    EXPECT_EQ(c.direction, u->NortherlyDirection()) << c.coords;
  }
  EXPECT_EQ(xmldoc::EnglishLocale(), u->GetEnglishLocale());
  EXPECT_EQ(0x0C09u, u->GetEnglishLocaleId());
}

TEST_F(CQuantityUnitsTest, ConversionsUseTheFactorOfTheCurrentChoice) {
  LocalUnits u;
  // Compared by bits: the null must pass through unscaled, since multiplying or dividing it by a
  // unit factor could yield a number that looks like a measurement.
  EXPECT_EQ(std::bit_cast<uint64_t>(geo_null), std::bit_cast<uint64_t>(u->MetresToHDistance(geo_null)));
  EXPECT_TRUE(geo_is_null(u->GradeToRadians(geo_null)));
  EXPECT_TRUE(geo_is_null(u->RadiansToGrade(geo_null)));
  // A US survey foot is 1200/3937 m. EXPECT_EQ allows no rounding error here, while the later
  // checks with EXPECT_DOUBLE_EQ tolerate a few units in the last place.
  EXPECT_EQ(1.0, u->MetresToHDistance(0.3048006096012192)); // US survey feet (the default)
  u->SetHorizontalDistance(units_hdInternationalFeet);
  EXPECT_DOUBLE_EQ(10.0, u->MetresToHDistance(3.048));
  u->SetVerticalDistance(units_vdMetres);
  EXPECT_EQ(2.5, u->VDistanceToMetres(2.5));
  u->SetLength(units_lenUSInches);
  // One twelfth of the survey foot, 0.3048006096012192 / 12, and not the international inch of
  // 0.0254 m.
  EXPECT_DOUBLE_EQ(0.0254000508001016, u->LengthToMetres(1));
  u->SetLength(units_lenCentimetres);
  EXPECT_DOUBLE_EQ(150.0, u->MetresToLength(1.5));
  u->SetAngles(units_angGons);
  EXPECT_DOUBLE_EQ(100.0, u->RadiansToAngle(kPi / 2));
  u->SetBearings(units_brgDecimalDegrees);
  EXPECT_DOUBLE_EQ(kPi, u->BearingToRadians(180));
  u->SetArea(units_areaAcres);
  EXPECT_DOUBLE_EQ(4046.8561188869207, u->AreaToSquareMetres(1));
  u->SetArea(units_areaSquareFeet);
  EXPECT_DOUBLE_EQ(1.0, u->SquareMetresToArea(0.3048006096012192 * 0.3048006096012192));
  // This is 0.9144 cubed, so the volume uses the international yard even though the default
  // distances are in survey feet.
  EXPECT_DOUBLE_EQ(0.764554857984, u->VolumeToCubicMetres(1)); // cubic yards (the default)
}

TEST_F(CQuantityUnitsTest, GradeConversionsByChoice) {
  LocalUnits u;
  const double a = std::atan(1.0 / 3);
  // With tan(a) = 1/3 the same slope reads 33.3 percent, 333.3 per mille, 3 as ratio to one and
  // 1/3 as one to ratio. Near-vertical or near-flat slopes are capped with their sign kept: at
  // 9999.999 for percent and per mille, at 9999 for the ratios. For example, 0.00005 radians would
  // be about 20000 to one and gives 9999.
  const struct {
    units_Grade grade;
    double angle;
    double grade_value;
  } toGrade[] = {
      {units_grdPercent, kPi / 2, 9999.999},     {units_grdPercent, -kPi / 2, -9999.999},
      {units_grdPercent, a, 100.0 / 3},          {units_grdPerMille, a, 1000.0 / 3},
      {units_grdPerMille, std::atan(100.0) + 1e-4, 9999.999}, // within atan(100) of vertical
      {units_grdRatioToOne, a, 3},               {units_grdRatioToOne, 0.00005, 9999},
      {units_grdRatioToOne, -0.00005, -9999},    {units_grdOneToRatio, a, 1.0 / 3},
      {units_grdOneToRatio, kPi / 2 - 0.00005, 9999},
  };
  for (const auto &c : toGrade) {
    u->SetGrade(c.grade);
    EXPECT_NEAR(c.grade_value, u->RadiansToGrade(c.angle), 1e-9) << c.grade << " " << c.angle;
  }
  // The reverse direction snaps extreme ratios to exactly vertical. A ratio of 1e-8 to one would
  // give an arctangent about 1e-8 short of kPi / 2, far more than EXPECT_DOUBLE_EQ accepts, so the
  // plain formula would fail here.
  const struct {
    units_Grade grade;
    double grade_value;
    double angle;
  } toAngle[] = {
      {units_grdPercent, 50, std::atan(0.5)}, {units_grdPerMille, 50, std::atan(0.05)},
      {units_grdRatioToOne, 3, a},            {units_grdRatioToOne, 1e-8, kPi / 2},
      {units_grdRatioToOne, -1e-8, -kPi / 2}, {units_grdOneToRatio, 2e7, kPi / 2},
      {units_grdOneToRatio, -2e7, -kPi / 2},  {units_grdOneToRatio, 1.0 / 3, a},
  };
  for (const auto &c : toAngle) {
    u->SetGrade(c.grade);
    EXPECT_DOUBLE_EQ(c.angle, u->GradeToRadians(c.grade_value)) << c.grade << " " << c.grade_value;
  }
}

// Settings and lock-downs written into a site document, reloaded, give an equal instance.
TEST_F(CQuantityUnitsTest, BuildXMLRoundTripsThroughTheSiteDocument) {
  // Values are moved off their defaults, for example volume from 1 to 0 and grade precision from 3
  // to 0. A setting lost on the way would otherwise come back as its default and go unnoticed.
  CQuantityUnits *u = CQuantityUnits::Instance();
  u->SetHorizontalDistance(units_hdFeetInches);
  u->SetDistancePrecision(units_Precision2);
  u->SetVerticalDistance(units_vdInternationalFeet);
  u->SetAngles(units_angDecimalDegrees);
  u->SetBearings(units_brgQuadrant);
  u->SetLength(units_lenCentimetres);
  u->SetGrade(units_grdPerMille);
  u->SetGradePrecision(units_Precision0);
  u->SetStationing(units_sta1000);
  u->SetArea(units_areaHectares);
  u->SetVolume(units_volCubicMetres);
  u->SetCoords(units_crdXNorthYEast);
  u->SetDimension(units_dim2D);
  // The ampersand and angle brackets have to be escaped in the document and restored on reading.
  u->SetSupervisorPassword(u"p&ss <word>");
  u->SetUseBearings(1);
  u->SetBearingOffset(-0.125);
  u->LockMenuItem(32772);
  u->LockMenuItem(32771);
  // The dialogs must be alive while the locks are set, because the handle is turned into a dialog
  // id at that moment. The locks are then saved by id.
  TestGenericDialog setup(101), grid(205);
  u->LockDialogCtrl(setup.GetSafeHwnd(), 1002);
  u->LockDialogCtrl(setup.GetSafeHwnd(), 1001);
  u->LockDialogCtrl(setup.GetSafeHwnd(), 1002);
  u->LockDialogCtrl(grid.GetSafeHwnd(), 7);
  const Snapshot before(*u);

  CXMLSiteFile site;
  ASSERT_TRUE(site.NewDocument());
  u->BuildXML(site); // the document has no <Units>: it is created
  CXMLSiteFile reloaded;
  // Goes through text instead of reusing the document in memory, so escaping and number formats
  // are part of the round trip.
  ASSERT_TRUE(reloaded.ReadFromString(CString::FromUtf8(site.WriteToStringUtf8(true).str())));
  // Without this, Instance(reloaded) would return the existing object and the comparison would
  // pass without reading anything.
  CQuantityUnits::DestroyInstance();
  const Snapshot after(*CQuantityUnits::Instance(reloaded));
  EXPECT_EQ(before, after);
  EXPECT_EQ((std::vector<UINT>{1002, 1001, 1002}), after.dialogs.at(101));
}

TEST_F(CQuantityUnitsTest, BuildXMLRewritesTheRecordInPlace) {
  CXMLSiteFile site = SiteFrom(u"<Project><Filename>a.pjx</Filename></Project>");
  CQuantityUnits *u = CQuantityUnits::Instance(site);
  u->SetVolume(units_volCubicMetres);
  u->BuildXML(site);
  u->SetArea(units_areaAcres);
  u->LockMenuItem(5);
  // The second build must find the <Units> made by the first and change it. Volume 0 comes from
  // the first build, area 2 and the locked item 5 from the second, and all have to be present in
  // one record.
  u->BuildXML(site);
  XMLUnits first, second;
  ASSERT_TRUE(site.ExtractRecord(first, 0, {}));
  EXPECT_FALSE(site.ExtractRecord(second, 1, {})); // one <Units> only
  EXPECT_EQ(0u, first.Volume);
  EXPECT_EQ(2u, first.Area);
  EXPECT_EQ(std::vector<DWORD>{5}, first.LockedMenuItems);
  XMLProject project;
  // The neighbouring <Project> record must survive both builds.
  EXPECT_TRUE(site.ExtractRecord(project, 0, {}));
}

// A password the document cannot hold (a control character): the record keeps the old password
// and takes every other setting; no second record is made and none is lost.
TEST_F(CQuantityUnitsTest, BuildXMLKeepsTheRecordWhenThePasswordIsRefused) {
  CXMLSiteFile site;
  ASSERT_TRUE(site.NewDocument());
  CQuantityUnits *u = CQuantityUnits::Instance();
  u->SetSupervisorPassword(u"good");
  u->BuildXML(site);
  // U+0001 is not a legal character in XML 1.0, so the document refuses this text even in escaped
  // form.
  u->SetSupervisorPassword(u"bad\x01");
  u->SetVolume(units_volCubicMetres);
  u->BuildXML(site);
  XMLUnits record, second;
  ASSERT_TRUE(site.ExtractRecord(record, 0, {}));
  EXPECT_FALSE(site.ExtractRecord(second, 1, {}));
  EXPECT_EQ(CString(u"good"), record.SupervisorPassword);
  // The volume was changed after the first build, so 0 here shows that the refused password did
  // not stop the remaining settings from being written.
  EXPECT_EQ(0u, record.Volume);
  EXPECT_EQ(-1, site.LastError().Find(u"bad")); // no password in an error text
}

// Asks twice: first without a buffer, for the type and size, then for the bytes. A missing value
// gives an empty vector and REG_NONE, so the caller's type and data checks both fail cleanly on
// it.
std::vector<BYTE> RegistryValue(HKEY key, const WCHAR *name, DWORD &type) {
  DWORD size = 0;
  type = REG_NONE;
  if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return {};
  std::vector<BYTE> data(size);
  RegQueryValueExW(key, name, nullptr, &type, data.data(), &size);
  return data;
}

TEST_F(CQuantityUnitsTest, SaveWritesFourteenFourByteValues) {
  HKEY key = nullptr;
  // The key has to exist beforehand, as Save does not create it. The handle stays open to read the
  // values after the instance is gone.
  ASSERT_EQ(ERROR_SUCCESS,
            RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Tests\\Units", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
  CQuantityUnits *u = CQuantityUnits::Instance();
  u->SetHorizontalDistance(units_hdFeetInches);  // 3
  u->SetDistancePrecision(units_Precision4);     // 4
  u->SetGradePrecision(units_Precision2);        // 2
  u->SetVerticalDistance(units_vdMetres);        // 0
  u->SetBearings(units_brgDecimalDegrees);       // 3
  u->SetAngles(units_angDecimalDegrees);         // 2
  u->SetLength(units_lenFeetInches);             // 4
  u->SetGrade(units_grdRatioToOne);              // 1
  u->SetStationing(units_sta10);                 // 2
  u->SetArea(units_areaHectares);                // 3
  u->SetVolume(units_volCubicMetres);            // 0
  u->SetCoords(units_crdXEastYNorth);            // 2
  u->SetDimension(units_dim2D);                  // 0
  // Without a path the destructor would write nothing, so this must come before DestroyInstance.
  u->SetRegistryKeyPath(u"Software\\Tests\\Units");
  CQuantityUnits::DestroyInstance(); // the destructor saves
  const struct {
    const WCHAR *name;
    uint32_t value;
  } expected[] = {{u"Horizontal distance", 3}, {u"Distance precision", 4}, {u"Grade precision", 2},
                  {u"Vertical distance", 0},   {u"Bearings", 3},           {u"Angles", 2},
                  {u"Length", 4},              {u"Vertical circle", 0},    {u"Grade", 1},
                  {u"Stationing", 2},          {u"Area", 3},               {u"Volume", 0},
                  {u"Coords", 2},              {u"Dimension", 0}};
  for (const auto &e : expected) {
    DWORD type;
    const std::vector<BYTE> data = RegistryValue(key, e.name, type);
    EXPECT_EQ(REG_BINARY, type) << U8(e.name);
    // Each value is four bytes with the lowest first, stored as REG_BINARY and not REG_DWORD: 3
    // becomes 03 00 00 00. "Vertical circle" was not set above and is still written, with its
    // default 0.
    EXPECT_EQ((std::vector<BYTE>{BYTE(e.value), 0, 0, 0}), data) << U8(e.name);
  }
  RegCloseKey(key);
}

TEST_F(CQuantityUnitsTest, SaveWritesNothingWithoutAPathOrAKey) {
  LocalUnits u;
  u->Save(); // no path: nothing
  u->SetRegistryKeyPath(u"Software\\Tests\\Missing");
  u->Save(); // the key is not created
  HKEY key = nullptr;
  EXPECT_NE(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Tests\\Missing", 0, KEY_READ, &key));
}

void SetDeploymentPassword(const WCHAR *name, const std::u16string &password) {
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Varnel\\Supervisor", 0, nullptr, 0,
                                           KEY_ALL_ACCESS, nullptr, &key, nullptr));
  std::vector<BYTE> bytes;
  // REG_SZ data is UTF-16 with the low byte first and a closing null. "pit" therefore takes (3 +
  // 1) * 2 = 8 bytes, and the size passed below counts the terminator.
  for (char16_t c : password + u'\0') {
    bytes.push_back(BYTE(c & 0xFF));
    bytes.push_back(BYTE(c >> 8));
  }
  RegSetValueExW(key, name, 0, REG_SZ, bytes.data(), DWORD(bytes.size()));
  RegCloseKey(key);
}

TEST_F(CQuantityUnitsTest, DefaultPasswordsAreDeploymentSettings) {
  {
    LocalUnits none;
    EXPECT_TRUE(none->SupervisorPassword().IsEmpty()); // nothing built in
  }
  SetDeploymentPassword(u"DefaultPassword", u"general");
  SetDeploymentPassword(u"PitstackDefaultPassword", u"pit");
  {
    LocalUnits general;
    EXPECT_EQ(CString(u"general"), general->SupervisorPassword());
  }
  // The application name decides which of the two values is read, so it must be set before the
  // next object is made. Objects made earlier keep the password they started with.
  platform::SetApplicationName(u"PITSTACK");
  LocalUnits mining;
  EXPECT_EQ(CString(u"pit"), mining->SupervisorPassword());
  // The site document's password replaces the default.
  CXMLSiteFile site;
  ASSERT_TRUE(site.NewDocument());
  XMLUnits record;
  record.SupervisorPassword = u"site";
  ASSERT_TRUE(site.CreateRecord(record, {}));
  // No process-wide instance exists yet, so this call does read the site. The deployment default
  // would still be "pit" here, which makes "site" proof that the document wins.
  EXPECT_EQ(CString(u"site"), CQuantityUnits::Instance(site)->SupervisorPassword());
}

} // namespace
