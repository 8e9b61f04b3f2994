// Two roads compared in every stored and derived value, for the tests of what keeps a road whole.
#pragma once

#include <gtest/gtest.h>

#include "platform/ByteIO.h"
#include "roads/CGeoRoad.h"
#include "tests/roads/RoadFixtures.h"

namespace roadfixtures {

// Every stored and derived value of two roads is the same.
inline void ExpectSameRoad(CGeoRoad &a, CGeoRoad &b) {
  // Values are compared with EXPECT_EQ and no tolerance, so a road whose derived values were
  // worked out again with other rounding fails here even if it differs only in the last bit. A
  // difference is reported and the comparison goes on, so one run shows the differing values
  // together.
  EXPECT_EQ(a.Name(), b.Name());
  EXPECT_EQ(a.Description(), b.Description());
  EXPECT_EQ(a.StartStationHorizontal(), b.StartStationHorizontal());
  EXPECT_EQ(a.StartAzimuthHorizontal(), b.StartAzimuthHorizontal());
  EXPECT_EQ(a.StationInterval(), b.StationInterval());
  EXPECT_EQ(a.EndStationHorizontal(), b.EndStationHorizontal());
  EXPECT_EQ(a.EndPtHorizontal().Northing(), b.EndPtHorizontal().Northing());
  EXPECT_EQ(a.EndPtHorizontal().Easting(), b.EndPtHorizontal().Easting());
  EXPECT_EQ(a.EndAzimuthHorizontal(), b.EndAzimuthHorizontal());
  // The count must be asserted, not just expected: the loop below indexes both roads by a's count.
  // A failed ASSERT returns from this function only, and the calling test runs on.
  ASSERT_EQ(a.NumberHorizontalElements(), b.NumberHorizontalElements());
  for (int i = 0; i < a.NumberHorizontalElements(); ++i) {
    SCOPED_TRACE(i);
    const georoad_HorzItem &x = a.HorzItems()[i], &y = b.HorzItems()[i];
    EXPECT_EQ(x.type, y.type);
    EXPECT_EQ(x.startStation, y.startStation);
    EXPECT_EQ(x.startAzimuth, y.startAzimuth);
    EXPECT_EQ(x.startCoords.northing, y.startCoords.northing);
    EXPECT_EQ(x.startCoords.easting, y.startCoords.easting);
    EXPECT_EQ(x.element->Length(), y.element->Length());
    EXPECT_EQ(x.element->Radius(), y.element->Radius());
    EXPECT_EQ(x.element->Radius2(), y.element->Radius2());
    EXPECT_EQ(x.element->Direction(), y.element->Direction());
    EXPECT_EQ(x.element->EndAzimuth(), y.element->EndAzimuth());
  }
  ASSERT_EQ(a.NumberVerticalElements(), b.NumberVerticalElements());
  for (int i = 0; i < a.NumberVerticalElements(); ++i) {
    SCOPED_TRACE(i);
    const georoad_VertItem &x = a.VertItems()[i], &y = b.VertItems()[i];
    EXPECT_EQ(x.type, y.type);
    // Pointers to members let one line compare the eleven values of each item. A failure message
    // names neither the member nor its value's meaning, only the item's index from the trace.
    for (auto field : {&georoad_VertItem::pviStation, &georoad_VertItem::pviElevation, &georoad_VertItem::startStation,
                       &georoad_VertItem::endStation, &georoad_VertItem::startElevation, &georoad_VertItem::endElevation,
                       &georoad_VertItem::gradeIn, &georoad_VertItem::gradeOut, &georoad_VertItem::k0,
                       &georoad_VertItem::k1, &georoad_VertItem::k2})
      EXPECT_EQ(x.*field, y.*field);
  }
  ASSERT_EQ(a.NumberTemplates(), b.NumberTemplates());
  for (int i = 0; i < a.NumberTemplates(); ++i) {
    const CGeoTemplate &x = a.Templates()[i], &y = b.Templates()[i];
    EXPECT_EQ(x.Name(), y.Name());
    ASSERT_EQ(x.NumberElements(), y.NumberElements());
    for (int k = 0; k < x.NumberElements(); ++k) {
      // The elements are compared by their encoded bytes, so a difference counts only if Encode
      // writes it. Fresh writers for each element keep one element's difference out of the next
      // one's comparison.
      platform::ByteWriter wx, wy;
      x.Elements()[k].m_record.Encode(wx);
      y.Elements()[k].m_record.Encode(wy);
      EXPECT_EQ(wx.Buffer(), wy.Buffer());
    }
  }
  // Applications are matched by position, so the same ones in another order count as different.
  ASSERT_EQ(a.NumberTemplateApplications(), b.NumberTemplateApplications());
  for (int i = 0; i < a.NumberTemplateApplications(); ++i) {
    const CGeoTemplateApplication &x = a.Applications()[i], &y = b.Applications()[i];
    EXPECT_EQ(x.TemplateName(), y.TemplateName());
    EXPECT_EQ(x.Station(), y.Station());
    EXPECT_EQ(x.Side(), y.Side());
  }
  // Nothing is indexed here, so no count needs asserting first.
  EXPECT_EQ(Stations(a.LeftApplications()), Stations(b.LeftApplications()));
}

} // namespace roadfixtures
