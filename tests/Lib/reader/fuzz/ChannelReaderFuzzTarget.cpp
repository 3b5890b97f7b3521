// One input of the channel reader's fuzzing. The bytes are read twice: as a
// channel file (decoding, header and grammar) and, decoded, as channel text
// held in memory. Every slide read is then written back through the model's
// writers, so that whatever model the reader builds from any input is one
// the writers can walk. The parser's messages are formatted and kept for the
// input's lifetime, so that a bad format argument shows too.
//
// The same function is a libFuzzer target (scripts/fuzz, clang) and the body
// of the replay program that CI runs over the seed corpus.
#include "Lib/model/ChannelModel.h"
#include "Lib/model/PlayedSlide.h"
#include "Lib/reader/Parser.h"
#include "Platform/Win/Encoding.h"
#include "Utils/CapturingLog.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

// The file the bytes are written to, one per process, removed at exit.
class InputFile {
public:
    InputFile()
    {
        const char* folder = std::getenv("TMPDIR");
        std::string pattern = std::string(folder && *folder ? folder : "/tmp") + "/qv-channel-fuzz-XXXXXX";
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0) throw std::runtime_error("no temporary file for the fuzz input");
        ::close(fd);
        m_path = pattern;
        m_widePath = CStringW(QvPlatform::Utf8ToWide(m_path));
    }
    ~InputFile() { ::unlink(m_path.c_str()); }

    const CStringW& Write(std::string_view bytes) const
    {
        std::FILE* file = std::fopen(m_path.c_str(), "wb");
        if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() || std::fclose(file) != 0)
            throw std::runtime_error("the fuzz input could not be written");
        return m_widePath;
    }

private:
    std::string m_path;
    CStringW m_widePath;
};

void WriteSlides(const QvLib::SlideList& slides)
{
    std::wostringstream out;
    std::int32_t number = 0;
    for (const auto& slide : slides)
        slide->Write(out, ++number, false, nullptr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const InputFile file;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    QvTest::CapturingLog log;
    {
        ChannelModel channel;
        QvLib::SlideList slides;
        QvLib::CParser parser;
        parser.ParseChannelFile(&channel, slides, file.Write(bytes));
        WriteSlides(slides);
    }
    {
        ChannelModel channel;
        QvLib::SlideList slides;
        QvLib::CParser parser;
        parser.ParseChannelText(&channel, slides, QvPlatform::Utf8ToWide(bytes));
        WriteSlides(slides);
    }
    return 0;
}
