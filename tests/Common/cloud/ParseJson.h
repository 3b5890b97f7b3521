// A JSON text of a test as a RapidJSON document; a text that does not parse
// fails the test.
#pragma once

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <functional>
#include <initializer_list>
#include <string>

namespace QvTest {

inline rapidjson::Document ParseJson(const std::string& text)
{
    rapidjson::Document document;
    document.Parse(text.c_str(), text.size());
    EXPECT_FALSE(document.HasParseError()) << text;
    return document;
}

// Every scalar value of the whole text (a value after ':' that is no object
// or array) replaced in turn by each replacement; each text that parses is
// handed to the check with its document.
inline void ForEachValueReplaced(const std::string& whole, std::initializer_list<const char*> replacements,
                                 const std::function<void(const rapidjson::Document&, const std::string&)>& check)
{
    for (std::size_t at = whole.find(':'); at != std::string::npos; at = whole.find(':', at + 1)) {
        const std::size_t end = whole.find_first_of(",}]", at + 1);
        if (end == std::string::npos || whole[at + 1] == '{' || whole[at + 1] == '[') continue;
        for (const char* replacement : replacements) {
            const std::string mutated = whole.substr(0, at + 1) + replacement + whole.substr(end);
            rapidjson::Document document;
            document.Parse(mutated.c_str(), mutated.size());
            if (!document.HasParseError()) check(document, mutated);
        }
    }
}

} // namespace QvTest
