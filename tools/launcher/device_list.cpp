#include "device_list.h"

#include <cstdlib>

DeviceStates parseDeviceLines(const std::string& text) {
    DeviceStates states;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        const std::size_t tab = line.find('\t');
        if (tab != std::string::npos && tab > 0) {
            std::string state = line.substr(tab + 1);
            while (!state.empty() && (state.back() == '\r' || state.back() == ' ')) state.pop_back();
            states[line.substr(0, tab)] = state;
        }
        start = end + 1;
    }
    return states;
}

bool takeTrackedList(std::string& stream, DeviceStates& states, bool& broken) {
    broken = false;
    if (stream.size() < 4) return false;
    const std::string digits = stream.substr(0, 4);
    char* end = nullptr;
    const unsigned long length = std::strtoul(digits.c_str(), &end, 16);
    if (end != digits.c_str() + 4) {
        broken = true;
        return false;
    }
    if (stream.size() < 4 + length) return false;
    states = parseDeviceLines(stream.substr(4, length));
    stream.erase(0, 4 + length);
    return true;
}
