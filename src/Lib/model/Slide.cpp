/*
 * Builds, copies and indexes CSlide, the parsed slide. A new slide gets a seconds value of 20, a
 * slide object over the whole design area and an empty build tree. A copy takes most records as
 * new entries, shares or clones the seconds value by copy mode, and clones the build tree. The
 * copy constructor then refills the object list from the cloned tree, gives a deep copy its own
 * style values, and registers every variable value the slide uses with its variable manager.
 * ForEachObjectNode drives every pass over the tree's objects.
 */
#include "Lib/model/Slide.h"

#include "Lib/logic/Schedule.h"
#include "Lib/model/DerivedSlide.h"
#include "Lib/model/Design.h"
#include "Lib/model/NamedContentBlock.h"
#include "Lib/model/ObjectBase.h"
#include "Lib/model/ShapedObject.h"
#include "Lib/model/SlideTreeWalk.h"
#include "Lib/model/XmlWidget.h"

#include <algorithm>

namespace QvLib {
namespace {

// The value's own clone (of the same class), or null.
template <class Pointer> auto CloneOrNull(const Pointer& value) -> decltype(value->Clone())
{
    return value ? value->Clone() : nullptr;
}

// Each entry copied into a new shared entry, in order.
template <class T> std::vector<std::shared_ptr<T>> CopyEach(const std::vector<std::shared_ptr<T>>& list)
{
    std::vector<std::shared_ptr<T>> copies;
    copies.reserve(list.size());
    for (const auto& entry : list)
        copies.push_back(std::make_shared<T>(*entry));
    return copies;
}

// A copy of a record of a known class in a new shared entry, or null.
template <class T> std::shared_ptr<T> CopyOrNull(const std::shared_ptr<T>& value)
{
    return value ? std::make_shared<T>(*value) : nullptr;
}

// The slide's own object: the whole design area, on an opaque black fill.
std::shared_ptr<QvCommon::Object> NewSlideObject()
{
    auto object = std::make_shared<QvCommon::Object>();
    // kEdges is indexed by the edge value, so EdgeA to EdgeD must be 0 to 3 in that order.
    constexpr std::int32_t kEdges[] = {0, 0, 6400, 4800};
    for (const EdgeIndex edge : {EdgeA, EdgeB, EdgeC, EdgeD})
        object->SetCoordinate(edge, std::make_unique<DynamicCoordinate>(kEdges[edge]));
    auto design = std::make_unique<DesignObject>();
    FillSpec& fill = design->EnsureFill(0);
    fill.SetType(FILL_PLAIN);
    fill.SetColorCount(1);
    fill.SetSteps(50);
    fill.AddColor(std::make_shared<ColorWithAlpha>(0, 0, 0, 255));
    object->GetDesignManager()->SetOwnDesign(std::move(design));
    return object;
}

// The values of a design and of an image layout that a plain copy shares
// with its source, given values of their own.
void DetachStyle(DesignObject& design)
{
    StyleBlock& style = design.GetStyle();
    // The size and each font path are replaced by their own clones, so a change on the copy no
    // longer reaches the source; null values stay null.
    style.size = CloneOrNull(style.size);
    for (auto& path : style.fontPaths)
        path = CloneOrNull(path);
}

void DetachLayout(ContentObjectImage* image)
{
    // The layout is assigned a fresh copy of itself, which gives the image layout values of its
    // own.
    if (image) image->GetImageLayout().Assign(ImageLayout(image->GetImageLayout()));
}

void DetachObject(CObj& object)
{
    // Only the object's own design is detached here; the slide's shared designs are detached
    // through m_designs.
    if (DesignObject* own = object.GetDesignManager()->GetOwnDesign()) DetachStyle(*own);
    if (const ImagePart* image = object.GetImagePart()) DetachLayout(image->GetImageContent().get());
}

// Hands the values that are variables to the manager's uses.
class UseRegistrar {
public:
    // Each Add narrows the value with dynamic_pointer_cast, so a value that is not of the variable
    // class, or a null value, reaches the manager as null.
    explicit UseRegistrar(IVariableManager& variables) : m_variables(variables) {}

