// The smart-card calls the screensaver's smart-card watcher makes, one
// object per resource-manager context. The program's own source is PC/SC
// through pcsc-lite (PcscSmartCardSource.cpp); tests hand the watcher a card
// source of their own. This header holds no Windows types: the PC/SC headers
// declare their own of the same names, and the program's source includes
// them beside this one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace QvLumivue {

class ISmartCardSource {
public:
    // One reader as the status-change wait sees it: its name, the state the
    // caller knows and the state the wait found (the SCARD_STATE_* bits).
    struct ReaderState {
        std::string reader;
        std::uint32_t currentState = 0;
        std::uint32_t eventState = 0;
    };

    // The reader-state bits the watcher looks at, and the endless wait.
    static constexpr std::uint32_t kStateUnaware = 0x0000;
    static constexpr std::uint32_t kStateEmpty = 0x0010;
    static constexpr std::uint32_t kStatePresent = 0x0020;
    static constexpr std::uint32_t kInfinite = 0xFFFFFFFF;
    // The result codes of PC/SC, as far as the watcher and its tests use them.
    static constexpr std::uint32_t kSuccess = 0;
    static constexpr std::uint32_t kCancelled = 0x80100002;
    static constexpr std::uint32_t kTimeout = 0x8010000A;
    static constexpr std::uint32_t kNoService = 0x8010001D;
    static constexpr std::uint32_t kNoReaders = 0x8010002E;

    virtual ~ISmartCardSource() = default;

    // Establishes the resource-manager context (system scope).
    virtual std::uint32_t EstablishContext() = 0;
    // The readers of all groups: names each ended by a zero character, the
    // list by an empty name. With a null buffer only size is set: the
    // characters the list needs; otherwise size is the buffer's size on the
    // way in and the list's on the way out. No reader is a failure.
    virtual std::uint32_t ListReaders(char* buffer, std::uint32_t& size) = 0;
    // Waits at most timeout milliseconds (kInfinite: no limit) until a
    // reader's state differs from its currentState and writes every reader's
    // eventState. May be called on another thread than the others.
    virtual std::uint32_t GetStatusChange(std::uint32_t timeout, std::vector<ReaderState>& states) = 0;
    // Makes a GetStatusChange that is waiting now return kCancelled; callable
    // from any thread. A wait that begins later is not affected.
    virtual std::uint32_t Cancel() = 0;
    virtual std::uint32_t ReleaseContext() = 0;
};

// PC/SC through pcsc-lite's daemon (pcscd); without a running daemon
// EstablishContext answers kNoService.
std::unique_ptr<ISmartCardSource> MakePcscSmartCardSource();

} // namespace QvLumivue
