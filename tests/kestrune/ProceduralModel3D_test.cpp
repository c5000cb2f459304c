/*
 * Checks how procedural model documents are read, written and recognised. Texts go through the
 * parser and the resulting record, or the exact refusal message, is compared; records go through
 * the writer and are then often parsed again to see what survives. Parsing replaces the whole
 * record on success and leaves it untouched on refusal, so several tests put odd values in the
 * record first. Defaults such as a width of 0.8 are fixed here as numbers, and changing one in the
 * record breaks these tests.
 */
#include "ProceduralModel3D.h"

#include "BadDocumentCorpus.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

namespace kestrune {
namespace {

// The message is compared whole, so rewording an error in the parser means changing it here too.
struct Refusal {
  const char* document;
  const char* message;
};

TEST(ProceduralModel3D, RefusesBadDocumentsWithTheFirstFault) {
  // The rows fix the order of the checks: the JSON itself, format, version, units, kind, then the
  // section for that kind with its members in a set order. A wrong type is also worded by field:
  // body and lens lengths say "must be a number" and keep "finite" for overflow, while offsets and
  // the rotation say "must be a finite number" for both.
  const Refusal cases[] = {
      {"", "not a JSON object"},
      {"[1, 2]", "not a JSON object"},
      {R"({"format": "tarsel.procedural3d"} {})", "not a JSON object"},
      {R"({"format": "tarsel.procedural3d", /* note */ "kind": "lens"})", "not a JSON object"},
      {R"({"format": "tarsel.procedural3d", "kind": "lens")", "not a JSON object"},
      {"{}", "\"format\" must be \"tarsel.procedural3d\""},
      {R"({"format": "tarsel.customprojector"})", "\"format\" must be \"tarsel.procedural3d\""},
      {R"({"format": "tarsel.procedural3d", "version": 1.0})", "\"version\" must be an integer"},
      {R"({"format": "tarsel.procedural3d", "version": "1"})", "\"version\" must be an integer"},
      {R"({"format": "tarsel.procedural3d", "version": 2})",
       "preset version 2 is newer than this build understands (1)"},
      // Above 2^31 and 2^63: newer, never wrapped round to an old version.
      {R"({"format": "tarsel.procedural3d", "version": 4294967296})",
       "preset version 4294967296 is newer than this build understands (1)"},
      {R"({"format": "tarsel.procedural3d", "version": 18446744073709551615})",
       "preset version 18446744073709551615 is newer than this build understands (1)"},
      {R"({"format": "tarsel.procedural3d", "version": 1, "units": "cm"})",
       "\"units\" must be \"m\" (lengths are metres)"},
      {R"({"format": "tarsel.procedural3d", "units": 1, "kind": "lens"})",
       "\"units\" must be \"m\" (lengths are metres)"},
      // The checks keep their own order, whatever the order of the members.
      {R"({"units": "cm", "version": 2, "format": "tarsel.procedural3d"})",
       "preset version 2 is newer than this build understands (1)"},
      {R"({"kind": "lens", "units": "cm", "format": "tarsel.procedural3d"})",
       "\"units\" must be \"m\" (lengths are metres)"},
      {R"({"format": "tarsel.procedural3d", "kind": "lens", "lens": {"diameter": 0, "type": 2}})",
       "lens.type must be \"straight\", \"bent90\" or \"bent180\""},
      {R"({"format": "tarsel.procedural3d", "kind": "projector", "lensMount": {"offsetX": "x"},
          "body": {"depth": 0, "width": 0}})",
       "body.width must be > 0.000000"},
      {R"({"format": "tarsel.procedural3d"})", "\"kind\" must be \"projector\" or \"lens\""},
      {R"({"format": "tarsel.procedural3d", "kind": "Lens"})", "\"kind\" must be \"projector\" or \"lens\""},
      {R"({"format": "tarsel.procedural3d", "kind": 1})", "\"kind\" must be \"projector\" or \"lens\""},
      {R"({"format": "tarsel.procedural3d", "kind": "projector"})", "a projector preset needs a \"body\" object"},
      {R"({"format": "tarsel.procedural3d", "kind": "projector", "body": []})",
       "a projector preset needs a \"body\" object"},
      {R"({"format": "tarsel.procedural3d", "kind": "lens", "body": {}})", "a lens preset needs a \"lens\" object"},
      {R"({"format": "tarsel.procedural3d", "kind": "projector", "body": {"width": 0}})",
       "body.width must be > 0.000000"},
      {R"({"format": "tarsel.procedural3d", "kind": "projector", "body": {"height": -1}})",
       "body.height must be > 0.000000"},
      {R"({"format": "tarsel.procedural3d", "kind": "projector", "body": {"depth": "1"}})",
       "body.depth must be a number"},
      {R"({"format": "tarsel.procedural3d", "kind": "projector", "body": {"width": 1e400}})",
       "body.width must be a finite number"},
      {R"({"format": "tarsel.procedural3d", "kind": "projector", "body": {"width": -1e400}})",
       "body.width must be a finite number"},
      // Out-of-range numbers elsewhere must not shift which member is which;
      // a tiny one reads as 0.
      {R"({"format": "tarsel.procedural3d", "kind": "projector", "x": [1e400, -1e999, "1e400", 5],
          "body": {"width": 2, "height": 1e-400, "depth": 1e400}})",
       "body.height must be > 0.000000"},
      {R"({"format": "tarsel.procedural3d", "kind": "projector", "x": [1e400, {"1e400": -2e400}],
          "body": {"width": 2.5E+0, "depth": -1e400}})",
       "body.depth must be a finite number"},
      {R"({"format": "tarsel.procedural3d", "kind": "projector", "body": {"width": 0, "height": "x"}})",
       "body.width must be > 0.000000"},
      {R"({"format": "tarsel.procedural3d", "kind": "projector", "body": {}, "lensMount": {"offsetX": "0"}})",
       "lensMount.offsetX must be a finite number"},
      {R"({"format": "tarsel.procedural3d", "kind": "projector", "body": {}, "lensMount": {"offsetY": 1e999}})",
       "lensMount.offsetY must be a finite number"},
      {R"({"format": "tarsel.procedural3d", "kind": "lens", "lens": {"type": 2}})",
       "lens.type must be \"straight\", \"bent90\" or \"bent180\""},
      {R"({"format": "tarsel.procedural3d", "kind": "lens", "lens": {"type": "Bent90"}})",
       "lens.type must be \"straight\", \"bent90\" or \"bent180\""},
      {R"({"format": "tarsel.procedural3d", "kind": "lens", "lens": {"diameter": 0}})",
       "lens.diameter must be > 0.000000"},
      {R"({"format": "tarsel.procedural3d", "kind": "lens", "lens": {"l1": -0.01}})",
       "lens.l1 must be >= 0.000000"},
      {R"({"format": "tarsel.procedural3d", "kind": "lens", "lens": {"l1": "0.05"}})", "lens.l1 must be a number"},
      {R"({"format": "tarsel.procedural3d", "kind": "lens", "lens": {"l3": true}})", "lens.l3 must be a number"},
      {R"({"format": "tarsel.procedural3d", "kind": "lens", "lens": {"rotationDeg": [90]}})",
       "lens.rotationDeg must be a finite number"},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.document);
    ProceduralModel3D model;
    // Neither value is a default, so a parser that resets or partly fills the record before it
    // finds the fault is caught by the comparison below.
    model.name = "kept";
    model.width = 2.5;
    std::string error;
    EXPECT_FALSE(ParseProceduralModel3D(c.document, model, &error));
    EXPECT_EQ(error, c.message);
    ProceduralModel3D expected;
    expected.name = "kept";
    expected.width = 2.5;
    EXPECT_EQ(model, expected) << "a refused document must leave the record alone";
    // The error argument is optional, and leaving it out must not change the result. This call
    // comes after the comparison, so only its return value is checked.
    EXPECT_FALSE(ParseProceduralModel3D(c.document, model)) << "also without an error string";
  }
}

