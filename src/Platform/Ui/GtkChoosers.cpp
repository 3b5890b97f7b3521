/*
 * Turns a file question or a folder request into a GTK file chooser dialog, runs it modally and
 * returns the chosen path. ChooseFile picks the open or save action and presets the folder, the
 * file name and the filters from the question. Both pickers hand the dialog to Run, which destroys
 * it and yields a path only when the user accepts.
 */
#include "Platform/Ui/GtkChoosers.h"

#include "Platform/Ui/TopLevelWindow.h"

#include <gtk/gtk.h>

namespace QvPlatform {

namespace {

// Runs the chooser modally; the chosen path, or nothing when cancelled.
std::optional<std::string> Run(GtkWidget* dialog)
{
    std::optional<std::string> chosen;
    // Only the accept response yields a path; Cancel and closing the window both give nothing.
    if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
        // gtk_file_chooser_get_filename returns a newly allocated string or null, so the path is
        // copied into the result before it is freed.
        if (gchar* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
            chosen = path;
            g_free(path);
        }
    }
    // The dialog is destroyed on every path, whatever the response.
    gtk_widget_destroy(dialog);
    return chosen;
}

} // namespace

std::optional<std::string> GtkFilePicker::ChooseFile(const FileQuestion& question)
{
    const GtkFileChooserAction action = question.save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN;
    // An empty title falls back to "Save As" or "Open", matching the action.
    GtkWidget* dialog = gtk_file_chooser_dialog_new(
        question.title.empty() ? (question.save ? "Save As" : "Open") : question.title.c_str(),
        GtkWindowOf(question.owner), action, "_Cancel", GTK_RESPONSE_CANCEL, question.save ? "_Save" : "_Open",
        GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    // Saving asks before an existing file is replaced.
    if (question.save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (!question.folder.empty()) gtk_file_chooser_set_current_folder(chooser, question.folder.c_str());
    // For saving, the name goes into the name field. For opening, it preselects a file only when a
    // folder is also given, joined as folder + "/" + name.
    if (!question.fileName.empty()) {
        if (question.save) gtk_file_chooser_set_current_name(chooser, question.fileName.c_str());
        else if (!question.folder.empty())
            gtk_file_chooser_set_filename(chooser, (question.folder + "/" + question.fileName).c_str());
    }
    for (std::size_t i = 0; i < question.filters.size(); ++i) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, question.filters[i].first.c_str());
        std::string patterns = question.filters[i].second;
        std::size_t start = 0;
        // Splits the ';'-separated list. With "*.jpg;*.png" (11 chars): end 5 gives "*.jpg", start
        // 6; then find fails, end is clamped to 11, giving "*.png", start 12 ends the loop. The
        // "<=" keeps the last piece, and an empty list or a trailing ';' gives an empty piece,
        // which is skipped.
        while (start <= patterns.size()) {
            const std::size_t end = std::min(patterns.find(';', start), patterns.size());
            const std::string pattern = patterns.substr(start, end - start);
            // Windows matches without case.
            if (!pattern.empty()) {
                // Each ASCII letter becomes a bracket of both cases, so "*.jpg" becomes
                // "*.[jJ][pP][gG]"; other bytes are kept as they are.
                std::string anyCase;
                for (const char c : pattern) {
                    if (g_ascii_isalpha(c))
                        anyCase += std::string("[") + g_ascii_tolower(c) + g_ascii_toupper(c) + "]";
                    else
                        anyCase += c;
                }
                gtk_file_filter_add_pattern(filter, anyCase.c_str());
            }
            start = end + 1;
        }
        gtk_file_chooser_add_filter(chooser, filter);
        // filterIndex is compared with the zero-based position; an index past the last filter sets
        // none active here.
        if (i == question.filterIndex) gtk_file_chooser_set_filter(chooser, filter);
    }
    return Run(dialog);
}

std::optional<std::string> GtkFolderPicker::PickFolder(HWND owner, const std::string& title, const std::string&,
                                                       const std::string& start)
{
    // An empty title falls back to "Select Folder".
    GtkWidget* dialog = gtk_file_chooser_dialog_new(title.empty() ? "Select Folder" : title.c_str(), GtkWindowOf(owner),
                                                    GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Cancel",
                                                    GTK_RESPONSE_CANCEL, "_Select", GTK_RESPONSE_ACCEPT, nullptr);
    // Without a start folder, the chooser opens where GTK places it.
    if (!start.empty()) gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), start.c_str());
    return Run(dialog);
}

} // namespace QvPlatform
