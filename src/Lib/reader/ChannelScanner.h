// The tokenizer of channel text (.chn files): keywords, words, quoted
// strings, variable references and bracketed groups, read on demand from the
// whole channel held as one wide string. The channel grammar is written in
// the operations below. Malformed text never stops the scanner: unknown
// characters are skipped, unclosed strings and groups run to the end, and
// every read past the end gives the end token.
#pragma once

#include "Lib/model/SlideReference.h"
#include "Platform/Win/CString.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace QvLib {

// Token numbers that belong to no keyword.
namespace ChannelToken {
constexpr int kEmptyText = 0;   // the channel text is empty
constexpr int kWord = 1;        // a word that is no keyword
constexpr int kEnd = 2;         // end of the text
constexpr int kString = 10;     // a quoted string
constexpr int kSquareGroup = 100;
constexpr int kRoundGroup = 106;
constexpr int kVariable = 179;  // $name
constexpr int kBraceGroup = 180;
constexpr int kPlus = 209;
// Every keyword's token number, named after the keyword (END is kSlideEnd,
// since kEnd is the end of the text).
constexpr int kAcceleration = 97;
constexpr int kAlertcolor = 153;
constexpr int kAlerting = 205;
constexpr int kAlertlevel = 163;
constexpr int kApen = 13;
constexpr int kAuthor = 70;
constexpr int kBackdrop = 38;
constexpr int kBalign = 193;
constexpr int kBegin = 3;
constexpr int kBfocus = 214;
constexpr int kBimage = 40;
constexpr int kBorder = 64;
constexpr int kBottom = 55;
constexpr int kBpen = 12;
constexpr int kBpos = 44;
constexpr int kBranch = 59;
constexpr int kBrowserRefreshTime = 186;
constexpr int kBrowserUrl = 185;
constexpr int kBsize = 194;
constexpr int kBtext = 39;
constexpr int kCenter = 20;
constexpr int kChannelmapflags = 128;
constexpr int kChnl = 48;
constexpr int kClickedApen = 154;
constexpr int kClickedBimage = 159;
constexpr int kClickedBpen = 155;
constexpr int kClickedColor = 160;
constexpr int kClickedEpen = 156;
constexpr int kClickedExttext = 162;
constexpr int kClickedOpen = 157;
constexpr int kClickedSpen = 158;
constexpr int kClockFormat = 123;
constexpr int kClockLanguage = 127;
constexpr int kClockLocation = 124;
constexpr int kColor = 43;
constexpr int kContentaspect = 182;
constexpr int kContentBegin = 171;
constexpr int kContentEnd = 172;
constexpr int kCounter = 208;
constexpr int kCrop = 196;
constexpr int kCspace = 45;
constexpr int kDecelaration = 98;
constexpr int kDelay = 37;
constexpr int kDescription = 71;
constexpr int kDesignBegin = 134;
constexpr int kDesignEnd = 135;
constexpr int kDesignName = 136;
constexpr int kDesktopbackgroundimage = 204;
constexpr int kDirection = 96;
constexpr int kDuration = 94;
constexpr int kEllipse = 32;
constexpr int kElse = 104;
constexpr int kElseif = 105;
constexpr int kEnableLoop = 167;
constexpr int kSlideEnd = 4;
constexpr int kEndif = 103;
constexpr int kEpen = 16;
constexpr int kErase = 56;
constexpr int kExtrude = 22;
constexpr int kExttext = 91;
constexpr int kExttextpath = 152;
constexpr int kFeedIsJson = 213;
constexpr int kFit = 195;
constexpr int kFlags = 57;
constexpr int kFont = 11;
constexpr int kFontcase = 199;
constexpr int kFontpath = 109;
constexpr int kFrom = 27;
constexpr int kFunctionBegin = 217;
constexpr int kFunctionEnd = 218;
constexpr int kGaussianblurDeviation = 206;
constexpr int kHiddenbranch = 87;
constexpr int kHiddenOptions = 88;
constexpr int kHideObjectWhenNotPresent = 144;
constexpr int kHorizontal = 24;
constexpr int kHoverApen = 110;
constexpr int kHoverBimage = 115;
constexpr int kHoverBpen = 111;
constexpr int kHoverColor = 116;
constexpr int kHoverEpen = 112;
constexpr int kHoverExttext = 161;
constexpr int kHoverOpen = 113;
constexpr int kHoverSpen = 114;
constexpr int kId = 62;
constexpr int kIf = 102;
constexpr int kIsGlobal = 117;
constexpr int kJumpSize = 166;
constexpr int kJustify = 29;
constexpr int kKeepsourcedesign = 107;
constexpr int kKeyword = 173;
constexpr int kKeywords = 72;
constexpr int kLeft = 19;
constexpr int kLink = 7;
constexpr int kLocale = 207;
constexpr int kLockedscreenimage = 203;
constexpr int kLoopSlide = 188;
constexpr int kLower = 201;
constexpr int kLspace = 46;
constexpr int kMaster = 60;
constexpr int kMasterid = 67;
constexpr int kMax = 36;
constexpr int kMaxElements = 210;
constexpr int kMcievent = 51;
constexpr int kMcifile = 50;
constexpr int kMcitime = 52;
constexpr int kMin = 35;
constexpr int kName = 68;
constexpr int kNextSlide = 184;
constexpr int kNextSubchannel = 191;
constexpr int kNumber = 178;
constexpr int kObject = 101;
constexpr int kObjectBegin = 132;
constexpr int kObjectEnd = 133;
constexpr int kOpen = 14;
constexpr int kOptions = 49;
constexpr int kOutline = 18;
constexpr int kPadding = 131;
constexpr int kPoly = 33;
constexpr int kPostbranch = 89;
constexpr int kPostOptions = 90;
constexpr int kPreviousSlide = 183;
constexpr int kPreviousSubchannel = 190;
constexpr int kPriority = 66;
constexpr int kQrcode = 219;
constexpr int kRatio = 86;
constexpr int kRectangle = 30;
constexpr int kRight = 21;
constexpr int kRoundrect = 31;
constexpr int kRoundBracket = 106;
constexpr int kScaletofit = 92;
constexpr int kScheduleEnd = 84;
constexpr int kScheduleStart = 76;
constexpr int kSchDailystart = 80;
constexpr int kSchDailystop = 81;
constexpr int kSchDaysEnd = 83;
constexpr int kSchDaysStart = 82;
constexpr int kSchPeriodstart = 78;
constexpr int kSchPeriodstop = 79;
constexpr int kSchTimeformat = 77;
constexpr int kSeconds = 9;
constexpr int kSentence = 202;
constexpr int kSeparator = 63;
constexpr int kShadow = 17;
constexpr int kShowedElements = 143;
constexpr int kSize = 25;
constexpr int kSlide = 34;
constexpr int kSlidebranch = 187;
constexpr int kSlideindexed = 108;
constexpr int kSoundevent = 47;
constexpr int kSoundMuteByMcifile = 130;
constexpr int kSoundStream = 129;
constexpr int kSpen = 15;
constexpr int kSquareBracket = 100;
constexpr int kSteps = 26;
constexpr int kStretch = 197;
constexpr int kStyle = 41;
constexpr int kSubchannel = 61;
constexpr int kSubchannelbranch = 189;
constexpr int kSvgFill = 221;
constexpr int kSvgStroke = 222;
constexpr int kText = 5;
constexpr int kTextbegin = 73;
constexpr int kTextend = 74;
constexpr int kTextitems = 75;
constexpr int kTextpath = 8;
constexpr int kTextwrap = 85;
constexpr int kThickness = 65;
constexpr int kTicker = 118;
constexpr int kTickerDirection = 120;
constexpr int kTickerPauseitem = 121;
constexpr int kTickerSeparator = 125;
constexpr int kTickerSeparatorStyle = 126;
constexpr int kTickerSpeed = 119;
constexpr int kTickerText = 122;
constexpr int kTile = 198;
constexpr int kTime = 58;
constexpr int kTimeInput = 168;
constexpr int kTimeLanguage = 212;
constexpr int kTimeLocation = 211;
constexpr int kTimeOutputFormat = 169;
constexpr int kTitle = 69;
constexpr int kTo = 28;
constexpr int kToastnotification = 192;
constexpr int kTop = 53;
constexpr int kTransition = 93;
constexpr int kType = 42;
constexpr int kUnformatcontent = 175;
constexpr int kUpper = 200;
constexpr int kUri = 181;
constexpr int kUseContent = 174;
constexpr int kUseDesign = 137;
constexpr int kUseWidget = 145;
constexpr int kVarBegin = 176;
constexpr int kVarEnd = 177;
constexpr int kVcenter = 54;
constexpr int kVertical = 23;
constexpr int kViewHeight = 216;
constexpr int kViewWidth = 215;
constexpr int kWave = 6;
constexpr int kWidgetName = 140;
constexpr int kWidgetXmlBegin = 138;
constexpr int kWidgetXmlEnd = 139;
constexpr int kWidth = 95;
constexpr int kXmlElement = 146;
constexpr int kXmlElementBimage = 149;
constexpr int kXmlElementBranch = 150;
constexpr int kXmlElementExttext = 147;
constexpr int kXmlElementQrcode = 220;
constexpr int kXmlElementReplicate = 148;
constexpr int kXmlElementTimeInput = 170;
constexpr int kXmlFeed = 141;
constexpr int kXmlMapping = 151;
constexpr int kXmlOffset = 165;
constexpr int kXmlRootElement = 142;
constexpr int kXmlUniqueKeyelement = 164;
constexpr int kZoom = 99;
} // namespace ChannelToken