TEST(ProceduralModel3D, AcceptsWhatTheFormatAllows) {
  // Leaves the object open: each tail adds the remaining members and the closing brace.
  const char* prefix = R"({"format": "tarsel.procedural3d", "kind": "lens", )";
  struct Case {
    std::string tail;
    double rotation;
  };
  // Only versions above 1 are refused, so 0 and negative ones pass, and null counts as absent.
  // Rotations are brought into [0, 360), for example -90 + 360 = 270, and of two members with the
  // same name the last one wins.
  const Case cases[] = {
      {R"("version": 0, "lens": {}})", 0.0},
      {R"("version": -3, "lens": {}})", 0.0},
      {R"("version": null, "units": null, "lens": {}})", 0.0},
      {R"("version": 1, "units": "m", "lens": {"type": null, "l1": 0}})", 0.0},
      {R"("lens": {"rotationDeg": -90}})", 270.0},
      {R"("lens": {"rotationDeg": 720}})", 0.0},
      {R"("lens": {"rotationDeg": 359.5}})", 359.5},
      {R"("lens": {"rotationDeg": -720}})", 0.0},
      // -1e-20 + 360 rounds to 360 itself: kept inside [0, 360).
      {R"("lens": {"rotationDeg": -1e-20}})", 0.0},
      {R"("lens": {"rotationDeg": 10}, "lens": {"rotationDeg": 20}})", 20.0},
  };
  for (const Case& c : cases) {
    const std::string text = prefix + c.tail;
    SCOPED_TRACE(text);
    ProceduralModel3D model;
    std::string error;
    ASSERT_TRUE(ParseProceduralModel3D(text, model, &error)) << error;
    EXPECT_EQ(model.kind, ProceduralModelKind::Lens);
    // Compared exactly, without a tolerance; a result of -0.0, as a remainder of -720 may give,
    // still equals 0.0.
    EXPECT_EQ(model.rotationDeg, c.rotation);
    EXPECT_TRUE(error.empty()) << "success leaves the error alone";
  }
}

