/*
 * Reads channel files into ChannelModels and steers what plays next. ReadSlides parses the cached
 * or already-read file, runs the high-priority and popup test and relocates references.
 * CheckForSlideAndInsertSubchannels then merges the channels that placeholder slides name,
 * recursing through ReadSlides with one ChannelReadSet so that each name is read once, and then
 * drops the placeholders. PreparePlayList fixes the play-list mode and rebuilds the list.
 * InitializeChannel chooses the first slide and either installs the channel as current or parks it
 * as pending until ActivatePendingChannel. SetServices comes first: without settings, most reading
 * steps return early or do nothing.
 */
#include "Lumivue/SlideHelper.h"

#include "Common/cloud/CloudChannel.h"
#include "Common/render/WipeManager.h"
#include "Utils/PlayerEngine.h"
#include "Common/update/PlayerPathRelocator.h"
#include "Common/update/ReadChannelSource.h"
#include "Lib/logic/FunctionProcessor.h"
#include "Lib/model/PlayedSlide.h"
#include "Lib/reader/ChannelRelocation.h"
#include "Lib/reader/FullPathRelocator.h"
#include "Lib/reader/Parser.h"
#include "Common/media/MultimediaFactory.h"
#include "Lumivue/StatusSlides.h"
#include "Platform/Win/Encoding.h"
#include "Utils/Log.h"
#include "Utils/PlayerSettingsManager.h"
#include "Utils/QvInfoStore.h"

#include <algorithm>
#include <exception>
#include <filesystem>

namespace {

// PRIORITY of the slides that pop the player up.
constexpr std::int32_t kHighPriority = 10;
// Cloud player kinds: a PC shows the screensaver output, a TV and a TV
// player the TV output.
constexpr int kPlayerKindPc = 1;
constexpr int kPlayerKindTv = 2;
constexpr int kPlayerKindTvPlayer = 3;

// A sub-channel slide stands for the channel it names; such placeholders are merged and later
// removed.
bool IsPlaceholder(const QvCommon::Slide& slide)
{
    return slide.GetKind() == QvCommon::kSubchannelSlide;
}

// Works on a copy of the slide list and hands the filtered list back whole through SetSlides.
void RemovePlaceholders(ChannelModel& channel)
{
    ChannelModel::SlideList slides = channel.GetSlides();
    std::erase_if(slides, [](const ChannelModel::SlidePtr& slide) { return IsPlaceholder(*slide); });
    channel.SetSlides(std::move(slides));
}

// An empty or all-blank sub-channel name counts as none, so its placeholder is not expanded and is
// later removed.
bool HasNonBlank(const CStringW& text)
{
    return std::any_of(text.Str().begin(), text.Str().end(), [](wchar_t c) { return !iswspace(c); });
}

} // namespace

// Releases the two slide references before the two channels they were chosen from.
SlideHelper::~SlideHelper()
{
    m_nextSlide.reset();
    m_currentSlide.reset();
    m_pendingChannel.reset();
    m_currentChannel.reset();
}

void SlideHelper::SetServices(QvCommon::IPlayerEngine* engine, QvUtils::PlayerSettingsManager* settings,
                              std::shared_ptr<QvCommon::IMediaCacheManager> mediaCache)
{
    m_engine = engine;
    m_settings = settings;
    m_mediaCache = std::move(mediaCache);
}

// Every channel made here shares the media cache held at the time of the call; channels made
// before a later SetServices keep the cache they got.
std::unique_ptr<ChannelModel> SlideHelper::MakeChannelModel() const
{
    return std::make_unique<ChannelModel>(m_mediaCache);
}

std::unique_ptr<ChannelModel> SlideHelper::ReadOrvexChannel() const
{
    std::unique_ptr<ChannelModel> channel = MakeChannelModel();
    // The report addresses live on in the slides' branches.
    Orvex::OrvexReportUrls urls;
    // Without settings the channel comes back empty.
    if (m_settings) Orvex::FillOrvexChannel(*channel, urls, *m_settings);
    return channel;
}

// ---- reading -----------------------------------------------------------------------------------

