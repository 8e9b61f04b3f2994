// The machine body drawing: the golden file typed in from its layout, the vertices paired by
// name, the colour's 8-bit components, drawings found by their view among all of them, and
// modify writing a drawing anew behind its siblings.
#include <gtest/gtest.h>

#include "MachineTestSupport.h"
#include "foundation/GeoConstants.h"
#include "machinexml/MachineRecords.h"

namespace {

std::vector<XMLPolygonDrawing> Drawings() {
  return {{1,
           {{{{0, 0}, {4.5, 0}, {4.5, -2.25}}, {255, 200, 0, false}},
            {{}, {10, 20, 30, true}}}},
          {-2, {{{{geo_null, 1}}, {0, 0, 128, false}}}}};
}

TEST(BodyDrawing, AsItsGoldenFile) {
  // Modify writes each drawing anew at the end: done for every one in order, the order is
  // the same again.
  ExpectGoldenRecords<XMLPolygonDrawing>(
      "XMLPolygonDrawing.xml", Drawings(),
      [](const XMLPolygonDrawing &e) { return XMLPolygonDrawing{e.View, {}}; }, GoldenModify::MovesList);
}

const std::u16string kColor = u"<BodyColor><Red>1</Red><Green>2</Green><Blue>3</Blue></BodyColor>";

// The k-th <X> goes with the k-th <Y>, each name counted by itself; a vertex lacking either
// ends the list.
TEST(BodyDrawing, VerticesPairTheKthXWithTheKthY) {
  struct Case {
    const char16_t *vertices;
    std::vector<XMLPoint2D> expected;
  };
  const Case cases[] = {
      {u"<X>1</X><Y>2</Y><X>3</X><Y>4</Y>", {{1, 2}, {3, 4}}},
      {u"<X>1</X><X>3</X><Y>2</Y><Y>4</Y>", {{1, 2}, {3, 4}}},
      {u"<X>1</X><Y>2</Y><X>3</X><Y>4</Y><X>5</X>", {{1, 2}, {3, 4}}},
      {u"<Y>2</Y>", {}},
  };
  for (const Case &c : cases) {
    TestMachineFile f;
    LoadMachine(f, u"<Polygon2D>" + kColor + c.vertices + u"</Polygon2D>");
    XMLPolygon2D p;
    p.Points = {{9, 9}};
    EXPECT_TRUE(f.ExtractRecord(p, 0, {})) << U8(f.LastError());
    EXPECT_EQ(c.expected, p.Points) << U8(CString(c.vertices));
    EXPECT_EQ((XMLColor{1, 2, 3, false}), p.BodyColor);
  }
  // Not found: the vertices the caller passed are gone all the same.
  TestMachineFile f;
  NewMachineDocument(f);
  XMLPolygon2D p;
  p.Points = {{9, 9}};
  EXPECT_FALSE(f.ExtractRecord(p, 0, {}));
  EXPECT_TRUE(p.Points.empty());
}

TEST(BodyDrawing, ColourComponentsAreTheirLowEightBits) {
  TestMachineFile f;
  LoadMachine(f, u"<BodyColor><Red>300</Red><Green>-1</Green><Blue>7</Blue></BodyColor>"
                 u"<BodyColor><Red>5</Red><Blue>6</Blue><Transparent>yes</Transparent></BodyColor>");
  // Without <Transparent>: true, and the member as it was.
  XMLColor c{0, 0, 0, true};
  EXPECT_TRUE(f.ExtractRecord(c, 0, {}));
  EXPECT_EQ((XMLColor{44, 255, 7, true}), c);
  // Without a component: false, the others read.
  XMLColor d{9, 9, 9, false};
  EXPECT_FALSE(f.ExtractRecord(d, 1, {}));
  EXPECT_EQ((XMLColor{5, 9, 6, true}), d);

  NewMachineDocument(f);
  ASSERT_TRUE(f.CreateRecord(XMLColor{200, 0, 255, false}, {}));
  IXMLDOMNodePtr color = f.CurrentMachine().ChildElement(u"BodyColor");
  EXPECT_EQ(u"200", color.ChildElement(u"Red").Text());
  EXPECT_EQ(u"255", color.ChildElement(u"Blue").Text());
}

// Each polygon of a drawing is read into a fresh record, and one whose colour cannot be read
// is left out while those behind it are read.
TEST(BodyDrawing, PolygonsAreReadOneByOne) {
  TestMachineFile f;
  LoadMachine(f, u"<PolygonDrawing><View>3</View>"
                 u"<Polygon2D><BodyColor><Red>1</Red><Green>1</Green><Blue>1</Blue><Transparent>yes</Transparent>"
                 u"</BodyColor><X>1</X><Y>1</Y></Polygon2D>"
                 u"<Polygon2D><X>2</X><Y>2</Y></Polygon2D>"
                 u"<Polygon2D>" + kColor + u"<X>3</X><Y>3</Y></Polygon2D></PolygonDrawing>");
  XMLPolygonDrawing d{3, {{}, {}, {}, {}}};
  EXPECT_TRUE(f.ExtractRecord(d, 0, {}));
  ASSERT_EQ(2u, d.Polygons.size());
  EXPECT_EQ((XMLPolygon2D{{{1, 1}}, {1, 1, 1, true}}), d.Polygons[0]);
  EXPECT_EQ((XMLPolygon2D{{{3, 3}}, {1, 2, 3, false}}), d.Polygons[1]);
}

std::u16string DrawingXml(int view, const char16_t *mark) {
  return u"<PolygonDrawing><View>" + std::u16string(CString::FromUtf8(std::to_string(view)).str()) +
         u"</View><Polygon2D>" + kColor + u"<X>" + mark + u"</X><Y>0</Y></Polygon2D></PolygonDrawing>";
}

// A drawing is found by its view among all of them (the first of a view), whatever the
// index; remove takes the index-th.
TEST(BodyDrawing, DrawingsAreFoundByTheirView) {
  TestMachineFile f;
  LoadMachine(f, DrawingXml(0, u"1") + DrawingXml(1, u"2") + DrawingXml(2, u"3") + DrawingXml(7, u"4") +
                     DrawingXml(7, u"5"));
  XMLPolygonDrawing d{7, {}};
  ASSERT_TRUE(f.ExtractRecord(d, 0, {}));
  ASSERT_EQ(1u, d.Polygons.size());
  EXPECT_EQ(4.0, d.Polygons[0].Points[0].X);
  XMLPolygonDrawing other{1, {}};
  ASSERT_TRUE(f.ExtractRecord(other, 3, {}));
  EXPECT_EQ(2.0, other.Polygons[0].Points[0].X);
  XMLPolygonDrawing missing{5, {}};
  EXPECT_FALSE(f.ExtractRecord(missing, 0, {}));

  // Remove by position.
  ASSERT_TRUE(f.RemoveRecord(XMLPolygonDrawing{0, {}}, 3, {}));
  ASSERT_TRUE(f.ExtractRecord(d, 0, {}));
  EXPECT_EQ(5.0, d.Polygons[0].Points[0].X);
}

// Modify writes the drawing anew behind its siblings and removes the old one; a view that is
// not there changes nothing.
TEST(BodyDrawing, ModifyMovesTheDrawingBehindItsSiblings) {
  TestMachineFile f;
  LoadMachine(f, DrawingXml(1, u"1") + DrawingXml(2, u"2") + u"<Dimensions/>");
  const std::string before = f.WriteToStringUtf8(false).str();
  EXPECT_FALSE(f.ModifyRecord(XMLPolygonDrawing{3, {}}, 0, {}));
  EXPECT_EQ(before, f.WriteToStringUtf8(false).str());

  const XMLPolygonDrawing changed{1, {{{{8, 9}}, {4, 5, 6, true}}}};
  ASSERT_TRUE(f.ModifyRecord(changed, 0, {}));
  EXPECT_EQ((std::vector<std::u16string>{u"Type", u"PolygonDrawing", u"Dimensions", u"PolygonDrawing"}),
            ChildNames(f.CurrentMachine()));
  EXPECT_EQ(u"2", f.CurrentMachine().ChildElement(u"PolygonDrawing").ChildElement(u"View").Text());
  XMLPolygonDrawing read{1, {}};
  ASSERT_TRUE(f.ExtractRecord(read, 0, {}));
  EXPECT_EQ(changed, read);
}

TEST(BodyDrawing, FuzzSeedIsWhatTheWritersMake) {
  TestMachineFile f;
  NewMachineDocument(f);
  for (const XMLPolygonDrawing &d : Drawings()) ASSERT_TRUE(f.CreateRecord(d, {}));
  CheckFuzzSeed("machine_document", "body_drawing.xml", f.WriteToStringUtf8(false).str());
}

} // namespace