TEST(ProceduralModel3D, ReadsEachKindAndIgnoresTheOtherSections) {
  // One record serves all three documents, so a value left over from an earlier parse would show
  // in the next comparison.
  ProceduralModel3D model;
  ASSERT_TRUE(ParseProceduralModel3D(R"(  {"format": "tarsel.procedural3d", "kind": "projector", "name": "Box",
      "body": {"width": 1, "height": null, "depth": 2.5}, "lensMount": 3,
      "lens": {"diameter": -1, "rotationDeg": 45}, "extra": [1, 2]}  )",
                                     model));
  // The height is not set here because null in the document means the default. The lens diameter
  // of -1 would be refused in a lens document, but a projector never has that section checked.
  ProceduralModel3D expected;
  expected.name = "Box";
  expected.width = 1.0;
  expected.depth = 2.5;
  EXPECT_EQ(model, expected) << "a number as lensMount is ignored, and so is the lens section";

  ASSERT_TRUE(ParseProceduralModel3D(R"({"format": "tarsel.procedural3d", "kind": "lens", "name": 7,
      "body": {"width": -1}, "lensMount": {"offsetX": "x"},
      "lens": {"type": "bent180", "diameter": 0.2, "l1": 0, "l2": 0.3, "l3": 0.4, "rotationDeg": 90}})",
                                     model));
  // Starting again from the defaults requires that the name "Box" and the body sizes of the first
  // parse are gone.
  expected = ProceduralModel3D{};
  expected.kind = ProceduralModelKind::Lens;
  expected.type = ProceduralLensType::Bent180;
  expected.diameter = 0.2;
  expected.l1 = 0.0;
  expected.l2 = 0.3;
  expected.l3 = 0.4;
  expected.rotationDeg = 90.0;
  EXPECT_EQ(model, expected) << "a name that is not a string is ignored";

  ASSERT_TRUE(ParseProceduralModel3D(R"({"format": "tarsel.procedural3d", "kind": "projector",
      "body": {}, "lensMount": {"offsetX": -0.25, "offsetY": 12}})",
                                     model));
  // Offsets may be negative and are not limited by the body: 12 m is accepted on a body 0.8 m
  // wide.
  EXPECT_EQ(model.offsetX, -0.25);
  EXPECT_EQ(model.offsetY, 12.0);
  // An empty body object is enough for a projector, and each dimension it lacks takes its default.
  EXPECT_EQ(model.width, 0.8);
}

