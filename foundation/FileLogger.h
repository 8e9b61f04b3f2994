// A text log written to a file named by a narrow file name (UTF-8, as a host's `char` strings
// are). Text is written as it is given, converted to Windows-1252 (a character the code page
// lacks becomes '?'), with every line feed written as carriage return and line feed.
#pragma once

#include <cstdio>

#include "platform/CString.h"

namespace vrx_util {

class FileLogger {
public:
  FileLogger() = default;
  // Opens the file when the name is neither null nor empty.
  explicit FileLogger(const char *fileName);
  ~FileLogger();
  FileLogger(const FileLogger &) = delete;
  FileLogger &operator=(const FileLogger &) = delete;

  // Closes any open file, then creates (or truncates) the named file for writing; a failure
  // leaves the logger closed.
  void Open(const char *fileName);
  void Close();
  bool IsOpen() const { return m_stream != nullptr; }
  // Writes the text (no line end is added); nothing when closed.
  void Write(const CString &text);

private:
  FILE *m_stream = nullptr;
};

} // namespace vrx_util
