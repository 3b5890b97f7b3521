// The variable family: named values that a slide declares in its VAR block
// and that objects, conditions, assignments and coordinates read.
//
// For each kind (text, number, colour, font) there is
//   - the declared variable ("TEXT $name {"value"}"),
//   - the reference form, which copies another variable of the same slide
//     ("TEXT $name $other"),
//   - the slide-reference form, which copies a variable of another slide
//     ("TEXT $name SLIDE 2  $other"; not for fonts),
//   - the placeholder, which stands for "$name" inside an object and is
//     filled from the slide's variables.
// Every class derives first from BaseVariable and second from its kind's
// interface, which extends the value interface (Values.h), so a variable can
// be held wherever a value can. References and placeholders get their value
// when resolved against a selector (VariableManager.h); resolving copies the
// value, while SetValue shares it with the giver.
#pragma once

#include "Lib/logic/Values.h"
#include "Lib/model/SlideReference.h"

#include <cstdint>
#include <memory>
#include <ostream>

namespace QvLib {

class IVariableManager;
class IVariableManagerSelectable;
class ICounterVariable;

// The keyword that declared a text variable.
enum class TextKind : std::int32_t { Text = 0, Uri = 1, Locale = 2, Time = 3 };

// "TEXT", "URI", "LOCALE" or "TIME"; "TEXT" for a value outside the four.
const wchar_t* GetTextKindWord(TextKind kind);

// Name and declaration writer shared by every variable class. The name is
// stored as written, without its '$'.
class BaseVariable {
public:
    // The declaration line (a placeholder writes "$name" only).
    virtual void Write(std::wostream& stream, int level) const = 0;
    virtual bool IsEmpty() const = 0;
    virtual ~BaseVariable() = default;

protected:
    explicit BaseVariable(CStringW name) : m_name(std::move(name)) {}
    BaseVariable(const BaseVariable&) = default;
    BaseVariable& operator=(const BaseVariable&) = default;

    CStringW m_name;
};

// ---- interfaces ------------------------------------------------------------

class ITextVariable : public IText {
public:
    virtual CStringW GetName() const = 0;
    // Shares the given value: a later SetText on either holder changes both.
    virtual void SetValue(std::shared_ptr<IText> value) = 0;
    // Always empty: text variables are read through GetText.
    virtual std::shared_ptr<IText> GetValue() const = 0;
    virtual void Resolve(IVariableManagerSelectable& selector) = 0;
};

class INumberVariable : public INumber {
public:
    virtual CStringW GetName() const = 0;
    virtual bool IsEmpty() const = 0;
    virtual void SetValue(std::shared_ptr<INumber> value) = 0;
    // The held value itself (shared), or empty. Named apart from
    // INumber::GetValue, which answers the integer.
    virtual std::shared_ptr<INumber> GetSharedValue() const = 0;
    virtual void Resolve(IVariableManagerSelectable& selector) = 0;
};

class IColorVariable : public IColor {
public:
    virtual CStringW GetName() const = 0;
    virtual bool IsEmpty() const = 0;
    virtual void SetValue(std::shared_ptr<IColor> value) = 0;
    // The held value itself (shared), or empty.
    virtual std::shared_ptr<IColor> GetValue() const = 0;
    virtual void Resolve(IVariableManagerSelectable& selector) = 0;
};

class IFontVariable {
public:
    virtual void Write(std::wostream& stream, int level) const = 0;
    virtual CStringW GetName() const = 0;
    virtual CStringW GetFace() const = 0;
    virtual CStringW GetFontPath() const = 0;
    virtual void SetFace(const CStringW& face) = 0;
    // Path relocation rewrites the font path through this.
    virtual void SetFontPath(const CStringW& path) = 0;
    // True when the face name is empty.
    virtual bool IsEmpty() const = 0;
    virtual std::shared_ptr<IFontVariable> Clone() const = 0;
    virtual void Resolve(IVariableManagerSelectable& selector) = 0;
    virtual ~IFontVariable() = default;
};

// ---- text ------------------------------------------------------------------

// "TEXT $name {"value"}" (or URI, LOCALE, TIME).
class TextVariable : public BaseVariable, public ITextVariable {
public:
    explicit TextVariable(CStringW name, std::shared_ptr<IText> value = nullptr, TextKind kind = TextKind::Text);

