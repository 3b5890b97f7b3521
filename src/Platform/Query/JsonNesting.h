// RapidJSON parsing with a nesting limit: a deeper document is refused as a
// whole, so that neither the parser nor whatever walks the document later
// can run out of stack. Header-only, like RapidJSON itself.
#pragma once

#include <rapidjson/document.h>

#include <cstdint>

namespace QvPlatform {

// The document's own parse handler with the limit in front of it; give it to
// a reader inside Document::Populate.
class NestingLimitedHandler {
public:
    using SizeType = rapidjson::SizeType;

    NestingLimitedHandler(rapidjson::Document& document, unsigned maxNesting)
        : m_document(document), m_maxNesting(maxNesting)
    {
    }

    bool Null() { return m_document.Null(); }
    bool Bool(bool b) { return m_document.Bool(b); }
    bool Int(int i) { return m_document.Int(i); }
    bool Uint(unsigned u) { return m_document.Uint(u); }
    bool Int64(std::int64_t i) { return m_document.Int64(i); }
    bool Uint64(std::uint64_t u) { return m_document.Uint64(u); }
    bool Double(double d) { return m_document.Double(d); }
    bool RawNumber(const char* s, SizeType length, bool copy) { return m_document.RawNumber(s, length, copy); }
    bool String(const char* s, SizeType length, bool copy) { return m_document.String(s, length, copy); }
    bool Key(const char* s, SizeType length, bool copy) { return m_document.Key(s, length, copy); }
    bool StartObject() { return Enter() && m_document.StartObject(); }
    bool EndObject(SizeType count) { return Leave() && m_document.EndObject(count); }
    bool StartArray() { return Enter() && m_document.StartArray(); }
    bool EndArray(SizeType count) { return Leave() && m_document.EndArray(count); }

    // Whether the parse stopped at the limit.
    bool TooDeep() const { return m_depth > m_maxNesting; }

private:
    bool Enter() { return ++m_depth <= m_maxNesting; }
    bool Leave()
    {
        --m_depth;
        return true;
    }

    rapidjson::Document& m_document;
    const unsigned m_maxNesting;
    unsigned m_depth = 0;
};

} // namespace QvPlatform
