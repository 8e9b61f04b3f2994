// mc-convert: converts one design file into the machine-control data files.
//
//   mc-convert [-h] [--verbose] [--plugins <folder>] [-a] [--] <design file> <output path>
//
// An argument that begins with "-" and is none of these options is refused (a mistyped option
// never becomes a file's name); after "--" every argument is a path, so that a file whose name
// begins with "-" is given as "-- -x.xml" (or as "./-x.xml"), except a second "--", which is
// refused (a path named so is given as "./--"). A wrong command line is told in a line that says
// what is wrong, then the usage.
// The output path is a folder (the files are named after the design) or a path whose last part
// names the files; a folder that exists may be given without its trailing "/". With -a an
// existing project file is merged into rather than replaced. Prints what the conversion does
// as it goes (ConvertReport.h), then the files written, "nothing to convert" for a design
// without anything to write, or why no file was written ("the design does not fit in memory"
// when memory ran out, and then no half-written file is left). Memory that runs out before the
// conversion ends the program with "out of memory before the conversion"; after it, in the
// summary, a line says how many files were written. The plug-in folder may be given relative to
// the current folder; one that holds no parser plug-in is refused. The exit status is 0 when
// files were written (the result 2), 1 otherwise, 2 for a wrong command line; never a signal for
// memory that runs out.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <new>
#include <string>

#include "ConvertReport.h"
#include "designimport/CIEParsersLoader.h"
#include "designimport/CXMLtoQX7R.h"
#include "foundation/SystemQueries.h"
#include "platform/Application.h"
#include "platform/File.h"
#include "platform/MessageBox.h"
#include "platform/TextCodec.h"

namespace {

constexpr const char *kUsage =
    "usage: mc-convert [-h] [--verbose] [--plugins <folder>] [-a] [--] <design file> <output path>\n"
    "  <output path>       a folder (the files take the design's name) or a path whose last\n"
    "                      part names the files\n"
    "  --                  the end of the options: a path after it may begin with \"-\"\n"
    "  -a                  merge into an existing project file instead of replacing it\n"
    "  --plugins <folder>  the folder of the parser plug-ins\n"
    "  --verbose           the conversion's messages as their numbers\n"
    "  -h, --help          this text\n";

// Why no (or not every) file was written when memory ran out.
constexpr const char *kOutOfMemory = "the design does not fit in memory";

int Usage(FILE *out, int status) {
  std::fputs(kUsage, out);
  return status;
}

// The output path as the library takes it: a folder that exists ends in "/".
std::u16string OutputPath(const std::string &output) {
  std::u16string path = platform::Utf8ToUtf16(output);
  platform::FileInfo info;
  if (!output.empty() && output.back() != '/' && platform::GetFileInfo(path.c_str(), &info) && info.isDirectory)
    path += u"/";
  return path;
}

bool IsFile(const std::string &path) {
  platform::FileInfo info;
  return platform::GetFileInfo(platform::Utf8ToUtf16(path).c_str(), &info) && !info.isDirectory;
}

// The plug-in folder as the loader takes it: absolute (the loader opens plug-ins by absolute
// paths only), a relative one taken from the current folder.
std::string AbsoluteFolder(const std::string &folder) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(folder, error);
  return error ? folder : absolute.lexically_normal().string();
}

// Why no file could be written into the output path, where it shows: the folder of the files
// does not exist or is a file. Empty otherwise.
std::string OutputFolderCause(const std::string &output) {
  std::string folder = output;
  if (folder.empty() || folder.back() != '/') {
    const size_t slash = folder.rfind('/');
    folder = slash == std::string::npos ? "." : slash == 0 ? "/" : folder.substr(0, slash);
  }
  // The folder as it is asked about: a file named with a trailing "/" is no folder that does not
  // exist, but a file.
  std::string path = folder;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  platform::FileInfo info;
  if (!platform::GetFileInfo(platform::Utf8ToUtf16(path).c_str(), &info))
    return "the output folder " + folder + " does not exist";
  if (!info.isDirectory) return "the output folder " + folder + " is a file";
  return "";
}

