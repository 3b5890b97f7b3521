// Another size cap of data files (feeds, widget data) for the scope of a
// test; the cap before it comes back at the end. Tests that use it link
// QvPlatformQuery.
#pragma once

#include "Platform/Query/DataFile.h"

#include <cstdint>

namespace QvTest {

class DataFileCap {
public:
    explicit DataFileCap(std::uint64_t bytes) { QvPlatform::SetMaxDataFileSize(bytes); }
    ~DataFileCap() { QvPlatform::SetMaxDataFileSize(m_previous); }
    DataFileCap(const DataFileCap&) = delete;
    DataFileCap& operator=(const DataFileCap&) = delete;

private:
    std::uint64_t m_previous = QvPlatform::GetMaxDataFileSize();
};

} // namespace QvTest
