// What mc-convert prints of one design conversion: the callback's messages as a person reads
// them, and a summary of the files written.
//
// Phases and steps print by name ("import started", "importer runs", "converting surfaces"; a
// phase sent again for each of its items, such as each surface, prints once), texts as they are
// ("3 points imported."); the importer's texts that come before its outcome
// print with it ("importer failed: a face refers to the missing surface point 999999"). On a
// terminal the progress of a step shows as one line that updates itself; elsewhere it is left
// out. Verbose: every message but progress as its numbers instead ("message kind 8 code 49"),
// as a host sees them.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "designimport/CSOProvider.h"

class CConvertReport : public CIECallback {
public:
  // `out`: where to print; `terminal`: it is a terminal; `verbose`: numbers instead of names.
  CConvertReport(FILE *out, bool terminal, bool verbose) : m_out(out), m_terminal(terminal), m_verbose(verbose) {}

  void operator()(CIEMessageDefs *message) override;
  // The last lines: the files written and the result; when none was written, why: "nothing to
  // convert" for a design that gave nothing to write, "no files written" after a failed import,
  // and for files that could not be written (`unwritten`), their cause (such as "the output
  // folder ... does not exist") or, when `cause` is empty, how many could not be written. A
  // cause given where no file was to be written (memory that ran out in the import) is said
  // too, and one given where some files were written follows their list. Last, each file not
  // written whose own cause is known (`causes`, beside `unwritten`: a flush or move that failed
  // behind the writing) in a line that names it and why ("out/site.pjx was not replaced: its move
  // into place failed (Is a directory); what was there is kept").
  void Summary(const std::vector<CString> &written, const std::vector<CString> &unwritten, int result,
               const std::string &cause = "", const std::vector<CString> &causes = {});

private:
  // The summary's lines up to the causes of single files.
  void SummaryHead(const std::vector<CString> &written, const std::vector<CString> &unwritten, int result,
                   const std::string &cause);
  void Line(const char *text);
  void Progress(int position);
  void ClearProgress();
  // The importer's texts held for its outcome, printed as lines.
  void FlushImporterTexts();

  FILE *m_out;
  bool m_terminal, m_verbose;
  // The name of the step the progress belongs to, and its range.
  const char *m_step = "";
  int m_low = 0, m_high = 0;
  int m_shownPercent = -1;
  // The phase whose name is the last line printed (-1: another line is).
  int m_shownPhase = -1;
  // The width of the progress line on the terminal; 0 when none shows.
  int m_progressWidth = 0;
  // From "importer runs" to the importer's outcome: its texts wait for the outcome.
  bool m_importerRuns = false;
  std::vector<CString> m_importerTexts;
  // Something went wrong: the importer failed or stopped, or the import ended with an error.
  bool m_failed = false;
};
