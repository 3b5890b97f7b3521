// The cloud edition's sign-in dialog (dialog 163): user name, password and,
// when the service address is shared by several companies, the company.
// OK checks the company with the service, then logs the user in through
// the authentication manager, which stores the token; a refusal keeps the
// dialog open with its message. The password goes only to the manager;
// the dialog's copies are wiped.
#pragma once

#include "Platform/Win/WinTypes.h"

namespace Orvex {
class AuthenticationManager;
}

namespace QvLumivue {

// Control ids of dialog 163.
constexpr int IDD_SIGNIN = 163;
constexpr int IDC_SIGNIN_COMPANY = 1104;
constexpr int IDC_SIGNIN_USERNAME = 1105;
constexpr int IDC_SIGNIN_PASSWORD = 1106;
constexpr int IDC_SIGNIN_ERROR = 1107;
constexpr int IDC_SIGNIN_COMPANY_LABEL = 1108;

class SignInDialog {
public:
    // The manager is not owned and may be null (every check then fails).
    explicit SignInDialog(Orvex::AuthenticationManager* manager) : m_manager(manager) {}

    // Runs dialog 163 modally without an owner; true when it ended with OK.
    bool Show(HINSTANCE instance);
    // The service address holds the tenant placeholder.
    bool IsCompanyRequired() const;
    // True when no company is required; else the manager takes the company
    // and the service must know it.
    bool CheckCompany(const wchar_t* company);
    // The user login with the manager; false without one.
    bool LogIn(const wchar_t* userName, const wchar_t* password);

private:
    Orvex::AuthenticationManager* m_manager;
};

INT_PTR SignInDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

} // namespace QvLumivue
