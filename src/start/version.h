// The program's two version numbers: the one the Main Menu shows, which
// belongs to the screens, and the release of this build, which the command
// line and the installation report.
#pragma once

#include "quendar_version.h"

namespace quendar {

// The version number on the Main Menu's title line.
inline constexpr float shownVersionNumber = 1.16f;

// The release this program was built as ("1.1.0"), one for the whole project.
inline constexpr const char* releaseVersion = QUENDAR_RELEASE_VERSION;

}  // namespace quendar
