#pragma once

namespace kurbo {

// A region of the complex plane. ImagMax is the top row of the picture; the record itself
// enforces no order between its fields.
struct Ausschnitt {
    double RealMin = 0.0;
    double RealMax = 0.0;
    double ImagMin = 0.0;
    double ImagMax = 0.0;

    friend bool operator==(const Ausschnitt&, const Ausschnitt&) = default;
};

} // namespace kurbo
