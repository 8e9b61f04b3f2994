/*
 * Turns the messages of a running conversion into lines of text on m_out and ends with a summary
 * of the files. The call operator takes one message at a time, chooses by its kind, and notes
 * failures in m_failed, which the summary later uses to word an empty result. Texts that arrive
 * while the importer runs are held in m_importerTexts until its outcome, a phase, a status or the
 * summary releases them. Finished lines go through Line, which first wipes the progress display
 * that Progress redraws in place. Summary belongs after the last message, since it releases held
 * texts and depends on m_failed.
 */
#include "ConvertReport.h"

#include <algorithm>
#include <string>

namespace {

// A code has a meaning only together with its message kind: eCodeImportStart stands in both
// kPhases and kSteps with different texts, so the tables cannot be merged.
struct Name {
  int code;
  const char *name;
};
// Phases {kind 7}.
constexpr Name kPhases[] = {
    {eCodeImportStart, "import started"},
    {eCodeXSectionCheck, "looking for the design's cross-section layers"},
    {eCodeImporterRuns, "importer runs"},
    {eCodePoints, "converting points"},
    {eCodeSurfaces, "converting surfaces"},
};
// Steps of the conversion {kind 1}.
constexpr Name kSteps[] = {
    {eCodeImportStart, "conversion started"},
    {eCodeLayers, "converting layers"},
    {eCodeLines, "converting lines"},
    {eCodeHorizontal, "converting horizontal alignments"},
    {eCodeVertical, "converting vertical alignments"},
    {eCodeCrossSections, "converting cross-section sets"},
};
// The final result of the import {kind 1}, by the codes of the importer's results.
constexpr Name kResults[] = {
    {0, "import finished"},
    {13, "no importer for this kind of design"},
    {14, "import stopped"},
    {24, "the design does not fit in memory"},
    {26, "the design's version is not read"},
    {28, "not a design of this kind"},
    {30, "the design is malformed"},
    {32, "the design cannot be opened"},
    {35, "nothing imported"},
    {36, "import finished with errors"},
};
// The code of the final message when the import gave nothing.
constexpr int kNothingImported = 35;

// Searches in order and gives null for a code not in the table, so callers need a fallback text.
template <size_t N> const char *Find(const Name (&names)[N], int code) {
  for (const Name &n : names)
    if (n.code == code) return n.name;
  return nullptr;
}

bool IsStep(int code) { return Find(kSteps, code) != nullptr || code == eCodeStopRequest; }

} // namespace

void CConvertReport::operator()(CIEMessageDefs *m) {
  const bool outcome = m->kind == eMsgText && m->text.IsEmpty();
  if (outcome && (m->code == eCodeImporterFailed || m->code == eCodeImporterStopped)) m_failed = true;
  // Runs before the verbose branch, so the summary is worded alike in both modes. Status 30 counts
  // as a failure; 0, 35 and the step codes do not.
  if (m->kind == eMsgStatus && !IsStep(m->code) && m->code != 0 && m->code != kNothingImported) m_failed = true;

  if (m_verbose) {
    if (m->kind == eMsgPosition || m->kind == eMsgRange) return;
    std::string line = "message kind " + std::to_string(m->kind) + " code " + std::to_string(m->code);
    if (!m->text.IsEmpty()) line += ": " + m->text.ToUtf8();
    Line(line.c_str());
    return;
  }
  switch (m->kind) {
  case eMsgPosition: Progress(m->position); return;
  case eMsgRange:
    // No percentage equals -1, so the first position in the new range is drawn even if its
    // percentage matches the last one shown.
    m_low = m->rangeLow, m_high = m->rangeHigh, m_shownPercent = -1;
    return;
  case eMsgText:
    if (!outcome) {
      // Held back because the outcome decides the form: after a failure the texts "a" and "b"
      // become one line, "importer failed: a; b", otherwise a line each.
      if (m_importerRuns) m_importerTexts.push_back(m->text);
      else Line(m->text.ToUtf8().c_str());
      return;
    }
    m_importerRuns = false;
    if (m->code == eCodeImporterFailed || m->code == eCodeImporterStopped) {
      std::string line = m->code == eCodeImporterFailed ? "importer failed" : "importer stopped";
      for (size_t i = 0; i < m_importerTexts.size(); ++i) line += (i == 0 ? ": " : "; ") + m_importerTexts[i].ToUtf8();
      m_importerTexts.clear();
      Line(line.c_str());
    }
    FlushImporterTexts(); // the importer found nothing: the summary says so
    return;
  case eMsgPhase: {
    FlushImporterTexts();
    const char *name = Find(kPhases, m->code);
    // A phase sent for each of its items (each surface) is named once.
    if (m->code != m_shownPhase) {
      const std::string line = name ? name : "phase " + std::to_string(m->code);
      Line(line.c_str());
      // Must follow Line, which resets m_shownPhase to -1. That reset also means a phase is named
      // again once another line has come between.
      m_shownPhase = m->code;
    }
    m_step = name ? name : "";
    m_low = m->rangeLow, m_high = m->rangeHigh, m_shownPercent = -1;
    m_importerRuns = m->code == eCodeImporterRuns;
    return;
  }
  case eMsgStatus: {
    FlushImporterTexts();
    if (m->code == eCodeStopRequest) return; // the end of a cross-section set, or a stop acknowledged
    if (const char *step = Find(kSteps, m->code)) {
      Line(step);
      m_step = step;
      return;
    }
    if (m->code == kNothingImported) return; // the summary says so
    const char *name = Find(kResults, m->code);
    // Code 0 must keep its entry in kResults, as a std::string cannot be built from null. Code 30
    // gives "import ended: the design is malformed", an unlisted 99 "import ended: error 99".
    const std::string line = m->code == 0 ? std::string(name)
                                          : "import ended: " + (name ? std::string(name) : "error " + std::to_string(m->code));
    Line(line.c_str());
    return;
  }
  case eMsgStopDone: Line("conversion stopped"); return;
  default: return; // an error text follows (16), the run has finished (32)
  }
}

