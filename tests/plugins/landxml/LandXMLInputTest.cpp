/*
 * Checks how LandXML designs, most of them short texts built in the tests, become points, surfaces
 * and alignments, and how unreadable ones are refused. Most tests hand bytes to ReadDesignText or
 * a path to ReadDesignFile and then look into the ReadOutcome: a result code, an error text and a
 * data object holding datasets, an alignment dictionary and messages. The number and angle parsers
 * are also called directly, without a document around them. After a failed read the tests expect
 * the error text again as the data object's single message, so result, error and message must stay
 * in step. The tests share one piece of state, the static stop flag of CIEData, which has to be
 * lowered again after use.
 */
#include <gtest/gtest.h>

#include <array>
#include <charconv>
#include <random>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "LandXMLTestSupport.h"
#include "TempFolder.h"
#include "LandXMLUnits.h"

namespace {

// Metres in one foot. The survey foot below is 1200/3937 = 0.30480061 m, about two millionths
// longer, a difference EXPECT_DOUBLE_EQ does not forgive, so a reader that mixed up the two feet
// would fail.
const double kFoot = 0.3048;
const double kSurveyFoot = 1200.0 / 3937.0;

// Reads in binary so that offsets found in the text are offsets in the file's bytes, with no line
// ends translated. A file that cannot be opened gives an empty string instead of an error, which
// is why callers assert that the result is not empty.
std::string FileText(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// Reads the bytes from a file and from memory, and hands each read's outcome to `check` (with
// whether it came from a file).
template <class Check> void ReadFromFileAndMemory(const std::string &bytes, Check &&check) {
  // The ASSERT leaves this helper alone, not the test that called it: without a folder `check` is
  // never run and the test goes on to its next case with a failure recorded. The folder stays in
  // scope until both reads have been checked.
  TempFolder folder;
  ASSERT_TRUE(folder.Ok());
  WriteAll(folder.File("d.xml"), bytes);
  check(ReadDesignFile(folder.File("d.xml")), true);
  check(ReadDesignText(bytes), false);
}

// Gives null unless the first alignment has exactly one segment, so callers assert on the pointer
// before using it. The segment is reached through the outcome's data object, so the outcome has to
// be kept in a variable for as long as the segment is used.
const CIESegment *OnlySegment(const ReadOutcome &o) {
  const CIEHorizontalAlignment *a = o.data->GetAlignmentPartsDictionary()->GetHorizontalAlignmentAt(0);
  return a && a->GetNumberOfSegments() == 1 ? a->GetSegmentAt(0) : nullptr;
}

// The line has a direction and a length but no end, so its azimuth can come from `dir` alone. The
// angular unit stays at decimal degrees while the direction unit varies, which shows that
// directions follow directionUnit and not angularUnit.
std::string OneLine(const std::string &dir, const std::string &angleUnits) {
  return Design("<Alignments><Alignment name=\"A\"><CoordGeom><Line dir=\"" + dir +
                    "\" length=\"10\"><Start>0 0</Start></Line></CoordGeom></Alignment></Alignments>",
                "<Metric linearUnit=\"meter\" angularUnit=\"decimal degrees\" directionUnit=\"" + angleUnits + "\"/>");
}

// Each factor is the design unit in metres divided by the job unit in metres. With a design in
// feet and a job in metres, north 10 becomes 3.048 and station 100 becomes 30.48; with survey feet
// on both sides the factor is 1.
TEST(LandXMLUnits, LinearUnitsBecomeTheJobsUnits) {
  struct Case {
    const char *units;
    int jobUnits;
    double factor; // job units per design unit
  } cases[] = {
      {"<Metric linearUnit=\"meter\"/>", eIEDistMetre, 1},
      {"<Imperial linearUnit=\"foot\"/>", eIEDistMetre, kFoot},
      {"<Imperial linearUnit=\"USSurveyFoot\"/>", eIEDistMetre, kSurveyFoot},
      {"<Metric linearUnit=\"millimeter\"/>", eIEDistMetre, 0.001},
      {"<Metric linearUnit=\"meter\"/>", eIEDistFoot, 1 / kFoot},
      {"<Imperial linearUnit=\"USSurveyFoot\"/>", eIEDistUSSurveyFoot, 1},
      {"", eIEDistMetre, 1}, // no units: metres
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.units);
    TIEJobInfo job;
    job.SetDistUnits(c.jobUnits);
    // One design carries the kinds of length that need converting: point coordinates, an
    // elevation, a start station and a length. A conversion forgotten in one place then fails for
    // every case whose factor is not 1.
    std::string text = Design("<CgPoints><CgPoint name=\"p\">10 20 30</CgPoint></CgPoints>"
                              "<Alignments><Alignment name=\"A\" staStart=\"100\"><CoordGeom>"
                              "<Line length=\"50\"><Start>0 0</Start><End>0 50</End></Line>"
                              "</CoordGeom></Alignment></Alignments>",
                              c.units);
    ReadOutcome o = ReadDesignText(text, AllContent(), &job);
    ASSERT_EQ(eIESuccessWithContent, o.result) << o.error;
    // dynamic_cast gives null when the first object is of another kind, so the assertion below
    // catches a wrong object before its station is read.
    const auto *p = dynamic_cast<const CIEDesignPoint *>(o.data->GetDatasetAt(0)->GetObjectAt(0));
    ASSERT_NE(nullptr, p);
    EXPECT_DOUBLE_EQ(10 * c.factor, p->GetStation().GetNorth());
    EXPECT_DOUBLE_EQ(30 * c.factor, p->GetStation().GetElevation());
    const CIEHorizontalAlignment *a = o.data->GetAlignmentPartsDictionary()->GetHorizontalAlignmentAt(0);
    EXPECT_DOUBLE_EQ(100 * c.factor, a->GetStartStation());
    EXPECT_DOUBLE_EQ(50 * c.factor, a->GetSegmentAt(0)->GetDataValue(CIELine2D::eLength));
    // The first segment starts at the alignment's own start station, so staStart has to be
    // converted once: in feet it is 30.48 m here, where converting it twice would give about 9.29
    // m.
    EXPECT_DOUBLE_EQ(100 * c.factor, a->GetSegmentAt(0)->GetDataValue(CIELine2D::eStartStation));
  }
}

TEST(LandXMLUnits, DirectionUnitsAndTheJobsAngleUnits) {
  // A line given by its direction alone is read counter-clockwise from north.
  struct Case {
    // The direction is kept as text because dd.mm.ss is read by its digits: 30.3000 means 30
    // degrees 30 minutes, that is 30.5 degrees, and so an azimuth of 360 - 30.5 = 329.5.
    const char *dir, *unit;
    int jobUnits;
    double azimuth;
  } cases[] = {
      {"30", "decimal degrees", eIEAngleDegrees, 330},
      {"30.3000", "decimal dd.mm.ss", eIEAngleDegrees, 329.5},
      {"30.302536", "decimal dd.mm.ss", eIEAngleDegrees, 360 - (30 + 30.0 / 60 + 25.36 / 3600)},
      {"30.3000", "decimal  dd.mm.ss ", eIEAngleDegrees, 329.5}, // blanks collapsed, as a national sample has it
      {"50", "grads", eIEAngleDegrees, 315},
      {"0.5", "radians", eIEAngleDegrees, 360 - 0.5 * 180 / M_PI},
      {"90", "decimal degrees", eIEAngleRadians, 1.5 * M_PI},
      {"100", "grads", eIEAngleGrads, 300},
  };
  // The design's unit and the job's unit are independent. 50 grads is 45 degrees and gives 315 in
  // a job of degrees; 90 degrees gives 270 degrees, stated as 1.5 pi in a job of radians; 100
  // grads gives 400 - 100 = 300 in a job of grads.
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.dir) + " " + c.unit);
    TIEJobInfo job;
    job.SetAngleUnits(c.jobUnits);
    ReadOutcome o = ReadDesignText(OneLine(c.dir, c.unit), AllContent(), &job);
    ASSERT_EQ(eIESuccessWithContent, o.result) << o.error;
    const CIESegment *line = OnlySegment(o);
    ASSERT_NE(nullptr, line);
    // The value passes through a change of unit and a subtraction from a full circle, so it is
    // compared within a tolerance and not bit for bit.
    EXPECT_NEAR(c.azimuth, line->GetDataValue(CIELine2D::eAzimuth), 1e-9);
  }
}

