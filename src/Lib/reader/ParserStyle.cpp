#include "Lib/model/ColorsAndFills.h"
#include "Lib/model/PlayedSlide.h"
#include "Lib/reader/Parser.h"

namespace QvLib {

bool CParser::ParseStyleToken(int, DesignStyle&, QvCommon::Slide&) { return false; }

std::shared_ptr<DesignStyle> CParser::ParseDesignBlock(QvCommon::Slide&) { return std::make_shared<DesignStyle>(); }

std::unique_ptr<ColorWithAlpha> CParser::ParseColorWithAlpha(QvCommon::Slide*) { return nullptr; }

} // namespace QvLib
