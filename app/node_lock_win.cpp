// Windows has no advisory lock on a HID device's path, and the device is opened shared: the lock file in the
// user's own folder is the only rule there, so another user's program is not kept out.
#include "app/node_lock.h"

#include "app/device_lock.h"

namespace qv7 {

NodeLock::Outcome NodeLock::tryTake(const std::string& /*node*/, DeviceHolder& /*holder*/) { return Outcome::None; }

void NodeLock::release() { fd_ = -1; }

}  // namespace qv7