TEST(LandXMLUnits, DegreesMinutesSecondsAreReadFromTheirDigits) {
  double r = 0;
  EXPECT_TRUE(ParseLandXMLAngle("45.3025", LandXMLAngleUnit::DegreesMinutesSeconds, &r));
  EXPECT_NEAR((45 + 30 / 60.0 + 25 / 3600.0) * M_PI / 180, r, 1e-15);
  // The sign belongs to the whole angle: -1.0030 is minus (1 degree 0 minutes 30 seconds).
  // Applying it to the degrees alone would give -1 degree plus 30 seconds.
  EXPECT_TRUE(ParseLandXMLAngle("-1.0030", LandXMLAngleUnit::DegreesMinutesSeconds, &r));
  EXPECT_NEAR(-(1 + 30 / 3600.0) * M_PI / 180, r, 1e-15);
  // Without a fraction, minutes and seconds are zero.
  EXPECT_TRUE(ParseLandXMLAngle("7", LandXMLAngleUnit::DegreesMinutesSeconds, &r));
  EXPECT_NEAR(7 * M_PI / 180, r, 1e-15);
  // Minutes and seconds must be below 60, so 45.6000 and 45.3060 are refused and not carried over
  // into the next unit. Exponents are refused too, since shifting the point would change which
  // digits are minutes, and so is a text that has no digit before the point.
  for (const char *bad : {"45.6000", "45.3060", "45.6100", "45.3061", "45.30e1", "", "x", "1e5", ".5", "--1"})
    EXPECT_FALSE(ParseLandXMLAngle(bad, LandXMLAngleUnit::DegreesMinutesSeconds, &r)) << bad;
  // Plain numbers are just as strict: words for special values, overflow, a decimal comma, leading
  // blanks, hexadecimal and a doubled sign are all refused. A single leading plus is allowed, as
  // the next check shows, although std::from_chars alone would not take it.
  for (const char *bad : {"nan", "inf", "1e999", "1,5", " 1", "0x10", "++1", ""})
    EXPECT_FALSE(ParseLandXMLNumber(bad, &r)) << bad;
  EXPECT_TRUE(ParseLandXMLNumber("+1.5e2", &r));
  // 150 has an exact double, so the comparison can be exact.
  EXPECT_EQ(150, r);
}

// A number stands for an infinite value where it is written so ("INF", "-INF") or lies beyond the
// doubles, however written (a long run of digits, an exponent past any count): not where it is
// too small for them, finite, zero, or no number.
TEST(LandXMLUnits, NumbersBeyondTheDoublesAreInfinite) {
  // 1 followed by 400 zeros is 10^400 and overflows without an exponent; 0.000...01 is 10^-401 and
  // underflows without one. They show that the size is judged from the digits as well as from the
  // exponent.
  const std::string hundredsOfDigits = "1" + std::string(400, '0'), tiny = "0." + std::string(400, '0') + "1";
  const struct {
    std::string text;
    bool infinite;
  } cases[] = {
      {"INF", true},       {"-INF", true},           {"1e400", true},
      {"-1E+400", true},   {"+1e400", true},         {"1.8e308", true},
      {hundredsOfDigits, true}, {"0.0001e313", true}, {"1e99999999999999999999", true},
      {"1.7976931348623157e308", false}, {"0.001e310", false}, {"1e-400", false},
      {"-1e-400", false},  {tiny, false},            {"1e-99999999999999999999", false},
      {"0e400", false},    {"0.000e999", false},     {"12.5", false},
      {"NaN", false},      {"abc", false},           {"1e400x", false},
      {"", false},
  };
  // Position and exponent have to be added up: 0.0001e313 is 1e309 and too large, while 0.001e310
  // is 1e307 and fits. The exponents of twenty digits do not fit a 64-bit integer, so counting
  // them must not wrap round. A zero mantissa stays zero under any exponent.
  for (const auto &c : cases) EXPECT_EQ(c.infinite, LandXMLNumberIsInfinite(c.text)) << c.text;
}

// Plain decimals (the form of nearly every number of a design) are read to the same bit as the
// standard reading, on either side of the 15 digits where the reading takes its other way, and
// at exact halves between two doubles.
TEST(LandXMLUnits, PlainDecimalsReadAsTheStandardReadingReadsThem) {
  // The reference reading. It must consume the whole text, so a sample that std::from_chars reads
  // only in part fails here instead of giving a misleading expected value. It takes no leading
  // plus, so none of the samples has one.
  const auto standard = [](const std::string &text) {
    double v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::general);
    EXPECT_TRUE(ec == std::errc() && end == text.data() + text.size()) << text;
    return v;
  };
  // Hand-picked edges: negative zero, a point with nothing after it, leading zeros, and 15 against
  // 16 digits. 9007199254740993 is 2^53 + 1, exactly between two doubles; the tie goes to the even
  // one, 9007199254740992.
  std::vector<std::string> texts = {"0", "-0", "-0.000", "0.5", "1.", "-1.", "100.000", "123456789012345",
                                    "1234567890123456", "0.000000000000001", "-99999.9999999999",
                                    "9007199254740993", "2.0625", "0.1", "-3044.952", "00012.50"};
  // A fixed seed makes every run test the same texts, so a failure can be repeated. The sequence
  // of mt19937_64 is laid down by the standard and does not differ between libraries.
  std::mt19937_64 rng(68);
  for (int i = 0; i < 20000; ++i) {
    // Gives 1 to 17 digits, and a point anywhere from 0 to `digits`. The loop below writes the
    // point only between two digits, so both end values give a whole number: 3 digits with point 1
    // look like 4.07, with point 0 or 3 like 407.
    const int digits = 1 + static_cast<int>(rng() % 17), point = static_cast<int>(rng() % (digits + 1));
    std::string text = rng() % 2 ? "-" : "";
    for (int d = 0; d < digits; ++d) {
      if (d == point && d > 0) text += '.';
      text += static_cast<char>('0' + rng() % 10);
    }
    texts.push_back(text);
  }
  for (const std::string &text : texts) {
    double r = 0;
    ASSERT_TRUE(ParseLandXMLNumber(text, &r)) << text;
    const double expected = standard(text);
    // The sign is compared separately because -0.0 == 0.0: a lost sign on "-0.000" would pass the
    // equality check below.
    EXPECT_EQ(std::signbit(expected), std::signbit(r)) << text;
    EXPECT_EQ(expected, r) << text;
  }
}

