// Telling systemd how the service stands (READY=1 once it listens,
// STOPPING=1 when it drains), when it was started by systemd with a notify
// socket; nothing otherwise, or where the build had no libsystemd.
#pragma once

namespace quendar::web {

void tellSystemd(const char* state);

}  // namespace quendar::web
