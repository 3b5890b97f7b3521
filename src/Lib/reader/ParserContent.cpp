#include "Lib/model/NamedContentBlock.h"
#include "Lib/model/XmlWidget.h"
#include "Lib/reader/Parser.h"

namespace QvLib {

bool CParser::ParseContentToken(int, CObj&, QvCommon::Slide&) { return false; }

std::shared_ptr<ContentObject> CParser::ParseContentBlock(QvCommon::Slide&) { return std::make_shared<ContentObject>(); }

std::shared_ptr<XmlWidget> CParser::ParseXmlWidget(QvCommon::Slide&) { return nullptr; }

bool CParser::ParseTextToken(int, ContentObjectText&, QvCommon::Slide&) { return false; }

} // namespace QvLib
