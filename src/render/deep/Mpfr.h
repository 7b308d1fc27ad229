#pragma once
// Internal to the deep-zoom library: the only place outside its .cpp files that sees MPFR.
#include <mpfr.h>

#include <cstdint>

namespace kurbo::deep {

// One MPFR number that frees itself.
class Mpfr {
public:
    explicit Mpfr(std::int64_t precisionBits) { mpfr_init2(m_value, mpfr_prec_t(precisionBits)); }
    ~Mpfr() { mpfr_clear(m_value); }
    Mpfr(const Mpfr&) = delete;
    Mpfr& operator=(const Mpfr&) = delete;

    mpfr_ptr get() { return m_value; }
    mpfr_srcptr get() const { return m_value; }
    operator mpfr_ptr() { return m_value; }
    operator mpfr_srcptr() const { return m_value; }

private:
    mpfr_t m_value;
};

} // namespace kurbo::deep
