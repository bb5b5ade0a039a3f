#pragma once

#include "formats/yaml/YAMLNode.h"

#include <optional>
#include <string>
#include <string_view>

namespace quillery::yaml {

// The scalar types of YAML 1.1 that a loader tells apart.
enum class ScalarKind { null, boolean, integer, floatingPoint, timestamp, merge, text };

// The type that YAML 1.1 gives an untagged plain scalar:
//   null       "", "~", null, Null, NULL
//   boolean    true/false, yes/no, on/off, each lower case, capitalised or upper case
//   integer    decimal with "_" between digits, 0x hexadecimal, 0b binary, leading-0 octal, signed
//              (no base-60 forms)
//   floating   "1.5", "-.5", "1.0e+20" (a "." and, for an exponent, a sign), .inf, -.inf, .nan
//   timestamp  "2001-12-14", "2001-12-14t21:59:43.10-05:00", "2001-12-14 21:59:43.10 -5"
//   merge      "<<"
//   text       anything else
ScalarKind resolvePlainScalar(std::string_view text);

// The value of a scalar of the given kind (from resolution or an explicit tag): nothing when the
// text is not of that kind. An integer beyond 64 bits becomes a double; a floating-point tag also
// takes integer forms; a timestamp must name a real date and time. `merge` never constructs.
std::optional<Node> constructScalar(ScalarKind kind, std::string_view text);

// The shortest text that reads back as the same double under YAML 1.1: a "." in the mantissa and a
// signed exponent where one is needed ("1.5", "1.0e+20", "-2.5e-07"), ".inf", "-.inf", ".nan".
std::string formatDouble(double value);

} // namespace quillery::yaml
