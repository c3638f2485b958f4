#include "monitor_choice.h"

bool namesMonitor(const std::vector<std::string>& senderArgs) {
    for (const std::string& arg : senderArgs)
        if (arg == "--device" || arg == "--virtual") return true;
    return false;
}

std::string firstListedMonitor(const std::string& listLog) {
    const std::vector<ListedMonitor> monitors = listedMonitors(listLog);
    return monitors.empty() ? std::string() : monitors.front().name;
}

std::vector<ListedMonitor> listedMonitors(const std::string& listLog) {
    std::vector<ListedMonitor> monitors;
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
        // "adapter N (DESCRIPTION): output ..."
        const std::size_t open = line.find(" (");
        const std::string adapter = open != std::string::npos && open < equals && line[equals - 1] == ')'
                                        ? line.substr(open + 2, equals - open - 3)
                                        : line.substr(0, equals);
        monitors.push_back(ListedMonitor{adapter, line.substr(name + 3, size - name - 3), line.substr(size + 2)});
    }
    return monitors;
}
