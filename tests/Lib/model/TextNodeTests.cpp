/*
 * Tests the TextNode tree, in which each node holds its children as shared pointers and Clone
 * copies a whole subtree through each child's own Clone. Fake subclasses record their
 * copy-constructor and Visit calls in a journal that a test installs for its own scope, so the
 * order of copying and visiting can be compared as a list of strings. Other tests check three
 * things: that a clone shares no node with its source, that destruction releases only the nodes
 * the tree alone holds, and that VisitAll skips the node it is called on. Further tests check that
 * AppendBounded refuses to grow a list already at its limit, and that a chain a million nodes deep
 * can be cloned, visited and destroyed.
 */
#include "Lib/model/TextNode.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

// Records the order in which nodes are created by copying and visited.
std::vector<std::string>* g_journal = nullptr;

// Does nothing unless a Journal is alive, so copies and visits made outside a journaled test leave
// no trace.
void Note(const std::string& what)
{
    if (g_journal) g_journal->push_back(what);
}

// An object node with a payload of its own, as the slide objects are.
class FakeObject : public TextNode {
public:
    // Passes kObjectNode to the base so GetKind reports an object; the name lives in the derived
    // part and is what the journal and Write show.
    explicit FakeObject(std::string name) : TextNode(kObjectNode), name(std::move(name)) {}
    // The note is made in the derived copy constructor, so the journal shows when cloning reached
    // this node; the base part copies the children, as the copy-construction test checks.
    FakeObject(const FakeObject& other) : TextNode(other), name(other.name) { Note("copy " + name); }
    // Cloning through the copy constructor keeps the dynamic type, which the clone tests check
    // with typeid and dynamic_cast.
    std::unique_ptr<TextNode> Clone() const override { return std::make_unique<FakeObject>(*this); }
    // Writes one line with the name and the level it was given, so a test can see whether a parent
    // passed the write on; the carry is ignored.
    void Write(std::wostream& out, int level, StyleWriteCarry*) const override
    {
        // Widens the name one char at a time, which is enough for the ASCII names these tests use.
        out << L"OBJECT " << std::wstring(name.begin(), name.end()) << L' ' << level << L'\n';
    }
    void Visit() override { Note("visit " + name); }
    std::string name;
};

// A condition node: kind 1 for IF, 2 for ENDIF, with a text of its own.
class FakeCondition : public TextNode {
public:
    // The kind is passed through unchanged, so one class serves for both the IF and the ENDIF
    // node.
    FakeCondition(int kind, std::string text) : TextNode(kind), text(std::move(text)) {}
    FakeCondition(const FakeCondition& other) : TextNode(other), text(other.text) { Note("copy " + text); }
    std::unique_ptr<TextNode> Clone() const override { return std::make_unique<FakeCondition>(*this); }
    void Visit() override { Note("visit " + text); }
    std::string text;
};

// A node that keeps the default clone, as the assignment node does.
class FakeAssignment : public TextNode {
public:
    // Has no Clone of its own, so cloning it falls to TextNode's Clone; the assignment test
    // expects a plain TextNode that keeps this kind.
    FakeAssignment() : TextNode(kAssignmentNode) {}
};

// A node whose clone does not use the copy constructor: its copy is taken as
// it comes.
class BuiltByHand : public TextNode {
public:
    BuiltByHand() : TextNode(kObjectNode) {}
    // Ignores the source's children and returns a fresh node with one child named made; the
    // hand-made test expects the outer clone to keep this result as it is.
    std::unique_ptr<TextNode> Clone() const override
    {
        auto copy = std::make_unique<BuiltByHand>();
        copy->AddChild(std::make_shared<FakeObject>("made"));
        return copy;
    }
};

// Points the global journal at its own vector for its lifetime and resets it to null on
// destruction, so Note never writes into a dead vector; two alive at once would leave the outer
// one unjournaled.
struct Journal {
    Journal() { g_journal = &entries; }
    ~Journal() { g_journal = nullptr; }
    std::vector<std::string> entries;
};

TEST(TextNode, NewNodeIsPlainAndEmpty)
{
    TextNode node;
    EXPECT_EQ(node.GetKind(), TextNode::kPlainNode);
    EXPECT_TRUE(node.GetChildren().empty());
}

TEST(TextNode, PlainNodeWritesNothing)
{
    TextNode node;
    node.AddChild(std::make_shared<FakeObject>("a"));
    std::wostringstream out;
    // Level 2 would reach a child's Write, so empty output shows that a plain node writes neither
    // itself nor its children.
    node.Write(out, 2, nullptr);
    EXPECT_EQ(out.str(), L"");
}

