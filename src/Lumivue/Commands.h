// The command ids of the toolbar and of the tray and context menu; they
// arrive as WM_COMMAND with the id as wParam.
#pragma once

#include "Platform/Win/WinTypes.h"

namespace QvLumivue {

constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr WPARAM SC_SCREENSAVE = 0xF140;
constexpr WPARAM SC_MINIMIZE = 0xF020;
constexpr WPARAM SC_RESTORE = 0xF120;

constexpr UINT CMD_TB_PLAY = 401;
constexpr UINT CMD_TB_PAUSE = 402;
constexpr UINT CMD_TB_PREVSLIDE = 403;
constexpr UINT CMD_TB_NEXTSLIDE = 404;
constexpr UINT CMD_TB_MUTE = 405;
constexpr UINT CMD_TB_PLAY_PAUSE = 406;
constexpr UINT CMD_TB_PROPERTIES = 407;
constexpr UINT CMD_TB_HIDE = 408;
constexpr UINT CMD_TB_HELP = 409;
constexpr UINT CMD_TB_EXIT = 410;
constexpr UINT CMD_TB_TOOLBAR = 411;
constexpr UINT CMD_TB_FLOATING = 412;
constexpr UINT CMD_TB_FIXED = 413;
constexpr UINT CMD_TB_FULLSCREEN = 414;
constexpr UINT CMD_TB_SHOW = 415;
constexpr UINT CMD_TB_UPDATE = 416;
constexpr UINT CMD_TB_DISABLE_SCREENSAVER = 417;
constexpr UINT CMD_TB_START_SCREENSAVER = 418;
// Fixed channel n is CMD_FIXED_CHANNEL_FIRST + n, n from 0 to 19.
constexpr UINT CMD_FIXED_CHANNEL_FIRST = 421;
constexpr UINT CMD_FIXED_CHANNEL_LAST = 440;
// Recent channel n (numbered from 1) is CMD_RECENT_CHANNEL_FIRST + n - 1.
constexpr UINT CMD_RECENT_CHANNEL_FIRST = 441;
constexpr UINT CMD_RECENT_CHANNEL_LAST = 445;
constexpr UINT CMD_TB_DISABLE_POPUP = 456;

} // namespace QvLumivue
