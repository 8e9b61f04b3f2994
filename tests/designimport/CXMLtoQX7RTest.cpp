// The main entry end to end: a design through the LandXML plug-in into the data files, each read
// back with our own readers.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "FileBytes.h"
#include "FixedClock.h"
#include "MemoryLimit.h"
#include "PluginHostTest.h"
#include "TempFolder.h"
#include "datafiles/CLIXFile.h"
#include "datafiles/CPointFile.h"
#include "designimport/CIEParsersLoader.h"
#include "designimport/CXMLtoQX7R.h"
#include "geometry/CGeoLine.h"
#include "platform/Application.h"
#include "platform/File.h"
#include "project/CPJXFile.h"
#include "roads/CGeoRoad.h"
#include "surfaces/CGeoTIN.h"
#include "tests/roads/SameRoad.h"

namespace {

struct Texts : CIECallback {
  std::vector<std::u16string> texts;
  CIEMessageDefs last;
  int lastStatus = -1; // the last status's code: the import's result
  void operator()(CIEMessageDefs *m) override {
    if (m->kind == eMsgText && !m->text.IsEmpty()) texts.push_back(m->text.GetString());
    if (m->kind == eMsgStatus) lastStatus = m->code;
    last = *m;
  }
  bool Has(const std::u16string &part) const {
    return std::any_of(texts.begin(), texts.end(), [&](const auto &t) { return t.find(part) != std::u16string::npos; });
  }
};

// What the host is told in a run where memory runs short, noted without taking memory: whether it
// was told that the design does not fit in memory, and a hash of the texts in their order.
struct MemoryTold : CIECallback {
  bool outOfMemory = false;
  uint64_t texts = 0xCBF29CE484222325ull;
  void operator()(CIEMessageDefs *m) override {
    if ((m->kind == eMsgStatus && m->code == CSOProvider::ResultCode(eIEOutOfMemory)) ||
        (m->kind == eMsgText && m->text.view().find(u"does not fit in memory") != std::u16string_view::npos))
      outOfMemory = true;
    if (m->kind != eMsgText) return;
    for (char16_t c : m->text.view()) texts = (texts ^ c) * 0x100000001B3ull;
    texts = (texts ^ 0xFFFF) * 0x100000001B3ull;
  }
};

class Entry : public PluginHostTest {
protected:
  void TearDown() override {
    platform::SetApplicationCommandLine(nullptr);
    PluginHostTest::TearDown();
  }
  static std::u16string Fixture(const std::u16string &name) {
    return platform::Utf8ToUtf16(std::string(MC_LANDXML_FIXTURES) + "/") + name;
  }
  static std::u16string Site() { return Fixture(u"site.xml"); }
  // Removes every file of the output folder.
  void EmptyOut() {
    for (const std::string &name : out.Entries()) std::remove(out.File(name).c_str());
  }
  // The design converted into the emptied output folder with allocation `at` failing (with `once`
  // it alone, else each from it on that would hold more memory): its result, and whether an
  // allocation failed.
  bool ConvertFailing(const std::u16string &path, uint64_t at, bool once, MemoryTold &told, int &result) {
    EmptyOut();
    const std::u16string folder = out.Wide() + u"/";
    memlimit::Scope limit(at, once);
    result = entry.ReadOutRWXFiles(path.c_str(), folder.c_str(), &told);
    return memlimit::Failed();
  }
  std::vector<std::string> WrittenNames() const {
    std::vector<std::string> names;
    for (const CString &f : entry.WrittenFiles()) {
      std::string s = f.ToUtf8();
      names.push_back(s.substr(s.rfind('/') + 1));
    }
    return names;
  }
  // A design of TIN surfaces, one triangle each, with the given names.
  std::u16string SurfacesDesign(const std::vector<std::string> &names) {
    std::string xml = R"(<?xml version="1.0"?>
<LandXML xmlns="http://www.landxml.org/schema/LandXML-1.2" version="1.2">
<Units><Metric linearUnit="meter" areaUnit="squareMeter" volumeUnit="cubicMeter" angularUnit="decimal degrees" directionUnit="decimal degrees"/></Units>
<Surfaces>)";
    for (const auto &n : names)
      xml += "<Surface name=\"" + n + R"("><Definition surfType="TIN"><Pnts><P id="1">0 0 1</P><P id="2">0 10 2</P>)" +
             R"(<P id="3">10 10 3</P></Pnts><Faces><F>1 2 3</F></Faces></Definition></Surface>)";
    xml += "</Surfaces></LandXML>\n";
    WriteAll(design.File("design.xml"), xml);
    return design.WideFile("design.xml");
  }

  // A road (one line, named longer than the 32 units its file keeps) and a TIN (one triangle,
  // "Top") added to `project`.
  static void AddRoadAndTin(CPJXFile &project, CGeoRoad *&road, CGeoTIN *&tin) {
    road = new CGeoRoad;
    road->SetPOBInfo(0, 1000, 2000, 20, false);
    CGeoLine line;
    line.Set(CGeoPoint(1000, 2000, 0), 0.3, 100, 0);
    ASSERT_EQ(road->AddHorizontal(georoad_Line, &line), 1);
    ASSERT_EQ(project.AddAlignment(road, 0xFFFF, 0x100, 1, 0, nullptr), 1);
    tin = new CGeoTIN;
    const geo_nee corners[] = {{0, 0, 1}, {0, 10, 2}, {10, 10, 3}};
    ASSERT_EQ(tin->CreateTriangles(1, corners, nullptr, nullptr, nullptr, 0.0001), 1);
    ASSERT_EQ(project.AddTin(tin, 0xFFFF, 0x100, 1, 0, nullptr), 1);
    road->SetName(u"A road whose name is longer than its file keeps");
    tin->SetName(u"Top");
  }

  CXMLtoQX7R entry;
  TempFolder out;
  TempFolder design;
};

TEST_F(Entry, HandWrittenDesignGivesTheDataFiles) {
  Texts cb;
  std::u16string folder = out.Wide() + u"/";
  int result = entry.ReadOutRWXFiles(Site().c_str(), folder.c_str(), &cb);
  auto names = WrittenNames();
  for (const char *f : {"site.pnx", "site.lix", "site_Top.tix"})
    EXPECT_NE(names.end(), std::find(names.begin(), names.end(), f)) << f;
  for (const auto &n : names) EXPECT_TRUE(out.Entries().count(n)) << n;
  EXPECT_NE(names.end(), std::find(names.begin(), names.end(), "site.pjx"));
  EXPECT_EQ(2, result);
  EXPECT_FALSE(cb.Has(u"Cannot write "));
  EXPECT_TRUE(cb.Has(u"3 points imported."));

  // The project file holds the whole design: the points, the polyline, the road and the TIN.
  CPJXFile project;
  pjxfile_Error je = pjxfile_NoError;
  ASSERT_EQ(1, project.Read(platform::Utf8ToUtf16(out.File("site.pjx")).c_str(), &je, nullptr));
  uint32_t projectPoints = 0;
  for (uint16_t l = 0; l < project.NumberOfLayers(); ++l) projectPoints += project.NumberOfPoints(l, 1);
  EXPECT_EQ(3u, projectPoints);
  EXPECT_NE(0xFFFF, project.NamedLayerIndex(u"Kerb"));
  EXPECT_EQ(1, project.NumberOfTins());
  EXPECT_EQ(1, project.NumberOfAlignments());

  CPointFile points;
  pnxfile_Error pe = pnxfile_NoError;
  ASSERT_EQ(1, points.Read(platform::Utf8ToUtf16(out.File("site.pnx")).c_str(), &pe));
  ASSERT_EQ(3u, points.TotalNumberOfPoints());
  const int32_t numbers[] = {12, 0, 0};
  const double north[] = {1010.5, 1020, 1030.125};
  for (uint32_t p = 0; p < 3; ++p) {
    EXPECT_EQ(numbers[p], points.PointNumber(0, p));
    EXPECT_EQ(north[p], points.PointNEZ(0, p).northing);
  }
  EXPECT_EQ(101.5, points.PointNEZ(0, 0).elevation);

  CLIXFile lines;
  lixfile_Error le = lixfile_NoError;
  ASSERT_EQ(1, lines.Read(platform::Utf8ToUtf16(out.File("site.lix")).c_str(), &le));
  uint16_t kerb = lines.NamedLayerIndex(u"Kerb");
  ASSERT_NE(0xFFFF, kerb);
  ASSERT_EQ(1, lines.NumberOfPLines(kerb));
  EXPECT_EQ(3, lines.PLineVCount(kerb, 0)); // the line's two ends and the curve's end

  CGeoTIN tin;
  geotin_Error te = geotin_ErrorNone;
  ASSERT_EQ(1, tin.Read(platform::Utf8ToUtf16(out.File("site_Top.tix")).c_str(), &te, nullptr, nullptr));
  EXPECT_EQ(2u, tin.NumberOfTriangles());
  EXPECT_EQ(std::u16string(u"site_Top"), tin.Name().GetString());

  // The road, named after its profile and cross-section set.
  CGeoRoad road;
  georoad_Error re = georoad_NoError;
  ASSERT_EQ(1, road.Read(platform::Utf8ToUtf16(out.File("site_Main_Design_Finish.rwx")).c_str(), &re));
  EXPECT_EQ(std::u16string(u"site_Main_Design_Finish"), road.Name().GetString());
  EXPECT_EQ(5, road.NumberHorizontalElements());
  EXPECT_EQ(4, road.NumberVerticalElements());
  EXPECT_GE(road.NumberTemplates(), 1);
}

