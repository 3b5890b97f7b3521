#include "Common/media/PlayMultiMedia.h"

#include "Lib/model/ContentObjects.h"
#include "Lib/model/ObjectBase.h"

namespace QvCommon {

std::optional<MediaSettings> MediaSettings::Of(const ObjectBase& object)
{
    const MediaPart* part = object.GetMediaPart();
    const auto content = part ? part->GetContent() : nullptr;
    if (!content) return std::nullopt;
    MediaSettings settings;
    if (!content->IsEmpty()) settings.source = std::wstring(content->GetSourceText().GetString());
    settings.event = content->GetEventKind();
    settings.start = content->GetStartTime() + static_cast<double>(object.GetHost());
    settings.end = content->GetEndTime();
    settings.noAutoStart = content->GetPlayValue() == 1 || (object.GetFlagsValue() & 0xF) != 0;
    settings.wmp = content->GetMediaFlag1();
    settings.alwaysMuted = content->GetMediaFlag2();
    return settings;
}

std::uint64_t NewRefusalId()
{
    // Players count up from 16; these from the top bit.
    static std::uint64_t next = 0;
    return (std::uint64_t{1} << 63) | ++next;
}

BaseMediaObject::BaseMediaObject(const ObjectBase& object) : m_object(object.WeakRef()), m_lastRect(object.GetRect()) {}

ObjectBase* BaseMediaObject::Object() const { return m_object.lock().get(); }

RECT BaseMediaObject::Rect()
{
    if (const ObjectBase* object = Object()) m_lastRect = object->GetRect();
    return m_lastRect;
}

} // namespace QvCommon
