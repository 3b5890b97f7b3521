// The variables of one slide: the declared counters, numbers, texts, colours
// and fonts of its VAR block, the placeholders that the slide and its objects
// use, and the text variables that objects use as file paths and QR-code
// texts. Names are found without regard to case. The slide holds its manager
// by value, copies it with the slide, and hands it out through its variable
// getter and as an IVariableManagerSelectable.
#pragma once

#include "Lib/logic/CounterVariable.h"
#include "Lib/logic/Variables.h"
#include "Lib/model/SlideReference.h"

#include <memory>
#include <ostream>
#include <vector>

namespace QvLib {

class IVariableManager;

// Chooses whose variables a reference searches: a slide answers with its own
// manager whatever the reference; the slide map manager with the manager of
// the referenced slide, or of the current slide without a reference.
class IVariableManagerSelectable {
public:
    // The manager to search (not owned), or null.
    virtual IVariableManager* SelectVariables(const SlideReference* slide) = 0;

protected:
    ~IVariableManagerSelectable() = default;
};

class IVariableManager {
public:
    // Whether the named variable is empty: the first of text, number, colour,
    // font and counter that bears the name answers; a name none bears is
    // empty.
    virtual bool IsEmpty(const CStringW& name) const = 0;
    // Declared variables by name, compared without case; empty when none.
    // Placeholders are never found.
    virtual std::shared_ptr<INumberVariable> FindNumber(const CStringW& name) const = 0;
    virtual std::shared_ptr<ITextVariable> FindText(const CStringW& name) const = 0;
    virtual std::shared_ptr<IColorVariable> FindColor(const CStringW& name) const = 0;
    virtual std::shared_ptr<IFontVariable> FindFont(const CStringW& name) const = 0;
    virtual std::shared_ptr<ICounterVariable> FindCounter(const CStringW& name) const = 0;
    // Declarations: an entry of the same name is removed and the new one
    // appended; an empty pointer is ignored.
    virtual void AddCounter(std::shared_ptr<ICounterVariable> variable) = 0;
    virtual void AddFont(std::shared_ptr<IFontVariable> variable) = 0;
    virtual void AddColor(std::shared_ptr<IColorVariable> variable) = 0;
    virtual void AddText(std::shared_ptr<ITextVariable> variable) = 0;
    virtual void AddNumber(std::shared_ptr<INumberVariable> variable) = 0;
    // Uses: appended (a name may be used many times); an empty pointer is
    // ignored.
    virtual void AddFontPlaceholder(std::shared_ptr<IFontVariable> placeholder) = 0;
    virtual void AddColorPlaceholder(std::shared_ptr<IColorVariable> placeholder) = 0;
    virtual void AddTextPlaceholder(std::shared_ptr<ITextVariable> placeholder) = 0;
    virtual void AddNumberPlaceholder(std::shared_ptr<INumberVariable> placeholder) = 0;
    // Text variables that objects use as file paths (path relocation rewrites
    // their texts) and as QR-code texts; same-named entries are replaced.
    virtual void AddPathTextVariable(std::shared_ptr<ITextVariable> variable) = 0;
    virtual void AddQrCodeTextVariable(std::shared_ptr<ITextVariable> variable) = 0;
    virtual std::vector<std::shared_ptr<ITextVariable>> GetPathTextVariables() const = 0;
    virtual std::vector<std::shared_ptr<ITextVariable>> GetQrCodeTextVariables() const = 0;
    // The font list itself: callers change the fonts in place.
    virtual std::vector<std::shared_ptr<IFontVariable>>& GetFontVariables() = 0;
    // Resolves one variable against the selector; an empty pointer does
    // nothing.
    virtual void ResolveVariable(IVariableManagerSelectable& selector,
                                 const std::shared_ptr<ITextVariable>& variable) = 0;
    virtual void ResolveVariable(IVariableManagerSelectable& selector,
                                 const std::shared_ptr<IColorVariable>& variable) = 0;

protected:
    // Not deleted through the interface: the slide holds the manager by value.
    ~IVariableManager() = default;
};

class VariableManager : public IVariableManager {
public:
    VariableManager() = default;
    // The copy of a copied slide: independent clones of the declared
    // colours, fonts, numbers and texts, then copies of the counters.
    // Placeholders and the path and QR-code lists are not taken: the copied
    // slide's objects register their own uses.
    VariableManager(const VariableManager& other);
    VariableManager& operator=(const VariableManager& other);
    VariableManager(VariableManager&&) = default;
    VariableManager& operator=(VariableManager&&) = default;
    ~VariableManager() = default;

