/*
 * Runs the statement tree held at m_root. Build walks it once, evaluating IF, ELSEIF and ELSE
 * conditions through the given processor and collecting the assignments found in taken branches.
 * Run then copies each collected source variable into its target. Because the copies happen only
 * after the whole walk, a condition never sees a value assigned earlier in the same run.
 */
#include "Lib/logic/FunctionManager.h"

#include "Lib/logic/Condition.h"
#include "Lib/logic/VariableManager.h"
#include "Lib/model/SlideTreeWalk.h"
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
    // A name that is both a number and a text variable is copied as both; each copy is a new value
    // object built from the source's current value.
    if (const auto to = variables.FindNumber(target), from = variables.FindNumber(source); to && from)
        to->SetValue(std::make_shared<Number>(from->GetValue()));
    if (const auto to = variables.FindText(target), from = variables.FindText(source); to && from)
        to->SetValue(std::make_shared<Text>(from->GetText()));
    if (const auto to = variables.FindColor(target), from = variables.FindColor(source); to && from)
        to->SetValue(std::make_shared<Color>(from->GetRed(), from->GetGreen(), from->GetBlue()));
    // A font copies only its face and font path.
    if (const auto to = variables.FindFont(target), from = variables.FindFont(source); to && from) {
        to->SetFace(from->GetFace());
        to->SetFontPath(from->GetFontPath());
    }
}

} // namespace

FunctionManager::FunctionManager() : m_root(std::make_shared<TextNode>()) {}

void FunctionManager::Run(IVariableManagerSelectable& selector, IFunctionProcessor& processor)
{
    // The list is rebuilt on each run, so assignments collected last time are not applied again.
    m_assignments.clear();
    Build(*m_root, processor);
    // The variables are selected only after the walk; with none selected, the collected
    // assignments stay in the list unapplied.
    IVariableManager* variables = selector.SelectVariables(nullptr);
    if (!variables) return;
    for (const auto& assignment : m_assignments)
        Assign(*variables, assignment->GetTarget(), assignment->GetValue());
}

// Each block of siblings keeps its own flag: a branch of the block was taken.
void FunctionManager::Build(const TextNode& node, IFunctionProcessor& processor)
{
    WalkStatementTree(node, true, [&](const TextNode::Ptr& child, bool& branchTaken) -> const TextNode* {
        switch (child->GetKind()) {
        case TextNode::kConditionNode: {
            auto* condition = dynamic_cast<ConditionObject*>(child.get());
            if (!condition) return nullptr;
            if (condition->GetType() == kConditionIf) {
                // An IF starts a new chain: its result replaces the flag, whatever an earlier
                // chain in the block left there.
                branchTaken = condition->Evaluate(processor);
                LogFlow("FunctionManager::Build: IF %ls %ls", condition->GetText(), TruthWord(branchTaken));
                return branchTaken ? condition : nullptr;
            }
            if (condition->GetType() == kConditionElseIf) {
                if (branchTaken) return nullptr; // not evaluated: its last result stays
                branchTaken = condition->Evaluate(processor);
                LogFlow("FunctionManager::Build: ELSEIF %ls", TruthWord(branchTaken));
                return branchTaken ? condition : nullptr;
            }
            if (condition->GetType() == kConditionElse) {
                LogFlow("FunctionManager::Build:ELSE");
                // ELSE leaves the flag unchanged and is taken only when no IF or ELSEIF of its
                // chain was.
                return branchTaken ? nullptr : condition;
            }
            return nullptr;
        }
        case TextNode::kEndIfNode:
            LogFlow("FunctionManager::Build:ENDIF");
            return nullptr;
        case TextNode::kAssignmentNode:
            // Assignments are kept in walk order, so when two target the same name, the later one
            // applied in Run wins.
            if (auto assignment = std::dynamic_pointer_cast<Assignment>(child)) {
                LogFlow("FunctionManager::Build: Add assignment %ls:%ls", assignment->GetTarget(),
                        assignment->GetValue());
                AppendBounded(m_assignments, std::move(assignment));
            }
            return nullptr;
        default:
            return nullptr;
        }
    });
}

} // namespace QvLib