// Every version read, in its namespace, InfraModel's or none; 2.0 is read as 1.2 and the host is
// told so once, the others without a word.
TEST(LandXMLVersions, NamespacesOfEveryVersionAndNoneAtAll) {
  const std::string content = "<CgPoints><CgPoint name=\"p\">1 2 3</CgPoint></CgPoints>";
  const std::string asLandXml12 = "the design is LandXML 2.0 and was read as LandXML 1.2";
  for (const char *root : {"<LandXML xmlns=\"http://www.landxml.org/schema/LandXML-1.0\">",
                           "<LandXML xmlns=\"http://www.landxml.org/schema/LandXML-1.1\" version=\"1.1\">",
                           "<lx:LandXML xmlns:lx=\"http://www.landxml.org/schema/LandXML-1.2\">", "<LandXML version=\"1.2\">",
                           "<LandXML>", "<LandXML xmlns=\"http://www.inframodel.fi/inframodel\" version=\"1.2\">",
                           "<lx:LandXML xmlns:lx=\"http://www.inframodel.fi/inframodel\">",
                           "<LandXML xmlns=\"http://buildingsmart.fi/inframodel/404\" xmlns:im=\"http://buildingsmart.fi/im/404\" "
                           "version=\"1.2\">",
                           "<lx:LandXML xmlns:lx=\"http://buildingsmart.fi/inframodel/410\" version=\"1.2\">",
                           "<LandXML xmlns=\"http://buildingsmart.fi/inframodel/420\">",
                           "<LandXML xmlns=\"http://www.landxml.org/schema/LandXML-2.0\" version=\"2.0\">",
                           "<lx:LandXML xmlns:lx=\"http://www.landxml.org/schema/LandXML-2.0\">", "<LandXML version=\"2.0\">",
                           "<LandXML xmlns=\"http://buildingsmart.fi/inframodel/404\" version=\"2.0\">"}) {
    SCOPED_TRACE(root);
    std::string r(root);
    // When the root has a prefix, its children need it too: an unprefixed CgPoints would be in no
    // namespace and so not part of the design.
    bool prefixed = r.find("lx:") != std::string::npos;
    std::string body = prefixed ? "<lx:CgPoints><lx:CgPoint name=\"p\">1 2 3</lx:CgPoint></lx:CgPoints>" : content;
    std::string text = "<?xml version=\"1.0\"?>" + r + body + (prefixed ? "</lx:LandXML>" : "</LandXML>");
    ReadOutcome o = ReadDesignText(text);
    EXPECT_EQ(eIESuccessWithContent, o.result) << o.error;
    EXPECT_EQ(1, o.data->GetDatasetAt(0)->GetNumberOfElements(eIEObjDesignPoint, eIEStateAll, false, false));
    // The search covers the namespace and the version attribute alike, so a root with version 2.0
    // in an InfraModel namespace is also expected to give the notice.
    if (r.find("2.0") == std::string::npos) {
      EXPECT_EQ(0, o.data->GetNumberOfMessages());
      continue;
    }
    // An ASSERT, because the next line reads message 0. The read has succeeded, so the notice is
    // there for the host without being an error.
    ASSERT_EQ(1, o.data->GetNumberOfMessages());
    EXPECT_EQ(asLandXml12, o.data->GetMessageAt(0).ToUtf8());
  }
  // Elements of another namespace inside a design are passed over.
  ReadOutcome o = ReadDesignText(Design("<x:CgPoints xmlns:x=\"urn:other\"><x:CgPoint>1 2 3</x:CgPoint></x:CgPoints>"));
  // Passing an element over includes its children: the point inside the foreign CgPoints is not
  // found either, so the result is that nothing was found and not that the design is malformed.
  EXPECT_EQ(eIENothingFound, o.result) << o.error;
  // A refusal names the version, and the namespace it comes from.
  const struct {
    const char *root;
    EIEResult result;
    const char *error;
  } refused[] = {
      {"<LandXML version=\"2.1\">", eIEUnsupportedVersion, "LandXML 2.1 is not read"},
      {"<LandXML xmlns=\"http://www.landxml.org/schema/LandXML-99.0\">", eIEUnsupportedVersion,
       "LandXML 99.0 is not read (namespace \"http://www.landxml.org/schema/LandXML-99.0\")"},
      {"<LandXML xmlns=\"http://www.landxml.org/schema/LandXML-2.1\" version=\"2.0\">", eIEUnsupportedVersion,
       "LandXML 2.1 is not read (namespace \"http://www.landxml.org/schema/LandXML-2.1\")"},
      {"<LandXML xmlns=\"http://www.inframodel.fi/inframodel\" version=\"3.0\">", eIEUnsupportedVersion,
       "LandXML 3.0 is not read (namespace \"http://www.inframodel.fi/inframodel\")"},
      {"<LandXML xmlns=\"http://buildingsmart.fi/inframodel/404\" version=\"2.1\">", eIEUnsupportedVersion,
       "LandXML 2.1 is not read (namespace \"http://buildingsmart.fi/inframodel/404\")"},
      {"<LandXML xmlns=\"urn:not-landxml\">", eIEWrongDocument,
       "the document is not a LandXML design (namespace \"urn:not-landxml\")"},
      {"<LandXML xmlns=\"http://www.inframodel.fi/inframodel/\" version=\"1.2\">", eIEWrongDocument,
       "the document is not a LandXML design (namespace \"http://www.inframodel.fi/inframodel/\")"},
      // A release of InfraModel is named by its digits alone.
      {"<LandXML xmlns=\"http://buildingsmart.fi/inframodel/\" version=\"1.2\">", eIEWrongDocument,
       "the document is not a LandXML design (namespace \"http://buildingsmart.fi/inframodel/\")"},
      {"<LandXML xmlns=\"http://buildingsmart.fi/inframodel/4.0.4\" version=\"1.2\">", eIEWrongDocument,
       "the document is not a LandXML design (namespace \"http://buildingsmart.fi/inframodel/4.0.4\")"},
      {"<LandXML xmlns=\"http://buildingsmart.fi/inframodel/404/\" version=\"1.2\">", eIEWrongDocument,
       "the document is not a LandXML design (namespace \"http://buildingsmart.fi/inframodel/404/\")"},
      {"<LandXML xmlns=\"https://buildingsmart.fi/inframodel/404\" version=\"1.2\">", eIEWrongDocument,
       "the document is not a LandXML design (namespace \"https://buildingsmart.fi/inframodel/404\")"},
      {"<LandXML xmlns=\"http://buildingsmart.fi/inframodel/404000000\" version=\"1.2\">", eIEWrongDocument,
       "the document is not a LandXML design (namespace \"http://buildingsmart.fi/inframodel/404000000\")"},
      // InfraModel's extension elements have a namespace of their own, which is no design's.
      {"<LandXML xmlns=\"http://buildingsmart.fi/im/404\" version=\"1.2\">", eIEWrongDocument,
       "the document is not a LandXML design (namespace \"http://buildingsmart.fi/im/404\")"},
  };
  // Two refusals are kept apart. A known namespace with a version that is not read gives
  // eIEUnsupportedVersion; an unknown namespace gives eIEWrongDocument even when the version
  // attribute says 1.2. Where namespace and attribute disagree, as LandXML-2.1 with version 2.0,
  // the namespace's version is the one refused and named.
  for (const auto &r : refused) {
    SCOPED_TRACE(r.root);
    o = ReadDesignText(std::string(r.root) + content + "</LandXML>");
    EXPECT_EQ(r.result, o.result);
    EXPECT_EQ(r.error, o.error);
  }
}

