// The cloud edition's channel: there is no channel file; the documents and
// archives that the cloud replicator left in the store folder are read into
// an in-memory ChannelModel. One slide per thingie, each the slide of its
// template's "template.chn" filled with the thingie's values; the channel
// colours from the branding; the play order from the document; and the
// report addresses of impressions and hyperlink clicks on each slide.
//
// Rules the callers rely on:
// - A template slide is relocated once, here, as a channel from a server:
//   its relative references lie in the template's extracted folder and none
//   may lead outside it (QvLib::ReferenceScope::Confined). In the channel,
//   web addresses the cache holds then become their cached files. The slides
//   come back relocated; the player must not relocate them again.
// - Nothing is thrown for a missing or unreadable document, archive or
//   template: what cannot be built is left out (an empty channel at worst).
// - Extracting an archive that is missing its folder is serialised by the
//   TemplateManager's lock, so the GUI thread and the replicator's thread
//   never unpack one archive into the same folder at the same time.
#pragma once

#include "Common/cloud/CachedItemManager.h"
#include "Common/cloud/ContentDocument.h"
#include "Lib/model/ChannelModel.h"

#include <memory>
#include <string>
#include <vector>

namespace QvLib {
class IFontVariable;
}
namespace QvUtils {
class PlayerSettingsManager;
}

namespace Orvex {

// The report addresses of a channel; "{slideId}" stands for a slide's name.
struct OrvexReportUrls {
    std::wstring impressionsUrl;
    std::wstring hyperlinkClicksUrl;
};

// The addresses of the service's documents, under the API base (the cloud
// settings' address with the tenant put in).
std::wstring ThingiesDocumentUrl(const QvUtils::PlayerSettingsManager& settings);
std::wstring BrandingDocumentUrl(const QvUtils::PlayerSettingsManager& settings);

// The store folder of the cloud cache: the data folder joined with "Store"
// (the folder of the credential file and the logs as well).
std::wstring OrvexStoreFolder(const QvUtils::PlayerSettingsManager& settings);

// Fills an empty channel from the cache of the settings' data folder and the
// report addresses; a new channel with the default colours when there is no
// cached slide document for the current address.
void FillOrvexChannel(ChannelModel& channel, OrvexReportUrls& urls, const QvUtils::PlayerSettingsManager& settings);
// FillOrvexChannel into a new channel; never none.
std::unique_ptr<ChannelModel> BuildOrvexChannel(OrvexReportUrls& urls, const QvUtils::PlayerSettingsManager& settings);

// The slide of one thingie, or none when its template, archive or
// template.chn is missing or holds no slide. Report addresses that are empty
// add no reporting to the slide.
std::shared_ptr<QvCommon::Slide> BuildSlideFromThingie(const OrvexReportUrls& urls, CachedItemManager& map,
                                                       const OrvexContent& content, const OrvexThingie& thingie,
                                                       const std::vector<std::unique_ptr<QvLib::FontVariable>>& fonts);

} // namespace Orvex
