#pragma once

namespace kurbo::test {

struct DeepLocation {
    const char* name;
    const char* re;
    const char* im;
    const char* width;
};

// Views near the boundary with structure at their width. The Misiurewicz points were found by
// Newton's method on z_(k+p)(c) = z_k(c) (M(4,1) near -0.1011 + 0.9563i, and c = i, whose
// neighbourhood is self-similar at every scale, so the view shows spirals and filaments at
// any depth); the minibrot is the nucleus of period 200 that Newton's method on z_200(c) = 0
// finds 7e-26 from M(4,1), 7.8e-51 across. Each centre is moved off its point by a fraction
// of the width, so that no pixel sits on it.
inline constexpr DeepLocation kDeepLocations[] = {
#include "DeepLocations.inc"
};

} // namespace kurbo::test