// Where LandXML 2.0 gives an element the reader takes a form of its own (a design cross-section
// surface whose points are those of a shared template), its alignment is refused with a text that
// names it and asks for LandXML 1.2 (here the design's only part, so that the read fails); the same
// surface with points of its own is read, and so is the design when its cross sections are not
// asked for.
TEST(LandXMLVersions, AFormOfLandXml20AloneIsRefusedByName) {
  // Builds a 2.0 design with a template table and one cross section at station 10; only the
  // surface in that section varies, so differences between the reads below come from it alone.
  const auto design = [](const std::string &surface) {
    return "<?xml version=\"1.0\"?><LandXML xmlns=\"http://www.landxml.org/schema/LandXML-2.0\" version=\"2.0\">"
           "<DesignCrossSectionTemplateTable><DesignCrossSectionTemplate name=\"Road\" index=\"1\">"
           "<DesignCrossSectSurf name=\"Top\"><CrossSectPnt>0 1</CrossSectPnt><CrossSectPnt>3 0.9</CrossSectPnt>"
           "</DesignCrossSectSurf></DesignCrossSectionTemplate></DesignCrossSectionTemplateTable>"
           "<Alignments><Alignment name=\"A\"><CoordGeom><Line><Start>0 0</Start><End>100 0</End></Line></CoordGeom>"
           "<CrossSects><CrossSect sta=\"10\">" +
           surface + "</CrossSect></CrossSects></Alignment></Alignments></LandXML>";
  };
  const std::string byTemplate = design("<DesignCrossSectSurf name=\"Top\" DesignCrossSectionTemplateTableIndex=\"1\"/>");
  ReadOutcome o = ReadDesignText(byTemplate);
  EXPECT_EQ(eIEUnsupportedVersion, o.result);
  EXPECT_EQ("alignment \"A\" is not converted: cross-section surface \"Top\" at station 10 takes its points from a "
            "template of the "
            "DesignCrossSectionTemplateTable, a form of LandXML 2.0 that is not read: export the design as LandXML 1.2",
            o.error);
  // The refusal is the single message: the notice that 2.0 was read as 1.2, given after a
  // successful read, does not appear beside it.
  ASSERT_EQ(1, o.data->GetNumberOfMessages());
  EXPECT_EQ(o.error, o.data->GetMessageAt(0).ToUtf8());
  EXPECT_EQ(0, o.data->GetNumberOfDatasets());

  // The surface still names a template, but has points of its own. It is read, so the refusal must
  // hang on the missing points and not on the attribute being present.
  o = ReadDesignText(design("<DesignCrossSectSurf name=\"Top\" DesignCrossSectionTemplateTableIndex=\"1\" m=\"2\">"
                            "<CrossSectPnt surfaceRefs=\"G\" m=\"2\">0 1</CrossSectPnt><CrossSectPnt>3 0.9</CrossSectPnt>"
                            "</DesignCrossSectSurf>"));
  ASSERT_EQ(eIESuccessWithContent, o.result) << o.error;
  EXPECT_EQ(1, o.data->GetAlignmentPartsDictionary()->GetNumberOfElements(eIEPartCrossSection));

  // With cross sections left out of the settings, the same design that was refused above is read
  // and its horizontal alignment kept: a form that is not read does no harm in content nobody
  // asked for.
  TIESettings noSections = AllContent();
  noSections.RemoveDataType(eIEDataCrossSectionSets);
  o = ReadDesignText(byTemplate, noSections);
  ASSERT_EQ(eIESuccessWithContent, o.result) << o.error;
  EXPECT_EQ(1, o.data->GetAlignmentPartsDictionary()->GetNumberOfElements(eIEPartHorizontal));
}

// What a design that holds none of the content asked for is told: the kinds asked for.
TEST(LandXMLVersions, NothingFoundNamesWhatTheDesignDoesNotHold) {
  // Builds settings that ask for nothing but the given kinds. It relies on a default TIESettings
  // asking for none, otherwise the expected texts would list more kinds.
  const auto only = [](std::initializer_list<int> types) {
    TIESettings s;
    for (int t : types) s.AddDataType(t);
    return s;
  };
  // Holds a point and an empty Surfaces element. The point must not count when points are not
  // asked for, and the empty element must not count as a surface.
  const std::string points = Design("<CgPoints><CgPoint name=\"p\">1 2 3</CgPoint></CgPoints><Surfaces/>");
  const struct {
    std::string design;
    TIESettings settings;
    const char *error;
  } cases[] = {
      {Design("<Surfaces/>"), AllContent(), "the design holds no points, lines, surfaces or alignments"},
      {points, only({eIEDataSurfaces}), "the design holds no surfaces"},
      {points, only({eIEDataVerticalAlignments, eIEDataCrossSectionSets}), "the design holds no profiles or cross sections"},
      {points, only({eIEDataLines, eIEDataHorizontalAlignments}), "the design holds no lines or alignments"},
      {points, only({eIEDataLayers}), "no content of the design is asked for"},
  };
  // The text lists the kinds asked for, not those the design has: asking for vertical alignments
  // and cross-section sets gives "no profiles or cross sections". Layers alone match no kind the
  // reader looks for, so that case gets a sentence of its own.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.error);
    ReadOutcome o = ReadDesignText(c.design, c.settings);
    EXPECT_EQ(eIENothingFound, o.result);
    EXPECT_EQ(c.error, o.error);
    ASSERT_EQ(1, o.data->GetNumberOfMessages());
    EXPECT_EQ(c.error, o.data->GetMessageAt(0).ToUtf8());
  }
}

