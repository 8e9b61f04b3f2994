// The import/export library ("imex"): the data model that parser plug-ins fill and the design
// import reads, the drivers that run a plug-in's importer or exporter, and the job settings.
// It is a shared library of its own, linked by the machine-control library and by every
// plug-in, so that every object of it is made and destroyed by one copy of its code and keeps
// working after the plug-in that filled it has been unloaded.
//
// This header holds the export macro, the numbered enumerations shared by the whole interface
// and the units of the values the data objects hold.
//
// Units of the data model: lengths, stations, coordinates and elevations in the job's
// distance units (TIEJobInfo::GetDistUnits, metres by default); angles and directions in the
// job's angle units (TIEJobInfo::GetAngleUnits, decimal degrees by default). Positions are
// northing, easting and elevation. An azimuth is a grid bearing: clockwise from grid north.
#pragma once

#include <cstdint>

// The library is built with hidden visibility; what it offers is marked with this macro.
#define IMEX_API __attribute__((visibility("default")))

// Outcome of an import or export run. Above 0 is success, below 0 failure.
enum EIEResult : int {
  eIESuccessWithContent = 17, // finished and delivered content
  eIESuccess = 1,             // finished; nothing in it was asked for
  eIENothingFound = -1,       // a readable design without any of the requested content
  eIECannotOpen = -2,         // the design file cannot be opened or read
  eIEMalformed = -3,          // not well-formed XML, or values that are missing or wrong
  eIEWrongDocument = -4,      // well-formed, but not a design of the plug-in's format
  eIEUnsupportedVersion = -5, // a design of the format in a version the plug-in does not read
  eIEOutOfMemory = -6,        // the design does not fit in memory
  eIEStopped = -10,           // ended early by the stop flag (CIEData::m_bStopProcess)
  eIENoFactory = -11,         // no importer or exporter factory, or the factory made no driver
  eIENoProject = -12,         // no target (set by the design import, not by the library)
  eIENoResult = -18,          // no result yet
};

// The kinds of content a job asks for (TIESettings). The numbers are those of the job
// records; 0, 8, 11, 13, 14 and 16 are content kinds the library has no objects for.
enum EIEDataType : int {
  eIEDataLines = 1,                // plan lines: composite lines and polylines
  eIEDataPoints = 2,               // design points
  eIEDataSurfaces = 3,             // triangulated surfaces
  eIEDataDictionary = 4,           // the data (code) dictionary
  eIEDataHorizontalAlignments = 5, // horizontal alignments
  eIEDataVerticalAlignments = 6,   // vertical alignments (profiles)
  eIEDataCrossSectionSets = 7,     // cross-section sets
  eIEDataRoadTemplates = 10,       // road templates
  eIEDataLocalization = 12,        // localization
  eIEDataLayers = 15,              // layers of the drawing dictionary
};
constexpr int kIEDataTypeCount = 32; // valid data-type numbers are 0..31

// The format of a design to import or export. The loader chooses the plug-in by this number;
// the plug-in may read it to tell its formats apart.
enum EImportType : int {
  eImportDesignXML = 18, // the civil-design XML exchange format (LandXML)
};
enum EExportType : int {
  eExportDesignXML = 18,
};

// Object types of the dataset's objects (CIEObject::GetObjectType).
enum EIEObjectType : int {
  eIEObjDesignPoint = 0,    // CIEDesignPoint: a design point
  eIEObjOtherPoint = 1,     // CIEDesignPoint: a point of another kind (a control or survey point)
  eIEObjPolyLine = 4,       // CIEPolyLine: a polyline of the line work
  eIEObjPolyLine3D = 5,     // CIEPolyLine: a 3-D polyline (a breakline)
  eIEObjArc = 6,            // CIEArc: an arc around a centre
  eIEObjAlignmentPart = 7,  // CIEAlignmentPart: a horizontal or vertical alignment or a cross-section set
};

// Part types of the alignment parts dictionary (CIEAlignmentPart::GetPartType).
enum EIEPartType : int {
  eIEPartHorizontal = 0,   // CIEHorizontalAlignment
  eIEPartVertical = 1,     // CIEVerticalAlignment
  eIEPartCrossSection = 2, // CIECrossSectionSet
};
constexpr int kIEPartTypeCount = 3;

// Kinds of horizontal segments (CIESegment::GetKind).
enum EIESegmentKind : int {
  eIESegmentLine = 0,   // CIELine2D
  eIESegmentCurve = 1,  // CIECurve
  eIESegmentSpiral = 2, // CIESpiral
};

// Distance units of the job information (TIEJobInfo::SetDistUnits).
enum EIEDistUnits : int {
  eIEDistMetre = 0,
  eIEDistFoot = 1,         // the international foot, 0.3048 m
  eIEDistUSSurveyFoot = 2, // 1200/3937 m
};
// Angle units of the job information (TIEJobInfo::SetAngleUnits).
enum EIEAngleUnits : int {
  eIEAngleDegrees = 0, // decimal degrees
  eIEAngleRadians = 1,
  eIEAngleGrads = 2,   // 400 to the circle
};
