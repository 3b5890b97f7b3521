// The part of a slide object that shows fields of a data widget (USE_WIDGET):
// its text, image (or QR code), branch and input time are the current values
// of named fields of the widget's current page, at an offset. It is a text
// object whose text is the current text field; the object instance links the
// widget and copies the other values into its own parts.
//
// The values come from downloaded data: the branch target is handed out only
// when it names a slide or a web page, and links in rich text are kept only
// then (FeedTarget.h), because a click reaches the branch manager.
#pragma once

#include "Lib/model/TextObject.h"
#include "Platform/Win/CString.h"

#include <memory>
#include <ostream>

namespace QvLib {

class XmlWidget;

class XmlWidgetObject : public TextObject {
public:
    // Plain text (mode 1), offset 0, no widget and no content.
    XmlWidgetObject();
    // The text object part, the field and widget names, the offset and the
    // text mode; the widget and the current values start empty.
    XmlWidgetObject(const XmlWidgetObject& other);

    // Text mode 2 converts the text value as HTML into a new normal
    // document; any other mode puts it as plain text into the document's
    // last run. Then the design's letter case.
    void UpdateText() override;
    bool HasExternalText() const override { return true; }
    // False, so that the object instance refreshes the object on every tick.
    bool AreTextItemsValid() const override { return false; }
    // The text value is empty (its markup left out in text mode 2).
    bool IsEmpty() const override;

    // Takes the next changed value from the widget: the first of text,
    // image, branch, time and QR-code field (each when named) whose current
    // value differs from the stored one is stored, and the answer is true.
    // One value per call; false without a widget or a change.
    bool RefreshValues();

    // USE_WIDGET, XML_OFFSET and a line for each named field, at the level.
    void Write(std::wostream& out, int level) const;

    CStringW GetImageValue() const { return m_imageValue; }
    // The branch value when it is a target feed data may name, else empty.
    CStringW GetBranchValue() const;
    CStringW GetTimeValue() const { return m_timeValue; }
    const CStringW& GetTextValue() const noexcept { return m_textValue; }

    const CStringW& GetWidgetName() const noexcept { return m_widgetName; }
    void SetWidgetName(const CStringW& name) { m_widgetName = name; }
    const CStringW& GetTextElement() const noexcept { return m_textElement; }
    void SetTextElement(const CStringW& name) { m_textElement = name; }
    const CStringW& GetImageElement() const noexcept { return m_imageElement; }
    void SetImageElement(const CStringW& name) { m_imageElement = name; }
    const CStringW& GetBranchElement() const noexcept { return m_branchElement; }
    void SetBranchElement(const CStringW& name) { m_branchElement = name; }
    const CStringW& GetTimeElement() const noexcept { return m_timeElement; }
    void SetTimeElement(const CStringW& name) { m_timeElement = name; }
    CStringW GetQrCodeElement() const { return m_qrCodeElement; }
    void SetQrCodeElement(const CStringW& name) { m_qrCodeElement = name; }
    int GetOffset() const noexcept { return m_offset; }
    void SetOffset(int offset) noexcept { m_offset = offset; }
    int GetTextMode() const noexcept { return m_textMode; }
    void SetTextMode(int mode) noexcept { m_textMode = mode; }
    const std::shared_ptr<XmlWidget>& GetWidget() const noexcept { return m_widget; }
    void SetWidget(std::shared_ptr<XmlWidget> widget) { m_widget = std::move(widget); }

private:
    static constexpr int kRichText = 2;

    CStringW m_widgetName;
    CStringW m_textElement;
    CStringW m_imageElement;
    CStringW m_branchElement;
    CStringW m_timeElement;
    int m_offset = 0;
    std::shared_ptr<XmlWidget> m_widget;
    CStringW m_imageValue;
    CStringW m_branchValue;
    CStringW m_timeValue;
    int m_textMode = 1;
    CStringW m_textValue;
    CStringW m_qrCodeElement;
};

} // namespace QvLib
