// Reads a LandXML design (versions 1.0, 1.1 and 1.2, with or without their namespace) into a
// data object of the import/export library, streaming, so that surfaces of millions of points
// need no document tree. A design in one of InfraModel's namespaces (a national profile of
// LandXML 1.2: release 4.0.3's http://www.inframodel.fi/inframodel, and from 4.0.4 on one a
// release, http://buildingsmart.fi/inframodel/ followed by the release's digits, "404") is read
// as the LandXML version its root's version attribute names; its own elements are passed over as
// every element the reader does not know is. A root of another namespace is refused with a text
// that names the namespace.
//
// LandXML 2.0 (its namespace, or a root whose version attribute is "2.0") is read as 1.2, and the
// data object's texts say so: every element the reader takes keeps 1.2's form in 2.0, which adds
// attributes (material indices, a cross-section point's surfaceRefs) and tables at the root that
// are passed over. Where 2.0 gives an element the reader takes in a form of its own, the design
// is refused with a text that names the element and asks for the design as LandXML 1.2: a
// DesignCrossSectSurf that takes its points from a template of the DesignCrossSectionTemplateTable
// (DesignCrossSectionTemplateTableIndex) instead of points of its own.
//
// A file that is no XML at all (its first byte after a byte-order mark and blanks is not "<", in
// an encoding the parser would not take for another) is refused as "the design file is not XML",
// where the parser would call it an empty document; an empty file is "the design file is empty".
//
// What it takes, as far as the data object's settings ask for it, is read part by part, each in
// the file named after the part of the schema it reads, whose opening comment states what it
// takes (with the data type, EIEDataType, that asks for it) and the rules it follows:
//   LandXMLDocument.cpp        the root, its Units (values into the job's units), Application
//                              and Project; the data object filled with what the parts hold
//   LandXMLPointsAndLines.cpp  CgPoints/CgPoint and PlanFeatures/PlanFeature: design points and
//                              composite lines
//   LandXMLSurfaces.cpp        Surfaces/Surface: surfaces, trimmed at their boundaries
//   LandXMLAlignments.cpp      Alignments/Alignment and every CoordGeom: horizontal alignments,
//                              and the geometry of alignments and lines
//   LandXMLLaidEndStation.cpp  where the road laid from an alignment's elements ends, which the
//                              alignment's length is judged against
//   LandXMLProfiles.cpp        an Alignment's Profile/ProfAlign: vertical alignments
//   LandXMLCrossSections.cpp   an Alignment's CrossSects: cross-section sets
// LandXMLParse.h holds what they share: the records of a read, and the walk over the document's
// elements with their values.
//
// In the joined names "ProfAlign(Alignment)" and "Surface(Alignment)" the brackets of the
// profile's and the surface's own names become "[" and "]", so that the first "(" is the one
// that opens the alignment's name; a profile keeps its own name as the design gives it beside
// (CIEAlignmentPart::GetOwnName), for the texts that name it.
//
// Everything is checked before anything goes into the data object. What spoils the document
// spoils the whole design, which fills nothing and gives a failure: XML that is not well-formed
// (a design cut short is said to end before its design does, a file of nothing but its prolog
// to hold no design), a document type declaration or an entity, a root of another kind,
// namespace or version, units that cannot be read or come after the values they govern, a
// stop. A value that cannot be read or converted (missing, no number, not one of its
// enumeration, a reference to a point the design does not have, a face on a missing surface
// point, an element without a place) spoils only its part: the CgPoint, surface, plan feature
// or alignment (with its profiles and cross sections) is left out with a text that names it
// ("alignment "A" is not converted: unknown rotation "sideways""; the CgPoints in one text with
// their count), and the rest is read; a design whose every part asked for is refused fails, for
// all their reasons. The reason of a failure is also the data object's one text
// (CIEData::AddMessage), for the host; so is, for a design that holds none of the content
// asked for (the result "nothing found"), the kinds it was found not to hold ("the design holds
// no points, lines, surfaces or alignments", or the elements of content passed over directly
// under the root). A cant and a superelevation, which the conversion does not take, are named
// in one text each per alignment.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "imex/CIEData.h"

class CLandXMLReader {
public:
  // `data` receives what its settings ask for, in its job information's units; the dataset
  // the reader adds gets `datasetName`.
  CLandXMLReader(CIEData &data, const CVrxStringT &datasetName);

  EIEResult ReadFile(const CVrxStringT &path);
  EIEResult ReadMemory(const char *bytes, size_t size);

  // The names of the design surfaces the cross sections describe, each once, in the order
  // they first occur (filled when cross-section sets are asked for).
  const std::vector<CVrxStringT> &CrossSectionLayers() const { return m_layers; }
  // What went wrong, for a failed read or one that found nothing (empty otherwise).
  const std::string &ErrorText() const { return m_error; }

private:
  // A failed read's reason also goes to the data object, for the host.
  EIEResult Reported(EIEResult result);

  CIEData &m_data;
  CVrxStringT m_datasetName;
  std::vector<CVrxStringT> m_layers;
  std::string m_error;
};
