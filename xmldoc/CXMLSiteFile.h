// The site configuration document: the settings of a work site that an office prepares and a
// machine loads. A CXMLBaseFile with its own root element and thirteen record types, each with
// the four operations CreateRecord, ExtractRecord, ModifyRecord and RemoveRecord.
//
// Layout:
//
//   <?xml version='1.0' encoding='UTF-8'  standalone='no' ?>    (the declaration's data)
//   <VarnelSiteParameters>
//       <Units>...</Units>                one element per record, children of the root
//       <SiteParameters>                  by default; a record's fields are child elements
//           ...                           whose text is the value (no attributes)
//           <ComplexSlopeReference>...</ComplexSlopeReference>
//           <BluetoothDeviceInfo>...</BluetoothDeviceInfo>
//       </SiteParameters>
//       <NEE>...</NEE> <NEE>...</NEE> ...
//   </VarnelSiteParameters>
//
// The record pattern (every operation of every record; XMLSiteRecords.h has the records, the
// .cpp files their fields and orders):
// 1. Flags only: an empty Name fails with "Flags object requires Name", before anything else.
// 2. Without an open document: "CreateRecord (<element>): No DOM Document open" (the
//    import/export record's context lacks its closing parenthesis), "<element>: No DOM
//    Document open" for extract and modify, "Remove <element> Record: No DOM Document open".
// 3. A null parent means the root element.
// 4. Extract, modify and remove find the index-th element of the record's name under the
//    parent ("Extract Record" / "Modify Record" / "Remove Record: Could not find DOM Node
//    <element>[ offset n]"). Keyed records (NEE, Colour, ComplexSlopeReference,
//    BluetoothDeviceInfo) with index 0 and a Name take the first element whose <Name> equals
//    it exactly; not found gives the text of the find after the last element (offset =
//    the number of elements). Names are compared, never evaluated.
// 5. Create writes the fields in the record's order and stops at the first failure. The new
//    element is built aside and attached only when complete: a failed create leaves nothing.
// 6. Extract reads every field it can; a required field that fails clears the result, an
//    optional one never does; a missing element keeps the caller's value.
// 7. Modify rewrites the fields in place (a missing one is appended at the end of the record)
//    and goes on after a failed field with the result cleared; a record that is not found is
//    not created. The changes are made on a copy that replaces the record at the end, so a
//    modification that has to stop half-way leaves the record as it was.
//    TopoParameters and HoleParameters take a create flag: when the in-place modification
//    fails, the flag is set and the index is 0, every such record under the parent is replaced
//    by one new record (built first; if that fails, nothing changes).
// 8. Remove takes the element out; it does not set the modified flag.
// The last error is overwritten by every failure, including those an operation expects and
// passes over (a missing optional field, the end of a list or of a key search): read it only
// after a false result. No value (a password, a PIN) ever appears in an error text.
#pragma once

#include "xmldoc/CXMLRecordFile.h"
#include "xmldoc/XMLSiteRecords.h"

class CXMLSiteFile : public CXMLRecordFile {
public:
  CXMLSiteFile() = default;
  // A site view of another document object (shares its DOM document).
  explicit CXMLSiteFile(CXMLBaseFile *other) : CXMLRecordFile(other) {}
  CXMLSiteFile(const CXMLSiteFile &) = default;
  CXMLSiteFile &operator=(const CXMLSiteFile &) = default;
  ~CXMLSiteFile() override = default;

  // An empty site document: the declaration and <VarnelSiteParameters>. The modified flag is
  // left as it was.
  bool NewDocument();

  bool CreateRecord(const XMLUnits &record, IXMLDOMNodePtr parent);
  bool ExtractRecord(XMLUnits &record, int index, IXMLDOMNodePtr parent);
  bool ModifyRecord(const XMLUnits &record, int index, IXMLDOMNodePtr parent);
  bool RemoveRecord(const XMLUnits &record, int index, IXMLDOMNodePtr parent);

  bool CreateRecord(const XMLImportExportData &record, IXMLDOMNodePtr parent);
  bool ExtractRecord(XMLImportExportData &record, int index, IXMLDOMNodePtr parent);
  bool ModifyRecord(const XMLImportExportData &record, int index, IXMLDOMNodePtr parent);
  bool RemoveRecord(const XMLImportExportData &record, int index, IXMLDOMNodePtr parent);

  bool CreateRecord(const XMLProject &record, IXMLDOMNodePtr parent);
  bool ExtractRecord(XMLProject &record, int index, IXMLDOMNodePtr parent);
  bool ModifyRecord(const XMLProject &record, int index, IXMLDOMNodePtr parent);
  bool RemoveRecord(const XMLProject &record, int index, IXMLDOMNodePtr parent);

  bool CreateRecord(const XMLSiteParameters &record, IXMLDOMNodePtr parent);
  bool ExtractRecord(XMLSiteParameters &record, int index, IXMLDOMNodePtr parent);
  bool ModifyRecord(const XMLSiteParameters &record, int index, IXMLDOMNodePtr parent);
  bool RemoveRecord(const XMLSiteParameters &record, int index, IXMLDOMNodePtr parent);

