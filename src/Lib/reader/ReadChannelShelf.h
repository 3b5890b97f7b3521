// Channel files read once and kept for their next reader. The update's scan
// reads every channel file it lists into the slide model; the player then
// reads the same files to show them. A scan that puts what it read on the
// shelf spares the player that second read: the player takes a file's slides
// when they are still of the file's current version, and reads the file
// itself otherwise.
//
// What lies on the shelf is as the parser gave it: the scan must leave the
// slides as it found them. The shelf is shared between threads: each read
// belongs to one thread at a time, the scan's until it is kept, the taker's
// afterwards.
#pragma once

#include "Lib/reader/Parser.h"
#include "Platform/Files/FileVersion.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>

class ChannelModel;

namespace QvLib {

// One channel file as ParseChannelFile read it.
struct ReadChannel {
    QvPlatform::FileVersion version;
    CStringW title;
    CStringW author;
    CStringW description;
    CStringW keywords;
    SlideList slides;

    // What the file said about the channel goes into the model.
    void ApplyHeader(ChannelModel& model) const;
};

class ReadChannelShelf {
public:
    // Reads the channel file (a path the reader opens) as ParseChannelFile
    // does, the header into model; the read when the file could be loaded
    // (also when its parse stopped on a fault).
    static std::optional<ReadChannel> Read(ChannelModel& model, const std::string& path);

    // Keeps the read of the file, in place of an earlier one.
    void Keep(const std::string& path, ReadChannel read);
    // The read of the file, taken off the shelf, when the file is still the
    // version that was read; a read of an older version is dropped.
    std::optional<ReadChannel> Take(const std::string& path);
    // Drops whatever is still kept.
    void Clear();
    bool IsEmpty() const;

private:
    mutable std::mutex m_lock;
    std::map<std::string, ReadChannel> m_reads; // by native path
};

} // namespace QvLib
