// The communication settings: rows whose uses follow the link kind.
#include "machinexml/records/XMLComms.h"

#include "machinexml/ConnectionType.h"

using namespace machinexml::rows;
using machinexml::RecordType;
using xmldoc::Field;
using xmldoc::FieldDef;

namespace {

using Engine = machinexml::RecordEngine<XMLComms>;

constexpr xmldoc::EnumText kYesNoTexts[] = {{0, u"no"}, {1, u"yes"}};
// Read exactly: "YES" is not "yes"; a missing element reads as "no".
const xmldoc::EnumTable kYesNo{kYesNoTexts};

// The supported rates in order, up to the first other entry.
const xmldoc::FieldPart<XMLComms> kBaudRates{
    [](xmldoc::RecordIO &io, const XMLComms &r, const IXMLDOMNodePtr &e) {
      for (DWORD rate : r.BaudRate) {
        if (!CXMLMachineFile::CheckBaudRate(rate)) break;
        if (!io.AppendDWORD(e, u"BaudRate", rate)) return false;
      }
      return true;
    },
    [](xmldoc::RecordIO &io, XMLComms &r, const IXMLDOMNodePtr &e) {
      for (int i = 0; i < XMLComms::kBaudRateCount; ++i)
        if (!io.ExtractDWORD(e, u"BaudRate", r.BaudRate[static_cast<size_t>(i)], i)) break;
      return true;
    },
    [](xmldoc::RecordIO &io, const XMLComms &r, const IXMLDOMNodePtr &e) {
      io.RemoveAll(e, u"BaudRate");
      for (DWORD rate : r.BaudRate) {
        if (!CXMLMachineFile::CheckBaudRate(rate)) break;
        if (!io.AppendDWORD(e, u"BaudRate", rate)) return false;
      }
      return true;
    },
};

enum class Link : uint8_t { Any, Serial, TCP, UDP, Bluetooth };

// In create order; a row of a link kind is required in extract for that kind only.
const FieldDef<XMLComms> kComms[] = {
    {u"ConnectionType", &XMLComms::ConnectionType},
    {u"ComPortNum", &XMLComms::ComPortNum},
    {u"BaudRateIndex", &XMLComms::BaudRateIndex, Optional},
    {u"DataBits", &XMLComms::DataBits},
    {u"StopBits", &XMLComms::StopBits},
    {u"Parity", &XMLComms::Parity},
    {u"DaisyPort", &XMLComms::DaisyPort},
    {u"UseRTS", Text<&XMLComms::UseRTS>(kYesNo), Optional},
    {u"BaudRate", &kBaudRates, Optional},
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
constexpr Link kLinkOf[] = {
    Link::Any,    Link::Serial, Link::Any, Link::Serial, Link::Serial, Link::Serial, Link::Serial,
    Link::Any,    Link::Any,    Link::TCP, Link::TCP,    Link::TCP,    Link::UDP,    Link::UDP,
    Link::UDP,    Link::UDP,    Link::UDP, Link::Bluetooth, Link::Bluetooth,
};
static_assert(std::size(kLinkOf) == std::size(kComms));

Link LinkOf(const CString &connectionType) {
  if (machinexml::IsSerialConnection(connectionType)) return Link::Serial;
  if (machinexml::IsTCPConnection(connectionType)) return Link::TCP;
  if (machinexml::IsUDPConnection(connectionType)) return Link::UDP;
  if (machinexml::IsLRBluetoothConnection(connectionType)) return Link::Bluetooth;
  return Link::Any;
}

// The rows with the uses of the record's link kind: in extract, a row of another kind is
// optional; in modify, the Bluetooth pair counts for a Bluetooth link only.
std::vector<Field> RowsForLink(const XMLComms &r, xmldoc::RecordOperation op) {
  std::vector<Field> rows = xmldoc::BindFields(r, kComms);
  const Link link = LinkOf(r.ConnectionType);
  for (size_t i = 0; i < rows.size(); ++i) {
    if (kLinkOf[i] == Link::Any) continue;
    const bool ours = kLinkOf[i] == link;
    if (op == xmldoc::RecordOperation::Extract) rows[i].read = ours ? Required : Optional;
    else if (kLinkOf[i] == Link::Bluetooth) rows[i].write = ours ? WriteRequired : WriteOptional;
  }
  return rows;
}

bool ExtractComms(CXMLMachineFile &doc, XMLComms &r, int index, IXMLDOMNodePtr parent) {
  return Engine::ExtractWith(doc, r, index, parent, [&](xmldoc::RecordIO &io, const IXMLDOMNodePtr &p) {
    // The link kind is known once the type is read.
    const bool typeRead = io.ExtractString(p, u"ConnectionType", r.ConnectionType);
    r.BaudRateIndex = 0;
    std::vector<Field> rows = RowsForLink(r, xmldoc::RecordOperation::Extract);
    rows.front().read = Skip;
    return io.ReadFields(p, rows) && typeRead;
  });
}

bool ModifyComms(CXMLMachineFile &doc, const XMLComms &r, bool, int index, IXMLDOMNodePtr parent) {
  return Engine::ModifyWith(doc, r, false, index, parent, [&](xmldoc::RecordIO &io, const IXMLDOMNodePtr &p) {
    return io.ModifyFields(p, RowsForLink(r, xmldoc::RecordOperation::Modify));
  });
}

// The index-th element of each name, from the index-th <BaudRate> on every one; true when
// any was there. The daisy port and the Bluetooth pair go with the others, so that no PIN is
// left behind.
bool RemoveComms(CXMLMachineFile &doc, const XMLComms &, int index, IXMLDOMNodePtr parent) {
  return Engine::RemoveInParentWith(doc, parent, [index](xmldoc::RecordIO &io, const IXMLDOMNodePtr &p) {
    bool any = false;
    auto remove = [&](const WCHAR *name) {
      if (Engine::RemoveChild(io, p, name, index)) any = true;
    };
    remove(u"ConnectionType");
    remove(u"ComPortNum");
    remove(u"BaudRateIndex");
    while (Engine::RemoveChild(io, p, u"BaudRate", index)) any = true;
    for (const WCHAR *name : {u"DataBits", u"StopBits", u"Parity", u"DaisyPort", u"UseRTS", u"IPAddress", u"Port",
                              u"Password", u"ListenIPAddress", u"ListenPort", u"DestinationIPAddress",
                              u"DestinationPort", u"LRBluetoothMACAddress", u"LRBluetoothPIN"})
      remove(name);
    return any;
  });
}

} // namespace

MC_MACHINE_RECORD_TYPE(XMLComms) {
  static const RecordType<XMLComms> type{
      .kind = xmldoc::RecordKind::Standard(u"CommsData").WithRemoveText(u"Remove CComms Record: No DOM Document open"),
      .fields = kComms,
      .inParent = true,
      .extract = ExtractComms,
      .modify = ModifyComms,
      .remove = RemoveComms,
  };
  return type;
}
