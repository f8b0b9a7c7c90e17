#pragma once

namespace clocksync {

// Where the web time reply is read from, below the base address (set for the whole build, so
// that the reference page server answers at the same place).
inline constexpr char WebPath[] = TIVANEL_WEB_PATH;

} // namespace clocksync
