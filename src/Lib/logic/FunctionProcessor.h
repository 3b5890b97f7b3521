// Answers the questions of conditions from the loaded channel: its slides
// and their variable scopes, the objects, content blocks, variables and XML
// widgets of a slide, and the kind of output the slide is shown on. A
// missing channel, scope or item gives the answer of "nothing there".
//
// Kept by the application for its window and made afresh by the picture
// exporter for every export; used by one thread at a time and holding
// nothing between questions.
#pragma once

#include "Lib/logic/IFunctionProcessor.h"

class ChannelModel;

namespace QvLib {

class XmlWidget;

class FunctionProcessor : public IFunctionProcessor {
public:
    // No channel, shown on a PC.
    FunctionProcessor() = default;

    // The channel is not owned; set it again whenever a channel is loaded
    // or replaced, since the old one is then destroyed.
    void SetChannel(ChannelModel* channel) noexcept { m_channel = channel; }
    void SetDeviceKind(int kind) noexcept { m_deviceKind = kind; }

    // True when the current slide's number among the indexed slides
    // (-1 without one) gives a = (number mod b) + 1, for b > 0.
    bool CheckSlideIndex(int a, int b) override;
    // The widget questions always look at the current slide.
    bool IsXmlWidgetEmpty(const CStringW& widget) override;
    bool IsXmlWidgetOffsetEmpty(const CStringW& widget, int offset) override;
    bool IsXmlWidgetElementEmpty(const CStringW& widget, int offset, const CStringW& field) override;
    bool IsObjectTextEmpty(ISlide* scope, const CStringW& object) override;
    // Without regard to case.
    bool ObjectTextEquals(ISlide* scope, const CStringW& object, const CStringW& text) override;
    // Without regard to case; an empty text is always contained.
    bool ObjectTextContains(ISlide* scope, const CStringW& object, const CStringW& text) override;
    // The object's image, media and web-page contents are empty.
    bool IsObjectMediaEmpty(ISlide* scope, const CStringW& object) override;
    ISlide* GetSlideScope(int stepsAhead) override;
    ISlide* GetIndexedSlideScope(int start, int step) override;
    // True unless some present part of the content block (text, image,
    // media, web page) has content, as the four questions below ask it.
    bool IsContentObjectEmpty(ISlide* scope, const CStringW& content) override;
    bool HasContentObjectText(ISlide* scope, const CStringW& content) override;
    bool HasContentObjectImage(ISlide* scope, const CStringW& content) override;
    bool HasContentObjectVideo(ISlide* scope, const CStringW& content) override;
    bool HasContentObjectBrowser(ISlide* scope, const CStringW& content) override;
    bool IsVariableEmpty(ISlide* scope, const CStringW& variable) override;
    // A number variable against the item's argument 0 read as an integer,
    // else a text variable against it exactly, with case.
    bool VariableEquals(ISlide* scope, const CStringW& variable, const FunctionObject& item) override;
    // A text variable's text, without regard to case.
    bool VariableContains(ISlide* scope, const CStringW& variable, const CStringW& text) override;
    // A number variable's value (0 without one); text variables never
    // compare.
    bool IsVariableLessThan(ISlide* scope, const CStringW& variable, int value) override;
    bool IsVariableGreaterThan(ISlide* scope, const CStringW& variable, int value) override;
    bool IsDeviceKind(int kind) override { return m_deviceKind == kind; }

private:
    // The named widget of the channel's current slide, or null.
    const XmlWidget* FindCurrentWidget(const CStringW& name) const;

    ChannelModel* m_channel = nullptr;
    int m_deviceKind = kDevicePc;
};

} // namespace QvLib