void SlideHelper::ReadSlideSwitches(bool screensaver, bool& messaging, bool& alerting) const
{
    // Dereferences the settings unchecked; both callers reach it only after testing m_settings.
    if (screensaver) {
        messaging = m_settings->GetEnableScreensaverMessaging();
        alerting = m_settings->GetEnableScreensaverAlerting();
    } else {
        messaging = m_settings->GetPlayerSectionSettings().GetEnablePlayerMessaging();
        alerting = m_settings->GetPlayerSectionSettings().GetEnablePlayerAlerting();
    }
}

int SlideHelper::ReadSlides(ChannelModel& channel, const char* channelName, ChannelReadSet& readSet, bool screensaver)
{
    if (!m_settings) return 0;
    const char* name = channelName ? channelName : "";
    // operator[] inserts false for a new name, so this reference marks the name in the read set. A
    // name already marked returns 0 at once, which stops a channel that names itself, directly or
    // through sub-channels, from being read again. A null name is keyed as empty.
    bool& read = readSet[CStringW(name)];
    if (read) return 0;
    // Cleared before reading so that a failed read leaves the channel unread;
    // CheckForSlideAndInsertSubchannels then adds the download-error slide.
    channel.SetChannelRead(false);

    CStringA localFile;
    if (m_engine) {
        // Returns 1 without marking the name, so a later placeholder with the same name tries
        // again.
        if (!m_engine->GetLocalChannelFile(name, "", localFile, false)) return 1;
    } else {
        if (g_pLog) g_pLog->Printf("ReadSlides: no PlayerEngine");
        localFile = name;
    }

    QvLib::SlideList slides;
    // The update that brought the file may have read it already.
    auto* source = dynamic_cast<QvCommon::IReadChannelSource*>(m_engine);
    // When the engine is also a read-channel source and already parsed this file, its header goes
    // onto the channel and its slides are used. Otherwise the file is parsed, and a nonzero parse
    // result goes back to the caller unchanged.
    if (std::optional<QvLib::ReadChannel> read = source ? source->TakeReadChannel(localFile) : std::nullopt) {
        read->ApplyHeader(channel);
        slides = std::move(read->slides);
    } else if (const int result = QvLib::CParser().ParseChannelFile(&channel, slides, CStringW(localFile)); result != 0) {
        return result;
    }
    for (auto& slide : slides)
        channel.AddSlide(std::move(slide));
    // Marked only after a successful read, once the slides are in the channel.
    read = true;
    channel.SetChannelRead(true);

    // With popups blocked the test is skipped, so the channel gets neither the high-priority nor
    // the popup mark here.
    if (!m_settings->GetPlayerSectionSettings().GetBase().PopupBlocked)
        DetectHighPrioritySlides(channel, name, screensaver);
    RelocateChannel(channel, name);
    return 0;
}

void SlideHelper::DetectHighPrioritySlides(ChannelModel& channel, const char* channelName, bool screensaver)
{
    bool messaging = false;
    bool alerting = false;
    ReadSlideSwitches(screensaver, messaging, alerting);
    const QvUtils::PlayerSectionSettings& section = m_settings->GetPlayerSectionSettings();
    // One processor bound to the channel runs each slide's functions, so priority and skip state
    // are read after the functions have run.
    QvLib::FunctionProcessor processor;
    processor.SetChannel(&channel);
    for (const auto& slide : channel.GetSlides()) {
        try {
            slide->RunFunctions(*slide, &processor);
            // An alerting slide counts only with the alerting switch on; any other slide counts
            // only with the messaging switch on.
            const bool enabled = slide->IsAlerting() ? alerting : messaging;
            // Only a priority of exactly 10 counts; a slide with priority 9, a skipped slide or a
            // switched-off kind is passed over.
            if (slide->GetAlertInfo().GetPriority() != kHighPriority || slide->IsSkipped() || !enabled) continue;
            if (g_pLog) g_pLog->Printf("high priority slide detected");
            channel.SetHasHighPrioritySlide(true);
            const QvUtils::PopupMode popup = section.GetPopup();
            const bool popupMode = popup == QvUtils::enSelective || popup == QvUtils::enEveryUpdate;
            // The popup test needs the channel's name: its version is
            // remembered per name.
            if (popupMode && *channelName && !QvUtils::TestAndSetAlreadyPoppedUp(channelName)) {
                // A name already popped up leaves the popup off, and an empty name never pops up.
                channel.SetPopup(true);
                // The high-priority-only flag is set only here, and it stays set until
                // SetHighPriorityOnly clears it.
                if (section.GetOnSelectivePopupOnlyShowHighPrioritySlides()) m_highPriorityOnly = true;
            }
        } catch (const std::exception& error) {
            if (g_pLog) g_pLog->Printf("%ls", CStringW(error.what()));
        }
    }
}

