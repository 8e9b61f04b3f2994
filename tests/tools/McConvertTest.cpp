// mc-convert: what it prints of a conversion (the report, fed the messages a conversion sends)
// and the program itself on designs that succeed, are refused or hold nothing.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "ConvertReport.h"
#include "TempFolder.h"
#include "platform/Sanitizers.h"
#include "platform/TextCodec.h"
#include "project/CPJXFile.h"
#include "roads/CGeoRoad.h"

namespace {

// A report into a temporary file; the text printed.
struct Printed {
  FILE *file = std::tmpfile();
  CConvertReport report;
  Printed(bool terminal, bool verbose) : report(file, terminal, verbose) {}
  ~Printed() { std::fclose(file); }
  void Send(int kind, int code, const char16_t *text = u"", int low = 0, int high = 0, int position = 0) {
    CIEMessageDefs m;
    m.kind = kind, m.code = code, m.text = text, m.rangeLow = low, m.rangeHigh = high, m.position = position;
    report(&m);
  }
  std::string Text() {
    std::fflush(file);
    std::rewind(file);
    std::string out;
    for (int c; (c = std::fgetc(file)) != EOF;) out += static_cast<char>(c);
    return out;
  }
};

// The messages of a conversion of 10 points: on a terminal the progress shows on one line that
// each new line clears; elsewhere, and verbose, it is left out.
TEST(ConvertReport, NamesProgressAndNumbers) {
  auto run = [](Printed &p) {
    p.Send(eMsgPhase, eCodeImportStart, u"", 0, 100, 5);
    p.Send(eMsgPhase, eCodeImporterRuns, u"", 0, 100, 5);
    p.Send(eMsgStatus, eCodeImportStart);
    p.Send(eMsgPhase, eCodePoints, u"", 0, 11, 0);
    p.Send(eMsgPosition, 0, u"", 0, 0, 5);
    p.Send(eMsgPosition, 0, u"", 0, 0, 11);
    p.Send(eMsgText, 0, u"10 points imported.");
    p.Send(eMsgStatus, 0);
    p.Send(eMsgFinished, eCodeImporterRuns);
    p.report.Summary({CString(u"out/site.pnx")}, {}, 2);
  };
  const std::string names = "import started\nimporter runs\nconversion started\nconverting points\n";
  const std::string end = "10 points imported.\nimport finished\n1 file written (result 2):\n  out/site.pnx\n";
  Printed terminal(true, false);
  run(terminal);
  const std::string clear = "\r                        \r";
  EXPECT_EQ(terminal.Text(), names + "\rconverting points:  45 %\rconverting points: 100 %" + clear + end);
  Printed file(false, false);
  run(file);
  EXPECT_EQ(file.Text(), names + end);
  Printed verbose(true, true);
  run(verbose);
  EXPECT_EQ(verbose.Text(), "message kind 7 code 41\nmessage kind 7 code 51\nmessage kind 1 code 41\n"
                            "message kind 7 code 42\nmessage kind 8 code 0: 10 points imported.\n"
                            "message kind 1 code 0\nmessage kind 32 code 51\n1 file written (result 2):\n  out/site.pnx\n");
}

// A phase sent for each of its items (surfaces) is named once, its progress shown per item;
// files that could not be written are counted in the summary when their cause is not known, and
// a cause is said where it is.
TEST(ConvertReport, APhasePerItemIsNamedOnceAndUnwrittenFilesAreCounted) {
  Printed p(true, false);
  for (int surface = 0; surface < 2; ++surface) {
    p.Send(eMsgPhase, eCodeSurfaces, u"", 0, 3, 0);
    p.Send(eMsgPosition, 0, u"", 0, 0, 3);
  }
  p.Send(eMsgText, 0, u"2 surfaces imported.");
  p.Send(eMsgPhase, eCodeSurfaces, u"", 0, 3, 0); // after another line: named again
  p.Send(eMsgStatus, 0);
  p.Send(eMsgText, 0, u"Cannot write out/site.tix !");
  p.Send(eMsgText, 0, u"Cannot write out/site.pjx !");
  p.report.Summary({}, {CString(u"out/site.tix"), CString(u"out/site.pjx")}, 0);
  const std::string progress = "\rconverting surfaces: 100 %";
  const std::string clear = "\r                          \r";
  EXPECT_EQ(p.Text(), "converting surfaces\n" + progress + progress + clear + "2 surfaces imported.\nconverting surfaces\n"
                      "import finished\nCannot write out/site.tix !\nCannot write out/site.pjx !\n"
                      "no files written: the 2 files could not be written (result 0)\n");
  Printed one(false, false);
  one.report.Summary({}, {CString(u"out/site.pjx")}, 0);
  one.report.Summary({}, {CString(u"out/site.pjx")}, 0, "the output folder out does not exist");
  EXPECT_EQ(one.Text(), "no files written: the file could not be written (result 0)\n"
                        "no files written: the output folder out does not exist (result 0)\n");
  // A file whose commit failed behind the writing: named in a line of its own, with why.
  Printed cause(false, false);
  cause.report.Summary({CString(u"out/site.pnx")}, {CString(u"out/site.pjx")}, 0, "",
                       {CString(u"its flush to disk failed (Input/output error); what was there is kept")});
  EXPECT_EQ(cause.Text(), "1 file written (result 0):\n  out/site.pnx\n"
                          "out/site.pjx was not replaced: its flush to disk failed (Input/output error); what was there "
                          "is kept\n");
  // Memory that ran out: in the import (nothing was to be written), while the files were written
  // (those before are listed), and between two files (none listed as not written).
  Printed memory(false, false);
  memory.report.Summary({}, {}, 0, "the design does not fit in memory");
  memory.report.Summary({CString(u"out/site.pnx")}, {CString(u"out/site.tix")}, 0, "the design does not fit in memory");
  memory.report.Summary({CString(u"out/site.pnx")}, {}, 0, "the design does not fit in memory");
  EXPECT_EQ(memory.Text(), "no files written: the design does not fit in memory (result 0)\n"
                           "1 file written (result 0):\n  out/site.pnx\n"
                           "not every file written: the design does not fit in memory\n"
                           "1 file written (result 0):\n  out/site.pnx\n"
                           "not every file written: the design does not fit in memory\n");
}

// ---- The program

struct Outcome {
  int status = -1;
  std::string output;
};

// The program (or another, given) run with the arguments (in the working folder given, else in
// the tests'), its output and exit status (-1 for a signal).
Outcome Convert(const std::string &arguments, const std::string &program = MC_CONVERT,
                const std::string &workingFolder = "") {
  Outcome r;
  const std::string folder = workingFolder.empty() ? "" : "cd '" + workingFolder + "' && ";
  FILE *pipe = popen((folder + "'" + program + "' " + arguments + " 2>&1").c_str(), "r");
  if (!pipe) return r;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) r.output.append(buffer, n);
  const int status = pclose(pipe);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

std::string Quoted(const std::string &path) { return "'" + path + "'"; }

TEST(McConvert, ReadableMessagesAndASummary) {
  TempFolder out, designs;
  // A folder given without its "/" is that folder.
  Outcome site = Convert(Quoted(std::string(MC_LANDXML_FIXTURES) + "/site.xml") + " " + Quoted(out.Native()));
  EXPECT_EQ(0, site.status) << site.output;
  for (const char *line : {"import started\n", "importer runs\n", "3 points imported.\n", "import finished\n",
                           "5 files written (result 2):\n"})
    EXPECT_NE(std::string::npos, site.output.find(line)) << line << site.output;
  EXPECT_EQ(std::string::npos, site.output.find("message kind")) << site.output;
  EXPECT_TRUE(out.Entries().count("site.pjx"));
  EXPECT_TRUE(out.Entries().count("site_Main_Design_Finish.rwx"));

  WriteAll(designs.File("broken.xml"),
           "<LandXML xmlns=\"http://www.landxml.org/schema/LandXML-1.2\"><Surfaces><Surface name=\"s\"><Definition "
           "surfType=\"TIN\"><Pnts><P id=\"1\">0 0 0</P><P id=\"2\">0 1 0</P><P id=\"3\">1 1 0</P></Pnts><Faces>"
           "<F>1 2 999999</F></Faces></Definition></Surface></Surfaces></LandXML>");
  Outcome broken = Convert(Quoted(designs.File("broken.xml")) + " " + Quoted(out.Native() + "/"));
  EXPECT_EQ(1, broken.status);
  EXPECT_NE(std::string::npos, broken.output.find("importer failed: surface \"s\" is not converted: a face refers to the missing "
                                                   "surface point 999999\n"))
      << broken.output;
  EXPECT_NE(std::string::npos, broken.output.find("import ended: the design is malformed\nno files written (result 0)\n"))
      << broken.output;
  // Verbose: the numbers a host sees.
  broken = Convert("--verbose " + Quoted(designs.File("broken.xml")) + " " + Quoted(out.Native() + "/"));
  EXPECT_NE(std::string::npos, broken.output.find("message kind 8 code 49\nmessage kind 1 code 30\n")) << broken.output;

  WriteAll(designs.File("empty.xml"), "<LandXML xmlns=\"http://www.landxml.org/schema/LandXML-1.2\"><Surfaces/></LandXML>");
  Outcome empty = Convert(Quoted(designs.File("empty.xml")) + " " + Quoted(out.Native()));
  EXPECT_EQ(1, empty.status);
  EXPECT_NE(std::string::npos,
            empty.output.find("\nthe design holds no points, lines, surfaces or alignments\nnothing to convert (result 0)\n"))
      << empty.output;
}

// What the program says where a new user goes wrong: an output folder that does not exist or is a
// file, a plug-in folder given relative to the current folder or holding no plug-in, a design file of
// 0 bytes; and a design of two surfaces names its surface step once.
TEST(McConvert, WordsForCommonMistakes) {
  TempFolder out, designs;
  const std::string site = Quoted(std::string(MC_LANDXML_FIXTURES) + "/site.xml");
  const std::string missing = out.Native() + "/missing/";
  Outcome lost = Convert(site + " " + Quoted(missing));
  EXPECT_EQ(1, lost.status);
  EXPECT_NE(std::string::npos, lost.output.find("Cannot write " + missing + "site.pjx !\n")) << lost.output;
  EXPECT_TRUE(lost.output.ends_with("site.pjx !\nno files written: the output folder " + missing + " does not exist (result 0)\n"))
      << lost.output;
  Outcome named = Convert(site + " " + Quoted(out.Native() + "/missing/job"));
  EXPECT_NE(std::string::npos, named.output.find("no files written: the output folder " + out.Native() + "/missing does not exist"))
      << named.output;
  // A file named as the output folder, with its "/" or as the folder of a base name, is a file.
  WriteAll(designs.File("taken"), "");
  for (const std::string &output : {designs.File("taken") + "/", designs.File("taken") + "//", designs.File("taken") + "/job"}) {
    Outcome file = Convert(site + " " + Quoted(output));
    EXPECT_EQ(1, file.status);
    const std::string folder = output.ends_with("/job") ? designs.File("taken") : output;
    EXPECT_TRUE(file.output.ends_with("no files written: the output folder " + folder + " is a file (result 0)\n"))
        << file.output;
  }

#ifdef MC_PLUGIN_DIR
  const std::string relative = std::filesystem::relative(MC_PLUGIN_DIR, std::filesystem::current_path()).string();
  ASSERT_FALSE(relative.empty());
  ASSERT_NE('/', relative.front());
  Outcome plugins = Convert("--plugins " + Quoted(relative) + " " + site + " " + Quoted(out.Native()));
  EXPECT_EQ(0, plugins.status) << plugins.output;
  EXPECT_NE(std::string::npos, plugins.output.find("5 files written (result 2):\n")) << plugins.output;
#endif
  Outcome none = Convert("--plugins " + Quoted(designs.Native()) + " " + site + " " + Quoted(out.Native()));
  EXPECT_EQ(2, none.status);
  EXPECT_EQ("mc-convert: the plug-in folder " + designs.Native() + " holds no parser plug-in (libInboundFmtIO.so)\n",
            none.output);

  WriteAll(designs.File("zero.xml"), "");
  Outcome zero = Convert(Quoted(designs.File("zero.xml")) + " " + Quoted(out.Native()));
  EXPECT_EQ(1, zero.status);
  EXPECT_NE(std::string::npos, zero.output.find("importer failed: the design file is empty\nimport ended: the design is malformed\n"))
      << zero.output;

  std::string surfaces = "<LandXML xmlns=\"http://www.landxml.org/schema/LandXML-1.2\"><Surfaces>";
  for (const char *name : {"A", "B"})
    surfaces += std::string("<Surface name=\"") + name + "\"><Definition surfType=\"TIN\"><Pnts><P id=\"1\">0 0 0</P>"
                "<P id=\"2\">0 1 0</P><P id=\"3\">1 1 0</P></Pnts><Faces><F>1 2 3</F></Faces></Definition></Surface>";
  WriteAll(designs.File("two.xml"), surfaces + "</Surfaces></LandXML>");
  Outcome two = Convert(Quoted(designs.File("two.xml")) + " " + Quoted(out.Native()));
  EXPECT_EQ(0, two.status) << two.output;
  const size_t first = two.output.find("converting surfaces\n");
  EXPECT_NE(std::string::npos, first) << two.output;
  EXPECT_EQ(std::string::npos, two.output.find("converting surfaces\n", first + 1)) << two.output;
  EXPECT_NE(std::string::npos, two.output.find("converting surfaces\n2 surfaces imported.\n")) << two.output;
}

// The program under an address-space limit (the sanitizers' shadow memory rules one out), the
// limit raised step by step from where the program cannot even start to where the design fits:
// each run ends in words (the loader's, when it cannot load the program's libraries), never in a
// signal; where the design does not fit, the program says so; no temporary file is left, and
// every file in the output folder is one the program lists as written.
TEST(McConvert, MemoryThatRunsOutEndsInWords) {
  if (MC_ADDRESS_SANITIZER) GTEST_SKIP() << "an address-space limit and the address sanitizer do not go together";
  TempFolder out, designs;
  // A surface of 200 x 200 points, two faces a cell: some 20 MB of the program's memory.
  constexpr int kSide = 200;
  const auto id = [](int i, int j) { return std::to_string(j * kSide + i + 1); };
  std::string xml = "<LandXML xmlns=\"http://www.landxml.org/schema/LandXML-1.2\"><Surfaces><Surface name=\"S\">"
                    "<Definition surfType=\"TIN\"><Pnts>";
  for (int j = 0; j < kSide; ++j)
    for (int i = 0; i < kSide; ++i)
      xml += "<P id=\"" + id(i, j) + "\">" + std::to_string(2000 + j) + " " + std::to_string(500 + i) + " " +
             std::to_string((i * 37 + j * 11) % 17) + "</P>";
  xml += "</Pnts><Faces>";
  for (int j = 0; j + 1 < kSide; ++j)
    for (int i = 0; i + 1 < kSide; ++i)
      xml += "<F>" + id(i, j) + " " + id(i + 1, j) + " " + id(i + 1, j + 1) + "</F><F>" + id(i, j) + " " +
             id(i + 1, j + 1) + " " + id(i, j + 1) + "</F>";
  WriteAll(designs.File("big.xml"), xml + "</Faces></Definition></Surface></Surfaces></LandXML>");
  // The program's command line inside the shell's, in double quotes.
  const std::string command = "exec \"" + std::string(MC_CONVERT) + "\" \"" + designs.File("big.xml") + "\" \"" +
                              out.Native() + "/\"";

  int outOfMemory = 0;
  bool fitted = false;
  for (int megabytes = 16; megabytes <= 1024 && !fitted && !HasFailure(); megabytes += 4) {
    SCOPED_TRACE(megabytes);
    for (const std::string &name : out.Entries()) std::remove(out.File(name).c_str());
    const std::string limited = "ulimit -v " + std::to_string(megabytes * 1024) + " && " + command;
    const Outcome run = Convert("-c " + Quoted(limited), "/bin/sh");
    if (run.status == 127) {
      EXPECT_NE(std::string::npos, run.output.find("error while loading shared libraries")) << run.output;
      continue;
    }
    ASSERT_TRUE(run.status == 0 || run.status == 1) << run.status << "\n" << run.output;
    fitted = run.status == 0;
    if (run.output.find("the design does not fit in memory") != std::string::npos) ++outOfMemory;
    for (const std::string &name : out.Entries())
      EXPECT_NE(std::string::npos, run.output.find("\n  " + out.Native() + "/" + name + "\n")) << name << run.output;
    if (fitted) {
      EXPECT_EQ(out.Entries(), (std::set<std::string>{"big.pjx", "big_S.tix"})) << run.output;
    }
  }
  EXPECT_TRUE(fitted);
  EXPECT_GT(outOfMemory, 0);
}

// The parser plug-in that cannot be loaded for lack of memory: under an address-space limit just
// above the lowest at which the program reaches its conversion, the plug-in's box and the run say
// that memory ran out, never that there is no importer for the design, and nothing is written.
TEST(McConvert, MemoryTooShortToLoadThePlugInIsSaid) {
  if (MC_ADDRESS_SANITIZER) GTEST_SKIP() << "an address-space limit and the address sanitizer do not go together";
  TempFolder out;
  const std::string command = "exec \"" + std::string(MC_CONVERT) + "\" \"" + std::string(MC_LANDXML_FIXTURES) +
                              "/site.xml\" \"" + out.Native() + "/\"";
  const auto run = [&](int kilobytes) {
    for (const std::string &name : out.Entries()) std::remove(out.File(name).c_str());
    return Convert("-c " + Quoted("ulimit -v " + std::to_string(kilobytes) + " && " + command), "/bin/sh");
  };
  // The lowest limit (to 64 KiB) at which the conversion starts.
  int low = 1 << 10, high = 1 << 20;
  ASSERT_NE(std::string::npos, run(high).output.find("import started\n"));
  while (high - low > 64) {
    const int middle = (low + high) / 2;
    (run(middle).output.find("import started\n") != std::string::npos ? high : low) = middle;
  }
  int plugInShort = 0;
  for (int kilobytes = high; kilobytes <= high + (2 << 10); kilobytes += 64) {
    SCOPED_TRACE(kilobytes);
    const Outcome r = run(kilobytes);
    EXPECT_EQ(std::string::npos, r.output.find("no importer")) << r.output;
    if (r.output.find("box: Could not load libInboundFmtIO.so: out of memory !\n") == std::string::npos) continue;
    ++plugInShort;
    EXPECT_EQ(1, r.status);
    EXPECT_NE(std::string::npos, r.output.find("no files written: the design does not fit in memory (result 0)\n"))
        << r.output;
    EXPECT_TRUE(out.Entries().empty());
  }
  EXPECT_GT(plugInShort, 0);
}

// A corridor of 301 cross sections under rising address-space limits: from the first limit at
// which it converts, every higher one converts too. (The commits' thread took a stack of 8 MB:
// where it could not be started the files were committed on the writing thread, and within 8 MB
// above that the thread started and left the writing too little.)
TEST(McConvert, MoreAddressSpaceNeverFailsWhereLessSucceeds) {
  if (MC_ADDRESS_SANITIZER) GTEST_SKIP() << "an address-space limit and the address sanitizer do not go together";
  TempFolder out, designs;
  std::string xml = "<LandXML xmlns=\"http://www.landxml.org/schema/LandXML-1.2\"><Units><Metric linearUnit=\"meter\"/>"
                    "</Units><Alignments><Alignment name=\"C\" staStart=\"0\"><CoordGeom><Line><Start>1000 2000</Start>"
                    "<End>1914.4 2000</End></Line></CoordGeom><Profile><ProfAlign name=\"P\"><PVI>0 100</PVI>"
                    "<ParaCurve length=\"60\">450 103</ParaCurve><PVI>914.4 101</PVI></ProfAlign></Profile><CrossSects>";
  char text[160];
  for (int k = 0; k <= 300; ++k) {
    const double w = 3.5 + 0.5 * std::sin(k / 7.0);
    std::snprintf(text, sizeof text, "<CrossSect sta=\"%.3f\">", 3.048 * k);
    xml += text;
    for (const char *surface : {"Top", "Curb", "Sidewalk", "Subgrade"}) {
      xml += std::string("<DesignCrossSectSurf name=\"") + surface + "\">";
      for (const double offset : {-w - 3, -w, 0.0, w, w + 3}) {
        std::snprintf(text, sizeof text, "<CrossSectPnt>%.3f %.3f</CrossSectPnt>", offset, -0.02 * std::fabs(offset));
        xml += text;
      }
      xml += "</DesignCrossSectSurf>";
    }
    xml += "</CrossSect>";
  }
  WriteAll(designs.File("corridor.xml"), xml + "</CrossSects></Alignment></Alignments></LandXML>");
  const std::string command = "exec \"" + std::string(MC_CONVERT) + "\" \"" + designs.File("corridor.xml") + "\" \"" +
                              out.Native() + "/\"";
  // The name each road file keeps, by file.
  const auto roadNames = [&] {
    std::map<std::string, std::string> names;
    for (const std::string &file : out.Entries()) {
      if (!file.ends_with(".rwx")) continue;
      CGeoRoad road;
      georoad_Error error = georoad_NoError;
      if (road.Read(platform::Utf8ToUtf16(out.File(file)).c_str(), &error) == 1) names[file] = road.Name().ToUtf8();
    }
    return names;
  };
  for (const std::string &name : out.Entries()) std::remove(out.File(name).c_str());
  ASSERT_EQ(Convert("-c " + Quoted(command), "/bin/sh").status, 0);
  const std::map<std::string, std::string> names = roadNames();
  ASSERT_EQ(names.size(), 4u);
  // Each run that converts writes every road under its name (a road written again after its
  // write ran out of memory beside the commits' thread was written without one).
  const auto converts = [&](int kilobytes) {
    for (const std::string &name : out.Entries()) std::remove(out.File(name).c_str());
    const Outcome run = Convert("-c " + Quoted("ulimit -v " + std::to_string(kilobytes) + " && " + command), "/bin/sh");
    if (run.status == 0) {
      EXPECT_EQ(roadNames(), names) << kilobytes;
    }
    return run.status == 0;
  };
  int first = 0;
  for (int kilobytes = 32 << 10; kilobytes <= 1 << 20 && !first; kilobytes += 1 << 10)
    if (converts(kilobytes)) first = kilobytes;
  ASSERT_GT(first, 0);
  for (int kilobytes = first; kilobytes <= first + (10 << 10); kilobytes += 512) EXPECT_TRUE(converts(kilobytes)) << kilobytes;
}

// mc-convert built with the tests' allocation hook (MemoryLimitFromEnvironment.cpp), memory
// running out at one allocation of a conversion of the hand-written design: at each of the first
// (the command line, the set-up, the conversion's start and its report), at every 149th after,
// and at each of the last (the summary and the program's end, where no allocation is left). Each run ends in words
// and an exit status, never a signal; the output folder holds only files listed as written
// (or, where the summary ran out, as many as it says), each whole; where every file was written
// the exit status is 0.
TEST(McConvert, MemoryThatRunsOutAtAnAllocationOfTheProgramEndsInWords) {
  TempFolder out;
  const std::string site = Quoted(std::string(MC_LANDXML_FIXTURES) + "/site.xml");
  const auto run = [&](const std::string &at) {
    for (const std::string &name : out.Entries()) std::remove(out.File(name).c_str());
    return Convert("MC_FAIL_ALLOCATION=" + at + " " + Quoted(MC_CONVERT_MEMLIMIT) + " " + site + " " +
                       Quoted(out.Native() + "/"),
                   "/usr/bin/env");
  };
  // What a run says last: its allocations, and whether the one it was to fail came.
  const auto allocations = [](const std::string &output, bool &failed) -> uint64_t {
    const size_t at = output.rfind("memlimit: ");
    if (at == std::string::npos) return 0;
    failed = output.find("allocations, some failed\n", at) != std::string::npos;
    return std::stoull(output.substr(at + 10));
  };

  const Outcome whole = run("count");
  ASSERT_EQ(whole.status, 0) << whole.output;
  bool failed = true;
  const uint64_t total = allocations(whole.output, failed);
  EXPECT_FALSE(failed);
  ASSERT_GT(total, 100u) << whole.output;
  std::map<std::string, std::string> files;
  for (const std::string &name : out.Entries()) files[name] = ReadAll(out.File(name));
  ASSERT_EQ(files.size(), 5u);

  std::vector<uint64_t> limits;
  for (uint64_t at = 0; at < total; ++at)
    if (at < 20 || at % 149 == 0 || at + 10 >= total) limits.push_back(at);
  int allWritten = 0;
  for (const uint64_t at : limits) {
    SCOPED_TRACE(at);
    const Outcome r = run(std::to_string(at));
    ASSERT_TRUE(r.status == 0 || r.status == 1) << r.status << "\n" << r.output;
    EXPECT_GT(allocations(r.output, failed), at) << r.output;
    EXPECT_TRUE(failed) << r.output;
    const std::set<std::string> entries = out.Entries();
    for (const std::string &name : entries) {
      ASSERT_TRUE(files.count(name)) << name;
      // The point and project files hold the time of the conversion.
      if (name.ends_with(".pnx") || name.ends_with(".pjx")) EXPECT_EQ(ReadAll(out.File(name)).size(), files[name].size()) << name;
      else EXPECT_EQ(ReadAll(out.File(name)), files[name]) << name;
    }
    // A summary that ran out: one line that says how many files were written.
    const std::string summaryCut = "(files written: " + std::to_string(entries.size()) + ", result ";
    if (r.output.find("mc-convert: out of memory for the summary (") != std::string::npos ||
        r.output.find("mc-convert: the design does not fit in memory (") != std::string::npos) {
      EXPECT_NE(std::string::npos, r.output.find(summaryCut)) << r.output;
    } else {
      for (const std::string &name : entries)
        EXPECT_NE(std::string::npos, r.output.find("\n  " + out.Native() + "/" + name + "\n")) << name << r.output;
    }
    if (r.status == 0) {
      ++allWritten;
      EXPECT_EQ(entries.size(), files.size()) << r.output;
      continue;
    }
    EXPECT_TRUE(r.output.find("mc-convert: out of memory before the conversion\n") != std::string::npos ||
                r.output.find("the design does not fit in memory") != std::string::npos)
        << r.output;
  }
  // The last allocations are the summary's.
  EXPECT_GT(allWritten, 0);
}

// Only the switch -a merges into an existing project, never the program's own path: run from a
// folder named "x -a", a second conversion replaces the project (the design's 3 points), and one
// with -a merges into it (each point twice).
TEST(McConvert, OnlyTheSwitchMergesNotTheProgramsPath) {
  TempFolder out, programs;
  const std::string folder = programs.File("x -a"), program = folder + "/mc-convert";
  ASSERT_TRUE(std::filesystem::create_directory(folder));
  std::filesystem::create_symlink(MC_CONVERT, program);
  const std::string site = Quoted(std::string(MC_LANDXML_FIXTURES) + "/site.xml") + " " + Quoted(out.Native());
  const auto projectPoints = [&] {
    CPJXFile project;
    pjxfile_Error error = pjxfile_NoError;
    if (project.Read(platform::Utf8ToUtf16(out.File("site.pjx")).c_str(), &error, nullptr) != 1) return -1;
    int points = 0;
    for (uint16_t l = 0; l < project.NumberOfLayers(); ++l) points += static_cast<int>(project.NumberOfPoints(l, 1));
    return points;
  };
  for (const auto &[switches, points] : {std::pair{"", 3}, std::pair{"", 3}, std::pair{"-a ", 6}}) {
    const Outcome r = Convert(switches + site, program);
    EXPECT_EQ(0, r.status) << r.output;
    EXPECT_EQ(points, projectPoints()) << switches << r.output;
  }
}

TEST(McConvert, UsageOnRequest) {
  Outcome help = Convert("-h");
  EXPECT_EQ(0, help.status);
  EXPECT_EQ(0u, help.output.find("usage: mc-convert ")) << help.output;
}

// A wrong command line is refused with a line that says what is wrong, then the usage, and nothing
// is written, neither in the working folder nor in the output folder: an argument that begins with
// "-" and is no option (a mistyped one, wherever it stands), a path missing, empty or one too many, and a
// second "--" (which would name the files "--.pjx" in the working folder). After "--" an argument
// is a path, so that a design named "-x.xml" converts so, and as "./-x.xml".
TEST(McConvert, AWrongCommandLineIsToldAndNothingWritten) {
  TempFolder work, out;
  const std::string site = Quoted(std::string(MC_LANDXML_FIXTURES) + "/site.xml"), to = Quoted(out.Native());
  const struct {
    std::string arguments, refused;
  } cases[] = {
      {site + " --verbos", "no such option: --verbos"},
      {site + " " + to + " --verbos", "no such option: --verbos"},
      {"--verbos " + site + " " + to, "no such option: --verbos"},
      {"-A " + site + " " + to, "no such option: -A"},
      {site + " -", "no such option: -"},
      {site + " " + to + " --plugins", "the option needs a folder: --plugins"},
      {"-x.xml " + to, "no such option: -x.xml"},
      {"", "the design file and the output path are missing"},
      {"-a --", "the design file and the output path are missing"},
      {site, "the output path is missing"},
      // An empty path is told as empty: never the output path taken for the design's.
      {"'' " + to, "the design path is empty"},
      {"'' " + site + " " + to, "the design path is empty"},
      {"-- ''", "the design path is empty"},
      {site + " ''", "the output path is empty"},
      {site + " " + to + " extra", "an argument too many: extra"},
      {"-- " + site + " --", "\"--\" given twice (a path named \"--\" is given as \"./--\")"},
      {"-- " + site + " " + to + " --", "\"--\" given twice (a path named \"--\" is given as \"./--\")"},
  };
  for (const auto &[arguments, refused] : cases) {
    const Outcome r = Convert(arguments, MC_CONVERT, work.Native());
    EXPECT_EQ(2, r.status) << arguments;
    EXPECT_EQ(0u, r.output.find("mc-convert: " + refused + "\nusage: mc-convert ")) << r.output;
    EXPECT_TRUE(work.Entries().empty()) << arguments;
    EXPECT_TRUE(out.Entries().empty()) << arguments;
  }
  std::filesystem::copy_file(std::string(MC_LANDXML_FIXTURES) + "/site.xml", work.File("-x.xml"));
  for (const std::string design : {"-- -x.xml", "./-x.xml", "-a -- -x.xml"}) {
    std::filesystem::remove(out.File("-x.pjx"));
    const Outcome r = Convert(design + " " + to, MC_CONVERT, work.Native());
    EXPECT_EQ(0, r.status) << design << r.output;
    EXPECT_TRUE(out.Entries().count("-x.pjx")) << design << r.output;
  }
  EXPECT_EQ((std::set<std::string>{"-x.xml"}), work.Entries());
}

} // namespace
