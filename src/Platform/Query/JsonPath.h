// Our JSONPath subset over RapidJSON UTF-8 values:
//
//   $                    the root (the value the path is applied to)
//   .name  ['name']      a member of an object ("name" in double quotes too)
//   [n]                  an element of an array; negative n counts from the end
//   [*]  .*              every element of an array or member value of an object
//   [start:end:step]     a slice of an array, each part optional, as Python slices
//   [a,b,...]            a union: the selections of each part, in that order
//   ..name ..* ..[...]   the same on the value and on every value below it,
//                        in document order
//   [?(filter)]          the elements (or member values) for which the filter holds
//
// A filter compares a path from "@" (the candidate) or "$" with a literal
// (a number, a 'string' or "string", true, false, null) by ==, !=, <, <=, >
// or >=, tests that such a path selects something ([?(@.isbn)]), and joins
// these with &&, || and !, with parentheses. A comparison looks at the first
// value its path selects; numbers compare as numbers, strings by their bytes;
// values of different kinds are unequal and never ordered.
#pragma once

#include <rapidjson/document.h>

#include <memory>
#include <string_view>
#include <vector>

namespace QvPlatform {

class JsonPath {
public:
    // Parses the path (UTF-8); throws QueryError (Query) naming the offset
    // of the first character that does not fit.
    explicit JsonPath(std::string_view path);
    ~JsonPath();
    JsonPath(JsonPath&&) noexcept;
    JsonPath& operator=(JsonPath&&) noexcept;

    // The values the path selects from the root, in order.
    std::vector<const rapidjson::Value*> Select(const rapidjson::Value& root) const;

    struct Segment;

private:
    std::vector<Segment> m_segments;
};

} // namespace QvPlatform
