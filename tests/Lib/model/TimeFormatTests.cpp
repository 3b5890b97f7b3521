/*
 * Tests the turning of one fixed time into text by picture, by locale form and by locale name.
 * Afternoon() stands for Tuesday, 5 March 2024, 14:07:09, as the expected texts show. The cases
 * cover picture codes, quoted and plain literals, month names that change with a day number, both
 * spellings of a locale name, the user's locale for an empty name, dates that do not exist, and
 * the cut to kMaxTimeTextLength.
 */
#include "Lib/model/TimeFormat.h"

#include "TimeTestSupport.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <string>

namespace QvLib {
namespace {

using QvTest::Afternoon;

// Each picture is formatted under en-US and de-DE. Codes that carry no language, such as HH, h, tt
// and the numeric date codes, must give the same text under both, while day, month and era names
// follow the locale.
TEST(TimeFormat, PicturesInTwoLocales)
{
    const struct {
        const wchar_t* picture;
        const wchar_t* english;
        const wchar_t* german;
    } cases[] = {
        {L"dddd, MMMM d", L"Tuesday, March 5", L"Dienstag, März 5"},
        {L"ddd d MMM yyyy", L"Tue 5 Mar 2024", L"Di. 5 März 2024"},
        {L"MMM", L"Mar", L"Mär"}, // no day number: the name as it stands alone
        {L"HH:mm", L"14:07", L"14:07"},
        {L"h:mm:ss tt", L"2:07:09 PM", L"2:07:09 PM"},
        {L"hh H m mm s ss t", L"02 14 7 07 9 09 P", L"02 14 7 07 9 09 P"},
        {L"d dd M MM y yy yyyy yyyyy", L"5 05 3 03 24 24 2024 2024", L"5 05 3 03 24 24 2024 2024"},
        {L"gg yyyy", L"AD 2024", L"n. Chr. 2024"},
        // Literals: quoted text, a doubled quote, letters that are no codes.
        {L"HH 'Uhr'", L"14 Uhr", L"14 Uhr"},
        {L"'It''s' h tt", L"It's 2 PM", L"It's 2 PM"},
        {L"''d''", L"'5'", L"'5'"},
        {L"D Y S T", L"D Y S T", L"D Y S T"},
        {L"'open", L"open", L"open"},
        {L"", L"", L""},
    };
    for (const auto& c : cases) {
        // The picture is printed with each failure, so a broken row can be found among the many
        // checked by one test.
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.picture)));
        EXPECT_EQ(FormatTimePicture(Afternoon(), c.picture, L"en-US"), c.english);
        EXPECT_EQ(FormatTimePicture(Afternoon(), c.picture, L"de-DE"), c.german);
    }
}

TEST(TimeFormat, DateLettersInsideQuotesStayText)
{
    // One pass over the picture: a time pass followed by a date pass would
    // take the quotes away first and then turn "d" of "den" into the day.
    EXPECT_EQ(FormatTimePicture(Afternoon(), L"dddd, 'den' d. MMMM, HH:mm", L"de-DE"), L"Dienstag, den 5. März, 14:07");
    EXPECT_EQ(FormatTimePicture(Afternoon(), L"'Today is' dddd", L"en-US"), L"Today is Tuesday");
}

// Russian gives a month a different ending beside a day number, so "d MMMM" must give "марта" and
// "MMMM yyyy" must give "март".
TEST(TimeFormat, MonthNamesTakeTheFormThatGoesWithADay)
{
    EXPECT_EQ(FormatTimePicture(Afternoon(), L"d MMMM", L"ru-RU"), L"5 марта");
    EXPECT_EQ(FormatTimePicture(Afternoon(), L"MMMM yyyy", L"ru-RU"), L"март 2024");
}

// de_DE, written with an underscore, must be read like de-DE. fr-FR checks a third locale's
// lower-case day name.
TEST(TimeFormat, LocaleNamesInEitherSpelling)
{
    EXPECT_EQ(FormatTimePicture(Afternoon(), L"dddd", L"de_DE"), L"Dienstag");
    EXPECT_EQ(FormatTimePicture(Afternoon(), L"dddd", L"fr-FR"), L"mardi");
}

