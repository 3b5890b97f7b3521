// The sign-in dialog against the mock cloud service: the user types into
// the real widgets, OK checks the company before any login, a refusal keeps
// the dialog open with its message, Cancel and the window manager's close
// give false, input is cut at 254 characters, and the password ends up in
// no log line and no file of the player.
#include "Lumivue/SignInDialog.h"

#include "DialogLayout.h"

#include "Common/cloud/AuthenticationManager.h"
#include "Common/cloud/integration/MockCloud.h"
#include "Platform/Profile/PrivateProfile.h"
#include "Platform/Ui/Dialogs.h"
#include "Platform/Ui/gui/GtkTest.h"

#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

using QvLumivue::SignInDialog;
using QvTest::JournalField;

// The non-ASCII letter puts UTF-8 through the entries. The file scan at the end searches for
// "pässword", so any stored copy of it is found.
constexpr const char* kPassword = "pässword 1";

// Type sets all three entries every time, so an empty company string clears the company field
// rather than leaving earlier text in it.
struct Typed {
    const char* user;
    const char* password;
    const char* company;
};

class SignInDialogTest : public QvTest::GtkTest {
protected:
    // Every dialog of a test is built as a GTK window. TearDown clears the shown hook and the
    // window factory, so one test's script never runs in the next.
    void SetUp() override { QvPlatform::UseGtkWindows(); }
    void TearDown() override
    {
        QvPlatform::SetDialogShownHook({});
        QvPlatform::SetWindowFactory({});
    }

    // Settings against the mock, with or without the tenant placeholder.
    void UseService(const std::wstring& path)
    {
        // The path decides the company row: the tests with "/{TenantID}/" see it shown, and those
        // with "/" see it hidden. The ini flag is written before the manager is made from these
        // settings.
        settings = std::make_unique<QvTest::CloudSettings>(cloud, path, false);
        WritePrivateProfileStringW(L"General", L"AllowPlainHttpLogin", L"1", settings->settings.GetIniPath().c_str());
        manager = std::make_unique<Orvex::AuthenticationManager>(&settings->settings);
    }

    // Maps a dialog item handle to its GTK widget, so the tests type into and read the real
    // widgets.
    static GtkWidget* Widget(HWND dialog, int id) { return QvPlatform::DialogWidgetOf(GetDlgItem(dialog, id)); }
    static void Type(HWND dialog, const Typed& typed)
    {
        gtk_entry_set_text(GTK_ENTRY(Widget(dialog, QvLumivue::IDC_SIGNIN_USERNAME)), typed.user);
        gtk_entry_set_text(GTK_ENTRY(Widget(dialog, QvLumivue::IDC_SIGNIN_PASSWORD)), typed.password);
        gtk_entry_set_text(GTK_ENTRY(Widget(dialog, QvLumivue::IDC_SIGNIN_COMPANY)), typed.company);
    }
    static std::string ErrorLine(HWND dialog)
    {
        return gtk_label_get_text(GTK_LABEL(Widget(dialog, QvLumivue::IDC_SIGNIN_ERROR)));
    }

    // Shows the dialog; the script acts on it once it shows.
    bool Show(const std::function<void(HWND)>& script)
    {
        // The hook runs the script inside the modal Show. Counting its calls makes a dialog that
        // never showed, or showed twice, fail the test.
        int shown = 0;
        QvPlatform::SetDialogShownHook([&](HWND dialog) {
            ++shown;
            script(dialog);
        });
        SignInDialog dialog(manager.get());
        const bool result = dialog.Show(nullptr);
        EXPECT_EQ(shown, 1);
        return result;
    }

    // One entry per request the mock API received, in order, as method and path, e.g. "POST
    // /v1/api/login".
    std::vector<std::string> Paths() const
    {
        std::vector<std::string> paths;
        for (const std::string& line : cloud.api->Journal())
            paths.push_back(JournalField(line, "method") + " " + JournalField(line, "path"));
        return paths;
    }

    // log captures log lines for ExpectNoSecretsLogged. cloud is declared before settings and
    // manager, so it is destroyed after them.
    QvTest::CapturingLog log;
    QvTest::MockCloud cloud{false};
    std::unique_ptr<QvTest::CloudSettings> settings;
    std::unique_ptr<Orvex::AuthenticationManager> manager;
};