// A face of four points becomes two triangles. Both ends of the line are given by reference: S is
// north 100, east 200 and E is north 100, east 300, so the line runs due east with azimuth 90 and
// length 100.
TEST(LandXMLVersions, GridFacesAreSplitAndPointsCanBeReferenced) {
  std::string text = Design(
      "<CgPoints><CgPoint name=\"S\">100 200</CgPoint><CgPoint name=\"E\">100 300</CgPoint></CgPoints>"
      "<Alignments><Alignment name=\"A\"><CoordGeom><Line><Start pntRef=\"S\"/><End pntRef=\"E\"/></Line>"
      "</CoordGeom></Alignment></Alignments>"
      "<Surfaces><Surface name=\"G\"><Definition surfType=\"grid\"><Pnts>"
      "<P id=\"1\">0 0 1</P><P id=\"2\">0 1 1</P><P id=\"3\">1 1 1</P><P id=\"4\">1 0 1</P></Pnts>"
      "<Faces><F>1 2 3 4</F></Faces></Definition></Surface></Surfaces>");
  ReadOutcome o = ReadDesignText(text);
  ASSERT_EQ(eIESuccessWithContent, o.result) << o.error;
  EXPECT_EQ(2, o.data->GetDatasetAt(0)->GetSurfaceAt(0)->GetNumberOfTriangles());
  const CIESegment *line = OnlySegment(o);
  ASSERT_NE(nullptr, line);
  EXPECT_EQ(300, line->GetPosition(CIELine2D::eEnd).east);
  EXPECT_NEAR(90, line->GetDataValue(CIELine2D::eAzimuth), 1e-12);
  EXPECT_EQ(100, line->GetDataValue(CIELine2D::eLength));
}

// CgPoints as design points, in order, with their texts; a reference takes the first CgPoint of
// its name, also when the points themselves are not wanted; a CgPoint that only refers to another
// is no design point.
TEST(LandXMLPoints, CgPointsAndTheReferencesToThem) {
  const std::string text = Design(
      "<CgPoints><CgPoint name=\"S\" desc=\"kerb\" code=\"K1\">100 200 3</CgPoint><CgPoint name=\"S\">999 999</CgPoint>"
      "<CgPoints><CgPoint code=\"T\">5 6</CgPoint></CgPoints><CgPoint name=\"R\" pntRef=\"S\"/>"
      "<CgPoint name=\"E\" desc=\"\">100 300</CgPoint></CgPoints>"
      "<Alignments><Alignment name=\"A\"><CoordGeom><Line><Start pntRef=\"S\"/><End pntRef=\"E\"/></Line>"
      "</CoordGeom></Alignment></Alignments>");
  // The same text is read a second time without points. The alignment must come out the same, so
  // the reader has to remember named points for references even when it does not deliver them.
  TIESettings noPoints = AllContent();
  noPoints.RemoveDataType(eIEDataPoints);
  for (const TIESettings &settings : {AllContent(), noPoints}) {
    const bool points = settings.HasDataType(eIEDataPoints);
    SCOPED_TRACE(points);
    ReadOutcome o = ReadDesignText(text, settings);
    ASSERT_EQ(eIESuccessWithContent, o.result) << o.error;
    const CIESegment *line = OnlySegment(o);
    ASSERT_NE(nullptr, line);
    // North 100 and east 200 belong to the first S. Had the second S replaced it, the start would
    // be at 999, 999.
    EXPECT_EQ(100, line->GetPosition(CIELine2D::eStart).north);
    EXPECT_EQ(200, line->GetPosition(CIELine2D::eStart).east);
    EXPECT_EQ(300, line->GetPosition(CIELine2D::eEnd).east);
    const CIEDataset *ds = o.data->GetDatasetAt(0);
    // Five named or coded points and a reference stand in the text's point groups as S, S, the
    // unnamed T, R and E; R has no coordinates of its own and drops out, which leaves four, the
    // nested group included.
    ASSERT_EQ(points ? 4 : 0, ds->GetNumberOfElements(eIEObjDesignPoint, eIEStateAll, false, false));
    if (!points) continue;
    // Where a point has no description, its notes take the code: the third point has code T and no
    // desc, so its notes are T. A description wins over the code, as "kerb" does over K1. A
    // missing elevation reads as 0 and is told from a real 0 only by HasElevation.
    struct Expected {
      const char16_t *name, *notes, *code;
      double north, elevation;
      bool hasElevation;
    } expected[] = {{u"S", u"kerb", u"K1", 100, 3, true},
                    {u"S", u"", u"", 999, 0, false},
                    {u"", u"T", u"T", 5, 0, false},
                    {u"E", u"", u"", 100, 0, false}};
    for (int i = 0; i < 4; ++i) {
      const auto *p = static_cast<const CIEDesignPoint *>(ds->GetObjectAt(i));
      EXPECT_EQ(expected[i].name, p->GetName().str()) << i;
      EXPECT_EQ(expected[i].notes, p->GetStation().GetNotes().str()) << i;
      EXPECT_EQ(expected[i].code, p->GetCode().str()) << i;
      EXPECT_EQ(expected[i].north, p->GetStation().GetNorth()) << i;
      EXPECT_EQ(expected[i].elevation, p->GetStation().GetElevation()) << i;
      EXPECT_EQ(expected[i].hasElevation, p->GetStation().HasElevation()) << i;
    }
  }
}