TEST(ProceduralModel3D, WritesTheDocumentLayout) {
  ProceduralModel3D body;
  body.name = "Caméra";
  body.width = 1.0;
  body.height = 0.25;
  // Small enough to be written with an exponent, while 1.0 keeps its decimal point; the expected
  // text fixes both forms, along with the member order and the two-space indent.
  body.depth = 0.00001;
  body.offsetX = -0.1;
  EXPECT_EQ(SerializeProceduralModel3D(body), R"({
  "format": "tarsel.procedural3d",
  "version": 1,
  "kind": "projector",
  "name": "Caméra",
  "units": "m",
  "body": {
    "width": 1.0,
    "height": 0.25,
    "depth": 1e-05
  },
  "lensMount": {
    "offsetX": -0.1,
    "offsetY": 0.0
  }
})");

  ProceduralModel3D lens;
  lens.kind = ProceduralModelKind::Lens;
  lens.type = ProceduralLensType::Bent90;
  // JSON has no NaN or infinity, so the writer puts null for them and the document stays readable.
  lens.diameter = std::numeric_limits<double>::quiet_NaN();
  lens.l3 = std::numeric_limits<double>::infinity();
  EXPECT_EQ(SerializeProceduralModel3D(lens), R"({
  "format": "tarsel.procedural3d",
  "version": 1,
  "kind": "lens",
  "name": "",
  "units": "m",
  "lens": {
    "type": "bent90",
    "diameter": null,
    "l1": 0.05,
    "l2": 0.2,
    "l3": null,
    "rotationDeg": 0.0
  }
})");
  // A dimension written as null reads back as its default.
  ProceduralModel3D back;
  // The values that were not finite are lost: NaN returns as 0.1 and infinity as 0.15, so such a
  // record doesn't compare equal after a round trip.
  ASSERT_TRUE(ParseProceduralModel3D(SerializeProceduralModel3D(lens), back));
  EXPECT_EQ(back.diameter, 0.1);
  EXPECT_EQ(back.l3, 0.15);
  EXPECT_EQ(back.type, ProceduralLensType::Bent90);
}

TEST(ProceduralModel3D, NamesLensTypes) {
  EXPECT_STREQ(ProceduralLensTypeName(ProceduralLensType::Straight), "straight");
  EXPECT_STREQ(ProceduralLensTypeName(ProceduralLensType::Bent90), "bent90");
  EXPECT_STREQ(ProceduralLensTypeName(ProceduralLensType::Bent180), "bent180");
  // Values outside the enum fall back to "straight", so the name is one that the parser accepts.
  EXPECT_STREQ(ProceduralLensTypeName(static_cast<ProceduralLensType>(3)), "straight");
  EXPECT_STREQ(ProceduralLensTypeName(static_cast<ProceduralLensType>(-1)), "straight");
}

TEST(ProceduralModel3D, WriterNeverThrowsOnBadUtf8) {
  ProceduralModel3D model;
  // The length counts four letters and two bytes that can't occur in UTF-8. Each becomes the three
  // bytes EF BF BD, so the name read back is 4 + 2 * 3 = 10 bytes long.
  model.name = std::string("Beam\xff\xfe", 6);
  std::string text;
  ASSERT_NO_THROW(text = SerializeProceduralModel3D(model));
  ProceduralModel3D back;
  ASSERT_TRUE(ParseProceduralModel3D(text, back));
  EXPECT_EQ(back.name, "Beam\xEF\xBF\xBD\xEF\xBF\xBD") << "each bad byte becomes U+FFFD";
}

