// The communication settings: the baud-rate list, the uses that follow the link kind, the
// addresses, and removal.
#include <gtest/gtest.h>

#include <cstring>

#include "MachineTestSupport.h"
#include "machinexml/records/XMLComms.h"
#include "xmldoc/XMLValueText.h"

namespace {

// Collects the direct children only, in document order and with repeats. A comparison with its
// result therefore checks the number and order of the elements as well as their texts; no match
// gives an empty list.
std::vector<CString> Texts(const IXMLDOMNodePtr &parent, const WCHAR *name) {
  std::vector<CString> texts;
  for (IXMLDOMNodePtr c = parent.FirstChild(); c; c = c.NextSibling())
    if (c.Name() == name) {
      CString text;
      text = c.Text();
      texts.push_back(text);
    }
  return texts;
}

// CreateRecord writes rates until it meets one it does not support and drops the rest, good ones
// included: {9600, 12345, 19200} stores 9600 alone. A 0 is not a supported rate either, so it
// serves as the end mark of a short list.
TEST(CommsRecord, TheBaudRateListEndsAtTheFirstRateThatIsNotSupported) {
  struct Case {
    std::vector<DWORD> rates;
    std::vector<CString> written;
  };
  const Case cases[] = {
      {{9600, 12345, 19200}, {u"9600"}},
      {{110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400},
       {u"110", u"300", u"600", u"1200", u"2400", u"4800", u"9600", u"14400", u"19200", u"38400"}},
      {{0, 9600}, {}},
      {{56000, 57600, 115200, 128000, 256000, 230400, 9600}, {u"56000", u"57600", u"115200", u"128000", u"256000"}},
  };
  for (const Case &c : cases) {
    // The four cases write 1, 10, 0 and 5 rates, so the count alone tells which case failed. A new
    // case with one of these counts would blur that.
    SCOPED_TRACE(c.written.size());
    TestMachineFile f;
    NewMachineDocument(f);
    XMLComms comms;
    comms.ConnectionType = u"Serial";
    // BaudRate is an array of ten and std::copy does not check its bounds, so a case may list ten
    // rates at most.
    std::copy(c.rates.begin(), c.rates.end(), comms.BaudRate.begin());
    ASSERT_TRUE(f.CreateRecord(comms, {}));
    EXPECT_EQ(c.written, Texts(f.CurrentMachine(), u"BaudRate"));
    // Read back into a list the caller cleared: the rates written, then zeros.
    XMLComms read;
    ASSERT_TRUE(f.ExtractRecord(read, 0, {}));
    for (size_t i = 0; i < c.written.size(); ++i) EXPECT_EQ(c.written[i], xmldoc::XMLDWORDText(read.BaudRate[i]));
    // After {9600, 12345, 19200} slot 0 holds 9600 and slots 1 to 9 must still be 0.
    for (size_t i = c.written.size(); i < read.BaudRate.size(); ++i) EXPECT_EQ(0u, read.BaudRate[i]);
  }
}

TEST(CommsRecord, ModifyRewritesTheBaudRatesAsAListAfterTheLastChild) {
  std::u16string twelve;
  // Twelve elements are two more than the array has slots, so removing only ten old rates would
  // leave two behind and fail the count below.
  for (int i = 0; i < 12; ++i) twelve += u"<BaudRate>9600</BaudRate>";
  TestMachineFile f;
  LoadMachine(f, u"<ConnectionType>Serial</ConnectionType><ComPortNum>1</ComPortNum><BaudRateIndex>0</BaudRateIndex>"
                 u"<DataBits>8</DataBits><StopBits>1</StopBits><Parity>0</Parity><DaisyPort>0</DaisyPort>"
                 u"<UseRTS>yes</UseRTS>" + twelve +
                 u"<IPAddress>0.0.0.0</IPAddress><Port>0</Port><Password/><ListenIPAddress>0.0.0.0</ListenIPAddress>"
                 u"<ListenPort>0</ListenPort><DestinationIPAddress>0.0.0.0</DestinationIPAddress>"
                 u"<DestinationPort>0</DestinationPort><LRBluetoothMACAddress/><LRBluetoothPIN/><Other/>");
  XMLComms comms;
  comms.ConnectionType = u"Serial";
  // The assignment zeroes the remaining slots, and the 0 in slot 1 ends the list: one element is
  // written.
  comms.BaudRate = {38400, 0};
  ASSERT_TRUE(f.ModifyRecord(comms, 0, {})) << U8(f.LastError());
  EXPECT_EQ(std::vector<CString>{u"38400"}, Texts(f.CurrentMachine(), u"BaudRate"));
  // The old list stood before <IPAddress>. The new one comes after <Other>, because list elements
  // are removed and appended while single values stay where they are.
  EXPECT_EQ(u"BaudRate", ChildNames(f.CurrentMachine()).back());
  EXPECT_EQ(std::vector<CString>{u"no"}, Texts(f.CurrentMachine(), u"UseRTS")); // rewritten in place
  // Reading stops at the first missing rate; entries after it keep the caller's values.
  XMLComms read;
  // Only slot 0 finds an element. The lookup for slot 1 ends the reading, so 2 and 3 survive; a
  // caller that wants zeros there has to clear the array first.
  read.BaudRate = {1, 2, 3};
  ASSERT_TRUE(f.ExtractRecord(read, 0, {}));
  EXPECT_EQ((std::array<DWORD, 10>{38400, 2, 3}), read.BaudRate);
}

TEST(CommsRecord, TheLinkKindDecidesWhichMissingElementsFailExtract) {
  // <DaisyPort> is left out here, so the two cases built on this text differ in that element as
  // well as in the kind.
  const std::u16string serial = u"<ComPortNum>3</ComPortNum><DataBits>8</DataBits><StopBits>1</StopBits><Parity>0</Parity>";
  const std::u16string tcp = u"<IPAddress>192.168.0.1</IPAddress><Port>5017</Port><Password>pw</Password>";
  // UDP takes its password from the same <Password> element as TCP, and it is left out here to
  // show that UDP fails without it.
  const std::u16string udp = u"<ListenIPAddress>10.0.0.1</ListenIPAddress><ListenPort>1</ListenPort>"
                             u"<DestinationIPAddress>10.0.0.2</DestinationIPAddress><DestinationPort>2</DestinationPort>";
  struct Case {
    std::u16string body;
    bool result;
  };
  const Case cases[] = {
      {u"<ConnectionType>TCP/IP</ConnectionType>" + tcp, true},  // no serial settings needed
      {u"<ConnectionType>TCP</ConnectionType><IPAddress>1.2.3.4</IPAddress><Port>1</Port>", false},
      {u"<ConnectionType>Serial</ConnectionType>" + serial, false}, // no DaisyPort
      {u"<ConnectionType>Serial2</ConnectionType>" + serial + u"<DaisyPort>0</DaisyPort>", true},
      {u"<ConnectionType>serial</ConnectionType>", true}, // not a serial link: nothing else needed
      {u"<ConnectionType>UDP</ConnectionType>" + udp, false}, // no password
      {u"<ConnectionType>UDP</ConnectionType>" + udp + u"<Password>pw</Password>", true},
      {u"<ConnectionType>LRBluetooth</ConnectionType><LRBluetoothMACAddress>m</LRBluetoothMACAddress>", false},
      {u"<ConnectionType>LRBluetoothX</ConnectionType><LRBluetoothMACAddress>m</LRBluetoothMACAddress>"
       u"<LRBluetoothPIN>1</LRBluetoothPIN>",
       true},
      {u"<ComPortNum>3</ComPortNum>", false}, // no ConnectionType
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(U8(CString(c.body)));
    TestMachineFile f;
    LoadMachine(f, c.body);
    XMLComms comms;
    // None of the bodies has a <BaudRateIndex>. The 9 must become 0 even in the cases where
    // extract returns false.
    comms.BaudRateIndex = 9;
    EXPECT_EQ(c.result, f.ExtractRecord(comms, 0, {}));
    EXPECT_EQ(0, comms.BaudRateIndex); // missing: 0, without failing
  }
}

TEST(CommsRecord, ExtractFillsWhatItFinds) {
  TestMachineFile f;
  LoadMachine(f, u"<ConnectionType>Serial</ConnectionType><ComPortNum>259</ComPortNum><BaudRateIndex>2</BaudRateIndex>"
                 u"<DataBits>8</DataBits><StopBits>1</StopBits><UseRTS>YES</UseRTS>"
                 u"<ListenIPAddress>10.1.2.3</ListenIPAddress><Password>pw</Password><LRBluetoothPIN>77</LRBluetoothPIN>");
  XMLComms c;
  // Neither <Parity> nor a "yes" is in the document. The two presets tell a member that is kept
  // (Parity stays 5) from one that is overwritten (UseRTS becomes false).
  c.Parity = 5;
  c.UseRTS = true;
  EXPECT_FALSE(f.ExtractRecord(c, 0, {})); // no Parity, no DaisyPort
  // 259 is 256 + 3, so 3 is what remains in eight bits.
  EXPECT_EQ(3, c.ComPortNum);              // the low 8 bits
  EXPECT_EQ(2, c.BaudRateIndex);
  EXPECT_EQ(5, c.Parity);
  EXPECT_FALSE(c.UseRTS); // only "yes" in small letters
  // The link is serial, yet the address of another kind is read when present. The kind decides
  // only what may be missing.
  EXPECT_EQ(Address(10, 1, 2, 3), c.ListenIPAddress);
  EXPECT_EQ(CString(u"pw"), c.Password);
  // One <Password> element fills both password members.
  EXPECT_EQ(CString(u"pw"), c.UDPPassword);
  EXPECT_EQ(CString(u"77"), c.LRBluetoothPIN);
  // A missing UseRTS reads as "no".
  LoadMachine(f, u"<ConnectionType>X</ConnectionType>");
  c.UseRTS = true;
  EXPECT_TRUE(f.ExtractRecord(c, 0, {}));
  EXPECT_FALSE(c.UseRTS);
}

TEST(CommsRecord, AddressesAreDottedDecimalBothWays) {
  TestMachineFile f;
  NewMachineDocument(f);
  XMLComms c;
  c.ConnectionType = u"TCP";
  c.IPAddress = Address(192, 168, 0, 1);
  ASSERT_TRUE(f.CreateRecord(c, {}));
  EXPECT_EQ(std::vector<CString>{u"192.168.0.1"}, Texts(f.CurrentMachine(), u"IPAddress"));
  // An address that was not set is still written, as 0.0.0.0.
  EXPECT_EQ(std::vector<CString>{u"0.0.0.0"}, Texts(f.CurrentMachine(), u"ListenIPAddress"));
  XMLComms read;
  ASSERT_TRUE(f.ExtractRecord(read, 0, {}));
  EXPECT_EQ(c.IPAddress, read.IPAddress);

  // An address that is not one is refused and leaves the member; so does a missing one.
  struct Case {
    std::u16string text;
    bool read;
  };
  for (const Case &k : {Case{u"256.1.1.1", false}, Case{u"", false}, Case{u"1.2.3.4.5", false},
                        Case{u"255.255.255.255", true}}) {
    SCOPED_TRACE(U8(CString(k.text)));
    // <Port> and <Password> are present, so the address alone decides the result. The missing
    // <ListenIPAddress> does not matter to a TCP link.
    LoadMachine(f, u"<ConnectionType>TCP</ConnectionType><IPAddress>" + k.text +
                       u"</IPAddress><Port>1</Port><Password/><ListenPort>4</ListenPort>");
    XMLComms r;
    r.IPAddress = 7;
    r.ListenIPAddress = 8;
    EXPECT_EQ(k.read, f.ExtractRecord(r, 0, {}));
    EXPECT_EQ(k.read ? 0xFFFFFFFFu : 7u, r.IPAddress);
    EXPECT_EQ(8u, r.ListenIPAddress);
  }
}

TEST(CommsRecord, RemoveTakesEveryElementIncludingTheBluetoothPairing) {
  TestMachineFile f;
  NewMachineDocument(f);
  XMLComms c;
  c.ConnectionType = u"LRBluetooth";
  c.BaudRate = {9600, 19200};
  c.LRBluetoothMACAddress = u"00:11:22:33:44:55";
  c.LRBluetoothPIN = u"4711";
  // The children before any settings are added; the final removal must bring back exactly this
  // list.
  const std::vector<std::u16string> header = ChildNames(f.CurrentMachine());
  ASSERT_TRUE(f.CreateRecord(c, {}));
  ASSERT_TRUE(f.CreateRecord(XMLComms{}, {})); // a second set: the index-th of each name
  // The first set wrote two rates. Index 1 therefore also takes its 19200, which is why the
  // expected record gets a 0 in that slot below.
  EXPECT_TRUE(f.RemoveRecord(XMLComms{}, 1, {})); // and every <BaudRate> from the second on
  XMLComms read;
  ASSERT_TRUE(f.ExtractRecord(read, 0, {}));
  c.BaudRate[1] = 0;
  EXPECT_TRUE(read == c);
  EXPECT_TRUE(f.RemoveRecord(XMLComms{}, 0, {}));
  EXPECT_EQ(header, ChildNames(f.CurrentMachine())); // nothing of the settings is left
  EXPECT_FALSE(f.RemoveRecord(XMLComms{}, 0, {}));
  EXPECT_EQ(CString(u"Remove Record: Could not find DOM Node <LRBluetoothPIN>"), f.LastError());
}

TEST(CommsRecord, ModifyRewritesInPlaceWithTheLinksUses) {
  TestMachineFile f;
  LoadMachine(f, u"<ConnectionType>TCP</ConnectionType><UseRTS>yes</UseRTS><Password>old</Password><Kept/>");
  XMLComms c;
  c.ConnectionType = u"UDP";
  c.Password = u"new";
  // Both password members are read from <Password>, but only Password is written to it.
  c.UDPPassword = u"never written";
  ASSERT_TRUE(f.ModifyRecord(c, 0, {})) << U8(f.LastError());
  const IXMLDOMNodePtr m = f.CurrentMachine();
  EXPECT_EQ(std::vector<CString>{u"no"}, Texts(m, u"UseRTS"));
  EXPECT_EQ(std::vector<CString>{u"new"}, Texts(m, u"Password"));
  // Elements already present keep their places, and the missing ones follow <Kept> in writing
  // order. No <BaudRate> appears since the record has no rate.
  const std::vector<std::u16string> expected = {
      u"Type",        u"ConnectionType",  u"UseRTS",     u"Password",       u"Kept",
      u"ComPortNum",  u"BaudRateIndex",   u"DataBits",   u"StopBits",       u"Parity",
      u"DaisyPort",   u"IPAddress",       u"Port",       u"ListenIPAddress", u"ListenPort",
      u"DestinationIPAddress", u"DestinationPort", u"LRBluetoothMACAddress", u"LRBluetoothPIN"};
  EXPECT_EQ(expected, ChildNames(m));
}

// What the settings hold never reaches an error text, whatever fails.
TEST(CommsRecord, SecretsStayOutOfErrorTexts) {
  TestMachineFile f;
  // The same marker stands in an address that cannot be parsed, in the password and in the PIN, so
  // one search covers all three.
  LoadMachine(f, u"<ConnectionType>UDP</ConnectionType><ListenIPAddress>s3cret</ListenIPAddress>"
                 u"<Password>s3cret</Password><LRBluetoothPIN>s3cret</LRBluetoothPIN>");
  XMLComms c;
  c.Password = u"s3cret";
  EXPECT_FALSE(f.ExtractRecord(c, 0, {}));
  EXPECT_EQ(std::string::npos, U8(f.LastError()).find("s3cret")) << U8(f.LastError());
  // A text node cannot take child elements, which makes the create fail while the record holds the
  // marker.
  EXPECT_FALSE(f.CreateRecord(c, f.CurrentMachine().ChildElement(u"Password").FirstChild())); // a text node
  EXPECT_EQ(std::string::npos, U8(f.LastError()).find("s3cret")) << U8(f.LastError());
}

} // namespace
