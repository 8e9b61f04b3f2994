#include <gtest/gtest.h>

#include <string>

#include "LandXMLTestSupport.h"

namespace {

// Every transition kind of LandXML 1.1 and 1.2's spiralType is read as the kind it names (in the
// schema's order), a spiral without spiType as a clothoid, and a name outside the list refuses
// the design with the name.
TEST(LandXMLSpiralKinds, EveryKindOfTheSchema) {
  const struct {
    const char *name;
    int type;
  } kinds[] = {
      {"biquadratic", CIESpiral::eBiquadratic},
      {"bloss", CIESpiral::eBloss},
      {"clothoid", CIESpiral::eClothoid},
      {"cosine", CIESpiral::eCosine},
      {"cubic", CIESpiral::eCubic},
      {"sinusoid", CIESpiral::eSinusoid},
      {"revBiquadratic", CIESpiral::eRevBiquadratic},
      {"revBloss", CIESpiral::eRevBloss},
      {"revCosine", CIESpiral::eRevCosine},
      {"revSinusoid", CIESpiral::eRevSinusoid},
      {"sineHalfWave", CIESpiral::eSineHalfWave},
      {"biquadraticParabola", CIESpiral::eBiquadraticParabola},
      {"cubicParabola", CIESpiral::eCubicParabola},
      {"japaneseCubic", CIESpiral::eJapaneseCubic},
      {"radioid", CIESpiral::eRadioid},
      {"weinerBogen", CIESpiral::eWeinerBogen},
  };
  const auto spiral = [](const std::string &attribute) {
    return "<Spiral length=\"50\" radiusStart=\"INF\" radiusEnd=\"400\" rot=\"cw\" dirStart=\"0\"" + attribute +
           "><Start>0 0</Start></Spiral>";
  };
  std::string elements;
  for (const auto &k : kinds) elements += spiral(std::string(" spiType=\"") + k.name + "\"");
  elements += spiral("");
  const auto design = [](const std::string &elements) {
    return Design("<Alignments><Alignment name=\"A\" staStart=\"0\"><CoordGeom>" + elements +
                      "</CoordGeom></Alignment></Alignments>",
                  "<Metric linearUnit=\"meter\" angularUnit=\"decimal degrees\" directionUnit=\"decimal degrees\"/>");
  };
  ReadOutcome o = ReadDesignText(design(elements));
  ASSERT_EQ(eIESuccessWithContent, o.result) << o.error;
  const CIEHorizontalAlignment *a = o.data->GetAlignmentPartsDictionary()->GetHorizontalAlignmentAt(0);
  ASSERT_NE(nullptr, a);
  ASSERT_EQ(static_cast<int>(std::size(kinds)) + 1, a->GetNumberOfSegments());
  for (int i = 0; i < a->GetNumberOfSegments(); ++i) {
    SCOPED_TRACE(i);
    const int expected = i < static_cast<int>(std::size(kinds)) ? kinds[i].type : CIESpiral::eClothoid;
    EXPECT_EQ(expected, a->GetSegmentAt(i)->GetDataValue(CIESpiral::eSpiralType));
  }

  ReadOutcome unknown = ReadDesignText(design(spiral(" spiType=\"helix\"")));
  EXPECT_EQ(eIEMalformed, unknown.result);
  EXPECT_EQ("alignment \"A\" is not converted: unknown spiral type \"helix\"", unknown.error);
}

// A radius written as a number beyond the doubles ("1e400", "-1E+400") is infinite, as "INF" is:
// the spiral is read alike (before, the alignment was refused for a wrong number).
TEST(LandXMLSpiralKinds, ARadiusBeyondTheDoublesIsInfinite) {
  const auto read = [](const std::string &radius) {
    ReadOutcome o = ReadDesignText(
        Design("<Alignments><Alignment name=\"A\" staStart=\"0\"><CoordGeom><Spiral length=\"50\" radiusStart=\"" +
                   radius + "\" radiusEnd=\"400\" rot=\"cw\" dirStart=\"0\"><Start>0 0</Start></Spiral>"
                            "</CoordGeom></Alignment></Alignments>",
               "<Metric linearUnit=\"meter\" angularUnit=\"decimal degrees\" directionUnit=\"decimal degrees\"/>"));
    EXPECT_EQ(eIESuccessWithContent, o.result) << radius << ": " << o.error;
    const CIEHorizontalAlignment *a =
        o.result == eIESuccessWithContent ? o.data->GetAlignmentPartsDictionary()->GetHorizontalAlignmentAt(0) : nullptr;
    return a && a->GetNumberOfSegments() == 1 ? a->GetSegmentAt(0)->GetDataValue(CIESpiral::eStartRadius) : -1.0;
  };
  const double infinite = read("INF");
  for (const char *radius : {"1e400", "-1E+400"}) EXPECT_EQ(infinite, read(radius)) << radius;
}

} // namespace
