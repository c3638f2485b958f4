#include "platform/linux/wayland/sway_virtual_output.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/linux/base/monitor_owner.h"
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

std::string stateName(int slot) {
    return slot <= 1 ? std::string(kStateName) : std::string(kStateName) + "-" + std::to_string(slot);
}

// A slot's note: "SOCKET OUTPUT PID", the socket naming the sway it is of.
// A note of an older sender has no PID, and counts as one whose owner is
// gone.
struct Note {
    std::string output;
    int owner = 0;
};

bool readNote(int slot, Note& out) {
    const std::string line = state::read(stateName(slot));
    const std::string socket = swaySocket();
    if (line.size() <= socket.size() + 1 || line.compare(0, socket.size(), socket) != 0 || line[socket.size()] != ' ')
        return false;
    std::string rest = line.substr(socket.size() + 1);
    out = Note{};
    const std::size_t space = rest.rfind(' ');
    if (space != std::string::npos && space + 1 < rest.size() &&
        rest.find_first_not_of("0123456789", space + 1) == std::string::npos && rest.size() - space <= 10) {
        out.owner = std::atoi(rest.c_str() + space + 1);
        rest.resize(space);
    }
    out.output = rest;
    return !out.output.empty();
}

bool headless(const std::vector<SwayOutput>& outputs, const std::string& name) {
    const SwayOutput* o = named(outputs, name);
    return o != nullptr && o->make == "headless";
}

// Whether a note's owner holds its output still: a running process, this
// one too (a launcher makes one per tablet).
bool holds(const Note& note) { return note.owner == owner::self() || owner::running(note.owner); }

// The outputs that running processes hold, except `except`.
std::vector<std::string> heldOutputs(const std::vector<SwayOutput>& outputs, const std::string& except = "") {
    std::vector<std::string> held;
    for (int slot = 1; slot <= kVirtualMonitorSlots; ++slot) {
        Note note;
        if (readNote(slot, note) && holds(note) && headless(outputs, note.output) && note.output != except)
            held.push_back(note.output);
    }
    return held;
}

bool among(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The output to take over for a free slot: the one its note names (its
// owner was killed before it parked it), else a parked one nobody holds.
std::string leftBehind(const std::vector<SwayOutput>& outputs, int slot, const std::vector<std::string>& held) {
    Note note;
    if (readNote(slot, note) && headless(outputs, note.output) && !among(held, note.output)) return note.output;
    for (const SwayOutput& o : outputs)
        if (o.make == "headless" && parked(o) && !among(held, o.name)) return o.name;
    return "";
}

// Why an exchange with sway failed, as a sentence about the compositor:
// the socket's own failure where there is one (it does not answer), else
// what sway said.
std::string failed(const SwayIpc& ipc, const std::string& otherwise) {
    const std::string compositor = "the compositor " + compositorName();
    return ipc.failure() != SwayIpc::Failure::none ? compositor + " " + ipc.failureText()
                                                   : compositor + ": " + otherwise;
}

// The same for a list of outputs, whose numbers may be what failed.
std::string listFailed(const SwayIpc& ipc, const std::string& problem) {
    return problem.empty() ? failed(ipc, "sway does not list its outputs")
                           : "the compositor " + compositorName() + " " + problem;
}

}  // namespace

bool SwayVirtualOutput::add(int width, int height, VirtualMonitor& made, std::string& reason) {
    // Held from the look at the outputs and notes to the writing of this
    // one's, so that two senders starting together do not take the same
    // slot; a sender that cannot have it within a few seconds goes on
    // without.
    const state::Lock lock(std::string(kStateName) + ".lock", 3000);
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
    // The first slot whose note names no output a running process holds.
    const std::vector<std::string> held = heldOutputs(outputs);
    int slot = 0;
    int busy = 0;
    for (int s = 1; s <= kVirtualMonitorSlots && slot == 0; ++s) {
        Note note;
        if (readNote(s, note) && holds(note) && headless(outputs, note.output)) {
            if (busy == 0) busy = note.owner;
        } else {
            slot = s;
        }
    }
    if (slot == 0) {
        made.busyOwner = busy;
        reason = failed(ipc, "every one of the " + std::to_string(kVirtualMonitorSlots) + " tablet monitors is in use");
        return false;
    }
    std::string name = leftBehind(outputs, slot, held);
    made.tookOver = !name.empty();
    if (name.empty()) {
        std::string error;
        if (!ipc.run("create_output", error)) {
            made.busyOwner = busy;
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
            made.busyOwner = busy;
            reason = failed(ipc, "sway made no new output");
            return false;
        }
        outputs = after;
    }
    // To the right of every other output that is in use, at the top.
    const int right = rightEdge(outputs, name);
    // Noted before it is placed: from here on it is this process's, also to
    // a sender that looks meanwhile. Without the note a killed sender's
    // output is not found again; the monitor itself works all the same.
    state::write(stateName(slot), swaySocket() + " " + name + " " + std::to_string(owner::self()));
    // A headless output that was disabled takes a new mode only once it is
    // enabled again.
    std::string error;
    if (!ipc.run("output " + swayQuoted(name) + " enable mode " + std::to_string(width) + "x" + std::to_string(height) +
                     " position " + std::to_string(right) + " 0",
                 error)) {
        state::remove(stateName(slot));
        reason = failed(ipc, error);
        return false;
    }
    name_ = name;
    slot_ = slot;
    made.name = virtualMonitorName(slot);
    return true;
}

void SwayVirtualOutput::remove() {
    if (name_.empty()) return;
    const std::string name = name_;
    const int slot = slot_;
    name_.clear();
    slot_ = 0;
    // An output another running process holds now is that process's.
    Note note;
    if (readNote(slot, note) && note.output == name && holds(note) && note.owner != owner::self()) return;
    SwayIpc ipc;
    std::string reason;
    if (!ipc.open(reason)) return;
    std::vector<SwayOutput> outputs;
    std::string problem;
    json::Value workspaces;
    if (!listOutputs(ipc, outputs, problem) || !ipc.ask(SwayIpc::getWorkspaces, "", workspaces)) {
        // The output stays as it is, for the next start to take over; a
        // second request to stop that cut the wait short needs no line.
        if (!problem.empty() ||
            (ipc.failure() != SwayIpc::Failure::none && ipc.failure() != SwayIpc::Failure::stopped)) {
            std::fprintf(stderr, "the compositor %s %s\n", compositorName().c_str(),
                         problem.empty() ? ipc.failureText().c_str() : problem.c_str());
            std::fflush(stderr);
        }
        return;
    }
    // Not onto another tablet's monitor, which goes when its tablet does.
    const std::vector<std::string> held = heldOutputs(outputs, name);
    std::string target;
    for (const SwayOutput& o : outputs)
        if (target.empty() && o.name != name && o.active && !parked(o) && !among(held, o.name)) target = o.name;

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
    if (readNote(slot, note) && note.output == name) state::remove(stateName(slot));
}

std::map<std::string, std::wstring> tabletOutputs() {
    std::map<std::string, std::wstring> tablets;
    for (int slot = 1; slot <= kVirtualMonitorSlots; ++slot) {
        Note note;
        if (readNote(slot, note) && holds(note)) tablets[note.output] = virtualMonitorName(slot);
    }
    return tablets;
}

}  // namespace platform::wl