std::shared_ptr<QvLib::IPathRelocator> SlideHelper::MakeChannelRelocator(const char* channelName) const
{
    if (m_engine) return std::make_shared<QvCommon::PlayerPathRelocator>(m_engine, CStringA(channelName));
    // Without an engine the channel is read where it lies: its references
    // are relative to its own folder, made absolute so that relocating a
    // reference again leaves it as it is.
    std::error_code error;
    // The error-code form does not throw; on failure the path is empty, and so is the folder. A
    // relative name resolves against the process's current folder.
    const std::filesystem::path file = std::filesystem::absolute(channelName ? channelName : "", error);
    const std::wstring folder = QvPlatform::Utf8ToWide(file.parent_path().string());
    return std::make_shared<QvLib::FullPathRelocator>(CStringW(folder), QvLib::ReferenceScope::Local);
}

void SlideHelper::RelocateChannel(ChannelModel& channel, const char* channelName)
{
    if (!m_settings) return;
    const auto relocator = MakeChannelRelocator(channelName);
    QvLib::RelocateChannelPaths(relocator.get(), channel.GetSlides());
}

ChannelModel& SlideHelper::InsertSubChannels(ChannelModel& channel, ChannelModel& topChannel, ChannelReadSet& readSet,
                                             bool screensaver)
{
    if (g_pLog) g_pLog->Printf("InsertSubChannels");
    // Built apart and swapped in at the end, so the loop keeps walking the old list meanwhile.
    ChannelModel::SlideList merged;
    for (const auto& placeholder : channel.GetSlides()) {
        if (IsPlaceholder(*placeholder) && HasNonBlank(placeholder->GetSubchannelName())) {
            auto sub = MakeChannelModel();
            const std::string name = QvPlatform::WideToUtf8(placeholder->GetSubchannelName().Str());
            // The same read set goes down, so a name already read in this read returns 0 with an
            // empty sub-channel and adds no slides.
            if (ReadSlides(*sub, name.c_str(), readSet, screensaver) != 0) {
                if (g_pLog)
                    g_pLog->Printf(L"InsertSubChannels: the sub-channel of slide %s cannot be read: %s",
                                   static_cast<const wchar_t*>(placeholder->GetName()),
                                   static_cast<const wchar_t*>(placeholder->GetSubchannelName()));
                // continue also skips the push below, so the placeholder of an unreadable
                // sub-channel leaves the list.
                continue;
            }
            if (!sub->GetSlides().empty()) {
                // Nested placeholders are expanded first, with the same top channel, so their
                // slides and popups are in place before this level's placeholders are removed.
                InsertSubChannels(*sub, topChannel, readSet, screensaver);
                RemovePlaceholders(*sub);
                const ChannelModel::SlideList& slides = sub->GetSlides();
                for (const auto& slide : slides)
                    slide->AddAliasName(placeholder->GetName());
                if (!slides.empty()) {
                    // The placeholder's previous and next links pass to the first and last merged
                    // slides, but only where those have no link of their own.
                    if (placeholder->GetPreviousSlide() && !slides.front()->GetPreviousSlide())
                        slides.front()->SetPreviousSlide(placeholder->GetPreviousSlide());
                    if (placeholder->GetNextSlide() && !slides.back()->GetNextSlide())
                        slides.back()->SetNextSlide(placeholder->GetNextSlide());
                }
                // The sub-channel's slides go before their placeholder, which is pushed next.
                merged.insert(merged.end(), slides.begin(), slides.end());
            }
            // A popup anywhere below raises the popup of the top channel.
            if (sub->IsPopup()) topChannel.SetPopup(true);
        }
        merged.push_back(placeholder);
    }
    channel.SetSlides(std::move(merged));
    return channel;
}