// The program's work; memory that runs out outside the conversion and its summary comes out as
// std::bad_alloc.
int Run(int argc, char **argv) {
  std::string plugins = MC_DEFAULT_PLUGIN_DIR;
  bool pluginsGiven = false;
  std::string design, output;
  int paths = 0; // the paths given
  // The command line the library reads its switches from, as a host's: a program name and the
  // switches it takes. Not the program's own path, whose folders may hold anything (" -a").
  std::string commandLine = "mc-convert";
  bool verbose = false, options = true;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (options && !arg.empty() && arg[0] == '-') {
      if (arg == "-h" || arg == "--help") return Usage(stdout, 0);
      if (arg == "--") {
        options = false;
      } else if (arg == "--plugins" && i + 1 < argc) {
        plugins = argv[++i];
        pluginsGiven = true;
      } else if (arg == "--verbose") {
        verbose = true;
      } else if (arg == "-a") {
        commandLine += " -a";
      } else {
        std::fprintf(stderr, "mc-convert: %s: %s\n",
                     arg == "--plugins" ? "the option needs a folder" : "no such option", arg.c_str());
        return Usage(stderr, 2);
      }
    } else if (!options && arg == "--") {
      // A second "--" is a slip, not a path: it would name the files "--.pjx" and so on in the
      // working folder.
      std::fprintf(stderr, "mc-convert: \"--\" given twice (a path named \"--\" is given as \"./--\")\n");
      return Usage(stderr, 2);
    } else if (paths < 2 && arg.empty()) {
      // A path given empty ("") is told as such, not as one missing, nor is the next one taken
      // in its place.
      std::fprintf(stderr, "mc-convert: the %s path is empty\n", paths == 0 ? "design" : "output");
      return Usage(stderr, 2);
    } else if (paths < 2) {
      (paths++ == 0 ? design : output) = arg;
    } else {
      std::fprintf(stderr, "mc-convert: an argument too many: %s\n", arg.c_str());
      return Usage(stderr, 2);
    }
  }
  if (paths < 2) {
    std::fprintf(stderr, "mc-convert: %s\n",
                 paths == 0 ? "the design file and the output path are missing" : "the output path is missing");
    return Usage(stderr, 2);
  }

  // The parser plug-ins are found in the host's program folder.
  if (pluginsGiven) {
    plugins = AbsoluteFolder(plugins);
    const std::string library = platform::Utf16ToUtf8(CIEParsersLoader::ImporterLibrary(eImportDesignXML));
    if (!IsFile(plugins + "/" + library)) {
      std::fprintf(stderr, "mc-convert: the plug-in folder %s holds no parser plug-in (%s)\n", plugins.c_str(),
                   library.c_str());
      return 2;
    }
  }
  _setVarnelExePath(platform::Utf8ToUtf16(plugins).c_str());
  platform::SetApplicationCommandLine(platform::Utf8ToUtf16(commandLine).c_str());
  platform::SetMessageBoxHandler([](const std::u16string &text, const std::u16string &, UINT) {
    std::fprintf(stderr, "box: %s\n", platform::Utf16ToUtf8(text).c_str());
    return platform::IDOK;
  });

  const std::u16string designPath = platform::Utf8ToUtf16(design), outputPath = OutputPath(output);
  CConvertReport report(stdout, isatty(fileno(stdout)) != 0, verbose);
  CXMLtoQX7R converter;
  // Memory that runs out in the conversion is its result, and RanOutOfMemory says so.
  const int result = converter.ReadOutRWXFiles(designPath.c_str(), outputPath.c_str(), &report);
  const int status = result == 2 ? 0 : 1;
  const std::vector<CString> &written = converter.WrittenFiles(), &unwritten = converter.UnwrittenFiles();
  // Memory that runs out in the summary: the files are written as the conversion says, only
  // their list is cut short; a line that needs no memory says how many there are (and that the
  // design did not fit, where the conversion ran out too).
  try {
    const std::string cause = converter.RanOutOfMemory() ? kOutOfMemory
                              : unwritten.empty()        ? ""
                                                         : OutputFolderCause(output);
    report.Summary(written, unwritten, result, cause, converter.UnwrittenCauses());
  } catch (const std::bad_alloc &) {
    std::fflush(stdout);
    std::fprintf(stderr, "mc-convert: %s (files written: %zu, result %d)\n",
                 converter.RanOutOfMemory() ? kOutOfMemory : "out of memory for the summary", written.size(), result);
  }
  return status;
}

} // namespace

// Memory that runs out before the conversion (the command line, the plug-in folder) ends the
// program with a line that needs none.
int main(int argc, char **argv) {
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc &) {
    std::fflush(stdout);
    std::fputs("mc-convert: out of memory before the conversion\n", stderr);
    return 1;
  }
}
