// Looking into a project file without loading it: its name, its layers, its surfaces and its
// control data (projection, geoid, calibration points, transmitter stations). Nothing in the
// library calls these; they are offered to the host, for example to list the files of a folder.
//
// Each opens the file for reading, checks its header (as the project reader does) and closes
// it on every path; a file that is not a project file, a chain that is broken, loops or holds
// more records than the header counts, or a record cut short gives 0.
#pragma once

#include <cstdint>
#include <vector>

#include "geometry/CGeoTransformation.h"
#include "platform/CString.h"
#include "project/COvaroTransmitterParams.h"
#include "surfaces/CGeoSurfaceImpl.h"

// One layer record.
struct pjxfile_LayerInfo {
  WCHAR name[65] = {};
  WCHAR note[65] = {};         // empty before version 2.17
  uint32_t color = 0;          // RGB
  uint16_t state = 0;
  double avoidanceProximity = 0; // 0 in files whose layer records end before it
};

// One surface record.
struct pjxfile_SurfaceInfo {
  WCHAR name[33] = {};
  WCHAR description[65] = {};
  uint16_t layer = 0xFFFF;
  geosurf_SurfaceType type = geosurf_None; // TIN, plane, road or grid
  uint64_t time = 0;                        // milliseconds since 1970
};

// The project's name (at most 32 characters and a terminator, into a buffer of at least 33
// units); 1, or 0 when the file is no project file (the buffer is then left as it was).
int pjxfile_GetInternalName(const WCHAR *path, WCHAR *name);
// Empties the vector and appends one entry per layer record; 1 on success, 0 on any failure
// (the vector keeps what was appended).
int pjxfile_GetLayerInfo(const WCHAR *path, std::vector<pjxfile_LayerInfo> &layers);
// The same for the TINs, planes, roads and grids, in that order (not the profile library of
// files from 2.28 on, which is no road).
int pjxfile_GetSurfaceInfo(const WCHAR *path, std::vector<pjxfile_SurfaceInfo> &surfaces);
// The two parts of the projection name and the geoid file name. A calibration, when given, is
// reset and takes the file's grid-to-ground values and its calibration points; a station list,
// when given, is replaced by the file's transmitter stations. 1 on success, 0 on any failure.
int pjxfile_GetControlInfo(const WCHAR *path, CString &projection, CString &projection2, CString &geoid,
                           CGeoTransformation *calibration, std::vector<COvaroTransmitterParams> *stations);
