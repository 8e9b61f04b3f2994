// The as-built update parameters: the configurations and their selection, the predicates'
// texts, and the parameters in the machine document (golden file typed in from the layout).
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "MachineTestSupport.h"
#include "machinexml/AsBuiltUpdateParameters.h"

namespace {

using Params = AsBuiltUpdateParameters;
using Config = Params::Configuration;

// Compares the whole text, not a part of it, so changing one word of a message fails the caller.
// The failure for a missing error is non-fatal, which lets the checks after it run. An exception
// of another type is not caught here and ends the test as a failure.
void ExpectThrows(const char *text, const std::function<void()> &call) {
  try {
    call();
    ADD_FAILURE() << "no error, expected " << text;
  } catch (const std::runtime_error &error) {
    EXPECT_STREQ(text, error.what());
  }
}

// default (every predicate at 0), night (none at 0) and finish; night selected.
Params ThreeConfigurations() {
  Params p;
  p.AddConfiguration(Config{});
  // The values follow the declaration order of the members, the name first and the limit last. A
  // new member put between them would shift what each value initialises.
  p.AddConfiguration(Config{u"night", Params::ElevationPredicate::Lower, Params::DirectionPredicate::Forward,
                            Params::ValveControlPredicate::Automatic, Params::PositionQualityPredicate::Always,
                            Params::DesignProximityPredicate::InBoundary, 1.5});
  // Three members are set and the other predicates stay at their defaults, so the golden file
  // covers a configuration that is only partly written out.
  Config finish{u"finish"};
  finish.Direction = Params::DirectionPredicate::Reverse;
  finish.DesignProximity = Params::DesignProximityPredicate::InVertical;
  finish.DesignProximityLimit = 0.02;
  p.AddConfiguration(finish);
  // Must follow the adding of "night": selecting a name that is not there falls back to "default"
  // without an error, and the golden file would then carry another selection.
  p.SelectConfiguration(u"night");
  return p;
}

TEST(AsBuiltUpdateParameters, ConfigurationsAndSelection) {
  Params p;
  // A new object already names "default" as selected although it holds no configuration. Asking
  // for the name works in that state, while asking for the configuration itself throws.
  EXPECT_EQ(CString(u"default"), p.GetSelectedConfigurationName());
  ExpectThrows("Selected configuration not found: default", [&] { p.GetSelectedConfiguration(); });
  // Neither the requested name nor the fallback exists yet, so the text names both. Once "default"
  // has been added, the same call succeeds further down.
  ExpectThrows("Select failed - configuration not found: night or default", [&] { p.SelectConfiguration(u"night"); });
  ExpectThrows("Configuration not found: x or default", [&] { p.TryGetConfiguration(u"x"); });

  p.AddConfiguration(Config{});
  ExpectThrows("Duplicate configuration: default", [&] { p.AddConfiguration(Config{}); });
  p.AddConfiguration(Config{u"Default", Params::ElevationPredicate::Higher}); // names are case-sensitive
  EXPECT_EQ(2u, p.GetConfigurations().size());
  // The return value is the name that was really selected, which is how a caller learns that
  // "night" was replaced by the fallback.
  EXPECT_EQ(CString(u"default"), p.SelectConfiguration(u"night"));
  EXPECT_EQ(CString(u"Default"), p.SelectConfiguration(u"Default"));
  EXPECT_EQ(Params::ElevationPredicate::Higher, p.GetSelectedConfiguration().Elevation);
  // The two lookups differ on an unknown name: this one hands out "default" in its place,
  // GetConfiguration throws.
  EXPECT_EQ(CString(u"default"), p.TryGetConfiguration(u"x").Name);
  ExpectThrows("Configuration not found: x", [&] { p.GetConfiguration(u"x"); });

  // A removed selection is reported when asked for; removing what is not there does nothing.
  p.RemoveConfiguration(u"Default");
  p.RemoveConfiguration(u"nothing");
  EXPECT_EQ(1u, p.GetConfigurations().size());
  // Removing a configuration leaves the selected name as it was, so the error still speaks of
  // "Default" after that configuration has gone.
  ExpectThrows("Selected configuration not found: Default", [&] { p.GetSelectedConfiguration(); });
  // A failed selection leaves "default" selected.
  p.RemoveConfiguration(u"default");
  ExpectThrows("Select failed - configuration not found: Default or default", [&] { p.SelectConfiguration(u"Default"); });
  EXPECT_EQ(CString(u"default"), p.GetSelectedConfigurationName());
  // Names go into the texts in the Windows code page.
  p.AddConfiguration(Config{u"Gr\u00f6\u00dfe"});
  // The literal is split because a hex escape takes every hex digit that follows: unsplit, the
  // final e would be read as part of \xdf.
  ExpectThrows("Duplicate configuration: Gr\xf6\xdf" "e", [&] { p.AddConfiguration(Config{u"Gr\u00f6\u00dfe"}); });
}

TEST(AsBuiltUpdateParameters, PredicateTexts) {
  EXPECT_EQ(CString(u"in_boundary"), Params::DesignProximityPredicate_ToString(Params::DesignProximityPredicate::InBoundary));
  EXPECT_EQ(CString(u"fixed"), Params::PositionQualityPredicate_ToString(Params::PositionQualityPredicate::Fixed));
  EXPECT_EQ(Params::ValveControlPredicate::Manual, Params::ValveControlPredicate_FromString(u"manual"));
  // The value 3 is the first one past the direction table and -1 lies before it, so both bounds of
  // the check are covered.
  ExpectThrows("Invalid DirectionPredicate - out of range",
               [] { Params::DirectionPredicate_ToString(static_cast<Params::DirectionPredicate>(3)); });
  ExpectThrows("Invalid DirectionPredicate - out of range",
               [] { Params::DirectionPredicate_ToString(static_cast<Params::DirectionPredicate>(-1)); });
  ExpectThrows("Invalid PositionQualityPredicate - out of range",
               [] { Params::PositionQualityPredicate_ToString(static_cast<Params::PositionQualityPredicate>(2)); });
  // The texts are matched with their case: "fixed" is what the writer gives for this predicate,
  // and "Fixed" is refused.
  ExpectThrows("Invalid PositionQualityPredicate - string not recognised",
               [] { Params::PositionQualityPredicate_FromString(u"Fixed"); });
  ExpectThrows("Invalid ElevationPredicate - string not recognised", [] { Params::ElevationPredicate_FromString(u""); });
}

// A document whose Machine holds `body`, the Machine current.
void LoadAsBuilt(TestMachineFile &f, const std::u16string &body) {
  // The selection is "finish" for every body. A body without a configuration of that name
  // therefore falls back to "default", and is refused if that is missing too.
  LoadMachine(f, u"<AsBuiltUpdateParameters selectedConfigurationName=\"finish\">" + body + u"</AsBuiltUpdateParameters>");
}

TEST(AsBuiltDocument, AsItsGoldenFile) {
  const std::string golden = ReadAll(FixturePath("AsBuiltUpdateParameters.xml"));
  // A fixture that cannot be read would otherwise show up as a confusing mismatch further down.
  ASSERT_FALSE(golden.empty());
  TestMachineFile f;
  NewMachineDocument(f);
  ASSERT_TRUE(f.CreateRecord(ThreeConfigurations())) << U8(f.LastError());
  EXPECT_EQ(golden, f.WriteToStringUtf8(true).str());

  // Reads the golden text into a second document, so the reader is tested against the file and not
  // against what the writer above left in memory.
  TestMachineFile r;
  ASSERT_TRUE(r.ReadFromString(CString::FromUtf8(golden)));
  XMLMachine header;
  // Loading selects no Machine. Extracting the header at position 0 makes the first one current,
  // and without that the next read fails with "No Machine Element".
  ASSERT_TRUE(r.ExtractHeader(header, 0));
  Params read;
  ASSERT_TRUE(r.ExtractRecord(read)) << U8(r.LastError());
  EXPECT_TRUE(read == ThreeConfigurations());
  EXPECT_EQ(CString(u"night"), read.GetSelectedConfigurationName());
  // Modify writes the element anew at the end of the Machine. It was the last child already, so
  // the text must come out byte for byte the same.
  ASSERT_TRUE(r.ModifyRecord(read));
  EXPECT_EQ(golden, r.WriteToStringUtf8(true).str());
}

// The limit is written with a point whatever the locale; a comma in its place reads as one.
TEST(AsBuiltDocument, TheLimitInAnyLocale) {
  CommaLocale comma;
  if (!comma.Ok()) GTEST_SKIP() << "no locale with a decimal comma can be had here";
  TestMachineFile f;
  NewMachineDocument(f);
  ASSERT_TRUE(f.CreateRecord(ThreeConfigurations()));
  EXPECT_EQ(ReadAll(FixturePath("AsBuiltUpdateParameters.xml")), f.WriteToStringUtf8(true).str());
  // All three spellings must give 1.5. A reader that stopped at the comma would return 1 for
  // "1,5", and one that took it for a thousands separator would return 15000 for "1,5000".
  for (const char16_t *limit : {u"1,5000", u"1.5", u"1,5"}) {
    LoadAsBuilt(f, u"<Configuration name=\"default\"/><Configuration name=\"finish\">"
                   u"<DesignProximity when=\"in_vertical\" limit=\"" + std::u16string(limit) + u"\"/></Configuration>");
    Params p;
    ASSERT_TRUE(f.ExtractRecord(p)) << U8(f.LastError());
    EXPECT_EQ(1.5, p.GetSelectedConfiguration().DesignProximityLimit);
  }
}

TEST(AsBuiltDocument, WhatAReadTakesAndRefuses) {
  TestMachineFile f;
  // Missing predicates keep their defaults; an unknown selection falls back to "default".
  LoadMachine(f, u"<AsBuiltUpdateParameters selectedConfigurationName=\"dusk\"><Configuration name=\"default\">"
                 u"<PositionQuality when=\"always\"/><Other/></Configuration></AsBuiltUpdateParameters>");
  Params p;
  ASSERT_TRUE(f.ExtractRecord(p)) << U8(f.LastError());
  EXPECT_EQ(CString(u"default"), p.GetSelectedConfigurationName());
  // The empty braces stand for predicates at their defaults. The parentheses are needed because
  // the macro would otherwise split its argument at the commas inside the braces.
  EXPECT_TRUE(p.GetConfiguration(u"default") == (Config{u"default", {}, {}, {}, Params::PositionQualityPredicate::Always}));

  // A predicate element may be missing altogether, but one that is present must have its
  // attributes: "when" on Direction, and "limit" as well on DesignProximity.
  const struct {
    const char16_t *body;
    const char16_t *error;
  } refused[] = {
      {u"", u"Configuration not found: default"},
      {u"<Configuration/>", u"Attribute not found"},
      {u"<Configuration name=\"default\"><Elevation when=\"Always\"/></Configuration>",
       u"Invalid ElevationPredicate - string not recognised"},
      {u"<Configuration name=\"default\"><Direction/></Configuration>", u"Attribute not found"},
      {u"<Configuration name=\"default\"><DesignProximity when=\"in_boundary\"/></Configuration>", u"Attribute not found"},
      {u"<Configuration name=\"default\"/><Configuration name=\"default\"/>", u"Duplicate configuration: default"},
      {u"<Configuration name=\"my default|1\"/>", u"Configuration not found: default"}, // read past as a sample
  };
  for (const auto &c : refused) {
    SCOPED_TRACE(U8(CString(c.body)));
    LoadAsBuilt(f, c.body);
    // Starts from a full record, so the comparison at the end proves that a failed read leaves the
    // caller's parameters untouched, even when the body was partly valid.
    Params kept = ThreeConfigurations();
    EXPECT_FALSE(f.ExtractRecord(kept));
    EXPECT_EQ(CString(u"ExtractRecord(AsBuiltUpdateParameters): ") + c.error, f.LastError());
    EXPECT_TRUE(kept == ThreeConfigurations());
  }
  // A Machine without the element gives a different error from an element that is there but holds
  // no configuration.
  LoadMachine(f, u"");
  EXPECT_FALSE(f.ExtractRecord(p));
  EXPECT_EQ(CString(u"ExtractRecord(AsBuiltUpdateParameters): Element not found: AsBuiltUpdateParameters"), f.LastError());
}

TEST(AsBuiltDocument, EmptyParametersAndEveryPredicateAtItsDefault) {
  TestMachineFile f;
  NewMachineDocument(f);
  // Writing parameters without any configuration succeeds, yet the result cannot be read back,
  // because a read needs the selected configuration or "default".
  ASSERT_TRUE(f.CreateRecord(Params{}));
  Params p;
  EXPECT_FALSE(f.ExtractRecord(p)); // the sample is no configuration
  EXPECT_EQ(CString(u"ExtractRecord(AsBuiltUpdateParameters): Configuration not found: default"), f.LastError());
  IXMLDOMNodePtr element = f.CurrentMachine().ChildElement(u"AsBuiltUpdateParameters");
  EXPECT_EQ(u"Live configurations", element.LastChild().Value());

  // Create appends and a read takes the first element, so the empty one has to go before the next
  // create or it would be found again.
  ASSERT_TRUE(f.RemoveRecord(p));
  Params defaults;
  defaults.AddConfiguration(Config{});
  ASSERT_TRUE(f.CreateRecord(defaults));
  element = f.CurrentMachine().ChildElement(u"AsBuiltUpdateParameters");
  // Predicates at their defaults are not written, which leaves a bare element with its name. The
  // read below restores them from their absence.
  EXPECT_EQ(u"<Configuration name=\"default\"/>", element.LastChild().Xml());
  ASSERT_TRUE(f.ExtractRecord(p));
  EXPECT_TRUE(p == defaults);
}

// Two elements after two creates: the first is read, both are removed (the document then
// counts as changed); a modify leaves one, at the end of the Machine.
TEST(AsBuiltDocument, CreateAppendsModifyReplacesRemoveTakesAll) {
  TestMachineFile f;
  NewMachineDocument(f);
  Params one;
  one.AddConfiguration(Config{});
  ASSERT_TRUE(f.CreateRecord(one));
  ASSERT_TRUE(f.CreateRecord(ThreeConfigurations()));
  // Put behind the parameters so that the move made by the modify can be seen: afterwards they
  // stand last, behind this element.
  ASSERT_TRUE(f.CreateStringElement(u"After", u"x"));
  Params p;
  ASSERT_TRUE(f.ExtractRecord(p));
  EXPECT_TRUE(p == one);

  ASSERT_TRUE(f.ModifyRecord(ThreeConfigurations()));
  std::vector<std::u16string> names = ChildNames(f.CurrentMachine());
  EXPECT_EQ(1, std::count(names.begin(), names.end(), u"AsBuiltUpdateParameters"));
  EXPECT_EQ(u"AsBuiltUpdateParameters", names.back());
  ASSERT_TRUE(f.ExtractRecord(p));
  EXPECT_TRUE(p == ThreeConfigurations());

  ASSERT_TRUE(f.CreateRecord(one));
  f.ClearModified();
  // The record passed in equals just one of the two elements, and both are removed: the contents
  // are not compared.
  ASSERT_TRUE(f.RemoveRecord(p));
  EXPECT_TRUE(f.Changed());
  names = ChildNames(f.CurrentMachine());
  EXPECT_EQ(0, std::count(names.begin(), names.end(), u"AsBuiltUpdateParameters"));
  f.ClearModified();
  EXPECT_TRUE(f.RemoveRecord(p)); // none left: still true, nothing changed
  EXPECT_FALSE(f.Changed());
}

// A configuration that cannot be written (a predicate outside its table) changes nothing: not
// on create, and a modify keeps the parameters that were there.
TEST(AsBuiltDocument, AFailedWriteLosesNothing) {
  TestMachineFile f;
  NewMachineDocument(f);
  ASSERT_TRUE(f.CreateRecord(ThreeConfigurations()));
  const CStringA before = f.WriteToStringUtf8(true);
  Params bad;
  // 7 lies outside the elevation table, so turning it into text throws while the record is being
  // written.
  bad.AddConfiguration(Config{u"default", static_cast<Params::ElevationPredicate>(7)});
  f.ClearModified();
  EXPECT_FALSE(f.ModifyRecord(bad));
  // A modify reports a failed write under the name of CreateRecord, as it does below when no
  // document is open.
  EXPECT_EQ(CString(u"CreateRecord(AsBuiltUpdateParameters): Invalid ElevationPredicate - out of range"), f.LastError());
  EXPECT_FALSE(f.CreateRecord(bad));
  EXPECT_EQ(before.str(), f.WriteToStringUtf8(true).str());
  EXPECT_FALSE(f.Changed());
}

TEST(AsBuiltDocument, WithoutADocumentOrAMachine) {
  TestMachineFile f;
  Params p;
  EXPECT_FALSE(f.CreateRecord(p));
  EXPECT_EQ(CString(u"CreateRecord(AsBuiltUpdateParameters): No DOM Document open"), f.LastError());
  EXPECT_FALSE(f.ExtractRecord(p));
  EXPECT_EQ(CString(u"ExtractRecord(AsBuiltUpdateParameters): No DOM Document open"), f.LastError());
  EXPECT_FALSE(f.ModifyRecord(p));
  EXPECT_EQ(CString(u"CreateRecord(AsBuiltUpdateParameters): No DOM Document open"), f.LastError());
  EXPECT_FALSE(f.RemoveRecord(p));
  EXPECT_EQ(CString(u"RemoveRecord(AsBuiltUpdateParameters): No DOM Document open"), f.LastError());
  // A new document has a root but no Machine, which moves the failure on to the next check.
  ASSERT_TRUE(f.NewDocument());
  EXPECT_FALSE(f.ExtractRecord(p));
  EXPECT_EQ(CString(u"ExtractRecord(AsBuiltUpdateParameters): No Machine Element"), f.LastError());
  EXPECT_FALSE(f.RemoveRecord(p));
  EXPECT_EQ(CString(u"RemoveRecord(AsBuiltUpdateParameters): No Machine Element"), f.LastError());
}

} // namespace
