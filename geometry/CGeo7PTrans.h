// The three-dimensional similarity transformation of grid coordinates (three rotations,
// three shifts and a scale, with optional separate scales for the second and third axis),
// applied about an origin. Inside the transformation the axes are X = easting, Y = northing,
// Z = elevation, all relative to the origin.
//
// Every transformation writes scratch vectors of the object, so Set, Transform, Untransform,
// RotateVector, GetEulerAnglesNED, GetKRot, Invert and assignment hold the object's lock;
// the accessors take none. A copy gets a lock of its own.
#pragma once

#include "foundation/CriticalSectionWrapper.h"
#include "geometry/GeoTypes.h"

class CGeo7PTrans {
public:
  // The identity.
  CGeo7PTrans();
  CGeo7PTrans(const geo_nee &origin, double rotX, double rotY, double rotZ, double shiftX, double shiftY, double shiftZ,
              double scale, double scaleY, double scaleZ);
  // A pure shift (X easting, Y northing, Z elevation).
  CGeo7PTrans(double shiftX, double shiftY, double shiftZ);
  // A pure rotation about the vertical axis through origin (positive turns clockwise in plan).
  CGeo7PTrans(const geo_nee &origin, double rotZ);
  CGeo7PTrans(const CGeo7PTrans &other);
  virtual ~CGeo7PTrans();

  // Replaces all parameters and clears the inverted flag. A second or third scale of exactly
  // 0 takes the first scale's value.
  void Set(const geo_nee &origin, double rotX, double rotY, double rotZ, double shiftX, double shiftY, double shiftZ,
           double scale, double scaleY, double scaleZ);

  // In place. A point with any geo_null coordinate is not moved at all.
  void Transform(geo_nee &p);
  void Untransform(geo_nee &p);
  // Rotates (and scales) a direction vector (x easting, y northing, z elevation) about the
  // origin; no shift is applied.
  void RotateVector(geo_vector &v);
  // Reverses the direction of Transform and Untransform.
  void Invert();

  // Copies all parameters, holding both objects' locks.
  void operator=(const CGeo7PTrans &other);

  bool GetEulerAnglesNED(double &a, double &b, double &c) const;
  void GetKRot(double (&k)[3][3]) const;

  double RotX() const { return m_rot[0]; }
  double RotY() const { return m_rot[1]; }
  double RotZ() const { return m_rot[2]; }
  double ShiftX() const { return m_shift[0]; }
  double ShiftY() const { return m_shift[1]; }
  double ShiftZ() const { return m_shift[2]; }
  const geo_nee &Origin() const { return m_origin; }
  bool IsNullTransform() const { return m_null; }
  bool IsInverted() const { return m_inverted; }
  double GetScaleSquared() const { return m_scaleSquared; }

private:
  void ForwardTransform(geo_nee &p);
  void ReverseTransform(geo_nee &p);
  void CopyFrom(const CGeo7PTrans &other);

  double m_matrix[3][3];  // scaled rotation, row-major
  double m_workShift[3];  // X, Y, Z shifts as used in the computation
  double m_in[3];         // input of the last transformation
  double m_out[3];        // output of the last transformation
  double m_rot[3];        // rotations about X, Y, Z as given
  double m_shift[3];      // shifts X, Y, Z as given
  geo_nee m_origin;
  double m_scaleSquared;  // square of the first scale
  bool m_null;            // the transformation changes nothing
  bool m_inverted;        // Transform runs backwards, Untransform forwards
  mutable vrx_util::CriticalSectionWrapper m_lock;
};
