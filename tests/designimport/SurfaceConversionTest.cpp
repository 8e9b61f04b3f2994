// The surfaces of LandXML designs through the main entry: every TIN file it writes has the bytes
// of the file of the TIN built from the surface's corner list (CornerListTin.h), whatever the
// surface holds: points given twice, ids in any range, faces before their points and in any
// order, faces that come to lie on two points, fins and repeated faces (the first face among
// them), several surfaces. A face given again is kept once.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "CornerListTin.h"
#include "PluginHostTest.h"
#include "TempFolder.h"
#include "designimport/CIEParsersLoader.h"
#include "designimport/CXMLtoQX7R.h"
#include "geometry/GeoFunctions.h"
#include "imex/CIEDataset.h"

namespace {

std::string Design(const std::string &surfaces) {
  return "<?xml version=\"1.0\"?>\n<LandXML xmlns=\"http://www.landxml.org/schema/LandXML-1.2\" version=\"1.2\">"
         "<Units><Metric linearUnit=\"meter\"/></Units><Surfaces>" +
         surfaces + "</Surfaces></LandXML>\n";
}

std::string Surface(const std::string &name, const std::string &definition, const std::string &type = "TIN") {
  return "<Surface name=\"" + name + "\"><Definition surfType=\"" + type + "\">" + definition + "</Definition></Surface>";
}

// A grid of nx x ny points with sparse ids, its cells cut in two, the faces shuffled and turned,
// a few invisible.
std::string ShuffledGrid(int nx, int ny) {
  const auto id = [&](int i, int j) { return std::to_string(1000 + 7 * (j * nx + i)); };
  std::string pnts = "<Pnts>";
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i)
      pnts += "<P id=\"" + id(i, j) + "\">" + std::to_string(2000 + j) + " " + std::to_string(500 + i) + " " +
              std::to_string((i * 37 + j * 11) % 17) + "</P>";
  std::vector<std::string> faces;
  for (int j = 0; j + 1 < ny; ++j)
    for (int i = 0; i + 1 < nx; ++i) {
      const std::string a = id(i, j), b = id(i + 1, j), c = id(i + 1, j + 1), d = id(i, j + 1);
      faces.push_back((i + j) % 2 ? a + " " + b + " " + c : b + " " + c + " " + a);
      faces.push_back((i * j) % 3 ? a + " " + c + " " + d : d + " " + c + " " + a);
    }
  std::string out = "<Faces>";
  for (size_t k = 0, n = faces.size(); k < n; ++k) {
    const std::string &f = faces[(k * 7919) % n]; // 7919 is prime to the count: each face once
    out += k % 97 == 5 ? "<F i=\"1\">" + f + "</F>" : "<F>" + f + "</F>";
  }
  return out + "</Faces>" + pnts + "</Pnts>"; // the faces before the points
}

// The design at `path` read with its surfaces only, in `data`; the read's result.
EIEResult ReadSurfaces(const std::string &path, std::unique_ptr<CIEData> &data) {
  TIESettings settings;
  settings.AddDataType(eIEDataSurfaces);
  data = std::make_unique<CIEData>(settings);
  CIEParsersLoader loader;
  return loader.ImportInTheSameThread(data.get(), CVrxStringT::FromUtf8(path), eImportDesignXML);
}

class SurfaceConversion : public PluginHostTest {
protected:
  // Converts the design and compares each TIN file written with the corner list's.
  void ExpectTheCornerListsFiles(const std::string &text) {
    const std::string path = folder.File("d.xml");
    WriteAll(path, text);
    CXMLtoQX7R entry;
    ASSERT_EQ(2, entry.ReadOutRWXFiles(folder.WideFile("d.xml").c_str(), (folder.Wide() + u"/").c_str(), nullptr));
    std::vector<std::string> tix;
    for (const CString &f : entry.WrittenFiles())
      if (f.ToUtf8().ends_with(".tix")) tix.push_back(f.ToUtf8());

    // The same design read again, each surface with triangles built from its corner list.
    std::unique_ptr<CIEData> data;
    ASSERT_EQ(eIESuccessWithContent, ReadSurfaces(path, data));
    const CIEDataset *dataset = data->GetDatasetAt(0);
    size_t n = 0;
    for (int s = 0; s < dataset->GetNumberOfSurfaces(); ++s) {
      const CIESurface &surface = *dataset->GetSurfaceAt(s);
      SCOPED_TRACE(surface.GetName().ToUtf8());
      CGeoTIN tin;
      geotin_Error error = geotin_ErrorNone;
      if (!CornerListTin(surface, tin, &error)) continue;
      tin.SetName(u"d_" + CString(surface.GetName().c_str()));
      ASSERT_EQ(1, tin.Write(folder.WideFile("expected.tix").c_str(), &error, nullptr, nullptr));
      ASSERT_LT(n, tix.size());
      EXPECT_EQ(ReadAll(tix[n++]), ReadAll(folder.File("expected.tix")));
    }
    EXPECT_EQ(n, tix.size());
  }

