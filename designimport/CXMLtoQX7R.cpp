#include "designimport/CXMLtoQX7R.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <set>
#include <utility>

#include "datafiles/CLIXFile.h"
#include "datafiles/CPointFile.h"
#include "designimport/CIEImport.h"
#include "platform/Application.h"
#include "platform/File.h"
#include "platform/MessageBox.h"
#include "platform/TextCodec.h"
#include "project/CPJXFile.h"
#include "roads/CGeoRoad.h"
#include "surfaces/CGeoTIN.h"

namespace {

constexpr uint16_t kNoLayer = 0xFFFF;
constexpr uint16_t kAllLayers = 0xFFFE;
constexpr uint32_t kPointFileFlags = 0x40009;
constexpr uint32_t kMergeFlags = 0x26; // points, polylines and labels, surfaces
constexpr int kRoadNameLimit = 32; // the units of its name a road file keeps
constexpr size_t kTinNameLimit = 32; // and a TIN file (the TIN's writer cuts it so)
// The items a text about a name that several files keep alike names; the rest it counts.
constexpr size_t kSharedNamesListed = 5;

// The project file's writer keeps its block headers in static storage: one conversion at a time
// per process (the same thread may re-enter while the import pumps its messages).
std::recursive_mutex g_conversion;

bool IsSeparator(WCHAR c) { return c == u'/' || c == u'\\'; }

// The name part of a path: after its last separator, before its last dot.
CString NamePart(const CString &path) {
  int start = 0;
  for (int i = 0; i < path.GetLength(); ++i)
    if (IsSeparator(path[i])) start = i + 1;
  CString name = path.Mid(start);
  int dot = name.ReverseFind(u'.');
  return dot >= 0 ? name.Left(dot) : name;
}

// The decimal value of a point name: leading blanks and a sign, then digits; 0 without digits;
// clamped to the 32-bit range.
int32_t PointNumber(const CString &name) {
  int i = 0, n = name.GetLength();
  while (i < n && (name[i] == u' ' || (name[i] >= u'\t' && name[i] <= u'\r'))) ++i;
  bool negative = false;
  if (i < n && (name[i] == u'+' || name[i] == u'-')) negative = name[i++] == u'-';
  int64_t value = 0;
  for (; i < n && name[i] >= u'0' && name[i] <= u'9'; ++i) {
    value = value * 10 + (name[i] - u'0');
    if (value > 0x80000000LL) value = 0x80000000LL;
  }
  if (negative) value = -value;
  if (value > INT32_MAX) value = INT32_MAX;
  if (value < INT32_MIN) value = INT32_MIN;
  return static_cast<int32_t>(value);
}

// What a file's write gave: whether it wrote the file, and whether it ran out of memory.
struct Outcome {
  bool ok = false;
  bool outOfMemory = false;
};

// Per call: the file stem, the report of each write and the names already given. Each file's
// commit (its flush to disk and its move over the target) is handed to one commit thread, which
// takes them in turn, so that the next file is made while the disk takes the last one; Settle
// waits for them all and lists a file as written only once it has replaced its target.
class Writer {
public:
  Writer(const CString &stem, CIECallback *callback, std::vector<CString> &written, std::vector<CString> &unwritten,
         std::vector<CString> &causes, platform::BackgroundCommits &commits, size_t files)
      : m_stem(stem), m_callback(callback), m_written(written), m_unwritten(unwritten), m_causes(causes),
        m_commits(commits) {
    m_handed.reserve(files);
  }
  // After a failure that ended the writing (memory that ran out): the files handed over are
  // listed as Settle lists them, without a text (which would need memory).
  ~Writer() { Settle(false); }
  Writer(const Writer &) = delete;
  Writer &operator=(const Writer &) = delete;

  CString Path(const WCHAR *suffix) const { return m_stem + suffix; }

  // The path of a road or TIN file: stem + "_" + safe name (+ "_2", ...) + suffix, distinct
  // from every path this call gave before.
  CString NamedPath(const CString &name, const WCHAR *suffix) {
    CString base = m_stem + u"_" + CXMLtoQX7R::SafeFileNamePart(name);
    CString path = base + suffix;
    for (int k = 2; m_used.count(path.ToUtf8()); ++k) {
      CString tail;
      tail.Format(u"_%d", k);
      path = base + tail + suffix;
    }
    m_used.insert(path.ToUtf8());
    return path;
  }

