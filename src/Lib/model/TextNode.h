// The node of a slide's statement tree (objects and the IF/ELSEIF/ELSE/ENDIF
// conditions that choose among them) and of a function manager's tree.
//
// Trees come from downloaded channel files, so their depth is not ours to
// choose: copying, visiting and destroying a tree never recurse, whatever the
// nesting. Derived node classes keep to two rules for that:
//  - a copy constructor copies the node part through TextNode(const TextNode&)
//    (which fills in the children), and Clone returns a copy made by the copy
//    constructor. While a tree is cloned, a node's copy constructor runs before
//    its children are attached, so it must not look at them;
//  - a destructor does not look at its children either: they may already have
//    been taken over by the release loop of an ancestor.
#pragma once

#include <cstddef>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <utility>
#include <vector>

struct StyleWriteCarry;

namespace QvLib {

// Every list of the model holds at most this many entries.
inline constexpr std::size_t kMaxListEntries = 268'435'455;

// Appends to a model list; a full list throws std::length_error("list too
// long") and stays unchanged.
template <class List, class Value> void AppendBounded(List& list, Value&& value)
{
    if (list.size() >= kMaxListEntries) throw std::length_error("list too long");
    list.push_back(std::forward<Value>(value));
}

} // namespace QvLib

class TextNode {
public:
    using Ptr = std::shared_ptr<TextNode>;
    using ChildList = std::vector<Ptr>;

    // Node kinds; set by the constructor of the node class, never changed.
    static constexpr int kPlainNode = 0;       // root of a build tree or function tree
    static constexpr int kConditionNode = 1;   // IF, ELSEIF, ELSE
    static constexpr int kEndIfNode = 2;       // ENDIF
    static constexpr int kObjectNode = 3;      // slide object and object instances
    static constexpr int kAssignmentNode = 17; // assignment of a FUNCTION block

    TextNode() = default;
    // Deep copy: the kind, and a clone of every child (each keeping its class)
    // under new shared ownership, in order.
    TextNode(const TextNode& other);
    TextNode& operator=(const TextNode&) = delete;
    virtual ~TextNode();

    // Writes the node as channel text; the carry is handed through to the
    // object writer. A plain node writes nothing.
    virtual void Write(std::wostream& out, int level, StyleWriteCarry* carry) const;
    // The per-node step of VisitAll; no node class gives it an effect. It must
    // not change the tree.
    virtual void Visit();
    // Visits every node below this one, depth first in child order. The
    // destructor of an object node starts it.
    virtual void VisitAll();
    // A new, independent copy of the node and everything below it.
    virtual std::unique_ptr<TextNode> Clone() const;

    // Appends a child (null included); throws std::length_error("list too
    // long") on a full list.
    void AddChild(Ptr child);

    int GetKind() const noexcept { return m_kind; }
    const ChildList& GetChildren() const noexcept { return m_children; }
    // For the tree operations that remove children.
    ChildList& GetChildren() noexcept { return m_children; }

protected:
    explicit TextNode(int kind) noexcept : m_kind(kind) {}

private:
    void CloneChildrenFrom(const TextNode& source);

    ChildList m_children;
    int m_kind = kPlainNode;
};
