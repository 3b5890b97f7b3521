/*
 * Builds and runs a played slide. Build walks the statement tree, following its IF, ELSEIF and
 * ELSE conditions, to fill the list of display objects. The display passes hand each object to one
 * of its own passes through ForObjects, which holds the objects mutex and can take the slide's own
 * object first. Passes over the display objects act only on what the last Build kept; passes over
 * all objects also reach those under false conditions. NotifyObjects calls out to the media
 * factory on a copy of the list and without the lock.
 */
#include "Lib/model/PlayedSlide.h"

#include "Lib/logic/Condition.h"
#include "Lib/logic/DynamicCoordinateManager.h"
#include "Lib/model/Design.h"
#include "Lib/model/SlideTreeWalk.h"
#include "Lib/model/XmlWidget.h"
#include "Utils/Log.h"

#include <algorithm>

namespace QvCommon {

namespace {

constexpr DWORD kBuildLog = QvUtils::LOGFLAG_DISPLAYSLIDE_PROGFLOW;

const wchar_t* TrueOrFalse(bool value) { return value ? L"true" : L"false"; }

// Appends the text unless an equal one (exact comparison) is listed.
void AddDistinct(std::vector<CStringW>& list, const CStringW& text)
{
    // A linear search, so the list keeps the order in which each text first appears.
    if (std::find(list.begin(), list.end(), text) == list.end()) QvLib::AppendBounded(list, text);
}

} // namespace

Slide::Slide() = default;

// The copy takes the base slide by the given mode plus the master id, kind and forced-include
// flag.
Slide::Slide(const Slide& other, QvLib::CopyMode mode)
    : CSlide(other, mode), m_masterId(other.m_masterId), m_kind(other.m_kind), m_forcedInclude(other.m_forcedInclude)
{
}

Slide::~Slide() = default;

// Forwards to ClonePlayed, so a copy made through the base interface is still a Slide.
std::unique_ptr<QvLib::CSlide> Slide::CloneSlide(QvLib::CopyMode mode) const { return ClonePlayed(mode); }

std::unique_ptr<Slide> Slide::ClonePlayed(QvLib::CopyMode mode) const { return std::make_unique<Slide>(*this, mode); }

void Slide::AddAliasName(const CStringW& name) { QvLib::AppendBounded(m_aliasNames, name); }

// ---- the display build ---------------------------------------------------------------------

void Slide::Build(QvLib::IFunctionProcessor& processor)
{
    if (g_pLog) g_pLog->Write(kBuildLog, "Slide::Build::Begin");
    // The lock is held for the whole walk, so the passes that take the same mutex wait until the
    // list is complete.
    std::lock_guard lock(m_objectsMutex);
    QvLib::SlideObjectList& shown = GetDisplayObjects();
    // The list is rebuilt from nothing each time, so an object under a condition that is now false
    // drops out.
    shown.clear();

    // One entry per level of the tree being walked. Trees come from channel
    // files of any depth, so the walk keeps its own stack.
    struct Level {
        const TextNode* node;
        std::size_t next;
        // Starts true, so that an ELSE or ELSEIF with no IF before it at its
        // level is never entered; ENDIF leaves it alone, so a second ELSE
        // after a false IF is entered again. Channels in use are written
        // against exactly this behaviour.
        bool branchTaken;
    };
    std::vector<Level> levels;
    // Without a build tree the list stays empty; the root level starts with branchTaken true like
    // every level.
    if (const auto root = GetBuildTree()) levels.push_back({root.get(), 0, true});
    while (!levels.empty()) {
        Level& level = levels.back();
        const TextNode::ChildList& children = level.node->GetChildren();
        // The level is finished: popping it returns to the parent level, which carries on after
        // the condition it entered.
        if (level.next == children.size()) {
            levels.pop_back();
            continue;
        }
        // next moves on before the child is handled, so when a deeper level is pushed and later
        // popped, this level resumes with the following child.
        const TextNode::Ptr& child = children[level.next++];
        if (!child) continue;

        // The condition to descend into, if any; its children become a new level with its own
        // branchTaken, so nested IF chains never touch the outer one.
        const TextNode* enter = nullptr;
        switch (child->GetKind()) {
        case TextNode::kObjectNode:
            // Object nodes that are not ObjectBase instances are skipped.
            if (auto object = std::dynamic_pointer_cast<ObjectBase>(child)) {
                if (g_pLog) g_pLog->Printf(kBuildLog, "Slide::Build: Add object %ls", object->GetName().View());
                QvLib::AppendBounded(shown, std::move(object));
            }
            break;
        case TextNode::kConditionNode: {
            auto* condition = dynamic_cast<QvLib::ConditionObject*>(child.get());
            if (!condition) break;
            switch (condition->GetType()) {
            case QvLib::kConditionIf:
                // IF always evaluates and overwrites the level's flag, starting a new chain.
                // Example: IF false, ELSEIF true, ELSE: the ELSEIF is entered and sets the flag,
                // so the ELSE is skipped.
                level.branchTaken = condition->Evaluate(processor);
                if (g_pLog)
                    g_pLog->Printf(kBuildLog, "Slide::Build: IF %ls %ls", condition->GetText().View(),
                                   TrueOrFalse(level.branchTaken));
                if (level.branchTaken) enter = condition;
                break;
            case QvLib::kConditionElseIf:
                // An earlier IF or ELSEIF of the chain was entered: this condition is skipped
                // without being evaluated.
                if (level.branchTaken) break;
                level.branchTaken = condition->Evaluate(processor);
                if (g_pLog) g_pLog->Printf(kBuildLog, "Slide::Build: ELSEIF %ls", TrueOrFalse(level.branchTaken));
                if (level.branchTaken) enter = condition;
                break;
            case QvLib::kConditionElse:
                if (g_pLog) g_pLog->Write(kBuildLog, "Slide::Build:ELSE");
                // ELSE reads the flag but never changes it.
                if (!level.branchTaken) enter = condition;
                break;
            default:
                break;
            }
            break;
        }
        case TextNode::kEndIfNode:
            if (g_pLog) g_pLog->Write(kBuildLog, "Slide::Build:ENDIF");
            break;
        default: // assignments run with the FUNCTION blocks, not here
            break;
        }
        // After the last use of level: the push may move it.
        if (enter) levels.push_back({enter, 0, true});
    }
    if (g_pLog) g_pLog->Write(kBuildLog, "Slide::Build::End");
}

// Corners are sorted so that A and B are the smaller values: (10, 50, 0, 20) gives A 0, B 20, C
// 10, D 50. The object goes into the build tree, so it is shown only after the next Build.
std::shared_ptr<Object> Slide::AddObjectWithRect(ObjectShape shape, int x1, int y1, int x2, int y2)
{
    auto object = std::make_shared<Object>();
    object->SetShape(shape);
    const int edges[] = {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
    // edges[edge] relies on EdgeA to EdgeD being 0 to 3 in that order; each edge gets a coordinate
    // fixed at its value.
    for (const QvLib::EdgeIndex edge : {QvLib::EdgeA, QvLib::EdgeB, QvLib::EdgeC, QvLib::EdgeD})
        object->SetCoordinate(edge, std::make_unique<QvLib::DynamicCoordinate>(edges[edge]));
    object->GetDesignManager()->SetOwnDesign(std::make_unique<QvLib::DesignObject>());
    AddObjectToBuildTree(object);
    return object;
}

// ---- passes under the lock -----------------------------------------------------------------

void Slide::ForObjects(const QvLib::SlideObjectList& objects, bool withSlideObject,
                       const std::function<void(ObjectBase&)>& visit)
{
    // visit runs while the lock is held; the slide's own object comes first when asked for, then
    // each non-null object of the list in order.
    std::lock_guard lock(m_objectsMutex);
    if (withSlideObject)
        if (const auto own = GetSlideObject()) visit(*own);
    for (const auto& object : objects)
        if (object) visit(*object);
}

// Includes the slide's own object.
void Slide::PrepareObjects(IMediaCacheManager* cache, bool renewSeparators)
{
    ForObjects(GetDisplayObjects(), true,
               [&](ObjectBase& object) { object.Prepare(cache, renewSeparators); });
}

void Slide::ReleaseObjectResources()
{
    ForObjects(GetDisplayObjects(), true, [](ObjectBase& object) { object.ReleaseInstance(); });
    // After the release every object, shown or not, gets host 0; the lock is taken again for this
    // second pass.
    SetObjectsHost(0);
}

void Slide::ResetObjects()
{
    ForObjects(GetDisplayObjects(), true, [](ObjectBase& object) { object.ResetLayouts(); });
}

// The slide's own object is left out of the ticker steps.
void Slide::UpdateTickers(bool advance, bool withSeparator, bool restart)
{
    ForObjects(GetDisplayObjects(), false,
               [&](ObjectBase& object) { object.TickerStep(advance, withSeparator, restart); });
}

bool Slide::RefreshObjects(HWND window)
{
    ForObjects(GetDisplayObjects(), true,
               [&](ObjectBase& object) { object.RefreshTimedTexts(window); });
    // Answers true whatever the objects report.
    return true;
}

void Slide::RepaintRunningTickers(HWND window)
{
    ForObjects(GetDisplayObjects(), true, [window](ObjectBase& object) { object.RepaintTicker(window); });
}

void Slide::RefreshClocks(HWND window)
{
    ForObjects(GetDisplayObjects(), true, [window](ObjectBase& object) { object.RefreshClockText(window); });
}

// The whole layout of the slide runs under the objects lock.
void Slide::CalculateObjectCoordinates(QvLib::DynamicCoordinateManager& layout, QvLib::ITextRenderer* textRenderer)
{
    std::lock_guard lock(m_objectsMutex);
    layout.CalculateSlideCoordinates(*this, textRenderer);
}

// Only shaped objects (Object) receive mouse events; the slide's own object is left out.
void Slide::OnMouseDown(HWND window, int x, int y)
{
    ForObjects(GetDisplayObjects(), false, [&](ObjectBase& object) {
        if (auto* shaped = dynamic_cast<Object*>(&object)) shaped->OnMouseDown(window, x, y);
    });
}

bool Slide::OnMouseMove(HWND window, int x, int y)
{
    bool hit = false;
    // Every shaped object sees the move even after one is hit; the answer is true when any of them
    // contains the point.
    ForObjects(GetDisplayObjects(), false, [&](ObjectBase& object) {
        auto* shaped = dynamic_cast<Object*>(&object);
        if (!shaped) return;
        shaped->OnMouseMove(window, x, y);
        if (shaped->HitTest(x, y)) hit = true;
    });
    return hit;
}

void Slide::NotifyObjects(HWND window)
{
    // The factory is the player's, which may build this slide again: it is
    // called on a copy of the list and without the lock.
    QvLib::SlideObjectList shown;
    {
        std::lock_guard lock(m_objectsMutex);
        shown = GetDisplayObjects();
    }
    // A shown object's done post branch with option 4 set makes every object below be notified
    // with muteFlagged.
    const bool postBranchRan = std::any_of(shown.begin(), shown.end(), [](const auto& object) {
        const BranchOptions* post = object ? object->GetPostBranch() : nullptr;
        return post && post->IsDone() && post->GetOption4();
    });
    // The slide's own object first; then shown objects that are not shaped, and shaped ones whose
    // legacy delay is 0; those with another delay are skipped here.
    if (const auto own = GetSlideObject()) own->NotifySink(window, postBranchRan);
    for (const auto& object : shown) {
        const auto* shaped = dynamic_cast<const Object*>(object.get());
        if (object && (!shaped || shaped->GetLegacyDelay() == 0)) object->NotifySink(window, postBranchRan);
    }
}

void Slide::BuildObjectDocuments()
{
    // Runs on all objects, including those the last Build left out of the display list.
    ForObjects(GetAllObjects(), true, [](ObjectBase& object) { object.BuildStateDocuments(); });
}

void Slide::SetObjectsHost(QvLib::ObjectHost host)
{
    ForObjects(GetAllObjects(), true, [host](ObjectBase& object) { object.SetHost(host); });
}

void Slide::SetObjectsRepaintTarget(QvLib::ISlideWindowInfo* windowInfo, QvLib::IMultimediaFactory* media)
{
    ForObjects(GetAllObjects(), true, [&](ObjectBase& object) { object.SetWindowInfo(windowInfo, media); });
}

void Slide::RestoreBranchStates(IQvInfoManager* info)
{
    ForObjects(GetAllObjects(), true, [info](ObjectBase& object) { object.RestoreBranchState(info); });
}

// The slide's own object is left out.
void Slide::ReloadObjectTexts()
{
    ForObjects(GetAllObjects(), false, [](ObjectBase& object) { object.RefreshText(); });
}

// ---- queries -------------------------------------------------------------------------------

std::shared_ptr<Object> Slide::ObjectAtPoint(int x, int y, bool* found) const
{
    // The first shaped object in display order that hits the point wins; found is only ever set to
    // true, so the caller must start it false.
    for (const auto& object : GetDisplayObjects()) {
        auto shaped = std::dynamic_pointer_cast<Object>(object);
        if (shaped && shaped->HitTest(x, y)) {
            if (found) *found = true;
            return shaped;
        }
    }
    return nullptr;
}

bool Slide::HasMediaObject() const
{
    // The slide's own object is checked before the shown ones.
    const auto own = GetSlideObject();
    if (own && own->HasMediaContent()) return true;
    const auto& shown = GetDisplayObjects();
    return std::any_of(shown.begin(), shown.end(),
                       [](const auto& object) { return object && object->HasMediaContent(); });
}

bool Slide::HasTicker() const
{
    const auto own = GetSlideObject();
    if (own && own->HasTicker()) return true;
    const auto& shown = GetDisplayObjects();
    return std::any_of(shown.begin(), shown.end(), [](const auto& object) { return object && object->HasTicker(); });
}

bool Slide::AnyXmlWidgetChanged()
{
    // Every widget takes its step, whatever the others answer.
    bool changed = false;
    // No early exit: every widget takes its step even after one reports a change.
    for (const auto& widget : GetXmlWidgets())
        if (widget && widget->Step()) changed = true;
    return changed;
}

bool Slide::AnyObjectPostBranchesTo(const CStringW& target) const
{
    const auto& objects = GetAllObjects();
    return std::any_of(objects.begin(), objects.end(),
                       [&](const auto& object) { return object && object->PostBranchTargetIs(target); });
}

std::uint32_t Slide::GetLongestObjectDuration() const
{
    // Stays 0 when no object has a media part.
    std::uint32_t longest = 0;
    for (const auto& object : GetAllObjects())
        if (const MediaPart* media = object ? object->GetMediaPart() : nullptr)
            longest = std::max(longest, media->GetDuration());
    return longest;
}

std::vector<CStringW> Slide::CollectFontPaths()
{
    // Object fonts come first, then font variables, each path once in order of first appearance.
    std::vector<CStringW> paths;
    for (const auto& object : GetAllObjects())
        if (object)
            for (const CStringW& path : object->GetFontPaths())
                AddDistinct(paths, path);
    for (const auto& font : GetVariables().GetFontVariables())
        if (font) AddDistinct(paths, font->GetFontPath());
    return paths;
}

std::vector<CStringW> Slide::GetUsedWidgetElements(const CStringW& widgetName) const
{
    std::vector<CStringW> elements;
    for (const auto& object : GetAllObjects()) {
        // Objects without that widget's element give an empty text, which is skipped.
        const CStringW element = object ? object->GetQrCodeElementFor(widgetName) : CStringW();
        if (!element.IsEmpty()) AddDistinct(elements, element);
    }
    return elements;
}

void Slide::GetReferencedSlideRange(std::int32_t& minimum, std::int32_t& maximum) const
{
    // minimum and maximum are only widened, so the caller seeds them: starting at 5 and 5 with
    // references to 3 and 9 gives 3 and 9.
    for (const auto& object : GetAllObjects()) {
        if (!object) continue;
        for (const QvLib::ContentReference* reference :
             {object->GetTextReference(), object->GetBranchReference(), object->GetImageReference()}) {
            if (!reference) continue;
            minimum = std::min(minimum, reference->GetFirst());
            maximum = std::max(maximum, reference->GetFirst());
        }
    }
    GetVariables().WidenToReferencedSteps(minimum, maximum);
    // A condition on another slide (IF Slide.Current(1)...) looks at it too.
    if (const auto tree = GetBuildTree()) {
        // The conditions widen the range without being evaluated.
        QvLib::WalkStatementTree(*tree, 0, [&](const TextNode::Ptr& node, int&) -> const TextNode* {
            if (const auto* condition = dynamic_cast<const QvLib::ConditionObject*>(node.get()))
                condition->WidenToSlideSteps(minimum, maximum);
            return node.get();
        });
    }
}

} // namespace QvCommon