TEST(ProceduralModel3D, RoundTripsFiniteRecords) {
  // A fixed seed gives the same engine output on every run, so a failing record can be produced
  // again.
  std::mt19937_64 random(20261212);
  // The lower bound stays above 0 because the parser refuses a zero length, apart from l1 and its
  // kind of lens leg.
  std::uniform_real_distribution<double> length(1e-6, 50.0);
  std::uniform_real_distribution<double> signedLength(-5.0, 5.0);
  // The upper end is excluded, which matters because 360 would be read back as 0 and the records
  // would differ.
  std::uniform_real_distribution<double> angle(0.0, 360.0);
  for (int i = 0; i < 200; ++i) {
    ProceduralModel3D model;
    model.name = "design " + std::to_string(i) + " \xC3\xA9";
    // Each kind gets only its own fields. A value in the other section would not be written, and
    // the comparison with the parsed record would fail.
    if (i % 2 == 0) {
      model.width = length(random);
      model.height = length(random);
      model.depth = length(random);
      model.offsetX = signedLength(random);
      model.offsetY = signedLength(random);
    } else {
      model.kind = ProceduralModelKind::Lens;
      // Only odd numbers come here, yet all three types occur: 1 gives 1, 3 gives 0 and 5 gives 2.
      model.type = static_cast<ProceduralLensType>(i % 3);
      model.diameter = length(random);
      // Zero is allowed for l1, and odd multiples of five, such as 5 and 15, cover it.
      model.l1 = i % 5 == 0 ? 0.0 : length(random);
      model.l2 = length(random);
      model.l3 = length(random);
      model.rotationDeg = angle(random);
    }
    const std::string text = SerializeProceduralModel3D(model);
    ProceduralModel3D back;
    back.width = 123.0;  // a lens document must bring the body defaults back
    std::string error;
    ASSERT_TRUE(ParseProceduralModel3D(text, back, &error)) << error << "\n" << text;
    // Exact equality needs the writer to put out enough digits for every double to read back as
    // the same value.
    EXPECT_EQ(back, model) << text;
    // Writing the parsed record again must give the same text, so repeated loading and saving
    // doesn't change a document.
    EXPECT_EQ(SerializeProceduralModel3D(back), text);
  }
}

TEST(ProceduralModel3D, LensDocumentDropsBodyFields) {
  ProceduralModel3D lens;
  lens.kind = ProceduralModelKind::Lens;
  lens.name = "Tele";
  // Neither value belongs in a lens document, so the reader finds no body and falls back to 0.8
  // and 0.0.
  lens.width = 3.0;
  lens.offsetX = 0.5;
  ProceduralModel3D back;
  ASSERT_TRUE(ParseProceduralModel3D(SerializeProceduralModel3D(lens), back));
  EXPECT_EQ(back.name, "Tele");
  EXPECT_EQ(back.width, 0.8);
  EXPECT_EQ(back.offsetX, 0.0);
}

TEST(ProceduralModel3D, QuickTestLooksOnlyAtTheFormat) {
  // A later version, a wrong kind or a number out of range doesn't matter here, though the full
  // parser would refuse these documents. The text must still be one complete JSON object: a stray
  // "x" after the closing brace makes the answer false, even though the format was already read.
  const std::pair<const char*, bool> cases[] = {
      {R"({"format": "tarsel.procedural3d"})", true},
      {R"( {"format": "tarsel.procedural3d", "version": 99, "kind": 5} )", true},
      {R"({"format": "tarsel.procedural3d", "x": 1e400})", true},
      {R"({"format": "tarsel.customprojector"})", false},
      {R"({"format": ["tarsel.procedural3d"]})", false},
      {R"(["tarsel.procedural3d"])", false},
      {R"({"format": "tarsel.procedural3d"} x)", false},
      {"", false},
      {"{", false},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(IsProceduralModel3DJson(text), expected) << text;
}

TEST(ProceduralModel3D, ReplaysTheBadDocumentCorpus) {
  // The lambda fits the parser to the callback's two arguments and starts each call with a new
  // record, so no document can affect the next.
  kestrune::testing::ReplayBadDocumentCorpus("procedural3d", [](const std::string& text, std::string* error) {
    ProceduralModel3D record;
    return ParseProceduralModel3D(text, record, error);
  });
}

}  // namespace
}  // namespace kestrune
