// Units of a LandXML design (its <Units> element) and the conversion of its values into the
// units a job asks for.
#pragma once

#include <string_view>

enum class LandXMLAngleUnit { Degrees, Radians, Grads, DegreesMinutesSeconds };

// Metres per unit of a linear unit name ("meter", "foot", "USSurveyFoot", ...); false for a
// name the format does not define.
bool LandXMLLinearUnitMetres(std::string_view name, double *metres);
// The angular unit of a name ("decimal degrees", "radians", "grads", "decimal dd.mm.ss").
bool LandXMLAngleUnitFromName(std::string_view name, LandXMLAngleUnit *unit);

// Reads a number as the format writes it: an optional sign, digits with an optional fraction
// and exponent; nothing else, and only a finite value.
bool ParseLandXMLNumber(std::string_view text, double *value);
// Whether a number's text stands for an infinite value: "INF", "-INF", or a number as the format
// writes it that lies beyond the doubles ("1e400", "-1e400"); not one too small for them ("1e-400").
bool LandXMLNumberIsInfinite(std::string_view text);
// Reads an angle in the unit and gives it in radians. "Decimal dd.mm.ss" is read from its
// digits: "45.3025" is 45 degrees 30 minutes 25 seconds, "45.302512" has 25.12 seconds,
// "45.3" is 45 degrees 30 minutes; minutes and seconds of 60 or more are refused.
bool ParseLandXMLAngle(std::string_view text, LandXMLAngleUnit unit, double *radians);

// Metres per unit of a job's distance units (EIEDistUnits; an unknown code counts as metres).
double JobDistanceUnitMetres(int distUnits);
// A value in radians in the job's angle units (EIEAngleUnits; an unknown code counts as degrees).
double RadiansToJobAngle(double radians, int angleUnits);