TEST_F(SignInDialogTest, WithoutTheTenantPlaceholderTheCompanyRowIsHiddenAndOkLogsInAtOnce)
{
    UseService(L"/");
    const bool signedIn = Show([&](HWND dialog) {
        EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(QvPlatform::DialogWidgetOf(dialog))),
                     "Quorvanta Slide Player Sign In");
        EXPECT_EQ(ErrorLine(dialog), "");
        for (const int id : {QvLumivue::IDC_SIGNIN_COMPANY, QvLumivue::IDC_SIGNIN_COMPANY_LABEL}) {
            EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, id))) << id;
            EXPECT_FALSE(gtk_widget_get_visible(Widget(dialog, id))) << id;
        }
        EXPECT_TRUE(gtk_widget_get_visible(Widget(dialog, QvLumivue::IDC_SIGNIN_USERNAME)));
        // A visibility of false means the password entry masks what is typed.
        EXPECT_FALSE(gtk_entry_get_visibility(GTK_ENTRY(Widget(dialog, QvLumivue::IDC_SIGNIN_PASSWORD))));
        Type(dialog, {"alice", kPassword, ""});
        QvPlatform::ClickDialogItem(dialog, IDOK);
    });
    EXPECT_TRUE(signedIn);
    // A single login and no authinfo request: with the company row hidden, OK goes straight to the
    // login.
    EXPECT_EQ(Paths(), std::vector<std::string>{"POST /v1/api/login"});
    EXPECT_FALSE(settings->Credentials().GetJwtToken().empty());
}

// Each OK checks the company first. "rejected" stops after its authinfo GET, while "acme" goes on
// to a login, so two tries with acme add two GET/POST pairs, five requests in all.
TEST_F(SignInDialogTest, AWrongCompanySendsNoLoginAndAWrongPasswordShowsTheAccountMessage)
{
    UseService(L"/{TenantID}/");
    const bool signedIn = Show([&](HWND dialog) {
        EXPECT_TRUE(gtk_widget_get_visible(Widget(dialog, QvLumivue::IDC_SIGNIN_COMPANY)));
        EXPECT_TRUE(gtk_widget_get_visible(Widget(dialog, QvLumivue::IDC_SIGNIN_COMPANY_LABEL)));
        Type(dialog, {"alice", kPassword, "rejected"});
        QvPlatform::ClickDialogItem(dialog, IDOK);
        EXPECT_EQ(ErrorLine(dialog), "The given company does not exist. Please try again.");
        EXPECT_EQ(Paths(), std::vector<std::string>{"GET /rejected/v1/api/authinfo/azure"});

        Type(dialog, {"alice", "wrong", "acme"});
        QvPlatform::ClickDialogItem(dialog, IDOK);
        EXPECT_EQ(ErrorLine(dialog), "Account does not exist or password is incorrect. Please try again.");
        EXPECT_TRUE(settings->Credentials().GetJwtToken().empty());

        Type(dialog, {"alice", kPassword, "acme"});
        // Activating the password entry does what OK does.
        gtk_widget_activate(Widget(dialog, QvLumivue::IDC_SIGNIN_PASSWORD)); // Enter is OK
    });
    EXPECT_TRUE(signedIn);
    EXPECT_EQ(Paths(), (std::vector<std::string>{"GET /rejected/v1/api/authinfo/azure",
                                                 "GET /acme/v1/api/authinfo/azure", "POST /acme/v1/api/login",
                                                 "GET /acme/v1/api/authinfo/azure", "POST /acme/v1/api/login"}));

    // The token is saved, and the password is in no log line and in no file
    // of the player (the mock's own journal and files aside).
    QvUtils::OrvexSettings saved;
    // A fresh settings object loaded from the same folder shows that the token reached disk and
    // was not only held in memory.
    QvTest::CloudSettings::Configure(saved, settings->folder.path());
    saved.LoadCredentials();
    EXPECT_EQ(saved.GetCredentials().GetJwtToken(), settings->Credentials().GetJwtToken());
    QvTest::ExpectNoSecretsLogged(log);
    int files = 0;
    for (const auto& root : {QvTest::Home(), settings->folder.path()}) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
            const std::filesystem::path& path = entry.path();
            // The journal files and everything under the mock's root are skipped, since they
            // record the request bodies.
            if (!entry.is_regular_file() || path.filename().string().starts_with("qv-journal-")) continue;
            if (path.string().starts_with(cloud.root.path().string())) continue;
            std::ifstream in(path, std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            EXPECT_EQ(bytes.find("pässword"), std::string::npos) << path;
            ++files;
        }
    }
    // Requiring more than one file keeps the scan from passing over empty folders.
    EXPECT_GT(files, 1) << "the ini and the credential file at least";
}

