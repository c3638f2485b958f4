// The adb server's device lists: `adb devices` prints one with a heading,
// `adb track-devices` prints one after another, each as four hex digits of
// length and that many bytes. Each line is "SERIAL<TAB>STATE".
#pragma once

#include <map>
#include <string>

using DeviceStates = std::map<std::string, std::string>;  // serial -> "device", "offline", ...

// Lines of one list, heading and blank lines ignored.
DeviceStates parseDeviceLines(const std::string& text);

// Takes the next whole length-prefixed list off the front of `stream`.
// False while it is incomplete; `broken` is set when the length is not hex.
bool takeTrackedList(std::string& stream, DeviceStates& states, bool& broken);
