// The channel text of one slide object: the lines of its parts, in the order
// and at the indentation that the channel reader reads back to the same
// object.
#include "Lib/model/SlideObject.h"

#include "Lib/model/ModelWriting.h"

namespace QvLib {

namespace {

// An indented line: the keyword (with its trailing blank) and the text as it
// stands after it, unquoted (a reference's own form).
void WriteReferenceLine(std::wostream& out, int level, const wchar_t* keyword, const CStringW& text)
{
    QvUtils::WriteIndent(out, level);
    out << keyword << text.Str();
    EndLine(out);
}

// Seconds as whole milliseconds: half a millisecond added, then cut toward
// zero (so a negative time rounds differently from a positive one).
long long Milliseconds(double seconds) { return static_cast<long long>(seconds * 1000 + 0.5); }

} // namespace

std::uint32_t CObj::GetFlagsWord() const
{
    std::uint32_t flags = 0;
    for (const auto& content : GetPartContents()) {
        if (content) flags |= content->GetFlagsBits();
    }
    if (m_ticker) flags |= m_ticker->GetFlagBits();
    return flags;
}

void CObj::WriteTextFile(std::wostream& out, int level) const
{
    const auto text = GetTextContent();
    if (text && !m_textReference) text->WriteTextFile(out, level);
}

void CObj::WriteTextItems(std::wostream& out, bool slideItself, int level) const
{
    const auto text = GetTextContent();
    if (!text) return;
    if (m_textReference) {
        WriteReferenceLine(out, level, text->IsExternalText() ? L"EXTTEXT " : L"TEXT ", m_textReference->GetText());
    } else {
        text->WriteTextItems(out, slideItself, level);
    }
}

void CObj::WriteUnformatContent(std::wostream& out, int level) const
{
    if (m_unformatContent == 1) WriteNumberLine(out, level, L"UNFORMATCONTENT ", m_unformatContent);
}

void CObj::Write(std::wostream& out, bool slideItself, StyleWriteCarry* carry, int level) const
{
    const int inner = m_blockForm ? level + 1 : level;

    if (slideItself) {
        QvUtils::WriteIndent(out, level);
        out << L"%  -- Object (i.e. the Slide itself) --";
        EndLine(out);
    }
    if (m_blockForm) WriteKeywordLine(out, level, L"OBJECT_BEGIN");

    const CStringW& designName = m_designManager->GetUsedDesignName();
    if (!designName.IsEmpty()) WriteQuotedLine(out, inner, L"USE_DESIGN ", designName);
    if (const std::uint32_t flags = GetFlagsWord()) WriteNumberLine(out, inner, L"FLAGS ", flags);
    if (m_channelMapFlags > 0) WriteNumberLine(out, inner, L"CHANNELMAPFLAGS ", m_channelMapFlags);
    if (m_contentReference) m_contentReference->Write(out, inner);
    if (m_imageReference) WriteReferenceLine(out, inner, L"BIMAGE ", m_imageReference->GetText());
    if (const auto image = GetImageContent()) image->Write(out, inner);
    if (const auto text = GetTextContent()) text->WriteProperties(out, inner);
    if (const auto media = GetMediaContent()) {
        if (m_global) WriteNumberLine(out, inner, L"IS_GLOBAL ", 1);
        media->Write(out, inner);
    }
    if (m_branchReference) {
        WriteReferenceLine(out, inner, L"BRANCH ", m_branchReference->GetText());
    } else if (m_branchContent) {
        m_branchContent->Write(out, inner);
    }
    if (const DesignObject* own = m_designManager->GetOwnDesign()) {
        // A block carries its own style lines in full; a legacy object goes on
        // from the style of the object before it, and needs fonts only for text.
        if (m_blockForm) {
            own->Write(out, nullptr, false, true, inner);
        } else {
            own->Write(out, carry, false, GetTextContent() || m_ticker || m_clock, inner);
        }
    }
    if (m_hiddenBranch) m_hiddenBranch->WriteHidden(out, inner);
    if (m_postBranch) m_postBranch->WritePost(out, inner);
    if (m_ticker) {
        if (m_global) WriteNumberLine(out, inner, L"IS_GLOBAL ", 1);
        m_ticker->Write(out, inner);
    }
    if (m_clock) m_clock->Write(out, inner);
    if (m_xmlWidget) m_xmlWidget->Write(out, inner);
    if (m_timeDisplay) m_timeDisplay->Write(out, inner);
    if (const auto browser = GetBrowserContent()) browser->Write(out, inner);
    if (m_branch) m_branch->Write(out, 0);
    if (m_textReference && m_textReference->GetKeepSourceDesign() == 1) {
        WriteNumberLine(out, inner, L"KEEPSOURCEDESIGN ", 1);
    }

    // The shape statement places the object. Inside a block, IS_GLOBAL and
    // FLAGS reach the object only when they stand before it, so it closes the
    // block. A legacy shape completes the object itself: only TEXT, EXTTEXT,
    // DELAY and ERASE right after it still belong to the object, so every
    // other line (the text file's among them) goes before it.
    WriteTextFile(out, inner);
    const bool legacyShape = !slideItself && !m_blockForm;
    if (legacyShape) {
        WriteUnformatContent(out, inner);
        WriteShape(out, inner);
    }
    WriteTextItems(out, slideItself, inner);
    const LegacyTiming legacy = legacyShape ? GetLegacyTiming() : LegacyTiming{};
    if (m_delay != 0) {
        WriteNumberLine(out, inner, L"DELAY ", Milliseconds(m_delay));
    } else if (legacy.delay != 0) {
        WriteNumberLine(out, inner, L"DELAY ", legacy.delay);
    }
    if (m_erase != 0) {
        WriteNumberLine(out, inner, L"ERASE ", Milliseconds(m_erase));
    } else if (legacy.erase != 0) {
        WriteNumberLine(out, inner, L"ERASE ", legacy.erase);
    }
    if (!legacyShape) WriteUnformatContent(out, inner);
    if (m_blockForm) {
        if (!slideItself) WriteShape(out, inner);
        WriteKeywordLine(out, level, L"OBJECT_END");
    }
}

} // namespace QvLib
