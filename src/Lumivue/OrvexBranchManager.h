// The cloud edition's branch manager: post and hidden branches are reported
// to the cloud service (impressions, hyperlink clicks) as a POST carrying
// the service's headers when the target lies on the service; everything
// else is the branch manager's.
#pragma once

#include "Lumivue/BranchManager.h"

namespace QvUtils {
class PlayerSettingsManager;
}

namespace Orvex {

class OrvexBranchManager final : public QvCommon::BranchManager {
public:
    // The settings give the service, the token and the user agent; not owned.
    explicit OrvexBranchManager(QvUtils::PlayerSettingsManager* settings) : m_settings(settings) {}
    // Ends the branch threads while ReportBranch still exists.
    ~OrvexBranchManager() override;

    // A POST to the target: with the bearer and member content token only
    // for a target on the service's origin; the channel parameters are never
    // added. True for a 2xx answer.
    bool ReportBranch(const CStringW& target, bool addParameters) override;

private:
    QvUtils::PlayerSettingsManager* m_settings;
};

} // namespace Orvex
