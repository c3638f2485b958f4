// What the program did to the lifetime of Media Foundation's objects, in
// order, so that tests can check it against the order Microsoft documents:
// IMFShutdown::Shutdown on an asynchronous transform before it is released,
// IMFActivate::ShutdownObject when done with an activated object, every
// object released before MFShutdown. The layer's Media Foundation objects
// count themselves while they live.
#pragma once

#include <string>
#include <vector>

namespace platform::mf {

// Appends one entry ("IMFShutdown::Shutdown", "MFShutdown with 2 objects
// alive", ...).
void record(const std::string& entry);
std::vector<std::string> journal();
void clearJournal();

// Media Foundation objects of the layer alive right now.
int liveObjects();

// A member that counts its owner as a live Media Foundation object.
class LiveObject {
public:
    LiveObject();
    LiveObject(const LiveObject&);
    LiveObject& operator=(const LiveObject&) = default;
    ~LiveObject();
};

}  // namespace platform::mf
