// The smart-card source of the program: pcsc-lite's client library, which
// talks to the PC/SC daemon. Its headers define Windows-like types of their
// own (DWORD is unsigned long here), so this file includes no header of the
// window layer.
#include "Lumivue/SmartCardSource.h"

#include <winscard.h>

namespace QvLumivue {
namespace {

std::uint32_t Code(LONG result)
{
    return static_cast<std::uint32_t>(result);
}

class PcscSmartCardSource final : public ISmartCardSource {
public:
    ~PcscSmartCardSource() override { ReleaseContext(); }

    std::uint32_t EstablishContext() override
    {
        SCARDCONTEXT context = 0;
        const LONG result = SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context);
        if (result == SCARD_S_SUCCESS) {
            m_context = context;
            m_established = true;
        }
        return Code(result);
    }

    std::uint32_t ListReaders(char* buffer, std::uint32_t& size) override
    {
        DWORD length = buffer ? size : 0;
        const LONG result = SCardListReaders(m_context, nullptr, buffer, &length);
        size = static_cast<std::uint32_t>(length);
        return Code(result);
    }

    std::uint32_t GetStatusChange(std::uint32_t timeout, std::vector<ReaderState>& states) override
    {
        std::vector<SCARD_READERSTATE> records(states.size());
        for (std::size_t i = 0; i < states.size(); ++i) {
            records[i].szReader = states[i].reader.c_str();
            records[i].dwCurrentState = states[i].currentState;
            records[i].dwEventState = 0;
        }
        const DWORD wait = timeout == kInfinite ? INFINITE : timeout;
        const LONG result =
            SCardGetStatusChange(m_context, wait, records.data(), static_cast<DWORD>(records.size()));
        for (std::size_t i = 0; i < states.size(); ++i)
            states[i].eventState = static_cast<std::uint32_t>(records[i].dwEventState);
        return Code(result);
    }

    std::uint32_t Cancel() override { return m_established ? Code(SCardCancel(m_context)) : kSuccess; }

    std::uint32_t ReleaseContext() override
    {
        if (!m_established) return kSuccess;
        m_established = false;
        return Code(SCardReleaseContext(m_context));
    }

private:
    // Written before the watcher thread starts, read by it and by Cancel.
    SCARDCONTEXT m_context = 0;
    bool m_established = false;
};

} // namespace

std::unique_ptr<ISmartCardSource> MakePcscSmartCardSource()
{
    return std::make_unique<PcscSmartCardSource>();
}

} // namespace QvLumivue
