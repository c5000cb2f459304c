#pragma once

// Reading and writing of the library's small JSON documents (procedural
// models, custom projector presets). Keys keep their insertion order.

#include "ProceduralModel3D.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace kestrune {

using JsonDocument = nlohmann::ordered_json;

// Parses the whole text as one JSON value (surrounding white space allowed,
// comments not). Never throws: a text that does not parse gives nothing.
// A number too large for a double parses as an infinity of its sign instead
// of failing the whole document, so that callers can name the member.
std::optional<JsonDocument> ParseJsonDocument(std::string_view text);

// Two-space indentation, unescaped UTF-8, no trailing line break. Never
// throws: bytes that are not valid UTF-8 are written as U+FFFD.
std::string DumpJsonDocument(const JsonDocument& document);

// Checks shared by both preset documents, in their order of appearance.
// "version", when present and not null, must be an integer below 2;
// "units", when present and not null, must be "m". On failure write the
// message into error (when given) and answer false.
bool CheckDocumentVersion(const JsonDocument& document, std::string* error);
bool CheckDocumentUnits(const JsonDocument& document, std::string* error);

// The member of an object under exactly that key, or null when the value is
// not an object or has no such key.
const JsonDocument* JsonMember(const JsonDocument& value, const char* key);

// A member that is absent or null keeps the record's current value.
bool IsAbsentOrNull(const JsonDocument* value);

// Writes message into error (when given) and answers false.
bool FailWith(std::string* error, std::string message);

// "lens.type": one of the three words, compared exactly; absent or null
// leaves type alone.
bool ReadLensType(const JsonDocument* value, ProceduralLensType& type, std::string* error);

// Into [0, 360): the floating-point remainder, plus 360 when negative.
double WrapDegrees(double degrees);

// 0 as the standard double-to-text conversion prints it ("0.000000"),
// independent of the process locale.
std::string FixedSixDecimals(double value);

}  // namespace kestrune
