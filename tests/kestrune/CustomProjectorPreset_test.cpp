/*
 * Checks the reader, the writer and the format test for custom projector presets. Refusals are
 * checked by exact message, from a table here and from documents on disk, and a table refusal must
 * also leave the caller's record as it was. Accepted documents are compared with a default record
 * plus the changes the text calls for, so the defaults are part of what is tested. The writer is
 * compared with one full text, then tied to the reader by writing random valid records, reading
 * them back and writing them again.
 */
#include "CustomProjectorPreset.h"

#include "BadDocumentCorpus.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <string>

namespace kestrune {
namespace {

// Adds the comma only when there are members, so Preset("") is a complete object with the format
// alone. The members go in as raw text, which lets a case repeat a key or give a value of the
// wrong type.
std::string Preset(const std::string& members) {
  return R"({"format": "tarsel.customprojector")" + (members.empty() ? "" : ", " + members) + "}";
}

TEST(CustomProjectorPreset, RefusesBadDocumentsWithTheFirstFault) {
  // Several numbers probe narrowing and limits. 4294967296 is 2^32 and would become version 0 in
  // 32 bits; 4294968376 is 2^32 + 1080 and would pass as a height of 1080; 18446744073709551615
  // would turn into -1 if taken as signed 64 bit. 1e400 is too large for a double. {"min": 1.6}
  // alone fails because the default max is 1.5, so the ratio is checked after the defaults are in
  // place.
  const std::pair<std::string, const char*> cases[] = {
      {"", "not a JSON object"},
      {"\"tarsel.customprojector\"", "not a JSON object"},
      {Preset("") + ",", "not a JSON object"},
      {R"({"format": "tarsel.customprojector", "body": {"width": 1})", "not a JSON object"},
      {"{}", "\"format\" must be \"tarsel.customprojector\""},
      {R"({"format": 1})", "\"format\" must be \"tarsel.customprojector\""},
      {R"({"format": "tarsel.procedural3d", "kind": "projector", "body": {}})",
       "this is a procedural 3D preset for the database (a body or a lens alone), not a custom projector preset"},
      {Preset(R"("version": 1.0)"), "\"version\" must be an integer"},
      {Preset(R"("version": 2)"), "preset version 2 is newer than this build understands (1)"},
      {Preset(R"("version": 2147483648)"), "preset version 2147483648 is newer than this build understands (1)"},
      {Preset(R"("version": 4294967296)"), "preset version 4294967296 is newer than this build understands (1)"},
      {Preset(R"("units": "mm")"), "\"units\" must be \"m\" (lengths are metres)"},
      // Sections are looked up before any member is read, frame first.
      {Preset(R"("body": {"width": "x"}, "frame": 3)"), "\"frame\" must be an object"},
      {Preset(R"("body": [])"), "\"body\" must be an object"},
      {Preset(R"("throwRatio": "1-2")"), "\"throwRatio\" must be an object"},
      {Preset(R"("body": {"width": "0.8"})"), "body.width must be a finite number"},
      {Preset(R"("body": {"width": true})"), "body.width must be a finite number"},
      {Preset(R"("body": {"depth": 0})"), "body.depth must be > 0.000000"},
      {Preset(R"("body": {"height": 1e400})"), "body.height must be a finite number"},
      {Preset(R"("lensMount": {"offsetY": {}})"), "lensMount.offsetY must be a finite number"},
      {Preset(R"("lens": {"type": 1})"), "lens.type must be \"straight\", \"bent90\" or \"bent180\""},
      {Preset(R"("lens": {"diameter": -0.1})"), "lens.diameter must be > 0.000000"},
      {Preset(R"("lens": {"l2": -1e-9})"), "lens.l2 must be >= 0.000000"},
      {Preset(R"("lens": {"rotationDeg": "90"})"), "lens.rotationDeg must be a finite number"},
      {Preset(R"("matrix": {"width": 1920.0})"), "matrix.width must be a whole number of pixels"},
      {Preset(R"("matrix": {"width": "1920"})"), "matrix.width must be a whole number of pixels"},
      {Preset(R"("matrix": {"width": 0})"), "matrix.width must be between 1 and 1000000"},
      {Preset(R"("matrix": {"height": 1000001})"), "matrix.height must be between 1 and 1000000"},
      {Preset(R"("matrix": {"height": -5})"), "matrix.height must be between 1 and 1000000"},
      {Preset(R"("matrix": {"height": 4294968376})"), "matrix.height must be between 1 and 1000000"},
      {Preset(R"("matrix": {"height": 18446744073709551615})"), "matrix.height must be between 1 and 1000000"},
      {Preset(R"("lumens": -1)"), "\"lumens\" must be a number >= 0"},
      {Preset(R"("lumens": "5000")"), "\"lumens\" must be a number >= 0"},
      {Preset(R"("lumens": true)"), "\"lumens\" must be a number >= 0"},
      {Preset(R"("lumens": 1e400)"), "\"lumens\" must be a number >= 0"},
      {Preset(R"("shift": {"up": -0.1})"), "shift.up must be >= 0.000000"},
      {Preset(R"("throwRatio": {"min": 0})"), "throwRatio.min must be > 0.000000"},
      {Preset(R"("throwRatio": {"min": 2, "max": 1})"), "throwRatio.max must be >= throwRatio.min"},
      {Preset(R"("throwRatio": {"min": 1.6})"), "throwRatio.max must be >= throwRatio.min"},
      {Preset(R"("frame": {"enabled": 1})"), "frame.enabled must be true or false"},
      {Preset(R"("frame": {"tubeDiameter": 0})"), "frame.tubeDiameter must be > 0.000000"},
      // The checks keep their own order, whatever the order of the members.
      {R"({"units": "cm", "version": 1.5, "format": "tarsel.customprojector"})", "\"version\" must be an integer"},
      {Preset(R"("lumens": -1, "body": {"width": 0})"), "body.width must be > 0.000000"},
      {Preset(R"("matrix": {"width": 0}, "lens": {"diameter": 0, "type": 1})"),
       "lens.type must be \"straight\", \"bent90\" or \"bent180\""},
      {Preset(R"("shift": {"up": -1}, "lumens": "bright", "matrix": {"height": 0})"),
       "matrix.height must be between 1 and 1000000"},
      {Preset(R"("frame": {"enabled": 1}, "throwRatio": {"min": 2, "max": 1})"),
       "throwRatio.max must be >= throwRatio.min"},
  };
  for (const auto& [document, message] : cases) {
    SCOPED_TRACE(document);
    CustomProjectorPreset preset;
    // Values that differ from the defaults (lumens starts at 5000), so both a half-applied
    // document and a record reset to its defaults would show up in the comparison below.
    preset.name = "kept";
    preset.lumens = 1.0;
    std::string error;
    EXPECT_FALSE(ParseCustomProjectorPreset(document, preset, &error));
    EXPECT_EQ(error, message);
    CustomProjectorPreset expected;
    expected.name = "kept";
    expected.lumens = 1.0;
    EXPECT_EQ(preset, expected) << "a refused document must leave the record alone";
    // The error pointer may be left out; the answer must be the same without it.
    EXPECT_FALSE(ParseCustomProjectorPreset(document, preset));
  }
}

TEST(CustomProjectorPreset, AcceptsPartialDocuments) {
  // change turns a default record into the expected one. It is a plain function pointer, so the
  // lambdas in the table can't capture anything.
  struct Case {
    std::string members;
    void (*change)(CustomProjectorPreset&);
  };
  // A null version, units or section counts as absent, and so does a name that isn't a string. A
  // frame section switches the frame on unless it says "enabled": false. Angles are brought into 0
  // up to but not including 360: -90 gives 270, 1080.5 gives 0.5, and -1e-20, which plus 360
  // rounds to 360 itself, must give 0. Of two lensMount sections the last replaces the first
  // whole, so offsetX is back at 0. A throwRatio.min of 1.5 just equals the default max.
  const Case cases[] = {
      {"", [](CustomProjectorPreset&) {}},
      {R"("version": null, "units": null, "name": 5, "body": null, "lens": null, "extra": {"x": 1})",
       [](CustomProjectorPreset&) {}},
      {R"("version": -7, "units": "m", "name": "Hall A")", [](CustomProjectorPreset& p) { p.name = "Hall A"; }},
      {R"("frame": {})", [](CustomProjectorPreset& p) { p.frame.enabled = true; }},
      {R"("frame": {"enabled": false, "width": 2})", [](CustomProjectorPreset& p) { p.frame.width = 2.0; }},
      {R"("frame": {"enabled": null})", [](CustomProjectorPreset& p) { p.frame.enabled = true; }},
      {R"("matrix": {"width": 1, "height": 1000000})",
       [](CustomProjectorPreset& p) {
         p.matrix.width = 1;
         p.matrix.height = 1000000;
       }},
      {R"("lumens": 0)", [](CustomProjectorPreset& p) { p.lumens = 0.0; }},
      {R"("lumens": 12000)", [](CustomProjectorPreset& p) { p.lumens = 12000.0; }},
      {R"("shift": {"up": 0, "right": 1.5})",
       [](CustomProjectorPreset& p) {
         p.shift.up = 0.0;
         p.shift.right = 1.5;
       }},
      {R"("throwRatio": {"min": 1.5})", [](CustomProjectorPreset& p) { p.throwRatio.min = 1.5; }},
      {R"("lens": {"rotationDeg": -90})", [](CustomProjectorPreset& p) { p.lens.rotationDeg = 270.0; }},
      {R"("lens": {"rotationDeg": -1e-20})", [](CustomProjectorPreset&) {}},
      {R"("lens": {"type": "bent180", "l1": 0, "rotationDeg": 1080.5})",
       [](CustomProjectorPreset& p) {
         p.lens.type = ProceduralLensType::Bent180;
         p.lens.l1 = 0.0;
         p.lens.rotationDeg = 0.5;
       }},
      {R"("lensMount": {"offsetX": -0.2}, "lensMount": {"offsetY": 0.1})",
       [](CustomProjectorPreset& p) { p.lensMount.offsetY = 0.1; }},
  };
  for (const Case& c : cases) {
    const std::string text = Preset(c.members);
    SCOPED_TRACE(text);
    CustomProjectorPreset preset;
    // Leftovers that must vanish: an accepted document replaces the whole record, and what it
    // doesn't mention takes the default, not the caller's earlier value.
    preset.name = "to be replaced";
    preset.frame.enabled = true;
    std::string error;
    ASSERT_TRUE(ParseCustomProjectorPreset(text, preset, &error)) << error;
    CustomProjectorPreset expected;
    c.change(expected);
    EXPECT_EQ(preset, expected);
  }
}

// Compares the whole text, so member order, indentation, and the lack of a final newline are fixed
// too. Pixel counts and the version must come out without a decimal point, since the reader
// refuses 1920.0 and 1.0 there.
TEST(CustomProjectorPreset, WritesEverySection) {
  CustomProjectorPreset preset;
  preset.name = "Büro";
  preset.lens.type = ProceduralLensType::Bent90;
  preset.matrix.width = 3840;
  // JSON has no way to write NaN; the writer must put null in its place.
  preset.shift.left = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(SerializeCustomProjectorPreset(preset), R"({
  "format": "tarsel.customprojector",
  "version": 1,
  "name": "Büro",
  "units": "m",
  "body": {
    "width": 0.8,
    "height": 0.4,
    "depth": 1.1
  },
  "lensMount": {
    "offsetX": 0.0,
    "offsetY": 0.0
  },
  "lens": {
    "type": "bent90",
    "diameter": 0.16,
    "l1": 0.15,
    "l2": 0.2,
    "l3": 0.15,
    "rotationDeg": 0.0
  },
  "matrix": {
    "width": 3840,
    "height": 1080
  },
  "lumens": 5000.0,
  "shift": {
    "up": 0.25,
    "down": 0.25,
    "left": null,
    "right": 0.25
  },
  "throwRatio": {
    "min": 0.8,
    "max": 1.5
  },
  "frame": {
    "enabled": false,
    "width": 0.96,
    "height": 0.48,
    "depth": 1.32,
    "tubeDiameter": 0.03
  }
})");
}

TEST(CustomProjectorPreset, RoundTripsValidPresets) {
  // The fixed seed repeats the same run with a given standard library; the distributions may give
  // other values with another one.
  std::mt19937_64 random(7);
  // The lower bound stays above zero because the reader refuses sizes of 0.
  std::uniform_real_distribution<double> positive(1e-4, 20.0);
  std::uniform_real_distribution<double> signedValue(-3.0, 3.0);
  // The upper end is excluded, which matches the reader's range; an angle of 360 would come back
  // as 0 and fail the comparison.
  std::uniform_real_distribution<double> angle(0.0, 360.0);
  std::uniform_int_distribution<std::int32_t> pixels(1, 1000000);
  for (int i = 0; i < 200; ++i) {
    CustomProjectorPreset preset;
    preset.name = i % 7 == 0 ? "" : "Preset \xE2\x80\x94 " + std::to_string(i);
    // Braced lists evaluate their elements from left to right, so the draws happen in a fixed
    // order.
    preset.body = {positive(random), positive(random), positive(random)};
    preset.lensMount = {signedValue(random), signedValue(random)};
    // i % 3 goes through the three lens types, and every fourth preset has a length of zero, which
    // the reader allows for lens lengths though not for the diameter.
    preset.lens = {static_cast<ProceduralLensType>(i % 3), positive(random), i % 4 == 0 ? 0.0 : positive(random),
                   positive(random), positive(random), angle(random)};
    preset.matrix = {pixels(random), pixels(random)};
    preset.lumens = i % 9 == 0 ? 0.0 : positive(random) * 1000.0;
    preset.shift = {positive(random), 0.0, positive(random), positive(random)};
    const double a = positive(random);
    const double b = positive(random);
    // Sorted, because the reader refuses a max below the min.
    preset.throwRatio = {std::min(a, b), std::max(a, b)};
    // Odd rounds have the frame off. That survives only if the writer states "enabled": false, as
    // a frame section without it reads as on.
    preset.frame = {i % 2 == 0, positive(random), positive(random), positive(random), positive(random)};
    const std::string text = SerializeCustomProjectorPreset(preset);
    CustomProjectorPreset back;
    std::string error;
    ASSERT_TRUE(ParseCustomProjectorPreset(text, back, &error)) << error << "\n" << text;
    // The doubles are compared exactly, so the writer must give enough digits to restore each one.
    EXPECT_EQ(back, preset) << text;
    EXPECT_EQ(SerializeCustomProjectorPreset(back), text);
  }
}

TEST(CustomProjectorPreset, WriterNeverThrowsOnBadUtf8) {
  CustomProjectorPreset preset;
  preset.name = std::string("Hall\xC3", 5);  // a lead byte without its continuation
  std::string text;
  ASSERT_NO_THROW(text = SerializeCustomProjectorPreset(preset));
  CustomProjectorPreset back;
  ASSERT_TRUE(ParseCustomProjectorPreset(text, back));
  // The broken byte comes back as EF BF BD, the UTF-8 form of the replacement character U+FFFD.
  EXPECT_EQ(back.name, "Hall\xEF\xBF\xBD");
}

TEST(CustomProjectorPreset, QuickTestLooksOnlyAtTheFormat) {
  // Version 12 and a body of 1 pass here although the parser refuses both. The text must still be
  // valid JSON as a whole, as the case with one brace too many shows, with an object at the top
  // and the key in exact case.
  const std::pair<const char*, bool> cases[] = {
      {R"({"format": "tarsel.customprojector"})", true},
      {R"({"format": "tarsel.customprojector", "version": 12, "body": 1})", true},
      {R"({"format": "tarsel.procedural3d"})", false},
      {R"({"Format": "tarsel.customprojector"})", false},
      {R"([{"format": "tarsel.customprojector"}])", false},
      {R"({"format": "tarsel.customprojector"}})", false},
      {"", false},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(IsCustomProjectorPresetJson(text), expected) << text;
}

TEST(CustomProjectorPreset, ReplaysTheBadDocumentCorpus) {
  // Each document gets a fresh record, which is then dropped; the replay looks only at the refusal
  // and its message.
  kestrune::testing::ReplayBadDocumentCorpus("customprojector", [](const std::string& text, std::string* error) {
    CustomProjectorPreset record;
    return ParseCustomProjectorPreset(text, record, error);
  });
}

}  // namespace
}  // namespace kestrune
