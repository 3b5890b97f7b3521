// The built-in status slides: slides made in memory that tell the viewer why
// no content is shown (the download is running, the server cannot be
// reached, the download failed, nothing is published). Each status channel
// holds one of them, so that the navigation plays it like any channel.
//
// Building a slide opens no file: picture paths are only stored, and a
// missing picture shows only when the slide is drawn.
#pragma once

#include "Lib/model/ChannelModel.h"

#include <memory>
#include <string>

namespace QvCommon {
class Object;
class Slide;
} // namespace QvCommon

namespace QvLib {
class ContentObjectText;
class TextObject;
} // namespace QvLib

namespace QvUtils {
class PlayerSettingsManager;
}

// The codes of QV_NOTIFICATION_NEW_ERRORMESSAGE, each naming the status
// channel it asks for.
enum InfoCode : int {
    kInfoDownloading = 0,
    kInfoDownloadFailed = 1,
    kInfoNoServerConnection = 2,
    kInfoContentAvailable = 3,
};

// Which icon a status slide shows; any other kind shows none.
enum StatusKind : int {
    kStatusNothingPublished = 0,
    kStatusWaiting = 1,
    kStatusError = 2,
};


// One status slide: a dark header bar with the logo, the kind's icon, the
// title and the text on black. The slide carries the forced-include flag by
// which the play list always takes it and the navigation recognises it.
std::shared_ptr<QvCommon::Slide> StatusSlideBuilder(const QvUtils::PlayerSettingsManager* settings,
                                                    const char* title, const char* text, int kind);

// A new channel whose slide list holds just the slide.
std::unique_ptr<ChannelModel> MakeStatusChannel(std::shared_ptr<QvCommon::Slide> slide);

std::unique_ptr<ChannelModel> MakeWaitChannel(const QvUtils::PlayerSettingsManager* settings);
std::unique_ptr<ChannelModel> MakeNoServerConnectionChannel(const QvUtils::PlayerSettingsManager* settings);
std::unique_ptr<ChannelModel> MakeDownloadErrorChannel(const QvUtils::PlayerSettingsManager* settings);
std::shared_ptr<QvCommon::Slide> MakeDownloadErrorSlide(const QvUtils::PlayerSettingsManager* settings);
std::shared_ptr<QvCommon::Slide> MakeNoPresentationSlide(const QvUtils::PlayerSettingsManager* settings);

// The status channel an info code asks for: the wait channel for 0, the
// no-server channel for 2, the download-error channel for every other code.
std::unique_ptr<ChannelModel> MakeInfoChannel(int infoCode, const QvUtils::PlayerSettingsManager* settings);

// The object shows the picture at the path (none for an empty path), placed
// by the BPOS code, on no background.
void SetStatusImage(QvCommon::Object& object, const std::wstring& path, int bpos);
// The object shows the text in white Arial of the size, centred, with a
// one-pixel shadow, on no background.
void SetStatusText(QvCommon::Object& object, int fontSize, const CStringW& text, int verticalJustification);
// A new text part around the content.
std::unique_ptr<QvLib::TextObject> MakeTextObject(std::shared_ptr<QvLib::ContentObjectText> content);
