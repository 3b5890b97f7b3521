// The FUNCTION blocks of one slide: statements that copy one variable's value
// into another ("a = b"), optionally under IF/ELSEIF/ELSE/ENDIF conditions.
// The channel reader appends the statements of all blocks of the slide to the
// manager's root; a run walks the tree, collects the assignments of the
// branches taken and only then applies them, so every condition sees the
// values as they were before the run.
#pragma once

#include "Lib/logic/IFunctionProcessor.h"
#include "Lib/model/Assignment.h"
#include "Lib/model/TextNode.h"

#include <memory>
#include <vector>

namespace QvLib {

class IVariableManagerSelectable;

class FunctionManager {
public:
    using AssignmentList = std::vector<std::shared_ptr<Assignment>>;

    // An empty root of kind 0 and no collected assignments.
    FunctionManager();
    // A slide copy starts with no FUNCTION blocks of its own, never with the
    // source's: the slide makes a new manager instead of copying one.
    FunctionManager(const FunctionManager&) = delete;
    FunctionManager& operator=(const FunctionManager&) = delete;

    // Collects the assignments of the branches taken (the list is refilled),
    // then copies, for each in order, every kind of variable (number, text,
    // colour, font) that exists under both its target and its value name in
    // the manager the selector gives for no slide reference. Nothing is
    // applied without a manager; counters are never touched.
    void Run(IVariableManagerSelectable& selector, IFunctionProcessor& processor);

    // Appends the assignments below node that the conditions let through, in
    // tree order. Each block of siblings keeps one "a branch was taken" flag,
    // starting true: an IF evaluates and sets it, an ELSEIF is evaluated only
    // while it is false, an ELSE is walked only while it is false. Other node
    // kinds are skipped. Every step is logged under the slide-flow category.
    void Build(const TextNode& node, IFunctionProcessor& processor);

    // The statements of the slide's FUNCTION blocks, as children.
    const std::shared_ptr<TextNode>& GetRoot() const noexcept { return m_root; }
    // The assignments the last run collected.
    const AssignmentList& GetAssignments() const noexcept { return m_assignments; }

private:
    AssignmentList m_assignments;
    std::shared_ptr<TextNode> m_root;
};

} // namespace QvLib
