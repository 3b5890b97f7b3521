#include "Platform/Query/DataQuery.h"
#include "Platform/Query/JsonPath.h"

#include <gtest/gtest.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <string>
#include <vector>

namespace {

using QvPlatform::JsonPath;
using QvPlatform::QueryError;

constexpr const char* kStore = R"({
  "store": {
    "book": [
      {"category": "reference", "author": "Rees", "title": "Sayings", "price": 8.95},
      {"category": "fiction", "author": "Waugh", "title": "Honour", "price": 12.99},
      {"category": "fiction", "author": "Melville", "title": "Moby", "isbn": "0-553", "price": 8.99},
      {"category": "fiction", "author": "Tolkien", "title": "Rings", "isbn": "0-395", "price": 22.99}
    ],
    "bicycle": {"color": "red", "price": 19.95},
    "odd key": "spaced",
    "it's": "quoted"
  },
  "n": [0, 1, 2, 3, 4, 5]
})";

// Each match written as compact JSON.
std::vector<std::string> Matches(const char* path, const char* json = kStore)
{
    rapidjson::Document document;
    document.Parse(json);
    EXPECT_FALSE(document.HasParseError());
    std::vector<std::string> out;
    for (const rapidjson::Value* value : JsonPath(path).Select(document)) {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        value->Accept(writer);
        out.emplace_back(buffer.GetString());
    }
    return out;
}

struct PathCase {
    const char* path;
    std::vector<std::string> matches;
};

class JsonPathSelects : public testing::TestWithParam<PathCase> {};

TEST_P(JsonPathSelects, ValuesInOrder) { EXPECT_EQ(Matches(GetParam().path), GetParam().matches) << GetParam().path; }

INSTANTIATE_TEST_SUITE_P(
    Forms, JsonPathSelects,
    testing::Values(
        PathCase{"$.store.bicycle.color", {"\"red\""}}, PathCase{"$['store']['bicycle']['color']", {"\"red\""}},
        PathCase{R"($["store"]["odd key"])", {"\"spaced\""}}, PathCase{R"($.store['it\'s'])", {"\"quoted\""}},
        PathCase{"$.store.book[0].author", {"\"Rees\""}}, PathCase{"$.store.book[-1].author", {"\"Tolkien\""}},
        PathCase{"$.store.book[4].author", {}}, PathCase{"$.store.book[-5]", {}},
        PathCase{"$.store.book[*].author", {"\"Rees\"", "\"Waugh\"", "\"Melville\"", "\"Tolkien\""}},
        PathCase{"$.store.bicycle.*", {"\"red\"", "19.95"}}, PathCase{"$.n[*]", {"0", "1", "2", "3", "4", "5"}},
        PathCase{"$..author", {"\"Rees\"", "\"Waugh\"", "\"Melville\"", "\"Tolkien\""}},
        PathCase{"$.store..price", {"8.95", "12.99", "8.99", "22.99", "19.95"}},
        PathCase{"$..book[2].title", {"\"Moby\""}}, PathCase{"$..n[1]", {"1"}}, PathCase{"$.n[1:3]", {"1", "2"}},
        PathCase{"$.n[:2]", {"0", "1"}}, PathCase{"$.n[-2:]", {"4", "5"}}, PathCase{"$.n[::2]", {"0", "2", "4"}},
        PathCase{"$.n[::-2]", {"5", "3", "1"}}, PathCase{"$.n[4:1:-1]", {"4", "3", "2"}},
        PathCase{"$.n[2:100]", {"2", "3", "4", "5"}}, PathCase{"$.n[0:6:0]", {}}, PathCase{"$.n[3:1]", {}},
        // Steps at the limits of the integers take one element and stop.
        PathCase{"$.n[1::9223372036854775807]", {"1"}}, PathCase{"$.n[::9223372036854775807]", {"0"}},
        PathCase{"$.n[-9223372036854775808:9223372036854775807:9223372036854775807]", {"0"}},
        PathCase{"$.n[4::-9223372036854775808]", {"4"}}, PathCase{"$.n[::-9223372036854775807]", {"5"}},
        PathCase{"$.n[9223372036854775807:-9223372036854775808:-9223372036854775808]", {"5"}},
        PathCase{"$.n[5,0,5]", {"5", "0", "5"}}, PathCase{"$.store.book[0]['title','price']", {"\"Sayings\"", "8.95"}},
        PathCase{"$.store.book[?(@.price < 10)].title", {"\"Sayings\"", "\"Moby\""}},
        PathCase{"$.store.book[?(@.price >= 12.99)].title", {"\"Honour\"", "\"Rings\""}},
        PathCase{"$.store.book[?(@.author == 'Waugh')].title", {"\"Honour\""}},
        PathCase{"$.store.book[?(@.author != \"Waugh\")].title", {"\"Sayings\"", "\"Moby\"", "\"Rings\""}},
        PathCase{"$.store.book[?(@.isbn)].title", {"\"Moby\"", "\"Rings\""}},
        PathCase{"$.store.book[?(!@.isbn)].title", {"\"Sayings\"", "\"Honour\""}},
        PathCase{"$.store.book[?(@.isbn && @.price < 10)].title", {"\"Moby\""}},
        PathCase{"$.store.book[?(@.price > 20 || (@.category == 'reference'))].title", {"\"Sayings\"", "\"Rings\""}},
        PathCase{"$.store.book[?(@.price < $.store.bicycle.price)].title", {"\"Sayings\"", "\"Honour\"", "\"Moby\""}},
        PathCase{"$.store.book[?(@.price == 'cheap')]", {}}, PathCase{"$.store.book[?(@.missing < 3)]", {}},
        PathCase{"$.n[?(@ > 3)]", {"4", "5"}}, PathCase{"$.nothing", {}}, PathCase{"$.n.length", {}}));

