// What a media host shows in its child window: black with a line of status
// text in white at the left edge, 20 pixels above the bottom, and the video
// widget laid over it while the video is to be seen. Needs GTK started, on
// the owner's thread.
#pragma once

#include <string>

typedef struct _GtkWidget GtkWidget;

namespace QvPlatform::Media {

class StatusView {
public:
    StatusView();
    ~StatusView();
    StatusView(const StatusView&) = delete;
    StatusView& operator=(const StatusView&) = delete;

    // The view's widget (a GtkWidget*), to be put into the host's window.
    void* Widget() const;
    const std::wstring& Text() const { return m_text; }
    void SetText(const std::wstring& text);
    // The video widget (a GtkWidget*) over the text, in place of the last
    // one; null removes it.
    void SetVideo(void* widget);
    void ShowVideo(bool show);

private:
    GtkWidget* m_overlay;
    GtkWidget* m_text_area;
    GtkWidget* m_video = nullptr;
    bool m_showVideo = false;
    std::wstring m_text;
};

} // namespace QvPlatform::Media