  TempFolder folder;
};

TEST_F(SurfaceConversion, TinFilesAreTheCornerListsFiles) {
  const std::string square = "<P id=\"1\">0 0 1</P><P id=\"2\">0 10 2</P><P id=\"3\">10 10 3</P><P id=\"4\">10 0 4</P>";
  struct Case {
    const char *what;
    std::string design;
  } cases[] = {
      {"a point at another's position, faces that come to lie on two points",
       Design(Surface("Top", "<Pnts>" + square + "<P id=\"5\">0 10 7</P></Pnts>"
                             "<Faces><F>1 2 3</F><F>1 3 4</F><F>5 3 2</F><F>1 1 3</F><F>4 5 1</F></Faces>"))},
      {"a fin and a repeated face",
       Design(Surface("Odd", "<Pnts>" + square + "<P id=\"6\">5 20 1</P></Pnts>"
                             "<Faces><F>1 2 3</F><F>1 3 4</F><F>2 3 6</F><F>3 1 2</F><F>4 3 6</F></Faces>"))},
      {"several surfaces, one without faces, two of one name",
       Design(Surface("Top", "<Pnts>" + square + "</Pnts><Faces><F>1 2 3</F></Faces>") +
              Surface("Empty", "<Pnts>" + square + "</Pnts>") +
              Surface("Top", "<Pnts>" + square + "</Pnts><Faces><F>4 3 1</F><F>1 2 3</F></Faces>") +
              Surface("Grid", "<Pnts>" + square + "</Pnts><Faces><F>1 2 3 4</F></Faces>", "grid"))},
      // The first face given again at the end, and coming to repeat it: kept once.
      {"the first face given twice",
       Design(Surface("Twice", "<Pnts><P id=\"1\">1000 2000 10</P><P id=\"2\">1000 2010 11</P>"
                               "<P id=\"3\">1010 2010 14</P><P id=\"4\">1010 2000 10</P><P id=\"5\">1010 2010 12</P>"
                               "</Pnts><Faces><F>1 2 3</F><F>1 3 4</F><F>1 2 3</F></Faces>"))},
      {"a face on a point at another's plan position that repeats the first face",
       Design(Surface("Merged", "<Pnts><P id=\"1\">1000 2000 10</P><P id=\"2\">1000 2010 11</P>"
                                "<P id=\"3\">1010 2010 14</P><P id=\"4\">1010 2000 10</P><P id=\"5\">1010 2010 12</P>"
                                "</Pnts><Faces><F>1 2 3</F><F>1 3 4</F><F>1 2 5</F></Faces>"))},
      {"sparse ids, faces shuffled and turned before their points", Design(Surface("Big", ShuffledGrid(60, 45)))},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ExpectTheCornerListsFiles(c.design);
  }
}

// The bytes of each TIN file the conversion of the design writes, the design saved as d.xml in
// a folder of its own (so that two designs give their TINs the same names).
std::vector<std::string> ConvertedTins(const std::string &text) {
  TempFolder folder;
  WriteAll(folder.File("d.xml"), text);
  CXMLtoQX7R entry;
  EXPECT_EQ(2, entry.ReadOutRWXFiles(folder.WideFile("d.xml").c_str(), (folder.Wide() + u"/").c_str(), nullptr));
  std::vector<std::string> out;
  for (const CString &f : entry.WrittenFiles())
    if (f.ToUtf8().ends_with(".tix")) out.push_back(ReadAll(f.ToUtf8()));
  return out;
}

