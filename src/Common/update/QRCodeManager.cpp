/*
 * Renders text as an SVG QR code. The text is encoded at HIGH error correction, and every dark
 * module becomes a one-unit square inside a single path over a white background rectangle. The
 * document is then written atomically to the target file. Any exception is caught and logged, so
 * the caller never sees a failure.
 */
#include "Common/update/QRCodeManager.h"

#include "Common/update/XmlFileWriter.h"
#include "Platform/Win/Encoding.h"
#include "Utils/Log.h"

#include <pugixml.hpp>
#include <qrcodegen.hpp>

#include <charconv>
#include <string>

namespace QvCommon {
namespace {

void AppendNumber(std::string& out, int value)
{
    char digits[16];
    // Sixteen bytes hold any int in decimal with its sign, so to_chars cannot run out of room
    // here; only the digits it wrote are appended.
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

// One unit square per dark module, moved in by the quiet zone; blanks between
// the squares only.
std::string PathData(const qrcodegen::QrCode& code)
{
    std::string data;
    const int size = code.getSize();
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            if (!code.getModule(x, y)) continue;
            if (!data.empty()) data += ' ';
            data += 'M';
            // The +1 moves every module past the one-module quiet zone; e.g. the top-left module
            // (0,0) becomes "M1,1h1v1h-1z", a square from (1,1) to (2,2).
            AppendNumber(data, x + 1);
            data += ',';
            AppendNumber(data, y + 1);
            data += "h1v1h-1z";
        }
    }
    return data;
}

} // namespace

void QRCodeManager::GenerateQrCodeToSvg(const wchar_t* filePath, const wchar_t* text)
{
    // A null or empty path returns before any encoding; a null text is encoded as the empty
    // string.
    if (!filePath || !*filePath) return;
    try {
        const std::string utf8 = QvPlatform::WideToUtf8(text ? text : L"");
        const qrcodegen::QrCode code = qrcodegen::QrCode::encodeText(utf8.c_str(), qrcodegen::QrCode::Ecc::HIGH);
        // The view box is the module count plus one module of margin on each side, e.g. 23 for a
        // 21-module code.
        const std::string viewSize = std::to_string(code.getSize() + 2);

        pugi::xml_document document;
        pugi::xml_node svg = document.append_child("svg");
        svg.append_attribute("xmlns") = "http://www.w3.org/2000/svg";
        svg.append_attribute("version") = "1.1";
        svg.append_attribute("viewBox") = ("0 0 " + viewSize + " " + viewSize).c_str();
        pugi::xml_node background = svg.append_child("rect");
        background.append_attribute("width") = "100%";
        background.append_attribute("height") = "100%";
        background.append_attribute("fill") = "#FFFFFF";
        pugi::xml_node modules = svg.append_child("path");
        modules.append_attribute("d") = PathData(code).c_str();
        modules.append_attribute("fill") = "#000000";

        if (!WriteXmlFileAtomic(document, QvPlatform::WideToUtf8(filePath)) && g_pLog)
            g_pLog->LogLastError("QRCodeManager::GenerateQrCodeToSvg", nullptr);
    } catch (...) {
        if (g_pLog) g_pLog->Write("Exception in QRCodeManager::GenerateQrCodeToSvg");
    }
}

} // namespace QvCommon
