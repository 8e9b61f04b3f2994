// The import run and the conversion of layers, points, lines and surfaces, from data objects
// built in memory (no plug-in).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "designimport/CSOProvider.h"
#include "foundation/ColorPalette.h"
#include "platform/MessageQueue.h"
#include "project/CPJXFile.h"
#include "surfaces/CGeoTIN.h"
#include "MathConstants.h"
#include "MemoryLimit.h"

namespace {

// Keeps a copy of every message in order of arrival, so a test can check the sequence after the
// run has ended.
struct Recorder : CIECallback {
  std::vector<CIEMessageDefs> messages;
  void operator()(CIEMessageDefs *m) override { messages.push_back(*m); }
  // Leaves out text messages whose text is empty, because a run also sends text messages that
  // carry only a code. Comparing the result therefore checks wording and order, not the codes.
  std::vector<std::u16string> Texts() const {
    std::vector<std::u16string> out;
    for (const auto &m : messages)
      if (m.kind == eMsgText && !m.text.IsEmpty()) out.push_back(m.text.GetString());
    return out;
  }
  std::vector<int> Kinds() const {
    std::vector<int> out;
    for (const auto &m : messages) out.push_back(m.kind);
    return out;
  }
};

// One run's records and a provider over a project, with the data types asked for.
struct Rig {
  // The provider gets the addresses of the four members above it. It is declared last so that it
  // is destroyed first, while they still exist. For the same reason a Rig must stay where it was
  // built.
  CPJXFile project;
  TIEJobOptions job;
  TIECommonDefinitions settings;
  Recorder recorder;
  std::unique_ptr<CSOProvider> provider;

