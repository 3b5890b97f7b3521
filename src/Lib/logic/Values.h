// The three value kinds that slides and objects hold: text, number and
// colour. A value is held through its interface by shared pointer, so a
// variable or a placeholder (Variables.h) can stand wherever a constant value
// can; every value writes itself in the channel text form it takes after a
// keyword.
#pragma once

#include "Platform/Win/CString.h"
#include "Platform/Win/WinTypes.h"

#include <cstdint>
#include <memory>
#include <ostream>

namespace QvLib {

class IText {
public:
    // The value as it stands after a keyword: a constant text between double
    // quotes, a variable its own form. No line end.
    virtual void Write(std::wostream& stream, int level) const = 0;
    // The same after a keyword whose string the channel reader decodes
    // entities in ("&amp;" and the others): a constant text writes each '&'
    // as "&amp;", so that it reads back unchanged.
    virtual void WriteEntityEncoded(std::wostream& stream, int level) const { Write(stream, level); }
    // A copy of the current text (a variable's resolved text).
    virtual CStringW GetText() const = 0;
    virtual void SetText(const CStringW& text) = 0;
    virtual bool IsEmpty() const = 0;
    // False for a text that changes with time (a placeholder bound to a
    // counter), so readers know not to cache it.
    virtual bool IsValid() const = 0;
    // A new, independent value of the same class and content.
    virtual std::shared_ptr<IText> Clone() const = 0;
    virtual ~IText() = default;
};

class INumber {
public:
    virtual void Write(std::wostream& stream, int level) const = 0;
    virtual std::int32_t GetValue() const = 0;
    virtual std::shared_ptr<INumber> Clone() const = 0;
    virtual ~INumber() = default;
};

class IColor {
public:
    virtual void Write(std::wostream& stream, int level) const = 0;
    virtual std::shared_ptr<IColor> Clone() const = 0;
    virtual BYTE GetRed() const = 0;
    virtual BYTE GetGreen() const = 0;
    virtual BYTE GetBlue() const = 0;
    virtual ~IColor() = default;
};

// A constant text.
class Text : public IText {
public:
    Text() = default;
    explicit Text(CStringW text) : m_text(std::move(text)) {}

    // The text between double quotes, with every double quote and caret
    // escaped by a caret (EscapeChannelString), so that the channel reader
    // finds the end of the string and reads the text back unchanged.
    void Write(std::wostream& stream, int level) const override;
    void WriteEntityEncoded(std::wostream& stream, int level) const override;
    CStringW GetText() const override { return m_text; }
    void SetText(const CStringW& text) override { m_text = text; }
    bool IsEmpty() const override { return m_text.IsEmpty(); }
    bool IsValid() const override { return true; }
    std::shared_ptr<IText> Clone() const override;

private:
    CStringW m_text;
};

// A constant signed 32-bit number.
class Number : public INumber {
public:
    explicit Number(std::int32_t value = 0) : m_value(value) {}

    // The value in decimal.
    void Write(std::wostream& stream, int level) const override;
    std::int32_t GetValue() const override { return m_value; }
    std::shared_ptr<INumber> Clone() const override;

private:
    std::int32_t m_value;
};

// A constant red, green, blue colour.
class Color : public IColor {
public:
    Color(BYTE red, BYTE green, BYTE blue) : m_red(red), m_green(green), m_blue(blue) {}

    // "red green blue" in decimal.
    void Write(std::wostream& stream, int level) const override;
    std::shared_ptr<IColor> Clone() const override;
    BYTE GetRed() const override { return m_red; }
    BYTE GetGreen() const override { return m_green; }
    BYTE GetBlue() const override { return m_blue; }

private:
    BYTE m_red;
    BYTE m_green;
    BYTE m_blue;
};

} // namespace QvLib
