// A mock of the player engine for tests of the parts that call it.
#pragma once

#include "Utils/PlayerEngine.h"

#include <gmock/gmock.h>

namespace QvTest {

// Every member of QvCommon::IPlayerEngine is mocked with gmock, so a test sets behaviour through
// EXPECT_CALL or ON_CALL; a call with no action set returns a default-constructed value.
class MockPlayerEngine : public QvCommon::IPlayerEngine {
public:
    MOCK_METHOD(CStringA, GetCacheDirectory, (), (override));
    MOCK_METHOD(CStringA, GetChannel, (), (override));
    MOCK_METHOD(CStringA, AppendChannelParameters, (CStringA), (override));
    MOCK_METHOD(void, UpdateChannelParameters, (), (override));
    MOCK_METHOD(void, SetStateFlag, (int), (override));
    MOCK_METHOD(void, ResetStateFlag, (int), (override));
    // With no action set this returns nullptr, so code that uses the copier needs
    // ON_CALL(...).WillByDefault(Return(copier)) first.
    MOCK_METHOD(QvReplicationUtils::IFileCopier*, GetFileCopier, (), (override));
    MOCK_METHOD(void, ChangeInfoSlideRequest, (int), (override));
    MOCK_METHOD(void, SetNoServerConnection, (BYTE), (override));
    MOCK_METHOD(void, ClearChannelOverride, (), (override));
    MOCK_METHOD(void, Set, (const wchar_t*, const char*, const char*), (override));
    MOCK_METHOD(void, SetUpdateSettings, (BYTE, BYTE, double), (override));
    MOCK_METHOD(void, SetSettingsManager, (QvUtils::PlayerSettingsManager*), (override));
    MOCK_METHOD(void, SetChannel, (const char*), (override));
    // The CStringA& is an output: a test fills it with SetArgReferee<2>(path) together with
    // Return(true), since without an action the mock leaves it unchanged and returns false.
    MOCK_METHOD(bool, GetLocalChannelFile, (const char*, const char*, CStringA&, bool), (override));
    MOCK_METHOD(CStringA, ResolveChannelFileLocation, (const char*, const char*, bool), (override));
    MOCK_METHOD(void, StartMonitorThread, (), (override));
    MOCK_METHOD(void, StopMonitorThread, (), (override));
    MOCK_METHOD(void, RequestSelfHealing, (), (override));
    MOCK_METHOD(void, FinishUpdate, (), (override));
    MOCK_METHOD(void, DownloadChannel, (BYTE), (override));
    MOCK_METHOD(void, SetNotifyWindow, (HWND, UINT), (override));
    MOCK_METHOD(bool, IsChannelMapUpdated, (), (override));
    MOCK_METHOD(bool, IsServerSettingsFileUpdated, (), (override));
    MOCK_METHOD(void, CreateReplicator, (), (override));
};

} // namespace QvTest