// Faces find their points by id: ids in any range (from 1, far apart, beyond 32 bits), points
// given before or after the faces on them; a face on one point twice is left out; a point id
// given twice (the smallest named) and then the first face on a missing point refuse the surface.
TEST(LandXMLSurfaces, FacesFindTheirPointsById) {
  // Each point's north is its place in this list, counted from 0 again for every call. The ids
  // carry the test; the coordinates merely keep the points apart within one list.
  const auto points = [](std::initializer_list<const char *> ids) {
    std::string out = "<Pnts>";
    int k = 0;
    for (const char *id : ids) out += std::string("<P id=\"") + id + "\">" + std::to_string(k++) + " 0 1</P>";
    return out + "</Pnts>";
  };
  const auto faces = [](std::initializer_list<const char *> list) {
    std::string out = "<Faces>";
    for (const char *f : list) out += std::string("<F>") + f + "</F>";
    return out + "</Faces>";
  };
  struct Case {
    const char *what;
    std::string definition;
    // Corners are positions among all points of the surface, not ids. With the ids 900000000000,
    // 7, 123456789012345, 5 the face "7 900000000000 5" becomes 1, 0, 3. Corner order and face
    // order are both kept, even for a face that had to wait for a later point.
    std::vector<std::array<uint32_t, 3>> triangles; // positions in the order given
    std::string error;
  } cases[] = {
      {"ids from 1", points({"1", "2", "3", "4"}) + faces({"1 2 3", "3 4 1"}), {{0, 1, 2}, {2, 3, 0}}, ""},
      {"ids far apart and beyond 32 bits", points({"900000000000", "7", "123456789012345", "5"}) +
                                               faces({"7 900000000000 5", "123456789012345 5 7"}),
       {{1, 0, 3}, {2, 3, 1}}, ""},
      {"faces before their points", faces({"2 3 1"}) + points({"1", "2", "3"}), {{1, 2, 0}}, ""},
      {"a face on a point given later comes in its place",
       points({"1", "2", "3"}) + faces({"1 2 4", "1 2 3"}) + points({"4"}), {{0, 1, 3}, {0, 1, 2}}, ""},
      {"a face on one point twice", points({"1", "2", "3"}) + faces({"1 1 2", "1 2 3"}), {{0, 1, 2}}, ""},
      {"faces on the points of two point lists", points({"1", "2", "3"}) + faces({"1 2 3"}) + points({"4"}) + faces({"1 3 4"}),
       {{0, 1, 2}, {0, 2, 3}}, ""},
      {"ids given twice", points({"9", "4", "9", "4", "7"}) + faces({"4 7 9"}), {}, "surface point id 4 given twice"},
      {"an id given again after the faces", points({"1", "2", "3"}) + faces({"1 2 3"}) + points({"2"}), {},
       "surface point id 2 given twice"},
      {"ids far apart given twice", points({"5000000000", "3", "5000000000", "3"}), {}, "surface point id 3 given twice"},
      {"an id given twice before a face on a missing point", points({"1", "2", "2"}) + faces({"1 2 6"}), {},
       "surface point id 2 given twice"},
      {"faces on missing points", points({"1", "2", "3"}) + faces({"1 2 8", "1 2 3", "1 2 7"}), {},
       "a face refers to the missing surface point 8"},
      {"a face before the points, on a missing one", faces({"2 5 1"}) + points({"1", "2"}), {},
       "a face refers to the missing surface point 5"},
  };
  // The error cases fix which fault is named. Among repeated ids it is the smallest, 4 and not 9
  // in the list 9 4 9 4 7. Among missing points it is the one met first, 8 and not the smaller 7
  // of a later face. Repeated ids are reported ahead of missing points.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ReadOutcome o = ReadDesignText(
        Design("<Surfaces><Surface name=\"s\"><Definition surfType=\"TIN\">" + c.definition + "</Definition></Surface></Surfaces>"));
    EXPECT_EQ(o.error, c.error.empty() ? c.error : "surface \"s\" is not converted: " + c.error);
    if (!c.error.empty()) {
      EXPECT_EQ(eIEMalformed, o.result);
      continue;
    }
    ASSERT_EQ(eIESuccessWithContent, o.result);
    const CIESurface *surface = o.data->GetDatasetAt(0)->GetSurfaceAt(0);
    // This has to stop the test on a mismatch, since the loop below indexes the expected triangles
    // by the surface's own count.
    ASSERT_EQ(static_cast<int>(c.triangles.size()), surface->GetNumberOfTriangles());
    for (int t = 0; t < surface->GetNumberOfTriangles(); ++t)
      for (int k = 0; k < 3; ++k) EXPECT_EQ(c.triangles[t][k], surface->GetTriangleAt(t)->corner[k]) << t;
  }
}

// Designs that are broken or hostile: each gives a failure and leaves the data object empty.
TEST(LandXMLMalformed, FailuresFillNothing) {
  // Without the assertion below, an unreadable fixture would turn the cut cases into empty texts,
  // which are malformed as well, and they would pass without testing a cut.
  const std::string site = FileText(FixturePath("site.xml"));
  ASSERT_FALSE(site.empty());
  // Each entity repeats the one before it ten times, so &i; stands for 10^8 copies of the first
  // string, several gigabytes from a few hundred bytes. The reader has to refuse this without
  // expanding it in full.
  const std::string laughs =
      "<?xml version=\"1.0\"?><!DOCTYPE LandXML [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">"
      "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
      "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\"><!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">"
      "<!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\"><!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\">"
      "<!ENTITY h \"&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;\"><!ENTITY i \"&h;&h;&h;&h;&h;&h;&h;&h;&h;&h;\">]>"
      "<LandXML><Project name=\"&i;\"/><CgPoints><CgPoint name=\"&i;\">1 2 3</CgPoint></CgPoints></LandXML>";
  struct Case {
    const char *what;
    // A std::string and not a C string, because one case begins with a zero byte; it is built with
    // an explicit length of 11 so that its bytes are not cut off there.
    std::string text;
    EIEResult result;
  } cases[] = {
      {"truncated", site.substr(0, site.size() / 2), eIEMalformed},
      {"cut before the root ends", site.substr(0, site.rfind("</LandXML>")), eIEMalformed},
      {"empty", "", eIEMalformed},
      {"not XML", std::string("\x00\x01\xff garbage", 11), eIEMalformed},
      {"bytes of another encoding", "<?xml version=\"1.0\" encoding=\"UTF-16\"?><LandXML/>", eIEMalformed},
      {"wrong number", Design("<CgPoints><CgPoint name=\"p\">1 2 x</CgPoint></CgPoints>"), eIEMalformed},
      {"too many numbers", Design("<CgPoints><CgPoint>1 2 3 4</CgPoint></CgPoints>"), eIEMalformed},
      {"not a number", Design("<CgPoints><CgPoint>nan 2 3</CgPoint></CgPoints>"), eIEMalformed},
      {"out of range", Design("<CgPoints><CgPoint>1e999 2 3</CgPoint></CgPoints>"), eIEMalformed},
      {"surface point without elevation",
       Design("<Surfaces><Surface name=\"s\"><Definition surfType=\"TIN\"><Pnts><P id=\"1\">1 2</P></Pnts></Definition></Surface></Surfaces>"),
       eIEMalformed},
      {"face on a missing point",
       Design("<Surfaces><Surface name=\"s\"><Definition surfType=\"TIN\"><Pnts><P id=\"1\">0 0 0</P><P id=\"2\">0 1 0</P>"
              "<P id=\"3\">1 1 0</P></Pnts><Faces><F>1 2 3</F><F>1 3 9</F></Faces></Definition></Surface></Surfaces>"),
       eIEMalformed},
      {"face of two points",
       Design("<Surfaces><Surface name=\"s\"><Definition surfType=\"TIN\"><Pnts><P id=\"1\">0 0 0</P><P id=\"2\">0 1 0</P>"
              "</Pnts><Faces><F>1 2</F></Faces></Definition></Surface></Surfaces>"),
       eIEMalformed},
      {"point id twice",
       Design("<Surfaces><Surface name=\"s\"><Definition surfType=\"TIN\"><Pnts><P id=\"1\">0 0 0</P><P id=\"1\">0 1 0</P>"
              "</Pnts></Definition></Surface></Surfaces>"),
       eIEMalformed},
      {"negative point id",
       Design("<Surfaces><Surface name=\"s\"><Definition><Pnts><P id=\"-1\">0 0 0</P></Pnts></Definition></Surface></Surfaces>"),
       eIEMalformed},
      {"reference to a missing point",
       Design("<Alignments><Alignment name=\"A\"><CoordGeom><Line><Start pntRef=\"nowhere\"/><End>1 1</End></Line>"
              "</CoordGeom></Alignment></Alignments>"),
       eIEMalformed},
      {"line without length or end", Design("<Alignments><Alignment name=\"A\"><CoordGeom><Line dir=\"10\"/></CoordGeom></Alignment></Alignments>"),
       eIEMalformed},
      {"spiral without length",
       Design("<Alignments><Alignment name=\"A\"><CoordGeom><Spiral radiusStart=\"INF\" radiusEnd=\"100\" rot=\"cw\"/>"
              "</CoordGeom></Alignment></Alignments>"),
       eIEMalformed},
      {"curve of radius 0",
       Design("<Alignments><Alignment name=\"A\"><CoordGeom><Curve rot=\"cw\" radius=\"0\" length=\"5\"/></CoordGeom></Alignment></Alignments>"),
       eIEMalformed},
      {"unknown linear unit", Design("", "<Metric linearUnit=\"cubit\"/>"), eIEMalformed},
      {"units after the values they change",
       Design("<CgPoints><CgPoint>1 2 3</CgPoint></CgPoints><Units><Imperial linearUnit=\"foot\"/></Units>"), eIEMalformed},
      {"external entity",
       "<?xml version=\"1.0\"?><!DOCTYPE LandXML [<!ENTITY xxe SYSTEM \"file:///etc/passwd\">]>"
       "<LandXML><Project name=\"&xxe;\"/><CgPoints><CgPoint name=\"&xxe;\">1 2 3</CgPoint></CgPoints></LandXML>",
       eIEMalformed},
      {"external document type", "<?xml version=\"1.0\"?><!DOCTYPE LandXML SYSTEM \"http://example.invalid/x.dtd\"><LandXML/>",
       eIEMalformed},
      {"billion laughs", laughs, eIEMalformed},
      {"another document", "<?xml version=\"1.0\"?><Design><CgPoints/></Design>", eIEWrongDocument},
  };
  // Most cases are malformed; a sound XML document with a foreign root is the wrong document
  // instead. For broken content inside a design, such as a missing point, the design's only part
  // is at fault, so nothing remains to be delivered.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    ReadOutcome o = ReadDesignText(c.text);
    EXPECT_EQ(c.result, o.result);
    EXPECT_FALSE(o.error.empty());
    EXPECT_NE('\n', o.error.back()); // the parser's texts come without their line break
    // The reason is the data object's only text, for the host.
    ASSERT_EQ(1, o.data->GetNumberOfMessages());
    EXPECT_EQ(o.error, o.data->GetMessageAt(0).ToUtf8());
    EXPECT_EQ(0, o.data->GetNumberOfDatasets());
    // Alignments are kept in their own dictionary and not in a dataset, so the count of datasets
    // alone would not show that the data object is empty.
    EXPECT_EQ(0, o.data->GetAlignmentPartsDictionary()->GetNumberOfElements(eIEPartHorizontal));
  }
}