int SlideHelper::CheckForSlideAndInsertSubchannels(std::uint16_t objectFlags, ChannelModel& channel,
                                                   ChannelReadSet& readSet, bool screensaver)
{
    if (g_pLog) g_pLog->Printf("SlideHelper::CheckForSlideAndInsertSubchannels");
    InsertSubChannels(channel, channel, readSet, screensaver);
    RemovePlaceholders(channel);
    // Only an empty channel that was never read gets the download-error slide; a channel that was
    // read but has no slides stays empty.
    if (channel.GetSlides().empty() && !channel.IsChannelRead()) channel.AddSlide(MakeDownloadErrorSlide(m_settings));
    for (const auto& slide : channel.GetSlides()) {
        // Each slide's display time is reset from its own seconds every time a channel is
        // completed.
        slide->SetDisplaySeconds(slide->GetSeconds());
        // Bit 0 of the object flags is the hidden mark.
        if (objectFlags & 1U) slide->GetSlideObject()->SetHidden(true);
    }
    return 0;
}

// ---- play list ---------------------------------------------------------------------------------

std::int32_t SlideHelper::GetPlayListModeFromSettings(bool screensaver) const
{
    if (!m_settings) return 0;
    bool messaging = false;
    bool alerting = false;
    ReadSlideSwitches(screensaver, messaging, alerting);
    // Messaging on and alerting off gives 1; both on gives 3.
    return (messaging ? 1 : 0) | (alerting ? 2 : 0);
}

bool SlideHelper::HasPlayListModeChanged(bool screensaver) const
{
    // Compared with the mode stored by the last PreparePlayList, or 3 before any.
    return GetPlayListModeFromSettings(screensaver) != m_playListMode;
}

void SlideHelper::PreparePlayList(ChannelModel* channel, bool screensaver, std::int32_t slideFilter,
                                  QvLib::IFunctionProcessor* processor)
{
    if (!channel) return;
    // The cloud player takes its mode from its kind, not from the switches; an unknown kind keeps
    // the previous mode.
    if (m_settings && m_settings->GetGeneralSettingsManager().IsOrvexPlayer()) {
        switch (m_settings->GetGeneralSettingsManager().GetPlayerKind()) {
        case kPlayerKindPc: m_playListMode = kPlayListScreensaverOutput; break;
        case kPlayerKindTv:
        case kPlayerKindTvPlayer: m_playListMode = kPlayListTvOutput; break;
        default: break;
        }
    } else {
        m_playListMode = GetPlayListModeFromSettings(screensaver);
    }
    channel->RebuildPlayList(slideFilter, m_playListMode, processor);
}

// ---- choosing slides ---------------------------------------------------------------------------

SlideHelper::SlidePtr SlideHelper::ChooseFirstSlide(ChannelModel& channel, bool& continues)
{
    continues = false;
    if (channel.HasPlayOrder()) {
        // A popup channel, or no current channel, asks for the default position; otherwise it asks
        // for the current channel's entry on screen, so playback can resume there.
        const SlidePosition wanted = !channel.IsPopup() && m_currentChannel
                                         ? m_currentChannel->GetCurrentPlayOrderEntry()
                                         : SlidePosition();
        if (SlidePtr slide = channel.SelectPlayOrderEntry(wanted)) {
            // It continues only when the selected entry carries the wanted slide's name.
            continues = slide->GetName() == wanted.slideName;
            if (continues && g_pLog)
                g_pLog->Printf("LumivueApp::InitializeChannel::Resume slide %ls", wanted.slideName);
            return slide;
        }
        // A play-ordered channel with no selectable entry returns null without trying the other
        // choices.
        return nullptr;
    }
    if (channel.HasHighPrioritySlide()) {
        if (SlidePtr slide = channel.FindHighPrioritySlide()) {
            if (g_pLog) g_pLog->Printf("LumivueApp::InitializeChannel::Set high priority slide");
            return slide;
        }
    }
    // The resume slide is looked up by name among the active slides only.
    if (!m_resumeSlideName.IsEmpty()) {
        if (SlidePtr slide = channel.FindActiveSlideByName(m_resumeSlideName)) {
            continues = true;
            if (g_pLog) g_pLog->Printf("LumivueApp::InitializeChannel::Resume slide %ls", m_resumeSlideName);
            return slide;
        }
    }
    SlidePtr slide = channel.StepSlide(kStepFirst, nullptr);
    if (g_pLog) g_pLog->Printf("LumivueApp::InitializeChannel::Set first slide");
    return slide;
}

