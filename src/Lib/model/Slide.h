// A slide: one page of a channel. Its name and number, how long it shows,
// its objects and the conditions that choose among them, its variables and
// FUNCTION blocks, its designs, XML widgets and named contents, its
// transition and sound, where it leads next, its schedule, its alert
// settings and the outputs it is meant for.
//
// ISlide is how the rest of the system reaches a slide; CSlide is the slide
// as the channel reader builds it. Lookups hand out plain pointers into the
// slide: the slide keeps ownership, and a result stays valid while the slide
// holds the object.
#pragma once

#include "Lib/logic/DynamicCoordinates.h"
#include "Lib/logic/FunctionManager.h"
#include "Lib/logic/Values.h"
#include "Lib/logic/VariableManager.h"
#include "Lib/model/SlideAlertInfo.h"
#include "Lib/model/SlideTransition.h"
#include "Lib/model/TextNode.h"
#include "Platform/Win/CString.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

struct StyleWriteCarry;

namespace QvCommon {
class CIScheduleContainer;
class Object;
class ObjectBase;
} // namespace QvCommon

namespace QvLib {

class CObj;
class ContentObject;
class DesignObject;
class IDerivedSlide;
class IPathVisitor;
class ISchedule;
class ISlide;
class XmlWidget;

// Where NEXT and PREVIOUS lead: a slide by its id, a slide by its name, or a
// subchannel by its name.
struct SlideIdentifier {
    enum Kind : std::int32_t { kSlideById = 0, kSlideByName = 1, kSubchannelByName = 2 };

    std::int32_t number = 0; // the id, for kSlideById
    CStringW text;           // the name, for the other kinds
    std::int32_t kind = kSlideById;
};

// VIEW_WIDTH and VIEW_HEIGHT; either may be absent, either may be a number
// variable.
struct ViewSize {
    std::shared_ptr<INumber> width;
    std::shared_ptr<INumber> height;
};

// Finds the slides of a channel for the schedule listing of derived slides.
class ISlideLookup {
public:
    // The slide with this id, or null.
    virtual ISlide* FindSlideById(std::int32_t id) = 0;

protected:
    ~ISlideLookup() = default;
};

using SlideObjectList = std::vector<std::shared_ptr<QvCommon::ObjectBase>>;

// Steps through a slide's display objects. The list must not change while
// an iterator is in use.
class DisplayObjectIterator {
public:
    explicit DisplayObjectIterator(const SlideObjectList& objects) noexcept : m_objects(&objects) {}

    // The object it stands on; null at the end.
    CObj* Current() const;
    // Moves on; false when it stood at the end or now does.
    bool Advance();

private:
    const SlideObjectList* m_objects;
    std::size_t m_position = 0;
};

// What a copy shares with its source.
enum class CopyMode {
    // The copy shares the SECONDS value with the source: the player changes
    // the number inside it and both slides see it. Design sizes and font
    // paths and the values of image layouts are shared as their own copies
    // share them.
    SharedSeconds,
    // Those values are cloned too, so that no variable or value object is
    // shared and another thread (the picture exporter) can use the copy
    // while the source goes on changing.
    Deep,
};

class ISlide {
public:
    // Appends the object to the root of the build tree and to the list of
    // all objects.
    virtual void AddObjectToBuildTree(std::shared_ptr<QvCommon::ObjectBase> object) = 0;
    // Makes the schedule container on first use.
    virtual void AddSchedule(std::unique_ptr<ISchedule> schedule) = 0;
    // The current SECONDS; 0 without a value.
    virtual std::int32_t GetSeconds() const = 0;
    virtual std::int32_t GetId() const = 0;
    virtual const CStringW& GetName() const = 0;

    // ---- object lookups: the first match in list order, or null -------------------
    // The name, without regard to case (locale-independent).
    virtual CObj* FindObjectByName(const CStringW& name) = 0;
    // 0 is the slide object; otherwise the display objects are searched, then
    // the whole build tree after the objects are numbered afresh.
    virtual CObj* GetObjectById(std::int32_t id) = 0;
    // A pattern ending in '*' matches the names that begin with the rest,
    // without regard to case; any other pattern the whole name likewise.
    virtual CObj* FindObjectByNamePattern(const CStringW& pattern) = 0;
    // The texts of all items of the text content, joined, equal the text.
    virtual CObj* FindObjectByText(const CStringW& text) = 0;
    // The main content is there, not empty, and its source is the text.
    virtual CObj* FindObjectByContentName(const CStringW& text) = 0;
    // Among the display objects: the branch content is there, not empty, and
    // its source is the text.
    virtual CObj* FindDisplayObjectByBranchContent(const CStringW& text) = 0;
    virtual CObj* FindObjectByTickerSource(const CStringW& text) = 0;
    // The POSTBRANCH (HIDDENBRANCH) target is not empty and is the text.
    virtual CObj* FindObjectByPostBranchTarget(const CStringW& text) = 0;
    virtual CObj* FindObjectByHiddenBranchTarget(const CStringW& text) = 0;

