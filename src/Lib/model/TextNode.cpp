#include "Lib/model/TextNode.h"

#include <algorithm>

namespace {

// The node whose copy construction is to copy the node alone. Cloning a tree
// asks each node for its Clone (so every node keeps its class) with this set to
// that node; the TextNode part of the copy then leaves the children to the
// cloning loop instead of descending itself.
thread_local const TextNode* t_copyNodeAlone = nullptr;

class CopyNodeAloneScope {
public:
    explicit CopyNodeAloneScope(const TextNode* node) noexcept : m_saved(t_copyNodeAlone) { t_copyNodeAlone = node; }
    ~CopyNodeAloneScope() { t_copyNodeAlone = m_saved; }
    CopyNodeAloneScope(const CopyNodeAloneScope&) = delete;
    CopyNodeAloneScope& operator=(const CopyNodeAloneScope&) = delete;

    // True when the copy construction took the request.
    static bool Taken() noexcept { return t_copyNodeAlone == nullptr; }

private:
    const TextNode* m_saved;
};

// Clones one node without its children. The second result is false when the
// node's Clone did not go through the TextNode copy constructor; its copy is
// then complete as it stands.
std::pair<std::unique_ptr<TextNode>, bool> CloneNodeAlone(const TextNode& node)
{
    CopyNodeAloneScope scope(&node);
    auto copy = node.Clone();
    return {std::move(copy), CopyNodeAloneScope::Taken()};
}

} // namespace

TextNode::TextNode(const TextNode& other) : m_kind(other.m_kind)
{
    if (t_copyNodeAlone == &other) {
        t_copyNodeAlone = nullptr;
        return;
    }
    CloneChildrenFrom(other);
}

void TextNode::CloneChildrenFrom(const TextNode& source)
{
    struct Frame {
        const TextNode* source;
        TextNode* target;
        std::size_t next;
    };
    // Depth first in child order, as a recursive copy would create the nodes.
    std::vector<Frame> stack{{&source, this, 0}};
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next >= frame.source->m_children.size()) {
            stack.pop_back();
            continue;
        }
        const Ptr& child = frame.source->m_children[frame.next++];
        TextNode* target = frame.target;
        if (!child) {
            target->AddChild(nullptr);
            continue;
        }
        auto [copy, childrenLeft] = CloneNodeAlone(*child);
        TextNode* copyNode = copy.get();
        target->AddChild(Ptr(std::move(copy)));
        if (childrenLeft && copyNode) stack.push_back({child.get(), copyNode, 0});
    }
}

TextNode::~TextNode()
{
    if (m_kind == kObjectNode) TextNode::VisitAll();

    // Release the subtree without recursion: a child that this node held last
    // hands its own children to the loop before it is destroyed.
    ChildList pending = std::move(m_children);
    while (!pending.empty()) {
        Ptr node = std::move(pending.back());
        pending.pop_back();
        if (!node || node.use_count() != 1 || node->m_children.empty()) continue;
        ChildList& grandchildren = node->m_children;
        const std::size_t needed = pending.size() + grandchildren.size();
        if (needed > pending.capacity()) {
            try {
                pending.reserve(std::max(needed, pending.capacity() * 2));
            } catch (const std::bad_alloc&) {
                continue; // no room for the loop: this subtree goes the recursive way
            }
        }
        for (Ptr& grandchild : grandchildren)
            pending.push_back(std::move(grandchild));
        grandchildren.clear();
    }
}

void TextNode::Write(std::wostream&, int, StyleWriteCarry*) const {}

void TextNode::Visit() {}

void TextNode::VisitAll()
{
    if (m_children.empty()) return;
    struct Frame {
        Ptr holder; // keeps the node alive while its children are walked
        const ChildList* children;
        std::size_t next;
    };
    std::vector<Frame> stack{{nullptr, &m_children, 0}};
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next >= frame.children->size()) {
            stack.pop_back();
            continue;
        }
        Ptr child = (*frame.children)[frame.next++];
        if (!child) continue;
        child->Visit();
        if (!child->m_children.empty()) {
            const ChildList* children = &child->m_children;
            stack.push_back({std::move(child), children, 0});
        }
    }
}

std::unique_ptr<TextNode> TextNode::Clone() const { return std::unique_ptr<TextNode>(new TextNode(*this)); }

void TextNode::AddChild(Ptr child) { QvLib::AppendBounded(m_children, std::move(child)); }