// A face given twice (in either order of its corners, or coming to repeat another on a point at
// another's plan position) is kept once, also where the two are the only faces on their sides:
// the TIN is the one of the face given once, a triangle of its plan area; among many faces the
// copies leave the TIN as it is without them.
TEST_F(SurfaceConversion, AFaceGivenTwiceIsKeptOnce) {
  const std::string tin =
      "<Pnts><P id=\"1\">1000 2000 10</P><P id=\"2\">1000 2010 11</P><P id=\"3\">1010 2010 14</P></Pnts>";
  // Points 9 and 12 at one plan position: the second grid face comes to repeat the first's
  // first half, and both second halves lie on two points.
  const std::string grid =
      "<Pnts><P id=\"7\">0 0 1</P><P id=\"8\">0 1 1.5</P><P id=\"9\">1 0 2</P><P id=\"12\">1 0 1.25</P></Pnts>";
  struct Case {
    const char *what;
    std::string twice, once;
    double area;
  } cases[] = {
      {"the face given twice", Design(Surface("S", tin + "<Faces><F>1 2 3</F><F>1 2 3</F></Faces>")),
       Design(Surface("S", tin + "<Faces><F>1 2 3</F></Faces>")), 50},
      {"the face given the other way round", Design(Surface("S", tin + "<Faces><F>1 2 3</F><F>1 3 2</F></Faces>")),
       Design(Surface("S", tin + "<Faces><F>1 2 3</F></Faces>")), 50},
      {"grid faces on a point at another's plan position",
       Design(Surface("G", grid + "<Faces><F>7 8 9 12</F><F>7 9 12 8</F></Faces>", "grid")),
       Design(Surface("G", grid + "<Faces><F>7 8 9 12</F></Faces>", "grid")), 0.5},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::string> twice = ConvertedTins(c.twice), once = ConvertedTins(c.once);
    ASSERT_EQ(twice.size(), 1u);
    ASSERT_EQ(once.size(), 1u);
    EXPECT_EQ(twice[0], once[0]);
    WriteAll(folder.File("s.tix"), twice[0]);
    CGeoTIN read;
    ASSERT_EQ(1, read.Read(folder.WideFile("s.tix").c_str(), nullptr, nullptr, nullptr));
    EXPECT_EQ(read.NumberOfTriangles(), 1u);
    EXPECT_EQ(read.NumberOfActiveTriangles(), 1u);
    EXPECT_DOUBLE_EQ(read.Area(), c.area);
  }

  // Faces of a large surface given again, turned and reversed, among the others.
  const std::string many = ShuffledGrid(30, 20);
  const size_t faces = many.find("<Faces>") + 7;
  std::string copies;
  for (size_t at = faces, k = 0; k < 40; ++k) {
    at = many.find("<F>", at + 1);
    const size_t end = many.find("</F>", at);
    std::string f = many.substr(at + 3, end - at - 3);
    if (k % 2) { // the other way round
      const size_t b = f.find(' '), c = f.rfind(' ');
      f = f.substr(c + 1) + " " + f.substr(b + 1, c - b - 1) + " " + f.substr(0, b);
    }
    copies += "<F>" + f + "</F>";
  }
  std::string withCopies = many;
  withCopies.insert(many.find("</Faces>"), copies);
  const std::vector<std::string> twice = ConvertedTins(Design(Surface("Big", withCopies))),
                                 once = ConvertedTins(Design(Surface("Big", many)));
  ASSERT_EQ(twice.size(), 1u);
  ASSERT_EQ(once.size(), 1u);
  EXPECT_TRUE(twice[0] == once[0]);
}

// The shared Example_Clean.xml, and its three real Civil 3D surfaces read into `data` (null, with a
// failure, where they are not).
std::string ExampleClean() { return std::string(MC_LANDXML_DATA) + "/Example_Clean.xml"; }
const CIEDataset *ExampleCleanSurfaces(std::unique_ptr<CIEData> &data) {
  EXPECT_EQ(eIESuccessWithContent, ReadSurfaces(ExampleClean(), data));
  const CIEDataset *dataset = data ? data->GetDatasetAt(0) : nullptr;
  EXPECT_TRUE(dataset && dataset->GetNumberOfSurfaces() == 3);
  return dataset && dataset->GetNumberOfSurfaces() == 3 ? dataset : nullptr;
}

