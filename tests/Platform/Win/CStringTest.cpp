/*
 * Checks the CStringW and CStringA classes against ATL behaviour: clamped bounds for extraction
 * and search, tokenizing, in-place edits and raw buffers, case rules that ignore the locale, UTF-8
 * conversion between the two widths, and assignment from pointers. Each test builds its own
 * strings, so they share no state and can run in any order. Misuse is expected to throw
 * CAtlException; the cases are a negative token start, an index past the length, and a null
 * pointer with a nonzero length.
 */
#include "Platform/Win/CString.h"

#include <gtest/gtest.h>

TEST(CString, ExtractionFollowsAtlBounds)
{
    const CStringW s(L"Hello World");
    EXPECT_EQ(s.Mid(6), L"World");
    EXPECT_EQ(s.Mid(6, 100), L"World");
    // A negative start is clamped to 0 and the count is kept, so the first two characters come
    // back rather than nothing.
    EXPECT_EQ(s.Mid(-3, 2), L"He");
    EXPECT_EQ(s.Mid(50), L"");
    EXPECT_EQ(s.Left(-1), L"");
    EXPECT_EQ(s.Left(5), L"Hello");
    EXPECT_EQ(s.Right(5), L"World");
    EXPECT_EQ(s.Right(99), L"Hello World");
    EXPECT_EQ(s.SpanIncluding(L"Helo"), L"Hello");
    EXPECT_EQ(s.SpanExcluding(L" "), L"Hello");
    EXPECT_EQ(s.Find(L'o'), 4);
    // Searching from index 5 skips the 'o' at 4 and finds the one in World at 7.
    EXPECT_EQ(s.Find(L'o', 5), 7);
    EXPECT_EQ(s.Find(L"World"), 6);
    EXPECT_EQ(s.Find(L"x"), -1);
    // A start past the end gives -1 instead of throwing.
    EXPECT_EQ(s.Find(L'o', 99), -1);
    EXPECT_EQ(s.ReverseFind(L'o'), 7);
    EXPECT_EQ(s.FindOneOf(L"dW"), 6);
}

TEST(CString, TokenizeSkipsDelimitersAndEnds)
{
    const CStringW s(L";;a;bc;;d;");
    int pos = 0;
    std::vector<std::wstring> tokens;
    // Tokenize sets pos to -1 once no token is left, so the loop tests pos and not the returned
    // token. Leading, doubled and trailing semicolons yield no empty tokens.
    for (CStringW t = s.Tokenize(L";", pos); pos != -1; t = s.Tokenize(L";", pos)) tokens.push_back(t.GetString());
    EXPECT_EQ(tokens, (std::vector<std::wstring>{L"a", L"bc", L"d"}));

    int start = 2;
    // With a null delimiter set, the rest of the string from start comes back whole.
    EXPECT_EQ(s.Tokenize(nullptr, start), L"a;bc;;d;");
    int negative = -1;
    EXPECT_THROW(s.Tokenize(L";", negative), CAtlException);
}

TEST(CString, ModificationAndBuffers)
{
    CStringW s(L"  a-b-c  ");
    s.Trim();
    EXPECT_EQ(s, L"a-b-c");
    // Replace returns the count of replacements. The second call grows the string from five to
    // seven characters.
    EXPECT_EQ(s.Replace(L'-', L'+'), 2);
    EXPECT_EQ(s.Replace(L"+", L"--"), 2);
    EXPECT_EQ(s, L"a--b--c");
    // Four dashes are removed, leaving abc. Insert then returns the new length, 5.
    EXPECT_EQ(s.Remove(L'-'), 4);
    EXPECT_EQ(s.Insert(1, L"XY"), 5);
    EXPECT_EQ(s, L"aXYbc");
    // Delete returns the length after removal: 5 minus 2 leaves 3.
    EXPECT_EQ(s.Delete(1, 2), 3);
    EXPECT_EQ(s, L"abc");
    EXPECT_EQ(CStringW(L"xxabcxx").Trim(L'x'), L"abc");

    CStringW buf;
    wchar_t* p = buf.GetBuffer(10);
    wcscpy(p, L"hi");
    // ReleaseBuffer with no length recounts up to the terminator, so the length is 2, not the 10
    // reserved.
    buf.ReleaseBuffer();
    EXPECT_EQ(buf.GetLength(), 2);
    // Index 5 and truncation to 3 both lie past the length 2, so both throw; reserved capacity
    // does not count.
    EXPECT_THROW(buf.SetAt(5, L'x'), CAtlException);
    EXPECT_THROW(buf.Truncate(3), CAtlException);
}

TEST(CString, CaseRulesDoNotDependOnTheLocale)
{
    CStringW w(L"Stra\u00DFe \u00C9t\u00E9 \u0130");
    w.MakeUpper();
    EXPECT_EQ(w, L"STRA\u00DFE \u00C9T\u00C9 \u0130"); // simple mapping keeps the length
    EXPECT_EQ(CStringW(L"\u00C9T\u00C9").CompareNoCase(L"\u00E9t\u00E9"), 0);
    EXPECT_LT(CStringW(L"abc").CompareNoCase(L"ABD"), 0);
    EXPECT_GT(CStringW(L"abcd").CompareNoCase(L"ABC"), 0);

    // CStringA holds UTF-8, so upper-casing changes each two-byte sequence as a whole.
    CStringA a("\xC3\xA9t\xC3\xA9"); // UTF-8
    a.MakeUpper();
    EXPECT_EQ(a, "\xC3\x89T\xC3\x89");
    EXPECT_EQ(CStringA("QUORVAN.INI").CompareNoCase("quorvan.ini"), 0);
}

TEST(CString, ConvertsBetweenWidthsThroughUtf8)
{
    const CStringA narrow("\xE2\x82\xAC 5");
    // Construction from narrow text decodes UTF-8, so the three-byte sequence becomes one wide
    // character. Converting back gives the same bytes.
    const CStringW wide(narrow);
    EXPECT_EQ(wide, L"\u20AC 5");
    EXPECT_EQ(CStringA(wide), narrow);

    CStringW f;
    // In a wide format, %s takes the CStringW argument and %hs takes a narrow char string.
    f.Format(L"%s/%hs", wide, "x");
    EXPECT_EQ(f, L"\u20AC 5/x");
    f.AppendFormat(L"-%d", 3);
    EXPECT_EQ(f, L"\u20AC 5/x-3");
    EXPECT_STREQ(CW2A(L"\u00FC"), "\xC3\xBC");
    EXPECT_STREQ(CA2W("\xC3\xBC"), L"\u00FC");
}

TEST(CString, AssignmentFromPointers)
{
    CStringW s(L"old");
    s = L"new";
    EXPECT_EQ(s, L"new");
    // Assigning a null pointer empties the string instead of failing.
    s = static_cast<const wchar_t*>(nullptr);
    EXPECT_TRUE(s.IsEmpty());
    s.SetString(L"abcdef", 3);
    EXPECT_EQ(s, L"abc");
    // A narrow literal assigned to a wide string is decoded as UTF-8.
    s = "narrow \xC3\xA9";
    EXPECT_EQ(s, L"narrow \u00E9");
    EXPECT_THROW(s.SetString(nullptr, 2), CAtlException);
}