  // Writes one file, write(path) giving its Outcome, with its commit handed to the thread; then
  // records it (Done) and ends the writing if it ran out of memory (EndIfOutOfMemory).
  // The commits' thread holds memory of its own (its stack): a file whose write runs out of
  // memory beside it is written again once the thread has ended and given its memory back, its
  // commit and those after it done at once, so that a write that fits without the thread does not
  // fail for having started it (more memory never fails where less succeeds).
  template <class WriteFile> void Write(CString path, WriteFile &&write) {
    const size_t handed = m_commits.Handed();
    Outcome outcome;
    for (int attempt = 0; attempt < 2; ++attempt) {
      {
        platform::BackgroundCommits::Handover handover(m_commits);
        outcome = write(static_cast<const CString &>(path));
      }
      if (!outcome.outOfMemory || !m_commits.HasThread()) break;
      m_commits.EndThread();
    }
    const bool behind = outcome.ok && m_commits.Handed() > handed;
    Done(std::move(path), outcome.ok, outcome.outOfMemory);
    // The room for every file is there: this cannot fail.
    if (behind) m_handed.push_back({m_written.size() - 1, handed});
    EndIfOutOfMemory();
  }

  // Runs one step of the writing (a file made and written); one that runs out of memory beside
  // the commits' thread runs again once the thread has ended, as Write does.
  template <class Work> void Step(Work &&work) {
    try {
      return work();
    } catch (const std::bad_alloc &) {
      if (!m_commits.HasThread() || m_outOfMemory) throw;
    }
    m_commits.EndThread();
    work();
  }
  // Records a write: listed when it worked, reported through the callback when not (a write
  // that ran out of memory is reported by WriteOutFiles, once EndIfOutOfMemory has ended the
  // writing). The lists have their room already, so a file written is listed without a failure.
  void Done(CString path, bool ok, bool outOfMemory = false) {
    if (ok) {
      m_written.push_back(std::move(path));
      return;
    }
    m_failed = true;
    m_unwritten.push_back(std::move(path));
    m_causes.emplace_back();
    if (outOfMemory) {
      m_outOfMemory = true;
      return;
    }
    Report(u"Cannot write " + m_unwritten.back() + u" !");
  }
  // Ends the writing after a write that ran out of memory: std::bad_alloc, which WriteOutFiles
  // catches.
  void EndIfOutOfMemory() const {
    if (m_outOfMemory) throw std::bad_alloc();
  }
  // Waits for the files handed over: one whose flush or move failed (its target kept) moves from
  // the written files to those not written, with its cause, reported with `report` ("Cannot write
  // ... !", then the cause). Needs no memory but for the texts.
  void Settle(bool report) {
    m_commits.Wait();
    size_t kept = 0, next = 0, firstFailed = m_unwritten.size();
    for (size_t i = 0; i < m_written.size(); ++i) {
      bool failed = false;
      platform::BackgroundCommits::Failure why;
      if (next < m_handed.size() && m_handed[next].written == i) {
        const size_t file = m_handed[next++].file;
        failed = !m_commits.Replaced(file);
        if (failed) why = m_commits.Why(file);
      }
      if (failed) {
        m_failed = true;
        m_unwritten.push_back(std::move(m_written[i]));
        m_causes.emplace_back();
        if (report) m_causes.back() = CommitCause(why);
      } else if (kept++ != i) {
        m_written[kept - 1] = std::move(m_written[i]);
      }
    }
    m_written.resize(kept);
    m_handed.clear();
    if (report)
      for (size_t i = firstFailed; i < m_unwritten.size(); ++i) {
        Report(u"Cannot write " + m_unwritten[i] + u" !");
        if (!m_causes[i].IsEmpty()) Report(m_unwritten[i] + u" was not replaced: " + m_causes[i]);
      }
  }
  // Why a file handed over did not replace its target.
  static CString CommitCause(const platform::BackgroundCommits::Failure &why) {
    using Step = platform::BackgroundCommits::Failure::Step;
    if (why.step == Step::None) return CString();
    return CString(why.step == Step::Flush ? u"its flush to disk failed (" : u"its move into place failed (") +
           CString::FromUtf8(std::strerror(why.error)) + u"); what was there is kept";
  }
  void Report(const CString &text) {
    if (!m_callback) return;
    CIEMessageDefs message;
    message.kind = eMsgText;
    message.text = text;
    (*m_callback)(&message);
  }
  bool Failed() const { return m_failed; }

private:
  struct Handed {
    size_t written; // in m_written
    size_t file;    // in m_commits
  };
  CString m_stem;
  CIECallback *m_callback;
  std::vector<CString> &m_written, &m_unwritten, &m_causes; // m_causes beside m_unwritten
  platform::BackgroundCommits &m_commits;
  std::vector<Handed> m_handed; // in the order of m_written
  std::set<std::string> m_used;
  bool m_failed = false;
  bool m_outOfMemory = false;
};

void WritePoints(CPJXFile &project, const CString &baseName, Writer &writer) {
  std::unique_ptr<CPointFile> points;
  for (uint16_t l = 0; l < project.NumberOfLayers(); ++l) {
    uint32_t count = project.NumberOfPoints(l, 1);
    if (count == 0) continue;
    if (!points) {
      points = std::make_unique<CPointFile>();
      points->SetName(baseName);
    }
    const WCHAR *layerName = project.LayerName(l);
    uint16_t target = points->NamedLayerIndex(layerName);
    if (target == kNoLayer) target = points->CreateNewLayer(layerName, 255, 0, nullptr, 1);
    if (target == kNoLayer) continue;
    points->ReservePoints(target, points->NumberOfPoints(target, 1) + count);
    // Each point as CPJXFile::GetPoint gives it: its name, description and grid position.
    CString description;
    for (uint32_t p = 0; p < count; ++p) {
      description = project.PointDescription(l, p);
      CGeoPoint position;
      if (project.PointFlags(l, p) & pjxfile_PtGrid) position.SetGrid(project.PointNEZ(l, p));
      // The layer is there: a point that is not stored found no memory.
      if (!points->AddPoint(PointNumber(project.PointName(l, p)), description, position, target, kPointFileFlags, 0, 0))
        throw std::bad_alloc();
    }
  }
  if (points && points->TotalNumberOfPoints() > 0)
    writer.Write(writer.Path(u".pnx"), [&](const CString &path) {
      pnxfile_Error error = pnxfile_NoError;
      const bool ok = points->Write(path, &error) != 0;
      return Outcome{ok, error == pnxfile_NoMemory};
    });
}

// True when the project has a live polyline (the line-work flag).
bool WriteLinework(CPJXFile &project, const CString &baseName, Writer &writer) {
  uint32_t live = 0; // summed in 32 bits: a 16-bit total wraps at 65,536 polylines
  for (uint16_t l = 0; l < project.NumberOfLayers(); ++l) live += project.NumberOfPLines(l, 0);
  if (live == 0) return false;
  CLIXFile lines;
  lines.SetName(baseName);
  lines.CopyPJXPLines(project, nullptr, kNoLayer, kAllLayers);
  // The line-work file holds 400 layers at most: the lines of the layers after those are only in
  // the project file.
  if (const uint32_t copied = lines.TotalPLines32(); copied < live) {
    CString text;
    text.Format(u"%lu of %lu lines are in the line-work file, which holds %d layers at most; the project file holds "
                u"them all",
                copied, live, static_cast<int>(lixfile_MaxLayers));
    writer.Report(text);
  }
  if (lines.TotalPLines32() > 0)
    writer.Write(writer.Path(u".lix"), [&](const CString &path) {
      lixfile_Error error = lixfile_NoError;
      const bool ok = lines.Write(path, &error) != 0;
      return Outcome{ok, error == lixfile_NoMemory};
    });
  return true;
}

// A surface of the project under the name its file is written with, for the length of the
// write; then it has its own name, file path and modified flag back, for the project file
// written next, whatever happened: they are swapped back, which needs no memory. `name` is
// swapped back too, so that a write done again (Writer::Write) writes the same name.
template <class Surface> class WrittenUnder {
public:
  WrittenUnder(Surface &surface, CString &name)
      : m_surface(surface), m_name(name), m_filePath(surface.FilePath()), m_modified(surface.IsModified()) {
    m_surface.SwapName(m_name);
  }
  ~WrittenUnder() {
    m_surface.SwapName(m_name);
    m_surface.SwapFilePath(m_filePath);
    m_surface.SetModifiedFlag(m_modified);
  }
  WrittenUnder(const WrittenUnder &) = delete;
  WrittenUnder &operator=(const WrittenUnder &) = delete;

private:
  Surface &m_surface;
  CString &m_name;
  CString m_filePath;
  int m_modified;
};

// The name a road's file keeps: the files' prefix and the road's name, cut to what the file holds.
CString RoadFileName(const CString &prefix, const CGeoRoad &road) {
  CString name = prefix + road.Name();
  if (name.GetLength() > kRoadNameLimit) name = name.Left(kRoadNameLimit);
  return name;
}

// The name a TIN's file keeps, as the TIN's writer cuts it.
CString TinFileName(const CString &prefix, const CGeoTIN &tin) {
  const CString name = prefix + tin.Name();
  return CString(platform::TruncateUnits(std::u16string_view(name), kTinNameLimit));
}

// One text for each name that the files of several items keep alike once cut to what a file
// holds (a design whose name has 31 characters or more gives all its roads one name there): the
// name kept, and the items that share it by their own names, the first few named and the rest
// counted. `items` holds each item's own name and the name its file keeps, in the order written;
// `kind` names the items ("roads") and `file` their files ("road").
void ReportSharedFileNames(const std::vector<std::pair<CString, CString>> &items, const char16_t *kind,
                           const char16_t *file, size_t limit, Writer &writer) {
  std::map<std::u16string, size_t> group; // the name kept: its group, in the order first kept
  std::vector<std::vector<size_t>> groups;
  for (size_t i = 0; i < items.size(); ++i) {
    const auto [at, added] = group.try_emplace(items[i].second.GetString(), groups.size());
    if (added) groups.emplace_back();
    groups[at->second].push_back(i);
  }
  for (const std::vector<size_t> &shared : groups) {
    if (shared.size() < 2) continue;
    CString text;
    text.Format(u"%zu %s keep one name in their files, \"%s\" (a %s file keeps %zu characters of its name): ",
                shared.size(), kind, items[shared.front()].second.GetString(), file, limit);
    const size_t listed = std::min(shared.size(), kSharedNamesListed);
    for (size_t k = 0; k < listed; ++k) {
      if (k > 0) text += k + 1 == shared.size() ? u" and " : u", ";
      text += u"\"" + items[shared[k]].first + u"\"";
    }
    if (listed < shared.size()) text.AppendFormat(u" and %zu more", shared.size() - listed);
    writer.Report(text);
  }
}

// Says where the files of several roads, or of several TINs, keep one name (ReportSharedFileNames).
void ReportSharedFileNames(CPJXFile &project, const CString &prefix, Writer &writer) {
  std::vector<std::pair<CString, CString>> items;
  for (uint16_t i = 0; i < project.NumberOfAlignments(); ++i)
    if (const CGeoRoad *road = project.Alignment(i)) items.emplace_back(road->Name(), RoadFileName(prefix, *road));
  ReportSharedFileNames(items, u"roads", u"road", kRoadNameLimit, writer);
  items.clear();
  for (uint16_t i = 0; i < project.NumberOfTins(); ++i)
    if (const CGeoTIN *tin = project.Tin(i)) items.emplace_back(tin->Name(), TinFileName(prefix, *tin));
  ReportSharedFileNames(items, u"surfaces", u"TIN", kTinNameLimit, writer);
}

void WriteRoads(CPJXFile &project, const CString &prefix, Writer &writer) {
  for (uint16_t i = 0; i < project.NumberOfAlignments(); ++i) {
    CGeoRoad *road = project.Alignment(i);
    if (!road) continue;
    // The project's road is written under the file's name (not copied for it: a corridor's road
    // holds a template for every section).
    CString path = writer.NamedPath(road->Name(), u".rwx");
    CString name = RoadFileName(prefix, *road);
    writer.Write(std::move(path), [&](const CString &to) {
      georoad_Error error = georoad_NoError;
      WrittenUnder<CGeoRoad> under(*road, name);
      const bool ok = road->Write(to, &error) != 0;
      return Outcome{ok, error == georoad_NoMemory};
    });
  }
}

void WriteTins(CPJXFile &project, const CString &prefix, Writer &writer) {
  for (uint16_t i = 0; i < project.NumberOfTins(); ++i) {
    CGeoTIN *tin = project.Tin(i);
    if (!tin) continue;
    // The project's TIN is written under the file's name. (The write applies pending triangle
    // deletions, as the project file's writer does too, and the selected bits of the points,
    // which neither file holds, are cleared.)
    CString name = prefix + tin->Name();
    writer.Write(writer.NamedPath(tin->Name(), u".tix"), [&](const CString &to) {
      geotin_Error error = geotin_ErrorNone;
      WrittenUnder<CGeoTIN> under(*tin, name);
      const bool ok = tin->Write(to, &error, nullptr, nullptr) != 0;
      return Outcome{ok, error == geotin_ErrorNoMemory};
    });
  }
}

void WriteProject(CPJXFile &project, const CString &baseName, const CString &stem, Writer &writer) {
  project.SetName(baseName);
  CString path = stem.Find(u".pjx") >= 0 ? stem : stem + u".pjx";
  platform::FileInfo info;
  bool exists = platform::GetFileInfo(path, &info) && !info.isDirectory;
  // The merge switch is an argument of its own: never a part of one (a quoted path whose folders
  // hold " -a"), nor of the program's path.
  const auto merging = [] {
    const std::vector<CString> arguments = platform::GetApplicationArgumentList();
    return std::find(arguments.begin(), arguments.end(), CString(u"-a")) != arguments.end();
  };
  bool merge = exists && merging();
  const auto write = [](CPJXFile &file, const CString &to) {
    pjxfile_Error error = pjxfile_NoError;
    const bool ok = file.Write(to, &error) != 0;
    return Outcome{ok, error == pjxfile_NoMemory};
  };
  if (!merge) {
    writer.Write(std::move(path), [&](const CString &to) { return write(project, to); });
    return;
  }
  pjxfile_Error error = pjxfile_NoError;
  CPJXFile existing;
  if (!existing.Read(path, &error, nullptr)) {
    if (error == pjxfile_NoMemory) {
      writer.Done(path, false, true);
      writer.EndIfOutOfMemory();
    }
    // The existing project is kept as it is rather than replaced by the imported content.
    writer.Report(u"Cannot read " + path + u" to merge into it; it is left unchanged.");
    writer.Done(path, false);
    return;
  }
  existing.ImportData(&project, kMergeFlags);
  writer.Write(std::move(path), [&](const CString &to) { return write(existing, to); });
}

} // namespace

