/*
 * Shows desktop notifications (toasts) for slides and routes a click on one back to the program.
 * ToastCenter wraps one notification client and remembers each shown toast's tag and launch text
 * by id; ToastManager instances and the activator registration share it, and it lives while any of
 * them holds it. ShowToast builds the toast as XML, then reads that XML back to fill the
 * notification request. A click reaches OnAction, which only acts while the activator is
 * registered, and Activate strips the launch prefix and passes the slide name to a set target or
 * else to the app.
 */
#include "Lumivue/ToastManager.h"

#include "Lumivue/LumivueApp.h"
#include "Platform/Files/NativePath.h"
#include "Platform/Ui/Notifications.h"
#include "Platform/Win/Encoding.h"
#include "Utils/Log.h"

#include <pugixml.hpp>

#include <algorithm>
#include <exception>
#include <map>
#include <mutex>
#include <sstream>

namespace QvLumivue {

namespace {

std::string Utf8(const CStringW& text)
{
    return QvPlatform::WideToUtf8(text.Str());
}

// The text of an element, over the CDATA sections a "]]>" was split into.
std::string AllText(const pugi::xml_node& node)
{
    // Joins text and CDATA children in order, so a text split across sections comes back as one
    // string; an element that is missing gives an empty string.
    std::string text;
    for (pugi::xml_node part = node.first_child(); part; part = part.next_sibling())
        if (part.type() == pugi::node_cdata || part.type() == pugi::node_pcdata) text += part.value();
    return text;
}

void LogStep(const wchar_t* step, HRESULT hr)
{
    QvUtils::ReportHResultFailure(hr, step);
}

std::function<void(const CStringW&)>& ActivationTarget()
{
    // Empty until SetToastActivationTarget sets it; while empty, Activate falls back to the app
    // object.
    static std::function<void(const CStringW&)> target;
    return target;
}

} // namespace

// The process's connection to the notification server with the toasts it
// showed; shared by the toast manager and the activator registration, and
// gone when neither needs it.
class ToastCenter {
public:
    // The action callback ignores the action key, so any action on a known toast activates it; the
    // closed callback drops the toast from the map.
    ToastCenter()
        : m_client([this](std::uint32_t id, const std::string&) { OnAction(id); },
                   [this](std::uint32_t id) { m_shown.erase(id); })
    {
    }

    // A weak pointer keeps one center only while someone holds it. After the last holder lets go,
    // the next Acquire opens a new client with an empty map, and toasts from before are no longer
    // known.
    static std::shared_ptr<ToastCenter> Acquire()
    {
        static std::mutex lock;
        static std::weak_ptr<ToastCenter> current;
        std::lock_guard guard(lock);
        std::shared_ptr<ToastCenter> center = current.lock();
        if (!center) {
            center = std::make_shared<ToastCenter>();
            current = center;
        }
        return center;
    }

    // An id of 0 means the client did not show the toast; only non-zero ids are recorded.
    std::uint32_t Show(const QvPlatform::NotificationRequest& request, const CStringW& tag, const CStringW& launch)
    {
        const std::uint32_t id = m_client.Notify(request);
        if (id) m_shown[id] = Shown{tag, launch};
        return id;
    }

    // A toast whose tag is in names stays, and every other one is closed and forgotten even when
    // closing fails; the result is false if any close failed. Example: shown tags A and B with
    // names {A} closes B alone, and empty names close all.
    bool RemoveNotIn(const std::vector<CStringW>& names)
    {
        bool allClosed = true;
        // A snapshot: the closed signals change the map while we walk.
        const std::map<std::uint32_t, Shown> shown = m_shown;
        for (const auto& [id, toast] : shown) {
            if (std::find(names.begin(), names.end(), toast.tag) != names.end()) continue;
            if (!m_client.Close(id)) allClosed = false;
            m_shown.erase(id);
        }
        return allClosed;
    }

    void SetActivatorRegistered(bool registered) { m_activatorRegistered = registered; }

private:
    struct Shown {
        CStringW tag;
        CStringW launch;
    };

    // Clicks on ids not in the map are ignored, and so is every click while no activator is
    // registered.
    void OnAction(std::uint32_t id)
    {
        const auto found = m_shown.find(id);
        if (found == m_shown.end() || !m_activatorRegistered) return;
        CToastNotificationActivationCallback::Activate(CStringW(kToastApplicationId), found->second.launch);
    }

