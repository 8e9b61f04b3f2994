// What the project gives an alignment it builds from line-work or points: a point of
// beginning, horizontal lines and arcs, and vertical intersection points. The road model
// takes part through an adapter that implements it.
#pragma once

class CGeoArc;
class CGeoLine;

class CPJXAlignmentBuilder {
public:
  // The point of beginning: its station, position and the station interval.
  virtual void SetPOBInfo(double startStation, double northing, double easting, double stationInterval,
                          bool shiftProfile) = 0;
  // Appends a horizontal element.
  virtual void AddHorizontalLine(CGeoLine &line) = 0;
  virtual void AddHorizontalArc(CGeoArc &arc) = 0;
  // Appends a vertical intersection point without a curve; false when it is refused (a
  // station not after the previous one).
  virtual bool AddVerticalPoint(double station, double elevation) = 0;

protected:
  ~CPJXAlignmentBuilder() = default;
};