// Each form has a locale picture written in the same code syntax as FormatTimePicture. Formatting
// the form must match formatting that picture, so both the picture and the text are checked for
// each locale.
TEST(TimeFormat, LocaleFormsInTheWindowsPictureSyntax)
{
    const struct {
        LocaleTimeForm form;
        const wchar_t* englishPicture;
        const wchar_t* english;
        const wchar_t* germanPicture;
        const wchar_t* german;
    } cases[] = {
        {LocaleTimeForm::ShortTime, L"h:mm tt", L"2:07 PM", L"HH:mm", L"14:07"},
        {LocaleTimeForm::LongTime, L"h:mm:ss tt", L"2:07:09 PM", L"HH:mm:ss", L"14:07:09"},
        {LocaleTimeForm::ShortDate, L"M/d/yyyy", L"3/5/2024", L"dd.MM.yyyy", L"05.03.2024"},
        {LocaleTimeForm::LongDate, L"dddd, MMMM d, yyyy", L"Tuesday, March 5, 2024", L"dddd, d. MMMM yyyy",
         L"Dienstag, 5. März 2024"},
    };
    for (const auto& c : cases) {
        // The enum is printed as its number, because gtest cannot print the enum itself in the
        // trace.
        SCOPED_TRACE(static_cast<int>(c.form));
        EXPECT_EQ(GetLocaleTimePicture(c.form, L"en-US"), c.englishPicture);
        EXPECT_EQ(FormatLocaleTime(Afternoon(), c.form, L"en-US"), c.english);
        EXPECT_EQ(GetLocaleTimePicture(c.form, L"de-DE"), c.germanPicture);
        EXPECT_EQ(FormatLocaleTime(Afternoon(), c.form, L"de-DE"), c.german);
    }
    // Quoted text of a locale's pattern stays quoted.
    EXPECT_EQ(GetLocaleTimePicture(LocaleTimeForm::LongDate, L"es-ES"), L"dddd, d 'de' MMMM 'de' yyyy");
    EXPECT_EQ(FormatLocaleTime(Afternoon(), LocaleTimeForm::LongDate, L"es-ES"), L"martes, 5 de marzo de 2024");
}

TEST(TimeFormat, AnEmptyLocaleNameIsTheUsersLocaleNotTheProcessLocale)
{
    // The user's default locale is set to German, so an empty locale name must give German names
    // and the dd.MM.yyyy short date.
    const QvTest::ScopedDefaultLocale german("de_DE");
    EXPECT_EQ(FormatTimePicture(Afternoon(), L"dddd", L""), L"Dienstag");
    EXPECT_EQ(FormatLocaleTime(Afternoon(), LocaleTimeForm::ShortDate, L""), L"05.03.2024");

    // With a German C locale active in the process, an explicit en-US picture must still give
    // English names and PM. This shows that the process locale does not leak into named locales.
    const QvTest::ScopedCommaLocale comma;
    if (!comma.IsActive()) GTEST_SKIP() << "no German C locale can be built here";
    EXPECT_EQ(FormatTimePicture(Afternoon(), L"dddd, MMMM d h:mm tt", L"en-US"), L"Tuesday, March 5 2:07 PM");
}

// Month 13, 30 February and hour 24 are each rejected, and the result is empty text rather than a
// rolled-over date.
TEST(TimeFormat, DatesThatDoNotExistGiveNothing)
{
    SYSTEMTIME time = Afternoon();
    time.wMonth = 13;
    EXPECT_EQ(FormatTimePicture(time, L"HH:mm", L"en-US"), L"");
    time = Afternoon();
    time.wMonth = 2;
    time.wDay = 30;
    EXPECT_EQ(FormatTimePicture(time, L"d", L"en-US"), L"");
    time = Afternoon();
    time.wHour = 24;
    EXPECT_EQ(FormatLocaleTime(time, LocaleTimeForm::ShortTime, L"en-US"), L"");
}

// Forty "dddd " codes would give forty "Tuesday " copies, 320 characters. The result must be
// exactly kMaxTimeTextLength long.
TEST(TimeFormat, TextsAreCutToTheLongestATimePartShows)
{
    std::wstring picture;
    for (int i = 0; i < 40; ++i)
        picture += L"dddd ";
    const std::wstring text = FormatTimePicture(Afternoon(), picture, L"en-US");
    EXPECT_EQ(text.size(), kMaxTimeTextLength);
    // The cut keeps the start of the text, so the first 16 characters are two whole "Tuesday "
    // copies.
    EXPECT_EQ(text.substr(0, 16), L"Tuesday Tuesday ");
}

} // namespace
} // namespace QvLib
