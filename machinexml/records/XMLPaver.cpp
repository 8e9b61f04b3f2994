// The paver, its screeds and its transition errors.
#include "machinexml/records/XMLPaver.h"

using namespace machinexml::rows;
using machinexml::RecordType;
using xmldoc::FieldDef;
using xmldoc::FieldPart;
using xmldoc::RecordIO;
using xmldoc::RecordKind;
using P = XMLPaver;

namespace {

// LeftWidth is the one value a screed may lack when read. A modify that cannot rewrite it appends
// it, so a screed stored without one gains the element.
const FieldDef<XMLPaverScreed> kScreed[] = {
    {u"Name", &XMLPaverScreed::Name},
    {u"Width", &XMLPaverScreed::Width},
    {u"LeftWidth", &XMLPaverScreed::LeftWidth, Optional, AppendOnFailure},
};

// Some lines hold two rows. Read across, they give the order Time, Side, From, To, Northing,
// Easting, Elevation. No row carries a flag, so each value is required.
const FieldDef<XMLTransitionError> kTransitionError[] = {
    {u"Time", &XMLTransitionError::Time},           {u"Side", &XMLTransitionError::Side},
    {u"From", &XMLTransitionError::From},           {u"To", &XMLTransitionError::To},
    {u"Northing", &XMLTransitionError::Northing},   {u"Easting", &XMLTransitionError::Easting},
    {u"Elevation", &XMLTransitionError::Elevation},
};

// The two sonic sensors. Read: the first two <Offset2D>, each given to the member whose name
// it holds (exactly), else dropped. Modify: every <Offset2D> removed, both written anew; what
// happens to them does not count.
const FieldPart<P> kSonics{
    [](RecordIO &io, const P &r, const IXMLDOMNodePtr &e) {
      CXMLMachineFile &doc = machinexml::Machine(io);
      // The right sensor is not attempted when the left one fails, and either failure makes the
      // result false.
      return doc.CreateRecord(r.LeftSonic, e) && doc.CreateRecord(r.RightSonic, e);
    },
    [](RecordIO &io, P &r, const IXMLDOMNodePtr &e) {
      for (int k = 0; k < 2; ++k) {
        // Made afresh on each pass so that its Name is empty. At index 0 a given name would start
        // a search by name; the empty one makes k = 0 mean the first element by position. It also
        // keeps the first sensor's values out of the second pass.
        XMLOffset2D sonic;
        machinexml::Machine(io).ExtractRecord(sonic, k, e);
        // A name that matches neither text leaves both members as they were. If both elements are
        // called "Left Sonic", the second overwrites the first and RightSonic is not touched.
        if (sonic.Name == u"Left Sonic") r.LeftSonic = sonic;
        else if (sonic.Name == u"Right Sonic") r.RightSonic = sonic;
      }
      return true;
    },
    [](RecordIO &io, const P &r, const IXMLDOMNodePtr &e) {
      CXMLMachineFile &doc = machinexml::Machine(io);
      // The nameless record at index 0 stands for the first remaining element, whatever its name,
      // so three elements take three removals and a fourth call that returns false and ends the
      // loop. Passing LeftSonic here would search by its name and leave the others in place.
      while (doc.RemoveRecord(XMLOffset2D{}, 0, e)) {
      }
      // Unlike in create, the results are dropped and the right sensor is written even when the
      // left one failed.
      doc.CreateRecord(r.LeftSonic, e);
      doc.CreateRecord(r.RightSonic, e);
      return true;
    },
};

// In document order. Every value optional, and no value's modify counts.
const FieldDef<P> kPaver[] = {
    {u"LeftLPSTransitionRate", &P::LeftLPSTransitionRate, Optional, WriteOptional},
    {u"RightLPSTransitionRate", &P::RightLPSTransitionRate, Optional, WriteOptional},
    {u"LPSHorizontalTolerance", &P::LPSHorizontalTolerance, Optional, WriteOptional},
    {u"LPSElevationTolerance", &P::LPSElevationTolerance, Optional, WriteOptional},
    {u"LPSPrismSeparationTolerance", &P::LPSPrismSeparationTolerance, Optional, WriteOptional},
    {u"TransitionLPSElevation", &P::TransitionLPSElevation, Optional, WriteOptional},
    {u"MainPrimaryActive", &P::MainPrimaryActive, Optional, WriteOptional},
    {u"SecondaryPrimaryActive", &P::SecondaryPrimaryActive, Optional, WriteOptional},
    {u"DefaultElevation0Velocity0", &P::DefaultElevation0Velocity0, Optional, AppendOnFailure},
    {u"LeftThicknessOffset", &P::LeftThicknessOffset, Optional, WriteOptional},
    {u"RightThicknessOffset", &P::RightThicknessOffset, Optional, WriteOptional},
    {u"CrossSlopeSensor", &P::CrossSlopeSensor, Optional, WriteOptional},
    {u"LeftMainSlopeSensor", &P::LeftMainSlopeSensor, Optional, WriteOptional},
    {u"RightMainSlopeSensor", &P::RightMainSlopeSensor, Optional, WriteOptional},
    {u"Source2D", &P::Source2D, Optional, AppendOnFailure},
    {u"PrimaryLPSName", &P::PrimaryLPSName, Optional, WriteOptional},
    {u"SecondaryLPSName", &P::SecondaryLPSName, Optional, WriteOptional},
    {u"CurrentScreed", &P::CurrentScreed, Optional, WriteOptional},
    {u"Offset2D", &kSonics, Optional, WriteOptional},
    {u"RightElevationOffset", &P::RightElevationOffset, Optional, ReplaceOnFailure},
    {u"Screed", machinexml::MapOf<&P::Screeds, &XMLPaverScreed::Name>(), Optional, WriteRequired},
    {u"TransitionError", machinexml::ListOf<&P::TransitionErrors>(), Optional, WriteRequired},
};

} // namespace

MC_MACHINE_RECORD_TYPE(XMLPaverScreed) {
  static const RecordType<XMLPaverScreed> type{.kind = RecordKind::Standard(u"Screed"), .fields = kScreed};
  return type;
}

MC_MACHINE_RECORD_TYPE(XMLTransitionError) {
  static const RecordType<XMLTransitionError> type{
      .kind = RecordKind::Standard(u"TransitionError").WithRemoveText(u"Remove Transition Error Record: No DOM Document open"),
      .fields = kTransitionError,
  };
  return type;
}

MC_MACHINE_RECORD_TYPE(XMLPaver) {
  // Among the rows, Screed and TransitionError are the ones marked WriteRequired, so a failure in
  // one of them is what leads to a rebuild. AtAnyIndex lets that happen for a second or later
  // paver as well as the first.
  static const RecordType<XMLPaver> type{
      .kind = RecordKind::Standard(u"Paver"),
      .fields = kPaver,
      .rebuild = machinexml::Rebuild::AtAnyIndex,
  };
  return type;
}