    bool IsEmpty(const CStringW& name) const override;
    std::shared_ptr<INumberVariable> FindNumber(const CStringW& name) const override;
    std::shared_ptr<ITextVariable> FindText(const CStringW& name) const override;
    std::shared_ptr<IColorVariable> FindColor(const CStringW& name) const override;
    std::shared_ptr<IFontVariable> FindFont(const CStringW& name) const override;
    std::shared_ptr<ICounterVariable> FindCounter(const CStringW& name) const override;
    void AddCounter(std::shared_ptr<ICounterVariable> variable) override;
    void AddFont(std::shared_ptr<IFontVariable> variable) override;
    void AddColor(std::shared_ptr<IColorVariable> variable) override;
    void AddText(std::shared_ptr<ITextVariable> variable) override;
    void AddNumber(std::shared_ptr<INumberVariable> variable) override;
    void AddFontPlaceholder(std::shared_ptr<IFontVariable> placeholder) override;
    void AddColorPlaceholder(std::shared_ptr<IColorVariable> placeholder) override;
    void AddTextPlaceholder(std::shared_ptr<ITextVariable> placeholder) override;
    void AddNumberPlaceholder(std::shared_ptr<INumberVariable> placeholder) override;
    void AddPathTextVariable(std::shared_ptr<ITextVariable> variable) override;
    void AddQrCodeTextVariable(std::shared_ptr<ITextVariable> variable) override;
    std::vector<std::shared_ptr<ITextVariable>> GetPathTextVariables() const override { return m_pathTexts; }
    std::vector<std::shared_ptr<ITextVariable>> GetQrCodeTextVariables() const override { return m_qrCodeTexts; }
    std::vector<std::shared_ptr<IFontVariable>>& GetFontVariables() override { return m_fonts; }
    void ResolveVariable(IVariableManagerSelectable& selector, const std::shared_ptr<ITextVariable>& variable) override;
    void ResolveVariable(IVariableManagerSelectable& selector,
                         const std::shared_ptr<IColorVariable>& variable) override;

    // Every declared number, text, colour and font, in that order: the
    // reference forms copy their values, declared values stay.
    void ResolveReferences(IVariableManagerSelectable& selector);
    // Every number, text, colour and font placeholder, in that order.
    void ResolvePlaceholders(IVariableManagerSelectable& selector);
    // Widens [minimum, maximum] by the play steps that the declared
    // slide-reference variables copy from in the single form ("SLIDE n");
    // the two-part form goes through the index map and widens nothing.
    void WidenToReferencedSteps(std::int32_t& minimum, std::int32_t& maximum) const;

    // VAR_BEGIN, the declarations one level deeper (colours, texts, numbers,
    // fonts, counters), VAR_END and an empty line; nothing when no colour,
    // text, number, font or counter is declared.
    void WriteVarBlock(std::wostream& stream, int level) const;

    // Read-only views of the lists, for writers and tests.
    const std::vector<std::shared_ptr<ICounterVariable>>& GetCounters() const { return m_counters; }
    const std::vector<std::shared_ptr<INumberVariable>>& GetNumbers() const { return m_numbers; }
    const std::vector<std::shared_ptr<INumberVariable>>& GetNumberPlaceholders() const { return m_numberPlaceholders; }
    const std::vector<std::shared_ptr<ITextVariable>>& GetTexts() const { return m_texts; }
    const std::vector<std::shared_ptr<ITextVariable>>& GetTextPlaceholders() const { return m_textPlaceholders; }
    const std::vector<std::shared_ptr<IColorVariable>>& GetColors() const { return m_colors; }
    const std::vector<std::shared_ptr<IColorVariable>>& GetColorPlaceholders() const { return m_colorPlaceholders; }
    const std::vector<std::shared_ptr<IFontVariable>>& GetFonts() const { return m_fonts; }
    const std::vector<std::shared_ptr<IFontVariable>>& GetFontPlaceholders() const { return m_fontPlaceholders; }

private:
    std::vector<std::shared_ptr<ICounterVariable>> m_counters;
    std::vector<std::shared_ptr<INumberVariable>> m_numbers;
    std::vector<std::shared_ptr<INumberVariable>> m_numberPlaceholders;
    std::vector<std::shared_ptr<ITextVariable>> m_texts;
    std::vector<std::shared_ptr<ITextVariable>> m_textPlaceholders;
    std::vector<std::shared_ptr<IColorVariable>> m_colors;
    std::vector<std::shared_ptr<IColorVariable>> m_colorPlaceholders;
    std::vector<std::shared_ptr<IFontVariable>> m_fonts;
    std::vector<std::shared_ptr<IFontVariable>> m_fontPlaceholders;
    std::vector<std::shared_ptr<ITextVariable>> m_pathTexts;
    std::vector<std::shared_ptr<ITextVariable>> m_qrCodeTexts;
};

} // namespace QvLib
