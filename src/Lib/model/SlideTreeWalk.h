// The walk over a statement tree (a slide's build tree, a function
// manager's tree) without recursion: the nesting of a downloaded channel is
// not ours to choose.
#pragma once

#include "Lib/model/TextNode.h"

#include <vector>

namespace QvLib {

// Visits the children of root depth first in child order; empty children are
// skipped. step(child, state) is called with the state of the child's block
// of siblings (each block starts with a copy of initial) and answers the node
// whose children are walked next, right after the child, or null to walk
// none.
template <class State, class Step> void WalkStatementTree(const TextNode& root, const State& initial, Step step)
{
    struct Frame {
        const TextNode::ChildList* children;
        std::size_t next;
        State state;
    };
    std::vector<Frame> stack{{&root.GetChildren(), 0, initial}};
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next >= frame.children->size()) {
            stack.pop_back();
            continue;
        }
        const TextNode::Ptr& child = (*frame.children)[frame.next++];
        if (!child) continue;
        const TextNode* descend = step(child, frame.state);
        // Last: the push may move the frame that 'frame' refers to.
        if (descend && !descend->GetChildren().empty()) stack.push_back({&descend->GetChildren(), 0, initial});
    }
}

} // namespace QvLib