  bool CreateRecord(const XMLTopoParameters &record, IXMLDOMNodePtr parent);
  bool ExtractRecord(XMLTopoParameters &record, int index, IXMLDOMNodePtr parent);
  bool ModifyRecord(const XMLTopoParameters &record, bool create, int index, IXMLDOMNodePtr parent);
  bool RemoveRecord(const XMLTopoParameters &record, int index, IXMLDOMNodePtr parent);

  bool CreateRecord(const XMLHoleParameters &record, IXMLDOMNodePtr parent);
  bool ExtractRecord(XMLHoleParameters &record, int index, IXMLDOMNodePtr parent);
  bool ModifyRecord(const XMLHoleParameters &record, bool create, int index, IXMLDOMNodePtr parent);
  bool RemoveRecord(const XMLHoleParameters &record, int index, IXMLDOMNodePtr parent);

  bool CreateRecord(const XMLSiteMachineClient &record, IXMLDOMNodePtr parent);
  bool ExtractRecord(XMLSiteMachineClient &record, int index, IXMLDOMNodePtr parent);
  bool ModifyRecord(const XMLSiteMachineClient &record, int index, IXMLDOMNodePtr parent);
  bool RemoveRecord(const XMLSiteMachineClient &record, int index, IXMLDOMNodePtr parent);

  bool CreateRecord(const XMLNEE &record, IXMLDOMNodePtr parent);
  bool ExtractRecord(XMLNEE &record, int index, IXMLDOMNodePtr parent);
  bool ModifyRecord(const XMLNEE &record, int index, IXMLDOMNodePtr parent);
  bool RemoveRecord(const XMLNEE &record, int index, IXMLDOMNodePtr parent);

  bool CreateRecord(const XMLColour &record, IXMLDOMNodePtr parent);
  bool ExtractRecord(XMLColour &record, int index, IXMLDOMNodePtr parent);
  bool ModifyRecord(const XMLColour &record, int index, IXMLDOMNodePtr parent);
  bool RemoveRecord(const XMLColour &record, int index, IXMLDOMNodePtr parent);

  bool CreateRecord(const XMLComplexSlopeReference &record, IXMLDOMNodePtr parent);
  bool ExtractRecord(XMLComplexSlopeReference &record, int index, IXMLDOMNodePtr parent);
  bool ModifyRecord(const XMLComplexSlopeReference &record, int index, IXMLDOMNodePtr parent);
  bool RemoveRecord(const XMLComplexSlopeReference &record, int index, IXMLDOMNodePtr parent);

  bool CreateRecord(const XMLBTDeviceInfo &record, IXMLDOMNodePtr parent);
  bool ExtractRecord(XMLBTDeviceInfo &record, int index, IXMLDOMNodePtr parent);
  bool ModifyRecord(const XMLBTDeviceInfo &record, int index, IXMLDOMNodePtr parent);
  bool RemoveRecord(const XMLBTDeviceInfo &record, int index, IXMLDOMNodePtr parent);

  bool CreateRecord(const XMLFlags &record, IXMLDOMNodePtr parent);
  bool ExtractRecord(XMLFlags &record, int index, IXMLDOMNodePtr parent);
  bool ModifyRecord(const XMLFlags &record, int index, IXMLDOMNodePtr parent);
  bool RemoveRecord(const XMLFlags &record, int index, IXMLDOMNodePtr parent);

  bool CreateRecord(const XMLBaseStationData &record, IXMLDOMNodePtr parent);
  bool ExtractRecord(XMLBaseStationData &record, int index, IXMLDOMNodePtr parent);
  bool ModifyRecord(const XMLBaseStationData &record, int index, IXMLDOMNodePtr parent);
  bool RemoveRecord(const XMLBaseStationData &record, int index, IXMLDOMNodePtr parent);

private:
  // The four operations of a record that is only its fields (`plain` describes it).
  template <class R, class Plain>
  bool CreatePlain(const Plain &plain, const R &record, IXMLDOMNodePtr parent);
  template <class R, class Plain>
  bool ExtractPlain(const Plain &plain, R &record, const CString *key, int index, IXMLDOMNodePtr parent);
  template <class R, class Plain>
  bool ModifyPlain(const Plain &plain, const R &record, const CString *key, int index, IXMLDOMNodePtr parent);
  // Keyed records are found by their <Name> when the index is 0 and the name is given.
  static xmldoc::RecordLookup LookupFor(const CString *key, int index);
  bool RemoveNamed(const xmldoc::RecordKind &kind, const CString *key, int index, IXMLDOMNodePtr parent);
  // A record that is not found is not created; `rebuild`, when given, is the create flag's
  // fill (topography and drill-hole records). `key` is the Name of a keyed record.
  bool ModifySiteRecord(const xmldoc::RecordKind &kind, const CString *key, int index, IXMLDOMNodePtr parent,
                        const RewriteFn &rewrite, const FillFn *rebuild = nullptr);

  // The units record's two lock-down lists.
  bool AppendLockedMenuItems(const IXMLDOMNodePtr &element, const XMLUnits &record);
  bool AppendLockedDialogCtrls(const IXMLDOMNodePtr &element, const XMLUnits &record);
  void ReadLockedLists(const IXMLDOMNodePtr &element, XMLUnits &record);
  // The base station's nested <Radio> and <LastWGS84>.
  bool ReadLastPosition(const IXMLDOMNodePtr &element, XMLBaseStationData &record);
};
