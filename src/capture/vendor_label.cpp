#include "capture/vendor_label.h"

const char* vendorLabel(std::uint32_t vendorId) {
    switch (vendorId) {
        case 0x10DE: return "NVIDIA";
        case 0x1002: return "AMD";
        case 0x8086: return "Intel";
        case 0x1414: return "Microsoft software renderer";
        default: return "other";
    }
}