struct ChannelKeyword {
    std::wstring_view text;
    int token;
};

// Every keyword with its token number, sorted by text (case significant).
std::span<const ChannelKeyword> ChannelKeywords();
// The keyword's token number, or ChannelToken::kWord for any other word.
int LookUpChannelKeyword(std::wstring_view word);

// A word starts with an ASCII letter or digit, an underscore or a letter or
// digit of another script, and goes on with those and full stops.
bool IsChannelWordStart(wchar_t c);
bool IsChannelWordChar(wchar_t c);

// Where a $variable whose name starts at start ends: at a blank or a line
// end, a counter pattern's "(...)" on the same line taken whole.
std::size_t ChannelVariableEnd(std::wstring_view text, std::size_t start);
// The closing character of a group whose text starts at start, at depth 0
// (an opening character, when given, nests); the text's size without one.
// tooDeep, when given, tells whether the nesting reached kMaxChannelNesting.
std::size_t ChannelGroupEnd(std::wstring_view text, std::size_t start, std::optional<wchar_t> opening, wchar_t closing,
                            bool* tooDeep = nullptr);

// Groups, blocks and conditions nest at most this deep; deeper input is
// refused with a log line instead of being followed.
constexpr int kMaxChannelNesting = 64;

// The integer at the front of the text in the C locale: base 0 takes the
// base from the text (0x hexadecimal, a leading 0 octal, else decimal), a
// sign is allowed, reading stops at the first character that does not fit,
// and the value is clamped to 32 bits; 0 when there is no number.
std::int32_t ChannelInteger(const wchar_t* text, int base = 0);