TEST(LandXMLMalformed, MissingFilesAndFoldersCannotBeOpened) {
  EXPECT_EQ(eIECannotOpen, ReadDesignFile(FixturePath("no-such-design.xml")).result);
  // The path is the fixture folder itself. On some platforms a folder can be opened as a stream
  // and fails only when read, so this checks that it is still reported as not opened and not as an
  // empty or malformed design.
  EXPECT_EQ(eIECannotOpen, ReadDesignFile(std::string(MC_LANDXML_FIXTURES)).result);
}

// An empty design is called so, from a file as from memory; one of blanks only is not empty,
// but holds no design.
TEST(LandXMLMalformed, AnEmptyDesignIsCalledEmpty) {
  // The wording tells the host where the bytes came from, "the design file" against "the design",
  // and tells zero bytes ("is empty") from blanks alone ("holds no design"). All three give the
  // same result code, so the text is the only difference.
  TempFolder folder;
  ASSERT_TRUE(folder.Ok());
  WriteAll(folder.File("empty.xml"), "");
  ReadOutcome o = ReadDesignFile(folder.File("empty.xml"));
  EXPECT_EQ(eIEMalformed, o.result);
  EXPECT_EQ("the design file is empty", o.error);
  ASSERT_EQ(1, o.data->GetNumberOfMessages());
  EXPECT_EQ(o.error, o.data->GetMessageAt(0).ToUtf8());
  o = ReadDesignText("");
  EXPECT_EQ(eIEMalformed, o.result);
  EXPECT_EQ("the design is empty", o.error);

  WriteAll(folder.File("blank.xml"), "\n  \n");
  o = ReadDesignFile(folder.File("blank.xml"));
  EXPECT_EQ(eIEMalformed, o.result);
  EXPECT_EQ("the design file holds no design", o.error);
}

// A design cut short, and a file that ends before any design starts (blanks, a byte-order mark,
// an XML declaration, comments), are called so in our words, from a file as from memory, wherever
// the cut lies; a document that is not sound XML before its end keeps the parser's text.
TEST(LandXMLMalformed, ADesignCutShortOrMissingIsCalledSo) {
  // The cuts below are made at markers searched for in this fixture, such as the first
  // "</CgPoint>" less two characters to end inside a point's text. Editing site.xml can move a cut
  // or lose its marker, so the markers have to stay in it.
  const std::string site = FileText(FixturePath("site.xml"));
  ASSERT_FALSE(site.empty());
  const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  const std::string none = "holds no design", cut = "ends before its design does";
  std::string points; // a design the parser reads in many pieces
  // 5000 points of about 26 bytes make some 130 KB, so the cut and the wrong end tag fall far from
  // the start and the reader must keep its state across pieces.
  for (int i = 1; i <= 5000; ++i) points += "<P id=\"" + std::to_string(i) + "\">" + std::to_string(i) + " 0 0</P>\n";
  const std::string large = Design("<Surfaces><Surface name=\"s\"><Definition surfType=\"TIN\"><Pnts>" + points +
                                   "</Pnts><Faces><F>1 2 3</F></Faces></Definition></Surface></Surfaces>");
  struct Case {
    const char *what;
    std::string bytes;
    std::string error; // after "the design file " or "the design text "; "" for the parser's text
  } cases[] = {
      {"blanks", " \r\n\t\n", none},
      {"a byte-order mark", "\xEF\xBB\xBF", none},
      {"a byte-order mark and blanks", "\xEF\xBB\xBF \n", none},
      {"an XML declaration", declaration, none},
      {"a declaration, a comment and an instruction", declaration + "<!-- made by hand > -->\n<?x y?>\n", none},
      {"a declaration cut short", "<?xml version=\"1.", none},
      {"a comment cut short", declaration + "<!-- a", none},
      {"a root cut short", "<LandXML", cut},
      {"in the root's attributes", site.substr(0, site.find("version=\"1.2\"") + 5), cut},
      {"in an element", site.substr(0, site.find("<CgPoint ") + 12), cut},
      {"in a text", site.substr(0, site.find("</CgPoint>") - 2), cut},
      {"between elements", site.substr(0, site.find("</CgPoints>")), cut},
      {"with a line break", site.substr(0, site.find("</CgPoints>")) + "\n", cut},
      {"before the root's end tag", site.substr(0, site.rfind("</LandXML>")), cut},
      {"in the root's end tag", site.substr(0, site.rfind("</LandXML>") + 5), cut},
      {"after a byte-order mark", "\xEF\xBB\xBF" + site.substr(0, site.size() / 2), cut},
      {"a large design", large.substr(0, large.size() * 2 / 3), cut},
      {"more after the root", site + "<LandXML/>\n", ""},
      {"a large design with a wrong end tag", large.substr(0, large.size() / 2) + "</Pnts>" + large.substr(large.size() / 2), ""},
      {"a wrong end tag", Design("<CgPoints></Surfaces>"), ""},
  };
  // What decides is whether the document was sound up to its end. If so, the reader's own sentence
  // is used: "holds no design" before a root has begun, "ends before its design does" from the
  // root's first characters on. A wrong end tag or a second root is a fault before the end and
  // keeps the parser's text.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // An ASSERT inside this lambda ends the check of one read only; the read from memory is still
    // checked when the one from the file has failed.
    ReadFromFileAndMemory(c.bytes, [&](const ReadOutcome &o, bool fromFile) {
      EXPECT_EQ(eIEMalformed, o.result);
      // Finding the prefix at position 0 means that the error starts with it. Only the prefix is
      // checked, since the words after it are the parser's own and can differ between its
      // versions.
      if (c.error.empty()) EXPECT_EQ(0u, o.error.find("XML: ")) << o.error;
      else EXPECT_EQ((fromFile ? "the design file " : "the design text ") + c.error, o.error);
      ASSERT_EQ(1, o.data->GetNumberOfMessages());
      EXPECT_EQ(o.error, o.data->GetMessageAt(0).ToUtf8());
    });
  }
}

