// The error out-parameter of the library's operations: an error enumeration passed by pointer,
// which the caller may leave null.
#pragma once

template <typename Error> inline void SetError(Error *error, Error value) {
  if (error) *error = value;
}
