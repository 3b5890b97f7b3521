/*
 * Checks that an Assignment reports node kind 17, the named kAssignmentNode constant, and returns
 * the target and value texts it was built with, empty ones included. It also checks that writing
 * it produces nothing, and that cloning a tree that holds it yields a plain TextNode of kind 17
 * without the two texts.
 */
#include "Lib/model/Assignment.h"

#include <gtest/gtest.h>

#include <sstream>
#include <typeinfo>

namespace {

using QvLib::Assignment;

TEST(Assignment, CarriesTargetAndValueAsAKind17Node)
{
    const Assignment assignment(L"total", L"sum");
    EXPECT_EQ(assignment.GetKind(), TextNode::kAssignmentNode);
    EXPECT_EQ(assignment.GetKind(), 17);
    EXPECT_EQ(assignment.GetTarget(), L"total");
    EXPECT_EQ(assignment.GetValue(), L"sum");

    const Assignment empty(L"", L"");
    EXPECT_EQ(empty.GetKind(), 17);
    EXPECT_EQ(empty.GetTarget(), L"");
    EXPECT_EQ(empty.GetValue(), L"");
}

TEST(Assignment, NodeOperationsStayThoseOfAPlainNode)
{
    auto assignment = std::make_shared<Assignment>(L"a", L"b");
    std::wostringstream out;
    // Level 1 and a null last argument: the node writes nothing at all, not even indentation.
    assignment->Write(out, 1, nullptr);
    EXPECT_EQ(out.str(), L"");

    TextNode root;
    root.AddChild(assignment);
    const auto clone = root.Clone();
    ASSERT_EQ(clone->GetChildren().size(), 1u);
    const TextNode& copied = *clone->GetChildren()[0];
    EXPECT_EQ(copied.GetKind(), 17);
    EXPECT_EQ(typeid(copied), typeid(TextNode)) << "a clone is a plain node without the two texts";
}

} // namespace