    QvPlatform::NotificationClient m_client;
    std::map<std::uint32_t, Shown> m_shown;
    bool m_activatorRegistered = false;
};

namespace {

// Holds the center between RegisterActivator and UnregisterActivator, so clicks are still handled
// while no ToastManager exists.
std::shared_ptr<ToastCenter>& RegisteredCenter()
{
    static std::shared_ptr<ToastCenter> center;
    return center;
}

} // namespace

bool ToastsAvailable()
{
    return QvPlatform::NotificationServerAnswers();
}

// Every manager shares the same center, so RemoveToastsNotIn also sees toasts another manager
// showed.
ToastManager::ToastManager() : m_center(ToastCenter::Acquire()) {}

ToastManager::~ToastManager() = default;

// The slide name goes into the launch text and is also the tag that RemoveToastsNotIn matches on.
HRESULT ToastManager::ShowToast(const CStringW& title, const CStringW& body, const CStringW& slideName,
                                const CStringW& installFolder)
{
    std::string xml;
    HRESULT hr = CreateToastXml(title, body, slideName, installFolder, xml);
    if (FAILED(hr)) {
        LogStep(L"CreateToastXml", hr);
        return hr;
    }
    hr = CreateToast(xml, slideName);
    if (FAILED(hr)) LogStep(L"CreateToast", hr);
    return hr;
}

// A failure from pugixml or from the conversions, thrown as std::exception, is logged and returned
// as E_FAIL, and xml is then left unset.
HRESULT ToastManager::CreateToastXml(const CStringW& title, const CStringW& body, const CStringW& slideName,
                                     const CStringW& installFolder, std::string& xml)
{
    try {
        pugi::xml_document document;
        pugi::xml_node toast = document.append_child("toast");
        toast.append_attribute("launch") = Utf8(CStringW(kToastLaunchPrefix) + slideName).c_str();
        pugi::xml_node binding = toast.append_child("visual").append_child("binding");
        binding.append_attribute("template") = "ToastGeneric";
        // CDATA keeps the texts as they are; the writer splits a "]]>" in
        // them into two sections.
        binding.append_child("text").append_child(pugi::node_cdata).set_value(Utf8(title).c_str());
        binding.append_child("text").append_child(pugi::node_cdata).set_value(Utf8(body).c_str());
        // Example: an install folder "/opt/q" becomes "/opt/q", a separator, "Resources", a
        // separator and "toast_logo.png", using the separator PreferredSeparator picks; an empty
        // folder gives the relative path from "Resources" on.
        std::wstring logo = installFolder.Str();
        if (!logo.empty() && !QvPlatform::IsPathSeparator(logo.back())) logo += QvPlatform::PreferredSeparator(logo);
        logo += L"Resources";
        logo += QvPlatform::PreferredSeparator(logo);
        logo += L"toast_logo.png";
        pugi::xml_node image = binding.append_child("image");
        image.append_attribute("placement") = "appLogoOverride";
        image.append_attribute("hint-crop") = "circle";
        image.append_attribute("src") = QvPlatform::WideToUtf8(logo).c_str();
        std::ostringstream out;
        document.save(out, "\t", pugi::format_indent, pugi::encoding_utf8);
        xml = out.str();
        return S_OK;
    } catch (const std::exception&) {
        if (g_pLog) g_pLog->Write(QvUtils::LOGFLAG_ALWAYS, "Exception in ToastManager::CreateToastXml");
        return E_FAIL;
    }
}

// Only a parse failure is an error here: a missing element or attribute reads as an empty value,
// so the request then holds empty texts or an empty icon.
HRESULT ToastManager::CreateToast(const std::string& xml, const CStringW& tag)
{
    pugi::xml_document document;
    if (!document.load_buffer(xml.data(), xml.size())) {
        LogStep(L"LoadXml", E_FAIL);
        return E_FAIL;
    }
    const pugi::xml_node toast = document.child("toast");
    const pugi::xml_node binding = toast.child("visual").child("binding");
    const pugi::xml_node title = binding.child("text");
    // The body is the second text element, read after the title in document order.
    const pugi::xml_node body = title.next_sibling("text");

    QvPlatform::NotificationRequest request;
    request.applicationName = kToastApplicationId;
    request.icon = binding.child("image").attribute("src").value();
    request.summary = AllText(title);
    request.body = AllText(body);
    // One action only, which OnAction treats as a click on the toast.
    request.actions = {{"default", "Show"}};
    const CStringW launch(QvPlatform::Utf8ToWide(toast.attribute("launch").value()).c_str());
    if (!m_center->Show(request, tag, launch)) {
        LogStep(L"Show", E_FAIL);
        return E_FAIL;
    }
    return S_OK;
}

HRESULT ToastManager::RemoveToastsNotIn(const std::vector<CStringW>& names)
{
    if (m_center->RemoveNotIn(names)) return S_OK;
    LogStep(L"RemoveGroupedTagWithId", E_FAIL);
    return E_FAIL;
}

// Repeated calls reuse the held center and only set the flag again, so the result is always S_OK.
HRESULT RegisterActivator()
{
    std::shared_ptr<ToastCenter>& center = RegisteredCenter();
    if (!center) center = ToastCenter::Acquire();
    center->SetActivatorRegistered(true);
    return S_OK;
}

// Without an earlier RegisterActivator there is no center to release, and the call is logged as a
// failure.
HRESULT UnregisterActivator()
{
    std::shared_ptr<ToastCenter>& center = RegisteredCenter();
    if (!center) {
        LogStep(L"UnregisterActivator", E_FAIL);
        return E_FAIL;
    }
    center->SetActivatorRegistered(false);
    // Dropping this hold ends the center, and with it the client and its map, unless a
    // ToastManager still holds it.
    center.reset();
    return S_OK;
}

// The application id argument is not used; only the launch text decides which slide is asked for.
HRESULT CToastNotificationActivationCallback::Activate(const CStringW&, const CStringW& invokedArgs)
{
    // Only the prefix goes: a slide name may itself hold "SlideName=".
    std::wstring name = invokedArgs.Str();
    const std::wstring_view prefix = kToastLaunchPrefix;
    if (name.starts_with(prefix)) name.erase(0, prefix.size());
    // A set target takes precedence over the app, and without either the click is dropped and
    // still reported as S_OK.
    if (const auto& target = ActivationTarget()) {
        target(CStringW(name.c_str()));
    } else if (LumivueApp* app = GetLumivueApp()) {
        app->HandleToastNotification(CStringW(name.c_str()));
    }
    return S_OK;
}

// Setting an empty function brings back the fallback to the app object.
void SetToastActivationTarget(std::function<void(const CStringW&)> target)
{
    ActivationTarget() = std::move(target);
}

} // namespace QvLumivue
