// A process-wide cache of parsed files (ini files, registry hives), so that a
// file is parsed once per change and not once per call. An entry is keyed by
// the path and the file's stamp (device, inode, size, modification time).
//
// A stamp alone can miss a change: a writer that rewrites a file in place
// with the same size within one tick of the file system's clock leaves the
// stamp as it was. An entry whose modification time is that close to the
// moment it was cached is therefore "racy", and its bytes are compared with
// the file's before the parsed form is used again; reading a small file is
// cheap next to decoding and parsing it. Once the file has been quiet for a
// while the stamp alone decides.
#pragma once

#include "Platform/Files/LockedFile.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace QvPlatform {

template <class Doc> class ParsedFileCache {
public:
    using Parser = std::function<Doc(std::string_view bytes)>;

    explicit ParsedFileCache(Parser parse, std::size_t capacity = 64) : m_parse(std::move(parse)), m_capacity(capacity)
    {
    }

    // The parsed content of a file the caller holds locked (shared or
    // exclusive). A missing file parses as empty. Null when the file cannot
    // be read (last error set).
    std::shared_ptr<const Doc> Load(const std::string& path, const LockedFile& file)
    {
        if (!file.exists()) return std::make_shared<const Doc>(m_parse({}));
        const long long now = RealTimeNs();
        std::shared_ptr<const Entry> entry = Find(path);
        if (entry && entry->stamp == file.stamp() && !IsRacy(*entry)) return entry->doc;

        const auto bytes = file.ReadAll();
        if (!bytes) return nullptr;
        if (entry && entry->stamp == file.stamp() && entry->bytes == *bytes) {
            // Verified now: later writes will carry a later modification time.
            Put(path, std::make_shared<const Entry>(Entry{entry->stamp, now, entry->bytes, entry->doc}));
            return entry->doc;
        }
        auto doc = std::make_shared<const Doc>(m_parse(*bytes));
        Put(path, std::make_shared<const Entry>(Entry{file.stamp(), now, *bytes, doc}));
        return doc;
    }

    // Edits a copy of the parsed content of a file the caller holds locked
    // exclusively. When edit(Doc&) reports a change, the copy is written back
    // atomically (serialize(const Doc&) gives the bytes) and kept as the
    // file's content, so the write costs no parse. False when the file cannot
    // be read or written (last error set); the file is then unchanged.
    template <class Edit, class Serialize>
    bool Rewrite(const std::string& path, LockedFile& file, Edit&& edit, Serialize&& serialize)
    {
        const auto current = Load(path, file);
        if (!current) return false;
        Doc edited = *current;
        if (!edit(edited)) return true;
        std::string bytes = serialize(edited);
        const long long writtenAt = RealTimeNs();
        if (!file.Replace(bytes)) return false;
        auto doc = std::make_shared<const Doc>(std::move(edited));
        Put(path, std::make_shared<const Entry>(Entry{file.stamp(), writtenAt, std::move(bytes), std::move(doc)}));
        return true;
    }

private:
    static long long RealTimeNs()
    {
        timespec ts{};
        ::clock_gettime(CLOCK_REALTIME, &ts);
        return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
    }

    struct Entry {
        FileStamp stamp;
        long long cachedAtNs; // real time before the bytes were read or written
        std::string bytes;
        std::shared_ptr<const Doc> doc;
    };

    // Larger than the coarsest clock tick of the file systems the files live on.
    static constexpr long long kRacyWindowNs = 2'000'000'000LL;

    static bool IsRacy(const Entry& e) { return e.stamp.mtimeNs >= e.cachedAtNs - kRacyWindowNs; }

    std::shared_ptr<const Entry> Find(const std::string& path)
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_entries.find(path);
        if (it == m_entries.end()) return nullptr;
        it->second.lastUse = ++m_tick;
        return it->second.entry;
    }

    void Put(const std::string& path, std::shared_ptr<const Entry> entry)
    {
        std::lock_guard lock(m_mutex);
        auto it = m_entries.find(path);
        if (it == m_entries.end() && m_entries.size() >= m_capacity) {
            auto oldest = m_entries.begin();
            for (auto i = m_entries.begin(); i != m_entries.end(); ++i)
                if (i->second.lastUse < oldest->second.lastUse) oldest = i;
            m_entries.erase(oldest);
        }
        m_entries[path] = Slot{std::move(entry), ++m_tick};
    }

    struct Slot {
        std::shared_ptr<const Entry> entry;
        std::uint64_t lastUse = 0;
    };

    Parser m_parse;
    std::size_t m_capacity;
    std::mutex m_mutex;
    std::map<std::string, Slot> m_entries;
    std::uint64_t m_tick = 0;
};

} // namespace QvPlatform
