// Where a page may go: the schemes a frame may load and a top-level page
// may have, and no file: frame or navigation for a page not loaded from a
// file.
#include "Platform/Web/WebView.h"

#include <gtest/gtest.h>

namespace QvPlatform::Web {
namespace {

TEST(NavigationRules, SchemeIsLowercaseAndNeedsAColon)
{
    EXPECT_EQ(SchemeOf("HTTPS://example.test/"), "https");
    EXPECT_EQ(SchemeOf("file:///etc/passwd"), "file");
    EXPECT_EQ(SchemeOf("no scheme here"), "");
    EXPECT_EQ(SchemeOf(":empty"), "");
    EXPECT_EQ(SchemeOf("/path/with:colon"), "");
}

TEST(NavigationRules, TableOfPagesAndTargets)
{
    struct Row {
        const char* page;
        const char* target;
        bool allowed;
        bool topLevel;
    } const rows[] = {
        {"http://127.0.0.1/a.html", "http://127.0.0.1/b.html", true, true},
        {"http://127.0.0.1/a.html", "https://example.test/", true, true},
        {"http://127.0.0.1/a.html", "file:///etc/passwd", false, true},
        {"https://example.test/", "FILE:///etc/passwd", false, true},
        {"", "file:///etc/passwd", false, true}, // nothing committed yet: not a file page
        {"file:///srv/slides/a.html", "file:///srv/slides/b.html", true, true},
        {"file:///srv/slides/a.html", "http://127.0.0.1/", true, true},
        {"http://127.0.0.1/a.html", "about:blank", true, false},
        {"http://127.0.0.1/a.html", "data:text/html,<p>x</p>", true, false},
        {"http://127.0.0.1/a.html", "ftp://example.test/x", false, false},
        {"http://127.0.0.1/a.html", "mailto:someone@example.test", false, false},
        {"http://127.0.0.1/a.html", "custom-app:open", false, false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(IsNavigationAllowed(row.page, row.target), row.allowed) << row.page << " -> " << row.target;
        EXPECT_EQ(IsTopLevelSchemeAllowed(row.target), row.topLevel) << row.target;
    }
}

} // namespace
} // namespace QvPlatform::Web