    // Kind word, " $" and the name; with a value, " {" value "}": quoted and
    // escaped by the text's own Write, but bare for a LOCALE text.
    void Write(std::wostream& stream, int level) const override;
    CStringW GetText() const override;
    // Changes the held value in place (for every holder of it), or makes a
    // new value when there is none.
    void SetText(const CStringW& text) override;
    bool IsEmpty() const override;
    bool IsValid() const override { return m_valid; }
    std::shared_ptr<IText> Clone() const override;
    CStringW GetName() const override { return m_name; }
    void SetValue(std::shared_ptr<IText> value) override { m_value = std::move(value); }
    std::shared_ptr<IText> GetValue() const override { return nullptr; }
    // A declared variable has nothing to resolve.
    void Resolve(IVariableManagerSelectable&) override {}

    TextKind GetKind() const { return m_kind; }

protected:
    TextVariable(const TextVariable& other) = default;

    // Clones start as field-by-field copies that share the value; this gives
    // the copy a value of its own (a new Text with the same text).
    void DetachValue();
    // Takes a copy of the text of the declared text variable 'name' of the
    // manager, when the manager is given and that variable is there and not
    // empty; otherwise keeps what it has.
    void ResolveFrom(const IVariableManager* manager, const CStringW& name);

    // Mutable: a placeholder bound to a counter stores the count it shows at
    // every read.
    mutable std::shared_ptr<IText> m_value;
    bool m_valid = true;
    TextKind m_kind;
};

// "TEXT $name $other": copies the text of another variable of the slide.
class TextRefVariable : public TextVariable {
public:
    TextRefVariable(CStringW name, CStringW referenceName, TextKind kind = TextKind::Text);

    // Kind word, " $" and the name, then (slide form) " " and the slide
    // reference's form, which ends in a blank, then " $" and the referenced
    // name, and a line end.
    void Write(std::wostream& stream, int level) const override;
    std::shared_ptr<IText> Clone() const override;
    void Resolve(IVariableManagerSelectable& selector) override;

    CStringW GetReferenceName() const { return m_referenceName; }

protected:
    TextRefVariable(const TextRefVariable& other) = default;
    // The slide whose variables are searched: none means the selector's own.
    virtual const SlideReference* GetScope() const { return nullptr; }

    CStringW m_referenceName;
};

// "TEXT $name SLIDE 2  $other": copies the text of a variable of another slide.
class TextRefSlideVariable : public TextRefVariable {
public:
    TextRefSlideVariable(CStringW name, const SlideReference& slide, CStringW referenceName,
                         TextKind kind = TextKind::Text);

    std::shared_ptr<IText> Clone() const override;

    const SlideReference& GetSlideReference() const { return m_slide; }

protected:
    TextRefSlideVariable(const TextRefSlideVariable& other) = default;
    const SlideReference* GetScope() const override { return &m_slide; }

private:
    SlideReference m_slide;
};

// "$name" or "$name(pattern)" inside an object. Filled from the declared text
// variable of its name; when a counter bears the name too, it shows the
// counter's display text for its pattern, recomputed at every read.
class TextPlaceholder : public TextVariable {
public:
    explicit TextPlaceholder(CStringW name, CStringW displayPattern = CStringW());

    // "$name", or "$name(pattern)" when there is a pattern, so that the
    // reader gets the pattern back. No indentation, no line end.
    void Write(std::wostream& stream, int level) const override;
    // With a bound counter: its current display text (also stored as the
    // value).
    CStringW GetText() const override;
    // The clone keeps the pattern and is bound to no counter.
    std::shared_ptr<IText> Clone() const override;
    void Resolve(IVariableManagerSelectable& selector) override;

