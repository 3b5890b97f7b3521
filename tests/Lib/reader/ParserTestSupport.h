// Channel texts read by a fresh parser, and slides written back to channel
// text by the model's writer, for the parser's grammar tests.
#pragma once

#include "Lib/model/ChannelModel.h"
#include "Lib/model/PlayedSlide.h"
#include "Lib/reader/Parser.h"

#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

namespace QvParserTest {

struct ReadChannel {
    std::unique_ptr<ChannelModel> model = std::make_unique<ChannelModel>();
    QvLib::SlideList slides;
};

// The text read as a channel into a new model and slide list.
inline ReadChannel Read(std::wstring text)
{
    ReadChannel channel;
    QvLib::CParser parser;
    parser.ParseChannelText(channel.model.get(), channel.slides, std::move(text));
    return channel;
}

// The only slide of the text; the test fails when there is not exactly one.
inline QvCommon::Slide& OnlySlide(ReadChannel& channel)
{
    if (channel.slides.size() != 1) throw std::logic_error("expected exactly one slide");
    return *channel.slides.front();
}

// The slide block as the channel writer writes it.
inline std::wstring Written(QvLib::ISlide& slide)
{
    std::wostringstream out;
    StyleWriteCarry carry;
    slide.Write(out, 1, false, &carry);
    return out.str();
}

} // namespace QvParserTest
