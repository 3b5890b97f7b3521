// One "$name = value" statement of a slide's FUNCTION block, as a node of the
// function manager's statement tree. The node only carries the two texts;
// the function manager evaluates them.
#pragma once

#include "Lib/model/TextNode.h"
#include "Platform/Win/CString.h"

namespace QvLib {

class Assignment : public TextNode {
public:
    Assignment(CStringW target, CStringW value)
        : TextNode(kAssignmentNode), m_target(std::move(target)), m_value(std::move(value))
    {
    }

    // The variable that receives the value.
    CStringW GetTarget() const { return m_target; }
    // The expression as written.
    CStringW GetValue() const { return m_value; }

    // The node operations stay those of a plain node: nothing is written,
    // and a clone is a plain node of kind 17 without the two texts.

private:
    CStringW m_target;
    CStringW m_value;
};

} // namespace QvLib