TEST(TextNode, CloneKeepsClassesKindsAndOrderAndSharesNothing)
{
    TextNode root;
    auto object = std::make_shared<FakeObject>("logo");
    auto ifNode = std::make_shared<FakeCondition>(TextNode::kConditionNode, "IF x");
    auto inner = std::make_shared<FakeObject>("inner");
    ifNode->AddChild(inner);
    auto endIf = std::make_shared<FakeCondition>(TextNode::kEndIfNode, "ENDIF");
    root.AddChild(object);
    root.AddChild(ifNode);
    root.AddChild(endIf);

    auto copy = root.Clone();
    // The root was a plain TextNode, and its clone must be exactly that type, not a derived one.
    ASSERT_EQ(typeid(*copy), typeid(TextNode));
    ASSERT_EQ(copy->GetChildren().size(), 3u);
    const auto& kids = copy->GetChildren();
    auto* copiedObject = dynamic_cast<FakeObject*>(kids[0].get());
    auto* copiedIf = dynamic_cast<FakeCondition*>(kids[1].get());
    auto* copiedEndIf = dynamic_cast<FakeCondition*>(kids[2].get());
    ASSERT_TRUE(copiedObject && copiedIf && copiedEndIf);
    EXPECT_EQ(copiedObject->GetKind(), TextNode::kObjectNode);
    EXPECT_EQ(copiedIf->GetKind(), TextNode::kConditionNode);
    EXPECT_EQ(copiedEndIf->GetKind(), TextNode::kEndIfNode);
    EXPECT_EQ(copiedIf->text, "IF x");
    ASSERT_EQ(copiedIf->GetChildren().size(), 1u);
    auto* copiedInner = dynamic_cast<FakeObject*>(copiedIf->GetChildren()[0].get());
    ASSERT_TRUE(copiedInner);
    EXPECT_EQ(copiedInner->name, "inner");

    // Nothing is shared with the source.
    EXPECT_NE(copiedObject, object.get());
    EXPECT_NE(copiedInner, inner.get());
    // Changing the copies must leave the source untouched, which shows they are separate objects
    // and not just separate pointers.
    copiedObject->name = "changed";
    copiedInner->name = "changed";
    EXPECT_EQ(object->name, "logo");
    EXPECT_EQ(inner->name, "inner");
    EXPECT_EQ(object.use_count(), 2); // the test and the source root
}

TEST(TextNode, CloneCreatesNodesDepthFirstInChildOrder)
{
    TextNode root;
    auto ifNode = std::make_shared<FakeCondition>(TextNode::kConditionNode, "if");
    ifNode->AddChild(std::make_shared<FakeObject>("a"));
    auto nested = std::make_shared<FakeCondition>(TextNode::kConditionNode, "nested");
    nested->AddChild(std::make_shared<FakeObject>("b"));
    ifNode->AddChild(nested);
    root.AddChild(ifNode);
    root.AddChild(std::make_shared<FakeObject>("c"));

    Journal journal;
    // Each node is noted as Clone creates it: if, its first child a, then nested and its child b,
    // and only then the root's second child c, which is pre-order.
    auto copy = root.Clone();
    EXPECT_EQ(journal.entries, (std::vector<std::string>{"copy if", "copy a", "copy nested", "copy b", "copy c"}));
}

TEST(TextNode, CopyConstructionOfADerivedNodeCopiesItsChildren)
{
    FakeCondition source(TextNode::kConditionNode, "IF y");
    source.AddChild(std::make_shared<FakeObject>("one"));
    // A null child is kept in its place in the copy rather than dropped, so positions and counts
    // match the source.
    source.AddChild(nullptr);
    FakeCondition copy(source);
    ASSERT_EQ(copy.GetChildren().size(), 2u);
    EXPECT_NE(copy.GetChildren()[0], source.GetChildren()[0]);
    EXPECT_EQ(copy.GetChildren()[1], nullptr);
}

TEST(TextNode, DefaultCloneOfAnAssignmentIsAPlainNodeOfItsKind)
{
    FakeAssignment assignment;
    assignment.AddChild(std::make_shared<FakeObject>("x"));
    auto copy = assignment.Clone();
    EXPECT_EQ(typeid(*copy), typeid(TextNode));
    EXPECT_EQ(copy->GetKind(), TextNode::kAssignmentNode);
    ASSERT_EQ(copy->GetChildren().size(), 1u);
    EXPECT_NE(dynamic_cast<FakeObject*>(copy->GetChildren()[0].get()), nullptr);
}

TEST(TextNode, ACloneMadeByHandIsTakenAsItComes)
{
    TextNode root;
    auto hand = std::make_shared<BuiltByHand>();
    hand->AddChild(std::make_shared<FakeObject>("source child"));
    root.AddChild(hand);
    auto copy = root.Clone();
    const auto& copiedHand = copy->GetChildren().at(0);
    ASSERT_EQ(copiedHand->GetChildren().size(), 1u);
    EXPECT_EQ(dynamic_cast<FakeObject&>(*copiedHand->GetChildren()[0]).name, "made");
}

