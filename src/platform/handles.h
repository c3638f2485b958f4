// Kernel-object handles of the layer. A HANDLE is the address of an object
// that the table below owns until CloseHandle; the table lets CloseHandle
// refuse what is no handle, and lets tests see that none is leaked.
#pragma once

#include <memory>

#include "platform/win32.h"

namespace platform::handles {

class KernelObject {
public:
    virtual ~KernelObject() = default;
};

HANDLE add(std::unique_ptr<KernelObject> object);
// The object behind `handle`, or null when it is not an open handle.
KernelObject* find(HANDLE handle);
// Destroys the object; false when `handle` is not an open handle.
bool close(HANDLE handle);
// Handles open now.
int openCount();

}  // namespace platform::handles
