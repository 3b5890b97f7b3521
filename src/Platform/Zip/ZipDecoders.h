// The decompressors behind ZipEntryReader, one per method, all driven the
// same way: a block of input in, a block of output out, until the stream
// says it has ended.
#pragma once

#include "Platform/Zip/ZipArchive.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace QvPlatform::Zip {

class ZipEntryReader::Decoder {
public:
    enum class Status { Ok, End, Error };

    // Decodes from input (lastInput: nothing follows it) into output; reports
    // the bytes consumed and produced. End means the stream is complete.
    virtual Status Decode(const std::uint8_t* input, std::size_t inputSize, bool lastInput, std::size_t& consumed,
                          std::uint8_t* output, std::size_t outputSize, std::size_t& produced) = 0;
    virtual ~Decoder() = default;
};

// The decoder of the entry's method, or null with *error set for a method
// this reader does not know.
std::unique_ptr<ZipEntryReader::Decoder> MakeDecoder(const ZipEntry& entry, std::string* error);

} // namespace QvPlatform::Zip