class ChannelScanner {
public:
    ChannelScanner() = default;

    // Gives the scanner channel text held in memory; no header is checked.
    void SetText(std::wstring text);
    const std::wstring& GetText() const { return m_text; }
    std::size_t GetPosition() const { return m_position; }
    const CStringW& GetTokenText() const { return m_token; }

    // Reads a channel file: CHNL 1003 is UTF-8; any other version is UTF-8
    // when the bytes are valid UTF-8, else decoded line by line, each line
    // that is not UTF-8 in the legacy code page. A UTF-8 byte-order mark is
    // dropped, CR LF reads as LF and a byte 0x1A ends the text. False
    // (logged) when the file cannot be read, is larger than the cap of
    // channel files (Utils/ChannelFileCap.h), is UTF-16, is empty or does not
    // begin with CHNL; else the position stands after the version number.
    bool LoadFile(const CStringW& path);

    // The next token's number; its text is GetTokenText(). A quoted
    // string's text has its escapes (^^ and ^") undone here, once.
    int ScanToken();
    // Back to where the last token began; only the last token can be put back.
    void PutBack();
    // Reads a token: true when it is the given one, else it is put back.
    bool Expect(int token);
    int ScanAndCopy(CStringW& text);

    // Numbers convert the text of any token, in the C locale whatever the
    // process locale; the token is consumed in any case. Integers take their
    // base from the text (0x hexadecimal, a leading 0 octal) and stop at the
    // first character that does not fit; 0 when there is no number.
    std::int32_t ReadInteger();
    std::int32_t ReadHex();
    double ReadFloat();
    // A word gives its integer; any other token is put back and gives none.
    std::optional<std::int32_t> ReadOptionalInteger();

    // Each reads one token and gives its text when it is of the named kind,
    // else none (the token stays consumed).
    std::optional<CStringW> ReadString();
    std::optional<CStringW> ReadVariableName();
    std::optional<CStringW> ReadSquareGroup();
    std::optional<CStringW> ReadRoundGroup();
    std::optional<CStringW> ReadBraceGroup();
    // $name: the name out, false. A string: its text out, true. Anything
    // else: true, text unchanged.
    bool ReadStringOrVariable(CStringW& text);
    // Copies the token text out: $name gives false, a word true; any other
    // token throws std::runtime_error.
    bool ParseNumberOrVariable(CStringW& text);
    // SLIDE n or SLIDE [a/b]; the unset reference (token put back) without SLIDE.
    SlideReference ReadSlideReference();

    // Steps over the character at the position, then reads up to the closing
    // character at depth 0 (an opening character, when given, nests). The
    // position is left on the closing character or at the end.
    CStringW ReadDelimited(std::optional<wchar_t> opening, wchar_t closing);
    // The rest of the line; the position is left on the line feed.
    CStringW ReadRestOfLine();
    // The text up to and including the first occurrence of the terminator,
    // the position after it; without one the rest of the text.
    CStringW ReadUntil(std::wstring_view terminator);
    // The same, but a caret takes the character after it with it, as in a
    // quoted string, so an escaped character never starts the terminator.
    CStringW ReadUntilUnescaped(std::wstring_view terminator);

private:
    int ScanString();
    int ScanVariable();
    // Braces do not nest: a brace group ends at the first closing brace.
    int ScanGroup(std::optional<wchar_t> opening, wchar_t closing, int token);
    int ScanWord();
    // The end of a group whose opening character is at start - 1; the depth
    // is capped when nesting is allowed.
    std::size_t FindGroupEnd(std::size_t start, std::optional<wchar_t> opening, wchar_t closing,
                              bool& tooDeep) const;
    std::optional<CStringW> ReadTokenOf(int token);
    // Moves the position to the end of the terminator found at 'found' (the
    // end of the text when npos) and gives the text passed over.
    CStringW TakeThrough(std::size_t found, std::size_t terminatorSize);

    std::wstring m_text;
    std::size_t m_position = 0;
    std::size_t m_mark = 0;
    CStringW m_token;
};

} // namespace QvLib
