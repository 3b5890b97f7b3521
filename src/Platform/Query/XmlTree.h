// Feed XML as a pugixml tree, for the readers that walk a feed themselves
// (tickers, the time-zone documents of clocks) rather than query it.
//
// The bytes are parsed by Xerces-C under the rules of DataQuery.h: every
// declared encoding is decoded, no external entity or DTD is read, a document
// type that declares entities is refused, nesting and the file size are
// capped. The tree is the one pugixml itself builds with its default options
// from the decoded text: names as written (a prefix is part of the name,
// namespace declarations are attributes), elements, attributes, text and
// CDATA; text of white space alone, comments and processing instructions are
// left out.
#pragma once

#include <pugixml.hpp>

#include <string_view>

namespace QvPlatform {

// Both throw QueryError (Parse, TooLarge, OutOfMemory or Other) when the
// document cannot be read; the document is then empty or partly built.
void ParseXmlTree(std::string_view bytes, std::wstring_view name, pugi::xml_document& document);
void LoadXmlTree(std::wstring_view path, pugi::xml_document& document);

} // namespace QvPlatform
