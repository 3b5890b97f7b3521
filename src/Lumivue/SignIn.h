// Signing the cloud edition in before the player starts (the start-up
// calls it in the cloud edition only).
#pragma once

#include "Common/cloud/AuthenticationManager.h"

namespace QvLumivue {

class ISignIn {
public:
    // Signs the player in when it runs the cloud edition; false when the
    // user cancelled the sign-in (the program then ends with exit code 0).
    virtual bool SignIn() = 0;
    virtual ~ISignIn() = default;
};

// The cloud service's sign-in with the process's settings: nothing with a
// stored token; else the sign-in dialog when the settings ask for a user
// login, else one player login (Orvex::SignInAtStartUp). An offline start
// goes on without a token.
class CloudSignIn final : public ISignIn {
public:
    // The dialog that asks for the tenant, the user name and the password.
    void SetDialog(Orvex::SignInDialog dialog) { m_dialog = std::move(dialog); }
    bool SignIn() override;

private:
    Orvex::SignInDialog m_dialog;
};

} // namespace QvLumivue
