// The questions a condition asks about the channel, its slides and the
// device. The function processor answers them from the loaded channel; tests
// answer them with fakes.
#pragma once

#include "Platform/Win/CString.h"

namespace QvLib {

class ISlide;
class FunctionObject;

// The output a slide is shown on, as a condition names it.
enum DeviceKind : int {
    kDeviceUnknown = 0,
    kDevicePc = 1,
    kDeviceTv = 2,
    kDeviceTvp = 3,
    kDeviceLockedScreen = 4,
    kDeviceDesktopBackground = 5,
};

// A scope is the slide whose objects and variables a question looks at; it
// may be null, and the answers are then the defaults of "nothing there".
class IFunctionProcessor {
public:
    virtual ~IFunctionProcessor() = default;

    virtual bool CheckSlideIndex(int index, int divisor) = 0;
    virtual bool IsXmlWidgetEmpty(const CStringW& widget) = 0;
    virtual bool IsXmlWidgetOffsetEmpty(const CStringW& widget, int offset) = 0;
    virtual bool IsXmlWidgetElementEmpty(const CStringW& widget, int offset, const CStringW& field) = 0;
    virtual bool IsObjectTextEmpty(ISlide* scope, const CStringW& object) = 0;
    virtual bool ObjectTextEquals(ISlide* scope, const CStringW& object, const CStringW& text) = 0;
    virtual bool ObjectTextContains(ISlide* scope, const CStringW& object, const CStringW& text) = 0;
    virtual bool IsObjectMediaEmpty(ISlide* scope, const CStringW& object) = 0;
    virtual ISlide* GetSlideScope(int stepsAhead) = 0;
    virtual ISlide* GetIndexedSlideScope(int start, int step) = 0;
    virtual bool IsContentObjectEmpty(ISlide* scope, const CStringW& content) = 0;
    virtual bool HasContentObjectText(ISlide* scope, const CStringW& content) = 0;
    virtual bool HasContentObjectImage(ISlide* scope, const CStringW& content) = 0;
    virtual bool HasContentObjectVideo(ISlide* scope, const CStringW& content) = 0;
    virtual bool HasContentObjectBrowser(ISlide* scope, const CStringW& content) = 0;
    virtual bool IsVariableEmpty(ISlide* scope, const CStringW& variable) = 0;
    // The item is the Equals item of the chain: its argument 0 is compared
    // as text with a text variable and as an integer with a number variable.
    virtual bool VariableEquals(ISlide* scope, const CStringW& variable, const FunctionObject& item) = 0;
    virtual bool VariableContains(ISlide* scope, const CStringW& variable, const CStringW& text) = 0;
    virtual bool IsVariableLessThan(ISlide* scope, const CStringW& variable, int value) = 0;
    virtual bool IsVariableGreaterThan(ISlide* scope, const CStringW& variable, int value) = 0;
    virtual bool IsDeviceKind(int kind) = 0;
};

} // namespace QvLib
