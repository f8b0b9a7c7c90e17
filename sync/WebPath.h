#pragma once

namespace clocksync {

// Where the web time reply is read from, below the base address; the reference page server
// answers at the same place.
inline constexpr char WebPath[] = "/cgi-bin/userc.pl?20";

} // namespace clocksync
