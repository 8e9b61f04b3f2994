// How the position sensor records find their <PositionSensor>: by name, by type, by name and
// type, as the n-th of a type, or refused, for each record and operation, on one set of
// sensors (each marked by its <MountedOn>).
#include <gtest/gtest.h>

#include <functional>

#include "MachineTestSupport.h"
#include "machinexml/MachineRecords.h"

namespace {

// Sensor k has <MountedOn>k</MountedOn>; the "Plexo" sensors also <GainStep>k</GainStep>.
const std::u16string kSensors = u"<PositionSensor><Name>A</Name><Type>GPS</Type><MountedOn>0</MountedOn></PositionSensor>"
                                u"<PositionSensor><Name>A</Name><Type>TotalStation</Type><MountedOn>1</MountedOn></PositionSensor>"
                                u"<PositionSensor><Name>B</Name><Type>GPS</Type><MountedOn>2</MountedOn></PositionSensor>"
                                u"<PositionSensor><Name>B</Name><Type>Plexo</Type><MountedOn>3</MountedOn>"
                                u"<GainStep>3</GainStep></PositionSensor>"
                                u"<PositionSensor><Type>TotalStation</Type><MountedOn>4</MountedOn></PositionSensor>"
                                u"<PositionSensor><Name>C</Name><MountedOn>5</MountedOn></PositionSensor>"
                                u"<PositionSensor><Name>C</Name><Type>Plexo</Type><MountedOn>6</MountedOn>"
                                u"<GainStep>6</GainStep></PositionSensor>"
                                u"<PositionSensor><Name>D</Name><Type>HK8100</Type><MountedOn>7</MountedOn></PositionSensor>";
const std::string kNotFound = "Extract Record: Could not find DOM Node <PositionSensor> offset 8";

struct Case {
  const char16_t *name;
  const char16_t *type;
  int index;
  std::string found; // the sensor's mark, or the last error
};

// The mark of the sensor an extract read (its MountedOn), or the last error when it found none.
template <class R>
std::string Extracted(const Case &c, std::function<void(R &)> keys) {
  TestMachineFile f;
  LoadMachine(f, kSensors);
  R r{};
  keys(r);
  f.ExtractRecord(r, c.index, {});
  return r.MountedOn.IsEmpty() ? U8(f.LastError()) : U8(r.MountedOn);
}

// The marks of the sensors a document holds.
std::string Marks(TestMachineFile &f) {
  std::string marks;
  for (IXMLDOMNodePtr s = f.CurrentMachine().ChildElement(u"PositionSensor"); s; s = s.NextSibling())
    if (IXMLDOMNodePtr m = s.ChildElement(u"MountedOn")) marks += U8(CString(m.Text()));
  return marks;
}

// The mark of the sensor that a remove took out, or the last error.
template <class R>
std::string Removed(const Case &c, std::function<void(R &)> keys) {
  TestMachineFile f;
  LoadMachine(f, kSensors);
  R r{};
  keys(r);
  if (!f.RemoveRecord(r, c.index, {})) return U8(f.LastError());
  std::string left = Marks(f), all = "01234567";
  for (char m : left) all.erase(all.find(m), 1);
  return all;
}

template <class R>
void ExpectFinds(const char *what, const std::vector<Case> &cases, bool remove) {
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(what) + " " + U8(CString(c.name)) + "/" + U8(CString(c.type)) + " at " + std::to_string(c.index));
    auto keys = [&c](R &r) {
      r.Name = c.name;
      if constexpr (requires { r.Type; }) r.Type = c.type;
    };
    EXPECT_EQ(c.found, remove ? Removed<R>(c, keys) : Extracted<R>(c, keys));
  }
}

TEST(SensorSearch, PositionSensor) {
  ExpectFinds<XMLPositionSensor>("extract",
                                 {{u"A", u"", 0, "0"},
                                  {u"A", u"TotalStation", 0, "0"}, // the type is not looked at
                                  {u"", u"TotalStation", 0, "1"},
                                  {u"", u"Plexo", 0, "3"},
                                  {u"Z", u"", 2, "2"}, // an index other than 0: by position
                                  {u"", u"", 4, "4"},
                                  {u"C", u"", 0, "5"},
                                  {u"Z", u"", 0, kNotFound},
                                  {u"", u"", 8, kNotFound}},
                                 false);
  const std::string notFound = "Remove Record: Could not find DOM Node <PositionSensor> offset 8";
  ExpectFinds<XMLPositionSensor>("remove",
                                 {{u"A", u"TotalStation", 0, "1"},
                                  {u"A", u"", 0, "0"},
                                  {u"", u"Plexo", 0, "3"},
                                  {u"", u"", 4, "4"},
                                  {u"A", u"Plexo", 3, "3"},
                                  // sensor 5 has no <Type>: it does not take the type of the one before
                                  {u"C", u"TotalStation", 0, notFound}},
                                 true);
}

