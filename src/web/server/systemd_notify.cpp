// sd_notify through libsystemd.
#include "web/server/systemd_notify.h"

#ifdef QUENDAR_WEB_SYSTEMD
#include <systemd/sd-daemon.h>
#endif

namespace quendar::web {

void tellSystemd([[maybe_unused]] const char* state) {
#ifdef QUENDAR_WEB_SYSTEMD
    // Without NOTIFY_SOCKET this does nothing; a failure changes nothing
    // the server does.
    (void)sd_notify(0, state);
#endif
}

}  // namespace quendar::web
