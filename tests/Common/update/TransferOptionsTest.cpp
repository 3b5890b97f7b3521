#include "Common/update/FileCopier.h"

#include "Utils/IniSettings.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace {

using QvReplicationUtils::TransferOptionsFromSettings;

TEST(TransferOptionsFromSettings, ComeFromTheGeneralSection)
{
    QvTest::TempDir dir;
    struct Case {
        const char* lines;
        DWORD connectMs;
        DWORD stallMs;
        const char* caFile;
        DWORD perMBMs = 60000;
        std::uint64_t maxBytes = std::uint64_t{2048} << 20;
    } const cases[] = {
        {"", 60000, 30000, ""},
        {"TransferConnectTimeout=1\nTransferStallTimeout=1\nTransferCaFile=/etc/qv/ca.pem", 1000, 1000, "/etc/qv/ca.pem"},
        {"TransferConnectTimeout=0\nTransferStallTimeout=-5", 60000, 30000, ""},
        {"TransferConnectTimeout=99999999\nTransferStallTimeout=120", 86400000, 120000, ""},
        {"TransferTimeoutPerMB=5\nTransferMaxMB=10", 60000, 30000, "", 5000, std::uint64_t{10} << 20},
        {"TransferTimeoutPerMB=0\nTransferMaxMB=-1", 60000, 30000, ""},
        {"TransferTimeoutPerMB=99999999\nTransferMaxMB=100000", 60000, 30000, "", 86400000, std::uint64_t{100000} << 20},
    };
    for (const Case& c : cases) {
        QvTest::WriteFile(dir / "Quorvan.ini", std::string("[General]\n") + c.lines + "\n");
        QvUtils::GeneralSettings settings;
        ASSERT_TRUE(QvUtils::ReadGeneralSection((dir / "Quorvan.ini").wstring().c_str(), settings));
        const QvPlatform::Net::TransferOptions options = TransferOptionsFromSettings(settings);
        EXPECT_EQ(options.connectTimeoutMs, c.connectMs) << c.lines;
        EXPECT_EQ(options.stallTimeoutMs, c.stallMs) << c.lines;
        EXPECT_EQ(options.caFile, c.caFile) << c.lines;
        EXPECT_EQ(options.timeoutMsPerMB, c.perMBMs) << c.lines;
        EXPECT_EQ(options.maxBodyBytes, c.maxBytes) << c.lines;
    }
}

} // namespace
