// The library's main request: one design file in, the machine-control data files out.
//
// ReadOutRWXFiles imports the design into a fresh project through the import facade and writes
// the project's content as a point file (.pnx), a line-work file (.lix), one road file (.rwx)
// per alignment, one TIN file (.tix) per surface and the project file (.pjx), the project file
// merged into an existing one when the host's command line holds the argument -a (one of its own).
//
// File names: every file is the file stem plus a suffix. The stem is the output path as given
// (a folder ending in a separator, or a path whose last part becomes the base name), followed
// by the design's name when the output path names no file. Road and surface names come from
// the design, so they are made safe before they become part of a file name: separators,
// control characters and ".." are replaced by "_", and a name that another road (or surface)
// of the same call already gave its file gets "_2", "_3", ... so no file overwrites another.
//
// Result: 2 when the imported project holds anything to write and every file was written; 0
// when there was nothing to write, the facade refused to run, or a write failed (each failed
// write is also reported through the callback as a text message, and the file is not listed
// as written). Memory that runs out gives 0 and RanOutOfMemory: in the import or the
// conversion (whose final message says that the design does not fit in memory) nothing is
// written; while the files are written, the writing ends at the file that ran out (it is not
// written, and no temporary file is left), the files before it stay whole and listed, and the
// host is told so by a text message. Calls are serialised across threads; the import pumps the calling thread's
// messages, so a host handler may re-enter it from the same thread.
#pragma once

#include <vector>

#include "designimport/CSOProvider.h"

class CXMLtoQX7R {
public:
  CXMLtoQX7R() = default;
  ~CXMLtoQX7R() = default;

  int ReadOutRWXFiles(const WCHAR *designPath, const WCHAR *outputPath, CIECallback *callback);
  // Its second half: the data files of a project that the design was imported into, named as
  // ReadOutRWXFiles names them, with its result (for a host or test that runs the import
  // itself).
  int WriteOutFiles(CPJXFile &project, const WCHAR *designPath, const WCHAR *outputPath, CIECallback *callback);

  // The files the last call wrote, in the order written, and those it could not write.
  const std::vector<CString> &WrittenFiles() const { return m_written; }
  const std::vector<CString> &UnwrittenFiles() const { return m_unwritten; }
  // Beside each file not written, why, where that is known: a file whose flush to disk or move
  // over its target failed behind the writing ("its move into place failed (Is a directory);
  // what was there is kept"); empty for the others (their failure is reported as it comes).
  const std::vector<CString> &UnwrittenCauses() const { return m_unwrittenCauses; }
  // Whether the last call ran out of memory (its result is then 0).
  bool RanOutOfMemory() const { return m_outOfMemory; }

  // The selection value of a design path: by the first of ".tix", ".rwx", ".lix", ".pnx" found
  // after the path's first character (3, 7, 1, 2), else 7.
  static uint64_t SelectionFor(const WCHAR *designPath);
  // A name from the design made fit to be part of a file name.
  static CString SafeFileNamePart(const CString &name);

private:
  // WriteOutFiles up to a memory failure.
  int WriteFiles(CPJXFile &project, const WCHAR *designPath, const WCHAR *outputPath, CIECallback *callback);
  // Tells the host, where there is memory to, that the design does not fit in memory.
  static void ReportOutOfMemory(CIECallback *callback);

  std::vector<CString> m_written, m_unwritten, m_unwrittenCauses;
  bool m_outOfMemory = false;
};