    CStringW GetDisplayPattern() const { return m_displayPattern; }
    std::shared_ptr<ICounterVariable> GetBoundCounter() const { return m_counter; }

protected:
    TextPlaceholder(const TextPlaceholder& other) = default;

private:
    CStringW m_displayPattern;
    std::shared_ptr<ICounterVariable> m_counter;
};

// ---- number ----------------------------------------------------------------

// "NUMBER $name {42}".
class NumberVariable : public BaseVariable, public INumberVariable {
public:
    explicit NumberVariable(CStringW name, std::shared_ptr<INumber> value = nullptr);

    void Write(std::wostream& stream, int level) const override;
    // The value's integer, 0 without a value.
    std::int32_t GetValue() const override;
    std::shared_ptr<INumber> Clone() const override;
    CStringW GetName() const override { return m_name; }
    bool IsEmpty() const override { return !m_value; }
    void SetValue(std::shared_ptr<INumber> value) override { m_value = std::move(value); }
    std::shared_ptr<INumber> GetSharedValue() const override { return m_value; }
    void Resolve(IVariableManagerSelectable&) override {}

protected:
    NumberVariable(const NumberVariable& other) = default;

    void DetachValue();
    void ResolveFrom(const IVariableManager* manager, const CStringW& name);

    std::shared_ptr<INumber> m_value;
};

// "NUMBER $name $other".
class NumberRefVariable : public NumberVariable {
public:
    NumberRefVariable(CStringW name, CStringW referenceName);

    void Write(std::wostream& stream, int level) const override;
    std::shared_ptr<INumber> Clone() const override;
    void Resolve(IVariableManagerSelectable& selector) override;

    CStringW GetReferenceName() const { return m_referenceName; }

protected:
    NumberRefVariable(const NumberRefVariable& other) = default;
    virtual const SlideReference* GetScope() const { return nullptr; }

    CStringW m_referenceName;
};

// "NUMBER $name SLIDE [1/3]  $other".
class NumberRefSlideVariable : public NumberRefVariable {
public:
    NumberRefSlideVariable(CStringW name, const SlideReference& slide, CStringW referenceName);

    std::shared_ptr<INumber> Clone() const override;

    const SlideReference& GetSlideReference() const { return m_slide; }

protected:
    NumberRefSlideVariable(const NumberRefSlideVariable& other) = default;
    const SlideReference* GetScope() const override { return &m_slide; }

private:
    SlideReference m_slide;
};

// "$name" where a number stands (coordinates, sizes, paddings).
class NumberPlaceholder : public NumberVariable {
public:
    explicit NumberPlaceholder(CStringW name);

    void Write(std::wostream& stream, int level) const override;
    std::shared_ptr<INumber> Clone() const override;
    void Resolve(IVariableManagerSelectable& selector) override;

protected:
    NumberPlaceholder(const NumberPlaceholder& other) = default;
};

// ---- colour ----------------------------------------------------------------

// "COLOR $name {255 0 0}".
class ColorVariable : public BaseVariable, public IColorVariable {
public:
    explicit ColorVariable(CStringW name, std::shared_ptr<IColor> value = nullptr);

    void Write(std::wostream& stream, int level) const override;
    std::shared_ptr<IColor> Clone() const override;
    // The value's bytes, 0 without a value.
    BYTE GetRed() const override { return m_value ? m_value->GetRed() : 0; }
    BYTE GetGreen() const override { return m_value ? m_value->GetGreen() : 0; }
    BYTE GetBlue() const override { return m_value ? m_value->GetBlue() : 0; }
    CStringW GetName() const override { return m_name; }
    bool IsEmpty() const override { return !m_value; }
    void SetValue(std::shared_ptr<IColor> value) override { m_value = std::move(value); }
    std::shared_ptr<IColor> GetValue() const override { return m_value; }
    void Resolve(IVariableManagerSelectable&) override {}

protected:
    ColorVariable(const ColorVariable& other) = default;

