// The operator indicator records: golden files typed in from the layouts, the grade
// indicator's and light bar's later elements, the light bar's key and the grade set point's
// modify without the create flag.
#include <gtest/gtest.h>

#include "MachineTestSupport.h"
#include "machinexml/MachineRecords.h"

namespace {

// The last four numbers differ from each other and from the 0.1 and 0.01 before them, so a value
// written to or read from the wrong element shows up in the comparison. IsAutoLeft must stay true
// here: a later test reads a bar without that element into a copy and expects the flag kept.
const XMLLightBar kLeftBar{u"Left bar", u"Blade", u"LB1", -1.2, 0.1, 0.01, 2, false, true, true,
                           false,       true,     false,  0.15, 0.02, 0.12, 0.015};

TEST(IndicatorRecords, AsTheirGoldenFiles) {
  ExpectGoldenRecords<XMLSteeringButton>("XMLSteeringButton.xml", {{0.05, 0.3, 0.1, 0.2, 6}});
  // Neighbouring flags alternate between true and false, so two of them swapped between elements
  // would not compare equal.
  ExpectGoldenRecords<XMLGradeIndicator>("XMLGradeIndicator.xml",
                                         {{0.5, -0.5, 0.2, 0.01, 0.005, 0.002, true, false, true, false, true}});
  // On and off times are written by band; each reads back into its own field.
  ExpectGoldenRecords<XMLAudibleGuidance>(
      "XMLAudibleGuidance.xml",
      {{true, 880, 660, 440, 100, 200, 300, 110, 220, 330, 0.05, 0.5, -0.01, 0.01, -0.5, -0.05, 0.8}});
  const XMLLightBar right{u"Right bar", u"Blade", u"LB2", 1.2, 0.1, 0.01, 0, true, false, false, false, false, false,
                          0.1,         0.01,     0.1,    0.01};
  ExpectGoldenRecords<XMLLightBar>("XMLLightBar.xml", {kLeftBar, right});
  // 4000000000 is above 2147483647, the largest signed 32-bit value. The second field must go
  // through the text as unsigned; taken as signed it would become -294967296.
  ExpectGoldenRecords<XMLGradeSetPoint>("XMLGradeSetPoint.xml",
                                        {{0, 3, 0.1, -0.1, 0.05, 0.02}, {1, 4000000000u, 0, 0, -0.25, -0.03}});
}

TEST(IndicatorRecords, AGradeIndicatorWithoutItsLaterElements) {
  TestMachineFile f;
  LoadMachine(f, u"<GradeIndicator><LeftLateralOffset>1</LeftLateralOffset><RightLateralOffset>2</RightLateralOffset>"
                 u"<Extents>3</Extents><Deadband>4</Deadband><SetPointIncrement>5</SetPointIncrement>"
                 u"<SetPointArrowsLeftEnabled>yes</SetPointArrowsLeftEnabled>"
                 u"<SetPointArrowsRightEnabled>yes</SetPointArrowsRightEnabled></GradeIndicator>");
  // Both members are set away from what the document could supply, since it has neither element.
  // They must come through the read as 0.5 and true, while the other two later members keep their
  // initial false.
  XMLGradeIndicator g;
  g.SetPointSteeringIncrement = 0.5;
  g.ArrowStyle = true;
  ASSERT_TRUE(f.ExtractRecord(g, 0, {}));
  EXPECT_TRUE(g == (XMLGradeIndicator{1, 2, 3, 4, 5, 0.5, true, true, false, false, true}));
  ASSERT_TRUE(f.ModifyRecord(g, false, 0, {}));
  const std::vector<std::u16string> names = ChildNames(f.CurrentMachine().ChildElement(u"GradeIndicator"));
  // The seven stored elements are rewritten where they stand and the four missing ones are
  // appended, in this order. That makes eleven children, so stepping back four from the end is
  // within range.
  EXPECT_EQ((std::vector<std::u16string>{u"SetPointArrowsSteeringEnabled", u"InvertColors", u"SetPointSteeringIncrement",
                                         u"ArrowStyle"}),
            std::vector<std::u16string>(names.end() - 4, names.end()));
  XMLGradeIndicator back;
  ASSERT_TRUE(f.ExtractRecord(back, 0, {}));
  EXPECT_TRUE(back == g);

  // A later element that cannot be rewritten (it holds an element) is written anew, every
  // copy of it gone; the elements after it are still rewritten.
  LoadMachine(f, u"<GradeIndicator><LeftLateralOffset>1</LeftLateralOffset><RightLateralOffset>2</RightLateralOffset>"
                 u"<Extents>3</Extents><Deadband>4</Deadband><SetPointIncrement>5</SetPointIncrement>"
                 u"<SetPointSteeringIncrement>6</SetPointSteeringIncrement>"
                 u"<SetPointArrowsLeftEnabled>yes</SetPointArrowsLeftEnabled>"
                 u"<SetPointArrowsRightEnabled>yes</SetPointArrowsRightEnabled>"
                 u"<SetPointArrowsSteeringEnabled><x/></SetPointArrowsSteeringEnabled>"
                 u"<SetPointArrowsSteeringEnabled>no</SetPointArrowsSteeringEnabled>"
                 u"<InvertColors>no</InvertColors><ArrowStyle>no</ArrowStyle></GradeIndicator>");
  // The steering increment goes from 6 to 0.5 and ArrowStyle from no to yes in place. Only the
  // damaged flag takes the other path: both of its copies are removed and one new element is
  // appended.
  ASSERT_TRUE(f.ModifyRecord(g, false, 0, {}));
  ASSERT_TRUE(f.ExtractRecord(back, 0, {}));
  EXPECT_TRUE(back == g);
  const std::vector<std::u16string> repaired = ChildNames(f.CurrentMachine().ChildElement(u"GradeIndicator"));
  EXPECT_EQ(1, std::count(repaired.begin(), repaired.end(), u"SetPointArrowsSteeringEnabled"));
  // Standing last, after ArrowStyle, proves that the flag was appended and not repaired at its old
  // position.
  EXPECT_EQ(u"SetPointArrowsSteeringEnabled", repaired.back());
}

TEST(IndicatorRecords, ALightBarWithoutItsLaterElements) {
  TestMachineFile f;
  LoadMachine(f, u"<LightBar><Name>L</Name><ImplementName>I</ImplementName><ID>LB1</ID><LateralOffset>1</LateralOffset>"
                 u"<Extents>0.2</Extents><Deadband>0.02</Deadband><ColorPattern>1</ColorPattern><Inverted>no</Inverted>"
                 u"<Centred>yes</Centred><IsAutoRight>yes</IsAutoRight><Deadband2DSlope>0.03</Deadband2DSlope></LightBar>");
  // Starting from a filled bar separates the two outcomes for a missing element: the member keeps
  // its value, or it is filled from an older element.
  XMLLightBar l = kLeftBar;
  ASSERT_TRUE(f.ExtractRecord(l, 0, {}));
  EXPECT_TRUE(l.IsAutoLeft); // kept
  EXPECT_TRUE(l.IsAutoRight);
  // The 0.2 can only come from the stored Extents, as no number in kLeftBar equals it.
  // Deadband2DSlope has an element of its own, so its 0.03 wins over the general Deadband of 0.02.
  EXPECT_EQ(0.2, l.Extents2DSlope);
  EXPECT_EQ(0.03, l.Deadband2DSlope);
  EXPECT_EQ(0.2, l.Extents2DElevation);
  EXPECT_EQ(0.02, l.Deadband2DElevation);
}

TEST(IndicatorRecords, LightBarsAreFoundByTheirID) {
  TestMachineFile f;
  NewMachineDocument(f);
  // The lower-case ID stands before its upper-case twin, so a lookup that ignored case would stop
  // one element too early. Each name repeats the ID to tell which bar was read.
  for (const char16_t *id : {u"LB1", u"lb2", u"LB2"}) {
    XMLLightBar l = kLeftBar;
    l.ID = id;
    l.Name = id;
    ASSERT_TRUE(f.CreateRecord(l, {}));
  }
  XMLLightBar l{};
  l.ID = u"LB2";
  ASSERT_TRUE(f.ExtractRecord(l, 0, {}));
  EXPECT_EQ(CString(u"LB2"), l.Name);
  l = {};
  ASSERT_TRUE(f.ExtractRecord(l, 1, {})); // an empty ID: by position
  EXPECT_EQ(CString(u"lb2"), l.Name);

  // The index passed is 0, yet the bar at position 2 changes, because a filled ID takes precedence
  // over the position.
  XMLLightBar changed = kLeftBar;
  changed.ID = u"LB2";
  changed.Name = u"changed";
  ASSERT_TRUE(f.ModifyRecord(changed, false, 0, {}));
  EXPECT_EQ(u"changed", f.CurrentMachine().ChildElement(u"LightBar", 2).ChildElement(u"Name").Text());
  changed.ID = u"LB9";
  EXPECT_FALSE(f.ModifyRecord(changed, false, 0, {}));
  // The offset in the text is the number of bars searched, three, and not the index 0 that was
  // passed.
  EXPECT_EQ(CString(u"Modify Record: Could not find DOM Node <LightBar> offset 3"), f.LastError());
  ASSERT_TRUE(f.ModifyRecord(changed, true, 0, {})); // created at the end
  XMLLightBar first;
  first.ID = u"LB1";
  ASSERT_TRUE(f.RemoveRecord(first, 0, {}));
  std::vector<std::u16string> ids;
  // NextSibling steps over children of every name, which works here because nothing but light bars
  // follows the first one.
  for (IXMLDOMNodePtr e = f.CurrentMachine().ChildElement(u"LightBar"); e; e = e.NextSibling())
    ids.push_back(e.ChildElement(u"ID").Text());
  EXPECT_EQ((std::vector<std::u16string>{u"lb2", u"LB2", u"LB9"}), ids);
}

TEST(IndicatorRecords, GradeSetPointsAreModifiedOnlyWhereTheyAre) {
  TestMachineFile f;
  NewMachineDocument(f);
  const CStringA empty = f.WriteToStringUtf8(true);
  EXPECT_FALSE(f.ModifyRecord(XMLGradeSetPoint{2}, 0, {}));
  EXPECT_EQ(CString(u"Modify Record: Could not find DOM Node <GradeSetPoint>"), f.LastError());
  EXPECT_EQ(empty.str(), f.WriteToStringUtf8(true).str());
  ASSERT_TRUE(f.CreateRecord(XMLGradeSetPoint{1, 7}, {}));
  // Index is a stored value and not a key: the record is picked by position 0, and its Index goes
  // from 1 to 5.
  ASSERT_TRUE(f.ModifyRecord(XMLGradeSetPoint{5, 7}, 0, {}));
  XMLGradeSetPoint p;
  ASSERT_TRUE(f.ExtractRecord(p, 0, {}));
  EXPECT_EQ(5, p.Index);
}

} // namespace
