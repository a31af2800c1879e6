#pragma once
// Whether the application takes the fixture network, the engine's simulated
// network: its service's allowFixture. Only tests build a service that does;
// the agent bridge, which serves the application, offers agents only what the
// application takes.

namespace larkwell {

inline constexpr bool kApplicationAllowsFixture = false;

}  // namespace larkwell