TEST(SensorSearch, SatelliteReceiver) {
  const std::string refused = "Extract GPS Record: Name and Type cannot both be empty";
  ExpectFinds<XMLGPS>("extract",
                      {{u"A", u"GPS", 0, "0"},
                       {u"A", u"", 0, "0"},
                       {u"B", u"Plexo", 0, "3"},
                       {u"", u"GPS", 1, "2"}, // the second of the type, others between
                       {u"A", u"GPS", 1, "2"},
                       {u"", u"TotalStation", 1, "4"},
                       {u"", u"", 0, refused},
                       {u"A", u"", 2, refused},
                       {u"", u"GPS", 2, kNotFound}},
                      false);
  ExpectFinds<XMLGPS>("remove",
                      {{u"A", u"TotalStation", 0, "1"},
                       {u"A", u"", 0, "Remove Record: Could not find DOM Node <PositionSensor> offset 8"},
                       {u"", u"GPS", 1, "1"}, // by position, whatever the type
                       {u"B", u"", 3, "3"}},
                      true);
  TestMachineFile f;
  LoadMachine(f, kSensors);
  EXPECT_FALSE(f.ModifyRecord(XMLGPS{}, 0, {}));
  EXPECT_EQ(CString(u"Modify GPS Record: Name and Type cannot both be empty"), f.LastError());
}

TEST(SensorSearch, TotalStation) {
  const std::string refused = "Extract TotalStation Record: Name and Type cannot both be empty";
  ExpectFinds<XMLTotalStation>("extract",
                               {{u"A", u"TotalStation", 0, "1"},
                                {u"A", u"", 0, "0"},
                                {u"", u"TotalStation", 1, "4"},
                                {u"X", u"TotalStation", 1, "4"},
                                {u"", u"", 0, refused},
                                {u"X", u"", 3, refused}},
                               false);
  ExpectFinds<XMLTotalStation>("remove",
                               {{u"A", u"TotalStation", 0, "1"},
                                {u"", u"TotalStation", 1, "4"},
                                {u"A", u"", 0, kNotFound}, // no sensor named A has an empty type
                                {u"", u"", 0, kNotFound}},
                               true);
  // Refused keys never create, even with the flag.
  TestMachineFile f;
  LoadMachine(f, kSensors);
  EXPECT_FALSE(f.ModifyRecord(XMLTotalStation{}, true, 0, {}));
  EXPECT_EQ(CString(u"Extract TotalStation Record: Name and Type cannot both be empty"), f.LastError());
  EXPECT_EQ("01234567", Marks(f));
}

TEST(SensorSearch, HK8100) {
  ExpectFinds<XMLHK8100>("extract", {{u"D", u"", 0, "7"}, {u"A", u"", 0, kNotFound}, {u"", u"", 0, "7"}, {u"D", u"", 1, kNotFound}},
                         false);
  ExpectFinds<XMLHK8100>("remove", {{u"D", u"", 0, "7"}, {u"", u"", 0, "7"}}, true);
}

// The records kept inside a sensor, by the sensor's name: the "Plexo" (or "TotalStation")
// sensor of that name, or the n-th of the type.
TEST(SensorSearch, ByTheSensorsName) {
  struct ByName {
    const char16_t *sensor;
    int index;
    int32_t gainStep; // 0: not found
  };
  for (const ByName &c : {ByName{u"B", 0, 3}, ByName{u"", 1, 6}, ByName{u"C", 0, 6}, ByName{u"", 0, 3},
                          ByName{u"B", 1, 6}, ByName{u"A", 0, 0}, ByName{u"", 2, 0}}) {
    SCOPED_TRACE(U8(CString(c.sensor)) + " at " + std::to_string(c.index));
    TestMachineFile f;
    LoadMachine(f, kSensors);
    XMLPlexo p;
    f.ExtractRecord(c.sensor, p, c.index, {});
    EXPECT_EQ(c.gainStep, p.GainStep);
    if (!c.gainStep) {
      EXPECT_EQ(CString(u"Extract Record: Could not find DOM Node <PositionSensor> offset 8"), f.LastError());
    }
  }
  // The home values of a total station: sensor A is the second sensor, the first total station.
  TestMachineFile f;
  LoadMachine(f, kSensors);
  ASSERT_TRUE(f.ModifyRecord(u"A", XMLQT470VS{1.5, 2.5}, 0, {}));
  ASSERT_TRUE(f.ModifyRecord(u"", XMLQT470VS{3.5, 4.5}, 1, {}));
  EXPECT_TRUE(f.CurrentMachine().ChildElement(u"PositionSensor", 1).ChildElement(u"HomeH"));
  XMLQT470VS home;
  ASSERT_TRUE(f.ExtractRecord(u"", home, 1, {}));
  EXPECT_EQ(3.5, home.HomeH);
  EXPECT_FALSE(f.ExtractRecord(u"B", home, 0, {}));
}

TEST(SensorSearch, RenamingASensor) {
  TestMachineFile f;
  LoadMachine(f, kSensors);
  XMLPositionSensor renamed;
  renamed.Name = u"E";
  renamed.Type = u"ignored";
  ASSERT_TRUE(f.ModifySensorName(renamed, u"B", 0, {}));
  XMLPositionSensor s;
  s.Name = u"E";
  ASSERT_TRUE(f.ExtractRecord(s, 0, {}));
  EXPECT_EQ(CString(u"2"), s.MountedOn);
  EXPECT_EQ(CString(u"GPS"), s.Type);
  // An empty current name renames by position; a name that no sensor has changes nothing.
  ASSERT_TRUE(f.ModifySensorName(renamed, u"", 4, {}));
  EXPECT_EQ(std::u16string(u"E"), f.CurrentMachine().ChildElement(u"PositionSensor", 4).ChildElement(u"Name").Text());
  const CStringA before = f.WriteToStringUtf8(true);
  EXPECT_FALSE(f.ModifySensorName(renamed, u"Z", 0, {}));
  EXPECT_EQ(CString(u"Modify Record: Could not find DOM Node <PositionSensor> offset 8"), f.LastError());
  EXPECT_EQ(before.str(), f.WriteToStringUtf8(true).str());
}

} // namespace
