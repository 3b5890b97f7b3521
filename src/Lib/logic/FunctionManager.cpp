#include "Lib/logic/FunctionManager.h"

#include "Lib/logic/Condition.h"
#include "Lib/logic/VariableManager.h"
#include "Utils/Log.h"

namespace QvLib {
namespace {

template <class... A> void LogFlow(const char* format, const A&... args)
{
    if (g_pLog) g_pLog->Printf(QvUtils::LOGFLAG_DISPLAYSLIDE_PROGFLOW, format, args...);
}

const wchar_t* TruthWord(bool value) { return value ? L"true" : L"false"; }

// Copies every kind of variable that both names bear; a value name that
// names no variable of a kind (a literal such as 5) copies nothing for it.
void Assign(IVariableManager& variables, const CStringW& target, const CStringW& source)
{
    if (const auto to = variables.FindNumber(target), from = variables.FindNumber(source); to && from)
        to->SetValue(std::make_shared<Number>(from->GetValue()));
    if (const auto to = variables.FindText(target), from = variables.FindText(source); to && from)
        to->SetValue(std::make_shared<Text>(from->GetText()));
    if (const auto to = variables.FindColor(target), from = variables.FindColor(source); to && from)
        to->SetValue(std::make_shared<Color>(from->GetRed(), from->GetGreen(), from->GetBlue()));
    if (const auto to = variables.FindFont(target), from = variables.FindFont(source); to && from) {
        to->SetFace(from->GetFace());
        to->SetFontPath(from->GetFontPath());
    }
}

} // namespace

FunctionManager::FunctionManager() : m_root(std::make_shared<TextNode>()) {}

void FunctionManager::Run(IVariableManagerSelectable& selector, IFunctionProcessor& processor)
{
    m_assignments.clear();
    Build(*m_root, processor);
    IVariableManager* variables = selector.SelectVariables(nullptr);
    if (!variables) return;
    for (const auto& assignment : m_assignments)
        Assign(*variables, assignment->GetTarget(), assignment->GetValue());
}

// A loop over an explicit stack rather than a recursion: the nesting of a
// downloaded channel is not ours to choose. Each frame is one block of
// siblings with its own flag.
void FunctionManager::Build(const TextNode& node, IFunctionProcessor& processor)
{
    struct Frame {
        const TextNode::ChildList* children;
        std::size_t next;
        bool branchTaken;
    };
    std::vector<Frame> stack{{&node.GetChildren(), 0, true}};
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next >= frame.children->size()) {
            stack.pop_back();
            continue;
        }
        const TextNode::Ptr& child = (*frame.children)[frame.next++];
        if (!child) continue;
        const TextNode* branch = nullptr;
        switch (child->GetKind()) {
        case TextNode::kConditionNode: {
            auto* condition = dynamic_cast<ConditionObject*>(child.get());
            if (!condition) break;
            if (condition->GetType() == kConditionIf) {
                frame.branchTaken = condition->Evaluate(processor);
                LogFlow("FunctionManager::Build: IF %ls %ls", condition->GetText(), TruthWord(frame.branchTaken));
                if (frame.branchTaken) branch = condition;
            } else if (condition->GetType() == kConditionElseIf) {
                if (frame.branchTaken) break; // not evaluated: its last result stays
                frame.branchTaken = condition->Evaluate(processor);
                LogFlow("FunctionManager::Build: ELSEIF %ls", TruthWord(frame.branchTaken));
                if (frame.branchTaken) branch = condition;
            } else if (condition->GetType() == kConditionElse) {
                LogFlow("FunctionManager::Build:ELSE");
                if (!frame.branchTaken) branch = condition;
            }
            break;
        }
        case TextNode::kEndIfNode:
            LogFlow("FunctionManager::Build:ENDIF");
            break;
        case TextNode::kAssignmentNode:
            if (auto assignment = std::dynamic_pointer_cast<Assignment>(child)) {
                LogFlow("FunctionManager::Build: Add assignment %ls:%ls", assignment->GetTarget(),
                        assignment->GetValue());
                AppendBounded(m_assignments, std::move(assignment));
            }
            break;
        default:
            break;
        }
        // Last: the push may move the frame that 'frame' refers to.
        if (branch) stack.push_back({&branch->GetChildren(), 0, true});
    }
}

} // namespace QvLib