    void Add(const std::shared_ptr<INumber>& value)
    {
        m_variables.AddNumberPlaceholder(std::dynamic_pointer_cast<INumberVariable>(value));
    }
    void Add(const std::shared_ptr<IText>& value)
    {
        m_variables.AddTextPlaceholder(std::dynamic_pointer_cast<ITextVariable>(value));
    }
    void Add(const std::shared_ptr<IColor>& value)
    {
        m_variables.AddColorPlaceholder(std::dynamic_pointer_cast<IColorVariable>(value));
    }
    // Fonts count only in their reference form.
    void Add(const std::shared_ptr<IFontVariable>& value)
    {
        m_variables.AddFontPlaceholder(std::dynamic_pointer_cast<FontRefVariable>(value));
    }
    void Add(const BaseContentObject* content)
    {
        // Only the content's source is registered; a null content adds nothing.
        if (content) Add(content->GetSource());
    }

    void AddDesign(const DesignObject& design)
    {
        // The fill and the five pens are taken for each of the states 0, 1 and 2.
        for (const int state : {0, 1, 2}) {
            if (const FillSpec* fill = design.GetFill(state))
                for (const auto& color : fill->GetColors())
                    if (color) Add(color->GetColor());
            Add(design.GetBorderPen(state));
            Add(design.GetTextPen(state));
            Add(design.GetOutlinePen(state));
            Add(design.GetShadowPen(state));
            Add(design.GetExtrudePen(state));
        }
        const StyleBlock& style = design.GetStyle();
        for (const auto& path : style.fontPaths)
            Add(path);
        for (const auto& padding : style.padding)
            Add(padding);
        Add(style.size);
        Add(style.fontVariable);
        AddLayout(design.GetImageLayout());
    }

    void AddObject(QvCommon::ObjectBase& object)
    {
        // Only the object's own design; the designs in the slide's list are registered in
        // RegisterVariableUses.
        if (const DesignObject* own = object.GetDesignManager()->GetOwnDesign()) AddDesign(*own);
        if (const auto text = object.GetTextContent()) {
            Add(text.get());
            for (const auto& item : text->GetItems())
                Add(item);
            Add(text->GetHoverText());
            Add(text->GetClickedText());
        }
        if (const ImagePart* part = object.GetImagePart(); part && part->GetImageContent()) {
            const ContentObjectImage& image = *part->GetImageContent();
            Add(&image);
            Add(image.GetHoverImage());
            Add(image.GetClickedImage());
            Add(image.GetQrCode());
            AddLayout(image.GetImageLayout());
        }
        Add(object.GetMediaContent().get());
        Add(object.GetBrowserContent().get());
        // Post and hidden branches register only their target.
        if (const BranchOptions* post = object.GetPostBranch()) Add(post->GetTarget());
        if (const BranchOptions* hidden = object.GetHiddenBranch()) Add(hidden->GetTarget());
        if (const TickerPart* ticker = object.GetTickerPart(); ticker && ticker->GetTicker())
            Add(ticker->GetTicker()->GetSource());
        if (const TimeDisplayObject* time = object.GetTimeDisplay()) Add(time->GetInput());
        for (const EdgeIndex edge : {EdgeA, EdgeB, EdgeC, EdgeD})
            if (const DynamicCoordinate* coordinate = object.GetCoordinate(edge)) coordinate->Apply(&m_variables);
    }

private:
    void AddLayout(const ImageLayout& layout)
    {
        Add(layout.GetBlurDeviation());
        Add(layout.GetSvgStroke());
        Add(layout.GetSvgFill());
    }