    // The week text of the schedule (336 half hours, 'X' where it may run),
    // or all 'X' without one; at most length - 1 characters.
    virtual std::wstring ScheduleToText(std::size_t length, const ISchedule* schedule) const = 0;

    // Setters store the value as given.
    virtual void SetSeconds(std::shared_ptr<INumber> seconds) = 0;
    virtual void SetId(std::int32_t id) = 0;
    virtual void SetSkipped(bool skipped) = 0;
    virtual void SetName(const CStringW& name) = 0;
    virtual void SetRatio(std::int32_t width, std::int32_t height) = 0;
    virtual void SetSound(std::unique_ptr<SlideSound> sound) = 0;
    virtual SlideSound* GetSound() const = 0;

    // The slide block of channel text; the slide number is the caller's count
    // of the slide in the channel; the carry goes to the object writer.
    virtual void Write(std::wostream& out, std::int32_t slideNumber, bool master, StyleWriteCarry* carry) = 0;
    // One line of the schedule listing; the lookup is used by derived slides.
    virtual void WriteScheduleLine(std::wostream& out, ISlideLookup* lookup, const ISchedule* schedule) = 0;
    // A new derived slide, a copy of this slide's slide part.
    virtual std::unique_ptr<IDerivedSlide> CreateDerivedSlide(std::int32_t masterId) const = 0;

    virtual void SetTransition(std::unique_ptr<Transition> transition) = 0;
    virtual Transition* GetTransition() const = 0;
    virtual std::shared_ptr<TextNode> GetBuildTree() const = 0;
    virtual void SetIndexed(bool indexed) = 0;
    virtual bool IsIndexed() const = 0;
    virtual void AddDesign(std::shared_ptr<DesignObject> design) = 0;
    virtual void SetXmlWidgets(std::vector<std::shared_ptr<XmlWidget>> widgets) = 0;
    virtual void SetContentObjects(std::vector<std::shared_ptr<ContentObject>> contents) = 0;

    // Hands every file reference of the slide to the visitor: the designs'
    // font paths, the contents, the font variables, the slide object, then
    // every object of the build tree.
    virtual void ApplyToAllParts(IPathVisitor* visitor, bool onlyMarked, bool rewrite) = 0;

    // A copy that shares the SECONDS value with this slide.
    virtual std::unique_ptr<ISlide> Clone() const = 0;
    // Removes the object's nodes from the build tree at any depth; the lists
    // of all objects and display objects keep it.
    virtual void RemoveObject(const CObj* object) = 0;

    // Null, and the object untouched, when nothing is displayed; otherwise an
    // iterator on the first display object, which is given out.
    virtual std::unique_ptr<DisplayObjectIterator> FirstDisplayObject(CObj*& object) const = 0;
    // Moves on and gives the next object; false at the end.
    virtual bool NextDisplayObject(DisplayObjectIterator& iterator, CObj*& object) const = 0;
    // Frees the iterator; true.
    virtual bool ReleaseIterator(std::unique_ptr<DisplayObjectIterator> iterator) const = 0;

    // Changes the named property of every XML widget whose value is the old
    // one (XML_FEED, WIDGET_NAME, XML_ROOT_ELEMENT, XML_ELEMENT_REPLICATE);
    // always false.
    virtual bool SetXmlWidgetProperty(const CStringW& property, const CStringW& oldValue, const CStringW& newValue) = 0;
    virtual ContentObject* FindContentObjectByKeyword(const CStringW& keyword) = 0;
    virtual ContentObject* FindContentObjectByNameNoCase(const CStringW& name) = 0;
    virtual XmlWidget* FindXmlWidget(const CStringW& name) = 0;
    virtual void SetLoopSlide(bool loop) = 0;
    virtual void SetToastNotification(bool toast) = 0;
    virtual bool IsToastNotification() const = 0;
    virtual VariableManager& GetVariables() = 0;
    virtual ContentObject* FindContentObjectByName(const CStringW& name) = 0;
    virtual void SetLockedScreenImage(bool on) = 0;
    virtual void SetDesktopBackgroundImage(bool on) = 0;
    virtual void SetAlerting(bool on) = 0;
    virtual SlideAlertInfo& GetAlertInfo() = 0;

