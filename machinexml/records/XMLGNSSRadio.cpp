// The correction radio and its network modem.
#include "machinexml/records/XMLGNSSRadio.h"

using namespace machinexml::rows;
using machinexml::RecordType;
using xmldoc::FieldDef;
using xmldoc::RecordKind;
using Server = XMLIPModem::Server;
using MountPoint = XMLIPModem::NTRIPMountPoint;

namespace {

// Describes the radio, its network modem and the modem's two lists as tables, each bound to an
// element name by a record type at the end. Three pairs of elements depend on one deciding member
// each, so each pair has a part with create, extract and modify functions that work directly on
// the radio's element. Their extract functions first reset the members and ignore failed reads, so
// that a reused record does not carry over the pairs of the radio read before.
const FieldDef<Server> kServer[] = {
    {u"Name", &Server::Name},
    {u"Port", &Server::Port},
};

const FieldDef<MountPoint> kMountPoint[] = {
    {u"Name", &MountPoint::Name},
    {u"Port", &MountPoint::Port},
    {u"IsVRS", &MountPoint::IsVRS},
    {u"NeedsGGA", &MountPoint::NeedsGGA},
};

// The two lists have rows among the plain members; their items are described by the record types
// for Server and NTRIPMountPoint below.
const FieldDef<XMLIPModem> kIPModem[] = {
    {u"ServerName", &XMLIPModem::ServerName},
    {u"ServerPort", &XMLIPModem::ServerPort},
    {u"Server", machinexml::ListOf<&XMLIPModem::Servers>()},
    {u"SerialPort", &XMLIPModem::SerialPort},
    {u"NetworkID", &XMLIPModem::NetworkID},
    {u"NetworkPassword", &XMLIPModem::NetworkPassword},
    {u"NetworkAPN", &XMLIPModem::NetworkAPN},
    {u"DialupNumber", &XMLIPModem::DialupNumber},
    {u"SimPin", &XMLIPModem::SimPin},
    {u"NTRIPUsername", &XMLIPModem::NTRIPUsername},
    {u"NTRIPPassword", &XMLIPModem::NTRIPPassword},
    {u"NetworkType", &XMLIPModem::NetworkType},
    {u"CurrentNTRIPMountPoint", &XMLIPModem::CurrentNTRIPMountPoint},
    {u"NTRIPMountPoint", machinexml::ListOf<&XMLIPModem::NTRIPMountPoints>()},
};

// The radio's optional pairs: written when the record has them, read with a stated value
// when missing, rewritten (or removed) as the record says.

// The GSM modem: with a number; an element that cannot be rewritten is written anew, and
// neither counts. Without a number the stored pair is left as it is.
const xmldoc::FieldPart<XMLGNSSRadio> kGSMModem{
    [](xmldoc::RecordIO &io, const XMLGNSSRadio &r, const IXMLDOMNodePtr &e) {
      // The number alone decides: a PIN without a number is not written, yet the pair counts as
      // written. The PIN is tried only after the number was appended.
      return r.GSMModemNumber.IsEmpty() ||
             (io.AppendString(e, u"GSMModemNumber", r.GSMModemNumber) && io.AppendString(e, u"GSMModemPIN", r.GSMModemPIN));
    },
    [](xmldoc::RecordIO &io, XMLGNSSRadio &r, const IXMLDOMNodePtr &e) {
      r.GSMModemNumber.Empty();
      r.GSMModemPIN.Empty();
      io.ExtractString(e, u"GSMModemNumber", r.GSMModemNumber);
      io.ExtractString(e, u"GSMModemPIN", r.GSMModemPIN);
      // The row for this part has no Optional mark, so returning true is what lets a radio without
      // a GSM modem be read successfully.
      return true;
    },
    [](xmldoc::RecordIO &io, const XMLGNSSRadio &r, const IXMLDOMNodePtr &e) {
      if (r.GSMModemNumber.IsEmpty()) return true;
      // Pointers keep the texts from being copied into the list. Each element is handled by
      // itself, so a number that cannot be rewritten does not keep the PIN from being tried.
      for (auto [name, value] : {std::pair{u"GSMModemNumber", &r.GSMModemNumber}, {u"GSMModemPIN", &r.GSMModemPIN}})
        if (!io.ModifyString(e, name, *value)) {
          // Removing comes first, so that an old element that refused the rewrite does not stay
          // ahead of the new one, where a search by position would find it.
          io.RemoveElement(e, name, 0);
          io.AppendString(e, name, *value);
        }
      return true;
    },
};

// The UDP port: with a port number above 0; removed by modify otherwise.
const xmldoc::FieldPart<XMLGNSSRadio> kUDPPort{
    [](xmldoc::RecordIO &io, const XMLGNSSRadio &r, const IXMLDOMNodePtr &e) {
      return r.UDPComPortNum <= 0 ||
             (io.AppendInt(e, u"UDPComPortNum", r.UDPComPortNum) && io.AppendInt(e, u"UDPPort", r.UDPPort));
    },
    [](xmldoc::RecordIO &io, XMLGNSSRadio &r, const IXMLDOMNodePtr &e) {
      r.UDPComPortNum = -1;
      io.ExtractInt(e, u"UDPComPortNum", r.UDPComPortNum);
      int32_t port = 0;
      io.ExtractInt(e, u"UDPPort", port);
      // ExtractInt fills a 32-bit value, but the member has 16 bits. The cast keeps the low 16:
      // 9001 stays 9001, 70000 becomes 4464.
      r.UDPPort = static_cast<uint16_t>(port);
      return true;
    },
    [](xmldoc::RecordIO &io, const XMLGNSSRadio &r, const IXMLDOMNodePtr &e) {
      // Covers both the -1 left by a read without a port and the 0 of a new record. The results of
      // the removals are ignored, as an element that is not there is already the wanted state.
      if (r.UDPComPortNum <= 0) {
        io.RemoveElement(e, u"UDPComPortNum", 0);
        io.RemoveElement(e, u"UDPPort", 0);
        return true;
      }
      bool ok = true;
      // Appending is tried only when rewriting fails, so a successful rewrite adds no second
      // element. A failure is remembered instead of returned at once, so UDPPort is still tried.
      if (!io.ModifyInt(e, u"UDPComPortNum", r.UDPComPortNum) && !io.AppendInt(e, u"UDPComPortNum", r.UDPComPortNum)) ok = false;
      if (!io.ModifyInt(e, u"UDPPort", r.UDPPort) && !io.AppendInt(e, u"UDPPort", r.UDPPort)) ok = false;
      return ok;
    },
};

// The chosen base station: with an index of 0 or more (rewritten by modify for every such
// index, 0 included, as create writes it); removed by modify for a negative one.
const xmldoc::FieldPart<XMLGNSSRadio> kBaseStation{
    [](xmldoc::RecordIO &io, const XMLGNSSRadio &r, const IXMLDOMNodePtr &e) {
      return r.BaseStationIndex < 0 || (io.AppendInt(e, u"BaseStationIndex", r.BaseStationIndex) &&
                                        io.AppendDouble(e, u"MultiBaseTransition", r.MultiBaseTransition));
    },
    [](xmldoc::RecordIO &io, XMLGNSSRadio &r, const IXMLDOMNodePtr &e) {
      int32_t index = -1;
      io.ExtractInt(e, u"BaseStationIndex", index);
      // Keeps the low 16 bits and reads them as signed: -1 stays -1, while 40000 becomes -25536,
      // which the tests for a negative index treat as no station.
      r.BaseStationIndex = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(index)));
      r.MultiBaseTransition = 0.0;
      io.ExtractDouble(e, u"MultiBaseTransition", r.MultiBaseTransition);
      return true;
    },
    [](xmldoc::RecordIO &io, const XMLGNSSRadio &r, const IXMLDOMNodePtr &e) {
      if (r.BaseStationIndex < 0) {
        io.RemoveElement(e, u"BaseStationIndex", 0);
        io.RemoveElement(e, u"MultiBaseTransition", 0);
        return true;
      }
      bool ok = true;
      if (!io.ModifyInt(e, u"BaseStationIndex", r.BaseStationIndex) &&
          !io.AppendInt(e, u"BaseStationIndex", r.BaseStationIndex))
        ok = false;
      if (!io.ModifyDouble(e, u"MultiBaseTransition", r.MultiBaseTransition) &&
          !io.AppendDouble(e, u"MultiBaseTransition", r.MultiBaseTransition))
        ok = false;
      return ok;
    },
};

