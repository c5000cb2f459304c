/*
 * Reads and writes the JSON form of a projector body or lens given by a few dimensions. Parsing
 * goes through format tag, version and units, then "kind" picks the one section that is read, and
 * the first fault ends the work with a message. Values gather in a local model that starts from
 * the struct's defaults and reaches the caller only when the whole document has passed. Writing
 * goes the other way without checks, so a model holding bad values can be written yet refused when
 * read back.
 */
#include "ProceduralModel3D.h"

#include "JsonDocument.h"

#include <cmath>

namespace kestrune {
namespace {

// One length of a section; positive means > 0, otherwise >= 0.
bool ReadLength(const JsonDocument& object, const char* section, const char* key, bool positive, double& out,
                std::string* error) {
  const JsonDocument* value = JsonMember(object, key);
  // A missing or null key is no fault: out keeps what it held, so a body without "width" stays at
  // the default 0.8.
  if (IsAbsentOrNull(value)) return true;
  const std::string where = std::string(section) + "." + key;
  if (!value->is_number()) return FailWith(error, where + " must be a number");
  const double number = value->get<double>();
  if (!std::isfinite(number)) return FailWith(error, where + " must be a finite number");
  // The two bounds differ only at zero: a diameter of 0 is refused, while an l1 of 0 is accepted
  // as a section of no length.
  if (positive && !(number > 0.0)) return FailWith(error, where + " must be > " + FixedSixDecimals(0.0));
  if (!positive && !(number >= 0.0)) return FailWith(error, where + " must be >= " + FixedSixDecimals(0.0));
  out = number;
  return true;
}

// Like ReadLength but with no lower bound, for offsets and angles where a negative value has a
// meaning; a wrong type and a non-finite number share one message.
bool ReadSigned(const JsonDocument& object, const char* section, const char* key, double& out,
                std::string* error) {
  const JsonDocument* value = JsonMember(object, key);
  if (IsAbsentOrNull(value)) return true;
  if (value->is_number()) {
    const double number = value->get<double>();
    if (std::isfinite(number)) {
      out = number;
      return true;
    }
  }
  return FailWith(error, std::string(section) + "." + key + " must be a finite number");
}

// The type is tested before the string is taken by reference, so a numeric "format" simply answers
// false.
bool IsFormat(const JsonDocument& document) {
  const JsonDocument* format = JsonMember(document, "format");
  return format && format->is_string() && format->get_ref<const std::string&>() == kProceduralModel3DFormatTag;
}

}  // namespace

// The words written here go into the "type" key of a saved lens, so changing one changes the file
// format.
const char* ProceduralLensTypeName(ProceduralLensType type) {
  switch (type) {
    case ProceduralLensType::Bent90:
      return "bent90";
    case ProceduralLensType::Bent180:
      return "bent180";
    default:
      return "straight";
  }
}

bool IsProceduralModel3DJson(std::string_view text) {
  const std::optional<JsonDocument> document = ParseJsonDocument(text);
  return document && document->is_object() && IsFormat(*document);
}

bool ParseProceduralModel3D(std::string_view text, ProceduralModel3D& model, std::string* error) {
  const std::optional<JsonDocument> parsed = ParseJsonDocument(text);
  if (!parsed || !parsed->is_object()) return FailWith(error, "not a JSON object");
  const JsonDocument& document = *parsed;
  if (!IsFormat(document)) {
    return FailWith(error, std::string("\"format\" must be \"") + kProceduralModel3DFormatTag + "\"");
  }
  // Both checks come before any field is read, so a document refused for its version or units
  // never has its lengths looked at.
  if (!CheckDocumentVersion(document, error) || !CheckDocumentUnits(document, error)) return false;

  ProceduralModel3D work;
  // A name that is absent or not a string is ignored rather than refused, and the model's name
  // stays empty.
  if (const JsonDocument* name = JsonMember(document, "name"); name && name->is_string()) {
    work.name = name->get<std::string>();
  }
  const JsonDocument* kind = JsonMember(document, "kind");
  // Points into the parsed document, so no copy is made; null stands for a missing or non-string
  // kind and falls through to the error at the end.
  const std::string* kindWord = kind && kind->is_string() ? &kind->get_ref<const std::string&>() : nullptr;
  if (kindWord && *kindWord == "projector") {
    work.kind = ProceduralModelKind::Projector;
    const JsonDocument* body = JsonMember(document, "body");
    if (!body || !body->is_object()) return FailWith(error, "a projector preset needs a \"body\" object");
    // The || chain stops at the first failing length, which keeps its message from being
    // overwritten by a later one.
    if (!ReadLength(*body, "body", "width", true, work.width, error) ||
        !ReadLength(*body, "body", "height", true, work.height, error) ||
        !ReadLength(*body, "body", "depth", true, work.depth, error)) {
      return false;
    }
    // The mount is optional, unlike the body: without an object here both offsets stay 0.
    if (const JsonDocument* mount = JsonMember(document, "lensMount"); mount && mount->is_object()) {
      if (!ReadSigned(*mount, "lensMount", "offsetX", work.offsetX, error) ||
          !ReadSigned(*mount, "lensMount", "offsetY", work.offsetY, error)) {
        return false;
      }
    }
  } else if (kindWord && *kindWord == "lens") {
    work.kind = ProceduralModelKind::Lens;
    const JsonDocument* lens = JsonMember(document, "lens");
    if (!lens || !lens->is_object()) return FailWith(error, "a lens preset needs a \"lens\" object");
    if (!ReadLensType(JsonMember(*lens, "type"), work.type, error) ||
        !ReadLength(*lens, "lens", "diameter", true, work.diameter, error) ||
        !ReadLength(*lens, "lens", "l1", false, work.l1, error) ||
        !ReadLength(*lens, "lens", "l2", false, work.l2, error) ||
        !ReadLength(*lens, "lens", "l3", false, work.l3, error) ||
        !ReadSigned(*lens, "lens", "rotationDeg", work.rotationDeg, error)) {
      return false;
    }
    // Done once the raw angle is known to be finite, so the stored value keeps the range promised
    // for rotationDeg.
    work.rotationDeg = WrapDegrees(work.rotationDeg);
  } else {
    return FailWith(error, "\"kind\" must be \"projector\" or \"lens\"");
  }
  // The only write to the caller's model, placed after the last check so that every failure above
  // leaves it untouched.
  model = std::move(work);
  return true;
}

std::string SerializeProceduralModel3D(const ProceduralModel3D& model) {
  JsonDocument document = JsonDocument::object();
  document["format"] = kProceduralModel3DFormatTag;
  document["version"] = 1;
  // Any kind other than Lens is written as a projector, and only that kind's section goes out; the
  // other half of the model is lost in the file and returns as defaults.
  const bool lens = model.kind == ProceduralModelKind::Lens;
  document["kind"] = lens ? "lens" : "projector";
  document["name"] = model.name;
  document["units"] = "m";
  if (lens) {
    JsonDocument section = JsonDocument::object();
    section["type"] = ProceduralLensTypeName(model.type);
    section["diameter"] = model.diameter;
    section["l1"] = model.l1;
    section["l2"] = model.l2;
    section["l3"] = model.l3;
    section["rotationDeg"] = model.rotationDeg;
    document["lens"] = std::move(section);
  } else {
    JsonDocument body = JsonDocument::object();
    body["width"] = model.width;
    body["height"] = model.height;
    body["depth"] = model.depth;
    document["body"] = std::move(body);
    JsonDocument mount = JsonDocument::object();
    mount["offsetX"] = model.offsetX;
    mount["offsetY"] = model.offsetY;
    document["lensMount"] = std::move(mount);
  }
  return DumpJsonDocument(document);
}

}  // namespace kestrune