uint64_t CXMLtoQX7R::SelectionFor(const WCHAR *designPath) {
  CString path(designPath);
  struct Entry {
    const WCHAR *suffix;
    uint64_t selection;
  };
  for (const Entry &e : {Entry{u".tix", 3}, Entry{u".rwx", 7}, Entry{u".lix", 1}, Entry{u".pnx", 2}})
    if (path.Find(e.suffix) >= 1) return e.selection;
  return 7;
}

CString CXMLtoQX7R::SafeFileNamePart(const CString &name) {
  CString safe;
  for (int i = 0; i < name.GetLength(); ++i) {
    WCHAR c = name[i];
    bool bad = IsSeparator(c) || c < 0x20 || c == 0x7F || c == u':';
    // The second dot of "..": a name never walks up a folder.
    if (c == u'.' && i > 0 && name[i - 1] == u'.') bad = true;
    safe += bad ? u'_' : c;
  }
  return safe;
}

int CXMLtoQX7R::ReadOutRWXFiles(const WCHAR *designPath, const WCHAR *outputPath, CIECallback *callback) {
  std::lock_guard<std::recursive_mutex> lock(g_conversion);
  m_written.clear();
  m_unwritten.clear();
  m_unwrittenCauses.clear();
  m_outOfMemory = false;
  try {
    CPJXFile project;
    CIEImport facade;
    if (!facade.ReadFromFile(callback, &project, CString(designPath), eImportDesignXML, SelectionFor(designPath))) {
      platform::MessageBoxW(u"XML_WARNINGS", nullptr, platform::MB_OK | platform::MB_ICONEXCLAMATION);
      return 0;
    }
    // A design that did not fit in memory left part of itself in the project (the run's final
    // message has said so): none of it is written.
    const CSOProvider *provider = facade.GetProvider();
    if (provider && provider->GetFinalResult() == eIEOutOfMemory) {
      m_outOfMemory = true;
      return 0;
    }
    return WriteOutFiles(project, designPath, outputPath, callback);
  } catch (const std::bad_alloc &) {
    // Out of memory on the way to the files, outside the import run that reports it itself.
    m_outOfMemory = true;
    ReportOutOfMemory(callback);
    return 0;
  }
}