    virtual ~ISlide() = default;

protected:
    ISlide() = default;
    ISlide(const ISlide&) = default;
    ISlide& operator=(const ISlide&) = default;
};

class CSlide : public virtual ISlide, public IDynamicCoordinateHelper, public IVariableManagerSelectable {
public:
    // "unnamed", id 0, 20 seconds, indexed, an empty build tree and a slide
    // object covering the design area (0, 0, 6400, 4800) on an opaque black
    // background.
    CSlide();
    // The member-by-member copy: the objects, designs, widgets, contents,
    // schedules, targets, transition, sound, alert settings and declared
    // variables cloned, the SECONDS value shared (or cloned in Deep mode); no
    // FUNCTION blocks and no display objects. The copy then collects its
    // objects and registers their variable uses with its own variables.
    CSlide(const CSlide& other, CopyMode mode = CopyMode::SharedSeconds);
    CSlide& operator=(const CSlide&) = delete;
    ~CSlide() override;

    // ---- ISlide ------------------------------------------------------------------------
    void AddObjectToBuildTree(std::shared_ptr<QvCommon::ObjectBase> object) override;
    void AddSchedule(std::unique_ptr<ISchedule> schedule) override;
    std::int32_t GetSeconds() const override;
    std::int32_t GetId() const override { return m_id; }
    const CStringW& GetName() const override { return m_name; }
    CObj* FindObjectByName(const CStringW& name) override;
    CObj* GetObjectById(std::int32_t id) override;
    CObj* FindObjectByNamePattern(const CStringW& pattern) override;
    CObj* FindObjectByText(const CStringW& text) override;
    CObj* FindObjectByContentName(const CStringW& text) override;
    CObj* FindDisplayObjectByBranchContent(const CStringW& text) override;
    CObj* FindObjectByTickerSource(const CStringW& text) override;
    CObj* FindObjectByPostBranchTarget(const CStringW& text) override;
    CObj* FindObjectByHiddenBranchTarget(const CStringW& text) override;
    std::wstring ScheduleToText(std::size_t length, const ISchedule* schedule) const override;
    void SetSeconds(std::shared_ptr<INumber> seconds) override { m_seconds = std::move(seconds); }
    void SetId(std::int32_t id) override { m_id = id; }
    void SetSkipped(bool skipped) override { m_skipped = skipped; }
    void SetName(const CStringW& name) override { m_name = name; }
    void SetRatio(std::int32_t width, std::int32_t height) override;
    void SetSound(std::unique_ptr<SlideSound> sound) override { m_sound = std::move(sound); }
    SlideSound* GetSound() const override { return m_sound.get(); }
    void Write(std::wostream& out, std::int32_t slideNumber, bool master, StyleWriteCarry* carry) override;
    void WriteScheduleLine(std::wostream& out, ISlideLookup* lookup, const ISchedule* schedule) override;
    std::unique_ptr<IDerivedSlide> CreateDerivedSlide(std::int32_t masterId) const override;
    void SetTransition(std::unique_ptr<Transition> transition) override { m_transition = std::move(transition); }
    Transition* GetTransition() const override { return m_transition.get(); }
    std::shared_ptr<TextNode> GetBuildTree() const override { return m_buildTree; }
    void SetIndexed(bool indexed) override { m_indexed = indexed; }
    bool IsIndexed() const override { return m_indexed; }
    void AddDesign(std::shared_ptr<DesignObject> design) override;
    void SetXmlWidgets(std::vector<std::shared_ptr<XmlWidget>> widgets) override;
    void SetContentObjects(std::vector<std::shared_ptr<ContentObject>> contents) override;
    void ApplyToAllParts(IPathVisitor* visitor, bool onlyMarked, bool rewrite) override;
    std::unique_ptr<ISlide> Clone() const override;
    void RemoveObject(const CObj* object) override;
    std::unique_ptr<DisplayObjectIterator> FirstDisplayObject(CObj*& object) const override;
    bool NextDisplayObject(DisplayObjectIterator& iterator, CObj*& object) const override;
    bool ReleaseIterator(std::unique_ptr<DisplayObjectIterator> iterator) const override;
    bool SetXmlWidgetProperty(const CStringW& property, const CStringW& oldValue, const CStringW& newValue) override;
    ContentObject* FindContentObjectByKeyword(const CStringW& keyword) override;
    ContentObject* FindContentObjectByNameNoCase(const CStringW& name) override;
    XmlWidget* FindXmlWidget(const CStringW& name) override;
    void SetLoopSlide(bool loop) override { m_loopSlide = loop; }
    void SetToastNotification(bool toast) override { m_toastNotification = toast; }
    bool IsToastNotification() const override { return m_toastNotification; }
    VariableManager& GetVariables() override { return m_variables; }
    const VariableManager& GetVariables() const { return m_variables; }
    ContentObject* FindContentObjectByName(const CStringW& name) override;
    void SetLockedScreenImage(bool on) override { m_lockedScreenImage = on; }
    void SetDesktopBackgroundImage(bool on) override { m_desktopBackgroundImage = on; }
    void SetAlerting(bool on) override { m_alerting = on; }
    SlideAlertInfo& GetAlertInfo() override { return m_alertInfo; }

