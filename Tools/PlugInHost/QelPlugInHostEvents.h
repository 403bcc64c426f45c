// What scripts of two hosts running side by side need: each event of a
// GetCallbacks reply on its own (replies batch events by timing, the events'
// order does not depend on it) and marks in a shared folder that one host
// leaves and the other waits for.
#pragma once

#include <string>
#include <vector>

namespace qel::host {

// The records of the reply's "data" array, as written; none when the reply
// carries no events or is not an array reply.
std::vector<std::string> ReplyEvents(const std::string& reply);

// Leaves the mark `name` in `folder`; false when it cannot be written.
bool LeaveMark(const std::string& folder, const std::string& name);
// Whether the mark appeared within `seconds`.
bool AwaitMark(const std::string& folder, const std::string& name, double seconds);

}  // namespace qel::host
