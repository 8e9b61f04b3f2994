// A host program that calls the design conversion itself: converts a design file into the
// machine's data files, shows what its callback receives, merges a second conversion into the
// project file the first wrote, and replaces it with a third.
//
// Usage: convert_example <design file> <output folder> [<plug-in folder>]
//   The parser plug-in (libInboundFmtIO.so) is looked for in the plug-in folder when one is given,
//   else in this program's folder, then in the folder of the installed library itself.
#include <cstdio>
#include <string>

#include "designimport/CXMLtoQX7R.h"
#include "foundation/SystemQueries.h"
#include "platform/Application.h"
#include "platform/MessageBox.h"
#include "project/CPJXFile.h"

namespace {

// The host's callback: the conversion calls it with each message, in the thread that called
// ReadOutRWXFiles, and the message lives only during the call.
class Messages : public CIECallback {
public:
  void operator()(CIEMessageDefs *m) override {
    switch (m->kind) {
    case eMsgText:
      // What the conversion says to the user: why a part was refused or passed over, what it
      // worked round. A text message without a text carries a bare outcome code.
      if (!m->text.IsEmpty()) std::printf("  text: %s\n", m->text.ToUtf8().c_str());
      break;
    case eMsgStatus:
      // A step begins (its code names it); the last status message is the import's result
      // (0 finished, 24 the design does not fit in memory, 30 malformed, 35 nothing imported, ...).
      lastStatus = m->code;
      break;
    case eMsgPosition:
      ++progressSteps; // m->position within the range of the last {eMsgRange} or {eMsgPhase}
      break;
    default:
      break;
    }
  }
  int lastStatus = -1;
  int progressSteps = 0;
};

int failures = 0;
void Check(bool ok, const char *what) {
  if (!ok) {
    std::printf("UNEXPECTED: %s\n", what);
    ++failures;
  }
}

// The points of a project file, all layers, or -1 where it cannot be read.
long ProjectPoints(const CString &path) {
  CPJXFile project;
  pjxfile_Error error = pjxfile_NoError;
  if (!project.Read(path, &error, nullptr)) return -1;
  return static_cast<long>(project.NumberOfPoints(0xFFFE, 0));
}

// One conversion, with the host's command line given first: the library merges the project file
// into an existing one only where that command line holds the argument -a.
int Convert(const CString &design, const CString &output, const char16_t *commandLine) {
  platform::SetApplicationCommandLine(commandLine);
  Messages messages;
  CXMLtoQX7R converter;
  const int result = converter.ReadOutRWXFiles(design, output, &messages);
  std::printf("%s: result %d, import's result code %d, %d progress steps, %zu files written\n",
              CString(commandLine).ToUtf8().c_str(), result, messages.lastStatus, messages.progressSteps,
              converter.WrittenFiles().size());
  for (const CString &file : converter.WrittenFiles()) std::printf("  wrote %s\n", file.ToUtf8().c_str());
  for (size_t i = 0; i < converter.UnwrittenFiles().size(); ++i)
    std::printf("  not written: %s %s\n", converter.UnwrittenFiles()[i].ToUtf8().c_str(),
                converter.UnwrittenCauses()[i].ToUtf8().c_str());
  if (converter.RanOutOfMemory()) std::printf("  the design does not fit in memory\n");
  return result;
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: convert_example <design file> <output folder> [<plug-in folder>]\n");
    return 2;
  }
  // Paths are UTF-8 text. The output path ends in "/": the files take the design's name.
  const CString design(argv[1]);
  const CString output((std::string(argv[2]) + "/").c_str());
  const std::string name = [&] {
    std::string stem = argv[1];
    stem = stem.substr(stem.rfind('/') + 1);
    return stem.substr(0, stem.rfind('.'));
  }();
  const CString project((std::string(argv[2]) + "/" + name + ".pjx").c_str());

  // The folder the parser plug-in is looked for first (an absolute path); without it, this
  // program's folder, then the folder of the library, where the package installs the plug-in.
  if (argc > 3) _setVarnelExePath(CString(argv[3]));
  // The library's few message boxes ("Could not load libInboundFmtIO.so !") come to the host.
  platform::SetMessageBoxHandler([](const std::u16string &text, const std::u16string &, UINT) {
    std::printf("  box: %s\n", CString(text).ToUtf8().c_str());
    return platform::IDOK;
  });

  // 1. A conversion: 2 when there was something to convert and every file was written.
  int result = Convert(design, output, u"convert_example");
  const long points = ProjectPoints(project);
  std::printf("  the project file holds %ld points\n", points);
  Check(result == 2 && points > 0, "a conversion");

  // 2. The same design merged into the project file the first conversion wrote.
  result = Convert(design, output, u"convert_example -a");
  const long merged = ProjectPoints(project);
  std::printf("  the project file holds %ld points\n", merged);
  Check(result == 2 && merged == 2 * points, "a conversion merged into the project file");

  // 3. Without -a the project file is replaced; "-ab" or a path holding " -a" is no switch.
  result = Convert(design, output, u"\"/opt/site -a/convert_example\" -ab");
  const long replaced = ProjectPoints(project);
  std::printf("  the project file holds %ld points\n", replaced);
  Check(result == 2 && replaced == points, "a conversion that replaces the project file");

  std::printf(failures ? "%d unexpected results\n" : "all results as expected\n", failures);
  return failures ? 1 : 0;
}
