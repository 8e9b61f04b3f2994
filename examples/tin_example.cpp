// A host program: triangulates points, saves and reads the TIN, asks for elevations, builds
// contours and a section, and shows the error values each call can give.
//
// Usage: tin_example [folder]   (the TIN file is written there; default: the current folder)
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/GeoConstants.h"
#include "geometry/CGeoPoint.h"
#include "surfaces/CGeoSection.h"
#include "surfaces/CGeoTIN.h"
#include "surfaces/CGeoTINIterator.h"

namespace {

// Triangulate: 1 on success; 0 with error 1 (too few points in use, no triangles made),
// 4 (out of memory) or 6 (the mesh generator ran out of precision).
// Read: 1 on success; 0 with error 2 (cannot be opened, another kind of file, damaged) or 4.
// Write: 1 on success; 0 with error 3 (cannot be created or written; the old file is kept) or 4.
const char *ErrorText(geotin_Error e) {
  switch (e) {
  case geotin_ErrorNone: return "none";
  case geotin_ErrorNothingToTriangulate: return "1: nothing to triangulate";
  case geotin_ErrorBadFile: return "2: cannot be read";
  case geotin_ErrorCannotCreate: return "3: cannot be written";
  case geotin_ErrorNoMemory: return "4: out of memory";
  case geotin_ErrorCancelled: return "5: cancelled";
  case geotin_ErrorPrecision: return "6: out of precision";
  }
  return "unknown";
}

int failures = 0;
void Check(bool ok, const char *what) {
  if (!ok) {
    std::printf("UNEXPECTED: %s\n", what);
    ++failures;
  }
}

} // namespace

int main(int argc, char **argv) {
  const std::string folder = argc > 1 ? argv[1] : ".";
  // A narrow path is UTF-8 text, as the host's strings are.
  const CString file((folder + "/site.tix").c_str());

  // 1. Points on the plane z = 100 + 0.1 E + 0.05 N, a 5 x 5 grid of 10 m squares.
  std::vector<geo_nee> points;
  for (int row = 0; row <= 5; ++row)
    for (int col = 0; col <= 5; ++col)
      points.push_back(geo_nee{row * 10.0, col * 10.0, 100 + 0.1 * col * 10.0 + 0.05 * row * 10.0});

  CGeoTIN tin;
  geotin_Error error = geotin_ErrorNone;
  int ok = tin.AddPoints(static_cast<uint32_t>(points.size()), points.data(), &error, geotin_PointInUse);
  Check(ok == 1, "AddPoints");
  // 0x2: the whole convex hull; no added points, no quality constraints.
  ok = tin.Triangulate(0x2, 0, 0, &error);
  std::printf("Triangulate: %d (error %s), %u points, %u triangles\n", ok, ErrorText(error), tin.NumberOfPoints(),
              tin.NumberOfTriangles());
  Check(ok == 1 && tin.NumberOfTriangles() == 50, "Triangulate");

  // Two points make no triangle: error 1, the TIN unchanged.
  CGeoTIN tooFew;
  tooFew.AddPoints(2, points.data(), nullptr, geotin_PointInUse);
  geotin_Error fewError = geotin_ErrorNone;
  ok = tooFew.Triangulate(0x2, 0, 0, &fewError);
  std::printf("Triangulate of 2 points: %d (error %s)\n", ok, ErrorText(fewError));
  Check(ok == 0 && fewError == geotin_ErrorNothingToTriangulate, "Triangulate of 2 points");

  // 2. Save, and read into another TIN.
  ok = tin.Write(file, &error, nullptr, nullptr);
  std::printf("Write %s: %d (error %s)\n", file.ToUtf8().c_str(), ok, ErrorText(error));
  Check(ok == 1, "Write");
  CGeoTIN copy;
  ok = copy.Read(file, &error, nullptr, nullptr);
  std::printf("Read: %d (error %s), %u triangles\n", ok, ErrorText(error), copy.NumberOfTriangles());
  Check(ok == 1 && copy.NumberOfTriangles() == tin.NumberOfTriangles(), "Read");

  geotin_Error fileError = geotin_ErrorNone;
  CGeoTIN missing;
  ok = missing.Read(CString((folder + "/no such file.tix").c_str()), &fileError, nullptr, nullptr);
  std::printf("Read of a missing file: %d (error %s)\n", ok, ErrorText(fileError));
  Check(ok == 0 && fileError == geotin_ErrorBadFile, "Read of a missing file");
  ok = tin.Write(CString((folder + "/no such folder/site.tix").c_str()), &fileError, nullptr, nullptr);
  std::printf("Write into a missing folder: %d (error %s)\n", ok, ErrorText(fileError));
  Check(ok == 0 && fileError == geotin_ErrorCannotCreate, "Write into a missing folder");

  // 3. Elevations: geo_null off the surface.
  CGeoTINIterator surface(&copy, 0);
  CGeoPoint inside(12.5, 33.0, 0), outside(-5, 20, 0);
  const double z = surface.Elevation(inside);
  std::printf("Elevation at N 12.5 E 33: %.3f (expected %.3f)\n", z, 100 + 0.1 * 33 + 0.05 * 12.5);
  Check(z > 103.924 && z < 103.926, "Elevation");
  const double off = surface.Elevation(outside);
  std::printf("Elevation off the surface: %s\n", geo_is_null(off) ? "geo_null" : "a value");
  Check(geo_is_null(off), "Elevation off the surface");

  // 4. Contours every metre: each segment crosses one triangle at one level.
  copy.BuildContours(1.0, 0.0);
  std::printf("Contours: %u points, %u segments\n", copy.NumberOfContourPoints(), copy.NumberOfContourSegments());
  Check(copy.NumberOfContourSegments() > 0, "BuildContours");
  if (copy.NumberOfContourSegments() > 0) {
    const geotin_contourSegment &s = (*copy.GetContourSegments())[0];
    const geotin_contourPoint &a = copy.GetContourPoints()->At(s.firstPoint);
    const geotin_contourPoint &b = copy.GetContourPoints()->At(s.secondPoint);
    std::printf("  first segment at level %.1f: (N %.2f, E %.2f) to (N %.2f, E %.2f)\n", a.elevation, a.northing,
                a.easting, b.northing, b.easting);
  }

  // 5. A section from west to east across the surface and beyond its edge.
  CGeoSection section(geo_nee{25, -10, geo_null}, geo_nee{25, 60, geo_null});
  surface.RobustSection(section);
  std::printf("Section: %d points\n", section.NumberOfSegments());
  for (int i = 0; i < section.NumberOfSegments(); ++i)
    std::printf("  station %6.2f elevation %8.3f%s\n", section.NthStation(i), section.NthElevation(i),
                section.NthSegmentType(i) == geosect_Gap ? " (after a gap)" : "");
  Check(section.NumberOfSegments() >= 2, "Section");

  std::printf(failures ? "%d unexpected results\n" : "all results as expected\n", failures);
  return failures ? 1 : 0;
}
