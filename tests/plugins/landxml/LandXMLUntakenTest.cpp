// What of a design the conversion does not take is said in the data object's texts: the parts
// of kinds it never converts (one text a kind, with their counts) and surfaces that give no
// triangle.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LandXMLTestSupport.h"
#include "imex/CIEData.h"

namespace {

std::vector<std::string> Texts(const ReadOutcome &o) {
  std::vector<std::string> texts;
  for (int i = 0; i < o.data->GetNumberOfMessages(); ++i) texts.push_back(o.data->GetMessageAt(i).ToUtf8());
  return texts;
}

std::string Repeated(const std::string &element, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += element;
  return out;
}

const std::string kPoint = "<CgPoints><CgPoint name=\"1\">10 20 30</CgPoint></CgPoints>";

// Parcels (a subdivision's lots, some within others), pipe networks, roadways, surveys, grade
// models and monuments: each kind counted wherever its items lie in it, in the order of the
// kinds, singular for one; elements of another namespace are not counted.
TEST(LandXMLUntaken, EachKindNotConvertedIsCountedInOneText) {
  const std::string parcel = "<Parcel name=\"L\"><CoordGeom><Line><Start>0 0</Start><End>0 1</End></Line></CoordGeom></Parcel>";
  const std::string network = "<PipeNetwork name=\"Storm\"><Structs>" + Repeated("<Struct name=\"S\"/>", 3) +
                              "</Structs><Pipes>" + Repeated("<Pipe name=\"P\"/>", 2) + "</Pipes></PipeNetwork>";
  struct Case {
    const char *what;
    std::string content;
    std::vector<std::string> texts;
  } cases[] = {
      {"many of each, parcels within parcels, two collections of parcels",
       "<Monuments><Monument name=\"M1\"/><Monument name=\"M2\"/></Monuments>"
       "<Parcels>" + Repeated(parcel, 80) + "<Parcel name=\"Big\"><Parcels>" + parcel + "</Parcels></Parcel></Parcels>" +
           kPoint + "<Parcels>" + parcel + "</Parcels><PipeNetworks>" + network + network +
           "</PipeNetworks><Roadways><Roadway name=\"R1\"/><Roadway name=\"R2\"/></Roadways>"
           "<Survey><SurveyHeader name=\"S\"/></Survey><Survey/><GradeModel name=\"G1\"/><GradeModel name=\"G2\"/>",
       {"83 parcels are not converted", "4 pipes and 6 structures of pipe networks are not converted",
        "2 roadways are not converted", "2 surveys are not converted", "2 grade models are not converted",
        "2 monuments are not converted"}},
      {"one of each",
       kPoint + "<Parcels>" + parcel + "</Parcels><PipeNetworks><PipeNetwork><Pipes><Pipe/></Pipes></PipeNetwork>"
                "</PipeNetworks><Roadways><Roadway/></Roadways><Survey/><GradeModel/><Monuments><Monument/></Monuments>",
       {"1 parcel is not converted", "1 pipe of a pipe network is not converted", "1 roadway is not converted",
        "1 survey is not converted", "1 grade model is not converted", "1 monument is not converted"}},
      {"structures alone", kPoint + "<PipeNetworks><PipeNetwork><Structs><Struct/></Structs></PipeNetwork>"
                                    "<PipeNetwork><Structs><Struct/></Structs></PipeNetwork></PipeNetworks>",
       {"2 structures of pipe networks are not converted"}},
      {"collections without items", kPoint + "<Parcels/><PipeNetworks><PipeNetwork/></PipeNetworks><Roadways/>", {}},
      {"another namespace's elements",
       kPoint + "<x:Parcels xmlns:x=\"urn:other\"><x:Parcel/></x:Parcels>"
                "<Parcels><Parcel/><x:Parcel xmlns:x=\"urn:other\"/></Parcels>",
       {"1 parcel is not converted"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ReadOutcome o = ReadDesignText(Design(c.content));
    ASSERT_EQ(eIESuccessWithContent, o.result) << o.error;
    EXPECT_EQ(c.texts, Texts(o));
  }

  // A design of nothing but parcels says that too, after what it does not hold; one refused
  // says only why.
  ReadOutcome only = ReadDesignText(Design("<Parcels>" + parcel + parcel + "</Parcels>"));
  EXPECT_EQ(eIENothingFound, only.result);
  EXPECT_EQ((std::vector<std::string>{"2 parcels are not converted", "the design holds no points, lines, surfaces or alignments"}),
            Texts(only));
  ReadOutcome refused = ReadDesignText(Design("<Parcels>" + parcel + "</Parcels><CgPoints><CgPoint>1 x</CgPoint></CgPoints>"));
  EXPECT_EQ(eIEMalformed, refused.result);
  EXPECT_EQ(1, refused.data->GetNumberOfMessages());
}

// A survey package writes its only points inside its survey: the text of the surveys not
// converted says how many points they hold, wherever those lie in them.
TEST(LandXMLUntaken, TheTextOfSurveysCountsTheirPoints) {
  const std::string survey = "<Survey><SurveyHeader name=\"S\"/><CgPoints><CgPoint name=\"1\">1 2 3</CgPoint>"
                             "<CgPoint name=\"2\">4 5</CgPoint></CgPoints><InstrumentSetup id=\"I\">"
                             "<InstrumentPoint pntRef=\"1\"/></InstrumentSetup></Survey>";
  const struct Case {
    const char *what;
    std::string content;
    std::vector<std::string> texts;
  } cases[] = {
      {"one survey of two points", survey,
       {"1 survey is not converted; it holds 2 points", "the design holds no points, lines, surfaces or alignments"}},
      {"two surveys", survey + "<Survey><CgPoints><CgPoints><CgPoint>7 8 9</CgPoint></CgPoints></CgPoints></Survey>",
       {"2 surveys are not converted; they hold 3 points",
        "the design holds no points, lines, surfaces or alignments"}},
      {"a survey of one point beside the design's points",
       kPoint + "<Survey><CgPoints><CgPoint>7 8 9</CgPoint></CgPoints></Survey>",
       {"1 survey is not converted; it holds 1 point"}},
      {"a survey of observations alone", kPoint + "<Survey><InstrumentSetup id=\"I\"/></Survey>",
       {"1 survey is not converted"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ReadOutcome o = ReadDesignText(Design(c.content));
    EXPECT_EQ(c.texts.size() == 2 ? eIENothingFound : eIESuccessWithContent, o.result);
    EXPECT_EQ(c.texts, Texts(o));
  }
}

// Content placed directly under the root, outside the element it belongs in (as a converter's
// sample does), is passed over, and the text names it: in place of what a design that gives
// nothing lacks, and beside what a design gives.
TEST(LandXMLUntaken, ContentDirectlyUnderTheRootIsNamed) {
  const std::string surface = "<Surface name=\"S\"><Definition surfType=\"TIN\"><Pnts><P id=\"1\">0 0 1</P>"
                              "<P id=\"2\">0 10 1</P><P id=\"3\">10 0 1</P></Pnts><Faces><F>1 2 3</F></Faces>"
                              "</Definition></Surface>";
  const std::string alignment = "<Alignment name=\"A\"><CoordGeom><Line><Start>0 0</Start><End>0 10</End></Line>"
                                "</CoordGeom></Alignment>";
  const std::string sections = "<CrossSects><CrossSect sta=\"0\"><DesignCrossSectSurf name=\"T\"><CrossSectPnt>0 1"
                               "</CrossSectPnt></DesignCrossSectSurf></CrossSect></CrossSects>";
  ReadOutcome o = ReadDesignText(Design(surface + alignment + sections + alignment));
  EXPECT_EQ(eIENothingFound, o.result);
  EXPECT_EQ("1 Surface element, 2 Alignment elements and 1 CrossSects element lie directly under the root, outside "
            "Surfaces, Alignments and an Alignment, and are passed over",
            o.error);
  EXPECT_EQ(std::vector<std::string>{o.error}, Texts(o));

  o = ReadDesignText(Design(kPoint + surface));
  ASSERT_EQ(eIESuccessWithContent, o.result) << o.error;
  EXPECT_EQ(std::vector<std::string>{"1 Surface element lies directly under the root, outside Surfaces, and is "
                                     "passed over"},
            Texts(o));
  // Content that is not asked for is not named.
  TIESettings points;
  points.AddDataType(eIEDataPoints);
  o = ReadDesignText(Design(kPoint + surface), points);
  ASSERT_EQ(eIESuccessWithContent, o.result) << o.error;
  EXPECT_TRUE(Texts(o).empty());
}

// A surface that gives no triangle is not in the data object, and a text says why: no faces
// (none given, or only invisible ones), or faces on one point twice, which have no area.
TEST(LandXMLUntaken, SurfacesWithoutTrianglesAreNamed) {
  const std::string pnts = "<Pnts><P id=\"1\">0 0 1</P><P id=\"2\">0 10 2</P><P id=\"3\">10 10 3</P></Pnts>";
  const auto surface = [&](const char *name, const std::string &faces) {
    return std::string("<Surface name=\"") + name + "\"><Definition surfType=\"TIN\">" + pnts + faces +
           "</Definition></Surface>";
  };
  ReadOutcome o = ReadDesignText(Design(
      "<Surfaces>" + surface("Points", "") + surface("Hidden", "<Faces><F i=\"1\">1 2 3</F></Faces>") +
      surface("Top", "<Faces><F>1 2 3</F></Faces>") + surface("Flat", "<Faces><F>1 1 2</F><F>3 3 3</F></Faces>") +
      "</Surfaces>"));
  ASSERT_EQ(eIESuccessWithContent, o.result) << o.error;
  ASSERT_EQ(1, o.data->GetDatasetAt(0)->GetNumberOfSurfaces());
  EXPECT_EQ(u"Top", o.data->GetDatasetAt(0)->GetSurfaceAt(0)->GetName().str());
  EXPECT_EQ((std::vector<std::string>{"surface \"Points\" has no faces; no TIN is written for it",
                                      "surface \"Hidden\" has no faces; no TIN is written for it",
                                      "surface \"Flat\": its faces have no area; no TIN is written for it"}),
            Texts(o));
}

// A surface's break lines (SourceData/Breaklines) are not converted, and a text says so with their
// count, their first names and the points they hold, before what is said of the surface's faces:
// beside faces, and where they are all a surface gives (an exporter's surface of two 3D strings,
// which has no faces). Other source data beside them is no break line.
TEST(LandXMLUntaken, BreakLinesAreNamed) {
  const auto breakLine = [](const std::string &name, const std::string &list) {
    return "<Breakline" + (name.empty() ? std::string() : " name=\"" + name + "\"") + " brkType=\"standard\">" + list +
           "</Breakline>";
  };
  const std::string edges = "<Breaklines>" + breakLine("EOP L", "<PntList3D>0 0 1 0 10 1 0 20 1.5</PntList3D>") +
                            breakLine("EOP R", "<PntList3D>5 0 1 5 10 1</PntList3D>") + "</Breaklines>";
  const std::string faces = "<Definition surfType=\"TIN\"><Pnts><P id=\"1\">0 0 1</P><P id=\"2\">0 10 2</P>"
                            "<P id=\"3\">10 10 3</P></Pnts><Faces><F>1 2 3</F></Faces></Definition>";
  const struct Case {
    const char *what;
    std::string surface;
    std::vector<std::string> texts;
  } cases[] = {
      {"beside faces", "<SourceData>" + edges + "</SourceData>" + faces,
       {"surface \"S\": 2 break lines (\"EOP L\" and \"EOP R\") are not converted; they hold 5 points"}},
      {"alone", "<SourceData><Boundaries/>" + edges + "</SourceData><Definition surfType=\"TIN\"/>",
       {"surface \"S\": 2 break lines (\"EOP L\" and \"EOP R\") are not converted; they hold 5 points",
        "surface \"S\" has no faces; no TIN is written for it"}},
      {"one, in plan, without a name",
       faces + "<SourceData><Breaklines>" + breakLine("", "<PntList2D>0 0 0 10</PntList2D>") + "</Breaklines>"
               "<DataPoints><PntList3D>1 1 1</PntList3D></DataPoints></SourceData>",
       {"surface \"S\": 1 break line is not converted; it holds 2 points"}},
      {"many, some without a name, one without points",
       faces + "<SourceData><Breaklines>" + breakLine("a", "<PntList3D>0 0 1 1 1 1</PntList3D>") + breakLine("", "") +
           breakLine("b", "") + breakLine("c", "<PntList2D>2 2 3 3</PntList2D>") + breakLine("d", "") +
           "</Breaklines></SourceData>",
       {"surface \"S\": 5 break lines (\"a\", \"b\", \"c\" and 2 more) are not converted; they hold 4 points"}},
      {"collections without break lines", faces + "<SourceData><Breaklines/><Breaklines></Breaklines></SourceData>",
       {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ReadOutcome o =
        ReadDesignText(Design(kPoint + "<Surfaces><Surface name=\"S\">" + c.surface + "</Surface></Surfaces>"));
    ASSERT_EQ(eIESuccessWithContent, o.result) << o.error;
    EXPECT_EQ(c.texts, Texts(o));
  }
}

// An alignment whose cross sections hold no DesignCrossSectSurf takes its CrossSectSurf without a
// state as design, one set (and road) each: one text per alignment names those sets, in the
// order they first occur, and none of the proposed ones.
TEST(LandXMLUntaken, SetsOfSurfacesWithoutAStateAreNamedPerAlignment) {
  const std::string line = "<CoordGeom><Line><Start>0 0</Start><End>100 0</End></Line></CoordGeom>";
  const auto surf = [](const char *name, const char *state) {
    return std::string("<CrossSectSurf name=\"") + name + "\"" + state + "><PntList2D>-3 50 0 50.1 3 50</PntList2D></CrossSectSurf>";
  };
  ReadOutcome o = ReadDesignText(Design(
      "<Alignments><Alignment name=\"Bridge\">" + line + "<CrossSects><CrossSect sta=\"10\">" + surf("Ground", "") +
      surf("Deck", "") + surf("Top", " state=\"proposed\"") + "</CrossSect><CrossSect sta=\"20\">" + surf("Deck", "") +
      surf("Rail", "") + surf("Ground", " state=\"existing\"") + "</CrossSect></CrossSects></Alignment>"
      "<Alignment name=\"Ramp\">" + line + "<CrossSects><CrossSect sta=\"10\">" + surf("Top", " state=\"proposed\"") +
      "</CrossSect></CrossSects></Alignment></Alignments>"));
  ASSERT_EQ(eIESuccessWithContent, o.result) << o.error;
  EXPECT_EQ(5, o.data->GetAlignmentPartsDictionary()->GetNumberOfElements(eIEPartCrossSection));
  EXPECT_EQ((std::vector<std::string>{"alignment \"Bridge\": the 3 cross-section surfaces \"Ground\", \"Deck\", \"Rail\" "
                                      "have no state (proposed or existing) and are taken as design surfaces, a road "
                                      "each"}),
            Texts(o));

  // Beside a DesignCrossSectSurf, those without a state are passed over, and named so.
  o = ReadDesignText(Design("<Alignments><Alignment name=\"Ramp\">" + line + "<CrossSects><CrossSect sta=\"10\">" +
                            surf("Ground", "") + "<DesignCrossSectSurf name=\"Top\"><CrossSectPnt>0 50</CrossSectPnt>"
                            "<CrossSectPnt>3 49.9</CrossSectPnt></DesignCrossSectSurf></CrossSect></CrossSects>"
                            "</Alignment></Alignments>"));
  ASSERT_EQ(eIESuccessWithContent, o.result) << o.error;
  EXPECT_EQ(1, o.data->GetAlignmentPartsDictionary()->GetNumberOfElements(eIEPartCrossSection));
  EXPECT_EQ((std::vector<std::string>{"alignment \"Ramp\": the cross-section surface \"Ground\" has no state (proposed "
                                      "or existing) and is passed over beside the design surfaces (DesignCrossSectSurf)"}),
            Texts(o));
}

// Points a cross-section surface gives in a form not read in its kind (a PntList3D or
// CrossSectPnt in a CrossSectSurf, a PntList2D or PntList3D in a DesignCrossSectSurf) are passed
// over, and a text per surface and form names them with the count of stations, beside the count
// of cross sections left without a design surface; a surface passed over is not named for its
// form.
TEST(LandXMLUntaken, PointsInAFormNotReadThereAreNamed) {
  const std::string line = "<CoordGeom><Line><Start>0 0</Start><End>100 0</End></Line></CoordGeom>";
  ReadOutcome o = ReadDesignText(Design("<Alignments><Alignment name=\"A\">" + line + R"(<CrossSects>
    <CrossSect sta="10"><CrossSectSurf name="Top" state="proposed"><PntList3D>-5 0 50 5 0 50</PntList3D></CrossSectSurf>
      <CrossSectSurf name="Sub" state="proposed"><PntList2D>0 49.6 4 49.5</PntList2D></CrossSectSurf></CrossSect>
    <CrossSect sta="20"><CrossSectSurf name="Top" state="proposed"><PntList3D>-5 0 50 5 0 50</PntList3D>
      <PntList3D>6 0 49</PntList3D></CrossSectSurf></CrossSect>
    <CrossSect sta="30"><DesignCrossSectSurf name="Kerb"><PntList2D>0 50 1 50</PntList2D><CrossSectPnt>2 50</CrossSectPnt>
      </DesignCrossSectSurf><CrossSectSurf name="Ground"><PntList3D>-9 0 48</PntList3D></CrossSectSurf></CrossSect>
    </CrossSects></Alignment></Alignments>)"));
  ASSERT_EQ(eIESuccessWithContent, o.result) << o.error;
  const CIEAlignmentPartsDictionary *parts = o.data->GetAlignmentPartsDictionary();
  std::vector<std::u16string> sets;
  for (int i = 0; i < parts->GetNumberOfElements(eIEPartCrossSection); ++i)
    sets.push_back(parts->GetCrossSectionSetAt(i)->GetName().str());
  EXPECT_EQ((std::vector<std::u16string>{u"Sub(A)", u"Kerb(A)"}), sets);
  EXPECT_EQ((std::vector<std::string>{
                "1 of the 3 cross sections of alignment \"A\" holds no design surface and gives no template",
                "alignment \"A\": the cross-section surface \"Ground\" has no state (proposed or existing) and is passed "
                "over beside the design surfaces (DesignCrossSectSurf)",
                "alignment \"A\": the cross-section surface \"Top\" gives points as PntList3D at 2 stations, a form that "
                "is not read in a CrossSectSurf; they are passed over",
                "alignment \"A\": the cross-section surface \"Kerb\" gives points as PntList2D at 1 station, a form that "
                "is not read in a DesignCrossSectSurf; they are passed over"}),
            Texts(o));

  o = ReadDesignText(Design("<Alignments><Alignment name=\"B\">" + line + R"(<CrossSects>
    <CrossSect sta="10"><CrossSectSurf name="Deck"><CrossSectPnt>0 50</CrossSectPnt></CrossSectSurf>
      <CrossSectSurf name="Rail"><PntList2D>0 51 2 51</PntList2D></CrossSectSurf></CrossSect>
    </CrossSects></Alignment></Alignments>)"));
  ASSERT_EQ(eIESuccessWithContent, o.result) << o.error;
  EXPECT_EQ((std::vector<std::string>{
                "alignment \"B\": the cross-section surface \"Rail\" has no state (proposed or existing) and is taken "
                "as a design surface, a road of its own",
                "alignment \"B\": the cross-section surface \"Deck\" gives points as CrossSectPnt at 1 station, a form "
                "that is not read in a CrossSectSurf; they are passed over"}),
            Texts(o));
}

// A CrossSectSurf without a state that is passed over beside a DesignCrossSectSurf (also one
// that comes later) is not read: what is wrong in its points (the first fault of each surface)
// goes into the text that names those passed over, and the alignment is converted. Where no
// DesignCrossSectSurf is beside it, it is design, and the fault refuses the alignment.
TEST(LandXMLUntaken, AFaultOfASurfacePassedOverIsNamedWithIt) {
  const std::string line = "<CoordGeom><Line><Start>0 0</Start><End>100 0</End></Line></CoordGeom>";
  const std::string ground = R"(<CrossSect sta="10"><CrossSectSurf name="Ground"><PntList2D>-20 48 20</PntList2D>
      </CrossSectSurf><CrossSectSurf name="Soil"><PntList2D>-20 47 x 47</PntList2D></CrossSectSurf></CrossSect>
    <CrossSect sta="20"><CrossSectSurf name="Ground"><PntList2D>-20 48 <b/> 20 48</PntList2D></CrossSectSurf>)";
  const std::string carriageway = "<DesignCrossSectSurf name=\"Carriageway\"><CrossSectPnt>0 50</CrossSectPnt>"
                                  "<CrossSectPnt>3.5 49.93</CrossSectPnt></DesignCrossSectSurf>";
  const auto design = [&](const std::string &atStation20) {
    return Design("<Alignments><Alignment name=\"A\">" + line + "<CrossSects>" + ground + atStation20 +
                  "</CrossSect></CrossSects></Alignment>" + "<Alignment name=\"Good\">" + line + "</Alignment></Alignments>");
  };
  ReadOutcome o = ReadDesignText(design(carriageway));
  ASSERT_EQ(eIESuccessWithContent, o.result) << o.error;
  const CIEAlignmentPartsDictionary *parts = o.data->GetAlignmentPartsDictionary();
  ASSERT_EQ(1, parts->GetNumberOfElements(eIEPartCrossSection));
  EXPECT_EQ(u"Carriageway(A)", parts->GetCrossSectionSetAt(0)->GetName().str());
  EXPECT_EQ(2, parts->GetCrossSectionSetAt(0)->GetNumberOfCrossSections());
  EXPECT_EQ((std::vector<std::string>{
                "1 of the 2 cross sections of alignment \"A\" holds no design surface and gives no template",
                "alignment \"A\": the 2 cross-section surfaces \"Ground\", \"Soil\" have no state (proposed or existing) "
                "and are passed over beside the design surfaces (DesignCrossSectSurf); points cannot be read (an odd "
                "count of numbers in the point list of cross-section surface \"Ground\" at station 10; wrong number in "
                "the point list of cross-section surface \"Soil\" at station 10: \"x\")"}),
            Texts(o));

  // The fault of the element in a point list, which names no surface of its own, is placed.
  o = ReadDesignText(Design("<Alignments><Alignment name=\"A\">" + line + "<CrossSects>" +
                            R"(<CrossSect sta="20"><CrossSectSurf name="Ground"><PntList2D>-20 48 <b/> 20 48</PntList2D>
                            </CrossSectSurf>)" + carriageway + "</CrossSect></CrossSects></Alignment></Alignments>"));
  ASSERT_EQ(eIESuccessWithContent, o.result) << o.error;
  EXPECT_EQ((std::vector<std::string>{
                "alignment \"A\": the cross-section surface \"Ground\" has no state (proposed or existing) and is "
                "passed over beside the design surfaces (DesignCrossSectSurf); its points cannot be read (cross-section "
                "surface \"Ground\" at station 20: element <b> inside a text value)"}),
            Texts(o));

  o = ReadDesignText(design(""));
  ASSERT_EQ(eIESuccessWithContent, o.result) << o.error; // alignment "Good"
  EXPECT_EQ((std::vector<std::string>{"alignment \"A\" is not converted: an odd count of numbers in the point list of "
                                      "cross-section surface \"Ground\" at station 10"}),
            Texts(o));
  EXPECT_EQ(1, o.data->GetAlignmentPartsDictionary()->GetNumberOfElements(eIEPartHorizontal));
}

} // namespace
