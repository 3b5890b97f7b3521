// The font files a channel brings along, offered to the text layer as one
// custom font collection: the loader answers the collection's key with
// itself as the enumerator of the files.
#pragma once

#include "Platform/Gfx/TextFactory.h"
#include "Platform/Win/CString.h"

#include <memory>
#include <vector>

namespace QvCommon {

class FontLoader final : public QvGfx::IFontCollectionLoader,
                         public QvGfx::IFontFileEnumerator,
                         public std::enable_shared_from_this<FontLoader> {
public:
    // The full paths, in order; the factory (not owned) references the files.
    FontLoader(std::vector<CStringW> fontFiles, QvGfx::TextFactory* factory);

    // Answers this object's enumerator; the key is not examined.
    HRESULT CreateEnumeratorFromKey(QvGfx::TextFactory* factory, const void* key, UINT keySize,
                                    std::shared_ptr<QvGfx::IFontFileEnumerator>* enumerator) override;
    // Moves to the next file that can be referenced; one that cannot (a file
    // deleted since the list was made, a web font that cannot be unpacked)
    // is logged and skipped, and a web font's log line says why. The
    // enumeration runs once.
    HRESULT MoveNext(BOOL* hasCurrentFile) override;
    HRESULT GetCurrentFontFile(std::shared_ptr<QvGfx::FontFile>* file) override;

private:
    std::vector<CStringW> m_fontFiles;
    std::size_t m_position = 0;
    std::shared_ptr<QvGfx::FontFile> m_currentFile;
    QvGfx::TextFactory* m_factory;
};

} // namespace QvCommon