void CConvertReport::Summary(const std::vector<CString> &written, const std::vector<CString> &unwritten, int result,
                             const std::string &cause, const std::vector<CString> &causes) {
  FlushImporterTexts();
  SummaryHead(written, unwritten, result, cause);
  // causes runs parallel to unwritten by index; the loop stops at the shorter list.
  for (size_t i = 0; i < unwritten.size() && i < causes.size(); ++i)
    if (!causes[i].IsEmpty()) Line((unwritten[i].ToUtf8() + " was not replaced: " + causes[i].ToUtf8()).c_str());
}

void CConvertReport::SummaryHead(const std::vector<CString> &written, const std::vector<CString> &unwritten, int result,
                                 const std::string &cause) {
  const std::string tail = " (result " + std::to_string(result) + ")";
  if (written.empty() && !unwritten.empty()) {
    // A given cause takes precedence over the count. Without one, three unwritten files give "the
    // 3 files could not be written".
    const std::string why = !cause.empty()           ? cause
                            : unwritten.size() == 1 ? "the file could not be written"
                                                    : "the " + std::to_string(unwritten.size()) + " files could not be written";
    Line(("no files written: " + why + tail).c_str());
    return;
  }
  if (written.empty()) {
    Line(((!cause.empty() ? "no files written: " + cause : m_failed ? "no files written" : "nothing to convert") + tail)
             .c_str());
    return;
  }
  const std::string head = std::to_string(written.size()) + (written.size() == 1 ? " file" : " files") + " written" + tail + ":";
  Line(head.c_str());
  for (const CString &file : written) Line(("  " + file.ToUtf8()).c_str());
  // Also where memory ran out between two files, before the next one was begun (none is listed
  // as not written).
  if (!cause.empty()) Line(("not every file written: " + cause).c_str());
}

void CConvertReport::Line(const char *text) {
  ClearProgress();
  m_shownPhase = -1;
  std::fprintf(m_out, "%s\n", text);
  std::fflush(m_out);
}

void CConvertReport::Progress(int position) {
  if (!m_terminal || m_high <= m_low) return;
  // The product is taken in long long so a large range does not overflow int. Range 0 to 200 at
  // position 50 gives 25; positions outside the range are clamped.
  const int percent = std::clamp(static_cast<int>((position - m_low) * 100LL / (m_high - m_low)), 0, 100);
  if (percent == m_shownPercent) return;
  m_shownPercent = percent;
  // Carriage return, the line, and blanks over what a longer line left.
  const int width = std::fprintf(m_out, "\r%s: %3d %%", *m_step ? m_step : "working", percent) - 1;
  if (width < m_progressWidth) std::fprintf(m_out, "%*s", m_progressWidth - width, "");
  // Keeps the widest line so far, so that ClearProgress blanks all of it.
  m_progressWidth = std::max(width, m_progressWidth);
  std::fflush(m_out);
}

void CConvertReport::ClearProgress() {
  if (m_progressWidth == 0) return;
  std::fprintf(m_out, "\r%*s\r", m_progressWidth, "");
  m_progressWidth = 0;
}

void CConvertReport::FlushImporterTexts() {
  std::vector<CString> texts;
  texts.swap(m_importerTexts);
  for (const CString &text : texts) Line(text.ToUtf8().c_str());
}
