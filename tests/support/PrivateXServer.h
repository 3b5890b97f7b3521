#pragma once
// An X server of a test suite's own (Xvfb, its display number chosen by the
// server itself), set as DISPLAY for the suite's lifetime. Suites that read
// the server-wide state (the pointer, the idle counter, the window
// manager's client list) take one, so that tests running beside them on the
// shared display of the test run cannot change what they read.
#include "support/PeerProcess.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <string>
#include <vector>

namespace QvTest {

class PrivateXServer {
public:
    PrivateXServer()
    {
        m_server = std::make_unique<PeerProcess>(
            "/usr/bin/Xvfb", std::vector<std::string>{"-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten",
                                                      "tcp", "-noreset"});
        const std::string number = m_server->ReadLine(30000);
        if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) return;
        m_display = std::make_unique<ScopedEnv>("DISPLAY", ":" + number);
    }
    ~PrivateXServer()
    {
        m_display.reset();
        m_server->Kill(SIGTERM);
        m_server->Wait();
    }
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    // Whether the server runs and DISPLAY names it.
    bool Running() const { return m_display != nullptr; }

private:
    std::unique_ptr<PeerProcess> m_server;
    std::unique_ptr<ScopedEnv> m_display;
};

// A fixture whose suite runs on an X server of its own, started before the
// suite's first test and ended after its last.
class OnPrivateXServer : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Server() = std::make_unique<PrivateXServer>(); }
    static void TearDownTestSuite() { Server().reset(); }
    void SetUp() override { ASSERT_TRUE(Server() && Server()->Running()) << "no X server of the suite"; }

private:
    static std::unique_ptr<PrivateXServer>& Server()
    {
        static std::unique_ptr<PrivateXServer> server;
        return server;
    }
};

} // namespace QvTest
