// The defaults of the records that record operations start from, the connection-type tests
// and the attribute readers of the records written as attributes.
#include <gtest/gtest.h>

#include <stdexcept>

#include "MachineTestSupport.h"
#include "machinexml/AttributeReaders.h"
#include "machinexml/ConnectionType.h"
#include "machinexml/MachineRecords.h"

namespace {

// Each record is built with no arguments and const, so the values checked are the ones a caller
// gets before it fills anything in. An extract that leaves a member alone, because its element is
// missing, leaves it at such a value.
TEST(RecordDefaults, StartingValues) {
  const XMLInclinometer inclinometer;
  EXPECT_EQ(0xFFFFFFFFu, inclinometer.NodeID);
  EXPECT_EQ(5.0, inclinometer.FilterLevel);
  EXPECT_EQ(16u, inclinometer.Orientation);
  EXPECT_TRUE(inclinometer.Config.empty());
  const XMLRoadFeature feature;
  EXPECT_EQ(-1, feature.Index);
  EXPECT_EQ(-1, feature.Side);
  EXPECT_EQ(-1, feature.Type);
  const XMLQRVTiltSensor tilt;
  EXPECT_EQ(2.0, tilt.FilterLevel);
  EXPECT_EQ(-180.0, tilt.LatMinValue);
  EXPECT_EQ(1000000.0, tilt.LongMaxRate);
  EXPECT_EQ(0.05, tilt.LongDeadBand);
  EXPECT_TRUE(tilt.RollingAverage);
  const XMLPropulsion propulsion;
  EXPECT_EQ(1.5, propulsion.TrackLength);
  EXPECT_TRUE(geo_is_null(propulsion.SoftWand) && geo_is_null(propulsion.RearSoftWandInRadius));
  EXPECT_EQ(0.05, propulsion.TransitionExitMaxError);
  EXPECT_EQ(HeadingOverrideNone, propulsion.HeadingOverride);
  EXPECT_EQ(0.5, propulsion.TrackWidth);
  EXPECT_EQ(-1, propulsion.RoadFeature.Index);
  EXPECT_EQ(7u, BladeWearAdjustment2D().Values.size());
  // Config items are kept in the order of their UTF-16 code units.
  XMLInclinometer withItems;
  // U+10000 is stored as the pair D800 DC00, and D800 is below FF21, so it comes before U+FF21
  // although its code point is higher. B (0042) likewise precedes b (0062).
  withItems.Config = {{u"b", u"1"}, {u"\U00010000", u"2"}, {u"\uFF21", u"3"}, {u"B", u"4"}};
  std::vector<CString> order;
  for (const auto &[name, value] : withItems.Config) order.push_back(name);
  EXPECT_EQ((std::vector<CString>{u"B", u"b", u"\U00010000", u"\uFF21"}), order);
}

TEST(RecordDefaults, ConnectionTypes) {
  // Serial2 and TCPClient count as their kind, so text may follow the name, while TC is too short.
  // Case matters: serial and tcp belong to no kind.
  const struct {
    const char16_t *text;
    bool serial, tcp, udp, bluetooth;
  } cases[] = {
      {u"Serial", true, false, false, false},     {u"Serial2", true, false, false, false},
      {u"serial", false, false, false, false},    {u"TCPClient", false, true, false, false},
      {u"tcp", false, false, false, false},       {u"TC", false, false, false, false},
      {u"UDP", false, false, true, false},        {u"LRBluetooth", false, false, false, true},
      {u"LRBluetoot", false, false, false, false}, {u"", false, false, false, false},
  };
  for (const auto &c : cases) {
    // Each text is put to all four tests, so a row also shows that the other kinds reject it.
    EXPECT_EQ(c.serial, machinexml::IsSerialConnection(c.text)) << U8(CString(c.text));
    EXPECT_EQ(c.tcp, machinexml::IsTCPConnection(c.text)) << U8(CString(c.text));
    EXPECT_EQ(c.udp, machinexml::IsUDPConnection(c.text)) << U8(CString(c.text));
    EXPECT_EQ(c.bluetooth, machinexml::IsLRBluetoothConnection(c.text)) << U8(CString(c.text));
  }
}

TEST(RecordDefaults, AttributeReaders) {
  CommaLocale comma; // the numbers read the same in any process locale
  platform::XmlDocument doc = platform::XmlDocument::Create();
  ASSERT_TRUE(doc.LoadXml(u"<e limit=\"12.5\" when=\"always\" junk=\"x1\" empty=\"\"/>"));
  const platform::XmlNode e = doc.DocumentElement();
  double d = 7;
  EXPECT_TRUE(machinexml::GetAttributeDouble(e, u"limit", d));
  EXPECT_EQ(12.5, d);
  EXPECT_EQ(12.5, machinexml::GetRequiredAttributeDouble(e, u"limit"));
  // The result tells only that the attribute is there: x1 is not a number, yet the call returns
  // true and stores 0 over the 12.5.
  EXPECT_TRUE(machinexml::GetAttributeDouble(e, u"junk", d));
  EXPECT_EQ(0.0, d);
  // The junk read left 0 in d, so a value no attribute holds is put back to show that a missing
  // one leaves d alone.
  d = 7;
  EXPECT_FALSE(machinexml::GetAttributeDouble(e, u"missing", d));
  EXPECT_EQ(7.0, d);
  CString text = u"kept";
  // An attribute that is present but empty still replaces the old text; the return value is what
  // tells it from a missing one.
  EXPECT_TRUE(machinexml::GetAttributeText(e, u"empty", text));
  EXPECT_EQ(CString(), text);
  EXPECT_FALSE(machinexml::GetAttributeText(e, u"missing", text));
  EXPECT_EQ(CString(u"always"), machinexml::GetRequiredAttributeText(e, u"when"));
  // The unary plus turns each lambda into a plain function pointer. Without it the two have
  // different closure types and the braced list has no common element type.
  for (auto call : {+[](const platform::XmlNode &n) { (void)machinexml::GetRequiredAttributeText(n, u"missing"); },
                    +[](const platform::XmlNode &n) { (void)machinexml::GetRequiredAttributeDouble(n, u"missing"); }}) {
    try {
      call(e);
      // Reached only when the reader returns instead of throwing.
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error &error) {
      EXPECT_STREQ("Attribute not found", error.what());
    }
  }
}

} // namespace
