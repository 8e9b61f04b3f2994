// The constraint segments of a mesh generator run (breaklines, the sides of hole and region
// rings) made into a set that the generator can insert safely.
//
// The generator inserts segments one by one, and where a segment crosses one already in the
// mesh it adds a vertex at the crossing. That vertex is rounded: where the crossing lies within
// rounding of another vertex or segment (segments that overlap, chains of nearly collinear
// segments, a vertex on a segment, several segments through one point) its mesh becomes
// inconsistent, and it may read through a null pointer instead of failing. So before a run the
// segments are made to meet in one of two ways only:
//   - at a common end, or
//   - in a clean crossing: at an angle of at least kMinSine (its sine), with the crossing
//     farther than twice the separation from every other segment and crossing,
// and every vertex lies at least the separation from every segment that does not end at it.
// The separation is 1e-10 times the largest coordinate (at least 1e-10): far above the
// rounding of the generator's crossings, far below a survey's millimetre.
//
// How: the ends of segments within the separation of each other become one vertex (the first
// of them); a segment with a vertex within the separation of it is split there (the vertex was
// a point of the run already); then the pieces are taken in turn (the sides of hole and region
// rings first, then the other segments, each in its order) and a piece that would meet one
// already taken in any other way (the same two ends again, an overlap, a crossing at a smaller
// angle or near another) is left out. A segment whose ends are not points of the run, or not
// finite, is left out too. The pieces come back in the order of the segments they belong to,
// each segment's in order from its first end, with the segment's marker.
#pragma once

#include <vector>

namespace meshconstraints {

// The smallest sine of the angle at which two kept segments may cross.
inline constexpr double kMinSine = 1e-3;
// The separation relative to the largest coordinate.
inline constexpr double kRelativeSeparation = 1e-10;

// `xy`: the run's points, x and y of each (`points` of them). `segments`: pairs of point
// numbers (`count` pairs), `markers` one each. The set described above goes to `outSegments`
// (pairs) and `outMarkers`. Markers `firstRing` and `secondRing` are the rings' sides, taken
// first. Throws std::bad_alloc when memory runs out.
void Separate(const double *xy, int points, const int *segments, const int *markers, int count, int firstRing,
              int secondRing, std::vector<int> &outSegments, std::vector<int> &outMarkers);
// The same, but where the segments as given are such a set already (every one usable, none
// changed or left out) it answers false and leaves `outSegments` and `outMarkers` as they were;
// true when it wrote the set to them. `besideAnEnd`, when given, is set to whether a point of the
// run lies within the separation of an end of a piece of the set at another position (a point
// given twice at one position does not count): such a point stands for that end, and the set
// keeps no piece towards it. (A generator that splits segments until they are edges of its
// Delaunay mesh would halve the piece towards it far below the separation, into rounding.)
bool SeparateWhereNeeded(const double *xy, int points, const int *segments, const int *markers, int count,
                         int firstRing, int secondRing, std::vector<int> &outSegments, std::vector<int> &outMarkers,
                         bool *besideAnEnd = nullptr);

} // namespace meshconstraints
