// How hard a stress run pushes: counts from the environment, with defaults that keep the test
// command to a few minutes on two cores under Wine. scripts/stress sets larger ones.
//   MORVANTIX_STRESS_CYCLES    claim/release cycles                        default 100
//   MORVANTIX_STRESS_LABELS    labels sent in bursts                       default 2000
//   MORVANTIX_STRESS_PLUGS     unplug/plug cycles while scanning           default 20
//   MORVANTIX_STRESS_RELEASES  releases during a burst, and during a
//                              hot-plug handler (each)                     default 10
//   MORVANTIX_STRESS_SHARED    release/claim rounds of two processes on
//                              two identical scanners                      default 100
//   MORVANTIX_STRESS_SOAK      minutes of the soak run (claim, scanning at
//                              a steady rate, CheckHealth, unplug and plug,
//                              release, round after round)                 default 0: not run
#pragma once

namespace stress {

struct StressCounts {
    int cycles = 100;
    int labels = 2000;
    int plugs = 20;
    int releases = 10;
    int shared = 100;
    int soakMinutes = 0;
};

// A variable that is not a whole number from 1 to 1,000,000 keeps the default.
StressCounts ReadStressCounts();

}  // namespace stress