TEST(TextNode, DestructionReleasesChildrenButNotSharedOnes)
{
    // Watches the child that only the tree holds, without keeping it alive.
    std::weak_ptr<TextNode> released;
    auto kept = std::make_shared<FakeObject>("kept");
    {
        TextNode root;
        auto branch = std::make_shared<FakeCondition>(TextNode::kConditionNode, "IF");
        branch->AddChild(kept);
        auto alone = std::make_shared<FakeObject>("alone");
        released = alone;
        branch->AddChild(std::move(alone));
        root.AddChild(std::move(branch));
    }
    EXPECT_TRUE(released.expired());
    // kept had two owners, the test and branch; once root is gone only the test's remains, and the
    // node itself is still intact.
    EXPECT_EQ(kept.use_count(), 1);
    EXPECT_EQ(kept->name, "kept");
}

TEST(TextNode, VisitAllVisitsDescendantsDepthFirstButNotTheNodeItself)
{
    auto root = std::make_shared<FakeCondition>(TextNode::kConditionNode, "root");
    auto branch = std::make_shared<FakeCondition>(TextNode::kConditionNode, "branch");
    branch->AddChild(std::make_shared<FakeObject>("leaf"));
    root->AddChild(branch);
    // The null child between branch and last has no entry in the expected journal, so VisitAll has
    // to skip it.
    root->AddChild(nullptr);
    root->AddChild(std::make_shared<FakeObject>("last"));
    Journal journal;
    root->VisitAll();
    EXPECT_EQ(journal.entries, (std::vector<std::string>{"visit branch", "visit leaf", "visit last"}));
}

TEST(TextNode, DestroyingAnObjectNodeVisitsItsChildrenFirst)
{
    Journal journal;
    {
        FakeObject object("owner");
        // Leaving the scope destroys owner; the journal then expects part's Visit and no Visit of
        // owner itself.
        object.AddChild(std::make_shared<FakeObject>("part"));
    }
    EXPECT_EQ(journal.entries, (std::vector<std::string>{"visit part"}));
}

TEST(TextNode, AFullListRefusesAnotherEntryAndStaysUnchanged)
{
    // A list type whose size is fixed at exactly the limit; push_back only counts calls, so the
    // test can see whether AppendBounded touched it.
    struct FullList {
        std::size_t size() const { return QvLib::kMaxListEntries; }
        void push_back(int) { ++pushes; }
        int pushes = 0;
    } full;
    try {
        // At kMaxListEntries the append must throw length_error with the message checked below,
        // before any push_back.
        QvLib::AppendBounded(full, 1);
        FAIL() << "no length error";
    } catch (const std::length_error& e) {
        EXPECT_STREQ(e.what(), "list too long");
    }
    EXPECT_EQ(full.pushes, 0);

    struct AlmostFull {
        std::size_t size() const { return QvLib::kMaxListEntries - 1; }
        void push_back(int) { ++pushes; }
        int pushes = 0;
    } almost;
    // One below the limit the push goes through, so a list can reach kMaxListEntries entries but
    // never more.
    QvLib::AppendBounded(almost, 1);
    EXPECT_EQ(almost.pushes, 1);
}

// Channels are downloaded: their nesting depth is not ours to choose. A chain
// this deep overflows the stack of any recursive clone, visit or release,
// especially under the sanitizers.
constexpr int kDeep = 1'000'000;

TEST(TextNode, DeepTreesCloneVisitAndDestroyWithoutRecursion)
{
    auto root = std::make_shared<TextNode>();
    TextNode* tip = root.get();
    // Builds one chain, FakeObject on even steps and FakeCondition on odd ones; a raw pointer
    // tracks the tip because ownership moves into the parent. The last step, i = 999999, is odd,
    // so the deepest node is a FakeCondition.
    for (int i = 0; i < kDeep; ++i) {
        auto next = (i % 2) ? TextNode::Ptr(std::make_shared<FakeCondition>(TextNode::kConditionNode, "c"))
                            : TextNode::Ptr(std::make_shared<FakeObject>("o"));
        TextNode* raw = next.get();
        tip->AddChild(std::move(next));
        tip = raw;
    }

    std::unique_ptr<TextNode> copy = root->Clone();
    int depth = 0;
    const TextNode* walk = copy.get();
    // Walks down the first children counting edges; a complete copy has kDeep of them, one for
    // each added node.
    while (!walk->GetChildren().empty()) {
        walk = walk->GetChildren().front().get();
        ++depth;
    }
    EXPECT_EQ(depth, kDeep);
    EXPECT_NE(dynamic_cast<const FakeCondition*>(walk), nullptr);

    // Visits the whole chain, then destroys the copy and the source in turn; each step must finish
    // without exhausting the stack.
    root->VisitAll();
    copy.reset();
    root.reset();
}

} // namespace