    // The copy as a CSlide (a played slide gives a played slide); a derived
    // slide gives a plain copy of its slide part.
    virtual std::unique_ptr<CSlide> CloneSlide(CopyMode mode = CopyMode::SharedSeconds) const;

    // ---- the slide's variables for references and coordinates -------------------------
    // The slide's own variables, whatever the reference.
    IVariableManager* SelectVariables(const SlideReference* slide) override;
    // A coordinate of the first display object of exactly this name: 0 A,
    // 1 B, 2 C, 3 D as last evaluated (absent when not evaluated), 4 C - A
    // and 5 D - B (0 unless both are there). 0 for an unknown name or index.
    std::optional<int> GetObjectCoordinate(const CStringW& name, int which) const;
    std::optional<int> ResolveOperand(const CStringW& name, int index) const override
    {
        return GetObjectCoordinate(name, index);
    }

    // ---- members -------------------------------------------------------------------------
    std::int32_t GetRatioWidth() const noexcept { return m_ratioWidth; }
    std::int32_t GetRatioHeight() const noexcept { return m_ratioHeight; }
    // The lists themselves, for reading and changing.
    std::vector<std::shared_ptr<ContentObject>>& GetContentObjects() noexcept { return m_contentObjects; }
    std::vector<std::shared_ptr<DesignObject>>& GetDesigns() noexcept { return m_designs; }
    std::vector<std::shared_ptr<XmlWidget>>& GetXmlWidgets() noexcept { return m_xmlWidgets; }
    SlideObjectList& GetAllObjects() noexcept { return m_allObjects; }
    const SlideObjectList& GetAllObjects() const noexcept { return m_allObjects; }
    SlideObjectList& GetDisplayObjects() noexcept { return m_displayObjects; }
    const SlideObjectList& GetDisplayObjects() const noexcept { return m_displayObjects; }
    FunctionManager& GetFunctionManager() noexcept { return m_functions; }
    ViewSize& GetViewSize() noexcept { return m_viewSize; }
    const ViewSize& GetViewSize() const noexcept { return m_viewSize; }
    std::shared_ptr<INumber> GetSecondsValue() const { return m_seconds; }
    std::shared_ptr<QvCommon::Object> GetSlideObject() const;
    // The channel reader's: what a slide block says after its last object
    // describes the slide itself.
    void SetSlideObject(std::shared_ptr<QvCommon::Object> object) { m_slideObject = std::move(object); }
    std::shared_ptr<SlideIdentifier> GetNextSlide() const { return m_nextSlide; }
    std::shared_ptr<SlideIdentifier> GetPreviousSlide() const { return m_previousSlide; }
    void SetNextSlide(std::shared_ptr<SlideIdentifier> target) { m_nextSlide = std::move(target); }
    void SetPreviousSlide(std::shared_ptr<SlideIdentifier> target) { m_previousSlide = std::move(target); }
    bool IsSkipped() const noexcept { return m_skipped; }
    bool IsLoopSlide() const noexcept { return m_loopSlide; }
    bool IsAlerting() const noexcept { return m_alerting; }
    bool IsDesktopBackgroundImage() const noexcept { return m_desktopBackgroundImage; }
    bool IsLockedScreenImage() const noexcept { return m_lockedScreenImage; }
    bool IsTvOutput() const noexcept { return m_tvOutput; }
    void SetTvOutput(bool on) noexcept { m_tvOutput = on; }
    bool IsScreensaverOutput() const noexcept { return m_screensaverOutput; }
    void SetScreensaverOutput(bool on) noexcept { m_screensaverOutput = on; }

