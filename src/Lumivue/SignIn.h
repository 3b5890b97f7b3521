// Signing the cloud edition in before the player starts. This build plays
// the classic edition only: its sign-in lets every start go on.
#pragma once

#include <atomic>

namespace QvLumivue {

class ISignIn {
public:
    // Signs the player in when it runs the cloud edition; false when the
    // user cancelled the sign-in (the program then ends with exit code 0).
    virtual bool SignIn() = 0;
    virtual ~ISignIn() = default;
};

// Logs once that only the classic edition runs and lets the start go on.
class ClassicEditionSignIn final : public ISignIn {
public:
    bool SignIn() override;

private:
    std::atomic<bool> m_logged{false};
};

} // namespace QvLumivue
