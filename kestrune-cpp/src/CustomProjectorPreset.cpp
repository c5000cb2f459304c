/*
 * Reads a projector description from JSON text into a preset and writes one back. Parsing works
 * from the outside in: format tag, version and units first, then the sections, then their fields
 * one at a time. The small readers share one contract: a missing section or field counts as
 * success and leaves the target alone, while a bad value sets the error and answers false. Values
 * gather in a local preset that starts from the struct's defaults and replaces the caller's at the
 * very end. Writing checks nothing, so a preset filled in by hand can give a document that parsing
 * refuses.
 */
#include "CustomProjectorPreset.h"

#include "JsonDocument.h"

#include <cmath>
#include <cstdint>

namespace kestrune {
namespace {

// A section is absent or null (nothing to read) or an object.
bool Section(const JsonDocument& document, const char* key, const JsonDocument*& section, std::string* error) {
  const JsonDocument* value = JsonMember(document, key);
  // Cleared before the checks, so an absent or null section reaches the readers as a null pointer,
  // which they take as "keep the defaults".
  section = nullptr;
  if (IsAbsentOrNull(value)) return true;
  if (!value->is_object()) return FailWith(error, std::string("\"") + key + "\" must be an object");
  section = value;
  return true;
}

// One number of a section; positive means > 0, otherwise >= 0.
bool ReadNumber(const JsonDocument* section, const char* name, const char* key, bool positive, double& out,
                std::string* error) {
  // With no section or no key, out keeps what it held: a document without "body" still yields a
  // body 0.8 wide.
  if (!section) return true;
  const JsonDocument* value = JsonMember(*section, key);
  if (IsAbsentOrNull(value)) return true;
  const std::string where = std::string(name) + "." + key;
  // A string, boolean or other non-number becomes NAN, so the single isfinite test below rejects
  // wrong types as well.
  const double number = value->is_number() ? value->get<double>() : NAN;
  if (!std::isfinite(number)) return FailWith(error, where + " must be a finite number");
  if (positive && !(number > 0.0)) return FailWith(error, where + " must be > " + FixedSixDecimals(0.0));
  if (!positive && !(number >= 0.0)) return FailWith(error, where + " must be >= " + FixedSixDecimals(0.0));
  out = number;
  return true;
}

// Same contract as ReadNumber without a bound on the sign, for mount offsets and the lens
// rotation, where negative values are meaningful.
bool ReadSigned(const JsonDocument* section, const char* name, const char* key, double& out, std::string* error) {
  if (!section) return true;
  const JsonDocument* value = JsonMember(*section, key);
  if (IsAbsentOrNull(value)) return true;
  const double number = value->is_number() ? value->get<double>() : NAN;
  if (!std::isfinite(number)) return FailWith(error, std::string(name) + "." + key + " must be a finite number");
  out = number;
  return true;
}

bool ReadPixels(const JsonDocument* matrix, const char* key, std::int32_t& out, std::string* error) {
  if (!matrix) return true;
  const JsonDocument* value = JsonMember(*matrix, key);
  if (IsAbsentOrNull(value)) return true;
  const std::string where = std::string("matrix.") + key;
  // Judged by how the number is stored, not by its value: 1920 passes, while 1920.0 is held as
  // floating point and is refused.
  if (!value->is_number_integer()) return FailWith(error, where + " must be a whole number of pixels");
  // An unsigned value past the signed range is out of range too.
  const bool inRange = value->is_number_unsigned()
                           ? value->get<std::uint64_t>() >= 1 && value->get<std::uint64_t>() <= 1'000'000
                           : value->get<std::int64_t>() >= 1 && value->get<std::int64_t>() <= 1'000'000;
  if (!inRange) return FailWith(error, where + " must be between 1 and 1000000");
  // Lossless in both steps: the range check has already confined the value to 1 through 1000000,
  // which fits either signed type.
  out = static_cast<std::int32_t>(value->get<std::int64_t>());
  return true;
}

// The pointer refers into the document, so it is valid only while that document lives; null stands
// for a missing format or one that is not a string.
const std::string* FormatOf(const JsonDocument& document) {
  const JsonDocument* format = JsonMember(document, "format");
  return format && format->is_string() ? &format->get_ref<const std::string&>() : nullptr;
}

}  // namespace

// Looks at the format tag alone. Version, units and fields are not examined, so true does not
// promise that ParseCustomProjectorPreset will accept the text.
bool IsCustomProjectorPresetJson(std::string_view text) {
  const std::optional<JsonDocument> document = ParseJsonDocument(text);
  if (!document || !document->is_object()) return false;
  const std::string* format = FormatOf(*document);
  return format && *format == kCustomProjectorPresetFormatTag;
}

bool ParseCustomProjectorPreset(std::string_view text, CustomProjectorPreset& preset, std::string* error) {
  const std::optional<JsonDocument> parsed = ParseJsonDocument(text);
  if (!parsed || !parsed->is_object()) return FailWith(error, "not a JSON object");
  const JsonDocument& document = *parsed;
  const std::string* format = FormatOf(document);
  if (!format || *format != kCustomProjectorPresetFormatTag) {
    // A procedural model document is well formed but of another kind, so it gets its own
    // explanation instead of the bare tag message.
    if (format && *format == kProceduralModel3DFormatTag) {
      return FailWith(error,
                  "this is a procedural 3D preset for the database (a body or a lens alone), not a custom "
                  "projector preset");
    }
    return FailWith(error, std::string("\"format\" must be \"") + kCustomProjectorPresetFormatTag + "\"");
  }
  // Checked before any field, so that no length is read from a document whose version or units are
  // not accepted.
  if (!CheckDocumentVersion(document, error) || !CheckDocumentUnits(document, error)) return false;

  CustomProjectorPreset work;
  // Unlike the other fields, a name of the wrong type is passed over and the default name stays.
  if (const JsonDocument* name = JsonMember(document, "name"); name && name->is_string()) {
    work.name = name->get<std::string>();
  }

  const JsonDocument* frame = nullptr;
  const JsonDocument* body = nullptr;
  const JsonDocument* mount = nullptr;
  const JsonDocument* lens = nullptr;
  const JsonDocument* matrix = nullptr;
  const JsonDocument* shift = nullptr;
  const JsonDocument* throwRatio = nullptr;
  // All sections are checked before any field, so a "throwRatio" that is not an object is reported
  // ahead of a bad body.width. The || chains stop at the first failure, which keeps the first
  // fault in error.
  if (!Section(document, "frame", frame, error) || !Section(document, "body", body, error) ||
      !Section(document, "lensMount", mount, error) || !Section(document, "lens", lens, error) ||
      !Section(document, "matrix", matrix, error) || !Section(document, "shift", shift, error) ||
      !Section(document, "throwRatio", throwRatio, error)) {
    return false;
  }

  if (!ReadNumber(body, "body", "width", true, work.body.width, error) ||
      !ReadNumber(body, "body", "height", true, work.body.height, error) ||
      !ReadNumber(body, "body", "depth", true, work.body.depth, error) ||
      !ReadSigned(mount, "lensMount", "offsetX", work.lensMount.offsetX, error) ||
      !ReadSigned(mount, "lensMount", "offsetY", work.lensMount.offsetY, error)) {
    return false;
  }

  if (!ReadLensType(lens ? JsonMember(*lens, "type") : nullptr, work.lens.type, error) ||
      !ReadNumber(lens, "lens", "diameter", true, work.lens.diameter, error) ||
      !ReadNumber(lens, "lens", "l1", false, work.lens.l1, error) ||
      !ReadNumber(lens, "lens", "l2", false, work.lens.l2, error) ||
      !ReadNumber(lens, "lens", "l3", false, work.lens.l3, error) ||
      !ReadSigned(lens, "lens", "rotationDeg", work.lens.rotationDeg, error)) {
    return false;
  }
  // ReadSigned accepts any finite angle, so the range [0, 360) is established here: -90 becomes
  // 270 and 450 becomes 90.
  work.lens.rotationDeg = WrapDegrees(work.lens.rotationDeg);

  if (!ReadPixels(matrix, "width", work.matrix.width, error) ||
      !ReadPixels(matrix, "height", work.matrix.height, error)) {
    return false;
  }

  // Sits at the top level rather than in a section, hence its own check in place of ReadNumber.
  // Zero is allowed.
  if (const JsonDocument* lumens = JsonMember(document, "lumens"); !IsAbsentOrNull(lumens)) {
    const double number = lumens->is_number() ? lumens->get<double>() : NAN;
    if (!std::isfinite(number) || number < 0.0) return FailWith(error, "\"lumens\" must be a number >= 0");
    work.lumens = number;
  }

  if (!ReadNumber(shift, "shift", "up", false, work.shift.up, error) ||
      !ReadNumber(shift, "shift", "down", false, work.shift.down, error) ||
      !ReadNumber(shift, "shift", "left", false, work.shift.left, error) ||
      !ReadNumber(shift, "shift", "right", false, work.shift.right, error) ||
      !ReadNumber(throwRatio, "throwRatio", "min", true, work.throwRatio.min, error) ||
      !ReadNumber(throwRatio, "throwRatio", "max", true, work.throwRatio.max, error)) {
    return false;
  }
  // Compares the final values, defaults included: a document that gives only a min of 2.0 fails,
  // because max is still 1.5. Equal values pass.
  if (work.throwRatio.min > work.throwRatio.max) return FailWith(error, "throwRatio.max must be >= throwRatio.min");

  // The presence of the section switches the frame on, although the struct's default is off;
  // "enabled": false switches it off again. The sizes are checked in either case.
  if (frame) {
    work.frame.enabled = true;
    if (const JsonDocument* enabled = JsonMember(*frame, "enabled"); !IsAbsentOrNull(enabled)) {
      if (!enabled->is_boolean()) return FailWith(error, "frame.enabled must be true or false");
      work.frame.enabled = enabled->get<bool>();
    }
    if (!ReadNumber(frame, "frame", "width", true, work.frame.width, error) ||
        !ReadNumber(frame, "frame", "height", true, work.frame.height, error) ||
        !ReadNumber(frame, "frame", "depth", true, work.frame.depth, error) ||
        !ReadNumber(frame, "frame", "tubeDiameter", true, work.frame.tubeDiameter, error)) {
      return false;
    }
  }

  // Nothing after this can fail, and each earlier failure returned before it, which is what leaves
  // the caller's preset unchanged on error.
  preset = std::move(work);
  return true;
}

std::string SerializeCustomProjectorPreset(const CustomProjectorPreset& preset) {
  JsonDocument document = JsonDocument::object();
  document["format"] = kCustomProjectorPresetFormatTag;
  document["version"] = 1;
  document["name"] = preset.name;
  document["units"] = "m";

  JsonDocument body = JsonDocument::object();
  body["width"] = preset.body.width;
  body["height"] = preset.body.height;
  body["depth"] = preset.body.depth;
  document["body"] = std::move(body);

  JsonDocument mount = JsonDocument::object();
  mount["offsetX"] = preset.lensMount.offsetX;
  mount["offsetY"] = preset.lensMount.offsetY;
  document["lensMount"] = std::move(mount);

  JsonDocument lens = JsonDocument::object();
  // Stored by name rather than by enum value, so files do not depend on the order of the
  // enumerators.
  lens["type"] = ProceduralLensTypeName(preset.lens.type);
  lens["diameter"] = preset.lens.diameter;
  lens["l1"] = preset.lens.l1;
  lens["l2"] = preset.lens.l2;
  lens["l3"] = preset.lens.l3;
  lens["rotationDeg"] = preset.lens.rotationDeg;
  document["lens"] = std::move(lens);

  JsonDocument matrix = JsonDocument::object();
  matrix["width"] = preset.matrix.width;
  matrix["height"] = preset.matrix.height;
  document["matrix"] = std::move(matrix);

  document["lumens"] = preset.lumens;

  JsonDocument shift = JsonDocument::object();
  shift["up"] = preset.shift.up;
  shift["down"] = preset.shift.down;
  shift["left"] = preset.shift.left;
  shift["right"] = preset.shift.right;
  document["shift"] = std::move(shift);

  JsonDocument throwRatio = JsonDocument::object();
  throwRatio["min"] = preset.throwRatio.min;
  throwRatio["max"] = preset.throwRatio.max;
  document["throwRatio"] = std::move(throwRatio);

  JsonDocument frame = JsonDocument::object();
  // Must be written even when false: the parser takes a frame section without it as enabled, so
  // omitting it would switch the frame on at the next read.
  frame["enabled"] = preset.frame.enabled;
  frame["width"] = preset.frame.width;
  frame["height"] = preset.frame.height;
  frame["depth"] = preset.frame.depth;
  frame["tubeDiameter"] = preset.frame.tubeDiameter;
  document["frame"] = std::move(frame);

  return DumpJsonDocument(document);
}

}  // namespace kestrune