// The hand-written design in InfraModel's namespaces, with the extension features that profile
// writes, and in LandXML 2.0's, with what 2.0 adds (material indices, the tables at the root, a
// cross-section point's surface references), gives the same files, byte for byte, as in LandXML
// 1.2's namespace (the project file, which draws the ids of its roads and surfaces at random, of
// the same size). The host is told once of a design read as LandXML 1.2 that is 2.0.
TEST_F(Entry, InfraModelAndLandXml20NamespacesGiveTheSameFiles) {
  FixedClock clock; // the point and project files hold the time of the conversion
  const std::string landxml = ReadAll(std::string(MC_LANDXML_FIXTURES) + "/site.xml");
  const auto replace = [](std::string &text, const std::string &from, const std::string &to) {
    const size_t at = text.find(from);
    ASSERT_NE(std::string::npos, at) << from;
    text.replace(at, from.size(), to);
  };
  const auto inframodel = [&](const std::string &ns, const std::string &release) {
    std::string text = landxml;
    replace(text, "xmlns=\"http://www.landxml.org/schema/LandXML-1.2\"", "xmlns=\"" + ns + "\"");
    replace(text, "<Project name=\"Site\" desc=\"Test site\"/>",
            "<Project name=\"Site\" desc=\"Test site\"><Feature source=\"inframodel\" code=\"IM_codings\">"
            "<Property label=\"terrainCoding\" value=\"Inframodel terrain coding\"/></Feature></Project>");
    replace(text, "<StaEquation", "<Feature source=\"inframodel\" code=\"IM_coding\"><Property label=\"infraCoding\" "
                                  "value=\"2111\"/></Feature><StaEquation");
    replace(text, "<CrossSect sta=\"1150\">", "<CrossSect sta=\"1150\"><Feature source=\"inframodel\" code=\"IM_crossSect\">"
                                              "<Property label=\"leftWidth\" value=\"3.5\"/></Feature>");
    replace(text, "</LandXML>", "<FeatureDictionary name=\"inframodel\" version=\"" + release + "\"/></LandXML>");
    return text;
  };
  std::string landxml20 = landxml;
  replace(landxml20, "LandXML-1.2\" version=\"1.2\"", "LandXML-2.0\" version=\"2.0\"");
  replace(landxml20, "<CgPoint name=\"12\"", "<CgPoint m=\"1\" name=\"12\"");
  replace(landxml20, "<PlanFeature name=\"Kerb\">", "<PlanFeature name=\"Kerb\" m=\"1\"><CoordGeom m=\"1\"/>");
  replace(landxml20, "<F>101 105 107</F>", "<F m=\"1\">101 105 107</F>");
  replace(landxml20, "<CrossSectPnt code=\"CL\">0 102", "<CrossSectPnt code=\"CL\" surfaceRefs=\"Top\">0 102");
  replace(landxml20, "</LandXML>",
          "<MaterialTable><Material index=\"1\" name=\"Asphalt\"/></MaterialTable><DesignCrossSectionTemplateTable>"
          "<DesignCrossSectionTemplate name=\"T\" index=\"1\"><DesignCrossSectSurf name=\"Finish\"><CrossSectPnt>0 1"
          "</CrossSectPnt></DesignCrossSectSurf></DesignCrossSectionTemplate></DesignCrossSectionTemplateTable></LandXML>");
  const struct {
    const char *what;
    std::string design;
  } designs[] = {{"LandXML 1.2", landxml},
                 {"InfraModel 4.0.3", inframodel("http://www.inframodel.fi/inframodel", "4.0.3")},
                 {"InfraModel 4.0.4", inframodel("http://buildingsmart.fi/inframodel/404", "4.0.4")},
                 {"LandXML 2.0", landxml20}};
  const std::u16string asLandXml12 = u"the design is LandXML 2.0 and was read as LandXML 1.2";

  // The files of each design by name, each converted from and into the same folders (the
  // project file holds the paths of its files).
  std::map<std::string, std::string> files[std::size(designs)];
  const std::u16string folder = out.Wide() + u"/";
  for (size_t k = 0; k < std::size(designs); ++k) {
    SCOPED_TRACE(designs[k].what);
    WriteAll(design.File("site.xml"), designs[k].design);
    Texts texts;
    EXPECT_EQ(2, entry.ReadOutRWXFiles(design.WideFile("site.xml").c_str(), folder.c_str(), &texts));
    EXPECT_EQ(k == 3 ? 1 : 0, std::count(texts.texts.begin(), texts.texts.end(), asLandXml12));
    for (const std::string &name : out.Entries()) {
      files[k][name] = ReadAll(out.File(name));
      std::filesystem::remove(out.File(name));
    }
    if (k == 0) continue;
    ASSERT_EQ(files[0].size(), files[k].size());
    for (const auto &[name, content] : files[0]) {
      ASSERT_TRUE(files[k].count(name)) << name;
      if (name.ends_with(".pjx")) EXPECT_EQ(content.size(), files[k][name].size());
      else EXPECT_TRUE(files[k][name] == content) << name;
    }
  }
  EXPECT_EQ(5u, files[0].size());
}

// A surface of one face in every namespace read gives the same TIN file.
TEST_F(Entry, OneFaceInEveryNamespaceGivesTheSameTinFile) {
  const std::string surface =
      "<Units><Metric linearUnit=\"meter\"/></Units><Surfaces><Surface name=\"Top\"><Definition surfType=\"TIN\"><Pnts>"
      "<P id=\"1\">0 0 1</P><P id=\"2\">0 10 2</P><P id=\"3\">10 10 3</P></Pnts><Faces><F>1 2 3</F></Faces>"
      "</Definition></Surface></Surfaces></LandXML>\n";
  const char *roots[] = {
      "<LandXML xmlns=\"http://www.landxml.org/schema/LandXML-1.2\" version=\"1.2\">",
      "<LandXML xmlns=\"http://www.landxml.org/schema/LandXML-1.1\" version=\"1.1\">",
      "<LandXML xmlns=\"http://www.landxml.org/schema/LandXML-1.0\" version=\"1.0\">",
      "<LandXML version=\"1.2\">",
      "<LandXML xmlns=\"http://www.inframodel.fi/inframodel\" version=\"1.2\">",
      "<LandXML xmlns=\"http://buildingsmart.fi/inframodel/404\" xmlns:im=\"http://buildingsmart.fi/im/404\" version=\"1.2\">",
      "<LandXML xmlns=\"http://buildingsmart.fi/inframodel/410\" version=\"1.2\">",
      "<LandXML xmlns=\"http://www.landxml.org/schema/LandXML-2.0\" version=\"2.0\">",
  };
  const std::u16string folder = out.Wide() + u"/";
  std::string first;
  for (const char *root : roots) {
    SCOPED_TRACE(root);
    WriteAll(design.File("d.xml"), std::string("<?xml version=\"1.0\"?>\n") + root + surface);
    ASSERT_EQ(2, entry.ReadOutRWXFiles(design.WideFile("d.xml").c_str(), folder.c_str(), nullptr));
    const std::string tix = ReadAll(out.File("d_Top.tix"));
    for (const std::string &name : out.Entries()) std::filesystem::remove(out.File(name));
    EXPECT_FALSE(tix.empty());
    if (first.empty()) first = tix;
    EXPECT_TRUE(tix == first);
  }
}

// The files of a design of many CgPoints as the conversion wrote them when the point path was
// made faster.
TEST_F(Entry, ManyPointsGiveTheFilesTheyGaveBefore) {
  FixedClock clock;
  std::string xml = R"(<?xml version="1.0"?>
<LandXML xmlns="http://www.landxml.org/schema/LandXML-1.2" version="1.2">
<Units><Metric linearUnit="meter" areaUnit="squareMeter" volumeUnit="cubicMeter" angularUnit="decimal degrees" directionUnit="decimal degrees"/></Units>
<CgPoints>
)";
  const char *codes[] = {"Peg", "Kerb", "Manhole", "Tree", "tree"};
  uint64_t x = 7;
  char line[200];
  for (uint32_t i = 0; i < 3000; ++i) {
    x = x * 6364136223846793005ull + 1442695040888963407ull;
    const char *name = i % 11 == 3 ? "" : nullptr;
    std::snprintf(line, sizeof line, "<CgPoint name=\"%s%u\" %s=\"%s\">%.3f %.3f %.3f</CgPoint>\n", name ? "A" : "",
                  i + 1, i % 3 ? "desc" : "code", codes[i / 10 % 5], 5000000 + double(x >> 20 & 0xFFFFF) / 1e2,
                  500000 + double(x >> 40) / 1e3, 100.0 + i % 17);
    xml += line;
  }
  xml += "</CgPoints>\n</LandXML>\n";
  WriteAll(design.File("many.xml"), xml);
  const std::u16string folder = out.Wide() + u"/";
  ASSERT_EQ(2, entry.ReadOutRWXFiles(design.WideFile("many.xml").c_str(), folder.c_str(), nullptr));
  const std::string pnx = ReadAll(out.File("many.pnx")), pjx = ReadAll(out.File("many.pjx"));
  EXPECT_EQ(0x65804a5573c739d8ull, Fnv1a(pnx)) << std::hex << Fnv1a(pnx);
  EXPECT_EQ(0x5ab9dbf212dceb68ull, Fnv1a(pjx)) << std::hex << Fnv1a(pjx);
}

// A road's new name is cut to 32 characters; the file names keep the whole name (a TIN file
// stores at most 32 characters of its name in any case).
TEST_F(Entry, LongNames) {
  const std::string name = "abcdefghijklmnopqrstuvwxyz0123456"; // "design_" + 33 = 40 characters
  std::string xml = R"(<?xml version="1.0"?>
<LandXML xmlns="http://www.landxml.org/schema/LandXML-1.2" version="1.2">
<Units><Metric linearUnit="meter" areaUnit="squareMeter" volumeUnit="cubicMeter" angularUnit="decimal degrees" directionUnit="decimal degrees"/></Units>
<Alignments><Alignment name=")" + name + R"(" staStart="0"><CoordGeom><Line><Start>0 0</Start><End>0 100</End></Line></CoordGeom></Alignment></Alignments>
<Surfaces><Surface name=")" + name + R"("><Definition surfType="TIN"><Pnts><P id="1">0 0 1</P><P id="2">0 10 2</P><P id="3">10 10 3</P></Pnts><Faces><F>1 2 3</F></Faces></Definition></Surface></Surfaces>
</LandXML>
)";
  WriteAll(design.File("design.xml"), xml);
  std::u16string folder = out.Wide() + u"/";
  entry.ReadOutRWXFiles(design.WideFile("design.xml").c_str(), folder.c_str(), nullptr);
  CGeoRoad road;
  georoad_Error re = georoad_NoError;
  ASSERT_EQ(1, road.Read(platform::Utf8ToUtf16(out.File("design_" + name + ".rwx")).c_str(), &re));
  EXPECT_EQ(("design_" + name).substr(0, 32), road.Name().ToUtf8());
  CGeoTIN tin;
  geotin_Error te = geotin_ErrorNone;
  ASSERT_EQ(1, tin.Read(platform::Utf8ToUtf16(out.File("design_" + name + ".tix")).c_str(), &te, nullptr, nullptr));
  EXPECT_EQ(("design_" + name).substr(0, 32), tin.Name().ToUtf8());
}