TEST_F(SignInDialogTest, CancelAndTheWindowManagersCloseGiveFalse)
{
    UseService(L"/");
    const std::function<void(HWND)> ways[] = {
        [](HWND dialog) { QvPlatform::ClickDialogItem(dialog, IDCANCEL); },
        [](HWND dialog) { gtk_window_close(GTK_WINDOW(QvPlatform::DialogWidgetOf(dialog))); },
    };
    for (const auto& way : ways) {
        EXPECT_FALSE(Show([&](HWND dialog) {
            Type(dialog, {"alice", kPassword, ""});
            way(dialog);
        }));
    }
    // Neither way sends a request, although credentials were typed before each.
    EXPECT_TRUE(cloud.api->Journal().empty());
}

TEST_F(SignInDialogTest, InputIsCutAt254Characters)
{
    UseService(L"/{TenantID}/");
    // 300 characters are typed and only 254 should reach the login body.
    const std::string longName(300, 'u');
    Show([&](HWND dialog) {
        Type(dialog, {longName.c_str(), kPassword, "acme"});
        QvPlatform::ClickDialogItem(dialog, IDOK);
        QvPlatform::ClickDialogItem(dialog, IDCANCEL);
    });
    const std::vector<std::string> logins = cloud.api->JournalWhere("method", "POST");
    ASSERT_EQ(logins.size(), 1U);
    const std::string body = JournalField(logins[0], "body");
    // The closing quote after 254 letters shows the name was cut at exactly 254, not merely that
    // it begins with them.
    EXPECT_NE(body.find("\"username\":\"" + std::string(254, 'u') + "\""), std::string::npos) << body;
}

// With no manager, the company row stays hidden even with the tenant placeholder. Each OK shows
// the account message and Show returns false.
TEST_F(SignInDialogTest, WithoutAManagerEveryOkShowsAMessage)
{
    UseService(L"/{TenantID}/");
    manager.reset();
    EXPECT_FALSE(Show([&](HWND dialog) {
        EXPECT_FALSE(gtk_widget_get_visible(Widget(dialog, QvLumivue::IDC_SIGNIN_COMPANY)));
        Type(dialog, {"alice", kPassword, ""});
        QvPlatform::ClickDialogItem(dialog, IDOK);
        EXPECT_EQ(ErrorLine(dialog), "Account does not exist or password is incorrect. Please try again.");
        QvPlatform::ClickDialogItem(dialog, IDCANCEL);
    }));
}

// The dialog with its company row and its longest message is laid out as its
// control table says, at the usual resolution and at twice it (a label that
// wrapped would run onto the edit below it).
class SignInDialogLayout : public SignInDialogTest, public ::testing::WithParamInterface<int> {};

TEST_P(SignInDialogLayout, EveryControlTakesItsRectangleAndOverlapsNoOther)
{
    // Runs at 96 and at 192 dpi.
    QvTest::ScreenResolution resolution(GetParam());
    UseService(L"/{TenantID}/");
    Show([&](HWND dialog) {
        Type(dialog, {"alice", "wrong", "acme"});
        QvPlatform::ClickDialogItem(dialog, IDOK);
        // A failed login first puts the longest message into the error label, so its size is
        // measured in the layout.
        ASSERT_EQ(ErrorLine(dialog), "Account does not exist or password is incorrect. Please try again.");
        GtkWidget* window = QvPlatform::DialogWidgetOf(dialog);
        ASSERT_TRUE(PumpUntil([&] { return gtk_widget_get_mapped(window); }));
        // The mapped window is resized before DialogLayoutFaults reads the rectangles, so they are
        // final.
        gtk_container_check_resize(GTK_CONTAINER(window));
        for (const std::string& fault : QvTest::DialogLayoutFaults(dialog))
            ADD_FAILURE() << "at " << GetParam() << " dpi: " << fault;
        // A picture is saved only when a screenshot folder is configured.
        if (const auto folder = QvTest::ScreenshotFolder(); !folder.empty())
            EXPECT_TRUE(QvTest::SaveDialogPicture(dialog, folder / ("signin-" + std::to_string(GetParam()) + "dpi.png")));
        QvPlatform::ClickDialogItem(dialog, IDCANCEL);
    });
}

// The name suffix is the resolution, giving At96 and At192.
INSTANTIATE_TEST_SUITE_P(Dpi, SignInDialogLayout, ::testing::Values(96, 192),
                         [](const ::testing::TestParamInfo<int>& info) { return "At" + std::to_string(info.param); });

} // namespace
