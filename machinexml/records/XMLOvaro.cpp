// The laser receiver record.
#include "machinexml/records/XMLOvaro.h"

using namespace machinexml::rows;
using machinexml::RecordType;
using xmldoc::FieldDef;

namespace {

// A name's position is the Gain value it stands for, so "Auto" must stay at 9, the member's
// default. Reordering would change the meaning of gains already held in records.
constexpr const WCHAR *kGainNames[XMLOvaro::kGainCount] = {u"0", u"1", u"2", u"3", u"4",
                                                           u"5", u"6", u"7", u"8", u"Auto"};

// Answers true for a refusal, after setting the error. Gain is a uint8_t and can hold up to 255: 9
// has the name "Auto" and passes, while 10 gets a null name and is refused.
bool GainRefused(xmldoc::RecordIO &io, const XMLOvaro &r, const WCHAR *context) {
  if (XMLOvaro::GainName(r.Gain)) return false;
  io.SetError(CString(context) + u": Gain is not one of the receiver's gain settings");
  return true;
}

// The gain as its name; a text that names no gain changes nothing.
const xmldoc::FieldPart<XMLOvaro> kGain{
    [](xmldoc::RecordIO &io, const XMLOvaro &r, const IXMLDOMNodePtr &e) {
      // The refusal test stands first so that the && keeps a null name from reaching AppendString.
      return !GainRefused(io, r, u"CreateRecord (Ovaro)") && io.AppendString(e, u"Gain", XMLOvaro::GainName(r.Gain));
    },
    [](xmldoc::RecordIO &io, XMLOvaro &r, const IXMLDOMNodePtr &e) {
      CString text;
      if (!io.ExtractString(e, u"Gain", text)) return false;
      // The comparison is exact, so "auto" matches nothing, and neither does "9", because index 9
      // is spelled "Auto". In both cases Gain keeps its value. A Gain that cannot be extracted has
      // already failed the read above.
      for (int i = 0; i < XMLOvaro::kGainCount; ++i)
        if (text == kGainNames[i]) {
          r.Gain = static_cast<uint8_t>(i);
          break;
        }
      return true;
    },
    [](xmldoc::RecordIO &io, const XMLOvaro &r, const IXMLDOMNodePtr &e) {
      return !GainRefused(io, r, u"Ovaro") && io.ModifyString(e, u"Gain", XMLOvaro::GainName(r.Gain));
    },
};

const FieldDef<XMLOvaro> kOvaro[] = {
    {u"Port", &XMLOvaro::Port},                                           // 0
    {u"Gain", &kGain},                                                    // 1
    {u"TXCompatibility", &XMLOvaro::TXCompatibility},                     // 2
    {u"Flags", &XMLOvaro::Flags},                                         // 3
    {u"Conservatism", &XMLOvaro::Conservatism},                           // 4
    {u"COR", &XMLOvaro::COR},                                             // 5
    {u"FilterBias", &XMLOvaro::FilterBias},                               // 6
    {u"HeightCompensation", &XMLOvaro::HeightCompensation},               // 7
    {u"LossStrategy", &XMLOvaro::LossStrategy},                           // 8
    {u"SearchTime", &XMLOvaro::SearchTime},                               // 9
    {u"HoldTime", &XMLOvaro::HoldTime},                                   // 10
    {u"SynchronizeGPSClock", &XMLOvaro::SynchronizeGPSClock, Optional},   // 11
};
// Reading takes SynchronizeGPSClock (11) right after Conservatism (4), ahead of COR (5), although
// its row stands last. The entries are indices into kOvaro, each listed once, so a new or moved
// row means updating this list.
const int kOvaroExtractOrder[] = {0, 1, 2, 3, 4, 11, 5, 6, 7, 8, 9, 10};

} // namespace

const WCHAR *XMLOvaro::GainName(int i) { return i >= 0 && i < kGainCount ? kGainNames[i] : nullptr; }

MC_MACHINE_RECORD_TYPE(XMLOvaro) {
  static const RecordType<XMLOvaro> type{
      .kind = xmldoc::RecordKind::Standard(u"Ovaro"),
      .fields = kOvaro,
      .extractOrder = kOvaroExtractOrder,
      .whenMissing = machinexml::WhenMissing::Fail,
      .rebuild = machinexml::Rebuild::Never,
      .afterExtract = [](XMLOvaro &r) {
        // Replaces the zero in the record just read, with the same 50 that a new record starts
        // with. The hook is handed the record alone, so the document's own text is not touched
        // here.
        if (r.Conservatism == 0) r.Conservatism = 50;
      },
  };
  return type;
}