// A road file keeps 32 characters of its name, the design's and the road's, and so does a TIN
// file: where the files of several roads (or surfaces) keep one name so, one text says which name
// and names them, the first five and the rest counted. A design named with 31 characters or more
// gives all its roads one name; long road names alike at their start do so too; names that stay
// apart give no text.
TEST_F(Entry, FilesThatKeepOneCutNameAreNamedInAText) {
  const std::string d31(31, 'd'), x25(25, 'x');
  const struct {
    std::string design;
    std::vector<std::string> roads, surfaces;
    std::vector<std::u16string> texts;
  } cases[] = {
      {d31,
       {"A", "B", "C", "D", "E", "F", "G"},
       {"S1", "S2"},
       {u"7 roads keep one name in their files, \"ddddddddddddddddddddddddddddddd_\" (a road file keeps 32 "
        u"characters of its name): \"A\", \"B\", \"C\", \"D\", \"E\" and 2 more",
        u"2 surfaces keep one name in their files, \"ddddddddddddddddddddddddddddddd_\" (a TIN file keeps 32 "
        u"characters of its name): \"S1\" and \"S2\""}},
      {"design",
       {x25 + "1", "Main", x25 + "2", x25 + "3"},
       {},
       {u"3 roads keep one name in their files, \"design_xxxxxxxxxxxxxxxxxxxxxxxxx\" (a road file keeps 32 characters "
        u"of its name): \"xxxxxxxxxxxxxxxxxxxxxxxxx1\", \"xxxxxxxxxxxxxxxxxxxxxxxxx2\" and \"xxxxxxxxxxxxxxxxxxxxxxxxx3\""}},
      {std::string(29, 'd'), {"A", "B"}, {"S1", "S2"}, {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.design);
    std::string xml = "<?xml version=\"1.0\"?>\n<LandXML xmlns=\"http://www.landxml.org/schema/LandXML-1.2\" "
                      "version=\"1.2\"><Units><Metric linearUnit=\"meter\"/></Units><Alignments>";
    for (const std::string &road : c.roads)
      xml += "<Alignment name=\"" + road + "\" staStart=\"0\"><CoordGeom><Line><Start>0 0</Start><End>0 100</End>"
             "</Line></CoordGeom></Alignment>";
    xml += "</Alignments><Surfaces>";
    for (const std::string &surface : c.surfaces)
      xml += "<Surface name=\"" + surface + "\"><Definition surfType=\"TIN\"><Pnts><P id=\"1\">0 0 1</P><P id=\"2\">0 10 "
             "2</P><P id=\"3\">10 10 3</P></Pnts><Faces><F>1 2 3</F></Faces></Definition></Surface>";
    xml += "</Surfaces></LandXML>\n";
    WriteAll(design.File(c.design + ".xml"), xml);
    TempFolder to;
    Texts cb;
    EXPECT_EQ(2, entry.ReadOutRWXFiles(design.WideFile(c.design + ".xml").c_str(), (to.Wide() + u"/").c_str(), &cb));
    std::vector<std::u16string> shared;
    for (const std::u16string &t : cb.texts)
      if (t.find(u"keep one name") != std::u16string::npos) shared.push_back(t);
    EXPECT_EQ(c.texts, shared);
    // Each file keeps the name the text gives.
    for (const std::string &road : c.roads) {
      CGeoRoad read;
      georoad_Error error = georoad_NoError;
      ASSERT_EQ(1, read.Read(platform::Utf8ToUtf16(to.File(c.design + "_" + road + ".rwx")).c_str(), &error));
      EXPECT_EQ((c.design + "_" + road).substr(0, 32), read.Name().ToUtf8());
    }
  }
}

TEST_F(Entry, FileNamesFromTheOutputPath) {
  const struct {
    std::string output, points, tin, tinName;
  } cases[] = {
      {"/", "site.pnx", "site_Top.tix", "site_Top"},
      {"/job", "job.pnx", "job_Top.tix", "job_Top"},
      {"/job.pjx", "job.pjx.pnx", "job.pjx_Top.tix", "job_Top"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.output);
    TempFolder folder;
    std::u16string output = platform::Utf8ToUtf16(folder.Native() + c.output);
    entry.ReadOutRWXFiles(Site().c_str(), output.c_str(), nullptr);
    EXPECT_TRUE(folder.Entries().count(c.points));
    CGeoTIN read;
    geotin_Error te = geotin_ErrorNone;
    ASSERT_EQ(1, read.Read(platform::Utf8ToUtf16(folder.File(c.tin)).c_str(), &te, nullptr, nullptr));
    EXPECT_EQ(c.tinName, read.Name().ToUtf8());
  }
}

// Names from the design never leave the output folder and never overwrite each other.
TEST_F(Entry, DesignNamesAreMadeSafeAndDistinct) {
  TempFolder root;
  std::string outFolder = root.File("out");
  ASSERT_TRUE(platform::CreateDirectoryW(platform::Utf8ToUtf16(outFolder).c_str()));
  std::u16string path = SurfacesDesign({"../../evil", "a/b\\c", "Top", "Top", "x&#9;y"});
  std::u16string output = platform::Utf8ToUtf16(outFolder + "/");
  entry.ReadOutRWXFiles(path.c_str(), output.c_str(), nullptr);
  EXPECT_EQ(std::set<std::string>{"out"}, root.Entries());
  std::set<std::string> want{"design_.__.__evil.tix", "design_a_b_c.tix", "design_Top.tix", "design_Top_2.tix",
                             "design_x_y.tix"};
  std::set<std::string> got = FolderEntries(outFolder);
  for (const auto &w : want) EXPECT_TRUE(got.count(w)) << w;
  // Each surface kept its own file: five TIN files.
  EXPECT_EQ(5, std::count_if(got.begin(), got.end(), [](const std::string &n) { return n.ends_with(".tix"); }));

  const struct {
    const char16_t *name, *safe;
  } names[] = {{u"Main", u"Main"}, {u"..", u"._"}, {u"a/b", u"a_b"}, {u"C:x", u"C_x"}, {u"a\tb", u"a_b"}, {u"v1.2", u"v1.2"}};
  for (const auto &n : names) EXPECT_EQ(std::u16string(n.safe), CXMLtoQX7R::SafeFileNamePart(n.name).GetString());
}

TEST_F(Entry, FailedWritesAreReportedAndNotCounted) {
  Texts cb;
  std::u16string missing = out.Wide() + u"/missing/";
  EXPECT_EQ(0, entry.ReadOutRWXFiles(Site().c_str(), missing.c_str(), &cb));
  EXPECT_TRUE(entry.WrittenFiles().empty());
  EXPECT_EQ(5u, entry.UnwrittenFiles().size());
  for (const char16_t *f : {u"site.pnx", u"site.lix", u"site_Top.tix", u"site.pjx"}) {
    EXPECT_TRUE(cb.Has(u"Cannot write " + missing + f + u" !")) << platform::Utf16ToUtf8(f);
    const CString path(missing + f);
    EXPECT_NE(entry.UnwrittenFiles().end(), std::find(entry.UnwrittenFiles().begin(), entry.UnwrittenFiles().end(), path))
        << platform::Utf16ToUtf8(f);
  }
  // The next call starts its lists afresh.
  const std::u16string folder = out.Wide() + u"/";
  EXPECT_EQ(2, entry.ReadOutRWXFiles(Site().c_str(), folder.c_str(), &cb));
  EXPECT_TRUE(entry.UnwrittenFiles().empty());
  EXPECT_EQ(5u, entry.WrittenFiles().size());
}

// A file written whole that cannot replace its target (a folder of its name), first, between or
// last of the files: its commit, done behind the writing of the next file, fails; it alone is
// reported and listed as not written, the others in their order as written, the folder is kept
// and no temporary file is left.
TEST_F(Entry, AFileThatCannotReplaceItsTargetIsReportedAlone) {
  const std::vector<std::string> files = {"site.pnx", "site.lix", "site_Main_Design_Finish.rwx", "site_Top.tix",
                                          "site.pjx"};
  for (const std::string &blocked : files) {
    SCOPED_TRACE(blocked);
    TempFolder into;
    ASSERT_TRUE(std::filesystem::create_directory(into.File(blocked)));
    WriteAll(into.File(blocked + "/inside"), "kept");
    Texts cb;
    EXPECT_EQ(0, entry.ReadOutRWXFiles(Site().c_str(), (into.Wide() + u"/").c_str(), &cb));
    std::vector<std::string> written;
    for (const CString &f : entry.WrittenFiles()) written.push_back(f.ToUtf8().substr(into.Native().size() + 1));
    std::vector<std::string> others = files;
    others.erase(std::find(others.begin(), others.end(), blocked));
    EXPECT_EQ(others, written);
    ASSERT_EQ(1u, entry.UnwrittenFiles().size());
    EXPECT_EQ(into.File(blocked), entry.UnwrittenFiles()[0].ToUtf8());
    const std::u16string path = into.Wide() + u"/" + platform::Utf8ToUtf16(blocked);
    EXPECT_TRUE(cb.Has(u"Cannot write " + path + u" !"));
    EXPECT_EQ(1, std::count_if(cb.texts.begin(), cb.texts.end(), [](const auto &t) { return t.starts_with(u"Cannot write"); }));
    // The cause, in the text after it and beside the file.
    const std::u16string cause = u"its move into place failed (Is a directory); what was there is kept";
    EXPECT_EQ(1, std::count(cb.texts.begin(), cb.texts.end(), path + u" was not replaced: " + cause));
    ASSERT_EQ(1u, entry.UnwrittenCauses().size());
    EXPECT_EQ(cause, entry.UnwrittenCauses()[0].GetString());
    EXPECT_EQ("kept", ReadAll(into.File(blocked + "/inside")));
    EXPECT_EQ(std::set<std::string>(files.begin(), files.end()), into.Entries());
  }
}

// Where the commits' thread cannot be started, every file is committed on the writing thread:
// the conversion writes the same files.
TEST_F(Entry, WithoutAThreadForTheCommitsEveryFileIsWritten) {
  platform::BackgroundCommits::FailThreadStartsForTests(true);
  Texts cb;
  const int result = entry.ReadOutRWXFiles(Site().c_str(), (out.Wide() + u"/").c_str(), &cb);
  platform::BackgroundCommits::FailThreadStartsForTests(false);
  EXPECT_EQ(2, result);
  EXPECT_EQ((std::vector<std::string>{"site.pnx", "site.lix", "site_Main_Design_Finish.rwx", "site_Top.tix", "site.pjx"}),
            WrittenNames());
  EXPECT_EQ((std::set<std::string>{"site.pnx", "site.lix", "site_Main_Design_Finish.rwx", "site_Top.tix", "site.pjx"}),
            out.Entries());
}

// Plan features: one that holds only a Location is no line (named in a text, no layer, not
// counted); one without a name takes its layer's name from its description, made safe as file
// names are; one with neither lands on the layer of the design's name, as before.
TEST_F(Entry, PlanFeaturesAreNamedByTheirDescriptionAndOnlyLinesAreCounted) {
  const auto feature = [](const std::string &attributes, double east) {
    return "<PlanFeature " + attributes + "><CoordGeom><Line><Start>0 " + std::to_string(east) + "</Start><End>10 " +
           std::to_string(east) + "</End></Line></CoordGeom></PlanFeature>";
  };
  WriteAll(design.File("design.xml"),
           "<?xml version=\"1.0\"?>\n<LandXML xmlns=\"http://www.landxml.org/schema/LandXML-1.2\" version=\"1.2\">"
           "<Units><Metric linearUnit=\"meter\"/></Units><PlanFeatures>"
           "<PlanFeature name=\"Tree\"><Location>5 5</Location></PlanFeature>" +
               feature("desc=\"Sidewalk 1\"", 0) + feature("desc=\"Sidewalk 1\"", 1) + feature("desc=\"../Curb: A\"", 2) +
               feature("", 3) + feature("name=\"Kerb\" desc=\"Edge\"", 4) + "</PlanFeatures></LandXML>\n");
  Texts cb;
  ASSERT_EQ(2, entry.ReadOutRWXFiles(design.WideFile("design.xml").c_str(), (out.Wide() + u"/").c_str(), &cb));
  EXPECT_EQ(1, std::count(cb.texts.begin(), cb.texts.end(), u"plan feature \"Tree\" holds no line and is not converted"));
  EXPECT_TRUE(cb.Has(u"5 lines imported."));
  CLIXFile lines;
  lixfile_Error error = lixfile_NoError;
  ASSERT_EQ(1, lines.Read(out.WideFile("design.lix").c_str(), &error));
  std::map<std::u16string, uint32_t> layers;
  for (uint16_t l = 0; l < lines.NumberOfLayers(); ++l) layers[lines.LayerName(l)] = lines.NumberOfPLines(l);
  EXPECT_EQ((std::map<std::u16string, uint32_t>{{u"Sidewalk 1", 2}, {u".__Curb_ A", 1}, {u"design", 1}, {u"Kerb", 1}}),
            layers);
}

// A name in a text: whole up to 40 bytes of UTF-8, a longer one cut where a character begins
// and marked "..."; a plan feature with neither name nor description named as its layer is,
// after the design's file.
TEST_F(Entry, NamesInTextsAreCutBetweenCharactersAndNamelessFeaturesNamedAsTheirLayer) {
  const std::string a39(39, 'A'), a38(38, 'A');
  const struct {
    std::string name;      // UTF-8
    std::u16string quoted; // as the text quotes it
  } cases[] = {
      {a39 + "B", u"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAB"},                     // 40 bytes: whole
      {a39 + "BC", u"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAB..."},                 // 41: cut at 40
      {a39 + "\u00f8", u"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA..."},              // the 2-byte character at 40 and 41
      {a38 + "\u00f8", u"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\u00f8"},           // ends at 40: whole
      {a38 + "\u20ac", u"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA..."},               // a 3-byte character at 39 to 41
      {a39 + "\U0001F600", u"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA..."},           // a 4-byte one at 40 to 43
  };
  std::string features;
  for (const auto &c : cases) features += "<PlanFeature name=\"" + c.name + "\"><Location>5 5</Location></PlanFeature>";
  features += "<PlanFeature><Location>5 5</Location></PlanFeature>";
  WriteAll(design.File("plan.design.xml"),
           "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<LandXML xmlns=\"http://www.landxml.org/schema/LandXML-1.2\" "
           "version=\"1.2\"><Units><Metric linearUnit=\"meter\"/></Units><PlanFeatures>" +
               features + "</PlanFeatures></LandXML>\n");
  Texts cb;
  entry.ReadOutRWXFiles(design.WideFile("plan.design.xml").c_str(), (out.Wide() + u"/").c_str(), &cb);
  for (const auto &c : cases)
    EXPECT_TRUE(cb.Has(u"plan feature \"" + c.quoted + u"\" holds no line and is not converted")) << c.name;
  EXPECT_TRUE(cb.Has(u"plan feature \"plan.design\" holds no line and is not converted"));
  EXPECT_FALSE(cb.Has(u"\"\"")); // no name is empty
  EXPECT_FALSE(cb.Has(u"\ufffd"));
}

// Line-work on more layers than the files hold (a layer per description): the line-work file
// keeps the lines of its 400 layers and the project file those of its 65,534, and the texts say
// how many lines each holds.
TEST_F(Entry, LinesOnMoreLayersThanTheFilesHoldAreCounted) {
  constexpr int kLines = 65536;
  std::string xml = "<?xml version=\"1.0\"?>\n<LandXML xmlns=\"http://www.landxml.org/schema/LandXML-1.2\" version=\"1.2\">"
                    "<Units><Metric linearUnit=\"meter\"/></Units><PlanFeatures>";
  for (int k = 0; k < kLines; ++k)
    xml += "<PlanFeature desc=\"L" + std::to_string(k) + "\"><CoordGeom><Line><Start>0 " + std::to_string(k) +
           "</Start><End>10 " + std::to_string(k) + "</End></Line></CoordGeom></PlanFeature>";
  WriteAll(design.File("design.xml"), xml + "</PlanFeatures></LandXML>\n");
  Texts cb;
  ASSERT_EQ(2, entry.ReadOutRWXFiles(design.WideFile("design.xml").c_str(), (out.Wide() + u"/").c_str(), &cb));
  EXPECT_TRUE(cb.Has(u"65534 lines imported."));
  EXPECT_TRUE(cb.Has(u"2 lines are not converted: they would need more than the 65534 layers a project holds (the "
                     u"first, line \"L65534\")"));
  EXPECT_TRUE(cb.Has(u"400 of 65534 lines are in the line-work file, which holds 400 layers at most; the project file "
                     u"holds them all"));
  CLIXFile lines;
  lixfile_Error error = lixfile_NoError;
  ASSERT_EQ(1, lines.Read(out.WideFile("design.lix").c_str(), &error));
  EXPECT_EQ(lines.TotalPLines32(), 400u);
  EXPECT_EQ(std::u16string(lines.LayerName(399)), u"L399");
}

// Memory that runs out at any allocation of a conversion of the hand-written design (points, line
// work, a surface, a road), counted from each allocation in turn on one thread: the conversion
// either gets by, with every file whole, or returns 0 and says that the design does not fit in
// memory, and the output folder then holds only files it lists as written, each whole (none when
// the import or the conversion ran out), and never a temporary file.
TEST_F(Entry, MemoryRunningOutAnywhereInAConversion) {
  FixedClock clock; // the point and project files hold the time of the conversion
  // The plug-in stays loaded between the runs: each run's own load and release only count.
  CIEParsersLoader keep;
  ASSERT_TRUE(keep.LoadImporter(eImportDesignXML));
  using Told = MemoryTold;
  const std::u16string site = Site(), folder = out.Wide() + u"/";
  // Each file as the conversion writes it with memory enough. The project file draws the ids of
  // its roads and surfaces at random: it is compared by reading it back.
  std::map<std::string, std::string> whole;
  memlimit::OneThread oneThread;
  const uint64_t total = memlimit::CountAllocations([&] {
    Told told;
    EXPECT_EQ(2, entry.ReadOutRWXFiles(site.c_str(), folder.c_str(), &told));
  });
  for (const std::string &name : out.Entries()) whole[name] = ReadAll(out.File(name));
  ASSERT_EQ(whole.size(), 5u);
  const auto wholeFile = [&](const std::string &name) {
    if (!whole.count(name)) return false;
    if (!name.ends_with(".pjx")) return ReadAll(out.File(name)) == whole[name];
    CPJXFile project;
    pjxfile_Error error = pjxfile_NoError;
    return project.Read(platform::Utf8ToUtf16(out.File(name)).c_str(), &error, nullptr) == 1 &&
           project.NumberOfTins() == 1 && project.NumberOfAlignments() == 1 && project.NumberOfPoints(0xFFFE, 1) == 3;
  };

  uint64_t failed = 0, someWritten = 0;
  for (uint64_t at = 0; at < total && !HasFailure(); ++at) {
    SCOPED_TRACE(at);
    Told told;
    int result = 0;
    const bool ran = ConvertFailing(site, at, false, told, result);
    const std::vector<std::string> names = WrittenNames();
    const std::set<std::string> listed(names.begin(), names.end());
    EXPECT_EQ(out.Entries(), listed);
    for (const std::string &name : names) EXPECT_TRUE(wholeFile(name)) << name;
    if (!ran || result == 2) {
      EXPECT_EQ(result, 2);
      EXPECT_EQ(listed.size(), whole.size());
      EXPECT_FALSE(entry.RanOutOfMemory());
      continue;
    }
    ++failed;
    if (!names.empty()) ++someWritten;
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(entry.RanOutOfMemory());
    EXPECT_TRUE(told.outOfMemory);
  }
  EXPECT_GT(failed, total / 2);
  EXPECT_GT(someWritten, 0u);
}

// The names of the files of `a` (those named in `only`, or all) that `b` lacks or holds otherwise.
std::string Differing(const std::map<std::string, std::string> &a, const std::map<std::string, std::string> &b,
                      const std::map<std::string, std::string> &only) {
  std::string names;
  for (const auto &[name, bytes] : only) {
    const auto inA = a.find(name), inB = b.find(name);
    if (inA == a.end() || inB == b.end() || inA->second != inB->second) names += name + "; ";
  }
  return names;
}
std::string Differing(const std::map<std::string, std::string> &a, const std::map<std::string, std::string> &b) {
  return Differing(a, b, a) + Differing(b, a, b);
}

// An allocation that fails once, at any allocation of a conversion (libxml2's among them), on one
// thread: memory short for a moment, there again after it. The conversion either says that the
// design does not fit in memory (result 0, RanOutOfMemory, and only files listed as written left,
// each whole) or writes the same files as with memory enough and tells the host the same texts:
// never a road with an element left out, taken for a misfit of the design, listed as written, nor
// a design read otherwise (a value whose copy ran out of memory taken as absent, a document the
// parser could not hold called malformed). The designs: the hand-written one (an alignment of five
// elements, a profile of four, cross sections, a surface, points, line work), and a line with a
// profile of the smallest unsymmetric curve (PVIs 0/10 and 200/10, the curve at 100/20 with 40 m
// in and 60 m out), which the road holds as two parabolas, and a curve whose length runs 2 m past the
// next line's Start on its End, which the end rule cuts and lays again (memory that ran out there was
// taken for no cut: the curve stayed whole, a line ran back, and the road was written), each through
// its whole conversion; and,
// through its reading (up to the parser's end: the conversion after it is that of the others), a
// design in US survey feet of every kind the reader reads: its units, staStart, points, line
// work by reference, a surface with its boundary, a road with a station equation and a profile of
// three kinds of curve, a corridor's layers as closed areas, and a second road they must not reach.
TEST_F(Entry, AnAllocationFailingOnceInAConversionFailsItOrChangesNothing) {
  FixedClock clock; // the files hold the time of the conversion
  CIEParsersLoader keep;
  ASSERT_TRUE(keep.LoadImporter(eImportDesignXML));
  WriteAll(design.File("unsymmetric.xml"),
           R"(<?xml version="1.0"?>
<LandXML xmlns="http://www.landxml.org/schema/LandXML-1.2" version="1.2"><Units><Metric linearUnit="meter" areaUnit="squareMeter" volumeUnit="cubicMeter" angularUnit="decimal degrees" directionUnit="decimal degrees"/></Units>
<Alignments><Alignment name="A" staStart="0" length="200"><CoordGeom><Line><Start>0 0</Start><End>200 0</End></Line></CoordGeom>
<Profile name="Profiles"><ProfAlign name="P"><PVI>0 10</PVI><UnsymParaCurve lengthIn="40" lengthOut="60">100 20</UnsymParaCurve><PVI>200 10</PVI></ProfAlign></Profile>
</Alignment></Alignments></LandXML>
)");
  WriteAll(design.File("overrun.xml"),
           R"(<?xml version="1.0"?>
<LandXML xmlns="http://www.landxml.org/schema/LandXML-1.2" version="1.2"><Units><Metric linearUnit="meter" areaUnit="squareMeter" volumeUnit="cubicMeter" angularUnit="decimal degrees" directionUnit="decimal degrees"/></Units>
<Alignments><Alignment name="A" staStart="0" length="223.562"><CoordGeom><Line><Start>0 0</Start><End>100 0</End></Line>
<Curve rot="cw" radius="15" length="25.562"><Start>100 0</Start><Center>100 15</Center><End>115 15</End></Curve>
<Line><Start>115 15</Start><End>115 115</End></Line></CoordGeom>
<Profile name="Profiles"><ProfAlign name="P"><PVI>0 10</PVI><PVI>223.562 12</PVI></ProfAlign></Profile>
</Alignment></Alignments></LandXML>
)");
  struct Design {
    std::u16string path;
    size_t files, roads;      // written with memory enough
    int horizontal, vertical; // the first road's elements
    bool readingOnly;         // failing only the allocations up to the parser's end
  };
  const Design designs[] = {{Site(), 5, 1, 5, 4, false},
                            {design.WideFile("unsymmetric.xml"), 2, 1, 1, 4, false},
                            {design.WideFile("overrun.xml"), 2, 1, 3, 2, false},
                            {Fixture(u"corridor_feet.xml"), 7, 3, 5, 6, true}};
  const std::u16string folder = out.Wide() + u"/";
  // The files of the folder; the project file, whose ids are drawn at random, by what it holds:
  // the points and lines of each layer and the size of each TIN counted, its roads kept in `roads`.
  const auto files = [&](std::vector<CGeoRoad> &roads) {
    std::map<std::string, std::string> bytes;
    roads.clear();
    for (const std::string &name : out.Entries()) {
      if (!name.ends_with(".pjx")) {
        bytes[name] = ReadAll(out.File(name));
        continue;
      }
      CPJXFile project;
      pjxfile_Error error = pjxfile_NoError;
      if (project.Read(platform::Utf8ToUtf16(out.File(name)).c_str(), &error, nullptr) != 1) {
        bytes[name] = "unreadable";
        continue;
      }
      std::string summary;
      for (uint16_t l = 0; l < project.NumberOfLayers(); ++l)
        summary +=
            std::to_string(project.NumberOfPoints(l, 1)) + "/" + std::to_string(project.NumberOfPLines(l, 1)) + " ";
      for (uint16_t i = 0; i < project.NumberOfTins(); ++i)
        summary += "TIN " + std::to_string(project.Tin(i)->NumberOfPoints()) + "/" +
                   std::to_string(project.Tin(i)->NumberOfTriangles()) + " ";
      bytes[name] = summary + std::to_string(project.NumberOfAlignments()) + " roads";
      for (uint16_t i = 0; i < project.NumberOfAlignments(); ++i) roads.push_back(*project.Alignment(i));
    }
    return bytes;
  };
  memlimit::OneThread oneThread;
  for (const Design &d : designs) {
    SCOPED_TRACE(platform::Utf16ToUtf8(d.path));
    EmptyOut();
    MemoryTold normal;
    const uint64_t total =
        memlimit::CountAllocations([&] { EXPECT_EQ(2, entry.ReadOutRWXFiles(d.path.c_str(), folder.c_str(), &normal)); });
    // (The parser's blocks go back at the end of the reading; none would mean that its
    // allocations were not counted.)
    const uint64_t reading = memlimit::AllocationsByLastFree();
    ASSERT_GT(reading, 0u);
    ASSERT_LT(reading, total);
    // The roads of a project file read back are the same as those written with memory enough.
    std::vector<CGeoRoad> wholeRoads, roads;
    const std::map<std::string, std::string> whole = files(wholeRoads);
    ASSERT_EQ(whole.size(), d.files);
    ASSERT_EQ(wholeRoads.size(), d.roads);
    ASSERT_EQ(wholeRoads[0].NumberHorizontalElements(), d.horizontal);
    ASSERT_EQ(wholeRoads[0].NumberVerticalElements(), d.vertical);
    ASSERT_FALSE(normal.outOfMemory);
    const auto expectWholeRoads = [&] {
      ASSERT_EQ(roads.size(), wholeRoads.size());
      for (size_t i = 0; i < roads.size(); ++i) roadfixtures::ExpectSameRoad(roads[i], wholeRoads[i]);
    };

    uint64_t failed = 0, gotBy = 0;
    for (uint64_t at = 0; at < (d.readingOnly ? reading : total) && !HasFailure(); ++at) {
      SCOPED_TRACE(at);
      MemoryTold told;
      int result = 0;
      const bool ran = ConvertFailing(d.path, at, memlimit::Scope::kOnce, told, result);
      if (result == 2) {
        gotBy += ran;
        EXPECT_FALSE(entry.RanOutOfMemory());
        EXPECT_FALSE(told.outOfMemory);
        EXPECT_EQ(told.texts, normal.texts);
        EXPECT_EQ(Differing(files(roads), whole), "");
        expectWholeRoads();
        continue;
      }
      ++failed;
      EXPECT_EQ(result, 0);
      EXPECT_TRUE(entry.RanOutOfMemory());
      EXPECT_TRUE(told.outOfMemory);
      // Only files listed as written are left, each as with memory enough.
      const std::vector<std::string> names = WrittenNames();
      EXPECT_EQ(out.Entries(), std::set<std::string>(names.begin(), names.end()));
      const std::map<std::string, std::string> left = files(roads);
      EXPECT_EQ(Differing(left, whole, left), "");
      if (!roads.empty()) expectWholeRoads();
    }
    // Some failures end the conversion; others come where a write is done again, or where what
    // failed is made again when it is next needed.
    EXPECT_GT(failed, 0u);
    if (!d.readingOnly) {
      EXPECT_GT(gotBy, 0u);
    }
  }
}

// Memory that runs out at any allocation of writing a project's road and TIN into their files:
// both have their own names (the road's longer than the 32 units its file keeps), file paths and
// modified flags back afterwards, whether their files were written or not.
TEST_F(Entry, MemoryRunningOutWritingTheFilesGivesTheSurfacesTheirNamesBack) {
  CPJXFile project;
  CGeoRoad *road = nullptr;
  CGeoTIN *tin = nullptr;
  ASSERT_NO_FATAL_FAILURE(AddRoadAndTin(project, road, tin));
  const CString roadName = road->Name(), tinName = tin->Name();
  const std::u16string folder = out.Wide() + u"/", designPath = design.WideFile("design.xml");
  const auto expectOwnNames = [&] {
    EXPECT_EQ(road->Name(), roadName);
    EXPECT_EQ(road->FilePath(), CString(u"before.rwx"));
    EXPECT_EQ(road->IsModified(), 1);
    EXPECT_EQ(tin->Name(), tinName);
    EXPECT_EQ(tin->FilePath(), CString(u"before.tix"));
    EXPECT_EQ(tin->IsModified(), 1);
  };
  const auto write = [&] {
    for (const std::string &name : out.Entries()) std::remove(out.File(name).c_str());
    road->SetFilePath(u"before.rwx");
    road->SetModifiedFlag(1);
    tin->SetFilePath(u"before.tix");
    tin->SetModifiedFlag(1);
  };
  memlimit::OneThread oneThread;
  write();
  const uint64_t total =
      memlimit::CountAllocations([&] { EXPECT_EQ(2, entry.WriteOutFiles(project, designPath.c_str(), folder.c_str(), nullptr)); });
  expectOwnNames();
  uint64_t failed = 0;
  for (uint64_t at = 0; at < total && !HasFailure(); ++at) {
    SCOPED_TRACE(at);
    write();
    int result = 0;
    if (memlimit::FailingFrom(at, [&] { result = entry.WriteOutFiles(project, designPath.c_str(), folder.c_str(), nullptr); })) {
      ++failed;
      EXPECT_EQ(result, 0);
      EXPECT_TRUE(entry.RanOutOfMemory());
    }
    expectOwnNames();
  }
  EXPECT_GT(failed, total / 2);
}

// An allocation that fails once, at any allocation of writing a project's road and TIN into
// their files (as where the commits' thread held the memory: the file is written again once the
// thread has ended): the conversion either writes every file as it does with memory enough, the
// road and the TIN under their names, or says it ran out of memory.
TEST_F(Entry, AFileWrittenAgainAfterMemoryRanShortIsTheSameFile) {
  FixedClock clock; // the files hold the time they were written
  CPJXFile project;
  CGeoRoad *road = nullptr;
  CGeoTIN *tin = nullptr;
  ASSERT_NO_FATAL_FAILURE(AddRoadAndTin(project, road, tin));
  const std::u16string folder = out.Wide() + u"/", designPath = design.WideFile("design.xml");
  memlimit::OneThread oneThread;
  const uint64_t total =
      memlimit::CountAllocations([&] { EXPECT_EQ(2, entry.WriteOutFiles(project, designPath.c_str(), folder.c_str(), nullptr)); });
  const std::string roadFile = "design_A road whose name is longer than its file keeps.rwx", tinFile = "design_Top.tix";
  ASSERT_EQ(out.Entries(), (std::set<std::string>{roadFile, tinFile, "design.pjx"}));
  const std::string wholeRoad = ReadAll(out.File(roadFile)), wholeTin = ReadAll(out.File(tinFile));
  // The names the files keep, read back.
  const auto names = [&] {
    CGeoRoad readRoad;
    georoad_Error re = georoad_NoError;
    CGeoTIN readTin;
    geotin_Error te = geotin_ErrorNone;
    EXPECT_EQ(1, readRoad.Read(platform::Utf8ToUtf16(out.File(roadFile)).c_str(), &re));
    EXPECT_EQ(1, readTin.Read(platform::Utf8ToUtf16(out.File(tinFile)).c_str(), &te, nullptr, nullptr));
    return std::make_pair(readRoad.Name().ToUtf8(), readTin.Name().ToUtf8());
  };
  EXPECT_EQ(names(), std::make_pair(std::string("design_A road whose name is long"), std::string("design_Top")));

  uint64_t writtenAgain = 0;
  for (uint64_t at = 0; at < total && !HasFailure(); ++at) {
    SCOPED_TRACE(at);
    EmptyOut();
    int result = 0;
    const bool failed =
        memlimit::FailingOnly(at, [&] { result = entry.WriteOutFiles(project, designPath.c_str(), folder.c_str(), nullptr); });
    if (result != 2) {
      EXPECT_TRUE(failed);
      EXPECT_TRUE(entry.RanOutOfMemory());
      continue;
    }
    writtenAgain += failed;
    ASSERT_EQ(out.Entries(), (std::set<std::string>{roadFile, tinFile, "design.pjx"}));
    EXPECT_EQ(names(), std::make_pair(std::string("design_A road whose name is long"), std::string("design_Top")));
    EXPECT_EQ(wholeRoad, ReadAll(out.File(roadFile)));
    EXPECT_EQ(wholeTin, ReadAll(out.File(tinFile)));
  }
  // Some of the failures came within the writes of the files, which were done again.
  EXPECT_GT(writtenAgain, 0u);
}

// A merge whose read of the existing project fails leaves that file as it was.
TEST_F(Entry, UnreadableProjectIsNotReplacedByAMerge) {
  platform::SetApplicationCommandLine(u"host.exe -a");
  WriteAll(out.File("site.pjx"), "not a project");
  Texts cb;
  std::u16string folder = out.Wide() + u"/";
  EXPECT_EQ(0, entry.ReadOutRWXFiles(Site().c_str(), folder.c_str(), &cb));
  EXPECT_EQ("not a project", ReadAll(out.File("site.pjx")));
  EXPECT_TRUE(cb.Has(u"Cannot read " + folder + u"site.pjx"));
}

// An existing project is replaced, or with the argument -a on the host's command line merged: its
// own layer and point stay beside the design's. The program's path is no argument, and " -a"
// within an argument (a quoted path's folder) or the start of one is no switch.
TEST_F(Entry, ExistingProjectReplacedOrMerged) {
  const struct {
    const char16_t *commandLine;
    bool merge;
  } cases[] = {{nullptr, false},
               {u"host.exe -a", true},
               {u"\"C:\\x -a\\host.exe\"", false},
               {u"\"C:\\x -a\\host.exe\" -a", true},
               {u"host.exe \"C:\\Jobs\\Site -a1\\design.xml\"", false},
               {u"host.exe \"C:\\Jobs\\Site -a\\design.xml\" out", false},
               {u"host.exe -ab design.xml", false},
               {u"host.exe \"C:\\Jobs\\Site -a1\\design.xml\"\t-a", true},
               {u"host.exe \"-a\"", true}};
  for (const auto &[commandLine, merge] : cases) {
    SCOPED_TRACE(commandLine ? CString(commandLine).ToUtf8() : "no command line");
    {
      CPJXFile old;
      const uint16_t layer = old.CreateNewLayer(u"Old", 4, nullptr, nullptr);
      CGeoPoint at(5, 6, 7);
      ASSERT_NE(0, old.AddPoint(u"1", nullptr, at, layer, pjxfile_PtGrid, 0, 0, nullptr, nullptr));
      pjxfile_Error we = pjxfile_NoError;
      ASSERT_EQ(1, old.Write(platform::Utf8ToUtf16(out.File("site.pjx")).c_str(), &we));
    }
    platform::SetApplicationCommandLine(commandLine);
    std::u16string folder = out.Wide() + u"/";
    EXPECT_EQ(2, entry.ReadOutRWXFiles(Site().c_str(), folder.c_str(), nullptr));
    CPJXFile project;
    pjxfile_Error je = pjxfile_NoError;
    ASSERT_EQ(1, project.Read(platform::Utf8ToUtf16(out.File("site.pjx")).c_str(), &je, nullptr));
    uint32_t points = 0;
    for (uint16_t l = 0; l < project.NumberOfLayers(); ++l) points += project.NumberOfPoints(l, 1);
    EXPECT_EQ(merge ? 4u : 3u, points);
    EXPECT_EQ(merge, project.NamedLayerIndex(u"Old") != 0xFFFF);
    EXPECT_EQ(1, project.NumberOfTins());
  }
}

// A surface whose side 86-87 belongs to three faces (two on one side of it, one on the other):
// the TIN joins the first two across it and leaves the third out of the links there, the host
// is told which side and face in words, and the TIN file and the project file written read back.
TEST_F(Entry, ASideOfThreeFacesIsToldAndTheFilesReadBack) {
  WriteAll(design.File("design.xml"), R"(<?xml version="1.0"?>
<LandXML xmlns="http://www.landxml.org/schema/LandXML-1.2" version="1.2"><Units><Metric linearUnit="meter"/></Units>
<Surfaces><Surface name="C"><Definition surfType="TIN">
  <Pnts><P id="21">0 0 1</P><P id="84">5 5 1</P><P id="85">3 2 1</P><P id="86">2 3 1</P><P id="87">1 1 1</P><P id="88">-2 1 1</P></Pnts>
  <Faces><F>87 85 21</F><F>87 84 86</F><F>86 84 85</F><F>87 86 85</F><F>88 86 87</F></Faces>
</Definition></Surface></Surfaces></LandXML>
)");
  Texts cb;
  std::u16string folder = out.Wide() + u"/";
  ASSERT_EQ(2, entry.ReadOutRWXFiles(design.WideFile("design.xml").c_str(), folder.c_str(), &cb));
  // The conversion takes a face's corners as 1, 0, 2: the face 88 86 87 as 86 88 87.
  EXPECT_TRUE(cb.Has(u"surface \"C\": the side (N 1.000 E 1.000)-(N 2.000 E 3.000) belongs to more than two faces; "
                     u"the face (N 2.000 E 3.000) (N -2.000 E 1.000) (N 1.000 E 1.000) is not joined to the first two "
                     u"across it"));
  CGeoTIN tin;
  geotin_Error te = geotin_ErrorNone;
  ASSERT_EQ(1, tin.Read(platform::Utf8ToUtf16(out.File("design_C.tix")).c_str(), &te, nullptr, nullptr));
  EXPECT_EQ(5u, tin.NumberOfActiveTriangles());
  CPJXFile project;
  pjxfile_Error je = pjxfile_NoError;
  ASSERT_EQ(1, project.Read(platform::Utf8ToUtf16(out.File("design.pjx")).c_str(), &je, nullptr));
  ASSERT_EQ(1, project.NumberOfTins());
  EXPECT_EQ(5u, project.Tin(0)->NumberOfActiveTriangles());
}

TEST_F(Entry, SelectionByPathAndEmptyDesigns) {
  const struct {
    const char16_t *path;
    uint64_t selection;
  } cases[] = {{u"/d/a.tix.xml", 3}, {u"/d/a.rwx", 7}, {u"/d/a.lix", 1}, {u"/d/a.pnx", 2}, {u".tix", 7},
               {u".tix/a.lix", 1}, {u"/d/a.xml", 7}};
  for (const auto &c : cases) EXPECT_EQ(c.selection, CXMLtoQX7R::SelectionFor(c.path)) << platform::Utf16ToUtf8(c.path);

  std::u16string empty = SurfacesDesign({});
  std::u16string folder = out.Wide() + u"/";
  EXPECT_EQ(0, entry.ReadOutRWXFiles(empty.c_str(), folder.c_str(), nullptr));
  EXPECT_TRUE(out.Entries().empty());

  // A design whose only alignment has no elements holds nothing to write: no road of nothing, no
  // project file, and the run ends with nothing imported.
  WriteAll(design.File("empty.xml"), R"(<?xml version="1.0"?>
<LandXML xmlns="http://www.landxml.org/schema/LandXML-1.2" version="1.2"><Alignments>
<Alignment name="E" staStart="0"><Start>5 5</Start><CoordGeom></CoordGeom></Alignment></Alignments></LandXML>
)");
  Texts cb;
  EXPECT_EQ(0, entry.ReadOutRWXFiles(design.WideFile("empty.xml").c_str(), folder.c_str(), &cb));
  EXPECT_TRUE(out.Entries().empty());
  EXPECT_TRUE(cb.Has(u"The alignment \"E\" has no elements and is not converted"));
  EXPECT_TRUE(cb.Has(u"No horizontal alignments imported."));
  EXPECT_EQ(CSOProvider::ResultCode(eIENothingFound), cb.lastStatus);
}

// What the conversion does not take is said, each kind once: parcels and a pipe network, the
// sets of an alignment whose cross sections give no state, surfaces whose faces have no area
// (four points at one position, three faces on them; three points on one line), which give no
// TIN file and are not counted as imported, and likewise an alignment without elements (an empty
// CoordGeom), which gives no road file, nor do its profile and cross sections.
TEST_F(Entry, WhatIsNotConvertedIsSaid) {
  const std::string surfaces =
      R"(<Surface name="Stub"><Definition surfType="TIN"><Pnts><P id="1">5 5 1</P><P id="2">5 5 1</P><P id="3">5 5 1</P>)"
      R"(<P id="4">5 5 1</P></Pnts><Faces><F>1 2 3</F><F>1 3 4</F><F>2 4 3</F></Faces></Definition></Surface>)"
      R"(<Surface name="Line"><Definition surfType="TIN"><Pnts><P id="1">0 0 1</P><P id="2">1 1 2</P><P id="3">3 3 4</P>)"
      R"(</Pnts><Faces><F>1 2 3</F></Faces></Definition></Surface>)";
  const std::string top = R"(<Surface name="Top"><Definition surfType="TIN"><Pnts><P id="1">0 0 1</P><P id="2">0 10 2</P>)"
                          R"(<P id="3">10 10 3</P></Pnts><Faces><F>1 2 3</F></Faces></Definition></Surface>)";
  for (bool withTop : {false, true}) {
    SCOPED_TRACE(withTop ? "beside a surface with area" : "alone");
    TempFolder folder;
    WriteAll(design.File("design.xml"), R"(<?xml version="1.0"?>
<LandXML xmlns="http://www.landxml.org/schema/LandXML-1.2" version="1.2"><Units><Metric linearUnit="meter"/></Units>
<Parcels><Parcel name="Lot 1"/><Parcel name="Lot 2"/></Parcels>
<PipeNetworks><PipeNetwork name="Storm"><Structs><Struct name="MH1"/><Struct name="MH2"/></Structs>
  <Pipes><Pipe name="P1" refStart="MH1" refEnd="MH2"/></Pipes></PipeNetwork></PipeNetworks>
<Surfaces>)" + surfaces + (withTop ? top : "") + R"(</Surfaces>
<Alignments><Alignment name="Bridge"><CoordGeom><Line><Start>0 0</Start><End>100 0</End></Line></CoordGeom><CrossSects>
  <CrossSect sta="10"><CrossSectSurf name="Ground"><PntList2D>-5 48 5 48</PntList2D></CrossSectSurf>
    <CrossSectSurf name="Deck"><PntList2D>-3 50 3 50</PntList2D></CrossSectSurf></CrossSect></CrossSects></Alignment>
  <Alignment name="Empty" staStart="0" length="100"><CoordGeom/><Profile><ProfAlign name="P"><PVI>0 10</PVI><PVI>100 12</PVI>
    </ProfAlign></Profile><CrossSects><CrossSect sta="10"><DesignCrossSectSurf name="Top"><CrossSectPnt>-3 10</CrossSectPnt>
    <CrossSectPnt>3 10</CrossSectPnt></DesignCrossSectSurf></CrossSect></CrossSects></Alignment></Alignments>
</LandXML>
)");
    Texts cb;
    EXPECT_EQ(2, entry.ReadOutRWXFiles(design.WideFile("design.xml").c_str(), (folder.Wide() + u"/").c_str(), &cb));
    for (const char16_t *text :
         {u"2 parcels are not converted", u"1 pipe and 2 structures of a pipe network are not converted",
          u"alignment \"Bridge\": the 2 cross-section surfaces \"Ground\", \"Deck\" have no state (proposed or existing) "
          u"and are taken as design surfaces, a road each",
          u"surface \"Stub\": its faces have no area; no TIN is written for it",
          u"surface \"Line\": its faces have no area; no TIN is written for it",
          u"The alignment \"Empty\" has no elements and is not converted", u"1 horizontal alignment imported.",
          u"No vertical alignments imported."})
      EXPECT_EQ(1, std::count(cb.texts.begin(), cb.texts.end(), text)) << platform::Utf16ToUtf8(text);
    EXPECT_TRUE(cb.Has(withTop ? u"1 surface imported." : u"No surfaces imported."));
    std::set<std::string> expected{"design.pjx", "design_Bridge_Ground.rwx", "design_Bridge_Deck.rwx"};
    if (withTop) expected.insert("design_Top.tix");
    EXPECT_EQ(expected, folder.Entries());
  }
}

// A design whose alignments are none of them converted (the only one has an empty CoordGeom and a
// profile; or three, one empty with a profile, one with a start point alone and cross sections,
// one empty with both) keeps its points, line-work and surface: each is written, the alignments
// are named, and nothing of them is. Before, the profiles' step failed ("Import vertical
// alignments : Error !") and ended the run: only the points and the project were written.
TEST_F(Entry, AnAlignmentNotConvertedLosesNothingElse) {
  const std::string profile = R"(<Profile><ProfAlign name="P"><PVI>0 10</PVI><PVI>100 12</PVI></ProfAlign></Profile>)";
  const std::string sections = R"(<CrossSects><CrossSect sta="10"><DesignCrossSectSurf name="Top"><CrossSectPnt>-3 10)"
                               R"(</CrossSectPnt><CrossSectPnt>3 10</CrossSectPnt></DesignCrossSectSurf></CrossSect>)"
                               R"(</CrossSects>)";
  const struct {
    const char *what;
    std::string alignments;
    std::vector<std::string> names;
  } cases[] = {
      {"one, empty, with a profile",
       R"(<Alignment name="E" staStart="0" length="100"><CoordGeom></CoordGeom>)" + profile + "</Alignment>",
       {"E"}},
      {"three, none converted",
       R"(<Alignment name="E" staStart="0" length="100"><CoordGeom/>)" + profile + "</Alignment>" +
           R"(<Alignment name="F" staStart="0"><Start>5 5</Start><CoordGeom/>)" + sections + "</Alignment>" +
           R"(<Alignment name="G" staStart="0" length="100"><CoordGeom/>)" + profile + sections + "</Alignment>",
       {"E", "F", "G"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    WriteAll(design.File("design.xml"), R"(<?xml version="1.0"?>
<LandXML xmlns="http://www.landxml.org/schema/LandXML-1.2" version="1.2"><Units><Metric linearUnit="meter"/></Units>
<CgPoints><CgPoint name="1">1 1 5</CgPoint><CgPoint name="2">2 3 6</CgPoint></CgPoints>
<Surfaces><Surface name="Top"><Definition surfType="TIN"><Pnts><P id="1">0 0 1</P><P id="2">0 10 2</P>
  <P id="3">10 10 3</P></Pnts><Faces><F>1 2 3</F></Faces></Definition></Surface></Surfaces>
<PlanFeatures><PlanFeature name="Kerb"><CoordGeom><Line><Start>0 0</Start><End>10 0</End></Line></CoordGeom>
  </PlanFeature></PlanFeatures>
<Alignments>)" + c.alignments + R"(</Alignments>
</LandXML>
)");
    Texts cb;
    EXPECT_EQ(2, entry.ReadOutRWXFiles(design.WideFile("design.xml").c_str(), (folder.Wide() + u"/").c_str(), &cb));
    for (const std::string &name : c.names)
      EXPECT_TRUE(cb.Has(platform::Utf8ToUtf16("The alignment \"" + name + "\" has no elements and is not converted")))
          << name;
    for (const char16_t *text : {u"No horizontal alignments imported.", u"2 points imported.", u"1 line imported.",
                                 u"1 surface imported."})
      EXPECT_TRUE(cb.Has(text)) << platform::Utf16ToUtf8(text);
    EXPECT_FALSE(cb.Has(u"Error")) << platform::Utf16ToUtf8(cb.texts.back());
    EXPECT_EQ(CSOProvider::ResultCode(17), cb.lastStatus);
    EXPECT_EQ((std::set<std::string>{"design.pjx", "design.pnx", "design.lix", "design_Top.tix"}), folder.Entries());
  }
}

// A spiral of line-work that the road cannot lay out (a clothoid turning far beyond a full circle)
// is drawn straight from its start to its end, and the conversion says so; the line goes on.
TEST_F(Entry, ALineworkSpiralThatCannotBeLaidOutIsDrawnStraightAndSaysSo) {
  WriteAll(design.File("design.xml"), R"(<?xml version="1.0"?>
<LandXML xmlns="http://www.landxml.org/schema/LandXML-1.2" version="1.2"><Units><Metric linearUnit="meter"/></Units>
<PlanFeatures><PlanFeature name="Wild"><CoordGeom>
  <Spiral length="1000" radiusStart="INF" radiusEnd="10" rot="cw" dirStart="0"><Start>0 0</Start><End>30 40</End></Spiral>
  <Line><Start>30 40</Start><End>30 60</End></Line>
</CoordGeom></PlanFeature></PlanFeatures>
</LandXML>
)");
  Texts cb;
  ASSERT_EQ(2, entry.ReadOutRWXFiles(design.WideFile("design.xml").c_str(), (out.Wide() + u"/").c_str(), &cb));
  EXPECT_EQ(1, std::count(cb.texts.begin(), cb.texts.end(),
                          u"line \"Wild\": a spiral that cannot be laid out (1000.000 m long, to radius 10.000 m) is "
                          u"drawn straight from its start to its end"));
  CLIXFile lines;
  lixfile_Error error = lixfile_NoError;
  ASSERT_EQ(1, lines.Read(out.WideFile("design.lix").c_str(), &error));
  const uint16_t layer = lines.NamedLayerIndex(u"Wild");
  ASSERT_NE(lixfile_NoLayer, layer);
  ASSERT_EQ(3, lines.PLineVCount(layer, 0));
  const double expected[3][2] = {{0, 0}, {30, 40}, {30, 60}};
  for (uint16_t v = 0; v < 3; ++v) {
    EXPECT_NEAR(expected[v][0], lines.PLineNEZ(layer, 0, v).northing, 1e-4);
    EXPECT_NEAR(expected[v][1], lines.PLineNEZ(layer, 0, v).easting, 1e-4);
  }
}

// A CgPoint given in plan only keeps no elevation (the unset value) in the point file and the
// project file, beside one with an elevation; each file read and saved again is the same to the
// byte, and reads back the same.
TEST_F(Entry, APlanPointKeepsNoElevationThroughTheFiles) {
  FixedClock clock; // the files hold the time of the conversion
  WriteAll(design.File("design.xml"), R"(<?xml version="1.0"?>
<LandXML xmlns="http://www.landxml.org/schema/LandXML-1.2" version="1.2"><Units><Metric linearUnit="meter"/></Units>
<CgPoints><CgPoint name="1" code="TREE">100 200</CgPoint><CgPoint name="2" code="PEG">110.5 210.25 5.75</CgPoint></CgPoints>
</LandXML>
)");
  ASSERT_EQ(2, entry.ReadOutRWXFiles(design.WideFile("design.xml").c_str(), (out.Wide() + u"/").c_str(), nullptr));
  const auto bits = [](double v) { return std::bit_cast<uint64_t>(v); };
  const geo_nee expected[] = {{100, 200, geo_null}, {110.5, 210.25, 5.75}};
  const auto expectPositions = [&](const auto &positionOf) {
    for (uint32_t p = 0; p < 2; ++p) {
      SCOPED_TRACE(p);
      const geo_nee at = positionOf(p);
      EXPECT_EQ(expected[p].northing, at.northing);
      EXPECT_EQ(expected[p].easting, at.easting);
      EXPECT_EQ(bits(expected[p].elevation), bits(at.elevation));
    }
  };

  const std::u16string pnx = platform::Utf8ToUtf16(out.File("design.pnx"));
  const std::string pnxBytes = ReadAll(out.File("design.pnx"));
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "point file as converted" : "point file saved again");
    CPointFile points;
    pnxfile_Error pe = pnxfile_NoError;
    ASSERT_EQ(1, points.Read(pnx.c_str(), &pe));
    ASSERT_EQ(2u, points.TotalNumberOfPoints());
    expectPositions([&](uint32_t p) { return points.PointNEZ(0, p); });
    ASSERT_EQ(1, points.Write(pnx.c_str(), &pe));
    EXPECT_TRUE(pnxBytes == ReadAll(out.File("design.pnx")));
  }

  const std::u16string pjx = platform::Utf8ToUtf16(out.File("design.pjx"));
  const std::string pjxBytes = ReadAll(out.File("design.pjx"));
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "project file as converted" : "project file saved again");
    CPJXFile project;
    pjxfile_Error je = pjxfile_NoError;
    ASSERT_EQ(1, project.Read(pjx.c_str(), &je, nullptr));
    ASSERT_EQ(2u, project.NumberOfPoints(0, 1));
    expectPositions([&](uint32_t p) { return project.PointNEZ(0, p); });
    ASSERT_EQ(1, project.Write(pjx.c_str(), &je));
    EXPECT_TRUE(pjxBytes == ReadAll(out.File("design.pjx")));
  }
}

