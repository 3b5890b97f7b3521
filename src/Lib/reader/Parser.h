// The channel parser: reads channel text through its scanner into the slide
// and object model. One parser serves one parse.
#pragma once

#include "Lib/logic/DynamicCoordinates.h"
#include "Lib/logic/Values.h"
#include "Lib/reader/ChannelScanner.h"

#include <memory>

namespace QvLib {

class IVariableManager;

class CParser {
public:
    ChannelScanner& GetScanner() { return m_scanner; }

    // The declarations after VAR_BEGIN up to and including VAR_END, at most
    // 'limit' of them, added to the variables. A token that starts no
    // declaration, or a keyword without "$name", throws std::runtime_error
    // "CParser::ParseVariableBlock:Unexpected token found <token>" (2 when
    // the text ends inside the block). Values that do not fit their keyword
    // declare nothing.
    void ParseVariableBlock(int limit, IVariableManager& variables);

    // A coordinate: a square-bracket group (range or expression), else a
    // number or $variable. Variables are registered with the given variables
    // (may be null). Null, logged, when the token is neither; null for a
    // group without an operand.
    std::unique_ptr<DynamicCoordinate> ParseCoordinate(IVariableManager* variables);

    // A word as an integer (base from the text) or $name as a registered
    // number placeholder; any other token throws std::runtime_error.
    std::shared_ptr<INumber> ReadNumberOrVariable(IVariableManager* variables);

private:
    // One declaration whose keyword token has been read.
    void ParseDeclaration(int keyword, IVariableManager& variables);
    // The value text of a TEXT declaration from its brace group, with the
    // group ends that fall inside the value repaired.
    CStringW ReadTextDeclarationValue(CStringW group);

    ChannelScanner m_scanner;
};

} // namespace QvLib