    // Null pointers are ignored.
    void AddContentObject(std::shared_ptr<ContentObject> content);
    void AddXmlWidget(std::shared_ptr<XmlWidget> widget);

    // ---- schedules -----------------------------------------------------------------------
    // Leaves the slide without a container: always scheduled.
    void ClearSchedules();
    bool HasSchedules() const noexcept { return m_schedules != nullptr; }
    // True without a container, else the container's answer.
    bool IsScheduledNow() const;

    // ---- variables and objects -----------------------------------------------------------
    // Resolves the variable references against the selector, runs the
    // FUNCTION blocks when a processor is given, then resolves the
    // registered variable uses.
    void RunFunctions(IVariableManagerSelectable& selector, IFunctionProcessor* processor);
    // Where an object's branch content is the text variable of this name, the
    // value becomes its post-branch target (the object refuses a target that
    // is not a slide or a web page). The slide object first, then every object.
    void BindTextVariable(const CStringW& variableName, const CStringW& value);
    // Appends every object below the node to the list of all objects, depth
    // first in child order (objects are not descended into).
    void CollectObjects(const TextNode& root);
    // Object ids in build-tree order from 1; the slide's own object 0.
    void NumberObjects();
    // Hands every value of the slide that is a variable to its variables'
    // uses.
    void RegisterVariableUses();

    // ---- writer --------------------------------------------------------------------------
    // The room a schedule listing gives the week text.
    static constexpr std::size_t kScheduleTextLength = 1024;
    // "%03d %-20.20ls " with the id and the name, then the text, as one line.
    void WriteListingLine(std::wostream& out, const std::wstring& text) const;

protected:
    // The two halves of the slide block, also written by the derived slide:
    // SLIDE to the sound lines, and the objects to END.
    void WriteSlideHeader(std::wostream& out, std::int32_t id, bool master) const;
    void WriteSlideTrailer(std::wostream& out, std::int32_t extraOptions, StyleWriteCarry* carry) const;

private:
    // Calls visit with every object below root, depth first in child order,
    // without descending into objects; stops when visit answers false.
    using ObjectVisitor = std::function<bool(const std::shared_ptr<QvCommon::ObjectBase>&)>;
    static void ForEachObjectNode(const TextNode& root, const ObjectVisitor& visit);
    void WriteTarget(std::wostream& out, const SlideIdentifier& target, const wchar_t* slideKeyword,
                     const wchar_t* subchannelKeyword) const;
    // Clones of every value a deep copy must not share with its source.
    void DetachSharedStyleValues();

    CStringW m_name{L"unnamed"};
    std::int32_t m_id = 0;
    bool m_skipped = false;
    std::shared_ptr<INumber> m_seconds;
    std::shared_ptr<QvCommon::Object> m_slideObject;
    SlideObjectList m_allObjects;
    SlideObjectList m_displayObjects;
    std::int32_t m_ratioWidth = 0;
    std::int32_t m_ratioHeight = 0;
    std::unique_ptr<Transition> m_transition;
    std::shared_ptr<TextNode> m_buildTree;
    bool m_indexed = true;
    std::unique_ptr<SlideSound> m_sound;
    std::vector<std::shared_ptr<DesignObject>> m_designs;
    VariableManager m_variables;
    FunctionManager m_functions;
    std::vector<std::shared_ptr<XmlWidget>> m_xmlWidgets;
    std::vector<std::shared_ptr<ContentObject>> m_contentObjects;
    std::shared_ptr<SlideIdentifier> m_nextSlide;
    std::shared_ptr<SlideIdentifier> m_previousSlide;
    bool m_loopSlide = false;
    bool m_toastNotification = false;
    bool m_lockedScreenImage = false;
    bool m_desktopBackgroundImage = false;
    bool m_alerting = false;
    bool m_tvOutput = false;
    bool m_screensaverOutput = false;
    std::unique_ptr<QvCommon::CIScheduleContainer> m_schedules;
    ViewSize m_viewSize;
    SlideAlertInfo m_alertInfo;
};

} // namespace QvLib