// A point, a line's vertex or a surface's corner beyond the coordinates the files hold is left out
// with its part, named in a text; the rest of the design is written. (Before, such a part made
// the point, line-work, TIN and project files unwritable, with "Cannot write ... !" alone.)
TEST_F(Entry, PartsBeyondTheCoordinatesTheFilesHoldAreLeftOutAndNamed) {
  const auto surface = [](const std::string &name, const std::string &far) {
    return "<Surface name=\"" + name + R"("><Definition surfType="TIN"><Pnts><P id="1">0 0 1</P><P id="2">0 10 2</P>)" +
           "<P id=\"3\">" + far + " 10 3</P></Pnts><Faces><F>1 2 3</F></Faces></Definition></Surface>";
  };
  const auto line = [](const std::string &name, const std::string &far) {
    return "<PlanFeature name=\"" + name + "\"><CoordGeom><Line><Start>0 0 1</Start><End>" + far +
           " 0 1</End></Line></CoordGeom></PlanFeature>";
  };
  WriteAll(design.File("design.xml"),
           R"(<?xml version="1.0"?>
<LandXML xmlns="http://www.landxml.org/schema/LandXML-1.2" version="1.2"><Units><Metric linearUnit="meter"/></Units>
<CgPoints><CgPoint name="Far">1e13 5 1</CgPoint><CgPoint name="Near">10 5 1</CgPoint><CgPoint name="Edge">-1e12 5 1</CgPoint></CgPoints>
<Surfaces>)" + surface("FarGround", "-2e12") +
               surface("Ground", "10") + "</Surfaces><PlanFeatures>" + line("FarLine", "1.5e12") + line("Kerb", "10") +
               "</PlanFeatures></LandXML>\n");
  Texts cb;
  ASSERT_EQ(2, entry.ReadOutRWXFiles(design.WideFile("design.xml").c_str(), (out.Wide() + u"/").c_str(), &cb));
  EXPECT_EQ((std::vector<std::string>{"design.pnx", "design.lix", "design_Ground.tix", "design.pjx"}), WrittenNames());
  EXPECT_TRUE(cb.Has(u"point \"Far\" lies beyond the coordinates the files hold (1e+12 m) and is left out"));
  EXPECT_TRUE(cb.Has(u"surface \"FarGround\": a corner of its faces lies beyond the coordinates the files hold "
                     u"(1e+12 m); no TIN is written for it"));
  EXPECT_TRUE(cb.Has(u"line \"FarLine\": a vertex lies beyond the coordinates the files hold (1e+12 m); the line is "
                     u"left out"));
  EXPECT_FALSE(cb.Has(u"Cannot write"));
  CPJXFile project;
  pjxfile_Error error = pjxfile_NoError;
  ASSERT_EQ(1, project.Read(out.WideFile("design.pjx").c_str(), &error, nullptr));
  uint32_t points = 0, lines = 0;
  for (uint16_t l = 0; l < project.NumberOfLayers(); ++l) {
    points += project.NumberOfPoints(l, 1);
    lines += project.NumberOfPLines(l, 0);
  }
  EXPECT_EQ(2u, points); // "Near", and "Edge" on the bound itself
  EXPECT_EQ(1u, lines);
  EXPECT_EQ(1, project.NumberOfTins());

  // Two or more points are told in one text.
  WriteAll(design.File("points.xml"),
           R"(<?xml version="1.0"?>
<LandXML xmlns="http://www.landxml.org/schema/LandXML-1.2" version="1.2"><Units><Metric linearUnit="meter"/></Units>
<CgPoints><CgPoint name="A">1e13 5 1</CgPoint><CgPoint name="B">10 5 1</CgPoint><CgPoint name="C">10 5 -3e12</CgPoint></CgPoints>
</LandXML>
)");
  EmptyOut();
  Texts twice;
  ASSERT_EQ(2, entry.ReadOutRWXFiles(design.WideFile("points.xml").c_str(), (out.Wide() + u"/").c_str(), &twice));
  EXPECT_EQ(1, std::count(twice.texts.begin(), twice.texts.end(),
                          u"2 points lie beyond the coordinates the files hold (1e+12 m) and are left out (the first, "
                          u"point \"A\")"));
}

} // namespace