const FieldDef<XMLGNSSRadio> kGNSSRadio[] = {
    {u"RadioType", &XMLGNSSRadio::RadioType},
    {u"ComPortNum", &XMLGNSSRadio::ComPortNum},
    {u"BaudRate", &XMLGNSSRadio::BaudRate},
    {u"GSMModem", &kGSMModem},
    {u"UDPPort", &kUDPPort},
    {u"CorrectionType", &XMLGNSSRadio::CorrectionType},
    {u"BaseStation", &kBaseStation},
    {u"IPModem", machinexml::Nested<&XMLGNSSRadio::IPModem>(), Optional, WriteOptional},
};

} // namespace

MC_MACHINE_RECORD_TYPE(XMLIPModem::Server) {
  static const RecordType<Server> type{
      .kind = RecordKind::Standard(u"Server").WithCreateContext(u"CreateRecord (IPModem::Server)"),
      .fields = kServer,
  };
  return type;
}

MC_MACHINE_RECORD_TYPE(XMLIPModem::NTRIPMountPoint) {
  static const RecordType<MountPoint> type{
      .kind = RecordKind::Standard(u"NTRIPMountPoint").WithCreateContext(u"CreateRecord (IPModem::NTRIPMountPoint)"),
      .fields = kMountPoint,
  };
  return type;
}

// A missing modem fails this record's own read, but the radio's row for it is Optional, so the
// radio can still be read.
MC_MACHINE_RECORD_TYPE(XMLIPModem) {
  static const RecordType<XMLIPModem> type{
      .kind = RecordKind::Standard(u"IPModem"),
      .fields = kIPModem,
      .whenMissing = machinexml::WhenMissing::Fail,
      .rebuild = machinexml::Rebuild::Never,
  };
  return type;
}

MC_MACHINE_RECORD_TYPE(XMLGNSSRadio) {
  static const RecordType<XMLGNSSRadio> type{
      .kind = RecordKind::Standard(u"GNSSRadio"),
      .fields = kGNSSRadio,
      .whenMissing = machinexml::WhenMissing::Fail,
      .rebuild = machinexml::Rebuild::Never,
  };
  return type;
}
