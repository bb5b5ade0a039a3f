#pragma once

#include "base/Json.h"
#include "base/Value.h"

namespace quillery {

// Parsed JSON to the plain values that the YAML and CSV conversions write: mappings (Dictionary),
// sequences, 64-bit integers, doubles, Bools and texts. Never fails.

// An object becomes a Dictionary and an array a list, converted level by level; a Bool stays a
// Bool; a number with an exact 64-bit integer value becomes that integer (also when written with a
// zero fraction, like 2.0), any other number a double (so does an unsigned number beyond the signed
// range); a string is its text, and null becomes the text "<null>". The result never holds a null.
Value encodableValue(const json::Json& value);

// The members of a JSON object converted like encodableValue, and an empty Dictionary for any other
// value. Logs the kind of each member to lcFormats.
Dictionary encodableDictionary(const json::Json& object);

} // namespace quillery