    IVariableManager& m_variables;
};

} // namespace

// ---- construction and copy ----------------------------------------------------------

CSlide::CSlide()
    : m_seconds(std::make_shared<Number>(20)), m_slideObject(NewSlideObject()),
      m_buildTree(std::make_shared<TextNode>())
{
}

// The seconds value is cloned only in Deep mode; otherwise copy and source share one Number. The
// schedules and the view size are copied as new values in either mode.
CSlide::CSlide(const CSlide& other, CopyMode mode)
    : ISlide(), IDynamicCoordinateHelper(), IVariableManagerSelectable(), m_name(other.m_name), m_id(other.m_id),
      m_skipped(other.m_skipped), m_seconds(mode == CopyMode::Deep ? CloneOrNull(other.m_seconds) : other.m_seconds),
      m_slideObject(CopyOrNull(other.m_slideObject)), m_ratioWidth(other.m_ratioWidth),
      m_ratioHeight(other.m_ratioHeight), m_transition(CloneOrNull(other.m_transition)),
      m_buildTree(other.m_buildTree->Clone()), m_indexed(other.m_indexed), m_sound(CloneOrNull(other.m_sound)),
      m_designs(CopyEach(other.m_designs)), m_variables(other.m_variables), m_xmlWidgets(CopyEach(other.m_xmlWidgets)),
      m_contentObjects(CopyEach(other.m_contentObjects)), m_nextSlide(CopyOrNull(other.m_nextSlide)),
      m_previousSlide(CopyOrNull(other.m_previousSlide)), m_loopSlide(other.m_loopSlide),
      m_toastNotification(other.m_toastNotification), m_lockedScreenImage(other.m_lockedScreenImage),
      m_desktopBackgroundImage(other.m_desktopBackgroundImage), m_alerting(other.m_alerting),
      m_tvOutput(other.m_tvOutput), m_screensaverOutput(other.m_screensaverOutput),
      m_schedules(other.m_schedules ? std::make_unique<QvCommon::CIScheduleContainer>(*other.m_schedules) : nullptr),
      m_viewSize{CloneOrNull(other.m_viewSize.width), CloneOrNull(other.m_viewSize.height)},
      m_alertInfo(other.m_alertInfo)
{
    // The cloned tree holds new object nodes, so m_allObjects, which starts empty, is filled from
    // it rather than copied. It must come before the detach and registration steps, which both
    // walk m_allObjects.
    CollectObjects(*m_buildTree);
    // Copies in other modes keep sharing these style values with the source.
    if (mode == CopyMode::Deep) DetachSharedStyleValues();
    // Registration runs last so the manager sees the copy's own detached values.
    RegisterVariableUses();
}

CSlide::~CSlide() = default;

void CSlide::DetachSharedStyleValues()
{
    for (const auto& design : m_designs)
        DetachStyle(*design);
    for (const auto& content : m_contentObjects)
        DetachLayout(content->GetImageContent().get());
    if (m_slideObject) DetachObject(*m_slideObject);
    for (const auto& object : m_allObjects)
        DetachObject(*object);
}

std::unique_ptr<CSlide> CSlide::CloneSlide(CopyMode mode) const { return std::make_unique<CSlide>(*this, mode); }

// CloneSlide is virtual and Slide overrides it, so Clone returns a copy of the most derived class
// in the default mode.
std::unique_ptr<ISlide> CSlide::Clone() const { return CloneSlide(); }

std::unique_ptr<IDerivedSlide> CSlide::CreateDerivedSlide(std::int32_t masterId) const
{
    return std::make_unique<Protected::CDerivedSlide>(*this, masterId);
}

// ---- members ------------------------------------------------------------------------

void CSlide::AddObjectToBuildTree(std::shared_ptr<QvCommon::ObjectBase> object)
{
    // The tree and m_allObjects are kept in step, because the passes over all objects read only
    // the list.
    m_buildTree->AddChild(object);
    AppendBounded(m_allObjects, std::move(object));
}

void CSlide::AddSchedule(std::unique_ptr<ISchedule> schedule)
{
    // The container is made on the first schedule; without one, IsScheduledNow reports true.
    if (!m_schedules) m_schedules = std::make_unique<QvCommon::CIScheduleContainer>();
    m_schedules->Add(std::move(schedule));
}

// Dropping the container makes the slide count as scheduled at any time again.
void CSlide::ClearSchedules() { m_schedules.reset(); }

bool CSlide::IsScheduledNow() const { return !m_schedules || m_schedules->IsActive(); }

// A slide without a seconds value reports 0.
std::int32_t CSlide::GetSeconds() const { return m_seconds ? m_seconds->GetValue() : 0; }

void CSlide::SetRatio(std::int32_t width, std::int32_t height)
{
    m_ratioWidth = width;
    m_ratioHeight = height;
}

void CSlide::AddDesign(std::shared_ptr<DesignObject> design)
{
    // Null designs are dropped so the list holds no empty entries.
    if (design) AppendBounded(m_designs, std::move(design));
}

void CSlide::AddContentObject(std::shared_ptr<ContentObject> content)
{
    if (content) AppendBounded(m_contentObjects, std::move(content));
}

void CSlide::AddXmlWidget(std::shared_ptr<XmlWidget> widget)
{
    if (widget) AppendBounded(m_xmlWidgets, std::move(widget));
}

// The lists hold no empty entries: every reader of them may rely on that.
void CSlide::SetXmlWidgets(std::vector<std::shared_ptr<XmlWidget>> widgets)
{
    std::erase(widgets, nullptr);
    m_xmlWidgets = std::move(widgets);
}

void CSlide::SetContentObjects(std::vector<std::shared_ptr<ContentObject>> contents)
{
    std::erase(contents, nullptr);
    m_contentObjects = std::move(contents);
}

std::shared_ptr<QvCommon::Object> CSlide::GetSlideObject() const { return m_slideObject; }

// Every reference selects this slide's own variables; the reference is not looked at.
IVariableManager* CSlide::SelectVariables(const SlideReference*) { return &m_variables; }

// ---- variables and objects ------------------------------------------------------------

void CSlide::RunFunctions(IVariableManagerSelectable& selector, IFunctionProcessor* processor)
{
    // References are resolved before the FUNCTION blocks run, and placeholders only after, so
    // values set by the functions reach the placeholders.
    m_variables.ResolveReferences(selector);
    if (processor) m_functions.Run(selector, *processor);
    m_variables.ResolvePlaceholders(selector);
}

void CSlide::BindTextVariable(const CStringW& variableName, const CStringW& value)
{
    // The slide object and every object of the full list, not only the displayed ones, take the
    // post branch for the variable.
    if (m_slideObject) m_slideObject->SetPostBranchForVariable(variableName, value);
    for (const auto& object : m_allObjects)
        object->SetPostBranchForVariable(variableName, value);
}

void CSlide::ForEachObjectNode(const TextNode& root, const ObjectVisitor& visit)
{
    bool going = true;
    // The callback returns the node to descend into, or null to skip its children.
    WalkStatementTree(root, 0, [&](const TextNode::Ptr& child, int&) -> const TextNode* {
        // Once visit has returned false, every later node is skipped, though the walk itself goes
        // on to the end.
        if (!going) return nullptr;
        if (child->GetKind() == TextNode::kObjectNode)
            if (auto object = std::dynamic_pointer_cast<QvCommon::ObjectBase>(child)) {
                going = visit(object);
                // Object nodes are not descended into, so nodes below an object are never visited.
                return nullptr;
            }
        return child.get();
    });
}

void CSlide::CollectObjects(const TextNode& root)
{
    ForEachObjectNode(root, [this](const std::shared_ptr<QvCommon::ObjectBase>& object) {
        // Appends without clearing; the list is empty when the copy constructor calls this.
        AppendBounded(m_allObjects, object);
        return true;
    });
}

void CSlide::NumberObjects()
{
    std::int32_t next = 1;
    ForEachObjectNode(*m_buildTree, [&next](const std::shared_ptr<QvCommon::ObjectBase>& object) {
        // The slide's own object gets id 0 and the others count from 1 in tree order: objects A,
        // the slide object and B get 1, 0 and 2. Adding or moving an object renumbers those after
        // it.
        object->SetId(object->IsSlideItself() ? 0 : next++);
        return true;
    });
}

void CSlide::RegisterVariableUses()
{
    UseRegistrar uses(m_variables);
    // Slide-level values are registered first: the seconds, the view size and the alert
    // information.
    uses.Add(m_seconds);
    uses.Add(m_viewSize.width);
    uses.Add(m_viewSize.height);
    m_alertInfo.RegisterVariableUses(m_variables);
    // Each content block registers its text, image, media and browser parts; a null part adds
    // nothing.
    for (const auto& content : m_contentObjects) {
        uses.Add(content->GetTextContent().get());
        uses.Add(content->GetImageContent().get());
        uses.Add(content->GetMediaContent().get());
        uses.Add(content->GetBrowserContent().get());
    }
    for (const auto& widget : m_xmlWidgets)
        uses.Add(widget->GetFeed());
    for (const auto& design : m_designs)
        uses.AddDesign(*design);
    // The slide object is registered like any other object, before the objects of the full list.
    if (m_slideObject) uses.AddObject(*m_slideObject);
    for (const auto& object : m_allObjects)
        uses.AddObject(*object);
}

} // namespace QvLib
