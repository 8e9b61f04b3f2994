// The communication settings, written into the parent they are given.
#include "machinexml/records/XMLComms.h"

#include <iterator>
#include <span>
#include <vector>

#include "machinexml/ConnectionType.h"

using namespace machinexml::rows;
using machinexml::Operation;
using machinexml::RecordType;
using xmldoc::FieldDef;
using xmldoc::RecordIO;

namespace {

using Engine = machinexml::RecordEngine<XMLComms>;

// The baud rates: one <BaudRate> per rate from the first on, at most ten, up to the first
// rate that is not a standard one.
bool AppendRates(RecordIO &io, const XMLComms &r, const IXMLDOMNodePtr &parent, bool goOn) {
  bool ok = true;
  for (DWORD rate : r.BaudRate) {
    if (!CXMLMachineFile::CheckBaudRate(rate)) break;
    if (!io.AppendDWORD(parent, u"BaudRate", rate)) {
      ok = false;
      if (!goOn) break;
    }
  }
  return ok;
}

const xmldoc::FieldPart<XMLComms> kRates{
    [](RecordIO &io, const XMLComms &r, const IXMLDOMNodePtr &p) { return AppendRates(io, r, p, false); },
    // Entry i from the i-th <BaudRate> until one is missing; later entries keep their values.
    [](RecordIO &io, XMLComms &r, const IXMLDOMNodePtr &p) {
      for (int i = 0; i < 10 && io.ExtractDWORD(p, u"BaudRate", r.BaudRate[i], i); ++i) {
      }
      return true;
    },
    // Every stored rate goes; the rates are appended at the end.
    [](RecordIO &io, const XMLComms &r, const IXMLDOMNodePtr &p) {
      io.RemoveAll(p, u"BaudRate");
      return AppendRates(io, r, p, true);
    }};

constexpr xmldoc::EnumText kYesNoTexts[] = {{0, u"no"}, {1, u"yes"}};
const xmldoc::EnumTable kYesNo{kYesNoTexts}; // "yes" exactly; anything else, or none, is no

// The link kind for which a value must be read (and, for the Bluetooth pair, rewritten).
enum class Link : uint8_t { Any, Serial, TCP, UDP, Bluetooth };

// In the order create writes them.
const FieldDef<XMLComms> kComms[] = {
    {u"ConnectionType", &XMLComms::ConnectionType},
    {u"ComPortNum", &XMLComms::ComPortNum},
    {u"BaudRateIndex", &XMLComms::BaudRateIndex, Optional},
    {u"DataBits", &XMLComms::DataBits},
    {u"StopBits", &XMLComms::StopBits},
    {u"Parity", &XMLComms::Parity},
    {u"DaisyPort", &XMLComms::DaisyPort},
    {u"UseRTS", Text<&XMLComms::UseRTS>(kYesNo), Optional},
    {u"BaudRate", &kRates, Optional},
    {u"IPAddress", IPv4(&XMLComms::IPAddress)},
    {u"Port", &XMLComms::Port},
    {u"Password", &XMLComms::Password},
    {u"ListenIPAddress", IPv4(&XMLComms::ListenIPAddress)},
    {u"ListenPort", &XMLComms::ListenPort},
    {u"DestinationIPAddress", IPv4(&XMLComms::DestinationIPAddress)},
    {u"DestinationPort", &XMLComms::DestinationPort},
    {u"Password", &XMLComms::UDPPassword, Required, WriteSkip, nullptr, false},
    {u"LRBluetoothMACAddress", &XMLComms::LRBluetoothMACAddress},
    {u"LRBluetoothPIN", &XMLComms::LRBluetoothPIN},
};
// The link of each row above.
constexpr Link kLinkOf[] = {
    Link::Any, Link::Serial, Link::Any, Link::Serial, Link::Serial, Link::Serial, Link::Serial, // to DaisyPort
    Link::Any, Link::Any,                                                                     // UseRTS, rates
    Link::TCP, Link::TCP, Link::TCP,                                                          // to Password
    Link::UDP, Link::UDP, Link::UDP, Link::UDP, Link::UDP,                                    // to UDPPassword
    Link::Bluetooth, Link::Bluetooth};
static_assert(std::size(kLinkOf) == std::size(kComms));

Link LinkOf(const CString &connectionType) {
  if (machinexml::IsSerialConnection(connectionType)) return Link::Serial;
  if (machinexml::IsTCPConnection(connectionType)) return Link::TCP;
  if (machinexml::IsUDPConnection(connectionType)) return Link::UDP;
  if (machinexml::IsLRBluetoothConnection(connectionType)) return Link::Bluetooth;
  return Link::Any;
}

bool CreateComms(CXMLMachineFile &doc, const XMLComms &r, IXMLDOMNodePtr parent) {
  return Engine::InParent(doc, Operation::Create, parent, [&](RecordIO &io, const IXMLDOMNodePtr &p) {
    return io.AppendFields(p, xmldoc::BindFields(r, std::span(kComms)));
  });
}

// ConnectionType first; a value of another link than its own is optional.
bool ExtractComms(CXMLMachineFile &doc, XMLComms &r, int, IXMLDOMNodePtr parent) {
  return Engine::InParent(doc, Operation::Extract, parent, [&](RecordIO &io, const IXMLDOMNodePtr &p) {
    std::vector<xmldoc::Field> fields = xmldoc::BindFields(r, std::span(kComms));
    r.BaudRateIndex = 0; // a missing index reads as 0
    bool ok = io.ReadFields(p, std::span(fields).first(1));
    const Link link = LinkOf(r.ConnectionType);
    for (size_t i = 1; i < fields.size(); ++i)
      if (kLinkOf[i] != Link::Any && kLinkOf[i] != link) fields[i].read = Optional;
    return io.ReadFields(p, std::span(fields).subspan(1)) && ok;
  });
}

// Every value counts but the Bluetooth pair, which counts for a Bluetooth link only.
bool ModifyComms(CXMLMachineFile &doc, const XMLComms &r, bool, int, IXMLDOMNodePtr parent) {
  return Engine::InParent(doc, Operation::Modify, parent, [&](RecordIO &io, const IXMLDOMNodePtr &p) {
    std::vector<xmldoc::Field> fields = xmldoc::BindFields(r, std::span(kComms));
    const Link link = LinkOf(r.ConnectionType);
    for (size_t i = 0; i < fields.size(); ++i)
      if (kLinkOf[i] == Link::Bluetooth && link != Link::Bluetooth) fields[i].write = WriteOptional;
    return io.ModifyFields(p, fields);
  });
}

// The index-th element of each name (every <BaudRate> from the index-th on); true when one
// was removed.
bool RemoveComms(CXMLMachineFile &doc, const XMLComms &, int index, IXMLDOMNodePtr parent) {
  return Engine::InParent(doc, Operation::Remove, parent, [&](RecordIO &io, const IXMLDOMNodePtr &p) {
    bool removed = false;
    for (const WCHAR *name : {u"ConnectionType", u"ComPortNum", u"BaudRateIndex", u"BaudRate", u"DataBits",
                              u"StopBits", u"Parity", u"DaisyPort", u"UseRTS", u"IPAddress", u"Port", u"Password",
                              u"ListenIPAddress", u"ListenPort", u"DestinationIPAddress", u"DestinationPort",
                              u"LRBluetoothMACAddress", u"LRBluetoothPIN"}) {
      const bool list = CString(name) == u"BaudRate";
      while (RecordIO::CountChildren(p, name) > index && io.RemoveElement(p, name, index)) {
        removed = true;
        if (!list) break;
      }
    }
    return removed;
  });
}

} // namespace

MC_MACHINE_RECORD_TYPE(XMLComms) {
  static const RecordType<XMLComms> type{
      .kind = xmldoc::RecordKind::Standard(u"CommsData").WithRemoveText(u"Remove CComms Record: No DOM Document open"),
      .fields = kComms,
      .create = CreateComms,
      .extract = ExtractComms,
      .modify = ModifyComms,
      .remove = RemoveComms,
  };
  return type;
}