  // A test can leave out the project or the callback, and the provider then gets a null pointer.
  // Settings are passed by address, so a test may still change them after construction, as the
  // composite line test does with the design path.
  explicit Rig(std::initializer_list<int> types, bool withProject = true, bool withCallback = true) {
    for (int t : types) settings.m_settings.AddDataType(t);
    settings.m_importType = eImportDesignXML;
    settings.m_designPath = CVrxStringT(u"C:\\d\\site.xml");
    provider = std::make_unique<CSOProvider>(withProject ? &project : nullptr, &job, &settings, nullptr,
                                             withCallback ? &recorder : nullptr);
  }
  // The data is built from the same settings the provider reads, so both agree on which data types
  // were asked for. The caller owns it until it is moved into AdoptImport.
  std::unique_ptr<CIEData> NewData() const { return std::make_unique<CIEData>(settings.m_settings); }
};

// The returned reference points into the data object. Moving the unique_ptr on to the provider
// does not move the dataset itself, but the reference ends with the data.
CIEDataset &AddDataset(CIEData &data) { return *data.AddDataset(std::make_unique<CIEDataset>()); }

// Names run from L0 to L(n-1), so in an empty project the number in the name is also the layer's
// index there.
void AddLayers(CIEData &data, int n) {
  for (int i = 0; i < n; ++i) {
    CVrxStringT name = CVrxStringT(u"L") + IntToString(i);
    data.GetDrawDictionary()->AddLayer(std::make_unique<CIELayer>(name));
  }
}

// Points are named from "1" and lie one unit apart in the first coordinate, starting at 100.
// Without a layer argument the layer name stays empty, which is the case that sends a point to the
// "Default" layer.
void AddPoints(CIEDataset &ds, int n, const CVrxStringT &layer = {}) {
  for (int i = 0; i < n; ++i) {
    auto p = std::make_unique<CIEDesignPoint>(CIEStation(100 + i, 200, 10));
    p->SetName(IntToString(i + 1));
    p->SetLayerName(layer);
    ds.AddObject(std::move(p));
  }
}

TEST(ProviderResults, CombinationAndCodeTables) {
  // Each row holds two results and their combination. 17 wins over -1 in either order, while the
  // other values tried win over 17: 17 with 5 gives 5, and 0 with 17 gives 0. One step that falls
  // short thus decides the result of the whole run.
  const int pairs[][3] = {{-1, 17, 17}, {17, -1, 17}, {17, 5, 5}, {5, 17, 5}, {17, -3, -3}, {0, 17, 0}, {-4, 17, -4}};
  for (const auto &p : pairs) EXPECT_EQ(p[2], CSOProvider::CombineResults(p[0], p[1])) << p[0] << "," << p[1];
  // Each row holds a result and its final code. Only 17 gives 0. The last five rows are values
  // without a code of their own, which fall back to 36: 1, 16 and 0, the gap at -9, and -18 just
  // past the lowest listed value.
  const int codes[][2] = {{17, 0},  {-17, 3},  {-16, 4},  {-15, 9},  {-14, 10}, {-13, 16}, {-12, 35},
                          {-11, 13}, {-10, 14}, {-8, 13}, {-7, 22}, {-6, 24},  {-5, 26},  {-4, 28},
                          {-3, 30},  {-2, 32},  {-1, 35}, {1, 36},  {16, 36},  {0, 36},   {-9, 36}, {-18, 36}};
  for (const auto &c : codes) EXPECT_EQ(c[1], CSOProvider::ResultCode(c[0])) << c[0];
}

// 3 layers and 10 points with only points asked for: the two counts, then {1, 0}; a run
// without a callback converts the same.
TEST(ProviderRun, CountsThenFinalResult) {
  for (bool callback : {true, false}) {
    Rig run({eIEDataPoints}, true, callback);
    auto data = run.NewData();
    AddLayers(*data, 3);
    AddPoints(AddDataset(*data), 10, u"L1");
    // AdoptImport hands over the data together with the importer's own result, and FinishImport
    // then converts it. The order matters, since the conversion works on what was adopted.
    run.provider->AdoptImport(std::move(data), eIESuccessWithContent);
    run.provider->FinishImport();
    // The layers come in although only points were asked for, because points are placed on layers
    // by name. "L1" is the second layer, so all ten points are expected at index 1 and none at
    // index 0.
    EXPECT_EQ(3, run.project.NumberOfLayers());
    EXPECT_EQ(10u, run.project.NumberOfPoints(1, 1));
    EXPECT_EQ(0u, run.project.NumberOfPoints(0, 1));
    // Without a callback nothing is recorded, so this pass has to end here: back() on an empty
    // vector is undefined.
    if (!callback) {
      EXPECT_TRUE(run.recorder.messages.empty());
      continue;
    }
    EXPECT_EQ((std::vector<std::u16string>{u"3 layers imported.", u"10 points imported."}), run.recorder.Texts());
    const CIEMessageDefs &last = run.recorder.messages.back();
    EXPECT_EQ(eMsgStatus, last.kind);
    EXPECT_EQ(0, last.code);
    // A finished run leaves the provider idle and no longer holding the data.
    EXPECT_EQ(CSOProvider::eIdle, run.provider->GetRunState());
    EXPECT_EQ(nullptr, run.provider->GetData());
  }
}

TEST(ProviderRun, FinalMessageOfImporterAndConversionResults) {
  struct Case {
    // The result the importer claims is set apart from what the dataset really holds, so the cases
    // show which of the two decides the final code. In the third case there are points to convert,
    // yet the importer's "nothing found" still gives 35.
    EIEResult importer;
    bool content;
    int code;
    const char16_t *text;
  } cases[] = {
      {eIESuccess, true, 36, u"Export Finished With Errors !"}, // success without content: code 36
      {eIESuccess, false, 35, u""},
      {eIENothingFound, true, 35, u""},
      {eIENoFactory, true, 13, u""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.importer);
    Rig run({eIEDataPoints});
    auto data = run.NewData();
    // The dataset is added in every case, so a case without content means an empty dataset rather
    // than none.
    CIEDataset &ds = AddDataset(*data);
    if (c.content) AddPoints(ds, 2);
    run.provider->AdoptImport(std::move(data), c.importer);
    run.provider->FinishImport();
    EXPECT_EQ(c.code, run.recorder.messages.back().code);
    EXPECT_EQ(std::u16string(c.text), run.recorder.messages.back().text.GetString());
  }
}

// The importer's texts reach the host as text messages {8, 0} as soon as it is done: a refusal's
// reason before the refusal, a note on what was not used before the conversion's counts.
TEST(ProviderRun, ImporterTextsComeFirst) {
  // Turns a run into a short list. A message with text becomes "code:text", and a status or empty
  // text message becomes "kind/code", so "8/49" is a text message with code 49 and no text. Other
  // kinds, such as positions, are dropped to keep the expected lists short.
  auto summary = [](const Recorder &r) {
    std::vector<std::string> out;
    for (const auto &m : r.messages) {
      if (m.kind == eMsgText && !m.text.IsEmpty()) out.push_back(std::to_string(m.code) + ":" + m.text.ToUtf8());
      else if (m.kind == eMsgText || m.kind == eMsgStatus)
        out.push_back(std::to_string(m.kind) + "/" + std::to_string(m.code));
    }
    return out;
  };
  Rig refused({eIEDataPoints});
  auto data = refused.NewData();
  data->AddMessage(u"a face refers to the missing surface point 999999");
  // The closing status code 30 is the one the code table gives for -3. No count texts may appear
  // between the reason and the refusal.
  refused.provider->AdoptImport(std::move(data), eIEMalformed);
  refused.provider->FinishImport();
  EXPECT_EQ(summary(refused.recorder),
            (std::vector<std::string>{"0:a face refers to the missing surface point 999999", "8/49", "1/30"}));

  Rig read({eIEDataPoints});
  // The earlier object was moved into the first provider, so the variable needs fresh data before
  // it is used again.
  data = read.NewData();
  // A single point also checks the singular wording, "1 point imported."
  AddPoints(AddDataset(*data), 1);
  data->AddMessage(u"2 of the 3 cross sections of alignment \"A\" hold no design surface and give no template");
  read.provider->AdoptImport(std::move(data), eIESuccessWithContent);
  read.provider->FinishImport();
  EXPECT_EQ(summary(read.recorder),
            (std::vector<std::string>{
                "0:2 of the 3 cross sections of alignment \"A\" hold no design surface and give no template",
                "1/41", "1/40", "0:1 point imported.", "1/0"}));
}

TEST(ProviderRun, LayerCountTexts) {
  struct Case {
    // 15 asks for layers themselves and 2 for points. The first case shows that an empty layer
    // table still gets a count text when layers were asked for.
    std::initializer_list<int> types;
    // False gives the provider a null project, which makes the layer step fail.
    bool project;
    std::vector<std::u16string> texts;
    int code;
  } cases[] = {
      {{15}, true, {u"No layers imported."}, 35},
      {{2}, true, {u"No points imported."}, 35}, // layers asked only through points: no layer text
      {{2}, false, {u"Import layers : Error !"}, 35},
  };
  for (const auto &c : cases) {
    Rig run(c.types, c.project);
    auto data = run.NewData();
    AddDataset(*data);
    run.provider->AdoptImport(std::move(data), eIESuccessWithContent);
    run.provider->FinishImport();
    EXPECT_EQ(c.texts, run.recorder.Texts());
    EXPECT_EQ(c.code, run.recorder.messages.back().code);
  }
  // The failed layer step: {16} before its text, and the point step does not run.
  Rig run({2}, false);
  run.provider->AdoptImport(run.NewData(), eIESuccessWithContent);
  run.provider->FinishImport();
  auto kinds = run.recorder.Kinds();
  auto error = std::find(kinds.begin(), kinds.end(), int(eMsgErrorFollows));
  // This has to be an ASSERT: with no such message, the iterator read on the next line would be
  // the end iterator.
  ASSERT_NE(kinds.end(), error);
  EXPECT_EQ(eMsgText, *(error + 1));
  // No message may carry the points code, which shows that the point step was never started rather
  // than started and failed.
  for (const auto &m : run.recorder.messages) EXPECT_NE(eCodePoints, m.code);
}

TEST(ProviderStop, CheckStopPumpsEveryIntervalAndStopsTheStep) {
  Rig run({eIEDataPoints});
  int pumped = 0;
  platform::CWinThread *thread = platform::AfxGetThread();
  // The handler belongs to the thread, not to this test, and it captures locals by reference. The
  // previous one is kept and put back further down, before those locals go out of scope.
  auto previous = thread->SetMessageHandler([&](const platform::MSG &) { ++pumped; });
  auto post = [] { platform::PostThreadMessageW(platform::GetCurrentThreadId(), 0x400, 0, 0); };
  int at = 0;
  for (int item : {0, 1, 49, 50, 99, 100, 150}) {
    post();
    run.provider->CheckStop(50, item);
    // Only a call that really pumped is checked: its item must be a positive multiple of 50.
    // Messages posted at 0, 1 and 49 wait until item 50, where the count goes from 0 to 4. It
    // reaches 6 at item 100 and 7 at item 150, which also leaves the queue empty for the second
    // half.
    if (pumped > at) {
      EXPECT_EQ(0, item % 50) << item;
      EXPECT_GT(item, 0);
      at = pumped;
    }
  }
  EXPECT_EQ(7, pumped); // each pump empties the queue of what was posted before it
  // A stop asked for from a handler during the conversion ends the point step with 0.
  thread->SetMessageHandler([&](const platform::MSG &) { run.provider->RequestStop(); });
  auto data = run.NewData();
  AddPoints(AddDataset(*data), 250);
  run.provider->AdoptImport(std::move(data), eIESuccessWithContent);
  // The message must be waiting before FinishImport starts, because the handler runs only when the
  // conversion pumps the queue. With 250 points the step is long enough to reach such a pump
  // before it ends.
  post();
  run.provider->FinishImport();
  thread->SetMessageHandler(previous);
  // A stop is noticed at a pump and not at once, so 101 of the 250 points are already in the
  // project.
  EXPECT_EQ(101u, run.project.NumberOfPoints(0, 1)); // the points up to the stop stay
  const auto &m = run.recorder.messages;
  // Guards the two index calculations below, which would wrap around on a shorter list.
  ASSERT_GE(m.size(), 2u);
  EXPECT_EQ(eMsgStopDone, m[m.size() - 1].kind);
  // The stopped step returns 0, which wins over the importer's 17, and the code table turns 0 into
  // 36. The stop message comes after this status as the very last one.
  EXPECT_EQ(36, m[m.size() - 2].code);
}

// ---------------------------------------------------------------------------------------------

TEST(ProviderLayers, ColourCarriesOverStateAndSymbol) {
  Rig run({15});
  auto data = run.NewData();
  auto *dict = data->GetDrawDictionary();
  auto red = std::make_unique<CIELayer>(u"Red");
  // Red sits in the low byte, as in a Windows COLORREF.
  red->SetLineProperties(std::make_unique<CIEDrawProperties>(0x0000FF));
  dict->AddLayer(std::move(red));
  // The order of adding matters here: the colour is carried over from the layer converted just
  // before.
  auto plain = std::make_unique<CIELayer>(u"Plain"); // no properties: takes the red before it
  plain->SetPlot(false);
  dict->AddLayer(std::move(plain));
  auto marked = std::make_unique<CIELayer>(u"Marked");
  auto pt = std::make_unique<CIEDrawPointProperties>();
  // The mark style belongs to the point properties and ends up as the pixel symbol of this layer,
  // checked at the end of the test.
  pt->SetMarkStyle(3);
  pt->SetColor(0xFFFFFF);
  marked->SetLineProperties(std::make_unique<CIEDrawProperties>(0x0000FF));
  marked->SetPointProperties(std::move(pt)); // the point colour wins
  marked->SetActive(false);
  dict->AddLayer(std::move(marked));
  // This layer takes index 0, so the imported ones follow at 1, 2 and 3. The dictionary entry of
  // the same name then finds it present and is neither added again nor counted, hence 3 counted
  // and 4 in the project.
  run.project.CreateNewLayer(u"Existing", 1, nullptr, nullptr);
  dict->AddLayer(std::make_unique<CIELayer>(u"Existing"));

  int counter = 0;
  EXPECT_EQ(17, run.provider->ImportLayers(dict, counter));
  EXPECT_EQ(3, counter);
  ASSERT_EQ(4, run.project.NumberOfLayers());
  uint8_t redIndex = run.project.GetColorPalette().FindClosestColor(0x0000FF);
  EXPECT_EQ(redIndex, run.project.LayerColorIdx(1));
  EXPECT_EQ(redIndex, run.project.LayerColorIdx(2));
  EXPECT_EQ(ColorPalette::GetWhiteColorIndex(), run.project.LayerColorIdx(3));
  // The lowest state bit is set for the ordinary layer and clear for the other two. Switching off
  // plotting and making a layer inactive each clear it.
  EXPECT_EQ(1, run.project.LayerState(1) & 1);
  EXPECT_EQ(0, run.project.LayerState(2) & 1);
  EXPECT_EQ(0, run.project.LayerState(3) & 1);
  // One 16-bit mask per row, with the bit number as the column. The rows not listed are zero by
  // the rules of C++ and must be blank in the project too. Layer 1 has no point properties, so its
  // whole symbol has to be blank.
  const uint16_t style3[16] = {0, 0, 0, 0, 0, 0, 0x0380, 0x07C0, 0x07C0, 0x07C0, 0x0380};
  for (int row = 0; row < 16; ++row)
    for (int bit = 0; bit < 16; ++bit) {
      int want = (style3[row] >> bit) & 1;
      EXPECT_EQ(want, run.project.SymbolPixel(3, row, bit) ? 1 : 0) << row << "/" << bit;
      EXPECT_EQ(0, run.project.SymbolPixel(1, row, bit) ? 1 : 0);
    }
}

TEST(ProviderPoints, LayerRuleAndFailedAdd) {
  Rig run({eIEDataPoints});
  auto data = run.NewData();
  CIEDataset &ds = AddDataset(*data);
  // The point has no layer name and the project has no layers, so the step has to create "Default"
  // in white for it.
  AddPoints(ds, 1);
  auto other = std::make_unique<CIEDesignPoint>(CIEStation(1, 2, 3), eIEObjOtherPoint);
  ds.AddObject(std::move(other)); // counted, not added
  int counter = 0;
  EXPECT_EQ(17, run.provider->ImportPoints(&ds, nullptr, counter));
  // The counter covers the objects handled, not the points stored: 2 are counted while the project
  // holds 1.
  EXPECT_EQ(2, counter);
  ASSERT_EQ(1, run.project.NumberOfLayers());
  EXPECT_EQ(std::u16string(u"Default"), run.project.LayerName(0));
  EXPECT_EQ(ColorPalette::GetWhiteColorIndex(), run.project.LayerColorIdx(0));
  EXPECT_EQ(1u, run.project.NumberOfPoints(0, 1));
  // Masking and comparing with the same value requires all three bits to be set and leaves the
  // other flags open.
  EXPECT_EQ(0x40009u, run.project.PointFlags(0, 0) & 0x40009u);

  // Unlike an empty name, a name that is given but unknown does not create a layer. The step ends
  // with an error instead.
  AddPoints(ds, 1, u"Nowhere"); // a layer the project does not have
  counter = 0;
  EXPECT_EQ(eIENoProject, run.provider->ImportPoints(&ds, nullptr, counter));
}

TEST(ProviderLines, ClosedPolylinesAndArcs) {
  Rig run({eIEDataLines});
  auto data = run.NewData();
  CIEDataset &ds = AddDataset(*data);
  // The stations run round a square of side 10: (0,0), (10,0), (10,10), (0,10). With two stations
  // only the first side is left. The bulge goes on the first station alone.
  auto polyline = [&](int stations, bool closed, double firstBulge) {
    auto p = std::make_unique<CIEPolyLine>();
    for (int k = 0; k < stations; ++k) {
      CIEStation s(10.0 * (k == 1 || k == 2), 10.0 * (k >= 2), 0);
      if (k == 0) s.SetBulge(firstBulge);
      p->AddStation(s);
    }
    p->SetClosed(closed);
    ds.AddObject(std::move(p));
  };
  // The three polylines are all marked closed but end up differently. The straight square keeps 4
  // vertices and the closed flag. The one with a bulge becomes an open line of 5 vertices, whose
  // added last vertex repeats the first with its bulge of 0.5. Two stations enclose nothing and
  // stay an open line.
  polyline(4, true, 0);
  polyline(4, true, 0.5);
  polyline(2, true, 0);
  ds.AddObject(std::make_unique<CIEArc>(CIEStation(100, 200, 5), 10, 0, 90));
  int counter = 0;
  EXPECT_EQ(17, run.provider->ImportLines(&ds, nullptr, counter));
  EXPECT_EQ(4, counter);
  CPJXFile &p = run.project;
  EXPECT_EQ(4, p.PLineVCount(0, 0));
  EXPECT_TRUE(p.PLineClosed(0, 0));
  EXPECT_EQ(5, p.PLineVCount(0, 1));
  EXPECT_FALSE(p.PLineClosed(0, 1));
  EXPECT_EQ(0.5, p.PLineBulge(0, 1, 4));
  EXPECT_EQ(2, p.PLineVCount(0, 2));
  EXPECT_FALSE(p.PLineClosed(0, 2));
  // The arc: from (N 100, E 210) counter-clockwise to (N 110, E 200), a quarter circle.
  ASSERT_EQ(2, p.PLineVCount(0, 3));
  EXPECT_NEAR(100, p.PLineNEZ(0, 3, 0).northing, 1e-9);
  EXPECT_NEAR(210, p.PLineNEZ(0, 3, 0).easting, 1e-9);
  EXPECT_NEAR(110, p.PLineNEZ(0, 3, 1).northing, 1e-9);
  EXPECT_NEAR(200, p.PLineNEZ(0, 3, 1).easting, 1e-9);
  // A bulge is the tangent of a quarter of the arc's angle. For 90 degrees that is tan(22.5°),
  // about 0.414, and positive because the arc runs counter-clockwise.
  EXPECT_NEAR(std::tan(kPi / 8), p.PLineBulge(0, 3, 0), 1e-6);
  EXPECT_NEAR(10, p.PLineBulgeRadius(0, 3, 0), 1e-4);
  EXPECT_EQ(4, p.PLineFlags(0, 3) & 4);
}

TEST(ProviderLines, CompositeLinesOnTheDesignLayer) {
  // The layer is named after the design file without folder or extension, with either kind of
  // slash. An empty path falls back to "DEFAULT".
  for (const char16_t *path : {u"C:\\d\\site.xml", u"/d/site.xml", u""}) {
    Rig run({eIEDataLines});
    run.settings.m_designPath = CVrxStringT(path);
    auto data = run.NewData();
    CIEDataset &ds = AddDataset(*data);
    auto line = std::make_unique<CIEHorizontalAlignment>();
    auto straight = std::make_unique<CIELine2D>();
    straight->SetPosition(CIELine2D::eStart, {0, 0});
    straight->SetPosition(CIELine2D::eEnd, {0, 10});
    // This slot holds two heights and no place: 100 at the start of the line and 100.5 at its end.
    straight->SetPosition(CIELine2D::eElevations, {100, 100.5});
    line->AddSegment(std::move(straight));
    auto curve = std::make_unique<CIECurve>(); // a quarter circle turning left
    curve->SetPosition(CIECurve::eStart, {0, 10});
    curve->SetPosition(CIECurve::eCentre, {10, 10});
    curve->SetPosition(CIECurve::eEnd, {10, 20});
    // The radius is negative for this left turn, while the resulting bulge is positive. The first
    // coordinate is the northing, so the line heads east and the centre lies north of it.
    curve->SetDataValue(CIECurve::eRadius, -10);
    line->AddSegment(std::move(curve));
    ds.AddCompositeLine(std::move(line));
    int counter = 0;
    EXPECT_EQ(17, run.provider->ImportLines(&ds, nullptr, counter)); // the count is shared
    EXPECT_EQ(1, counter);
    ASSERT_EQ(1, run.project.NumberOfLayers());
    EXPECT_EQ(std::u16string(*path ? u"site" : u"DEFAULT"), run.project.LayerName(0));
    CPJXFile &p = run.project;
    // Two elements give three vertices because the line's end and the curve's start coincide at
    // (0,10) and are stored once. The bulge sits on the vertex where the arc begins, index 1, and
    // the last vertex has none since nothing follows it.
    ASSERT_EQ(3, p.PLineVCount(0, 0));
    EXPECT_EQ(100, p.PLineNEZ(0, 0, 0).elevation);
    EXPECT_EQ(100.5, p.PLineNEZ(0, 0, 1).elevation);
    EXPECT_NEAR(std::tan(kPi / 8), p.PLineBulge(0, 0, 1), 1e-9);
    EXPECT_EQ(0, p.PLineBulge(0, 0, 2));
  }
}

// An element of a kind the conversion has no shape for is left out of its line, and a text names
// it; the line goes on from its last vertex.
TEST(ProviderLines, AnElementOfAnUnknownKindIsNamed) {
  Rig run({eIEDataLines});
  auto data = run.NewData();
  CIEDataset &ds = AddDataset(*data);
  auto line = std::make_unique<CIEHorizontalAlignment>();
  line->SetName(u"Kerb");
  // Makes two straight pieces, from 0 to 10 and from 20 to 30, with the unknown element between
  // them. It is added only after the first piece, which makes it element 2 when counting from 1.
  for (double n : {0.0, 20.0}) {
    auto straight = std::make_unique<CIELine2D>();
    straight->SetPosition(CIELine2D::eStart, {n, 0});
    straight->SetPosition(CIELine2D::eEnd, {n + 10, 0});
    line->AddSegment(std::move(straight));
    if (n > 0) continue;
    auto odd = std::make_unique<CIESegment>(9);
    odd->SetPosition(0, {10, 0});
    line->AddSegment(std::move(odd));
  }
  ds.AddCompositeLine(std::move(line));
  int counter = 0;
  EXPECT_EQ(17, run.provider->ImportLines(&ds, nullptr, counter));
  std::vector<std::string> texts;
  for (const auto &m : run.recorder.messages)
    if (m.kind == eMsgText) texts.push_back(m.text.ToUtf8());
  EXPECT_NE(texts.end(), std::find(texts.begin(), texts.end(),
                                   "line \"Kerb\": element 2, of a kind the conversion has no shape for (9), is left "
                                   "out (it starts at N 10.000 E 0.000)"))
      << ::testing::PrintToString(texts);
  // The vertices lie at 0, 10, 20 and 30. The second piece does not start where the first one
  // ended, so its start is stored as a vertex of its own, and the gap is bridged by a straight
  // stretch.
  ASSERT_EQ(4, run.project.PLineVCount(0, 0));
  EXPECT_EQ(20, run.project.PLineNEZ(0, 0, 2).northing);
}

TEST(ProviderSurfaces, TrianglesBecomeOneTinAndEmptySurfacesAreSkipped) {
  Rig run({eIEDataSurfaces});
  auto data = run.NewData();
  CIEDataset &ds = AddDataset(*data);
  auto s = std::make_unique<CIESurface>();
  for (auto p : {CIEPosition3D{0, 0, 1}, CIEPosition3D{0, 10, 2}, CIEPosition3D{10, 10, 3}, CIEPosition3D{10, 0, 4}})
    s->AddPosition(p);
  // Triangles refer to positions by index from 0, in the order they were added. These two share
  // the diagonal from 0 to 2 and together cover the square.
  s->AddTriangle(0, 1, 2);
  s->AddTriangle(0, 2, 3);
  ds.AddSurface(std::move(s));
  ds.AddSurface(std::make_unique<CIESurface>(u"Empty"));
  int counter = 0;
  EXPECT_EQ(17, run.provider->ImportSurfaces(&ds, counter));
  // The surface without triangles is not counted and makes no TIN, yet the step still returns 17.
  EXPECT_EQ(1, counter);
  ASSERT_EQ(1, run.project.NumberOfTins());
  // The first surface was given no name, so it gets this fallback.
  EXPECT_EQ(std::u16string(u"IE_SURFACE"), run.project.Tin(0)->Name().GetString());
  std::vector<int> positions;
  for (const auto &m : run.recorder.messages)
    if (m.kind == eMsgPosition) positions.push_back(m.position);
  EXPECT_EQ((std::vector<int>{1, 2}), positions);
}

// A surface whose TIN finds no memory is the design not fitting in memory (eIEOutOfMemory, or the
// std::bad_alloc that the conversion turns into it), never a surface passed over as one without
// a mesh: memory fails at each allocation of the surface step in turn.
TEST(ProviderSurfaces, ATinWithoutMemoryIsTheDesignNotFitting) {
  // Builds a grid of 4 by 4 positions, where row j and column i have index 4 * j + i. Each of the
  // 9 cells is split into two triangles, 18 in all. For j = 1 and i = 2 they are 6, 7, 11 and 6,
  // 11, 10.
  const auto surfaceData = [](Rig &run) {
    auto data = run.NewData();
    auto s = std::make_unique<CIESurface>(u"Top");
    for (int j = 0; j < 4; ++j)
      for (int i = 0; i < 4; ++i) s->AddPosition(CIEPosition3D{10.0 * j, 10.0 * i, 1.0 * (i + j)});
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 3; ++i) {
        s->AddTriangle(4 * j + i, 4 * j + i + 1, 4 * j + i + 5);
        s->AddTriangle(4 * j + i, 4 * j + i + 5, 4 * j + i + 4);
      }
    AddDataset(*data).AddSurface(std::move(s));
    return data;
  };
  memlimit::OneThread oneThread;
  // Runs without a callback, so the recorder's growing list adds no allocations to the count.
  Rig counted({eIEDataSurfaces}, true, false);
  // The data is built outside the counted call, so that only allocations of the surface step
  // itself are numbered.
  auto countedData = surfaceData(counted);
  const uint64_t total = memlimit::CountAllocations([&] {
    int counter = 0;
    EXPECT_EQ(17, counted.provider->ImportSurfaces(countedData->GetDatasetAt(0), counter));
  });
  uint64_t failed = 0;
  // Index "at" picks the allocation at which memory starts to fail. The loop ends at the first
  // index that breaks an expectation, as later ones would mostly repeat the same report.
  for (uint64_t at = 0; at < total && !HasFailure(); ++at) {
    SCOPED_TRACE(at);
    // Each round needs a new project, since a run that failed halfway may leave something behind
    // in the old one.
    Rig run({eIEDataSurfaces}, true, false);
    auto data = surfaceData(run);
    int counter = 0, result = 0;
    const bool ran = memlimit::FailingFrom(at, [&] {
      try {
        result = run.provider->ImportSurfaces(data->GetDatasetAt(0), counter);
      } catch (const std::bad_alloc &) {
        result = eIEOutOfMemory;
      }
    });
    // Success despite failing memory is accepted only with the complete TIN of 18 triangles. A
    // surface silently passed over would also return 17 but leave no TIN, and that is what this
    // catches.
    if (result == 17) {
      EXPECT_EQ(run.project.NumberOfTins(), 1);
      EXPECT_EQ(run.project.Tin(0)->NumberOfTriangles(), 18u);
      continue;
    }
    EXPECT_TRUE(ran);
    EXPECT_EQ(result, eIEOutOfMemory);
    ++failed;
  }
  // Without this the test would also pass if no allocation had ever failed, and would then prove
  // nothing.
  EXPECT_GT(failed, 0u);
}

} // namespace
