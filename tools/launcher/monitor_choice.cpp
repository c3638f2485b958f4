#include "monitor_choice.h"

bool namesMonitor(const std::vector<std::string>& senderArgs) {
    for (const std::string& arg : senderArgs)
        if (arg == "--device" || arg == "--virtual") return true;
    return false;
}

std::string firstListedMonitor(const std::string& listLog) {
    std::size_t start = 0;
    while (start < listLog.size()) {
        std::size_t end = listLog.find('\n', start);
        if (end == std::string::npos) end = listLog.size();
        const std::string line = listLog.substr(start, end - start);
        start = end + 1;
        if (line.rfind("adapter ", 0) != 0) continue;
        const std::size_t equals = line.find(": output ");
        const std::size_t name = equals == std::string::npos ? equals : line.find(" = ", equals);
        // The size follows the name after two spaces; a name may hold
        // single spaces.
        const std::size_t size = line.rfind("  ");
        if (name == std::string::npos || size == std::string::npos || size <= name + 3) continue;
        return line.substr(name + 3, size - name - 3);
    }
    return std::string();
}