    void DetachValue();
    void ResolveFrom(const IVariableManager* manager, const CStringW& name);

    std::shared_ptr<IColor> m_value;
};

// "COLOR $name $other".
class ColorRefVariable : public ColorVariable {
public:
    ColorRefVariable(CStringW name, CStringW referenceName);

    void Write(std::wostream& stream, int level) const override;
    std::shared_ptr<IColor> Clone() const override;
    void Resolve(IVariableManagerSelectable& selector) override;

    CStringW GetReferenceName() const { return m_referenceName; }

protected:
    ColorRefVariable(const ColorRefVariable& other) = default;
    virtual const SlideReference* GetScope() const { return nullptr; }

    CStringW m_referenceName;
};

// "COLOR $name SLIDE 1  $other".
class ColorRefSlideVariable : public ColorRefVariable {
public:
    ColorRefSlideVariable(CStringW name, const SlideReference& slide, CStringW referenceName);

    std::shared_ptr<IColor> Clone() const override;

    const SlideReference& GetSlideReference() const { return m_slide; }

protected:
    ColorRefSlideVariable(const ColorRefSlideVariable& other) = default;
    const SlideReference* GetScope() const override { return &m_slide; }

private:
    SlideReference m_slide;
};

// "$name" where a colour stands (fills, pens).
class ColorPlaceholder : public ColorVariable {
public:
    explicit ColorPlaceholder(CStringW name);

    void Write(std::wostream& stream, int level) const override;
    std::shared_ptr<IColor> Clone() const override;
    void Resolve(IVariableManagerSelectable& selector) override;

protected:
    ColorPlaceholder(const ColorPlaceholder& other) = default;
};

// ---- font ------------------------------------------------------------------

// "FONT $name {Face;path}".
class FontVariable : public BaseVariable, public IFontVariable {
public:
    FontVariable(CStringW name, CStringW face, CStringW fontPath);

    // With an empty face only "FONT $name" (the path is not written).
    void Write(std::wostream& stream, int level) const override;
    CStringW GetName() const override { return m_name; }
    CStringW GetFace() const override { return m_face; }
    CStringW GetFontPath() const override { return m_fontPath; }
    void SetFace(const CStringW& face) override { m_face = face; }
    void SetFontPath(const CStringW& path) override { m_fontPath = path; }
    bool IsEmpty() const override { return m_face.IsEmpty(); }
    std::shared_ptr<IFontVariable> Clone() const override;
    void Resolve(IVariableManagerSelectable&) override {}

protected:
    FontVariable(const FontVariable& other) = default;

    void ResolveFrom(const IVariableManager* manager, const CStringW& name);

    CStringW m_face;
    CStringW m_fontPath;
};

// "FONT $name $other". Fonts have no slide-reference form.
class FontRefVariable : public FontVariable {
public:
    FontRefVariable(CStringW name, CStringW referenceName);

    void Write(std::wostream& stream, int level) const override;
    std::shared_ptr<IFontVariable> Clone() const override;
    void Resolve(IVariableManagerSelectable& selector) override;

    CStringW GetReferenceName() const { return m_referenceName; }

protected:
    FontRefVariable(const FontRefVariable& other) = default;

    CStringW m_referenceName;
};

// "$name" where a font stands; starts with empty face and path.
class FontPlaceholder : public FontVariable {
public:
    explicit FontPlaceholder(CStringW name);

    void Write(std::wostream& stream, int level) const override;
    std::shared_ptr<IFontVariable> Clone() const override;
    void Resolve(IVariableManagerSelectable& selector) override;

protected:
    FontPlaceholder(const FontPlaceholder& other) = default;
};

} // namespace QvLib
