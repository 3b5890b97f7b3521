// A cloud customer's branding as template variables with fixed names
// ("branding_foreground", "branding_background", "branding_logoSize") and a
// logo media item ("branding_logo"), read from the "branding" object of the
// slide document or from the cached branding document; and the customer's
// font set, "fontset.json" of the extracted font archive, as font variables.
//
// A font file that would lie outside the font set's folder (an absolute
// path, or one climbing out with "..") gives an empty path: the archive
// never leads the player to a file elsewhere.
#pragma once

#include "Common/cloud/ContentRecords.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace QvLib {
class FontVariable;
}

namespace Orvex {

class OrvexBranding {
public:
    std::int64_t GetTimestamp() const { return m_timestamp; }
    void SetTimestamp(std::int64_t value) { m_timestamp = value; }
    // Sets the timestamp from an ISO text and gives it to every media item held.
    void SetLastModified(const std::wstring& isoText);
    void AddVariable(std::unique_ptr<OrvexVariable> variable) { m_variables.push_back(std::move(variable)); }
    // Gives the item the branding's timestamp and appends it.
    void AddMediaItem(std::unique_ptr<OrvexMediaItem> item);
    const std::vector<std::unique_ptr<OrvexVariable>>& Variables() const { return m_variables; }
    const std::vector<std::unique_ptr<OrvexMediaItem>>& MediaItems() const { return m_mediaItems; }

private:
    std::int64_t m_timestamp = 0;
    std::vector<std::unique_ptr<OrvexVariable>> m_variables;
    std::vector<std::unique_ptr<OrvexMediaItem>> m_mediaItems;
};

// The value's "attributes" object when it has one, else the value itself.
std::unique_ptr<OrvexBranding> ReadOrvexBranding(const rapidjson::Value& value);
std::unique_ptr<OrvexBranding> ReadBrandingAttributes(const rapidjson::Value& object);
// The cached branding document's root member "data"; none for a file that
// cannot be read, is no JSON object or has no "data".
std::unique_ptr<OrvexBranding> ReadBrandingDocument(const std::wstring& path);
// The branding of an answer of the service, when it reads as a branding
// document: JSON within the caps whose root is an object with "data" an
// object. None otherwise, with why in problem.
std::unique_ptr<OrvexBranding> ReadBrandingDocument(std::string_view bytes, std::string& problem);

// One font variable per style of each family, named family + style, in file
// order; empty when the file cannot be read.
std::vector<std::unique_ptr<QvLib::FontVariable>> ReadFontsetFile(const std::wstring& path);

} // namespace Orvex
