// The link records and the steering guidance records: their golden files (typed in from the
// layouts) and what they do beyond their tables.
#include <gtest/gtest.h>

#include "MachineTestSupport.h"
#include "foundation/GeoConstants.h"
#include "machinexml/MachineRecords.h"

namespace {

// Supplies a propulsion whose values mostly differ from the defaults, so that a lost or swapped
// field shows up. The golden file holds these same values, and the optional tail test relies on
// 3.25, 2.4 and the fixed azimuth as the values a read has to leave alone, so a change here must
// be carried to both.
XMLPropulsion TrackedPropulsion() {
  XMLPropulsion p;
  p.Type = u"Tracked";
  p.RoadFeature = {u"Left", u"EOS", 2, 1, 5};
  p.TrackLength = 3.25;
  p.SoftWand = 0.5;
  p.SteerOffsetAhead = 1.0;
  p.AdditionalSteerOffset = -0.5;
  p.RearSoftWand = 0.75;
  p.RearSoftWandInRadius = 0.25;
  p.TransitionAutoAdjustEnabled = true;
  p.RadiusSteering = true;
  p.ImplementAtFront = true;
  p.HeadingOverride = HeadingOverrideFixedAzimuth;
  p.OverrideAzimuth = 1.570796;
  p.Offsets = {{u"Front", 2.5, 0.0}, {u"Rear", -3.0, 0.25}};
  p.TrackWidth = 2.4;
  p.FrontAxleAhead = 1.1;
  return p;
}

TEST(GuidanceRecords, AsTheirGoldenFiles) {
  // The outer braces are the list of records and the inner ones a single record; XMLPropulsion
  // below passes two.
  ExpectGoldenRecords<XMLWorknest>("XMLWorknest.xml", {{12.5, 30}});
  ExpectGoldenRecords<XMLPRQ44V>("XMLPRQ44V.xml", {{true, false, true, 1.75, -0.25, 0.5, 2.125, u"Serial COM3", 101.333}});
  ExpectGoldenRecords<XMLNX340>("XMLNX340.xml", {{u"192.168.10.20", 5017, 5018}});
  ExpectGoldenRecords<XMLKbx7FarbondLPS>("XMLKbx7FarbondLPS.xml", {{u"00:1A:7D:DA:71:13", u"4711"}});
  // The second propulsion is a default one: unset soft wands, a road feature of -1s.
  ExpectGoldenRecords<XMLPropulsion>("XMLPropulsion.xml", {TrackedPropulsion(), XMLPropulsion{}});
  ExpectGoldenRecords<XMLNavigation>(
      "XMLNavigation.xml",
      {{NavCrossSection, 1234.5, true, NavElevGradeInBetween, -0.15, 0.02, true, 3.5, {u"CL", u"Centre line", 0, 0, 1}}});
  // 4000000000 is above 2147483647, the largest signed 32-bit value, so the flags survive only if
  // they are written and read as unsigned.
  ExpectGoldenRecords<XMLDesignTransitions>("XMLDesignTransitions.xml",
                                            {{4000000000u, 0.1, 5.0, 0.2, 0.3, 1.5, 25.0, 0.75}});
}

TEST(GuidanceRecords, LinkRecordsReadOnAndCreateWhenAsked) {
  TestMachineFile f;
  LoadMachine(f, u"<NX340><IpAddr>nx340.local</IpAddr><TcpPort>80</TcpPort></NX340>");
  // The 77 stands for a member whose element is absent from the document. The read returns false
  // for it, but still replaces the address and the 1 with 80 and leaves 77 as it was.
  XMLNX340 nx{u"", 1, 77};
  EXPECT_FALSE(f.ExtractRecord(nx, 0, {}));
  EXPECT_TRUE(nx == (XMLNX340{u"nx340.local", 80, 77}));

  // Taken before the refused modify, so that comparing the whole text proves it left nothing
  // behind, not even an empty element.
  const CStringA before = f.WriteToStringUtf8(true);
  EXPECT_FALSE(f.ModifyRecord(XMLWorknest{5, 6}, false, 0, {}));
  EXPECT_EQ(CString(u"Modify Record: Could not find DOM Node <Worknest>"), f.LastError());
  EXPECT_EQ(before.str(), f.WriteToStringUtf8(true).str());
  EXPECT_TRUE(f.ModifyRecord(XMLWorknest{5, 6}, true, 0, {}));
  XMLWorknest w;
  ASSERT_TRUE(f.ExtractRecord(w, 0, {}));
  EXPECT_TRUE(w == (XMLWorknest{5, 6}));
}

// The link's PIN and address reach no error text, whatever fails.
TEST(GuidanceRecords, TheLinkSecretsStayOutOfErrorTexts) {
  // No document is ever opened on this one, so the removal fails before it looks for a node.
  TestMachineFile closed;
  XMLKbx7FarbondLPS secret{u"00:1A:7D:DA:71:13", u"4711"};
  EXPECT_FALSE(closed.RemoveRecord(secret, 0, {}));
  EXPECT_EQ(CString(u"RemoveRecord (KBx7-FB-LPS): No DOM Document open"), closed.LastError());

  TestMachineFile f;
  // The Pin holds a child element instead of plain text, which makes both the read and the modify
  // in place fail at the very element whose content must not be quoted.
  LoadMachine(f, u"<KBX7-FB-LPS><MacAddress>00:1A:7D:DA:71:13</MacAddress><Pin><x>4711</x></Pin></KBX7-FB-LPS>");
  // Collects the texts whose wording is not fixed here. The other failures are compared in full
  // with literals that contain neither value.
  std::vector<CString> errors;
  XMLKbx7FarbondLPS read;
  EXPECT_FALSE(f.ExtractRecord(read, 0, {}));
  // Fetched right after the failing call, because the next failure replaces the text.
  errors.push_back(f.LastError());
  EXPECT_FALSE(f.ExtractRecord(read, 1, {}));
  EXPECT_EQ(CString(u"Extract Record KBX7-FB-LPS: Could not find DOM Node <KBX7-FB-LPS> offset 1"), f.LastError());
  EXPECT_FALSE(f.ModifyRecord(secret, false, 1, {}));
  EXPECT_EQ(CString(u"Modify Record KBX7-FB-LPS: Could not find DOM Node <KBX7-FB-LPS> offset 1"), f.LastError());
  EXPECT_FALSE(f.RemoveRecord(secret, 2, {}));
  // Removal spells the record KBx7 but the node KBX7, and both spellings are part of the expected
  // text. Index 2, after the 1 used above, shows that the offset reported is the one asked for.
  EXPECT_EQ(CString(u"Remove Record (KBx7-FB-LPS): Could not find DOM Node <KBX7-FB-LPS> offset 2"), f.LastError());
  EXPECT_FALSE(f.ModifyRecord(secret, false, 0, {}));
  errors.push_back(f.LastError());
  for (const CString &e : errors) {
    // Find gives a negative result when the text does not occur; 0 or more would be the position
    // of a leak.
    EXPECT_LT(e.Find(u"4711"), 0) << U8(e);
    // A fragment from the middle of the address, so a shortened address is caught as well as a
    // whole one.
    EXPECT_LT(e.Find(u"7D:DA"), 0) << U8(e);
  }
}

TEST(GuidanceRecords, PropulsionReadsItsOptionalTailAndUnsetOffsets) {
  TestMachineFile f;
  // The elements a read cannot do without. Track length, heading override, track width and offsets
  // are left out, and the read still succeeds.
  const std::u16string required =
      u"<Type>Wheeled</Type><RadiusSteering>yes</RadiusSteering><CrossTrackOnly>no</CrossTrackOnly>"
      u"<ImplementAtFront>no</ImplementAtFront><RoadFeature><ApplysTo>A</ApplysTo><Name>N</Name><Index>1</Index>"
      u"<Side>2</Side><Type>3</Type></RoadFeature><SoftWand>1</SoftWand><SoftWandInRadius>2</SoftWandInRadius>"
      u"<SteerOffsetAhead>NULL</SteerOffsetAhead><AdditionalSteerOffset>0.5</AdditionalSteerOffset>"
      u"<RearSoftWand>3</RearSoftWand><RearSoftWandInRadius>4</RearSoftWandInRadius>";
  LoadMachine(f, u"<Propulsion>" + required + u"</Propulsion>");
  XMLPropulsion p = TrackedPropulsion();
  // Neither 0 nor the 1.0 set by the helper, so the 0 expected below can only come from the NULL
  // text.
  p.SteerOffsetAhead = 9;
  ASSERT_TRUE(f.ExtractRecord(p, 0, {})) << U8(f.LastError());
  EXPECT_EQ(0.0, p.SteerOffsetAhead); // "NULL" reads as 0
  EXPECT_EQ(3.25, p.TrackLength);      // the caller's values for the missing tail
  EXPECT_EQ(HeadingOverrideFixedAzimuth, p.HeadingOverride);
  EXPECT_EQ(2.4, p.TrackWidth);
  // Unlike the single values of the tail, the list is not kept: the caller's two offsets are gone
  // when the element has none.
  EXPECT_TRUE(p.Offsets.empty());
  EXPECT_TRUE(p.RoadFeature == (XMLRoadFeature{u"A", u"N", 1, 2, 3}));

  // Texts outside the tables read as 0; the offsets end at the first that cannot be read.
  LoadMachine(f, u"<Propulsion>" + required +
                     u"<HeadingOverride>fixedazimuth</HeadingOverride>"
                     u"<Offset2D><Name>A</Name><Ahead>1</Ahead><Right>1</Right></Offset2D>"
                     u"<Offset2D><Name>B</Name><Ahead>2</Ahead></Offset2D>"
                     u"<Offset2D><Name>C</Name><Ahead>3</Ahead><Right>3</Right></Offset2D></Propulsion>"
                     u"<Navigation><Mode>Bogus</Mode><ElevationMode>feature</ElevationMode></Navigation>");
  // Here p still holds the fixed azimuth from the first read. The lower-case text is present but
  // matches no entry, so it resets the override instead of keeping it as a missing element would.
  ASSERT_TRUE(f.ExtractRecord(p, 0, {}));
  EXPECT_EQ(HeadingOverrideNone, p.HeadingOverride);
  // A is complete, B lacks its Right and ends the list, and C is not reached although it is
  // complete. The read as a whole still returns true.
  ASSERT_EQ(1u, p.Offsets.size());
  EXPECT_EQ(CString(u"A"), p.Offsets[0].Name);
  // Starts with modes other than the two expected below, so those must have been set by the read,
  // even though it returns false for the elements that are missing.
  XMLNavigation n{NavClosestStation, 1, false, NavElevExtendGrade, 0, 0, false, 0, {}};
  EXPECT_FALSE(f.ExtractRecord(n, 0, {}));
  EXPECT_EQ(NavRunningStation, n.Mode);
  EXPECT_EQ(NavElevSurface, n.ElevationMode);
}

// The offsets are compared with the element being modified (not with the first propulsion
// of the Machine): a list of another length is written anew, one of the same length kept in
// place, items without names each on their own position.
TEST(GuidanceRecords, PropulsionOffsetsFollowTheElementModified) {
  TestMachineFile f;
  NewMachineDocument(f);
  XMLPropulsion first = TrackedPropulsion();
  first.Offsets = {{u"A", 1, 1}};
  XMLPropulsion second = TrackedPropulsion();
  second.Offsets = {{u"A", 2, 2}, {u"B", 3, 3}};
  ASSERT_TRUE(f.CreateRecord(first, {}));
  ASSERT_TRUE(f.CreateRecord(second, {}));

  // The list shrinks from two to one, while the first propulsion also has one. Compared with that
  // one, the lengths would seem equal, the list would be kept in place and B would remain.
  second.Offsets = {{u"A", 4, 4}};
  ASSERT_TRUE(f.ModifyRecord(second, false, 1, {}));
  XMLPropulsion read;
  ASSERT_TRUE(f.ExtractRecord(read, 1, {}));
  EXPECT_TRUE(read.Offsets == second.Offsets); // B is gone

  second.Offsets = {{u"", 5, 5}, {u"", 6, 6}};
  ASSERT_TRUE(f.ModifyRecord(second, false, 1, {}));
  // Two items again, so they are updated in place. Looked up by name, both would land on the same
  // item; by position, 7 goes to the first and 8 to the second.
  second.Offsets = {{u"", 7, 7}, {u"", 8, 8}};
  ASSERT_TRUE(f.ModifyRecord(second, false, 1, {}));
  ASSERT_TRUE(f.ExtractRecord(read, 1, {}));
  EXPECT_TRUE(read.Offsets == second.Offsets);
  // The first propulsion must come through all the modifies at index 1 unchanged.
  ASSERT_TRUE(f.ExtractRecord(read, 0, {}));
  EXPECT_TRUE(read.Offsets == first.Offsets);
}

TEST(GuidanceRecords, ANavigationWithoutItsRoadFeatureIsRebuiltOnlyWhenAsked) {
  TestMachineFile f;
  const std::u16string bare = u"<Navigation><Mode>IntervalPts</Mode><TargetStation>1</TargetStation>"
                              u"<SteeringEqualsStationing>no</SteeringEqualsStationing>"
                              u"<ElevationMode>Surface</ElevationMode><FeatureVOffset>0</FeatureVOffset>"
                              u"<UserdefinedGrade>0</UserdefinedGrade><AddUserdefinedGradeToCL>no</AddUserdefinedGradeToCL>"
                              u"<ExtendFeatureOffset>0</ExtendFeatureOffset></Navigation>";
  // The extra element marks a position: a Navigation updated in place stays before it, and a
  // rebuilt one ends up after it.
  LoadMachine(f, bare + u"<Other/>");
  XMLNavigation n{NavSpecificStation, 250.0, true, NavElevFeature, 0.1, 0.2, true, 0.3, {u"R", u"F", 1, 1, 1}};
  // A refused modify is not undone. The road feature is missing, so the call returns false, but
  // the fields that do exist have already been given their new values.
  EXPECT_FALSE(f.ModifyRecord(n, false, 0, {}));
  EXPECT_EQ(CString(u"Modify Record: Could not find DOM Node <RoadFeature>"), f.LastError());
  XMLNavigation read;
  EXPECT_FALSE(f.ExtractRecord(read, 0, {}));
  EXPECT_EQ(NavSpecificStation, read.Mode); // the other fields were rewritten in place
  // Second from the end, with the marker element still last, so the Navigation has not moved.
  EXPECT_EQ(u"Navigation", ChildNames(f.CurrentMachine()).end()[-2]);

  ASSERT_TRUE(f.ModifyRecord(n, true, 0, {}));
  EXPECT_EQ(u"Navigation", ChildNames(f.CurrentMachine()).back()); // rebuilt at the end
  ASSERT_TRUE(f.ExtractRecord(read, 0, {}));
  EXPECT_TRUE(read == n);

  // A road feature that is not there is not created.
  const CStringA before = f.WriteToStringUtf8(true);
  // This overload has no create flag. The rebuilt Navigation has a road feature of its own by now,
  // and the unchanged text shows that the call does not reach it.
  EXPECT_FALSE(f.ModifyRecord(XMLRoadFeature{}, 0, {}));
  EXPECT_EQ(before.str(), f.WriteToStringUtf8(true).str());
}

TEST(GuidanceRecords, DesignTransitionsTargetPointThresholdsAreOptional) {
  TestMachineFile f;
  LoadMachine(f, u"<DesignTransitions><Flags>5</Flags><MinSurfaceSwitchSeparationAny>1</MinSurfaceSwitchSeparationAny>"
                 u"<MinSurfaceSwitchSeparationHigher>2</MinSurfaceSwitchSeparationHigher>"
                 u"<MinSurfaceSwitchSeparationLower>3</MinSurfaceSwitchSeparationLower>"
                 u"<MinSurfaceSwitchTravelDistance>4</MinSurfaceSwitchTravelDistance></DesignTransitions>");
  XMLDesignTransitions d;
  d.MinTargetPointSwitchViewDistance = 9;
  ASSERT_TRUE(f.ExtractRecord(d, 0, {}));
  // In member order the travel distance, 4, comes before the higher and lower separations, 2 and
  // 3. The 9 is the caller's value, kept because its element is missing, and the zeros beside it
  // are the defaults, kept in the same way.
  EXPECT_TRUE(d == (XMLDesignTransitions{5, 1, 4, 2, 3, 0, 9, 0}));
}

} // namespace