TEST(JsonPath, RootSelectsTheWholeDocument)
{
    EXPECT_EQ(Matches("$", R"({"a":[1,"x"]})"), std::vector<std::string>{R"({"a":[1,"x"]})"});
    EXPECT_EQ(Matches("  $.a[1]  ", R"({"a":[1,"x"]})"), std::vector<std::string>{"\"x\""});
}

// ".." visits the value and everything below it in document order and
// applies the selector to each in turn.
TEST(JsonPath, DescendantsAreVisitedInDocumentOrder)
{
    EXPECT_EQ(Matches("$..x", R"({"x":1,"a":{"x":2,"b":[{"x":3}]},"c":{"x":4}})"),
              (std::vector<std::string>{"1", "2", "3", "4"}));
    EXPECT_EQ(Matches("$..*", R"({"a":{"b":1},"c":[2]})"), (std::vector<std::string>{R"({"b":1})", "[2]", "1", "2"}));
}

TEST(JsonPath, MalformedPathsNameWhereTheyFail)
{
    for (const char* path : {"", "store.book", "$.", "$..", "$[", "$[1", "$['a'", "$['a]", "$[?(@.a <)]",
                             "$[?(@.a == 1]", "$[?(1)]", "$[x]", "$.a b", "$[99999999999999999999]", "$[1:2:3:4]"}) {
        try {
            JsonPath parsed(path);
            ADD_FAILURE() << "accepted " << path;
        } catch (const QueryError& error) {
            EXPECT_EQ(error.kind(), QueryError::Kind::Query) << path;
            EXPECT_NE(std::string(error.what()).find("at offset"), std::string::npos) << error.what();
        }
    }
}

TEST(JsonPath, DeeplyNestedFiltersAreRefused)
{
    std::string path = "$[?(";
    for (int i = 0; i < 1000; ++i)
        path += "!";
    path += "@.a)]";
    EXPECT_THROW(JsonPath parsed(path), QueryError);
}

} // namespace
