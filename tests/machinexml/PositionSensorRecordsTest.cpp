// The position sensor records: a satellite receiver and a total station with everything they
// hold, written under one Machine as the golden file PositionSensors.xml and read back; then
// what each record does beyond its table.
#include <gtest/gtest.h>

#include <cstring>

#include "MachineTestSupport.h"
#include "machinexml/MachineRecords.h"

namespace {

// The golden file, the receiver.xml seed and several tests build on these values, so a change here
// shows up as a mismatch with PositionSensors.xml or with the seed. Tests that need a variant
// change their own copy, as each call returns a new record.
XMLGPS FullReceiver() {
  XMLGPS g;
  g.Type = u"R10";
  g.Name = u"Rover";
  g.MountedOn = u"Cab";
  g.Comms.ConnectionType = u"TCP/IP";
  g.Comms.BaudRateIndex = 1;
  g.Comms.DataBits = 8;
  g.Comms.StopBits = 1;
  g.Comms.UseRTS = true;
  // Each rate becomes a <BaudRate> element of its own. The golden test counts on three of them
  // when it looks at the end of the child list after a modify.
  g.Comms.BaudRate = {38400, 115200, 9600};
  g.Comms.IPAddress = Address(192, 168, 0, 1);
  g.Comms.Port = 5017;
  // The ampersand has to be escaped in the XML and must come back as a plain character. Extract
  // also copies this value into UDPPassword, which is why the expected record is adjusted before
  // it is compared.
  g.Comms.Password = u"p&ss";
  g.AuxComms.ConnectionType = u"Serial";
  g.AuxComms.ComPortNum = 2;
  g.AuxComms.DataBits = 8;
  g.AuxComms.Parity = 2;
  g.AuxComms.DaisyPort = 1;
  g.AuxComms.BaudRate = {19200};
  XMLGNSSRadio &radio = g.Radio;
  radio.RadioType = u"Internal";
  radio.ComPortNum = 3;
  radio.BaudRate = 38400;
  radio.GSMModemPIN = u"1234";
  radio.GSMModemNumber = u"+49 170 555";
  radio.UDPComPortNum = 4;
  radio.UDPPort = 9001;
  radio.CorrectionType = u"CMR+";
  // Zero is a real index and is written. A negative index is what leaves out <BaseStationIndex>
  // and <MultiBaseTransition>, as the radio test shows.
  radio.BaseStationIndex = 0;
  radio.MultiBaseTransition = 1.5;
  XMLIPModem &modem = radio.IPModem;
  modem.ServerName = u"caster.example";
  modem.ServerPort = 2101;
  modem.Servers = {{u"a.example", 2101}, {u"b.example", 2102}};
  modem.SerialPort = 1;
  modem.NetworkID = u"id";
  modem.NetworkPassword = u"npw";
  modem.NetworkAPN = u"internet";
  modem.NetworkType = 2;
  modem.DialupNumber = u"*99#";
  modem.SimPin = u"0000";
  modem.NTRIPUsername = u"user";
  modem.NTRIPPassword = u"secret";
  modem.CurrentNTRIPMountPoint = u"RTCM3";
  // The values stand in the order name, port, IsVRS, NeedsGGA. The two items differ in IsVRS, so a
  // flag taken from the wrong item or element does not pass the comparison.
  modem.NTRIPMountPoints = {{u"RTCM3", 2101, true, true}, {u"CMRX", 2102, false, true}};
  g.Antenna = {u"Zephyr", u"Main", 0.5, -0.25};
  // A filled second antenna gives the receiver a second <GNSSAntenna>. With an empty one in the
  // record, just the main antenna is written.
  g.SecondAntenna = {u"Zephyr", u"Second", 1.25, 0.0};
  g.MaxRovingHRMS = 0.05;
  g.MaxRovingVRMS = 0.08;
  g.MaxStaticHRMS = 0.01;
  g.MaxStaticVRMS = 0.02;
  g.MaxControlHRMS = 0.03;
  g.MaxControlVRMS = 0.04;
  g.AcceptablePrecision = 2;
  g.RoverCoopTracking = true;
  g.RoverGlonass = true;
  g.RoverBeidou = true;
  g.RoverQZSS = true;
  g.ReferenceStationManufacturer = u"Any";
  g.BTFarbondBasePin = u"4321";
  g.ReqStaticMeasurementCount = 10;
  g.ReqControlMeasurementCount = 20;
  g.Flags = 5;
  g.ElevationOffset = -0.125;
  g.ElevationMask = 10;
  g.QH2Port = 3;
  g.DualSlopeOffset = 0.75;
  return g;
}

// The station is looked up later by the name "Station" and by the type "TotalStation". Type stays
// empty here, so a comparison with a record read back needs it set first.
XMLTotalStation FullStation() {
  XMLTotalStation t; // no Type: created as "TotalStation"
  t.Name = u"Station";
  t.MountedOn = u"Mast";
  t.Comms.ConnectionType = u"LRBluetooth";
  t.Comms.ListenIPAddress = Address(10, 0, 0, 2);
  t.Comms.LRBluetoothMACAddress = u"00:11:22:33:44:55";
  t.Comms.LRBluetoothPIN = u"0000";
  t.LastStationNorth = 5000.0;
  t.LastStationEast = 2000.0;
  t.LastStationElev = 100.5;
  t.LastHi = 1.6;
  t.SearchLimitL = t.SearchLimitR = 10.0;
  t.SearchLimitU = t.SearchLimitD = 5.0;
  t.SearchTimeout = 30;
  t.TrackSensitivity = 2;
  t.TrackSpeed = 3;
  t.TrackIndicator = true;
  t.AutoLockMeasure = true;
  t.UseQuickTopo = true;
  t.PrismConstant = -0.0344;
  t.ReflectorType = 1;
  t.Channel = 4;
  t.RCChannel = 5;
  t.RCSensitivity = 6;
  t.TransitionNorthingCorrection = 0.001;
  t.TransitionEastingCorrection = -0.002;
  t.TransitionElevationCorrection = 0.003;
  t.EDMLevel = 2;
  t.AutoPointing = true;
  t.InUse = true;
  t.MaxRovingHRMS = 0.02;
  t.MaxRovingVRMS = 0.03;
  return t;
}

// The sensor is found again by its type "Plexo", while its gains and laser receiver are reached
// through its name "Mast". Changing either one breaks those lookups.
XMLPositionSensor MastSensor() {
  XMLPositionSensor s;
  s.Name = u"Mast";
  s.Type = u"Plexo";
  s.MountedOn = u"Blade";
  XMLComms &c = s.Comms;
  c.ConnectionType = u"Serial1";
  c.ComPortNum = 5;
  c.BaudRateIndex = 3;
  c.DataBits = 7;
  c.StopBits = 2;
  c.Parity = 1;
  c.DaisyPort = 2;
  c.UseRTS = true;
  c.BaudRate = {110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 256000};
  return s;
}

// These constants serve for creating, comparing and modifying alike, so the modify step writes the
// very values the golden file already holds. They are filled by position and depend on the order
// of the fields in each struct.
const XMLPlexo kMastGains{true, 4, 2, 0.5, 3};
const XMLQT470VS kHome{1.5, 2.25};
const XMLRangePoleDimensions kPole{1, 2.0};

// The receiver, the total station with its home values, the "Plexo" sensor with its gains and
// its laser receiver (the defaults), and the range pole, under the current Machine.
void CreateSensors(TestMachineFile &f) {
  // The order of the calls fixes the positions used below: the receiver is sensor 0, the station 1
  // and the mast 2. A failed ASSERT leaves just this helper, and the calling test goes on with an
  // incomplete document.
  ASSERT_TRUE(f.CreateRecord(FullReceiver(), {})) << U8(f.LastError());
  ASSERT_TRUE(f.CreateRecord(FullStation(), {})) << U8(f.LastError());
  // Index 1 is the total station, since the receiver was created before it. The home values go
  // inside that element and not directly under the Machine.
  ASSERT_TRUE(f.CreateRecord(kHome, f.CurrentMachine().ChildElement(u"PositionSensor", 1))) << U8(f.LastError());
  ASSERT_TRUE(f.CreateRecord(MastSensor(), {})) << U8(f.LastError());
  // The node can be fetched only once the mast sensor exists. The gains and the laser receiver
  // both become children of it.
  const IXMLDOMNodePtr mast = f.CurrentMachine().ChildElement(u"PositionSensor", 2);
  ASSERT_TRUE(f.CreateRecord(kMastGains, mast)) << U8(f.LastError());
  ASSERT_TRUE(f.CreateRecord(XMLOvaro{}, mast)) << U8(f.LastError());
  ASSERT_TRUE(f.CreateRecord(kPole, {})) << U8(f.LastError());
}

// Everything reads back as it was written (with what extract adds: the key bits, the UDP
// password from <Password>, the total station's default type).
void ExpectSensorsRead(TestMachineFile &f) {
  XMLGPS expected = FullReceiver();
  // 3 is both key bits together: 1 for <Type> and 2 for <Name>. A receiver without <Name> gives 1,
  // as a later test checks.
  expected.KeyFieldsRead = 3;
  expected.Comms.UDPPassword = expected.Comms.Password;
  XMLGPS gps;
  // Just the keys are set before the extract. The other fields start at their defaults, so a match
  // with the full record shows that they were read from the document.
  gps.Name = u"Rover";
  gps.Type = u"R10";
  EXPECT_TRUE(f.ExtractRecord(gps, 0, {})) << U8(f.LastError());
  EXPECT_TRUE(gps == expected);

  XMLTotalStation station = FullStation();
  station.Type = u"TotalStation";
  station.KeyFieldsRead = 3;
  // The type alone is enough to find the station here, and its name then comes from the document.
  XMLTotalStation ts;
  ts.Type = u"TotalStation";
  EXPECT_TRUE(f.ExtractRecord(ts, 0, {})) << U8(f.LastError());
  EXPECT_TRUE(ts == station);

  // The home values carry no key of their own, so the name of the sensor that holds them is passed
  // in front of the record.
  XMLQT470VS home;
  EXPECT_TRUE(f.ExtractRecord(u"Station", home, 0, {})) << U8(f.LastError());
  EXPECT_TRUE(home == kHome);
  XMLPositionSensor mast;
  mast.Type = u"Plexo";
  EXPECT_TRUE(f.ExtractRecord(mast, 0, {})) << U8(f.LastError());
  EXPECT_TRUE(mast == MastSensor());
  XMLPlexo gains;
  EXPECT_TRUE(f.ExtractRecord(u"Mast", gains, 0, {})) << U8(f.LastError());
  EXPECT_TRUE(gains == kMastGains);
  XMLOvaro laser;
  // A freshly built XMLOvaro would equal the expected defaults even if nothing were read. Clearing
  // Port and Gain first keeps such a silent miss from passing.
  laser.Port = 0;
  laser.Gain = 0;
  EXPECT_TRUE(f.ExtractRecord(u"Mast", laser, 0, {})) << U8(f.LastError());
  EXPECT_TRUE(laser == XMLOvaro{});
  XMLRangePoleDimensions pole;
  EXPECT_TRUE(f.ExtractRecord(pole, 0, {})) << U8(f.LastError());
  EXPECT_TRUE(pole == kPole);
}

// The test goes from records to file, from file to records, and through a modify with unchanged
// values. The steps build on each other: the comparison with the golden text after the modify has
// meaning only because the file read in was equal to it.
TEST(PositionSensorRecords, AReceiverAndAStationInOneMachineAsTheirGoldenFile) {
  const std::string golden = ReadAll(FixturePath("PositionSensors.xml"));
  ASSERT_FALSE(golden.empty());
  TempFolder tmp;
  ASSERT_TRUE(tmp.Ok());
  TestMachineFile f;
  NewMachineDocument(f);
  CreateSensors(f);
  ASSERT_TRUE(f.WriteToFile(CString(tmp.WideFile("sensors.xml")), true)) << U8(f.LastError());
  EXPECT_EQ(golden, ReadAll(tmp.File("sensors.xml")));
  // The check is skipped when the helper has no verdict to give. When it has one, the inner value
  // says whether the file was accepted.
  if (auto ok = XmllintAccepts(tmp.File("sensors.xml"))) {
    EXPECT_TRUE(*ok);
  }

  // A second object reads the file, so the records below come from the written text and not from
  // the tree that f still holds.
  TestMachineFile r;
  ASSERT_TRUE(r.ReadFromFile(CString(tmp.WideFile("sensors.xml"))));
  XMLMachine header;
  // The calls that follow pass a null parent, which stands for the current Machine, here the one
  // at index 0.
  ASSERT_TRUE(r.ExtractHeader(header, 0));
  ExpectSensorsRead(r);

  // Modified with their own values: the total station, the home values, the gains, the laser
  // receiver and the pole stay byte for byte; the receiver's baud rates and the modem's lists
  // move behind the other children, as modify writes lists.
  ASSERT_TRUE(r.ModifyRecord(FullStation(), false, 0, {})) << U8(r.LastError());
  ASSERT_TRUE(r.ModifyRecord(u"Station", kHome, 0, {})) << U8(r.LastError());
  ASSERT_TRUE(r.ModifyRecord(u"Mast", kMastGains, 0, {})) << U8(r.LastError());
  ASSERT_TRUE(r.ModifyRecord(u"Mast", XMLOvaro{}, 0, {})) << U8(r.LastError());
  ASSERT_TRUE(r.ModifyRecord(kPole, false, 0, {})) << U8(r.LastError());
  // The formatted string must equal the file byte for byte, so this also shows that writing to a
  // string and writing to a file give the same text. The receiver is not yet modified at this
  // point, because that step moves its lists and would end the match.
  EXPECT_EQ(golden, r.WriteToStringUtf8(true).str());
  ASSERT_TRUE(r.ModifyRecord(FullReceiver(), 0, {})) << U8(r.LastError());
  ExpectSensorsRead(r);
  const IXMLDOMNodePtr receiver = r.CurrentMachine().ChildElement(u"PositionSensor");
  std::vector<std::u16string> tail = ChildNames(receiver);
  // Keeps the last four names: <AuxGPS> and the three baud rates that the modify wrote behind it.
  // The subtraction needs a list of at least four children.
  tail.erase(tail.begin(), tail.end() - 4);
  EXPECT_EQ((std::vector<std::u16string>{u"AuxGPS", u"BaudRate", u"BaudRate", u"BaudRate"}), tail);
  tail = ChildNames(receiver.ChildElement(u"GNSSRadio").ChildElement(u"IPModem"));
  // Five names are left this time: the current mount point, which did not move, then two servers
  // and two mount points.
  tail.erase(tail.begin(), tail.end() - 5);
  EXPECT_EQ((std::vector<std::u16string>{u"CurrentNTRIPMountPoint", u"Server", u"Server", u"NTRIPMountPoint",
                                         u"NTRIPMountPoint"}),
            tail);
}

// The seeds of the machine document's fuzz target with the sensor records (unformatted, each
// small enough for the fuzzer's input size).
TEST(PositionSensorRecords, FuzzSeedsAreWhatTheWritersMake) {
  TestMachineFile f;
  LoadMachine(f, u"");
  XMLGPS receiver = FullReceiver();
  // With one server and one mount point each list still appears in the seed, while the text stays
  // short.
  receiver.Radio.IPModem.Servers.resize(1);
  receiver.Radio.IPModem.NTRIPMountPoints.resize(1);
  ASSERT_TRUE(f.CreateRecord(receiver, {}));
  CheckFuzzSeed("machine_document", "receiver.xml", f.WriteToStringUtf8(false).str());

  // The machine is loaded anew without records, so that the sensor lookup below finds the station
  // just created.
  LoadMachine(f, u"");
  ASSERT_TRUE(f.CreateRecord(FullStation(), {}));
  ASSERT_TRUE(f.CreateRecord(kHome, f.CurrentMachine().ChildElement(u"PositionSensor")));
  ASSERT_TRUE(f.CreateRecord(kPole, {}));
  XMLHK8100 hk;
  hk.Name = u"HK";
  hk.Comms.ConnectionType = u"UDP";
  ASSERT_TRUE(f.CreateRecord(hk, {}));
  CheckFuzzSeed("machine_document", "total_station.xml", f.WriteToStringUtf8(false).str());

  LoadMachine(f, u"");
  ASSERT_TRUE(f.CreateRecord(MastSensor(), {}));
  ASSERT_TRUE(f.CreateRecord(kMastGains, f.CurrentMachine().ChildElement(u"PositionSensor")));
  ASSERT_TRUE(f.CreateRecord(XMLOvaro{}, f.CurrentMachine().ChildElement(u"PositionSensor")));
  CheckFuzzSeed("machine_document", "plexo_sensor.xml", f.WriteToStringUtf8(false).str());
}

TEST(PositionSensorRecords, PositionSensorExtractAndModify) {
  TestMachineFile f;
  LoadMachine(f, u"<PositionSensor><Name>A</Name><MountedOn>Cab</MountedOn><ConnectionType>TCP</ConnectionType>"
                 u"</PositionSensor>");
  XMLPositionSensor s;
  s.Name = u"A";
  // A false result does not mean an untouched record: the fields that were found are filled in all
  // the same, as the next two checks show.
  EXPECT_FALSE(f.ExtractRecord(s, 0, {})); // no <Type>; the rest is read
  EXPECT_EQ(CString(u"Cab"), s.MountedOn);
  EXPECT_EQ(CString(u"TCP"), s.Comms.ConnectionType);
  // Modify writes <Type> alone; the settings missing for a TCP link do not count.
  s.Type = u"GPS";
  s.MountedOn = u"Roof";
  s.Comms.ConnectionType = u"Serial";
  ASSERT_TRUE(f.ModifyRecord(s, 0, {}));
  const IXMLDOMNodePtr sensor = f.CurrentMachine().ChildElement(u"PositionSensor");
  // The missing <Type> is appended at the end and not put where create would place it. The
  // children already there keep their order.
  EXPECT_EQ((std::vector<std::u16string>{u"Name", u"MountedOn", u"ConnectionType", u"Type"}), ChildNames(sensor));
  XMLPositionSensor read;
  read.Name = u"A";
  // The extract succeeds now that <Type> exists. The old "Cab" and "TCP" below prove that the new
  // "Roof" and "Serial" in the record were not written.
  EXPECT_TRUE(f.ExtractRecord(read, 0, {}));
  EXPECT_EQ(CString(u"Cab"), read.MountedOn);
  EXPECT_EQ(CString(u"TCP"), read.Comms.ConnectionType);
  // Not found: false, and nothing is created.
  s.Name = u"B";
  EXPECT_FALSE(f.ModifyRecord(s, 0, {}));
  EXPECT_EQ(1, xmldoc::RecordIO::CountChildren(f.CurrentMachine(), u"PositionSensor"));
}

TEST(PositionSensorRecords, ReceiverAntennasAreTwoAtMost) {
  XMLGPS g = FullReceiver();
  g.SecondAntenna = {};
  TestMachineFile f;
  NewMachineDocument(f);
  ASSERT_TRUE(f.CreateRecord(g, {}));
  IXMLDOMNodePtr receiver = f.CurrentMachine().ChildElement(u"PositionSensor");
  EXPECT_EQ(1, xmldoc::RecordIO::CountChildren(receiver, u"GNSSAntenna"));

  // Three antennas and a record without a second: one is left.
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(f.CreateRecord(XMLGNSSAntenna{u"T", u"Extra"}, receiver));
  // The count goes from three to one: a record with an empty second antenna removes the additional
  // ones and keeps the first.
  ASSERT_TRUE(f.ModifyRecord(g, 0, {}));
  EXPECT_EQ(1, xmldoc::RecordIO::CountChildren(receiver, u"GNSSAntenna"));
  // A second antenna where the receiver has only the main one: appended.
  g.SecondAntenna = {u"T2", u"Second", 0.5, 0.25};
  ASSERT_TRUE(f.ModifyRecord(g, 0, {}));
  XMLGNSSAntenna second;
  // Index 1 is the second <GNSSAntenna> of the receiver, so the new antenna must have been added
  // behind the main one.
  ASSERT_TRUE(f.ExtractRecord(second, 1, receiver));
  EXPECT_TRUE(second == g.SecondAntenna);
  // Three antennas and a record with a second: the second rewritten, the third removed.
  ASSERT_TRUE(f.CreateRecord(XMLGNSSAntenna{u"T", u"Third"}, receiver));
  g.SecondAntenna.KB2PitchOffset = 1.0;
  // The changed offset tells a rewritten second antenna from one left as it was, while the count
  // of two shows that "Third" is gone.
  ASSERT_TRUE(f.ModifyRecord(g, 0, {}));
  EXPECT_EQ(2, xmldoc::RecordIO::CountChildren(receiver, u"GNSSAntenna"));
  ASSERT_TRUE(f.ExtractRecord(second, 1, receiver));
  EXPECT_EQ(1.0, second.KB2PitchOffset);

  // A second antenna that cannot be read: the record has none.
  XMLGPS read;
  read.Name = g.Name;
  // Filled in beforehand so that the test can tell a cleared antenna from one that was never
  // touched.
  read.SecondAntenna.Name = u"kept?";
  // The empty record carries no name to match, so the antenna is chosen by its position, 1.
  ASSERT_TRUE(f.RemoveRecord(XMLGNSSAntenna{}, 1, receiver));
  EXPECT_TRUE(f.ExtractRecord(read, 0, {}));
  EXPECT_TRUE(read.SecondAntenna.Name.IsEmpty());
}

TEST(PositionSensorRecords, ReceiverOptionalElementsAndTheAuxiliaryLink) {
  TestMachineFile f;
  NewMachineDocument(f);
  XMLGPS g = FullReceiver();
  ASSERT_TRUE(f.CreateRecord(g, {}));
  const IXMLDOMNodePtr receiver = f.CurrentMachine().ChildElement(u"PositionSensor");
  for (const WCHAR *name : {u"MaxControlHRMS", u"ElevationMask", u"QH2Port", u"DualSlopeOffset", u"AuxGPS",
                            u"RoverBeidou", u"BTFarbondBasePin"})
    ASSERT_TRUE(f.RemoveElement(receiver, name, 0));
  XMLGPS read;
  read.Name = g.Name;
  // A value preset before the extract shows what happens to a missing optional element: the field
  // keeps 9.0 and the result is still true.
  read.MaxControlHRMS = 9.0;
  EXPECT_TRUE(f.ExtractRecord(read, 0, {})) << U8(f.LastError());
  // The record was given just a name, yet both bits are set. They tell which keys were read from
  // the document, not which ones were used for the search.
  EXPECT_EQ(3u, read.KeyFieldsRead);
  EXPECT_EQ(9.0, read.MaxControlHRMS);
  EXPECT_TRUE(read.AuxComms.ConnectionType.IsEmpty());
  // Modify adds the auxiliary link and the missing values.
  ASSERT_TRUE(f.ModifyRecord(g, 0, {})) << U8(f.LastError());
  EXPECT_EQ(u"AuxGPS", ChildNames(receiver).back()); // the rates of the main link are not missing
  read = {};
  read.Name = g.Name;
  ASSERT_TRUE(f.ExtractRecord(read, 0, {}));
  EXPECT_EQ(g.AuxComms.ConnectionType, read.AuxComms.ConnectionType);
  EXPECT_EQ(g.DualSlopeOffset, read.DualSlopeOffset);
  // Without <Name>: false, bit 1 clear; modify never writes <Name>.
  ASSERT_TRUE(f.RemoveElement(receiver, u"Name", 0));
  read = {};
  read.Type = g.Type;
  EXPECT_FALSE(f.ExtractRecord(read, 0, {}));
  EXPECT_EQ(1u, read.KeyFieldsRead);
  XMLGPS byType = g;
  // With the name gone from the document, a record that still has one no longer matches. Emptying
  // it lets the type find the receiver.
  byType.Name.Empty();
  ASSERT_TRUE(f.ModifyRecord(byType, 0, {})) << U8(f.LastError());
  EXPECT_FALSE(receiver.ChildElement(u"Name"));
  // Remove: by name and type, or by position.
  EXPECT_FALSE(f.ModifyRecord(g, 0, {}));
  // The name "Rover" matches nothing any more, so nothing is removed. The next call has no keys
  // and takes the sensor at position 0.
  EXPECT_FALSE(f.RemoveRecord(g, 0, {}));
  EXPECT_TRUE(f.RemoveRecord(XMLGPS{}, 0, {}));
}

TEST(PositionSensorRecords, RadioPairsAreWrittenWhenTheRecordHasThem) {
  XMLGNSSRadio minimal;
  minimal.RadioType = u"Internal";
  // Zero leaves out the UDP pair, -1 below the base station pair, and the empty modem number the
  // GSM pair. What remains is the five children expected below.
  minimal.UDPComPortNum = 0;
  minimal.BaseStationIndex = -1;
  TestMachineFile f;
  NewMachineDocument(f);
  ASSERT_TRUE(f.CreateRecord(minimal, {}));
  const IXMLDOMNodePtr radio = f.CurrentMachine().ChildElement(u"GNSSRadio");
  EXPECT_EQ((std::vector<std::u16string>{u"RadioType", u"ComPortNum", u"BaudRate", u"CorrectionType", u"IPModem"}),
            ChildNames(radio));
  XMLGNSSRadio read;
  // These presets must not survive. Unlike the optional values of a receiver, which keep what the
  // record held, missing radio pairs are reset: the texts to empty, both indexes to -1, the port
  // and the transition to 0.
  read.GSMModemPIN = u"x";
  read.GSMModemNumber = u"x";
  read.UDPPort = 5;
  read.BaseStationIndex = 3;
  read.MultiBaseTransition = 2.0;
  ASSERT_TRUE(f.ExtractRecord(read, 0, {}));
  EXPECT_TRUE(read.GSMModemPIN.IsEmpty() && read.GSMModemNumber.IsEmpty());
  EXPECT_EQ(-1, read.UDPComPortNum);
  EXPECT_EQ(0, read.UDPPort);
  EXPECT_EQ(-1, read.BaseStationIndex);
  EXPECT_EQ(0.0, read.MultiBaseTransition);

  // A radio with all pairs; modified without UDP: the pair goes; without a GSM number: the
  // stored GSM pair stays as it is; base station 3 changed to 0: 0 is written.
  XMLGNSSRadio full = FullReceiver().Radio;
  full.BaseStationIndex = 3;
  // The minimal radio has none of the pairs yet, so this modify adds them. The checks below on the
  // stored PIN and on the removed UDP pair rest on that.
  ASSERT_TRUE(f.ModifyRecord(full, 0, {}));
  XMLGNSSRadio change = full;
  change.UDPComPortNum = 0;
  change.GSMModemNumber.Empty();
  // The new PIN is ignored because the number is empty. The document therefore still says 1234
  // below and not 9999.
  change.GSMModemPIN = u"9999";
  change.BaseStationIndex = 0;
  ASSERT_TRUE(f.ModifyRecord(change, 0, {}));
  EXPECT_FALSE(radio.ChildElement(u"UDPComPortNum"));
  EXPECT_FALSE(radio.ChildElement(u"UDPPort"));
  EXPECT_EQ(std::u16string(u"1234"), radio.ChildElement(u"GSMModemPIN").Text());
  EXPECT_EQ(std::u16string(u"0"), radio.ChildElement(u"BaseStationIndex").Text());
  // A negative index removes the pair.
  change.BaseStationIndex = -1;
  ASSERT_TRUE(f.ModifyRecord(change, 0, {}));
  EXPECT_FALSE(radio.ChildElement(u"BaseStationIndex"));
  EXPECT_FALSE(radio.ChildElement(u"MultiBaseTransition"));
  // Not found: false, nothing created.
  EXPECT_FALSE(f.ModifyRecord(change, 1, {}));
  EXPECT_EQ(1, xmldoc::RecordIO::CountChildren(f.CurrentMachine(), u"GNSSRadio"));
}

TEST(PositionSensorRecords, ModemListsKeepCompleteItemsAndAreRewritten) {
  TestMachineFile f;
  // Server b has no port and mount point m3 has no <NeedsGGA>. Both are left out of the lists read
  // below, and the extract succeeds regardless.
  LoadMachine(f, u"<IPModem><ServerName>s</ServerName><ServerPort>1</ServerPort>"
                 u"<Server><Name>a</Name><Port>1</Port></Server><Server><Name>b</Name></Server>"
                 u"<Server><Name>c</Name><Port>3</Port></Server>"
                 u"<SerialPort>1</SerialPort><NetworkID/><NetworkPassword/><NetworkAPN/><DialupNumber/><SimPin/>"
                 u"<NTRIPUsername/><NTRIPPassword/><NetworkType>0</NetworkType><CurrentNTRIPMountPoint/>"
                 u"<NTRIPMountPoint><Name>m1</Name><Port>1</Port><IsVRS>no</IsVRS><NeedsGGA>no</NeedsGGA></NTRIPMountPoint>"
                 u"<NTRIPMountPoint><Name>m2</Name><Port>2</Port><IsVRS>YES</IsVRS><NeedsGGA>no</NeedsGGA></NTRIPMountPoint>"
                 u"<NTRIPMountPoint><Name>m3</Name><Port>3</Port><IsVRS>no</IsVRS></NTRIPMountPoint></IPModem>");
  XMLIPModem m;
  // The stale entry shows that extract replaces a list and does not add to it.
  m.Servers = {{u"stale", 9}};
  ASSERT_TRUE(f.ExtractRecord(m, 0, {})) << U8(f.LastError());
  // Complete items keep their document order when the one between them is dropped. In the next
  // check, "YES" in capitals counts as true.
  EXPECT_EQ((std::vector<XMLIPModem::Server>{{u"a", 1}, {u"c", 3}}), m.Servers);
  EXPECT_EQ((std::vector<XMLIPModem::NTRIPMountPoint>{{u"m1", 1, false, false}, {u"m2", 2, true, false}}),
            m.NTRIPMountPoints);

  m.NTRIPMountPoints = {{u"only", 7, true, true}};
  ASSERT_TRUE(f.ModifyRecord(m, 0, {}));
  const IXMLDOMNodePtr modem = f.CurrentMachine().ChildElement(u"IPModem");
  // Three elements give way to one. The incomplete m3 goes as well, although it was never in the
  // record.
  EXPECT_EQ(1, xmldoc::RecordIO::CountChildren(modem, u"NTRIPMountPoint"));
  EXPECT_EQ(u"NTRIPMountPoint", ChildNames(modem).back());
  XMLIPModem read;
  ASSERT_TRUE(f.ExtractRecord(read, 0, {}));
  // The servers a and c match too, so rewriting the lists lost none of the complete items.
  EXPECT_TRUE(read == m);
  // The modem goes with its radio.
  EXPECT_FALSE(f.ModifyRecord(m, 1, {}));
  EXPECT_TRUE(f.RemoveRecord(m, 0, {}));
  EXPECT_FALSE(f.RemoveRecord(m, 0, {}));
  EXPECT_EQ(CString(u"Remove Record: Could not find DOM Node <IPModem>"), f.LastError());
}

TEST(PositionSensorRecords, TotalStationOptionalTailRebuildAndRemove) {
  TestMachineFile f;
  NewMachineDocument(f);
  XMLTotalStation t = FullStation();
  t.Type = u"TotalStation";
  ASSERT_TRUE(f.CreateRecord(t, {}));
  const IXMLDOMNodePtr station = f.CurrentMachine().ChildElement(u"PositionSensor");
  // Everything after <Channel> and <TrackIndicator> is optional.
  const std::vector<std::u16string> names = ChildNames(station);
  // The loop walks a copy of the names, so removing elements does not disturb it. Index 0 is the
  // first element left with that name, which also works for a name that occurs more than once.
  // <Channel> has to be among the names for the start to be valid.
  for (auto it = std::find(names.begin(), names.end(), u"Channel") + 1; it != names.end(); ++it)
    ASSERT_TRUE(f.RemoveElement(station, CString(*it), 0));
  ASSERT_TRUE(f.RemoveElement(station, u"TrackIndicator", 0));
  XMLTotalStation read;
  read.Name = t.Name;
  read.ElevationOffset = 7.0;
  EXPECT_TRUE(f.ExtractRecord(read, 0, {})) << U8(f.LastError());
  EXPECT_EQ(3u, read.KeyFieldsRead);
  EXPECT_EQ(7.0, read.ElevationOffset);
  // Modify appends what is missing.
  ASSERT_TRUE(f.ModifyRecord(t, false, 0, {}));
  read = {};
  read.Name = t.Name;
  ASSERT_TRUE(f.ExtractRecord(read, 0, {}));
  // The expected record was never extracted and has no key bits, so they are cleared here before
  // the comparison.
  read.KeyFieldsRead = 0;
  t.Comms.UDPPassword = t.Comms.Password;
  EXPECT_TRUE(read == t);

  // A station that is not there: created with the flag, false without.
  XMLTotalStation other = t;
  other.Name = u"Other";
  // Without the flag the count stays at one. With it the same call appends the station, and the
  // count becomes two.
  EXPECT_FALSE(f.ModifyRecord(other, false, 0, {}));
  EXPECT_EQ(1, xmldoc::RecordIO::CountChildren(f.CurrentMachine(), u"PositionSensor"));
  ASSERT_TRUE(f.ModifyRecord(other, true, 0, {}));
  EXPECT_EQ(2, xmldoc::RecordIO::CountChildren(f.CurrentMachine(), u"PositionSensor"));

  // A station whose element cannot be rewritten (a <MountedOn> holding an element) is
  // replaced with the flag at index 0, and the others stay.
  const IXMLDOMNodePtr mountedOn = f.CurrentMachine().ChildElement(u"PositionSensor").ChildElement(u"MountedOn");
  // The text "Mast" is taken out first, so that <MountedOn> holds nothing but the element <x/>,
  // which modify cannot overwrite with a text.
  mountedOn.RemoveChild(mountedOn.FirstChild());
  mountedOn.AppendChild(mountedOn.CreateElement(u"x"));
  EXPECT_FALSE(f.ModifyRecord(t, false, 0, {}));
  ASSERT_TRUE(f.ModifyRecord(t, true, 0, {})) << U8(f.LastError());
  XMLTotalStation first;
  first.Type = u"TotalStation";
  ASSERT_TRUE(f.ExtractRecord(first, 0, {}));
  // The replaced station was removed and created again at the end, so "Other" has moved up to
  // index 0.
  EXPECT_EQ(CString(u"Other"), first.Name);
  // The record now carries the name "Other" from the first extract, but index 1 still leads to the
  // other station.
  ASSERT_TRUE(f.ExtractRecord(first, 1, {}));
  EXPECT_EQ(t.Name, first.Name);
}

TEST(PositionSensorRecords, HK8100AsItsGoldenFile) {
  XMLHK8100 udp;
  udp.Name = u"HK1";
  udp.RadioType = u"UHF";
  udp.MountedOn = u"Cab";
  udp.Comms.ConnectionType = u"UDP";
  udp.Comms.ListenPort = 9000;
  udp.Comms.DestinationIPAddress = Address(192, 168, 1, 20);
  udp.Comms.DestinationPort = 9001;
  // Both passwords are set to the same text because extract fills UDPPassword from <Password>. The
  // record read back could not equal this one otherwise.
  udp.Comms.Password = udp.Comms.UDPPassword = u"pw";
  udp.Comms.LRBluetoothMACAddress = u"00:00:00:00:00:01";
  udp.Comms.LRBluetoothPIN = u"1";
  XMLHK8100 serial;
  serial.Name = u"HK2";
  serial.MountedOn = u"Roof";
  serial.Comms.ConnectionType = u"Serial";
  serial.Comms.ComPortNum = 1;
  serial.Comms.BaudRateIndex = 4;
  serial.Comms.DataBits = 8;
  serial.Comms.StopBits = 1;
  serial.RadioType = u"Cable";
  serial.Comms.Password = serial.Comms.UDPPassword = u"x";
  serial.Comms.LRBluetoothMACAddress = u"00:00:00:00:00:02";
  serial.Comms.LRBluetoothPIN = u"2";
  // Read back by position among the HK8100 sensors.
  ExpectGoldenRecords<XMLHK8100>("XMLHK8100.xml", {udp, serial});
}

TEST(PositionSensorRecords, HK8100HomeValuesAndRangePole) {
  TestMachineFile f;
  NewMachineDocument(f);
  XMLHK8100 hk;
  hk.Name = u"HK";
  hk.RadioType = u"UHF";
  hk.MountedOn = u"Cab";
  hk.Comms.ConnectionType = u"UDP";
  hk.Comms.Password = u"pw";
  ASSERT_TRUE(f.CreateRecord(hk, {}));
  const IXMLDOMNodePtr sensor = f.CurrentMachine().ChildElement(u"PositionSensor");
  EXPECT_EQ(u"Type", ChildNames(sensor).front());
  EXPECT_EQ(std::u16string(u"HK8100"), sensor.ChildElement(u"Type").Text());
  XMLHK8100 read;
  read.Name = u"HK";
  ASSERT_TRUE(f.ExtractRecord(read, 0, {}));
  // Create was given just Password. The copy that extract makes is added to the expected record
  // here.
  hk.Comms.UDPPassword = u"pw";
  EXPECT_TRUE(read == hk);
  // Modify: not there, false and nothing appended; <Type> left alone.
  XMLHK8100 other = hk;
  other.Name = u"None";
  EXPECT_FALSE(f.ModifyRecord(other, 0, {}));
  EXPECT_EQ(1, xmldoc::RecordIO::CountChildren(f.CurrentMachine(), u"PositionSensor"));
  hk.RadioType = u"GSM";
  ASSERT_TRUE(f.ModifyRecord(hk, 0, {}));
  EXPECT_EQ(std::u16string(u"GSM"), sensor.ChildElement(u"RadioType").Text());

  // The home values: a null parent is the current Machine; remove needs both.
  ASSERT_TRUE(f.CreateRecord(XMLQT470VS{1.0, 2.0}, {}));
  EXPECT_TRUE(f.CurrentMachine().ChildElement(u"HomeH"));
  ASSERT_TRUE(f.RemoveElement(f.CurrentMachine(), u"HomeH", 0));
  // With <HomeH> gone the remove reports false, but it still takes out the half that is there, as
  // the next line checks.
  EXPECT_FALSE(f.RemoveRecord(XMLQT470VS{}, 0, {}));
  EXPECT_FALSE(f.CurrentMachine().ChildElement(u"HomeV"));
  // By sensor name: no total station here.
  EXPECT_FALSE(f.ModifyRecord(u"HK", XMLQT470VS{}, 0, {}));

  // The range pole: modify with the flag creates it; read back.
  ASSERT_TRUE(f.ModifyRecord(XMLRangePoleDimensions{3, 1.75}, true, 0, {}));
  // The pole has no name or type to search by, so its position under the Machine is what finds it.
  XMLRangePoleDimensions pole;
  ASSERT_TRUE(f.ExtractRecord(pole, 0, {}));
  EXPECT_TRUE(pole == (XMLRangePoleDimensions{3, 1.75}));
  EXPECT_TRUE(f.RemoveRecord(pole, 0, {}));
  // The second remove finds nothing, which confirms that the flag above created a single pole.
  EXPECT_FALSE(f.RemoveRecord(pole, 0, {}));
}

} // namespace
