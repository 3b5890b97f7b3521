#include "Common/render/FontLoader.h"

#include "Utils/Log.h"

#include <string>

namespace QvCommon {

FontLoader::FontLoader(std::vector<CStringW> fontFiles, QvGfx::TextFactory* factory)
    : m_fontFiles(std::move(fontFiles)), m_factory(factory)
{
}

HRESULT FontLoader::CreateEnumeratorFromKey(QvGfx::TextFactory*, const void*, UINT,
                                            std::shared_ptr<QvGfx::IFontFileEnumerator>* enumerator)
{
    if (!enumerator) return E_INVALIDARG;
    *enumerator = shared_from_this();
    return S_OK;
}

HRESULT FontLoader::MoveNext(BOOL* hasCurrentFile)
{
    if (!hasCurrentFile) return E_INVALIDARG;
    m_currentFile.reset();
    *hasCurrentFile = FALSE;
    // A file that cannot be referenced must not end the enumeration: the
    // files after it still belong to the collection.
    while (!m_currentFile && m_position < m_fontFiles.size()) {
        const CStringW& path = m_fontFiles[m_position++];
        std::string reason;
        const HRESULT hr = m_factory->CreateFontFileReference(path.GetString(), &m_currentFile, &reason);
        if (FAILED(hr)) QvUtils::ReportHResultFailure(hr, L"FontLoader::MoveNext");
        // The channel's author learns which file and why; its text is drawn
        // with the default face.
        if (!reason.empty() && g_pLog)
            g_pLog->Printf(QvUtils::LOGFLAG_RENDERING, L"FontLoader::MoveNext: %ls is not used: %hs",
                                    path.GetString(), reason.c_str());
    }
    *hasCurrentFile = m_currentFile != nullptr;
    return S_OK;
}

HRESULT FontLoader::GetCurrentFontFile(std::shared_ptr<QvGfx::FontFile>* file)
{
    if (!file) return E_INVALIDARG;
    *file = m_currentFile;
    return S_OK;
}

} // namespace QvCommon
