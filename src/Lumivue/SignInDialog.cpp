/*
 * Shows the cloud edition's modal sign-in dialog from a template held in memory and drives an
 * authentication manager with what the user types. Show registers the template, runs the dialog
 * with the SignInDialog as its parameter, and answers true only when it closed with OK; the dialog
 * procedure keeps that object in a global for OnOk. OK first checks the company, when the manager
 * asks for one, then logs in with user name and password; either failure shows its message in the
 * error line and the dialog stays open.
 */
#include "Lumivue/SignInDialog.h"

#include "Common/cloud/AuthenticationManager.h"
#include "Platform/Ui/Dialogs.h"
#include "Platform/Ui/Monitors.h"
#include "Platform/Win/Error.h"
#include "Platform/Win/Wipe.h"
#include "Utils/Log.h"

namespace QvLumivue {

namespace {

using QvPlatform::DialogItem;
using QvPlatform::DialogItemKind;
namespace Style = QvPlatform::DialogItemStyle;

// Each label is as wide as its edit: its text then keeps to one line.
const DialogItem kSignInItems[] = {
    {-1, DialogItemKind::Static, L"Username", 7, 7, 165, 8},
    {IDC_SIGNIN_USERNAME, DialogItemKind::Edit, nullptr, 7, 23, 165, 14, Style::AutoHScroll},
    {-1, DialogItemKind::Static, L"Password", 7, 42, 165, 8},
    {IDC_SIGNIN_PASSWORD, DialogItemKind::Edit, nullptr, 7, 56, 165, 14, Style::AutoHScroll | Style::Password},
    {IDC_SIGNIN_COMPANY_LABEL, DialogItemKind::Static, L"Enter your company name", 7, 78, 165, 8},
    {IDC_SIGNIN_COMPANY, DialogItemKind::Edit, nullptr, 7, 93, 165, 14, Style::AutoHScroll},
    {IDC_SIGNIN_ERROR, DialogItemKind::Static, L"Static", 7, 114, 164, 20},
    {IDOK, DialogItemKind::DefaultPushButton, L"OK", 69, 157, 50, 14},
    {IDCANCEL, DialogItemKind::PushButton, L"Cancel", 122, 157, 50, 14},
};
// Caption, size in dialog units (180 by 177) and the items above; Show registers it under
// IDD_SIGNIN before each run.
const QvPlatform::DialogTemplate kSignInDialog{L"Quorvanta Slide Player Sign In", 180, 177, kSignInItems};

// The dialog that runs (one at a time: it is modal and comes before the
// main window).
SignInDialog* g_signInDialog = nullptr;

// Each entered text is read into a buffer of 255: at most 254 characters.
constexpr int kInputBuffer = 255;

void CentreOnDesktop(HWND dialog)
{
    RECT rect{};
    GetWindowRect(dialog, &rect);
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    // Centres on the primary screen's size: a 400-pixel-wide dialog on a 1920-pixel screen goes to
    // left 760; size and z-order stay.
    const int left = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
    const int top = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    SetWindowPos(dialog, HWND_TOP, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

void OnOk(HWND dialog)
{
    wchar_t company[kInputBuffer] = {};
    wchar_t password[kInputBuffer] = {};
    wchar_t userName[kInputBuffer] = {};
    GetDlgItemTextW(dialog, IDC_SIGNIN_COMPANY, company, kInputBuffer);
    GetDlgItemTextW(dialog, IDC_SIGNIN_PASSWORD, password, kInputBuffer);
    GetDlgItemTextW(dialog, IDC_SIGNIN_USERNAME, userName, kInputBuffer);
    // Without a running dialog object the company check counts as failed, so OK then never ends
    // the dialog.
    if (!g_signInDialog || !g_signInDialog->CheckCompany(company))
        SetDlgItemTextW(dialog, IDC_SIGNIN_ERROR, L"The given company does not exist. Please try again.");
    else if (g_signInDialog->LogIn(userName, password))
        EndDialog(dialog, IDOK);
    else
        SetDlgItemTextW(dialog, IDC_SIGNIN_ERROR, L"Account does not exist or password is incorrect. Please try again.");
    // The password buffer goes to WipeBuffer on every branch, after the login attempt has used it.
    QvPlatform::WipeBuffer(password, kInputBuffer);
}

} // namespace

bool SignInDialog::Show(HINSTANCE instance)
{
    QvPlatform::RegisterDialogTemplate(instance, IDD_SIGNIN, &kSignInDialog);
    const INT_PTR result = DialogBoxParamW(instance, MAKEINTRESOURCEW(IDD_SIGNIN), nullptr, &SignInDialogProc,
                                           reinterpret_cast<LPARAM>(this));
    // Without a display the user cannot sign in: the start ends as when cancelled.
    if (result == -1 && g_pLog) g_pLog->Printf("SignInDialog::Show: the dialog cannot be shown (error %lu)", GetLastError());
    // Cancel and a failed start (-1) both give false.
    return result == IDOK;
}

// False without a manager, which also hides the company fields.
bool SignInDialog::IsCompanyRequired() const { return m_manager && m_manager->IsTenantRequired(); }

bool SignInDialog::CheckCompany(const wchar_t* company)
{
    // With no company required the field's text, hidden then, is never read.
    if (!IsCompanyRequired()) return true;
    // SetTenantId stores the company and answers the service's check; a
    // malformed company is refused there, before any request.
    return m_manager->SetTenantId(company);
}

bool SignInDialog::LogIn(const wchar_t* userName, const wchar_t* password)
{
    if (!m_manager) return false;
    // The name and password go to the manager before Login, which works from what was set.
    m_manager->SetUserName(userName);
    m_manager->SetPassword(password);
    return m_manager->Login();
}

INT_PTR SignInDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        g_signInDialog = reinterpret_cast<SignInDialog*>(lParam);
        // Clears the template's placeholder text so no error shows before the first OK.
        SetDlgItemTextW(dialog, IDC_SIGNIN_ERROR, L"");
        CentreOnDesktop(dialog);
        if (!g_signInDialog || !g_signInDialog->IsCompanyRequired()) {
            ShowWindow(GetDlgItem(dialog, IDC_SIGNIN_COMPANY), SW_HIDE);
            ShowWindow(GetDlgItem(dialog, IDC_SIGNIN_COMPANY_LABEL), SW_HIDE);
        }
        // TRUE lets the dialog manager put the focus on the first control.
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            OnOk(dialog);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        // Other commands are left to the dialog manager.
        return FALSE;
    default: return FALSE;
    }
}

} // namespace QvLumivue