// A file that is no XML at all is called so, from a file (whatever the parser has read of it when
// it gives up) as from memory; one that starts as XML, in any encoding the parser takes it for,
// keeps the parser's own text, and a whole design in UTF-16 is read.
TEST(LandXMLMalformed, AFileThatIsNotXmlIsCalledSo) {
  // Little-endian UTF-16: the mark FF FE, then each character followed by a zero byte. This is
  // right for ASCII input only, which is all the cases use.
  const auto utf16 = [](const std::string &ascii) {
    std::string out = "\xFF\xFE";
    for (char c : ascii) out += std::string{c, '\0'};
    return out;
  };
  const std::string design = Design("<CgPoints><CgPoint name=\"p\">1 2 3</CgPoint></CgPoints>");
  struct Case {
    const char *what;
    std::string bytes;
    // Three meanings in one pointer: null expects the parser's text, an empty string expects a
    // successful read, and anything else expects the refusal as not XML. The null test has to come
    // before the pointer is followed.
    const char *error; // nullptr: the parser's text; "": read
  } cases[] = {
      {"a zip archive", std::string("PK\x03\x04\x14\x00\x06\x00", 8), "not XML"},
      {"a PDF", "%PDF-1.7\n<</Type/Catalog>>\n", "not XML"},
      {"a point list with a byte-order mark", "\xEF\xBB\xBF \r\n\tName,North,East\n1,10,20\n", "not XML"},
      {"a short text", "x", "not XML"},
      {"control bytes", std::string("\x00\x01\xff garbage", 11), "not XML"},
      {"text after more blanks than the parser reads at once", std::string(70000, ' ') + "design", "not XML"},
      {"markup that is no element", "  <<", nullptr},
      {"UTF-16 that is not XML", utf16("design"), nullptr},
      {"a design in UTF-16", utf16(design), ""},
      {"a design after a byte-order mark and blanks", "\xEF\xBB\xBF\n \t" + design.substr(design.find("<LandXML")), ""},
  };
  // The last case cuts the design down to its root element, because an XML declaration may stand
  // only at the very start of a document and the blanks put before it would make it malformed.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ReadFromFileAndMemory(c.bytes, [&](const ReadOutcome &o, bool fromFile) {
      if (c.error && !*c.error) {
        EXPECT_EQ(eIESuccessWithContent, o.result) << o.error;
        return;
      }
      EXPECT_EQ(eIEMalformed, o.result);
      // Unlike the texts for a design cut short, the one for bytes from memory says "the design"
      // and not "the design text".
      if (c.error) EXPECT_EQ(fromFile ? "the design file is not XML" : "the design is not XML", o.error);
      else EXPECT_EQ(0u, o.error.find("XML: ")) << o.error;
      ASSERT_EQ(1, o.data->GetNumberOfMessages());
      EXPECT_EQ(o.error, o.data->GetMessageAt(0).ToUtf8());
    });
  }
}

TEST(LandXMLStop, TheStopFlagEndsARead) {
  std::string points;
  for (int i = 1; i <= 3000; ++i) points += "<P id=\"" + std::to_string(i) + "\">" + std::to_string(i) + " 0 0</P>";
  std::string text = Design("<Surfaces><Surface name=\"s\"><Definition surfType=\"TIN\"><Pnts>" + points +
                            "</Pnts><Faces><F>1 2 3</F></Faces></Definition></Surface></Surfaces>");
  // Raised before the read starts, so the read must not clear the flag itself. It is static and
  // would stop the reads of later tests as well, so it is lowered directly after the call, before
  // any check.
  CIEData::m_bStopProcess = true;
  ReadOutcome o = ReadDesignText(text);
  CIEData::m_bStopProcess = false;
  EXPECT_EQ(eIEStopped, o.result);
  EXPECT_EQ(0, o.data->GetNumberOfDatasets());
  // The same text read again with the flag down succeeds, which shows that the flag caused the
  // stop and that nothing of the stopped read lingers.
  EXPECT_EQ(eIESuccessWithContent, ReadDesignText(text).result);
}

} // namespace

namespace {

// An element with more attributes than any design has is refused before the parser compares
// them with each other, from a file as from memory.
TEST(LandXMLInput, AnElementWithTooManyAttributesIsRefused) {
  std::string crowded = "<CgPoint name=\"p\"";
  // With `name` the element has 5001 attributes, above the limit of 4096. The names x0 to x4999
  // all differ, so the refusal cannot come from a repeated attribute, which XML forbids as well.
  for (int i = 0; i < 5000; ++i) crowded += " x" + std::to_string(i) + "=\"1\"";
  crowded += ">1 2 3</CgPoint>";
  const std::string text = Design("<CgPoints>" + crowded + "</CgPoints>");
  const ReadOutcome fromText = ReadDesignText(text);
  EXPECT_EQ(eIEMalformed, fromText.result);
  EXPECT_EQ("an element has more than 4096 attributes", fromText.error);

  TempFolder folder;
  ASSERT_TRUE(folder.Ok());
  const std::string path = folder.File("crowded.xml");
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file, so the whole text is on disk before the read below opens it.
  std::ofstream(path, std::ios::binary) << text;
  const ReadOutcome fromFile = ReadDesignFile(path);
  EXPECT_EQ(eIEMalformed, fromFile.result);
  EXPECT_EQ("an element has more than 4096 attributes", fromFile.error);
  EXPECT_EQ(0, fromFile.data->GetNumberOfDatasets());
}

} // namespace
