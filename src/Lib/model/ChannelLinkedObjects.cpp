// Binding what slide objects borrow: texts, images and branches of named
// objects on other slides, content blocks, designs and XML widgets. The
// reader only records the names; the play-list rebuild binds them here, so
// that drawing needs no look-ups. Names of objects and contents on other
// slides match through Unicode case folding, so that a name finds its source
// however either side was cased (final sigma, long s and the like); designs
// and widgets match exactly.
#include "Lib/logic/SlideVariableScopes.h"
#include "Lib/model/BranchObjects.h"
#include "Lib/model/Design.h"
#include "Lib/model/DesignManager.h"
#include "Lib/model/ImagePart.h"
#include "Lib/model/NamedContentBlock.h"
#include "Lib/model/PlayedSlide.h"
#include "Lib/model/References.h"
#include "Lib/model/TextDocument.h"
#include "Lib/model/TextObject.h"
#include "Lib/model/XmlWidget.h"
#include "Lib/model/XmlWidgetObject.h"
#include "Utils/Log.h"

#include <algorithm>
#include <mutex>

namespace QvCommon {

namespace {

using QvLib::CObj;

// The object that the reference names on the slide it reaches, or null.
CObj* FindReferencedObject(QvLib::ISlideMapManager* maps, const QvLib::ContentReference& reference)
{
    // The slide maps hold the channel's slides, which are all CSlides.
    auto* slide = dynamic_cast<QvLib::CSlide*>(maps ? maps->GetVariableScope(&reference) : nullptr);
    if (!slide) return nullptr;
    const auto& objects = slide->GetAllObjects();
    const auto found = std::find_if(objects.begin(), objects.end(), [&reference](const auto& object) {
        return object && object->GetName().CompareNoCase(reference.GetObjectName()) == 0;
    });
    return found == objects.end() ? nullptr : found->get();
}

void LinkText(CObj& object, QvLib::ISlideMapManager* maps)
{
    const QvLib::ContentReference* reference = object.GetTextReference();
    QvLib::TextObject* text = object.GetTextObject();
    if (!reference || !text) return;
    const CObj* source = FindReferencedObject(maps, *reference);
    QvLib::TextObject* sourceText = source ? source->GetTextObject() : nullptr;
    if (!sourceText) return;

    if (text->HasExternalText()) {
        if (!sourceText->HasExternalText()) {
            text->SetText(sourceText->GetStateText(0, false));
        } else if (reference->GetKeepSourceDesign() == 0) {
            text->SetText(sourceText->GetStateText(0, true));
        } else {
            // The borrowed text keeps its formatting and the look it was made for.
            text->SetText(sourceText->GetStateText(0, false));
            text->SetDesign(source->GetDesignManager());
        }
        return;
    }
    const QvLib::TextDocument* document = sourceText->GetDocument(0, false);
    text->SetText(document ? document->GetPlainText() : sourceText->GetStateText(0, false));
}

void LinkImage(CObj& object, QvLib::ISlideMapManager* maps)
{
    const QvLib::ContentReference* reference = object.GetImageReference();
    if (!reference) return;
    const CObj* source = FindReferencedObject(maps, *reference);
    const ImagePart* sourceImage = source ? source->GetImagePart() : nullptr;
    if (!sourceImage) return;
    if (!object.GetImagePart()) {
        object.SetImagePart(std::make_unique<ImagePart>(std::make_shared<QvLib::ContentObjectImage>()));
        object.GetImagePart()->SetDesignManager(object.GetDesignManager());
    }
    object.GetImagePart()->SetImageContent(sourceImage->GetImageContent());
}

void LinkBranch(CObj& object, QvLib::ISlideMapManager* maps)
{
    const QvLib::ContentReference* reference = object.GetBranchReference();
    if (!reference || !maps) return;
    // Only the slide counts: the branch leads there whatever object is named.
    if (const QvLib::ISlide* slide = maps->GetVariableScope(reference))
        object.SetBranch(std::make_unique<QvLib::BranchObjSlideId>(slide->GetId()));
}

// The parts of the content block, each into the object's part of that kind
// (made when the object has none). A media or browser part made here drops
// the parts the object cannot keep beside it.
void BindContent(CObj& object, const QvLib::ContentObject& content)
{
    const bool unformat = object.GetUnformatContent() == 1;
    if (auto text = content.GetTextContent()) {
        if (!object.GetTextObject()) {
            object.SetTextObject(std::make_unique<QvLib::TextObject>(nullptr));
            object.GetTextObject()->SetDesign(object.GetDesignManager());
        }
        object.GetTextObject()->SetContent(std::move(text));
        object.GetTextObject()->SetUnformat(unformat ? 1 : 0);
    }
    if (auto image = content.GetImageContent()) {
        if (!object.GetImagePart()) {
            object.SetImagePart(std::make_unique<ImagePart>());
            object.GetImagePart()->SetDesignManager(object.GetDesignManager());
        }
        object.GetImagePart()->SetImageContent(std::move(image));
        object.GetImagePart()->SetUseDesign(unformat);
    }
    if (auto media = content.GetMediaContent()) {
        if (!object.GetMediaPart()) object.SetMediaPart(std::make_unique<MediaPart>());
        object.GetMediaPart()->SetContent(std::move(media));
    }
    if (auto browser = content.GetBrowserContent()) {
        if (!object.GetBrowserPart()) object.SetBrowserPart(std::make_unique<BrowserPart>());
        object.GetBrowserPart()->SetContent(std::move(browser));
    }
}

void LinkContent(CObj& object, QvLib::ISlideMapManager* maps)
{
    const QvLib::ContentObjectReference* reference = object.GetContentObjectReference();
    if (!reference || reference->IsUnset()) return;
    if (g_pLog)
        g_pLog->Printf(QvUtils::LOGFLAG_DISPLAYSLIDE_PROGFLOW, "Slide::ResolveLinkedObjects:Link Content Objects");
    QvLib::ISlide* slide = maps ? maps->GetVariableScope(reference) : nullptr;
    if (!slide) return;
    const QvLib::ContentObject* content = slide->FindContentObjectByNameNoCase(reference->GetContentName());
    if (!content) {
        if (g_pLog)
            g_pLog->Printf("Slide::ResolveLinkedObjects:Content Object not found %ls",
                           reference->GetContentName());
        return;
    }
    BindContent(object, *content);
    if (QvLib::TextObject* text = object.GetTextObject())
        for (int state = 0; state < 3; ++state)
            text->Rebuild(state, false);
}

// The first entry whose name equals the name exactly, or null.
template <class Entry, class Name>
std::shared_ptr<Entry> FindExactly(const std::vector<std::shared_ptr<Entry>>& list, const CStringW& name, Name nameOf)
{
    const auto found = std::find_if(list.begin(), list.end(),
                                    [&](const std::shared_ptr<Entry>& entry) { return entry && nameOf(*entry) == name; });
    return found == list.end() ? nullptr : *found;
}

} // namespace

void Slide::ResolveLinkedObjects(QvLib::ISlideMapManager* maps, QvLib::IFunctionProcessor* processor,
                                 QvLib::IVariableManagerSelectable& selector)
{
    if (g_pLog) g_pLog->Printf(QvUtils::LOGFLAG_DISPLAYSLIDE_PROGFLOW, "Slide::ResolveLinkedObjects");
    RunFunctions(selector, processor);
    for (const auto& object : GetAllObjects()) {
        if (!object) continue;
        LinkText(*object, maps);
        LinkImage(*object, maps);
        LinkBranch(*object, maps);
        LinkContent(*object, maps);
    }
}

void Slide::LinkLocalParts()
{
    for (const auto& object : GetAllObjects()) {
        if (!object) continue;
        if (const auto& designs = object->GetDesignManager(); designs && !designs->GetUsedDesignName().IsEmpty()) {
            if (auto design = FindExactly(GetDesigns(), designs->GetUsedDesignName(),
                                          [](const QvLib::DesignObject& entry) { return entry.GetName(); }))
                designs->SetUsedDesign(std::move(design));
        }
        if (const auto& widgetObject = object->GetXmlWidgetObject();
            widgetObject && !widgetObject->GetWidgetName().IsEmpty()) {
            if (auto widget = FindExactly(GetXmlWidgets(), widgetObject->GetWidgetName(),
                                          [](const QvLib::XmlWidget& entry) { return entry.GetName(); }))
                widgetObject->SetWidget(std::move(widget));
        }
        const QvLib::ContentObjectReference* reference = object->GetContentObjectReference();
        if (reference && reference->IsUnset())
            if (const QvLib::ContentObject* content = FindContentObjectByNameNoCase(reference->GetContentName()))
                BindContent(*object, *content);
    }
}

void Slide::LinkObjects()
{
    // A play-list rebuild may link the slide on screen: linking replaces the
    // designs and ticker instances the repaint thread reads.
    std::lock_guard lock(m_objectsMutex);
    if (const auto slideObject = GetSlideObject()) slideObject->LinkParts();
    LinkLocalParts();
    for (const auto& widget : GetXmlWidgets())
        if (widget) widget->Refresh();
    for (const auto& object : GetAllObjects())
        if (object) object->LinkParts();
}

} // namespace QvCommon
