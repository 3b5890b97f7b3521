// QR code pictures: the replicators turn the text of a QR object into an SVG
// file in the cache, which the renderer shows like any other picture.
#pragma once

namespace QvCommon {

class QRCodeManager {
public:
    // Encodes the text as UTF-8 at the highest error-correction level and
    // writes the code to filePath: one unit per module, a white quiet zone of
    // one module, one black square per dark module. Failures (a text too long
    // for any QR code, a file that cannot be written) are logged and leave no
    // file behind.
    static void GenerateQrCodeToSvg(const wchar_t* filePath, const wchar_t* text);
};

} // namespace QvCommon
