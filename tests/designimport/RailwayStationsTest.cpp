// Stations on a converted real design: a rail agency's railway of 125 elements, its transitions
// partly chains of partial clothoids whose radii differ by a fraction of a per cent, asked by
// one road iterator as a machine that starts anywhere would ask it.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "designimport/CSOProvider.h"
#include "project/CPJXFile.h"
#include "roads/CGeoRoad.h"
#include "roads/CGeoRoadIterator.h"
#include "DesignAlignments.h"

namespace {

// 5,000 positions within 8 m of the centre line at random stations, asked in random order of
// one iterator, get the station and offset of a fresh search (an iterator that searches anew
// for every position). Before, the walk from the last position's element took 30 of them to an
// element kilometres away: a point far before a partial spiral was found beyond its end, some
// turns round the circle it joins there, and so lay "outside the bend" between it and the next
// element, up to 17 km off.
TEST(RailwayStations, OneIteratorAnswersEveryPositionAsAFreshSearch) {
  const std::string file = std::string(MC_LANDXML_DATA) + "/railway_transitions.xml";
  if (!std::filesystem::exists(file)) GTEST_SKIP() << "no shared LandXML files at " << MC_LANDXML_DATA;
  CPJXFile project;
  AlignmentTexts texts;
  ConvertHorizontalAlignments(file, project, texts);
  ASSERT_EQ(project.NumberOfAlignments(), 1);
  CGeoRoad &road = *project.Alignment(0);
  ASSERT_GT(road.NumberHorizontalElements(), 100);

  CGeoRoadIterator place(&road), one(&road), fresh(&road);
  fresh.ForceStationReassessment(0);
  std::mt19937_64 rng(46);
  std::uniform_real_distribution<double> along(road.StartStationHorizontal(), road.EndStationHorizontal());
  std::uniform_real_distribution<double> across(-8, 8);
  int differ = 0;
  for (int k = 0; k < 5000; ++k) {
    const double station = along(rng), offset = across(rng);
    CGeoPoint p;
    double azimuth;
    place.CenterlinePoint(station, offset, 0, p, azimuth, nullptr, nullptr);
    p.SetGrid(p.Northing(), p.Easting(), 0);
    double s1, o1, s2, o2, dz, g;
    one.CenterlineDeltas(p, s1, o1, dz, azimuth, g, nullptr);
    fresh.CenterlineDeltas(p, s2, o2, dz, azimuth, g, nullptr);
    // The fresh search finds the point where it was placed.
    EXPECT_NEAR(s2, station, 1e-6);
    EXPECT_NEAR(o2, offset, 1e-6);
    if (geo_is_null(s1) || std::fabs(s1 - s2) > 1e-9 || std::fabs(o1 - o2) > 1e-9) ++differ;
  }
  EXPECT_EQ(differ, 0);
}

} // namespace
