/*
 * Tests the GTK message box provider through MessageBoxW. Each test installs the provider in SetUp
 * and queues an idle callback. That callback finds the shown message dialog from inside the
 * dialog's own modal loop, records its title and button labels, and then either presses a reply or
 * closes the window. The test then checks the value MessageBoxW returns. TearDown puts the
 * previous provider back, so later tests see it unchanged.
 */
#include "Platform/Ui/GtkMessageBoxes.h"

#include "GtkTest.h"

#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Answers the first message dialog that shows, from the dialog's own loop.
struct Answer {
    explicit Answer(int reply) : response(reply) {}
    int response; // 0 closes the dialog
    std::string title;
    std::vector<std::string> labels;
    bool answered = false;
};

gboolean AnswerDialog(gpointer data)
{
    // data is the Answer owned by the caller of Ask, which lives until MessageBoxW returns, so the
    // pointer stays valid for every run of this idle source.
    auto& answer = *static_cast<Answer*>(data);
    GList* all = gtk_window_list_toplevels();
    for (GList* it = all; it; it = it->next) {
        // Only a mapped message dialog counts; until one maps, nothing is found and the source
        // returns G_SOURCE_CONTINUE to try again on the next idle turn.
        if (!GTK_IS_MESSAGE_DIALOG(it->data) || !gtk_widget_get_mapped(GTK_WIDGET(it->data))) continue;
        GtkDialog* dialog = GTK_DIALOG(it->data);
        answer.title = gtk_window_get_title(GTK_WINDOW(dialog));
        // The buttons in the order shown: the children of the box that holds them.
        GtkWidget* box = gtk_widget_get_parent(gtk_dialog_get_widget_for_response(dialog, IDCANCEL));
        GList* buttons = gtk_container_get_children(GTK_CONTAINER(box));
        for (GList* b = buttons; b; b = b->next) answer.labels.push_back(gtk_button_get_label(GTK_BUTTON(b->data)));
        g_list_free(buttons);
        // A response of 0 closes the window as the window manager would, instead of pressing a
        // button; for MB_OKCANCEL the test expects that to come back as IDCANCEL.
        if (answer.response == 0)
            gtk_window_close(GTK_WINDOW(dialog));
        else
            gtk_dialog_response(dialog, answer.response);
        answer.answered = true;
    }
    g_list_free(all);
    // Removing the source once answered keeps it from firing on any later dialog.
    return answer.answered ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
}

class GtkMessageBoxesTest : public QvTest::GtkTest {
protected:
    void SetUp() override { m_previous = QvPlatform::SetMessageBoxProvider(&m_boxes); }
    void TearDown() override { QvPlatform::SetMessageBoxProvider(m_previous); }

    int Ask(UINT type, Answer& answer)
    {
        const guint source = g_idle_add(&AnswerDialog, &answer);
        const int reply = MessageBoxW(nullptr, L"Replace the channel?", L"Lumivue", type);
        // If no dialog was answered, the idle source is still installed and is removed here so it
        // never runs after answer goes away; once answered, it has already removed itself.
        if (!answer.answered) g_source_remove(source);
        return reply;
    }

    QvPlatform::GtkMessageBoxes m_boxes;
    QvPlatform::IMessageBoxProvider* m_previous = nullptr;
};

TEST_F(GtkMessageBoxesTest, ShowsTheButtonsOfTheTypeAndReturnsTheOneChosen)
{
    Answer answer(IDNO);
    // MB_YESNOCANCEL must give three buttons in Yes, No, Cancel order, and the pressed IDNO must
    // be what MessageBoxW returns.
    EXPECT_EQ(Ask(MB_YESNOCANCEL | MB_ICONQUESTION, answer), IDNO);
    EXPECT_EQ(answer.title, "Lumivue");
    EXPECT_EQ(answer.labels, (std::vector<std::string>{"Yes", "No", "Cancel"}));
}

TEST_F(GtkMessageBoxesTest, ClosingTheDialogGivesTheClosingReply)
{
    Answer answer(0);
    EXPECT_EQ(Ask(MB_OKCANCEL, answer), IDCANCEL);
    EXPECT_TRUE(answer.answered);
}

} // namespace
