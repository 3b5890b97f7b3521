/*
 * Derives a slide object's media settings, hands out ids for media refused before they got a
 * player, and backs each media object. A media object holds only a weak reference to its slide
 * object, keeping the last rectangle for when it expires. It also keeps the identity of the file
 * it opened, so that an end can be checked against a file shrunk while it played.
 */
#include "Common/media/PlayMultiMedia.h"

#include "Lib/model/ContentObjects.h"
#include "Lib/model/ObjectBase.h"
#include "Platform/Win/Encoding.h"
#include "Utils/Log.h"

#include <sys/stat.h>

namespace QvCommon {

std::optional<MediaSettings> MediaSettings::Of(const ObjectBase& object)
{
    const MediaPart* part = object.GetMediaPart();
    const auto content = part ? part->GetContent() : nullptr;
    // No media part or no content gives no settings. Empty content gives settings with an empty
    // source, which StartMedia refuses.
    if (!content) return std::nullopt;
    MediaSettings settings;
    if (!content->IsEmpty()) settings.source = std::wstring(content->GetSourceText().GetString());
    settings.reference = std::wstring(content->GetChannelReference().GetString());
    settings.event = content->GetEventKind();
    // The object's GetHost value is added to the start: a start of 5.0 with GetHost 3 gives 8.0.
    settings.start = content->GetStartTime() + static_cast<double>(object.GetHost());
    settings.end = content->GetEndTime();
    // Play value 1 or any of the low four flag bits blocks the automatic start. For example, flags
    // 0x12 keep 0x2, which is non-zero, so noAutoStart is true.
    settings.noAutoStart = content->GetPlayValue() == 1 || (object.GetFlagsValue() & 0xF) != 0;
    settings.wmp = content->GetMediaFlag1();
    settings.alwaysMuted = content->GetMediaFlag2();
    return settings;
}

std::wstring MediaSettings::LogName() const
{
    // Source a.mp4 with reference b.mp4 logs "a.mp4 (channel: b.mp4)". An empty or equal reference
    // logs the source alone.
    if (reference.empty() || reference == source) return source;
    return source + L" (channel: " + reference + L")";
}

std::uint64_t NewRefusalId()
{
    // Players count up from 16; these from the top bit.
    static std::uint64_t next = 0;
    // The counter is bumped before use, so the first id is 2^63 + 1 and the top bit stays set on
    // every one.
    return (std::uint64_t{1} << 63) | ++next;
}

BaseMediaObject::BaseMediaObject(const ObjectBase& object) : m_object(object.WeakRef()), m_lastRect(object.GetRect()) {}

ObjectBase* BaseMediaObject::Object() const { return m_object.lock().get(); }

void BaseMediaObject::RememberFile(const std::wstring& path)
{
    // Resetting first means a path that fails the check leaves no identity from an earlier file.
    // Only regular files are recorded.
    m_file.reset();
    const std::string narrow = QvPlatform::WideToUtf8(path);
    struct stat status {};
    if (narrow.empty() || ::stat(narrow.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return;
    m_file = FileIdentity{narrow, static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
                          static_cast<std::int64_t>(status.st_size)};
}

void BaseMediaObject::NoteEnd(const char* origin, const MediaSettings& settings)
{
    // The note is logged at most once per object, and only when a file was recorded.
    if (!m_file || m_cutShortNoted) return;
    struct stat status {};
    // A file replaced since (a new download moved onto the name) is another
    // file; a deleted one played to its end from the open file.
    if (::stat(m_file->path.c_str(), &status) != 0 || static_cast<std::uint64_t>(status.st_dev) != m_file->device ||
        static_cast<std::uint64_t>(status.st_ino) != m_file->inode || status.st_size >= m_file->bytes)
        return;
    m_cutShortNoted = true;
    if (g_pLog)
        g_pLog->Printf(QvUtils::LOGFLAG_MCI,
                       "%s: %ls ended early: the file was cut from %I64d to %I64d bytes while it played", origin,
                       settings.LogName(), m_file->bytes, static_cast<std::int64_t>(status.st_size));
}

RECT BaseMediaObject::Rect()
{
    // Once the object has expired, the rectangle last read is returned unchanged.
    if (const ObjectBase* object = Object()) m_lastRect = object->GetRect();
    return m_lastRect;
}

} // namespace QvCommon
