#include "Lib/reader/ReadChannelShelf.h"

#include "Lib/model/ChannelModel.h"
#include "Lib/model/PlayedSlide.h"
#include "Platform/Files/NativePath.h"
#include "Platform/Win/Encoding.h"

namespace QvLib {

namespace {

// Paths are written the Windows way by the configuration and the cache:
// both spellings of one file share a key.
std::string KeyOf(const std::string& path) { return QvPlatform::NativePath(path).value_or(path); }

} // namespace

void ReadChannel::ApplyHeader(ChannelModel& model) const
{
    model.SetTitle(title);
    model.SetAuthor(author);
    model.SetDescription(description);
    model.SetKeywords(keywords);
}

std::optional<ReadChannel> ReadChannelShelf::Read(ChannelModel& model, const std::string& path)
{
    ReadChannel read;
    CParser parser;
    if (parser.ParseChannelFile(&model, read.slides, CStringW(QvPlatform::Utf8ToWide(path))) != 0) return std::nullopt;
    read.version = parser.GetScanner().GetFileVersion().value_or(QvPlatform::FileVersion{});
    read.title = model.GetTitle();
    read.author = model.GetAuthor();
    read.description = model.GetDescription();
    read.keywords = model.GetKeywords();
    return read;
}

void ReadChannelShelf::Keep(const std::string& path, ReadChannel read)
{
    const std::lock_guard lock(m_lock);
    m_reads.insert_or_assign(KeyOf(path), std::move(read));
}

std::optional<ReadChannel> ReadChannelShelf::Take(const std::string& path)
{
    const std::string key = KeyOf(path);
    std::optional<ReadChannel> taken;
    {
        const std::lock_guard lock(m_lock);
        const auto found = m_reads.find(key);
        if (found == m_reads.end()) return std::nullopt;
        taken = std::move(found->second);
        m_reads.erase(found);
    }
    // A file rewritten since it was read is read again.
    if (QvPlatform::FileVersion::OfPath(key) != taken->version) return std::nullopt;
    return taken;
}

void ReadChannelShelf::Clear()
{
    std::map<std::string, ReadChannel> dropped;
    {
        const std::lock_guard lock(m_lock);
        dropped.swap(m_reads);
    }
    // The slides are destroyed outside the lock.
}

bool ReadChannelShelf::IsEmpty() const
{
    const std::lock_guard lock(m_lock);
    return m_reads.empty();
}

} // namespace QvLib