void CXMLtoQX7R::ReportOutOfMemory(CIECallback *callback) {
  if (!callback) return;
  try {
    CIEMessageDefs message;
    message.kind = eMsgText;
    message.text = u"The design does not fit in memory.";
    (*callback)(&message);
    return;
  } catch (const std::bad_alloc &) {
  }
  // Without memory for the text: the run's result for it, a message that needs none.
  try {
    CIEMessageDefs message;
    message.kind = eMsgStatus;
    message.code = CSOProvider::ResultCode(eIEOutOfMemory);
    (*callback)(&message);
  } catch (const std::bad_alloc &) {
    // The host still learns it from the result and RanOutOfMemory.
  }
}

int CXMLtoQX7R::WriteOutFiles(CPJXFile &project, const WCHAR *designPath, const WCHAR *outputPath,
                              CIECallback *callback) {
  std::lock_guard<std::recursive_mutex> lock(g_conversion);
  m_written.clear();
  m_unwritten.clear();
  m_unwrittenCauses.clear();
  m_outOfMemory = false;
  // Memory that runs out ends the writing: the file being written is not (its temporary file
  // goes with its writer), those written before stay whole and listed, the result is 0.
  try {
    return WriteFiles(project, designPath, outputPath, callback);
  } catch (const std::bad_alloc &) {
    m_outOfMemory = true;
    ReportOutOfMemory(callback);
    return 0;
  }
}

