#include "platform/linux/wayland/sway_virtual_output.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/linux/base/state_file.h"
#include "platform/linux/wayland/sway_ipc.h"
#include "platform/linux/wayland/sway_outputs.h"
#include "platform/linux/wayland/wl_connection.h"

namespace platform::wl {

namespace {

constexpr char kStateName[] = "sway-virtual-output";

// False for a list sway does not give, or one whose numbers are out of
// range; `problem` is then what it sent ("sent an output position out of
// range"), or empty when the exchange itself failed.
bool listOutputs(SwayIpc& ipc, std::vector<SwayOutput>& out, std::string& problem) {
    problem.clear();
    json::Value answer;
    return ipc.ask(SwayIpc::getOutputs, "", answer) && readSwayOutputs(answer, out, problem);
}

const SwayOutput* named(const std::vector<SwayOutput>& outputs, const std::string& name) {
    for (const SwayOutput& o : outputs)
        if (o.name == name) return &o;
    return nullptr;
}

std::string swaySocket() {
    const char* path = std::getenv("SWAYSOCK");
    return path != nullptr ? path : "";
}

// The output to take over: the one a sender of this sway noted and did not
// park (it was killed), else a parked one.
std::string leftBehind(const std::vector<SwayOutput>& outputs) {
    const std::string noted = state::read(kStateName);
    const std::string socket = swaySocket();
    if (noted.size() > socket.size() + 1 && noted.compare(0, socket.size(), socket) == 0 && noted[socket.size()] == ' ') {
        const SwayOutput* o = named(outputs, noted.substr(socket.size() + 1));
        if (o != nullptr && o->make == "headless") return o->name;
    }
    for (const SwayOutput& o : outputs)
        if (o.make == "headless" && parked(o)) return o.name;
    return "";
}

// Why an exchange with sway failed, as a sentence about the compositor:
// the socket's own failure where there is one (it does not answer), else
// what sway said.
std::string failed(const SwayIpc& ipc, const std::string& otherwise) {
    const std::string compositor = "the compositor " + compositorName();
    return ipc.failure() != SwayIpc::Failure::none ? compositor + " " + ipc.failureText() : compositor + ": " + otherwise;
}

// The same for a list of outputs, whose numbers may be what failed.
std::string listFailed(const SwayIpc& ipc, const std::string& problem) {
    return problem.empty() ? failed(ipc, "sway does not list its outputs")
                           : "the compositor " + compositorName() + " " + problem;
}

}  // namespace

bool SwayVirtualOutput::add(int width, int height, std::string& reason) {
    SwayIpc ipc;
    if (!ipc.open(reason)) {
        reason = failed(ipc, reason);
        return false;
    }
    std::vector<SwayOutput> outputs;
    std::string problem;
    if (!listOutputs(ipc, outputs, problem)) {
        reason = listFailed(ipc, problem);
        return false;
    }
    std::string name = leftBehind(outputs);
    if (name.empty()) {
        std::string error;
        if (!ipc.run("create_output", error)) {
            reason = failed(ipc, error);
            return false;
        }
        std::vector<SwayOutput> after;
        if (!listOutputs(ipc, after, problem)) {
            reason = listFailed(ipc, problem);
            return false;
        }
        for (const SwayOutput& o : after)
            if (named(outputs, o.name) == nullptr) name = o.name;
        if (name.empty()) {
            reason = failed(ipc, "sway made no new output");
            return false;
        }
        outputs = after;
    }
    // To the right of every other output that is in use, at the top.
    const int right = rightEdge(outputs, name);
    // A headless output that was disabled takes a new mode only once it is
    // enabled again.
    std::string error;
    if (!ipc.run("output " + swayQuoted(name) + " enable mode " + std::to_string(width) + "x" + std::to_string(height) +
                     " position " + std::to_string(right) + " 0",
                 error)) {
        reason = failed(ipc, error);
        return false;
    }
    name_ = name;
    // Without the note a killed sender's output is not found again; the
    // monitor itself works all the same.
    state::write(kStateName, swaySocket() + " " + name);
    return true;
}

void SwayVirtualOutput::remove() {
    if (name_.empty()) return;
    const std::string name = name_;
    name_.clear();
    SwayIpc ipc;
    std::string reason;
    if (!ipc.open(reason)) return;
    std::vector<SwayOutput> outputs;
    std::string problem;
    json::Value workspaces;
    if (!listOutputs(ipc, outputs, problem) || !ipc.ask(SwayIpc::getWorkspaces, "", workspaces)) {
        // The output stays as it is, for the next start to take over; a
        // second request to stop that cut the wait short needs no line.
        if (!problem.empty() || (ipc.failure() != SwayIpc::Failure::none && ipc.failure() != SwayIpc::Failure::stopped)) {
            std::fprintf(stderr, "the compositor %s %s\n", compositorName().c_str(),
                         problem.empty() ? ipc.failureText().c_str() : problem.c_str());
            std::fflush(stderr);
        }
        return;
    }
    std::string target;
    for (const SwayOutput& o : outputs)
        if (target.empty() && o.name != name && o.active && !parked(o)) target = o.name;

    // Windows on the tablet's monitor go to the desktop's first output; the
    // workspace in view there stays in view.
    std::string error;
    if (!target.empty()) {
        std::string focused;
        bool focusMoves = false;
        for (const json::Value& w : workspaces.items) {
            if (!w.flagOf("focused")) continue;
            focused = w.textOf("name");
            focusMoves = w.textOf("output") == name;
        }
        for (const json::Value& w : workspaces.items) {
            if (w.textOf("output") != name) continue;
            ipc.run("workspace " + swayQuoted(w.textOf("name")) + "; move workspace to output " + swayQuoted(target),
                    error);
        }
        if (!focused.empty() && !focusMoves) ipc.run("workspace " + swayQuoted(focused), error);
    }
    if (!ipc.run("output " + swayQuoted(name) + " unplug", error))
        ipc.run("output " + swayQuoted(name) + " mode 1x1 position " + std::to_string(kParkedX) + " " +
                    std::to_string(kParkedY),
                error);
    state::remove(kStateName);
}

}  // namespace platform::wl
