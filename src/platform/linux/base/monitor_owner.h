// Who a tablet's monitor belongs to. Each monitor the program makes is
// noted with the PID of the process whose life it follows; a monitor whose
// owner still runs is that process's, however it was found, and only one
// whose owner is gone may be taken over. The desktop keeps the note (a
// property of the X root window, the state file of sway's output), so it
// outlives a process that was killed.
#pragma once

namespace platform::owner {

// This process's PID, as the notes hold it.
int self();

// Whether `pid` is a running process of ours: vym-sender, vym-launch, or a
// program by this process's own name. A process that ended (a zombie too),
// or whose PID went to another program since, is not. One whose program
// cannot be read (another user's) counts as running: its monitor is not
// ours to take.
bool running(int pid);

}  // namespace platform::owner