int CXMLtoQX7R::WriteFiles(CPJXFile &project, const WCHAR *designPath, const WCHAR *outputPath,
                           CIECallback *callback) {
  // Room for every file in both lists, so that listing a file written cannot fail.
  const size_t files = 3 + size_t{project.NumberOfAlignments()} + project.NumberOfTins();
  m_written.reserve(files);
  m_unwritten.reserve(files);
  m_unwrittenCauses.reserve(files);
  CString design(designPath), output(outputPath);
  CString outputName = NamePart(output);
  CString baseName = outputName.IsEmpty() ? NamePart(design) : outputName;
  CString stem = outputName.IsEmpty() ? output + NamePart(design) : output;

  platform::BackgroundCommits commits(files);
  Writer writer(stem, callback, m_written, m_unwritten, m_unwrittenCauses, commits, files);
  writer.Step([&] { WritePoints(project, baseName, writer); });
  bool linework = false;
  writer.Step([&] { linework = WriteLinework(project, baseName, writer); });
  CString prefix = baseName + u"_";
  writer.Step([&] { ReportSharedFileNames(project, prefix, writer); });
  WriteRoads(project, prefix, writer);
  WriteTins(project, prefix, writer);
  uint32_t points = project.NumberOfPoints(kAllLayers, 1);
  bool content = project.NumberOfAlignments() + project.NumberOfTins() + points > 0 || linework;
  if (content) WriteProject(project, baseName, stem, writer);
  writer.Settle(true);
  if (writer.Failed()) return 0;
  return content ? 2 : 0;
}