void SlideHelper::InitializeChannel(std::unique_ptr<ChannelModel> channel, QvCommon::IPlayerMediaFactory* media)
{
    if (!channel) return;
    m_resumeNow = false;
    bool continues = false;
    SlidePtr slide = ChooseFirstSlide(*channel, continues);
    // An empty choice becomes the no-presentation slide, appended to the play list so that
    // stepping finds it.
    if (!slide) {
        slide = MakeNoPresentationSlide(m_settings);
        channel->AppendToPlayList(slide);
    }
    m_nextSlide = slide;
    // A continuing slide whose media still play waits. The channel becomes pending while the
    // current one stays, resume-now stays false and the changed flag is untouched.
    if (continues && media && !media->AllMediaFinished()) {
        SetPendingChannel(std::move(channel));
        return;
    }
    m_resumeNow = continues;
    // A channel still pending from an earlier call is dropped in favour of this one.
    m_pendingChannel.reset();
    SetCurrentChannel(std::move(channel));
    m_channelChanged = true;
}

// Makes the same choice as InitializeChannel on the current channel, without swapping channels or
// touching the pending channel or the changed flag.
void SlideHelper::InitializeCurrentChannel()
{
    if (!m_currentChannel) return;
    m_resumeNow = false;
    bool continues = false;
    SlidePtr slide = ChooseFirstSlide(*m_currentChannel, continues);
    if (!slide) {
        slide = MakeNoPresentationSlide(m_settings);
        m_currentChannel->AppendToPlayList(slide);
    }
    m_nextSlide = slide;
    m_resumeNow = continues;
}

void SlideHelper::ShowInfoSlide(int infoCode, bool screensaver)
{
    // A status slide is one marked forced-include. When neither the current nor the next slide is
    // one, content is showing and nothing changes.
    const auto isStatus = [](const SlidePtr& slide) { return slide && slide->IsForcedInclude(); };
    if (!isStatus(m_currentSlide) && !isStatus(m_nextSlide)) return;
    m_nextSlide.reset();
    std::unique_ptr<ChannelModel> status = MakeInfoChannel(infoCode, m_settings);
    // Filter 0 and no processor; this also stores the status channel's play-list mode as the
    // current one.
    PreparePlayList(status.get(), screensaver, 0, nullptr);
    SetCurrentChannel(std::move(status));
    m_nextSlide = m_currentChannel->StepSlide(kStepFirst, nullptr);
}

SlideHelper::SlidePtr SlideHelper::StepToSlide(std::int32_t step, ChannelModel* channel,
                                               const QvCommon::Slide* current, QvCommon::WipeManager* transitions)
{
    // Stepping back shows the transition of the slide left behind, mirrored.
    if (transitions) transitions->SetReverse(step == kStepPrevious || step == kStepFirst);
    // A null channel gives an empty slide, after the reverse flag is already set.
    return channel ? channel->StepSlide(step, current) : nullptr;
}

void SlideHelper::SetCurrentChannel(std::unique_ptr<ChannelModel> channel)
{
    // The old channel is freed here; the pending channel is left as it is.
    m_currentChannel = std::move(channel);
}

void SlideHelper::ActivatePendingChannel()
{
    if (!m_pendingChannel) return;
    m_currentChannel = std::move(m_pendingChannel);
    // The channel-changed flag is set only when a pending channel actually replaces the current
    // one.
    m_channelChanged = true;
}

void SlideHelper::SetPendingChannel(std::unique_ptr<ChannelModel> channel)
{
    m_pendingChannel = std::move(channel);
}