// The real Civil 3D surfaces of the shared Example_Clean.xml (at national grid coordinates,
// without holes), each built from its faces and triangulated again within its own rings, twice:
// each keeps the plan area of its triangles. Surface C, whose outline has points within a few
// tenths of a millimetre of its sides and sides 0.24 and 0.38 mm long (the mesh generator runs
// the sides through the points and takes the short sides' ends for one point), kept 106.922665
// of its 106.922785 m2.
TEST_F(SurfaceConversion, RealSurfacesKeepTheirAreaTriangulatedAgain) {
  if (!std::filesystem::exists(ExampleClean())) GTEST_SKIP() << "no shared LandXML files at " << MC_LANDXML_DATA;
  std::unique_ptr<CIEData> data;
  const CIEDataset *dataset = ExampleCleanSurfaces(data);
  ASSERT_NE(dataset, nullptr);
  const auto area = [](const CGeoTIN &tin) {
    double sum = 0;
    for (uint32_t t = 0; t < tin.NumberOfTriangles(); ++t) {
      const geotin_Triangle &tri = *tin.NthTriangle(t);
      if (tri.flags & geotin_TriangleDeleted) continue;
      const auto at = [&](int k) {
        const geotin_Point &p = *tin.NthPoint(tri.vertex[k]);
        return geo_nee{p.northing, p.easting, 0};
      };
      sum += std::fabs(geo_triangle_area(at(0), at(1), at(2)));
    }
    return sum;
  };
  for (int s = 0; s < 3; ++s) {
    const CIESurface &surface = *dataset->GetSurfaceAt(s);
    SCOPED_TRACE(surface.GetName().ToUtf8());
    CGeoTIN tin;
    geotin_Error error = geotin_ErrorNone;
    ASSERT_EQ(1, CornerListTin(surface, tin, &error));
    ASSERT_EQ(tin.NumberOfHoles(), 0u);
    const double built = area(tin);
    for (int round = 0; round < 2; ++round) {
      ASSERT_EQ(1, tin.Triangulate(0x40, 0, 0, &error)) << "round " << round;
      EXPECT_NEAR(area(tin), built, 1e-7) << "round " << round;
      EXPECT_EQ(tin.NumberOfHoles(), 0u) << "round " << round;
    }
  }
}

// The same surfaces as quality meshes (20 and 30 degrees), within their rings (flags 0x51) and
// over their hull (0x53), with points added on the boundary (0x59, 0x5B) or not: each is meshed,
// every point the mesh generator adds within the heights of its surface; over the hull the mesh
// covers the surface's own triangles. (Surface B's points lie in line within rounding along its
// outline, and the triangulation of its hull holds slivers 6.8e-12 m thin outside it. Before, the
// generator ran without end on B over the hull, then such a mesh was refused with error 6; and
// from B's points alone it added points up to 1.48 m beyond its heights of 0.78 to 2.21 m.)
TEST_F(SurfaceConversion, RealSurfacesAsQualityMeshesAddPointsWithinTheirHeights) {
  if (!std::filesystem::exists(ExampleClean())) GTEST_SKIP() << "no shared LandXML files at " << MC_LANDXML_DATA;
  std::unique_ptr<CIEData> data;
  const CIEDataset *dataset = ExampleCleanSurfaces(data);
  ASSERT_NE(dataset, nullptr);
  for (int s = 0; s < 3; ++s)
    for (const uint16_t flags : {0x51, 0x53, 0x59, 0x5B})
      for (const double degrees : {20.0, 30.0}) {
        const CIESurface &surface = *dataset->GetSurfaceAt(s);
        const std::string name = surface.GetName().ToUtf8();
        SCOPED_TRACE(::testing::Message() << name << ", flags 0x" << std::hex << flags << std::dec << ", " << degrees
                                          << " degrees");
        CGeoTIN tin;
        geotin_Error error = geotin_ErrorNone;
        ASSERT_EQ(1, CornerListTin(surface, tin, &error));
        uint32_t given = 0; // (the points in use come first after the triangulation)
        for (uint32_t i = 0; i < tin.NumberOfPoints(); ++i) given += (tin.NthPoint(i)->flags & geotin_PointInUse) != 0;
        const double low = tin.MinElevation(), high = tin.MaxElevation(), area = tin.Area();
        ASSERT_EQ(tin.Triangulate(flags, degrees * geo_pi / 180, 0, &error), 1) << "error " << error;
        if (flags & 0x2) {
          EXPECT_GE(tin.Area(), area * (1 - 1e-12));
        }
        EXPECT_GT(tin.NumberOfPoints(), given);
        for (uint32_t i = given; i < tin.NumberOfPoints(); ++i) {
          EXPECT_GE(tin.NthPoint(i)->elevation, low) << "added point " << i;
          EXPECT_LE(tin.NthPoint(i)->elevation, high) << "added point " << i;
        }
      }
}

} // namespace
