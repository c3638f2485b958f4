// The name shown for an adapter's PCI vendor in the capture line.
#pragma once

#include <cstdint>

const char* vendorLabel(std::uint32_t vendorId);
