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
// What it takes, as far as the data object's settings ask for it:
//   CgPoints/CgPoint "N E [Z]"        design points (notes: desc, else code)     points (2)
//   PlanFeatures/PlanFeature/CoordGeom composite lines named after the feature    lines (1)
//   Surfaces/Surface/Definition        surfaces: Pnts/P by id, Faces/F (3 ids; 4 for a
//                                      grid, split in two), invisible faces (i="1") left out
//                                                                                  surfaces (3)
//     SourceData/Boundaries/Boundary   with edgeTrim="true": the faces outside its outer
//                                      boundaries and inside its voids (islands excepted) left
//                                      out, whole, by their centroids (SurfaceBoundary.h); one
//                                      that cannot be applied is named in a text, and the
//                                      surface keeps its faces
//   Alignments/Alignment               horizontal alignments (staStart, Start, CoordGeom of
//                                      Line, Curve and Spiral, StaEquation)       (5)
//     Profile/ProfAlign                vertical alignments "ProfAlign(Alignment)" of PVI,
//                                      ParaCurve, UnsymParaCurve and CircCurve (its radius
//                                      as given: negative for a crest)            (6)
//     CrossSects/CrossSect/DesignCrossSectSurf (CrossSectPnt "offset elevation")
//     CrossSects/CrossSect/CrossSectSurf (PntList2D "offset elevation ..."), proposed, or
//                                      without a state where the alignment's cross sections
//                                      hold no DesignCrossSectSurf (existing ground is passed
//                                      over)
//                                      cross-section sets "Surface(Alignment)": per station a
//                                      left and a right side, each running outward from the
//                                      centre line                                (7)
//   Application, Project               the job information's texts
// In the joined names "ProfAlign(Alignment)" and "Surface(Alignment)" the brackets of the
// profile's and the surface's own names become "[" and "]", so that the first "(" is the one
// that opens the alignment's name; a profile keeps its own name as the design gives it beside
// (CIEAlignmentPart::GetOwnName), for the texts that name it.
//
// Cross sections, as design packages write them:
// - A surface's points at a station go to the side its `side` attribute names ("left",
//   "right"); without one (or "both") by the sign of their offsets, a point on the centre line
//   to both sides, and a line that crosses the centre line between two points gets a point
//   there (at the line's height, without a code) on both sides. The surfaces of one name at one
//   station (a left and a right one) make one section of the set; where it has points on one
//   side only and one of them on the centre line, the other side gets that point alone.
// - Points whose offsets go back and forth (the centre, the right edge, the left edge) are no
//   line but a set of offsets, taken in order of offset: with a point of their own on the
//   centre line they get no crossing point. A point that repeats the one before it (the same
//   offset and height, without a code of its own) is left out.
// - A closed area (closedArea="true", or a last point that repeats the first) outlines a layer:
//   its top and its bottom between its outermost points on either side. Only the top is taken:
//   the higher of the two chains (the one with the larger area under it), wherever the outline
//   starts and whichever way it runs.
// - Points given as slope and distance (dataFormat="Slope Distance" on a CrossSectPnt or a
//   PntList2D) are not read: such a surface is left out at every station, and a text names it.
//   Points in a form not read in the surface's kind (a PntList3D or CrossSectPnt in a
//   CrossSectSurf, a PntList2D or PntList3D in a DesignCrossSectSurf) are passed over, and a
//   text names the surface and the form.
// - Heights: some packages write absolute elevations, others the height above the profile at
//   the section's station. Which one is decided per alignment, from the point of each cross
//   section nearest the centre line (height h) and the alignment's first profile there (p,
//   along the straight grades between its intersection points):
//     1. A section where the profile is more than twice a layer depth (1 m) from 0 reads as
//        relative when h is nearer 0 than the profile (|h| < |h - p|), else as absolute: a
//        relative height lies at most a layer depth below 0, an absolute one at most a layer
//        depth below the profile. The alignment takes the reading most of these sections show.
//     2. Where the profile is nearer 0 at every section (or the sections are evenly split),
//        the alignment takes the reading whose centre-line value varies less along the road:
//        a relative one stays constant, an absolute one follows the profile. Equal variation
//        reads absolute.
//     3. An alignment without a profile reads absolute.
//   A relative set is marked so (CIECrossSectionSet::IsRelativeToProfile); its points keep
//   the design's values.
// - Which surfaces are design: every DesignCrossSectSurf, every CrossSectSurf of state
//   "proposed", and a CrossSectSurf without a state only where no cross section of the
//   alignment holds a DesignCrossSectSurf. Some exporters write their design sections only as
//   CrossSectSurf (proposed or without a state); others write the existing ground and the soil
//   layers as state-less CrossSectSurf beside the DesignCrossSectSurf of the carriageway.
// - Cross sections of an alignment that hold no design surface give no template; a text of the
//   data object says how many there were. Another names, per alignment, the sets taken from
//   CrossSectSurf without a state (each becomes a road), so that a user can tell them apart, or
//   those passed over beside DesignCrossSectSurf. A surface passed over is not read: where its
//   points cannot be read, that text says why, and the alignment is converted (a CrossSectSurf
//   without a state that is design refuses its alignment for it, as any design surface does).
// What the conversion does not take is said in the data object's texts as well: a surface that
// gives no triangle (no faces, or only faces on one point twice, which have no area), the parts
// of the kinds it never converts, one text a kind with their count ("83 parcels are not
// converted", "5 pipes and 6 structures of pipe networks are not converted"; likewise roadways,
// surveys with the points they hold, grade models and monuments), and content placed directly
// under the root instead of in its container (a CgPoint, PlanFeature, Surface, Alignment,
// Profile, CrossSects or CrossSect there is passed over).
//
// A plan feature's segment keeps the elevation of each end's own point (kIENoElevation for an
// end given in plan only).
// Values are converted from the design's <Units> (metric or imperial; angles and directions
// in decimal degrees, radians, grads or decimal dd.mm.ss; where <Metric> or <Imperial> leaves
// the angular or direction unit out, radians, the format's default; a design without <Units>
// is read in metres and decimal degrees) to the job's units. A number attribute may have
// blanks around it, and one given as "NaN" is absent: an optional one takes its default, a
// required one is missing. Directions are taken from an element's points wherever it gives
// them; a direction attribute alone is read in the convention the design's other elements show
// (clockwise from north, counter-clockwise from north or counter-clockwise from east; a curve's
// turn from its start to its end direction tells clockwise from the others), else
// counter-clockwise from north as the format's text has it. A point given by reference
// (pntRef) is taken from the CgPoint of that name.
//
// Alignments start where the design places them. A curve given by its PI, radius and
// directions without its start point (as a free CAD package writes it), or by its start point
// and PI without its centre, gets its points from them: its tangents meet the PI the tangent
// length R tan(delta/2) from its start and end. Where curves placed by their PI leave out the
// tangent between them, a line joins them; lines given by their direction and length before the
// first element with a start point take their place back from it. An alignment whose first
// element still has no start point (and the alignment no Start), or no start direction, is
// refused: laid from the grid's origin it would be a road where the design has none.
//
// Enumerated attribute values (units, rotations, states, sides) are compared with runs of
// blanks collapsed to one, as XML's token values are.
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
